#pragma once
// The posting editor "Свойства проводки" on the data module's current
// posting row (tPrvList): the header (date, value, currency, scenario,
// project, client, plan flag, note) and the posting's operation rows, which
// wait in a private copy (moveprv::PostingRows) until OK writes them in one
// transaction. Its opener puts the posting row in place, shows it modally
// and frees it. Also the scenario-variables dialog TfmVar.
#include "uMovePrvRules.h"

#include <QDialog>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QDoubleSpinBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QWidget;
class TDM;
class TypicalCommentMenu;

namespace db {
class DataSource;
class Table;
} // namespace db

namespace ui {
class DatasetModel;
class FieldBinder;
class TreeComboBox;
} // namespace ui

class TfmMovePrv : public QDialog {
    Q_OBJECT
public:
    explicit TfmMovePrv(TDM &dm, QWidget *parent = nullptr);
    ~TfmMovePrv() override;

    moveprv::PostingRows &rows() const { return *m_rows; }
    // Read-only: the edit lock covers the posting's date.
    bool isReadOnly() const { return m_readOnly; }

    // Header.
    QDateTimeEdit *dateEdit = nullptr;
    QCheckBox *cbKeepDate = nullptr; // "Сохранять"
    QDoubleSpinBox *valueEdit = nullptr;
    QComboBox *currencyBox = nullptr;
    QLineEdit *scenarioEdit = nullptr;
    QLineEdit *projectEdit = nullptr;
    ui::TreeComboBox *clientBox = nullptr;
    ui::TreeComboBox *projectBox = nullptr; // the projects' tree over "Id_Prj"
    QCheckBox *planCheck = nullptr;
    QWidget *notePanel = nullptr;
    QPlainTextEdit *noteMemo = nullptr;
    TypicalCommentMenu *mpComment = nullptr;
    // Bottom.
    QPushButton *btOk = nullptr;
    QPushButton *btCancel = nullptr;
    QCheckBox *cbAutoGenerate = nullptr; // "Генерировать автоматически"
    QCheckBox *cbCopyMemo = nullptr;     // "Копировать комментарий  в строки"
    QCheckBox *cbKeepAccounts = nullptr; // "Сохранять счет при регенерации"
    // Rows.
    QTableView *grid = nullptr;
    QWidget *editPanel = nullptr;
    QLabel *rateLabel = nullptr;
    QDoubleSpinBox *rateEdit = nullptr;

    QAction *aGenerate = nullptr;
    QAction *aOK = nullptr;
    QAction *btEdit = nullptr;
    QAction *DataSetInsert1 = nullptr;
    QAction *DataSetDelete1 = nullptr;
    QAction *DataSetDeleteALL = nullptr;
    QAction *aDeletePrv = nullptr;
    QAction *btMemo = nullptr;
    QAction *DataSetPost1 = nullptr;
    QAction *DataSetCancel1 = nullptr;
    QAction *aSelectPrv = nullptr;
    QAction *aSetClient = nullptr;
    QAction *Action_focus_to_Memo = nullptr;

    // The commands.
    void aGenerateExecute();
    // Saves; answers whether the dialog closed.
    bool btOkClick();
    void btCancelClick();
    // Deletes the posting (asking first when `ask`); closes with OK.
    void aDeletePrvExecute(bool ask);
    void DataSetInsert1Execute();
    void DataSetDelete1Execute();
    void DataSetDeleteALLExecute();
    void aSelectPrvExecute();
    void variablesClick();
    void setProjectClick(bool clear);
    void aSetClientExecute();
    // Puts the rows on an operation (opened from the journal).
    void locateOperation(qint64 operationId);

    // How the choosers are shown (the scenario editor, the directories, the
    // variables and the project selector): exec() unless the owner, a test,
    // puts another in.
    std::function<int(QDialog &)> runChooser = [](QDialog &dialog) { return dialog.exec(); };

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void createCommands();
    QHBoxLayout *buildBars();
    void buildHeader(QWidget *area);
    QHBoxLayout *buildDateRow(QWidget *area);
    QHBoxLayout *buildValueRow(QWidget *area);
    QHBoxLayout *buildScenarioRow(QWidget *area);
    QHBoxLayout *buildProjectRow(QWidget *area);
    QHBoxLayout *buildClientRow(QWidget *area);
    QWidget *buildNotePanel(QWidget *area);
    void buildRows(QWidget *area);
    QTableView *buildGrid(QWidget *area);
    QWidget *buildEditPanel(QWidget *area);
    QWidget *buildRowInfoPage(QWidget *tabs);
    QHBoxLayout *buildBottom();
    void restoreOptions();
    void wireCommands();
    // The edit lock makes the whole posting read-only.
    void applyEditLock();
    void syncHeader();
    void showRowState();
    void showHeader();
    bool canChange() const;
    void rememberOptions();
    db::Table &posting() const;
    void editPosting();

    TDM &m_dm;
    std::unique_ptr<moveprv::PostingRows> m_rows;
    db::DataSource *m_rowSource = nullptr;
    ui::DatasetModel *m_rowModel = nullptr;
    ui::FieldBinder *m_headerBinder = nullptr;
    ui::FieldBinder *m_rowBinder = nullptr;
    ui::TreeComboBox *m_rowAccount = nullptr;
    ui::TreeComboBox *m_rowArticle = nullptr;
    ui::TreeComboBox *m_rowProject = nullptr;
    QCheckBox *m_rowOwnProject = nullptr;
    bool m_readOnly = false;
    bool m_shown = false;
    bool m_refreshing = false;
};

// "Настройка переменных сценария проводки": the scenario's three variables
// (on the module's tPrv, which the opener puts into edit) and the posting's value.
class TfmVar : public QDialog {
    Q_OBJECT
public:
    explicit TfmVar(TDM &dm, QWidget *parent = nullptr);
    QLineEdit *names[3] = {};
    QLineEdit *formulas[3] = {};

private:
    ui::FieldBinder *m_scenario = nullptr;
    ui::FieldBinder *m_posting = nullptr;
};
