#pragma once
// The bank statement window TfmBankMain: the statement's accounts with the
// operations of the chosen one beneath, the project, default client and
// comment for the import, and "Импортировать", which writes the import
// table of the working file and closes with OK. The caller then opens that
// table in the exchange buffer and imports it; the bank's catalogue and the
// opening balances are written only when that import is confirmed
// (applyBeforeImport). The rules live in BankStatementRules.
#include "BankStatementRules.h"
#include "uEditGroup.h"

#include <QDialog>
#include <functional>
#include <optional>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class TDM;

class TfmBankMain : public QDialog {
    Q_OBJECT
public:
    explicit TfmBankMain(TDM &dm, QWidget *parent = nullptr);
    ~TfmBankMain() override;

    // The statement handed in by the caller (the internet-bank download);
    // empty: the user picks a file.
    QString StatementFile;
    // The import table the window fills ("temp_import.mdb" in the home).
    QString WorkFileName;
    // "Выбор источника загрузки данных" was pressed: the window closed so
    // that the caller asks for the source again.
    bool sourceRequested = false;

    // The file dialog (tests answer it): folder -> the chosen path.
    std::function<QString(QWidget *, const QString &)> openFileDialog;
    // The project and client choosers (the directories).
    editgroup::Selectors selectors;

    QLineEdit *FilenameEdit = nullptr;
    QPushButton *btnSelectFile = nullptr;
    QPushButton *btnOnLine = nullptr;
    QPushButton *btnRefresh = nullptr;
    QTabWidget *pages = nullptr;
    QTreeWidget *gridAccounts = nullptr;
    QTreeWidget *gridOperations = nullptr;
    QLabel *operationsFooter = nullptr;
    QPushButton *prSelect = nullptr;
    QPushButton *prClear = nullptr;
    QLabel *lProject = nullptr;
    QPushButton *clSelect = nullptr;
    QPushButton *clClear = nullptr;
    QLabel *lClient = nullptr;
    QCheckBox *cxCheckBox1 = nullptr;
    QLineEdit *cxTextEdit1 = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QPushButton *cxButton1 = nullptr; // "Импортировать"
    QPushButton *cxButton2 = nullptr; // "Закрыть"

    void FormShow();
    void btnRefreshClick();
    void btnSelectFileClick();
    void cxButton1Click();
    void cxCheckBox1Click();
    void prSelectClick();
    void prClearClick();
    void clSelectClick();
    void clClearClick();

    const exchange::BankStatement &statement() const { return m_statement; }
    // The mirror and the opening balances; the buffer runs it once the
    // import is confirmed, inside the import's transaction.
    void applyBeforeImport(exchange::ImportService &service);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The file row, the accounts and operations page, the import settings
    // page, the progress and buttons; then the commands.
    QHBoxLayout *buildFileRow();
    QWidget *buildStatementPage();
    QWidget *buildSettingsPage();
    QHBoxLayout *buildBottomRow();
    void wireCommands();
    void fillAccounts();
    void showOperationsOf(int account);
    void saveSettings();
    QString defaultClientName() const;

    TDM &m_dm;
    exchange::BankStatement m_statement;
    int m_projectId = -1;
    QString m_projectName;
    int m_clientId = -1;
    QString m_clientName;
    bool m_shown = false;
};
