#pragma once
// The operations journal grid: the columns over the data module's journal
// (TDM::Query1), the row and date colours, the footer with the sums (of the
// selected rows while multiple selection is on), copying the selected rows
// to the clipboard and the layout files of the grid.
#include <QWidget>
#include <memory>

class QAction;
class QMenu;
class QTableView;
class TDM;
namespace ui {
class DatasetModel;
class GridFooter;
class GridLayoutFile;
} // namespace ui

class JournalGrid : public QWidget {
    Q_OBJECT
public:
    explicit JournalGrid(TDM &dm, QWidget *parent = nullptr);
    ~JournalGrid() override;

    QTableView *view() const { return m_view; }
    ui::DatasetModel *model() const { return m_model; }
    ui::GridFooter *footer() const { return m_footer; }

    // Field names of the columns in order, and the hidden ones.
    static QStringList columnFields();
    static QStringList hiddenFields();
    int columnOf(const QString &field) const;

    // "Суммы по выделенному": multiple selection, footer over the selection.
    void setMultiSelect(bool on);
    bool multiSelect() const { return m_multi; }
    // Journal rows the footer and the copy work on: the selected rows in
    // multiple selection, else the current row (copy) or all rows (sums).
    QList<int> selectedRows() const;
    void selectAll();
    void invertSelection();
    // Sum of a numeric field over the selected rows.
    double selectionSum(const QString &field) const;
    // The footer's text under a column.
    QString footerText(const QString &field) const;

    // The selected rows as the clipboard gets them (shown columns, numbers
    // without thousands separators); copyToClipboard puts text and HTML.
    QString copyText() const;
    QString copyHtml() const;
    void copyToClipboard() const;

    // Layouts: the ini section "grid_storage" of a layout file.
    static QString layoutSection();
    static QString defaultLayoutPath(); // program folder + "Настройки таблиц.ini"
    static QString factoryLayoutPath(); // program folder + "Default.dat"
    void saveLayout(const QString &path) const;
    bool loadLayout(const QString &path);
    // Returns to the built columns and reads "Default.dat"; false (and
    // nothing changed) when the file is missing.
    bool resetToFactory(const QString &path = factoryLayoutPath());
    ui::GridLayoutFile &layoutFile() const { return *m_layout; }

    // The layout commands with their messages. aGridDefaltExecute writes the
    // default layout (the notice only when asked from the menu);
    // aGridToolsClearExecute returns to "Default.dat" or reports it missing;
    // the file commands ask for a ".grid" file first.
    void aGridDefaltExecute(bool withNotice);
    bool aGridToolsClearExecute(const QString &path = factoryLayoutPath());
    void NGridToFileClick();
    void NGridRestoreFromFileClick();

    // The context menu "pmGrid"; the window puts its commands in front.
    QMenu *pmGrid = nullptr;
    QAction *NQSumm = nullptr;          // "Суммы по выделенному"
    QAction *NSelectALL = nullptr;      // "Выделить все"
    QAction *MInvertSelected = nullptr; // "Инвертировать выделенное"

private:
    void collectRows(QStringList &header, QList<QStringList> &rows) const;
    QVariant footerData(int column, int role) const;

    TDM &m_dm;
    QTableView *m_view = nullptr;
    ui::DatasetModel *m_model = nullptr;
    ui::GridFooter *m_footer = nullptr;
    std::unique_ptr<ui::GridLayoutFile> m_layout;
    bool m_multi = false;
};
