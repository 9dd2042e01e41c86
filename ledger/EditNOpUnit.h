#pragma once
// The operation editor: one income or expense operation (the data module's
// Table1, which the caller has put into insert or edit) with its receipt
// lines. OK checks and nets the row and closes with Accepted; the caller
// saves it. Cancel, Esc and the window's close button all do what Cancel
// does: an operation the editor saved only for its lines goes again.
#include "DataModule.h"
#include "EditNOpRules.h"
#include "SplitRules.h"
#include "uEditGroup.h"

#include <QDialog>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QDoubleSpinBox;
class QFormLayout;
class QHBoxLayout;
class QKeySequence;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableView;
class QTreeView;
class QVBoxLayout;
class QWidget;
class TypicalCommentMenu;

namespace ui {
class FieldBinder;
class TreeComboBox;
class DatasetModel;
class DatasetTreeModel;
class GridFooter;
} // namespace ui

// The operation and transfer dates: the date alone, in bold, unless the
// settings row's "P4" allows a time in operations.
void ApplyOperationDateDisplay(const TDM &dm, QDateTimeEdit *edit);

class TfmEditNOp : public QDialog {
    Q_OBJECT
public:
    explicit TfmEditNOp(TDM &dm, QWidget *parent = nullptr);
    ~TfmEditNOp() override;

    editnop::OperationEditSession &session() { return *m_session; }
    editnop::ReceiptLines &receipt() { return *m_receipt; }

    // Caller's presets.
    bool PickArticleOnActivate = false;
    QAction *aDouble = nullptr; // Tag -1 (property "Tag") repeats the row at show
    void SelectArticleByTag(int tag);
    void PresetArticleByTag(int tag, double amount);
    void DBLookupComboBox2Click(); // the currency rule

    // The article picker: the article directory, answering the chosen
    // article (0 for none).
    static int PickArticle(TDM &dm, QWidget *owner, int currentArticle);
    // The line dialog for a new or current receipt line: whether it was
    // confirmed.
    static bool RunLineDialog(TDM &dm, QWidget *owner);
    // What this editor runs for them, and its account, client and project
    // choosers: the above and the directories unless the owner (a test)
    // puts others in.
    std::function<int(QWidget *owner, int currentArticle)> pickArticle;
    std::function<bool(QWidget *owner)> lineDialog;
    editgroup::Selectors selectors;
    // The receipt of the operation being edited, as a workbook (set by the
    // main window; unset: the command stays disabled).
    static std::function<void(QWidget *owner)> PrintReceiptHook;

    // Controls.
    ui::TreeComboBox *DBLookupComboBox3 = nullptr;   // account
    QDateTimeEdit *DBDateEdit1 = nullptr;            // date
    ui::TreeComboBox *dxDBLookupTreeView1 = nullptr; // client
    ui::TreeComboBox *dxDBLookupTreeView2 = nullptr; // project
    ui::TreeComboBox *dxDBLookupTreeView3 = nullptr; // article
    QDoubleSpinBox *RxDBCalcEdit1 = nullptr;         // "Доход"
    QDoubleSpinBox *RxDBCalcEdit2 = nullptr;         // "Расход"
    QComboBox *DBLookupComboBox2 = nullptr;          // "Валюта"
    QDoubleSpinBox *RxDBCalcEdit3 = nullptr;         // "Курс"
    QLabel *Label6 = nullptr;
    QComboBox *vgDBComboBox1 = nullptr; // deal mark
    QCheckBox *cxDBCheckBox1 = nullptr; // "Планируемый платеж"
    QCheckBox *DBCheckBox1 = nullptr;   // "Напоминание"
    QLineEdit *DBMemo1 = nullptr;       // comment
    QCheckBox *cbSaveData = nullptr;    // "Сохранять"
    QPushButton *btOk = nullptr;
    QPushButton *btCancel = nullptr;
    QPushButton *btnSplit = nullptr;  // "Детали"
    QPushButton *btnCassa = nullptr;  // "Счетчик банкнот"
    QAction *aSetAcc = nullptr;       // F3: the account directory as selector
    QAction *aSetClient = nullptr;    // F4: the client directory as selector
    QAction *SelectProject = nullptr; // F11: the project selector
    QAction *aClearProject = nullptr; // the project box's clear button: no project
    QAction *aCalk = nullptr;         // Ctrl+K: the main window's calculator
    QWidget *SplitPanel = nullptr;
    QTreeView *cxDBTreeList1 = nullptr;        // articles of the receipt
    QTableView *cxGrid1DBTableView1 = nullptr; // receipt lines
    QTabWidget *ArticlePage = nullptr;         // the page "Статьи" holding the articles
    QTabWidget *LinesPage = nullptr;           // the page "по статьям" holding the lines
    QLabel *ReceiptFooter = nullptr;
    QCheckBox *cbArticles = nullptr; // "Статьи": the article page
    QAction *aPostSplit = nullptr;   // the grid's "Сохранить"
    QAction *aCancelSplit = nullptr; // the grid's "Отменить"
    // The receipt grid's footer text under a field's column.
    QString lineFooterText(const QString &field) const;
    QPushButton *btnAddToSplit = nullptr;
    QAction *aNew = nullptr;
    QAction *ActionSetNOp = nullptr;
    QAction *aEditSplit = nullptr;
    QAction *aDeleteFromSplit = nullptr;
    QAction *aPrint = nullptr; // "в Excel": the receipt
    QAction *ActionToPlus = nullptr;
    QAction *ActionToMinus = nullptr;
    QAction *btnClearSplit = nullptr;
    QAction *btnGenerateComment = nullptr;
    QAction *NSetToDay = nullptr, *NPlanCheck = nullptr, *NCopyComent = nullptr, *NNewRateForDuble = nullptr,
            *CtrlN1 = nullptr, *NCopySplit = nullptr, *nCurrTime = nullptr, *NQueryCount = nullptr,
            *NGroupImage = nullptr;

    void btOkClick();
    void btCancelClick();
    void aNewExecute();
    void aDoubleExecute();
    void ActionSetNOpExecute();
    void btnAddToSplitClick();
    void btnEditSplitClick();
    void btnClearSplitClick();
    void DateChanged();

    void reject() override;
    // The closing step every way out goes through: the options are stored.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The window's outline: the operation on the left, the receipt on the
    // right, then the fields bound and the controls wired.
    void buildControls();
    QAction *addCommand(const QString &caption, const QString &hint, const QKeySequence &key,
                        const char *name);
    // The operation's side: account, date, client, project and article;
    // the amounts, currency, mark and flags; the comment; the focus keys;
    // the button row with the "Новый" menu.
    QWidget *buildOperationPanel();
    void addChoiceRows(QFormLayout *form);
    void addAmountRows(QFormLayout *form);
    void addCommentRow(QFormLayout *form);
    void addFocusKeys();
    QHBoxLayout *buildButtonRow();
    QMenu *buildNewMenu(QWidget *button);
    void bindFields();
    void connectControls();
    // The receipt's side: the article tree, its tool row, the lines page,
    // the command rows, the pop-up menus and their wiring.
    void buildReceiptPanel(QWidget *panel);
    QTreeView *buildReceiptArticles(QWidget *panel);
    QHBoxLayout *buildReceiptToolRow(QWidget *panel);
    QWidget *buildLinesPage(QWidget *parent);
    void addReceiptCommandRows(QWidget *panel, QVBoxLayout *layout);
    void addReceiptMenus();
    void connectReceiptPanel();
    void applyLockState(bool onShow);
    // "Повторить": the row saved and its copy in the editor; false when no
    // copy was made (the reason has been shown).
    bool repeatRow();
    // The copy the editor was opened for ("Дублировать"); when it cannot be
    // made the editor closes with nothing open for editing.
    bool repeatOnOpen();
    void refreshView();
    // Posts the receipt line being typed; false (shown) when it cannot be.
    bool postEditedLine();
    void setLineColumns(bool withGroup);
    void runSelector(QWidget *box, const char *field);
    void btnCassaClick();
    void openReceiptPanel(QWidget *focus);
    QVariant lineFooter(int column, int role) const;
    void focusRule();
    void updateAddButton();
    void followSplitButton(bool recentre);
    void syncOptions();
    // "Счет не определен!" (`account`) or "Статья не определена!"; the box of
    // the missing field gets the focus after the message.
    void showMissing(bool account);
    void reportLocked();

    TDM &m_dm;
    std::unique_ptr<editnop::OperationEditSession> m_session;
    // A save that fails while the editor is open keeps what was typed.
    std::unique_ptr<TDM::KeepEditsOnFailure> m_keepEdits;
    std::unique_ptr<editnop::ReceiptLines> m_receipt;
    ui::FieldBinder *m_binder = nullptr;
    ui::DatasetModel *m_lines = nullptr;
    ui::GridFooter *m_linesFooter = nullptr;
    TypicalCommentMenu *m_comments = nullptr;
    QWidget *m_left = nullptr;
    QSplitter *m_receiptSplitter = nullptr;
    // The remembered height of the article page, put in once the splitter
    // has its own height (sizes given before are taken as proportions).
    int m_pendingArticleHeight = 0;
    int m_panelWidth = 440;
    int m_panelHeight = 0; // the panel's height when last closed (0: its own)
    bool m_shown = false;
    bool m_closing = false;
};
