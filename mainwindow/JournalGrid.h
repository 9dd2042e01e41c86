#pragma once
// The operations journal grid: the columns over the data module's journal
// (TDM::Query1) shown through a grouping proxy (groups with their captions
// and footers, sorting, the view's own column filter), the receipt lines as
// a detail level under their operations, the comment preview under each
// row, the row and date colours, the footer with the sums (of the selected
// rows while multiple selection is on), copying the selected rows to the
// clipboard, the column customisation and the layout files of the grid.
// Its parts live in units of their own: the painting (JournalGridDelegate),
// the sums (JournalGridFooter), copying (JournalGridClipboard), the columns
// and layout files (JournalGridLayout.cpp) and the view's own filter
// (JournalGridFilter.cpp).
#include "JournalFilterFile.h"
#include "JournalSplitLines.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QTreeView;
class JournalSums;
class TDM;
namespace db {
class DataSource;
} // namespace db
namespace ui {
class DatasetModel;
class GridFooter;
class GridLayoutFile;
class GridNavigator;
class GroupingProxyModel;
class RowIndicator;
} // namespace ui

class JournalGrid : public QWidget {
    Q_OBJECT
public:
    explicit JournalGrid(TDM &dm, QWidget *parent = nullptr);
    ~JournalGrid() override;

    QTreeView *view() const { return m_view; }
    ui::DatasetModel *model() const { return m_model; }       // the journal's rows
    ui::GroupingProxyModel *proxy() const { return m_proxy; } // what the view shows
    ui::GridFooter *footer() const { return m_footer; }
    // The navigator bar (the last row and the bookmarks) and the indicator
    // column of the current row.
    ui::GridNavigator *navigator() const { return m_navigator; }
    ui::RowIndicator *rowIndicator() const { return m_indicator; }

    // Field names of the columns in order, and the hidden ones.
    static QStringList columnFields();
    static QStringList hiddenFields();
    int columnOf(const QString &field) const;
    // What the mark columns show instead of their numbers ("PLAN_IND":
    // planned or done; "Image_Type": income, expense or transfer); empty
    // for any other field.
    static QString markText(const QString &field, int value);
    // What a mark picture means, in the interface texts ("Проведено",
    // "Приход", ...); empty for any other field.
    static QString markDescription(const QString &field, int value);

    // "Суммы по выделенному": multiple selection, footer over the selection.
    void setMultiSelect(bool on);
    bool multiSelect() const { return m_multi; }
    // Journal rows (rows of TDM::Query1) the footer and the commands work
    // on: the selected rows in multiple selection (a selected group brings
    // its rows), else the current row.
    QList<int> selectedRows() const;
    // Selects these journal rows (multiple selection only).
    void selectRows(const QList<int> &rows);
    int currentRow() const; // the journal row in front; -1 on a group or receipt line
    // The operation the highlighted row stands for: its own journal row, the
    // owner of a receipt line; -1 on a group or footer row.
    int focusedOperationRow() const;
    void selectAll();
    void invertSelection();
    // Sum of a numeric field over the selected rows.
    double selectionSum(const QString &field) const;
    // The footer's text under a column.
    QString footerText(const QString &field) const;
    // "ост.= 1 234.56 USD": the balance mask of the texts with the panel's
    // display currency.
    QString balanceText(double balance) const;

    // The selected rows as the clipboard gets them (shown columns, numbers
    // without thousands separators); copyToClipboard puts text and HTML.
    QString copyText() const;
    QString copyHtml() const;
    void copyToClipboard() const;

    // While no journal tab is in front the journal's rows may be another
    // tab's (a project's deals): the grid stops following them, and once it
    // follows again it catches up at once. Coming back to the rows it showed,
    // it has nothing to lay out again.
    void setFollowing(bool following);
    bool isFollowing() const;

    // Grouping by columns (outermost first), with group captions and footers.
    void setGroupFields(const QStringList &fields);
    QStringList groupFields() const;

    // "Показывать состав платежа": the receipt lines under their operations.
    void setSplitLinesShown(bool shown);
    bool splitLinesShown() const;
    void expandSplitLines();
    void collapseSplitLines();
    // The lines are read again (after operations or lines changed).
    void reloadSplitLines();
    const JournalSplitLines &splitLines() const { return m_lines; }

    // "Показать комментарии" (F11): the comment under each row.
    void NMemoClick();
    bool previewShown() const { return m_preview; }

    // The view's own column filter ("def.flt" keeps it).
    void setViewFilter(const QList<JournalViewCriterion> &criteria);
    QList<JournalViewCriterion> viewFilter() const { return m_viewFilter; }
    // Asks for a criterion on a column and adds it (replacing the column's own).
    void addColumnFilter(const QString &field);
    // How it asks: the column's criterion dialog (nothing for Cancel) unless
    // the owner, a test, puts another in; empty: the dialog.
    std::function<std::optional<JournalViewCriterion>(QWidget *owner, const QString &field,
                                                      const QString &caption, const QStringList &values)>
        askColumnCriterion;
    void clearViewFilter() { setViewFilter({}); }

    // Layouts: the ini section "grid_storage" of a layout file.
    static QString layoutSection();
    static QString defaultLayoutPath(); // <home>/"Настройки таблиц.ini"
    static QString factoryLayoutPath(); // "Default.dat" of the home, else the shipped one
    void saveLayout(const QString &path) const;
    bool loadLayout(const QString &path);
    // Returns to the built columns and reads "Default.dat"; false (and
    // nothing changed) when the file is missing.
    bool resetToFactory(const QString &path = factoryLayoutPath());
    ui::GridLayoutFile &layoutFile() const { return *m_layout; }

    // The layout commands with their messages. aGridDefaltExecute writes the
    // default layout (the notice only when asked from the menu);
    // aGridToolsClearExecute returns to "Default.dat" or reports it missing;
    // the file commands ask for a ".grid" file first; aGridToolsExecute
    // opens the column customisation beside the grid.
    void aGridDefaltExecute(bool withNotice);
    bool aGridToolsClearExecute(const QString &path = factoryLayoutPath());
    void NGridToFileClick();
    void NGridRestoreFromFileClick();
    QWidget *aGridToolsExecute();

    // The context menu "pmGrid"; the window puts its commands in front.
    QMenu *pmGrid = nullptr;
    QMenu *NpmGridTools = nullptr; // "Настройки таблицы"
    QAction *NQSumm = nullptr;     // "Суммы по выделенному"
    QAction *NEditGroup = nullptr; // "Редактировать выделенное" (the window wires it)
    QAction *NSelectALL = nullptr; // "Выделить все"
    QAction *MInvertSelected = nullptr; // "Инвертировать выделенное"
    QAction *NSpilitInGrid = nullptr; // "Показывать состав платежа" (all menus share it)
    QAction *aExpandSplit = nullptr;   // "Развернуть составные платежи"
    QAction *aCollapseSplit = nullptr; // "Свернуть составные платежи"
    QAction *aGridDefalt = nullptr;
    QAction *aGridTools = nullptr;
    QAction *aGridToolsClear = nullptr;
    QAction *NGridToFile = nullptr;
    QAction *NGridRestoreFromFile = nullptr;

Q_SIGNALS:
    void previewToggled(bool shown);

private:
    void buildView();
    QWidget *buildNavigator();
    void applyBuiltColumns();  // the built widths and hidden flags (JournalGridLayout.cpp)
    QWidget *buildFilterBar(); // hidden until a filter is set (JournalGridFilter.cpp)
    void buildMenus();
    void buildHeaderMenu();
    void applyFilter();
    QVariant splitLineData(int row, int line, int column, int role) const;
    qint64 operationIdAt(int row) const;
    QStringList distinctValues(int column, int limit) const;

    TDM &m_dm;
    QTreeView *m_view = nullptr;
    db::DataSource *m_source = nullptr; // the grid's own link to the journal
    ui::DatasetModel *m_model = nullptr;
    ui::GroupingProxyModel *m_proxy = nullptr;
    ui::GridFooter *m_footer = nullptr;
    std::unique_ptr<JournalSums> m_sums;
    ui::GridNavigator *m_navigator = nullptr;
    ui::RowIndicator *m_indicator = nullptr;
    QLabel *m_filterBar = nullptr;
    std::unique_ptr<ui::GridLayoutFile> m_layout;
    JournalSplitLines m_lines;
    QList<JournalViewCriterion> m_viewFilter;
    std::vector<int> m_filterColumns; // source column of each criterion
    bool m_multi = false;
    bool m_preview = false;
};
