#pragma once
// The import page of the exchange buffer window ("Импорт данных"): the import
// table (a SQLite file of "ImportTable" rows: made empty, read from a CSV file
// or from a QIF statement) in its grid with the page's own commands, and the
// import of its rows into the data folder.
//
// The buffer window owns the page and hands it what the pages share: the
// import command and the "only the selected" switch of every page, the
// comment suffix and the window's file dialogs. The page knows nothing else
// of the window.
#include "uBufImport.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLineEdit;
class QToolBar;
class QVBoxLayout;
class QTreeView;
class TDM;
namespace db {
class Database;
class DataSource;
class Table;
} // namespace db
namespace ui {
class DatasetModel;
class GroupingProxyModel;
} // namespace ui

class TBufImportPage : public QWidget {
    Q_OBJECT
public:
    // The file dialogs (tests answer them): caption, folder, proposed name,
    // filter -> the chosen path, empty for Cancel.
    using SaveFileDialog =
        std::function<QString(QWidget *, const QString &, const QString &, const QString &, const QString &)>;
    using OpenFileDialog =
        std::function<QString(QWidget *, const QString &, const QString &, const QString &)>;
    // What the buffer window shares with the page. The dialogs are the
    // window's own hooks, read at each use; an empty one means the desktop's.
    struct Shared {
        QAction *importCommand = nullptr; // "Импортировать в базу"
        QAction *onlySelected = nullptr;  // "Только выделенные"
        QLineEdit *memoSuffix = nullptr;  // "+ к комментарию"
        std::function<bool()> inFront;    // whether this page is the one shown
        const SaveFileDialog *saveFileDialog = nullptr;
        const OpenFileDialog *openFileDialog = nullptr;
    };

    TBufImportPage(TDM &dm, QWidget *parent);
    ~TBufImportPage() override;
    // Makes the page's commands, tool bar and grid.
    void build(const Shared &shared);

    QString ImportFileName;     // the import table last opened
    bool HasOpIdColumn = false; // whether that table has "opID"

    QAction *impNewFile = nullptr;
    QAction *impNewFileXLS = nullptr;
    QAction *impOpenBase = nullptr;
    QAction *aFromQIF = nullptr;
    QAction *btImportFromXLS = nullptr;
    QAction *Delete_from_Imp = nullptr;
    QTreeView *cxGrid2 = nullptr;

    // Opens the import table of the file; a file that is no import table
    // shows "ВНИМАНИЕ! Ошибка открытия файла импорта!" and leaves the grid
    // empty and closed.
    bool OpenImportTable(const QString &path);
    void CloseImportTable();
    void impNewFileExecute();
    void impOpenBaseExecute();
    void aFromQIFExecute();
    // "Импорт из Excel": the Excel-import window's file question, and no
    // more: no spreadsheet is read. "Создать фай импорта Excel" does nothing.
    void btImportFromXLSClick();
    void impNewFileXLSClick() {}
    void Delete_from_ImpExecute();
    db::Database *importDatabase() const { return m_import.get(); }
    db::Table *ADOTable1() const { return m_importTable.get(); }
    // The import rows (IDs) selected in the grid.
    QList<qint64> selectedImportIds() const;
    // Enables the page's commands (and, while the page is shown, the import
    // command) by the rows the table holds.
    void updateImportCommands();

    // Asks, then imports the table's rows (all, or the selected ones) into
    // the data folder. Nothing when no table is open or the user declines.
    std::optional<exchange::ImportService::Outcome>
    importRows(const std::function<void(int)> &beforeRow,
               const std::function<void(exchange::ImportService &)> &beforeRows);
    // Marks the rows the last import left out and names them.
    void showRefusedRows(const QList<exchange::ImportService::Refused> &refused);

private:
    // The table's rows with the given IDs (all rows for none), each keyed
    // (KeyRowsByContent over the whole table).
    QList<exchange::ImportRow> keyedRows(const QList<qint64> &ids);
    void makeImportActions();
    QToolBar *makeImportBar();
    // The bar's box for the comment suffix, kept equal to the receiving page's.
    QLineEdit *makeMemoSuffixBox(QToolBar *bar);
    void makeImportGrid(QVBoxLayout *layout);
    QString chooseFileToOpen(const QString &folder, const QString &filter);

    TDM &m_dm;
    Shared m_shared;
    std::unique_ptr<db::Database> m_import;
    std::unique_ptr<db::Table> m_importTable;
    db::DataSource *ds_ADOTable1 = nullptr;
    ui::DatasetModel *m_importModel = nullptr;
    QHash<qint64, QString> m_refusedImportRows; // ID -> why the import left it out
    // The rows just written into a fresh import table, as it holds them, while
    // nothing has changed them since: the import takes them instead of
    // reading the table again. Dropped by any edit or delete.
    std::optional<QList<exchange::ImportRow>> m_rowsAsWritten;
    ui::GroupingProxyModel *m_importProxy = nullptr;
    QString m_importDir;
    QString m_qifDir;
};
