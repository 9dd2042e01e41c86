#pragma once
// The exchange buffer window TfmBuf ("Буфер обмена данными"): created on
// first use, docked in the main window's buffer panel and kept for the run.
//
// Pages: receiving ("Принимаем данные", the buffer in InBox), sending
// ("Отправляем данные", the buffer in OutBox, in front at the start), the
// import table ("Импорт данных", TBufImportPage, whose commands the window
// passes on), and the hidden memo page.
// The buffer grid moves to whichever buffer page is shown; its buffer lies
// on a connection of its own, opened for the page shown and closed while its
// file is packed, unpacked or deleted. The rules live in uBufRules.
#include "uBufImportPage.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

// The import page's header declares the data-layer and view classes.
class QPlainTextEdit;
class QStyledItemDelegate;
class QTabWidget;
class QToolBar;
class QVBoxLayout;
namespace ui {
class GridFooter;
} // namespace ui

class TfmBuf : public QWidget {
    Q_OBJECT
    // Made first: the members that show the import page's state refer to it.
    TBufImportPage *const m_importPage;

public:
    // Creates InBox and OutBox in the home when missing and starts an empty
    // sending buffer with fresh directory copies (the start of every run
    // empties both folders).
    explicit TfmBuf(TDM &dm, QWidget *parent = nullptr);
    ~TfmBuf() override;

    // ---- what the main window supplies
    // The operation IDs selected in the journal.
    std::function<QList<qint64>()> selectedOperations;
    // After operations of the data folder got their exchange identifiers.
    std::function<void()> operationsChanged;
    // The file dialogs (tests answer them): caption, folder, proposed name,
    // filter -> the chosen path, empty for Cancel.
    std::function<QString(QWidget *, const QString &, const QString &, const QString &, const QString &)>
        saveFileDialog;
    std::function<QString(QWidget *, const QString &, const QString &, const QString &)> openFileDialog;

    // ---- members
    QString InBoxPath;
    QString OutBoxPath;
    const QString &ImportFileName; // the import table last opened
    const bool &HasOpIdColumn;     // whether that table has "opID"

    // ---- pages and commands
    QTabWidget *cxPageControl1 = nullptr;
    QWidget *cxTabSheet1 = nullptr;      // "Принимаем данные"
    QWidget *cxTabSheet2 = nullptr;      // "Отправляем данные"
    QWidget *cxTabSheetImport = nullptr; // "Импорт данных"
    QWidget *cxTabSheet3 = nullptr;      // hidden: the memo
    QPlainTextEdit *Memo1 = nullptr;
    QLineEdit *dxBarEditMemo = nullptr; // "+ к комментарию"
    QTreeView *cxGrid1 = nullptr;
    QAction *Add_to_Buf = nullptr;
    QAction *Delete_from_Buf = nullptr;
    QAction *dxOnlySelect = nullptr;
    QAction *aCopyFile_Refresh = nullptr;
    QAction *Save_to_file_Buf = nullptr;
    QAction *Clear_all_Buf = nullptr;
    QAction *Load_from_file_Buf = nullptr;
    // "Импортировать в базу", on every page.
    QAction *Add_to_BASE = nullptr;
    // Where the import page lives.
    QVBoxLayout *importPageLayout() const { return m_importLayout; }

    // ---- the import page ("Импорт данных"): its commands, passed on
    QAction *impNewFile = nullptr;
    QAction *impNewFileXLS = nullptr;
    QAction *impOpenBase = nullptr;
    QAction *aFromQIF = nullptr;
    QAction *btImportFromXLS = nullptr;
    QAction *Delete_from_Imp = nullptr;
    QTreeView *cxGrid2 = nullptr;
    TBufImportPage *importPage() const { return m_importPage; }
    bool OpenImportTable(const QString &path) { return m_importPage->OpenImportTable(path); }
    void CloseImportTable() { m_importPage->CloseImportTable(); }
    void impNewFileExecute() { m_importPage->impNewFileExecute(); }
    void impOpenBaseExecute() { m_importPage->impOpenBaseExecute(); }
    void aFromQIFExecute() { m_importPage->aFromQIFExecute(); }
    void btImportFromXLSClick() { m_importPage->btImportFromXLSClick(); }
    void impNewFileXLSClick() { m_importPage->impNewFileXLSClick(); }
    void Delete_from_ImpExecute() { m_importPage->Delete_from_ImpExecute(); }
    db::Database *importDatabase() const { return m_importPage->importDatabase(); }
    db::Table *ADOTable1() const { return m_importPage->ADOTable1(); }
    QList<qint64> selectedImportIds() const { return m_importPage->selectedImportIds(); }
    // "Импортировать в базу" on the page in front.
    void Add_to_BASEExecute();
    // Runs inside each imported row's savepoint (tests inject failures).
    std::function<void(int)> beforeImportRow;
    // Runs once the import of import-table rows is confirmed, inside its
    // transaction before the rows (the bank statement's mirror and
    // balances); the caller sets it for one import.
    std::function<void(exchange::ImportService &)> beforeImport;

    // ---- commands
    void ActivePage();
    void Add_to_BufExecute();
    void Delete_from_BufExecute();
    void dxOnlySelectClick();
    void aCopyFile_RefreshExecute();
    void Save_to_file_BufExecute();
    void Load_from_file_BufExecute();
    void Clear_all_BufExecute();

    // ---- state (tests read it)
    bool sendingPageActive() const;
    QString currentFolder() const;
    db::Database *bufferDatabase() const { return m_buffer.get(); }
    db::Table *Query1() const { return m_operations.get(); }
    ui::GroupingProxyModel *proxy() const { return m_proxy; }
    QString footerText(const QString &field) const;
    // The buffer rows (IDs) selected in the grid, or the current one.
    QList<qint64> selectedBufferIds() const;

private:
    void buildImportPage();
    void importBufferRows();
    void importTableRows();
    // After an import: the look-ups read afresh, the main window told, the
    // error said.
    void reportImport(const exchange::ImportService::Outcome &outcome);
    void buildPages();
    QToolBar *makeToolBar(const QString &name, const QList<QAction *> &actions, bool withMemo);
    void buildGrid();
    // Opens the buffer of the folder; a buffer that fails to open is shown
    // as empty with a message (nothing ends the program).
    void OpenBufferTables(const QString &folder);
    void CloseBufferTables();
    void makeDatasets();
    void clearSendingBuffer();
    // Takes the directory copies of the sending buffer anew after a write of
    // the book, without a word (the page in front only).
    void followDirectories();
    void updateCommands();
    QVariant footerData(int column, int role) const;
    void BufferCalcFields();

    TDM &m_dm;
    std::unique_ptr<db::Database> m_buffer;
    std::unique_ptr<db::Table> m_operations; // Query1: "NOpM"
    std::unique_ptr<db::Table> m_articles;   // Table_NOP
    std::unique_ptr<db::Table> m_clients;    // Table_NOP_Client
    std::unique_ptr<db::Table> m_accounts;   // Table_Schet
    std::unique_ptr<db::Table> m_currencies; // Table_Money
    std::unique_ptr<db::Table> m_projects;   // tblDolg (closed projects hidden)
    db::DataSource *ds_Query1 = nullptr;
    ui::DatasetModel *m_model = nullptr;
    ui::GroupingProxyModel *m_proxy = nullptr;
    ui::GridFooter *m_footer = nullptr;
    QWidget *m_gridPanel = nullptr;
    QToolBar *m_exportPanel = nullptr;
    QToolBar *m_importPanel = nullptr;
    QVBoxLayout *m_importLayout = nullptr;
    QStyledItemDelegate *m_planMark = nullptr;
    QString m_openDir;
    QString m_saveDir;
};

// The one buffer window of the run (null until first use).
extern TfmBuf *fmBuf;
