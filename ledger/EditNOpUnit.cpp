/*
 * Builds the operation editor's window in code and keeps it in step with the data module's current
 * Table1 row. Handlers write a choice into the row, let the session apply the rules that follow
 * from it, and then call refreshView to show the result. Receipt lines live in tSplit and go
 * through the receipt helper. OK posts the line being typed, checks and saves through the session,
 * then closes; cancelling goes through reject, and both ways end in done. The enabled state of
 * btOk doubles as the "may change" flag that many commands test, so it must be set before they are
 * used.
 */
#include "EditNOpUnit.h"

#include "ActionButton.h"
#include "AppPaths.h"
#include "CalcDropDown.h"
#include "CassaUnit.h"
#include "CellEditing.h"
#include "CommandBoundary.h"
#include "DataModule.h"
#include "DatasetModel.h"
#include "DatasetTreeModel.h"
#include "DateBox.h"
#include "DecimalSpinBox.h"
#include "FieldBinder.h"
#include "FormatFloat.h"
#include "GridFooter.h"
#include "IconRegistry.h"
#include "IniFile.h"
#include "Languageconst.h"
#include "Messages.h"
#include "NOpUnit.h"
#include "RatesUpdater.h"
#include "Refusal.h"
#include "Servis.h"
#include "ShetaUnit.h"
#include "TreeComboBox.h"
#include "TreeLookup.h"
#include "uCommentsList.h"
#include "uEditGroup.h"
#include "uSetKol.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

using editnop::OperationEditSession;

// Runs the article directory as a modal chooser and answers the chosen key, or 0 when it was
// closed without a choice. Callers treat 0 as "leave the row's article alone", so it must not be
// written into a row.
int TfmEditNOp::PickArticle(TDM &dm, QWidget *owner, int current)
{
    TSaveCursor busy;
    TfmNOp picker(dm, owner);
    picker.setWindowTitle(QStringLiteral("Выберите статью"));
    // Keys 0 and 1 are not handed on, so for them the chooser opens at its own starting place; a
    // current article of 57 is passed as 57.
    if (current > 1)
        picker.DBTreeTag = current;
    if (picker.exec() != QDialog::Accepted)
        return 0;
    // The choice comes back as the current row of Table_NOP, not as a value from the dialog, so
    // the key has to be read before anything else moves that table.
    return dm.Table_NOP->fieldByName(QStringLiteral("ID_NOP")).asInt();
}

// Empty until somebody assigns it. While it is empty refreshView keeps aPrint disabled, and the
// command's handler tests it again before the call.
std::function<void(QWidget *)> TfmEditNOp::PrintReceiptHook;
// The default for lineDialog. The dialog is given the data module and no line key, so the line to
// be edited must already be the current one in tSplit; true means the user accepted it.
bool TfmEditNOp::RunLineDialog(TDM &dm, QWidget *owner)
{
    TfmSetKol dialog(dm, owner);
    return dialog.exec() == QDialog::Accepted;
}

namespace {

// The range is symmetric because a negative amount is legal input: the session's netting moves it
// to the other side. It has to be set explicitly, as a Qt double spin box otherwise stops at 0 to
// 99.99 and would clip ordinary amounts.
ui::DecimalSpinBox *amountEdit(QWidget *parent, int decimals, const QString &mask)
{
    auto *edit = new ui::DecimalSpinBox(parent);
    edit->setDecimals(decimals);
    edit->setRange(-999999999999.0, 999999999999.0);
    edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    edit->setDisplayMask(mask);
    return edit;
}

// A box filled with a colour of the palette (the sign's button face and info
// colours, the project's light yellow), also while it is disabled.
void paintBox(QWidget *box, const QColor &colour)
{
    // A style sheet replaces the box's previous one as a whole, so the colour painted last wins.
    // The name is the "#rrggbb" form, for example 255, 255, 128 becomes "#ffff80".
    box->setStyleSheet(QStringLiteral("background-color: %1;").arg(colour.name()));
}

// A box with its command buttons beside it.
QHBoxLayout *rowWithButtons(QWidget *parent, QWidget *box, std::initializer_list<QAction *> actions)
{
    // Stretch 1 gives the box the spare width while the buttons keep their own. The buttons only
    // present the actions, so disabling an action also disables its button.
    auto *row = new QHBoxLayout;
    row->addWidget(box, 1);
    for (QAction *action : actions)
        row->addWidget(ui::actionTextButton(action, parent));
    return row;
}

// The check is set before anyone connects to the action. This matters because syncOptions, the
// handler of "toggled", reads the whole set of option controls and must not run while some of them
// are still to be created.
QAction *option(QMenu *menu, const QString &caption, bool checked)
{
    QAction *action = menu->addAction(caption);
    action->setCheckable(true);
    action->setChecked(checked);
    return action;
}

// The receipt grid sizes its number columns to their contents and to the
// footer's figure under them, so the receipt's total under the amounts is
// read whole and not cut to "120...".
class ReceiptLinesView : public QTableView {
public:
    using QTableView::QTableView;
    // Gives the footer's text for a column; with no function set, or an empty text, the column is
    // sized by its cells alone.
    std::function<QString(int column)> footerText;

protected:
    // Asked for by the header's ResizeToContents mode. With cells 40 pixels wide and a footer text
    // of 52 the answer is 60: the text plus 8, of which 6 are the footer's own margins and 2 are
    // spare.
    int sizeHintForColumn(int column) const override
    {
        const int cells = QTableView::sizeHintForColumn(column);
        const QString footer = footerText ? footerText(column) : QString();
        // The footer draws its text 3 pixels in from each side of its cell.
        return footer.isEmpty() ? cells : std::max(cells, fontMetrics().horizontalAdvance(footer) + 8);
    }
};

} // namespace

// The order here matters: the receipt helper takes the session by reference, and the options must
// be loaded before buildControls, since the menus and check boxes take their first state from
// them. The session's picker leads back into ActionSetNOpExecute, which runs the dialog's own
// pickArticle, so replacing that member changes the chooser for the button and for "Новый" alike.
TfmEditNOp::TfmEditNOp(TDM &dm, QWidget *parent)
    : QDialog(parent),
      pickArticle([&dm](QWidget *owner, int current) { return PickArticle(dm, owner, current); }),
      lineDialog([&dm](QWidget *owner) { return RunLineDialog(dm, owner); }), selectors(dm), m_dm(dm)
{
    m_session = std::make_unique<OperationEditSession>(m_dm);
    m_keepEdits = std::make_unique<TDM::KeepEditsOnFailure>(m_dm, m_dm.Table1.get());
    m_receipt = std::make_unique<editnop::ReceiptLines>(m_dm, *m_session);
    ini::IniFile ini(AppPaths::iniPath());
    m_session->options.load(ini);
    m_session->pickArticle = [this] { ActionSetNOpExecute(); };
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    buildControls();
    m_session->pickerEnabled = ActionSetNOp->isEnabled();
    ui::TreeComboBox *trees[] = {dxDBLookupTreeView1, dxDBLookupTreeView2, dxDBLookupTreeView3};
    for (int i = 0; i < 3; ++i) {
        trees[i]->setDropDownWidth(m_session->options.dropDowns[i].width);
        trees[i]->setDropDownRows(m_session->options.dropDowns[i].rows);
    }
    // The splitter has no real height yet, so the remembered one is parked in
    // m_pendingArticleHeight and the event filter applies it on a later resize. A stored 0 means
    // the layout decides and needs no filter.
    if (m_session->options.articlePageHeight > 0) {
        m_pendingArticleHeight = m_session->options.articlePageHeight;
        m_receiptSplitter->installEventFilter(this);
    }
}

// Defined here rather than in the class so that the objects held by unique_ptr are destroyed where
// their types are complete.
TfmEditNOp::~TfmEditNOp() = default;

// Sets the format and the font together, so calling it again after the setting changed undoes the
// earlier look. A settings table that is closed or empty counts as "no time"; the short-circuit
// tests keep the field from being read then.
void ApplyOperationDateDisplay(const TDM &dm, QDateTimeEdit *edit)
{
    // Without "Разрешить время в платежах и переводах" ("P4") the date shows
    // alone, in bold.
    const bool withTime = dm.Table_FirmInfo->isActive() && !dm.Table_FirmInfo->isEmpty() &&
                          dm.Table_FirmInfo->fieldByName(QStringLiteral("P4")).asInt() != 0;
    edit->setDisplayFormat(withTime ? QStringLiteral("dd.MM.yyyy HH:mm") : QStringLiteral("dd.MM.yyyy"));
    QFont font = edit->font();
    font.setBold(!withTime);
    edit->setFont(font);
}

// The operation panel comes first because the receipt panel's handlers rely on btOk, which it
// creates. The handlers of btnSplit are connected once both panels exist: the button was already
// checked while being built, and followSplitButton would have worked on a panel that was not there
// yet.
void TfmEditNOp::buildControls()
{
    auto *top = new QHBoxLayout(this);
    top->addWidget(buildOperationPanel(), 0);
    SplitPanel = new QWidget(this);
    buildReceiptPanel(SplitPanel);
    top->addWidget(SplitPanel, 1);
    // Code that calls setChecked raises "toggled" alone and leaves the window where it stands. A
    // click raises "toggled" and then "clicked", so the size is settled first and the second call
    // also centres the window.
    connect(btnSplit, &QPushButton::toggled, this, [this] { followSplitButton(false); });
    connect(btnSplit, &QPushButton::clicked, this, [this] { followSplitButton(true); });
    bindFields();
    connectControls();
}

// Adding the action to the dialog is what makes its shortcut work from any field; a button that
// merely shows the action would not be enough for a command without a button, such as the
// calculator. An empty key leaves the command without a shortcut.
QAction *TfmEditNOp::addCommand(const QString &caption, const QString &hint, const QKeySequence &key,
                                const char *name)
{
    auto *action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(hint);
    if (!key.isEmpty())
        action->setShortcut(key);
    addAction(action);
    return action;
}

QWidget *TfmEditNOp::buildOperationPanel()
{
    m_left = new QWidget(this);
    auto *form = new QFormLayout(m_left);
    addChoiceRows(form);
    addAmountRows(form);
    addCommentRow(form);
    addFocusKeys();
    form->addRow(buildButtonRow());
    return m_left;
}

// The lookups for account, client, project and article are tied to the directories here, not to
// the operation row. Their keys travel by hand: keyChosen writes the row in connectControls, and
// refreshView sets the boxes from the row.
void TfmEditNOp::addChoiceRows(QFormLayout *form)
{
    QWidget *left = m_left;
    DBLookupComboBox3 =
        ui::makeTreeLookup(left, m_dm.DS_Schet, QStringLiteral("ID"), QStringLiteral("SchetName"), this);
    DBLookupComboBox3->setObjectName(QStringLiteral("DBLookupComboBox3"));
    aSetAcc =
        addCommand(QStringLiteral("..."), QStringLiteral("Счета (F3)"), QKeySequence(Qt::Key_F3), "aSetAcc");
    aSetClient = addCommand(QStringLiteral("..."), QStringLiteral("Клиенты (F4)"), QKeySequence(Qt::Key_F4),
                            "aSetClient");
    SelectProject = addCommand(QStringLiteral("..."), QStringLiteral("Выбрать проект"),
                               QKeySequence(Qt::Key_F11), "SelectProject");
    aClearProject =
        addCommand(QStringLiteral("×"), QStringLiteral("Без проекта"), QKeySequence(), "aClearProject");
    form->addRow(QStringLiteral("Счет:"), rowWithButtons(left, DBLookupComboBox3, {aSetAcc}));
    DBDateEdit1 = new ui::DateBox(left);
    DBDateEdit1->setCalendarPopup(true);
    DBDateEdit1->setDateTimeRange(QDateTime(QDate(1991, 1, 1), QTime(0, 0)),
                                  QDateTime(QDate(2991, 1, 1), QTime(0, 0)));
    ApplyOperationDateDisplay(m_dm, DBDateEdit1);
    form->addRow(QStringLiteral("Дата:"), DBDateEdit1);
    dxDBLookupTreeView1 = ui::makeTreeLookup(left, m_dm.DS_NOP_Client, QStringLiteral("ID_CLIENT_NOP"),
                                             QStringLiteral("Name"), this);
    form->addRow(QStringLiteral("Клиент:"), rowWithButtons(left, dxDBLookupTreeView1, {aSetClient}));
    dxDBLookupTreeView2 = ui::makeTreeLookup(left, m_dm.ds_tblDolg, QStringLiteral("Id_Dolg"),
                                             QStringLiteral("Dolg_Text_Thema"), this);
    // -1 is how a row without a project is stored in "SysTag1"; aClearProject writes the same
    // value, so the two must be changed together.
    dxDBLookupTreeView2->setNoKey(-1);
    dxDBLookupTreeView2->setPlaceholderText(QStringLiteral("<без проекта>"));
    form->addRow(QStringLiteral("Проект:"),
                 rowWithButtons(left, dxDBLookupTreeView2, {SelectProject, aClearProject}));
    dxDBLookupTreeView3 =
        ui::makeTreeLookup(left, m_dm.DS_NOP, QStringLiteral("ID_NOP"), QStringLiteral("DESCR"), this);
    auto *articleRow = new QHBoxLayout;
    articleRow->addWidget(dxDBLookupTreeView3, 1);
    auto *pick = new QToolButton(left);
    ActionSetNOp = new QAction(QStringLiteral("Выбрать статью"), this);
    ActionSetNOp->setToolTip(QStringLiteral("Выбрать тип платежа"));
    ActionSetNOp->setShortcut(Qt::Key_F2);
    addAction(ActionSetNOp);
    pick->setDefaultAction(ActionSetNOp);
    articleRow->addWidget(pick);
    form->addRow(QStringLiteral("Статья:"), articleRow);
}

// The amounts accept 3 decimals and the rate 6, while the rate's mask has four optional places.
// The figure displayed for a rate can therefore be shorter than the value the box can hold.
void TfmEditNOp::addAmountRows(QFormLayout *form)
{
    QWidget *left = m_left;
    // Down in either amount opens its calculator under it.
    ui::DecimalSpinBox *income = amountEdit(left, 3, QStringLiteral(",0.###"));
    ui::CalcDropDown::attach(income);
    RxDBCalcEdit1 = income;
    form->addRow(QStringLiteral("Доход"), RxDBCalcEdit1);
    ui::DecimalSpinBox *expense = amountEdit(left, 3, QStringLiteral(",0.###"));
    ui::CalcDropDown::attach(expense);
    RxDBCalcEdit2 = expense;
    form->addRow(QStringLiteral("Расход"), RxDBCalcEdit2);
    DBLookupComboBox2 = new QComboBox(left);
    // The list is taken once, while the window is being built. Each item shows the currency's
    // "CODE" and carries the value of the table's first column as its data; the rows are read by
    // index, so no stepping through the table is needed.
    for (int row = 0; row < m_dm.Table_Money->recordCount(); ++row)
        DBLookupComboBox2->addItem(m_dm.Table_Money->displayTextAt(
                                       row, m_dm.Table_Money->fieldByName(QStringLiteral("CODE")).index()),
                                   m_dm.Table_Money->valueAt(row, 0));
    form->addRow(QStringLiteral("Валюта"), DBLookupComboBox2);
    RxDBCalcEdit3 = amountEdit(left, 6, QStringLiteral(",0.####"));
    Label6 = new QLabel(QStringLiteral("Курс"), left);
    form->addRow(Label6, RxDBCalcEdit3);
    vgDBComboBox1 = new QComboBox(left);
    ui::fillPictureCombo(vgDBComboBox1, ui::PictureList::Marks);
    form->addRow(QStringLiteral("Метка сделки"), vgDBComboBox1);
    cxDBCheckBox1 = new QCheckBox(QStringLiteral("Планируемый платеж"), left);
    DBCheckBox1 = new QCheckBox(QStringLiteral("Напоминание"), left);
    form->addRow(cxDBCheckBox1, DBCheckBox1);
}

void TfmEditNOp::addCommentRow(QFormLayout *form)
{
    QWidget *left = m_left;
    DBMemo1 = new QLineEdit(left);
    auto *commentButton = new QToolButton(left);
    commentButton->setText(QStringLiteral("Комментарий:  "));
    commentButton->setPopupMode(QToolButton::InstantPopup);
    // The menu gets two callbacks, one to read the comment and one to replace it. A chosen text
    // goes into the row and comes back to the box through the binder, so the row and the screen
    // cannot differ. The binder and the OK button are created later, which is fine because the
    // callbacks look them up when they run.
    m_comments = new TypicalCommentMenu(
        m_dm, 1, [this] { return DBMemo1->text(); },
        [this](const QString &text) {
            if (!m_dm.Table1->isEditing())
                m_dm.Table1->edit();
            m_dm.Table1->setValue(QStringLiteral("MEMO"), text);
            m_binder->refresh();
        },
        this);
    commentButton->setMenu(m_comments);
    form->addRow(commentButton, DBMemo1);
    connect(DBMemo1, &QLineEdit::returnPressed, this, [this] { btOk->setFocus(); });
}

// The lambdas hold the dialog and read its members when the key is pressed, so they may name the
// receipt tree and grid although those are built afterwards.
void TfmEditNOp::addFocusKeys()
{
    // Keys that move the focus; as window shortcuts they never reach a field
    // as typed characters.
    auto focusKey = [this](const QKeySequence &key, std::function<void()> go) {
        auto *action = new QAction(this);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this, std::move(go));
        return action;
    };
    // An article with a sign has one amount box disabled; the key for that side then does nothing
    // and the focus stays where it was.
    focusKey(QKeySequence(Qt::ALT | Qt::Key_1), [this] {
        if (RxDBCalcEdit1->isEnabled())
            RxDBCalcEdit1->setFocus();
    });
    focusKey(QKeySequence(Qt::ALT | Qt::Key_2), [this] {
        if (RxDBCalcEdit2->isEnabled())
            RxDBCalcEdit2->setFocus();
    });
    focusKey(QKeySequence(Qt::ALT | Qt::Key_3), [this] { DBMemo1->setFocus(); });
    focusKey(QKeySequence(Qt::ALT | Qt::Key_QuoteLeft), [this] { DBDateEdit1->setFocus(); });
    // The receipt panel may be shut, so these two keys go through openReceiptPanel, which opens it
    // before giving the focus.
    focusKey(QKeySequence(Qt::ALT | Qt::Key_4), [this] { openReceiptPanel(cxDBTreeList1); });
    focusKey(QKeySequence(Qt::ALT | Qt::Key_5), [this] { openReceiptPanel(cxGrid1DBTableView1); });
    aCalk = addCommand(QStringLiteral("Калькулятор"), QStringLiteral("Калькулятор"),
                       QKeySequence(Qt::CTRL | Qt::Key_K), "aCalk");
    // Decided once, at construction: a calculator hook set afterwards does not enable the command
    // in this window. The handler tests the hook again because it can be taken away in the
    // meantime.
    aCalk->setEnabled(bool(TfmSchet::CalculatorHook));
    connect(aCalk, &QAction::triggered, this, [] {
        if (TfmSchet::CalculatorHook)
            TfmSchet::CalculatorHook();
    });
}

QHBoxLayout *TfmEditNOp::buildButtonRow()
{
    const editnop::EditNOpOptions &o = m_session->options;
    QWidget *left = m_left;
    auto *buttons = new QHBoxLayout;
    auto *newButton = new QToolButton(left);
    aNew = new QAction(QStringLiteral("Новый"), this);
    aNew->setToolTip(QStringLiteral("Новая запись (текущая сохраняется)"));
    // With CtrlN1 on, Ctrl+N is the single key of "Новый"; with it off, Insert works as well.
    // syncOptions sets the same two lists when the option is toggled, so a change here belongs
    // there too.
    aNew->setShortcuts(
        o.CtrlN1 ? QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_N)}
                 : QList<QKeySequence>{QKeySequence(Qt::Key_Insert), QKeySequence(Qt::CTRL | Qt::Key_N)});
    addAction(aNew);
    newButton->setDefaultAction(aNew);
    newButton->setMenu(buildNewMenu(newButton));
    newButton->setPopupMode(QToolButton::MenuButtonPopup);
    buttons->addWidget(newButton);
    cbSaveData = new QCheckBox(QStringLiteral("Сохранять"), left);
    cbSaveData->setToolTip(QStringLiteral("Сохранять дату для нового платежа"));
    cbSaveData->setChecked(o.cbSaveData);
    buttons->addWidget(cbSaveData);
    btnSplit = new QPushButton(QStringLiteral("Детали"), left);
    btnSplit->setToolTip(QStringLiteral("Составной платеж"));
    btnSplit->setCheckable(true);
    // The receipt panel starts open, so it is laid out with the rest; showEvent shuts it when the
    // operation has no lines.
    btnSplit->setChecked(true);
    buttons->addWidget(btnSplit);
    btnCassa = new QPushButton(QStringLiteral("Счетчик банкнот"), left);
    btnCassa->setObjectName(QStringLiteral("btnCassa"));
    buttons->addWidget(btnCassa);
    buttons->addStretch();
    btOk = new QPushButton(QStringLiteral("OK"), left);
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), left);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    return buttons;
}

QMenu *TfmEditNOp::buildNewMenu(QWidget *button)
{
    const editnop::EditNOpOptions &o = m_session->options;
    auto *menu = new QMenu(button);
    aDouble = menu->addAction(QStringLiteral("Повторить"));
    aDouble->setToolTip(QStringLiteral("Повторить (сохранить и создать дубликат)"));
    aDouble->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    // 0 is the normal state. A value of -1 set before the window is shown asks showEvent to make
    // the copy at once, which resets it to 0 so that it happens a single time.
    aDouble->setProperty("Tag", 0);
    // The menu belongs to the drop-down of "Новый"; adding the action to the dialog as well lets
    // Ctrl+D work while that menu is closed.
    addAction(aDouble);
    menu->addSeparator();
    NSetToDay = option(menu, QStringLiteral("Устанавливать на сегодня при дублировании"), o.NSetToDay);
    NPlanCheck =
        option(menu, QStringLiteral("Устанавливать \"Планируемый платеж\" автоматически для будущих дат"),
               o.NPlanCheck);
    NCopyComent = option(menu, QStringLiteral("Копировать комментарий при дублировании"), o.NCopyComent);
    NNewRateForDuble =
        option(menu, QStringLiteral("Текущий курс валюты при дублировании"), o.NNewRateForDuble);
    CtrlN1 = option(menu, QStringLiteral("Ctrl+N для создания нового платежа"), o.CtrlN1);
    NCopySplit = option(menu, QStringLiteral("Копировать чек при дублировании"), o.NCopySplit);
    nCurrTime = option(menu, QStringLiteral("Сохранять только дату, назначать текущее время"), o.nCurrTime);
    return menu;
}

// Covers the plain fields, whose value is simply shown and edited. The four tree lookups are left
// out because choosing a key in some of them must also run a session rule.
void TfmEditNOp::bindFields()
{
    m_binder = new ui::FieldBinder(m_dm.DataSource1, this);
    m_binder->bind(DBDateEdit1, QStringLiteral("DATE_M"));
    m_binder->bind(RxDBCalcEdit1, QStringLiteral("IN"));
    m_binder->bind(RxDBCalcEdit2, QStringLiteral("OUT"));
    m_binder->bind(DBLookupComboBox2, QStringLiteral("Valuta"));
    m_binder->bind(RxDBCalcEdit3, QStringLiteral("Curs"));
    // The stored number is the position in the list, so the order in which fillPictureCombo adds
    // the marks is part of the data: inserting a picture in the middle would change the mark of
    // existing operations.
    m_binder->bind(vgDBComboBox1, QStringLiteral("ImageType"), ui::ComboValue::Index);
    m_binder->bind(cxDBCheckBox1, QStringLiteral("PLAN_IND"));
    m_binder->bind(DBCheckBox1, QStringLiteral("Complete"));
    m_binder->bind(DBMemo1, QStringLiteral("MEMO"));
}

void TfmEditNOp::connectControls()
{
    // Writes a chosen key into the row, opening it for edit first if it was not. It captures just
    // the dialog and is copied into the handlers, so it stays valid after this method returns.
    const auto setKey = [this](const char *field, int key) {
        if (!m_dm.Table1->isEditing())
            m_dm.Table1->edit();
        m_dm.Table1->setValue(QString::fromLatin1(field), key);
    };
    // The key must be in the row before AccountChosen runs, since that takes the currency from the
    // row's account and then the rate from the currency. Both results show in other boxes, hence
    // the refresh.
    connect(DBLookupComboBox3, &ui::TreeComboBox::keyChosen, this, [this, setKey](int key) {
        setKey("Schet", key);
        TSaveCursor busy;
        m_session->AccountChosen();
        refreshView();
    });
    // Client and project set nothing else in the row here, so they need neither a rule nor a
    // refresh.
    connect(dxDBLookupTreeView1, &ui::TreeComboBox::keyChosen, this,
            [setKey](int key) { setKey("CLIENT", key); });
    connect(dxDBLookupTreeView2, &ui::TreeComboBox::keyChosen, this,
            [setKey](int key) { setKey("SysTag1", key); });
    // Choosing in the tree lets the article's default project win, while the picker's route
    // through ArticlePicked respects a project preset by the caller. The two paths are kept apart
    // for that reason.
    connect(dxDBLookupTreeView3, &ui::TreeComboBox::keyChosen, this, [this, setKey](int key) {
        setKey("ID_NOP", key);
        m_session->ArticleChosenInTree(key);
        refreshView();
    });
    // "activated" is raised by the user's choice and not by setting the index from code, so
    // showing a stored row does not replace its saved rate with the current one.
    connect(DBLookupComboBox2, &QComboBox::activated, this, [this] { DBLookupComboBox2Click(); });
    connect(DBDateEdit1, &QDateTimeEdit::dateTimeChanged, this, [this] { DateChanged(); });
    connect(ActionSetNOp, &QAction::triggered, this, &TfmEditNOp::ActionSetNOpExecute);
    connect(aNew, &QAction::triggered, this, &TfmEditNOp::aNewExecute);
    connect(aDouble, &QAction::triggered, this, &TfmEditNOp::aDoubleExecute);
    connect(btOk, &QPushButton::clicked, this, &TfmEditNOp::btOkClick);
    connect(aSetAcc, &QAction::triggered, this, [this] { runSelector(DBLookupComboBox3, "Schet"); });
    connect(aSetClient, &QAction::triggered, this, [this] { runSelector(dxDBLookupTreeView1, "CLIENT"); });
    connect(SelectProject, &QAction::triggered, this,
            [this] { runSelector(dxDBLookupTreeView2, "SysTag1"); });
    connect(aClearProject, &QAction::triggered, this, [this] {
        if (!m_dm.Table1->isEditing())
            m_dm.Table1->edit();
        m_dm.Table1->setValue(QStringLiteral("SysTag1"), -1);
        refreshView();
    });
    connect(btnCassa, &QPushButton::clicked, this, &TfmEditNOp::btnCassaClick);
    connect(btCancel, &QPushButton::clicked, this, &TfmEditNOp::btCancelClick);
    // One handler serves these options because syncOptions copies the whole set. The two options
    // of the receipt menu are connected in connectReceiptPanel, where toggling the group option
    // has extra work to do.
    for (QAction *action :
         {NSetToDay, NPlanCheck, NCopyComent, NNewRateForDuble, CtrlN1, NCopySplit, nCurrTime})
        connect(action, &QAction::toggled, this, [this] { syncOptions(); });
    connect(cbSaveData, &QCheckBox::toggled, this, [this] { syncOptions(); });
}

// The steps depend on each other: the command rows connect a button to btnGenerateComment, which
// the tool row creates; the menus reuse aDeleteFromSplit from the command rows; the connections at
// the end need the tree, the grid and the commands in place.
void TfmEditNOp::buildReceiptPanel(QWidget *panel)
{
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    cxDBTreeList1 = buildReceiptArticles(panel);
    layout->addLayout(buildReceiptToolRow(panel));

    // The article page above the lines; its height is remembered.
    m_receiptSplitter = new QSplitter(Qt::Vertical, panel);
    // Keeps a page from being dragged shut. Otherwise the article page could be stored with height
    // 0, which on the next opening is read as "no remembered height".
    m_receiptSplitter->setChildrenCollapsible(false);
    auto page = [this](QWidget *content, const QString &caption) {
        auto *pages = new QTabWidget(m_receiptSplitter);
        pages->setDocumentMode(true);
        pages->addTab(content, caption);
        m_receiptSplitter->addWidget(pages);
        return pages;
    };
    ArticlePage = page(cxDBTreeList1, QStringLiteral("Статьи"));
    LinesPage = page(buildLinesPage(m_receiptSplitter), QStringLiteral("по статьям"));
    layout->addWidget(m_receiptSplitter, 1);

    addReceiptCommandRows(panel, layout);
    addReceiptMenus();
    connectReceiptPanel();
}

// Shows the article directory as a two-column tree, the name with its picture and the mark as a
// picture. Nothing can be edited in it; the current item supplies the key for btnAddToSplitClick,
// and updateAddButton decides from its row whether it may be added.
QTreeView *TfmEditNOp::buildReceiptArticles(QWidget *panel)
{
    auto *tree = new QTreeView(panel);
    auto *articles =
        new ui::DatasetTreeModel(m_dm.DS_NOP, QStringLiteral("ID_NOP"), QStringLiteral("ID_PARENT"), this);
    articles->setSortField(QStringLiteral("DESCR"));
    articles->setColumns({QStringLiteral("DESCR"), QStringLiteral("TYPE_NOP")});
    articles->setFolderField(QStringLiteral("ISFOLDER"), QStringLiteral("F"));
    // The tree's picture ("img_Tree") beside the name, the article's mark as
    // its picture in the second column.
    articles->setRoleProvider([](const db::Dataset &set, int row, int column, int role) -> QVariant {
        // The second column holds the mark's number; an empty text hides the digits so that the
        // picture stands alone.
        if (role == Qt::DisplayRole && column == 1)
            return QString();
        if (role != Qt::DecorationRole)
            return {};
        const QVariant value = set.valueAt(
            row,
            set.fieldByName(column == 0 ? QStringLiteral("img_Tree") : QStringLiteral("TYPE_NOP")).index());
        // No picture for a null value. A stored 0 is not null and is still looked up as picture
        // number 0.
        if (value.isNull())
            return {};
        return ui::icons().picture(column == 0 ? ui::PictureList::ArticleTree : ui::PictureList::Marks,
                                   value.toInt());
    });
    tree->setModel(articles);
    tree->setHeaderHidden(true);
    // The name takes the width, the mark a picture's; the columns exist
    // only while the articles are open.
    tree->header()->setStretchLastSection(false);
    // The header reports its old and new section counts and only the new one matters. Fewer than
    // two sections means the columns are not there yet, and setting a resize mode on a missing
    // section is an error in Qt.
    auto shapeTree = [tree](int, int count) {
        if (count < 2)
            return;
        tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        tree->header()->setSectionResizeMode(1, QHeaderView::Fixed);
        tree->header()->resizeSection(1, 22);
    };
    connect(tree->header(), &QHeaderView::sectionCountChanged, this, shapeTree);
    // Called once by hand because the model was attached before the signal was connected: columns
    // already present would raise no further change.
    shapeTree(0, tree->header()->count());
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setContextMenuPolicy(Qt::ActionsContextMenu);
    return tree;
}

// Holds the options that affect adding and showing lines. The actions are stored in members
// because syncOptions reads their checks and connectReceiptPanel attaches the handlers.
QHBoxLayout *TfmEditNOp::buildReceiptToolRow(QWidget *panel)
{
    const editnop::EditNOpOptions &o = m_session->options;
    // "Статьи" shows the article page and allows adding with it.
    cbArticles = new QCheckBox(QStringLiteral("Статьи"), panel);
    cbArticles->setObjectName(QStringLiteral("cbArticles"));
    cbArticles->setChecked(true);
    auto *row = new QHBoxLayout;
    row->addWidget(cbArticles);
    btnAddToSplit = new QPushButton(QStringLiteral("Добавить"), panel);
    btnAddToSplit->setToolTip(QStringLiteral("Добавить статью в чек"));
    row->addWidget(btnAddToSplit);
    auto *tools = new QToolButton(panel);
    tools->setText(QStringLiteral("..."));
    tools->setToolTip(QStringLiteral("Настройки"));
    tools->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(tools);
    NQueryCount = option(menu, QStringLiteral("Спрашивать количество"), o.NQueryCount);
    NGroupImage = option(menu, QStringLiteral("Показывать группу"), o.NGroupImage);
    btnClearSplit = menu->addAction(QStringLiteral("Очистить чек"));
    btnGenerateComment = menu->addAction(QStringLiteral("Генерировать основной комментарий по чеку"));
    tools->setMenu(menu);
    row->addWidget(tools);
    row->addStretch();
    return row;
}

QWidget *TfmEditNOp::buildLinesPage(QWidget *parent)
{
    auto *linesPage = new QWidget(parent);
    auto *linesLayout = new QVBoxLayout(linesPage);
    linesLayout->setContentsMargins(0, 0, 0, 0);
    auto *lines = new ReceiptLinesView(linesPage);
    // The column width and the footer take their text from the same lineFooter, so the room
    // reserved fits exactly the figure that will be drawn.
    lines->footerText = [this](int column) { return lineFooter(column, Qt::DisplayRole).toString(); };
    cxGrid1DBTableView1 = lines;
    m_lines = new ui::DatasetModel(m_dm.ds_tSplit, this);
    setLineColumns(m_session->options.NGroupImage);
    cxGrid1DBTableView1->setModel(m_lines);
    // The line clicked is the line "Изменить", a double-click and the
    // grid's commands act on: the lines stood on the one added last.
    m_lines->followCurrentRow(cxGrid1DBTableView1);
    cxGrid1DBTableView1->verticalHeader()->hide();
    // Every column within the panel's width: the article and the note share
    // what the numbers leave.
    QHeaderView *lineHeader = cxGrid1DBTableView1->horizontalHeader();
    lineHeader->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The article is section 0 and the note the last of the five fields, so section 4. Sections
    // are addressed by index, which is why the fields are set and the model attached before this
    // point.
    lineHeader->setSectionResizeMode(0, QHeaderView::Stretch);
    lineHeader->setSectionResizeMode(m_lines->columnCount() - 1, QHeaderView::Stretch);
    cxGrid1DBTableView1->setContextMenuPolicy(Qt::ActionsContextMenu);
    linesLayout->addWidget(cxGrid1DBTableView1, 1);
    // The footer: the number of lines under the article, the quantities
    // under the quantity and the receipt's sum under the lines' amounts.
    m_linesFooter = new ui::GridFooter(cxGrid1DBTableView1, linesPage);
    m_linesFooter->setDataProvider([this](int column, int role) { return lineFooter(column, role); });
    linesLayout->addWidget(m_linesFooter);
    ReceiptFooter = new QLabel(linesPage);
    ReceiptFooter->setVisible(false);
    linesLayout->addWidget(ReceiptFooter);
    return linesPage;
}

void TfmEditNOp::addReceiptCommandRows(QWidget *panel, QVBoxLayout *layout)
{
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Копировать итог:"), panel));
    ActionToPlus = new QAction(QStringLiteral("в доход"), this);
    ActionToPlus->setToolTip(QStringLiteral("Добавить итог по чеку в доход"));
    ActionToPlus->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    ActionToMinus = new QAction(QStringLiteral("в расход"), this);
    ActionToMinus->setToolTip(QStringLiteral("Добавить итог по чеку в расход"));
    ActionToMinus->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
    aEditSplit = new QAction(QStringLiteral("Изменить"), this);
    aEditSplit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    aDeleteFromSplit = new QAction(QStringLiteral("Удалить"), this);
    aDeleteFromSplit->setToolTip(QStringLiteral("Удалить статью из чека"));
    aDeleteFromSplit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    aPrint = new QAction(QIcon::fromTheme(QStringLiteral("x-office-spreadsheet")), QStringLiteral("в Excel"),
                         this);
    aPrint->setObjectName(QStringLiteral("aPrint"));
    aPrint->setToolTip(QStringLiteral("Печать чека в Excel"));
    // Two rows, so the panel stays narrow enough for the window to fit a
    // small screen: the totals, then the line commands.
    auto *lineCommands = new QHBoxLayout;
    // The two totals go to the row that begins with "Копировать итог:" and the other three to the
    // row beneath. Each is also added to the dialog, so its shortcut does not depend on the button
    // having the focus.
    for (QAction *action : {ActionToPlus, ActionToMinus, aEditSplit, aDeleteFromSplit, aPrint}) {
        addAction(action);
        auto *button = new QToolButton(panel);
        button->setDefaultAction(action);
        (action == ActionToPlus || action == ActionToMinus ? bottom : lineCommands)->addWidget(button);
    }
    bottom->addStretch();
    auto *generate = new QPushButton(QStringLiteral("Генерировать комментарий"), panel);
    generate->setObjectName(QStringLiteral("btnGenerateComment"));
    generate->setToolTip(QStringLiteral("Генерировать комментарий по чеку"));
    // The button triggers the menu's action instead of having a handler of its own, so both ways
    // of generating a comment stay the same.
    connect(generate, &QPushButton::clicked, btnGenerateComment, &QAction::trigger);
    lineCommands->addWidget(generate);
    lineCommands->addStretch();
    layout->addLayout(bottom);
    layout->addLayout(lineCommands);
}

void TfmEditNOp::addReceiptMenus()
{
    // Pop-up menus: the tree adds lines and opens the article directory; the
    // grid saves, cancels or deletes the current line.
    auto *addLine = new QAction(QStringLiteral("Добавить в список"), cxDBTreeList1);
    connect(addLine, &QAction::triggered, this, [this] { btnAddToSplitClick(); });
    auto *articlesDirectory = new QAction(QStringLiteral("Статьи"), cxDBTreeList1);
    connect(articlesDirectory, &QAction::triggered, this, [this] {
        // The directory opens for maintenance, not for choosing: "Select" is hidden and the answer
        // of exec is not used. Articles can change while it is open, so the editor is refreshed
        // afterwards.
        TfmNOp directory(m_dm, this);
        directory.Select->setVisible(false);
        directory.exec();
        refreshView();
    });
    cxDBTreeList1->addActions({addLine, articlesDirectory});
    aPostSplit = new QAction(QStringLiteral("Сохранить"), cxGrid1DBTableView1);
    aCancelSplit = new QAction(QStringLiteral("Отменить"), cxGrid1DBTableView1);
    // A post can be refused, so it runs inside RunCommand. The refresh follows in either case,
    // because the two commands are enabled by whether tSplit is still in edit.
    connect(aPostSplit, &QAction::triggered, this, [this] {
        RunCommand([this] {
            if (m_dm.tSplit->isEditing())
                m_dm.tSplit->post();
        });
        refreshView();
    });
    connect(aCancelSplit, &QAction::triggered, this, [this] {
        if (m_dm.tSplit->isEditing())
            m_dm.tSplit->cancel();
        refreshView();
    });
    cxGrid1DBTableView1->addActions({aPostSplit, aCancelSplit, aDeleteFromSplit});
}

void TfmEditNOp::connectReceiptPanel()
{
    connect(cbArticles, &QCheckBox::toggled, this, [this](bool on) {
        ArticlePage->setVisible(on);
        updateAddButton();
    });
    // The tree's Tag: the article last clicked in it.
    const auto *articles = static_cast<ui::DatasetTreeModel *>(cxDBTreeList1->model());
    // The selection model is created when the tree gets its model, so this connection has to come
    // after setModel; attaching another model would silently lose it.
    connect(cxDBTreeList1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, articles](const QModelIndex &current) {
                // An invalid index, as when the tree is emptied, leaves the remembered article as
                // it was.
                if (current.isValid())
                    m_session->options.treeTag = articles->keyOf(current).toInt();
                updateAddButton();
            });

    connect(btnAddToSplit, &QPushButton::clicked, this, &TfmEditNOp::btnAddToSplitClick);
    connect(cxDBTreeList1, &QTreeView::doubleClicked, this, [this] { btnAddToSplitClick(); });
    // In the article tree Enter and Space add the focused article as a line;
    // Enter must not reach the dialog, where it would mean OK.
    cxDBTreeList1->installEventFilter(this);
    connect(aEditSplit, &QAction::triggered, this, &TfmEditNOp::btnEditSplitClick);
    connect(aPrint, &QAction::triggered, this, [this] {
        if (PrintReceiptHook)
            PrintReceiptHook(this);
    });
    connect(cxGrid1DBTableView1, &QTableView::doubleClicked, this, [this] { btnEditSplitClick(); });
    connect(aDeleteFromSplit, &QAction::triggered, this, [this] {
        m_receipt->DeleteLine();
        refreshView();
    });
    // The true argument stands for income and false, in the next command, for expense.
    // TotalToAmount answers whether it changed anything, and without a change there is nothing to
    // redraw. The test of btOk keeps the amounts of a locked operation as they are.
    connect(ActionToPlus, &QAction::triggered, this, [this] {
        if (btOk->isEnabled() && m_receipt->TotalToAmount(true))
            refreshView();
    });
    connect(ActionToMinus, &QAction::triggered, this, [this] {
        if (btOk->isEnabled() && m_receipt->TotalToAmount(false))
            refreshView();
    });
    connect(btnClearSplit, &QAction::triggered, this, &TfmEditNOp::btnClearSplitClick);
    connect(btnGenerateComment, &QAction::triggered, this, [this] {
        if (m_receipt->GenerateComment())
            refreshView();
    });
    connect(NQueryCount, &QAction::toggled, this, [this] { syncOptions(); });
    connect(NGroupImage, &QAction::toggled, this, [this](bool on) {
        syncOptions();
        // A line in edit is posted before the grid's columns are replaced. The columns follow the
        // option even when the post fails, so the check mark and the grid agree.
        RunCommand([this] {
            if (m_dm.tSplit->isEditing())
                m_dm.tSplit->post();
        });
        setLineColumns(on);
    });
}

// The option swaps the first field and nothing else. The order is relied on elsewhere: lineFooter
// puts the line count under column 0, and the layout stretches the first and the last column.
void TfmEditNOp::setLineColumns(bool withGroup)
{
    // The article as "group>>article" or alone, then price, quantity, the
    // line's amount and the note.
    m_lines->setColumns({withGroup ? QStringLiteral("text_Pay") : QStringLiteral("txtNop"),
                         QStringLiteral("Pay"), QStringLiteral("CountPay"), QStringLiteral("Pay_and_Kol"),
                         QStringLiteral("Descript")});
}

// Serves both the footer widget and the column width. An invalid answer means nothing to draw and
// turns into an empty string, so the price and note columns ask for no extra room. Alignment is
// answered before the field is looked up: column 0 to the left, the rest to the right.
QVariant TfmEditNOp::lineFooter(int column, int role) const
{
    db::Table &lines = *m_dm.tSplit;
    if (!lines.isActive())
        return {};
    if (role == Qt::TextAlignmentRole)
        return column == 0 ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    const db::Field *field = m_lines->fieldAt(column);
    if (!field)
        return {};
    if (column == 0)
        return QString::number(lines.recordCount());
    // Adds the raw values, and the callers round once at the end. Three quantities of 0.333 give
    // 0.999 and show as 1.00; rounding each line first would give 0.99. Rows are read by index,
    // and an empty receipt gives 0.
    auto sum = [&](const QString &name) {
        const int index = lines.fieldByName(name).index();
        double total = 0;
        for (int row = 0; row < lines.recordCount(); ++row)
            total += lines.valueAt(row, index).toDouble();
        return total;
    };
    if (field->name() == QLatin1String("Pay_and_Kol"))
        return formatFloat(RoundDigits(sum(QStringLiteral("Pay_and_Kol")), 2), tx::lg_mask_currency());
    if (field->name() == QLatin1String("CountPay"))
        return formatFloat(RoundDigits(sum(QStringLiteral("CountPay")), 2), QStringLiteral(",0.00"));
    return {};
}

// Answers by field name, for callers that do not know the column order. A field not among the
// current columns gives an empty string: "txtNop" does so while the group option is on, as
// "text_Pay" then has its place.
QString TfmEditNOp::lineFooterText(const QString &field) const
{
    const int column = m_lines->columnOf(field);
    return column < 0 ? QString() : lineFooter(column, Qt::DisplayRole).toString();
}

// Common path of the F3, F4 and F11 commands: run the directory for the field, then store the key
// it returns. Any name other than "Schet" and "CLIENT" counts as the project, so a new field needs
// a branch of its own here.
void TfmEditNOp::runSelector(QWidget *box, const char *field)
{
    if (!btOk->isEnabled())
        return;
    box->setFocus();
    const editgroup::Selector &select = qstrcmp(field, "Schet") == 0    ? selectors.account
                                        : qstrcmp(field, "CLIENT") == 0 ? selectors.client
                                                                        : selectors.project;
    if (!select)
        return;
    const auto chosen = select(this);
    repaint();
    // An empty answer means the directory was closed without a choice and the row must stay
    // untouched, not even opened for edit.
    if (!chosen)
        return;
    if (!m_dm.Table1->isEditing())
        m_dm.Table1->edit();
    m_dm.Table1->setValue(QString::fromLatin1(field), chosen->first);
    // An account chosen here must follow the same rule as one chosen in its drop-down, or the row
    // would keep the currency and rate of the previous account.
    if (qstrcmp(field, "Schet") == 0) {
        TSaveCursor busy;
        m_session->AccountChosen();
    }
    refreshView();
}

void TfmEditNOp::btnCassaClick()
{
    // Moving the focus ends the typing in an amount box before the two amounts are read from the
    // row.
    btOk->setFocus();
    db::Table &row = *m_dm.Table1;
    const double in = row.fieldByName(QStringLiteral("IN")).asDouble();
    const double out = row.fieldByName(QStringLiteral("OUT")).asDouble();
    TfmCASSA counter(this);
    // The counter wants a positive sum whichever side is filled: income 0 and expense 250 ask for
    // 250, and so do income 250 and expense 0.
    counter.RequiredAmount = std::abs(out - in);
    if (counter.exec() != QDialog::Accepted)
        return;
    // The counted sum goes back to the side that was filled, income first if both are above 0.
    // With neither above 0 there is no side to choose, so the counted sum is not written.
    const char *target = in > 0 ? "IN" : out > 0 ? "OUT" : nullptr;
    if (!target)
        return;
    if (!row.isEditing())
        row.edit();
    row.setValue(QString::fromLatin1(target), counter.PaidAmount);
    refreshView();
}

// The panel is opened before the focus is set because a hidden widget cannot take the keyboard.
// Checking the button is enough to open it: its "toggled" handler does the resizing.
void TfmEditNOp::openReceiptPanel(QWidget *focus)
{
    if (!btnSplit->isChecked())
        btnSplit->setChecked(true);
    focus->setFocus();
}

// Needs calling again after a change of the tree's current item, of the "Статьи" check or of btOk,
// as the button depends on all three. "ISFOLDER" reads the other way round from its name: "T"
// marks an item that can be added and "F" a folder, as buildReceiptArticles tells the tree.
void TfmEditNOp::updateAddButton()
{
    // Only an article that is an item can become a line.
    const QModelIndex focused = cxDBTreeList1->currentIndex();
    const auto *articles = static_cast<ui::DatasetTreeModel *>(cxDBTreeList1->model());
    const int row = focused.isValid() ? articles->datasetRowOf(focused) : -1;
    const db::Dataset *set = articles->dataset();
    const bool item = row >= 0 && set &&
                      set->valueAt(row, set->fieldByName(QStringLiteral("ISFOLDER")).index()).toString() ==
                          QLatin1String("T");
    btnAddToSplit->setEnabled(item && cbArticles->isChecked() && btOk->isEnabled());
}

void TfmEditNOp::followSplitButton(bool recentre)
{
    // The receipt panel opens and closes by the window's width; the left
    // side keeps its size. The window is as tall as what it shows: the
    // fields alone, or the panel beside them (shut, the panel left a grey
    // band under the fields as tall as itself).
    const bool open = btnSplit->isChecked();
    if (!open && SplitPanel->isVisible()) {
        // Measured before the panel is hidden, so reopening gives back the size the user had.
        // Until the panel has been shut once these are 0 and the size hints are used instead.
        m_panelWidth = SplitPanel->width();
        m_panelHeight = SplitPanel->height();
    }
    SplitPanel->setVisible(open);
    const QMargins margins = layout()->contentsMargins();
    const int leftWidth = std::max(m_left->width(), m_left->minimumSizeHint().width());
    // With margins of 9 on both sides, a left side of 400, spacing 6 and a panel of 350, the
    // window is 9 + 400 + 9 = 418 wide when shut and 418 + 6 + 350 = 774 when open.
    int width = margins.left() + leftWidth + margins.right();
    int shownHeight = m_left->sizeHint().height();
    if (open) {
        width += layout()->spacing() + std::max(m_panelWidth, SplitPanel->minimumSizeHint().width());
        shownHeight =
            std::max(shownHeight, m_panelHeight > 0 ? m_panelHeight : SplitPanel->sizeHint().height());
    }
    // The left side keeps its width; the window's least size follows the
    // panel and the rows shown at once, not at the next layout pass.
    m_left->setMinimumWidth(leftWidth);
    m_left->updateGeometry();
    // The layout must take in the hidden or shown panel before the resize. Otherwise the old
    // minimum size would still hold and keep the window from shrinking.
    layout()->activate();
    resize(width, margins.top() + shownHeight + margins.bottom());
    if (!recentre || !parentWidget())
        return;
    // Centred across the main window, never left of it.
    const QRect main = parentWidget()->window()->frameGeometry();
    // With the main window at 100 and 1000 wide, an editor of 600 goes to 100 + 500 - 300 = 300.
    // One of 1200 would land at 0 and is held at 100. The vertical place does not change.
    const int left = std::max(main.left(), main.left() + main.width() / 2 - frameGeometry().width() / 2);
    move(left, y());
}

// Copies the controls into the session's options, which the session's commands consult, so a
// toggled option counts from the next "Новый" or "Повторить" on. Nothing is written to disk here;
// done does that.
void TfmEditNOp::syncOptions()
{
    editnop::EditNOpOptions &o = m_session->options;
    o.NSetToDay = NSetToDay->isChecked();
    o.NPlanCheck = NPlanCheck->isChecked();
    o.NCopyComent = NCopyComent->isChecked();
    o.NNewRateForDuble = NNewRateForDuble->isChecked();
    o.CtrlN1 = CtrlN1->isChecked();
    o.NCopySplit = NCopySplit->isChecked();
    o.nCurrTime = nCurrTime->isChecked();
    o.NQueryCount = NQueryCount->isChecked();
    o.NGroupImage = NGroupImage->isChecked();
    o.cbSaveData = cbSaveData->isChecked();
    // Applied at once, so a change of CtrlN1 takes effect in the open window.
    aNew->setShortcuts(
        o.CtrlN1 ? QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_N)}
                 : QList<QKeySequence>{QKeySequence(Qt::Key_Insert), QKeySequence(Qt::CTRL | Qt::Key_N)});
}

// Brings the whole window in line with the current row. To be called after a change the controls
// did not make themselves, such as a session rule, a directory or a receipt command.
void TfmEditNOp::refreshView()
{
    db::Table &row = *m_dm.Table1;
    m_binder->refresh();
    // Setting a key here is not a user's choice. With signals held back, no keyChosen can reach
    // the handlers, which would write the row again and let the account or article rule replace a
    // stored currency, rate or project.
    const QSignalBlocker b1(DBLookupComboBox3), b2(dxDBLookupTreeView1), b3(dxDBLookupTreeView2),
        b4(dxDBLookupTreeView3);
    DBLookupComboBox3->setCurrentKey(row.fieldByName(QStringLiteral("Schet")).asInt());
    dxDBLookupTreeView1->setCurrentKey(row.fieldByName(QStringLiteral("CLIENT")).asInt());
    dxDBLookupTreeView2->setCurrentKey(row.fieldByName(QStringLiteral("SysTag1")).asInt());
    dxDBLookupTreeView3->setCurrentKey(row.fieldByName(QStringLiteral("ID_NOP")).asInt());
    // Currency 1 is shown without a rate; with any other value the rate box and its label appear.
    const bool foreign = row.fieldByName(QStringLiteral("Valuta")).asInt() != 1;
    // isVisibleTo asks whether the label would show inside its panel, so the comparison also holds
    // before the window is on screen. The window is resized only when the rate row really came or
    // went, and an open receipt panel makes that unnecessary.
    const bool rateRowChanged = Label6->isVisibleTo(m_left) != foreign;
    RxDBCalcEdit3->setVisible(foreign);
    Label6->setVisible(foreign);
    // The window keeps to the fields it shows while the panel is shut.
    if (rateRowChanged && !btnSplit->isChecked())
        followSplitButton(false);
    const int operation = row.fieldByName(QStringLiteral("ID_NOP_M")).asInt();
    const bool hasLines = m_dm.tSplit->isActive() && !m_dm.tSplit->isEmpty();
    aEditSplit->setEnabled(hasLines);
    aDeleteFromSplit->setEnabled(hasLines);
    // Printing needs both a receipt with lines and somebody to do it, so an empty hook keeps the
    // command grey.
    aPrint->setEnabled(hasLines && PrintReceiptHook != nullptr);
    ReceiptFooter->setText(QStringLiteral("%1 / %2")
                               .arg(m_dm.tSplit->isActive() ? m_dm.tSplit->recordCount() : 0)
                               .arg(formatMoney(editnop::ReceiptTotal(m_dm.database(), operation))));
    m_linesFooter->update();
    if (aPostSplit) {
        aPostSplit->setEnabled(m_dm.tSplit->isEditing());
        aCancelSplit->setEnabled(m_dm.tSplit->isEditing());
    }
}

// Sets what may be done with the row under the edit lock. With the lock switched off it returns
// before touching a control. On show an editable row keeps the title its opener gave it; after a
// change of date the title says which state the new date leads to.
void TfmEditNOp::applyLockState(bool onShow)
{
    const editnop::EditLock lock = m_session->lock();
    if (!lock.on)
        return;
    const bool locked = m_session->isLocked();
    if (locked)
        setWindowTitle(editnop::readOnlyCaption());
    else if (!onShow)
        setWindowTitle(editnop::editAllowedCaption());
    // Comes before updateAddButton, which reads this button's state. Other handlers test it too,
    // so disabling OK also stops adding, editing and clearing lines, "Новый", "Повторить" and the
    // directory commands.
    btOk->setEnabled(!locked);
    updateAddButton();
    for (QAction *a : {aNew, aDouble, ActionToPlus, ActionToMinus, aEditSplit})
        a->setEnabled(!locked);
    aDeleteFromSplit->setVisible(!locked);
    aDeleteFromSplit->setShortcut(QKeySequence());
}

// Filling the box before the first show raises the same signal. It is ignored until then, because
// showEvent applies the lock itself without replacing the opener's title.
void TfmEditNOp::DateChanged()
{
    if (m_shown)
        applyLockState(false);
}

// Finishes the set-up once, at the first show, when the opener has prepared the row; later shows
// change nothing. Sides and currency are settled before a requested copy is made, and the lock
// before the add button. The focus comes after refreshView, as focusRule selects the text then
// shown.
void TfmEditNOp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    db::Table &row = *m_dm.Table1;
    // Client folders can be chosen only when the settings row is open and its "P2" is 1.
    dxDBLookupTreeView1->setFoldersSelectable(
        m_dm.Table_FirmInfo->isActive() && !m_dm.Table_FirmInfo->isEmpty() &&
        m_dm.Table_FirmInfo->fieldByName(QStringLiteral("P2")).asInt() == 1);
    // For such a row the article is fixed: the picker, "Новый" and the project and article boxes
    // are closed. The session is told too, so that it would carry the article instead of calling
    // the picker.
    if (row.fieldByName(QStringLiteral("nop_Visible")).asInt() == -1) {
        ActionSetNOp->setVisible(false);
        ActionSetNOp->setEnabled(false);
        aNew->setVisible(false);
        aNew->setEnabled(false);
        dxDBLookupTreeView2->setEnabled(false);
        dxDBLookupTreeView3->setEnabled(false);
        m_session->pickerEnabled = false;
    }
    // An article with a sign takes only one side: the other is disabled in
    // the button-face colour, the open one highlighted in the info colour.
    const int sign = m_session->ApplyArticleSign();
    if (sign == -1 || sign == 1) {
        // The sign -1 closes income and opens expense, 1 does the reverse. With 0 both boxes stay
        // open and this block is skipped.
        QDoubleSpinBox *closed = sign == -1 ? RxDBCalcEdit1 : RxDBCalcEdit2;
        QDoubleSpinBox *open = sign == -1 ? RxDBCalcEdit2 : RxDBCalcEdit1;
        closed->setEnabled(false);
        paintBox(closed, palette().color(QPalette::Button));
        paintBox(open, palette().color(QPalette::ToolTipBase));
    }
    if (!DBLookupComboBox3->isEnabled())
        paintBox(DBLookupComboBox3, palette().color(QPalette::Button));
    // Gives a row without a currency the default 1, but only when it is already in edit, so merely
    // opening an operation to look at it does not change it.
    if (row.isEditing() && row.fieldByName(QStringLiteral("Valuta")).asInt() <= 0)
        row.setValue(QStringLiteral("Valuta"), 1);
    if (aDouble->property("Tag").toInt() == -1) {
        // Reset before the attempt, so a failed copy is not tried again. On failure the rest of
        // the set-up is skipped, because repeatOnOpen has already arranged for the window to
        // close.
        aDouble->setProperty("Tag", 0);
        if (!repeatOnOpen())
            return;
    }
    // The receipt's tree opens on the article last clicked in it.
    if (const int remembered = m_session->options.treeTag; remembered > 0) {
        m_dm.SafeLocate(m_dm.Table_NOP.get(), QStringLiteral("ID_NOP"), remembered);
        const auto *articles = static_cast<ui::DatasetTreeModel *>(cxDBTreeList1->model());
        const QModelIndex node = articles->indexOfKey(remembered);
        // The remembered article may be gone from the directory; the tree then opens with no item
        // restored.
        if (node.isValid()) {
            cxDBTreeList1->scrollTo(node);
            cxDBTreeList1->setCurrentIndex(node);
        }
    }
    applyLockState(true);
    // An operation without lines opens with the receipt panel shut. Unchecking the button raises
    // "toggled", which also narrows the window.
    if (m_dm.tSplit->isActive() && m_dm.tSplit->isEmpty())
        btnSplit->setChecked(false);
    updateAddButton();
    m_comments->Fill();
    refreshView();
    focusRule();
    if (PickArticleOnActivate) {
        PickArticleOnActivate = false;
        // The chooser is modal: run it once the editor is laid out and
        // shown, not from inside the first show, which would leave the
        // editor at a provisional size.
        QMetaObject::invokeMethod(
            this, [this] { ActionSetNOpExecute(); }, Qt::QueuedConnection);
    }
}

bool TfmEditNOp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_receiptSplitter && event->type() == QEvent::Resize && m_pendingArticleHeight > 0) {
        // Laid out: the article page takes its remembered height in pixels,
        // so the height kept at close is the one the user left.
        const int total = m_receiptSplitter->height() - m_receiptSplitter->handleWidth();
        // A remembered 200 in a splitter of 150 does not fit, so the value waits for a later
        // resize; at 500 the pages get 200 and 300. Clearing it afterwards leaves the user's own
        // dragging alone on further resizes.
        if (total > m_pendingArticleHeight) {
            m_receiptSplitter->setSizes({m_pendingArticleHeight, total - m_pendingArticleHeight});
            m_pendingArticleHeight = 0;
        }
    }
    if (watched == cxDBTreeList1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            btnAddToSplitClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Gives the focus to the amount the user most likely types next. The session picks the side from
// what is enabled, so this must run after the article's sign has closed one; any answer but 1 or 2
// leaves the focus alone.
void TfmEditNOp::focusRule()
{
    const int side = m_session->FocusSide(RxDBCalcEdit1->isEnabled(), RxDBCalcEdit2->isEnabled());
    // The amount shown is selected, so what the user types replaces it:
    // focus given from code leaves the caret where it was, and "300" typed
    // before the "0" of a new row became 3000.
    if (QDoubleSpinBox *box = side == 1 ? RxDBCalcEdit1 : side == 2 ? RxDBCalcEdit2 : nullptr) {
        box->setFocus();
        box->selectAll();
    }
    // A real project has a key above 0, so -1, no project, leaves the account box unpainted. A
    // disabled box is passed over to keep the grey showEvent gave it.
    if (m_dm.Table1->fieldByName(QStringLiteral("SysTag1")).asInt() > 0 && DBLookupComboBox3->isEnabled())
        paintBox(DBLookupComboBox3, QColor(255, 255, 128));
}

void TfmEditNOp::SelectArticleByTag(int tag)
{
    m_session->SelectArticleByTag(tag);
}

// The amount waits in the session and is written when showEvent applies the article's sign, so
// this has to be called before the window is first shown.
void TfmEditNOp::PresetArticleByTag(int tag, double amount)
{
    m_session->PresetArticleByTag(tag, amount);
}

void TfmEditNOp::DBLookupComboBox2Click()
{
    // The openers of a new row call it before the editor shows: the row's
    // rate must already be the rate of its currency on its date.
    m_session->CurrencyRule();
    refreshView();
}

// Names the missing field and takes the user to it. The article box can be disabled for an
// operation whose article is fixed; the focus then stays where it was.
void TfmEditNOp::showMissing(bool account)
{
    msg::ask(tx::wrn_txt(), ui::PromptIcon::Error,
             account ? editnop::noAccountText() : editnop::noArticleText(), ui::PromptButton::Ok);
    QWidget *box = account ? static_cast<QWidget *>(DBLookupComboBox3) : dxDBLookupTreeView3;
    if (box->isEnabled())
        box->setFocus();
}

void TfmEditNOp::reportLocked()
{
    msg::forbidden(editnop::readOnlyCaption());
}

// True means that no line is left in edit and the operation may be saved. False means the post
// failed: the line stays in the grid and the caller must stop. The state of tSplit is tested after
// the cell is closed, because handing in the cell's text can itself put the line into edit.
bool TfmEditNOp::postEditedLine()
{
    // A price still being typed in its cell is part of the line: OK, "Новый"
    // and "Повторить" are reached by a key or a menu as well, and the cell
    // would hand its text in only after the operation was saved.
    ui::endCellEditing(cxGrid1DBTableView1, true);
    if (!m_dm.tSplit || !m_dm.tSplit->isEditing())
        return true;
    if (RunCommand([this] { m_dm.tSplit->post(); }))
        return true;
    refreshView();
    return false;
}

// Every early return leaves the window open with the row still in edit. Ok checks and settles the
// row but writes nothing, Save does the writing, and only after that does the window close.
void TfmEditNOp::btOkClick()
{
    btOk->setFocus();
    // A receipt line still being typed in the grid belongs to what OK saves:
    // it is posted first, and a line that cannot be keeps the editor open.
    if (!postEditedLine())
        return;
    bool inserted = false;
    try {
        const OperationEditSession::Result result = m_session->Ok();
        switch (result) {
        case OperationEditSession::Result::NoAccount:
        case OperationEditSession::Result::NoArticle:
            showMissing(result == OperationEditSession::Result::NoAccount);
            return;
        case OperationEditSession::Result::Locked:
            reportLocked();
            return;
        case OperationEditSession::Result::Done:
            break;
        }
        // Saved here, not by the caller after the window closed: a save that
        // fails leaves the editor open with what was typed.
        inserted = m_session->Save();
    } catch (const db::SilentAbort &abort) {
        // A SilentAbort does not go to the SaveFailedText box; showIfRefusal decides whether there
        // is still something to show.
        ui::showIfRefusal(abort);
        return;
    } catch (const std::exception &error) {
        msg::error(SaveFailedText(error));
        return;
    }
    // Read before the window closes, while Table1 still stands on the saved row. The offer of
    // rates follows the closing, so it does not hold the editor open.
    const int currency = m_dm.Table1->fieldByName(QStringLiteral("Valuta")).asInt();
    done(QDialog::Accepted);
    // A new operation in a currency without rates would count at 1.0.
    if (inserted)
        RatesUpdater(m_dm).OfferRatesFor(currency);
}

// The current row is saved first; when that is refused the editor stays on it. On success Table1
// already stands on the next row, so title, fields and focus are renewed for it. Before the window
// is visible the focus is left to showEvent.
void TfmEditNOp::aNewExecute()
{
    if (!btOk->isEnabled())
        return;
    btOk->setFocus();
    if (!postEditedLine())
        return;
    try {
        const OperationEditSession::Result result = m_session->New();
        if (result == OperationEditSession::Result::NoAccount ||
            result == OperationEditSession::Result::NoArticle)
            return showMissing(result == OperationEditSession::Result::NoAccount);
        if (result == OperationEditSession::Result::Locked)
            return reportLocked();
    } catch (const db::SilentAbort &abort) {
        ui::showIfRefusal(abort);
        return;
    }
    setWindowTitle(tx::lg_RecAdd());
    refreshView();
    if (isVisible())
        focusRule();
}

void TfmEditNOp::aDoubleExecute()
{
    repeatRow();
}

// True only when the copy is in the editor. Any other outcome, be it a locked row, a missing
// account or article, or a failed save, answers false, which repeatOnOpen needs to know; a plain
// click on the command ignores it.
bool TfmEditNOp::repeatRow()
{
    if (!btOk->isEnabled())
        return false;
    btOk->setFocus();
    if (!postEditedLine())
        return false;
    OperationEditSession::Result result = OperationEditSession::Result::Done;
    // A failed save has been shown (or is shown here); the copy stays in the
    // editor unsaved, as typed.
    if (!RunCommand([&] { result = m_session->Repeat(); })) {
        refreshView();
        return false;
    }
    if (result == OperationEditSession::Result::NoAccount ||
        result == OperationEditSession::Result::NoArticle) {
        showMissing(result == OperationEditSession::Result::NoAccount);
        return false;
    }
    if (result == OperationEditSession::Result::Locked) {
        reportLocked();
        return false;
    }
    setWindowTitle(QStringLiteral("Запись повторена и будет добавлена"));
    refreshView();
    if (isVisible())
        focusRule();
    return true;
}

bool TfmEditNOp::repeatOnOpen()
{
    if (repeatRow())
        return true;
    // The editor was opened to make a copy: left on the original, it would
    // take what the user types for the copy as a change of the original.
    // Nothing stays open for editing; the close waits for the dialog's own
    // event loop, which a close from inside the first show would never end.
    msg::error(QStringLiteral("Копия записи не создана."));
    // Until the queued close runs, the disabled button turns away the commands that test it, and
    // reject does not try to give it the focus.
    btOk->setEnabled(false);
    QMetaObject::invokeMethod(
        this, [this] { reject(); }, Qt::QueuedConnection);
    return false;
}

// Used by the button, by the session's "Новый" and by an opening that asks for an article. The
// row's present article is where the chooser starts.
void TfmEditNOp::ActionSetNOpExecute()
{
    if (!pickArticle)
        return;
    const int article = pickArticle(this, m_dm.Table1->fieldByName(QStringLiteral("ID_NOP")).asInt());
    // The chooser of a new row opens as the editor shows, before the editor
    // was ever the active window; once it closes, the keys must come here
    // (the amount is typed next), not to whatever window was active before.
    if (isVisible())
        activateWindow();
    // Closing the chooser without a choice keeps the article, project and amounts the row has.
    if (article <= 0)
        return;
    m_session->ArticlePicked(article);
    refreshView();
    if (isVisible())
        focusRule();
}

// Reached from the button, the tree's menu, a double-click and the Enter or Space key. The latter
// ones do not pass through the button, so its enabled state cannot protect them and the lock is
// tested again here.
void TfmEditNOp::btnAddToSplitClick()
{
    if (!btOk->isEnabled())
        return;
    const QModelIndex focused = cxDBTreeList1->currentIndex();
    const auto *articles = static_cast<ui::DatasetTreeModel *>(cxDBTreeList1->model());
    const int article = focused.isValid() ? articles->keyOf(focused).toInt() : 0;
    m_session->options.treeTag = article;
    // An empty function tells AddLine to add the line without asking. Otherwise the question puts
    // the line into edit, since the dialog changes it in place, and answers false when the user
    // cancels.
    const std::function<bool()> ask = m_session->options.NQueryCount && lineDialog
                                          ? std::function<bool()>([this] {
                                                if (!m_dm.tSplit->isEditing())
                                                    m_dm.tSplit->edit();
                                                return lineDialog(this);
                                            })
                                          : std::function<bool()>();
    // A failed save has been shown (or is shown here) and taken back; the
    // operation stays in the editor as it was.
    RunCommand([&] { m_receipt->AddLine(article, ask); });
    refreshView();
}

// The dialog works on the current line of tSplit, so an empty receipt has nothing to open. Its
// answer is not needed: the window is refreshed whether the line was changed or not.
void TfmEditNOp::btnEditSplitClick()
{
    if (!btOk->isEnabled() || m_dm.tSplit->isEmpty() || !lineDialog)
        return;
    lineDialog(this);
    refreshView();
}

void TfmEditNOp::btnClearSplitClick()
{
    if (!btOk->isEnabled())
        return;
    // Clearing removes the lines as a whole, so it asks first; closing the question or answering
    // anything but Yes leaves them.
    if (msg::ask(tx::wrn_txt(), ui::PromptIcon::Question, QStringLiteral("Очистить чек?"),
                 ui::PromptButton::Yes | ui::PromptButton::No) != ui::PromptButton::Yes)
        return;
    m_receipt->Clear();
    refreshView();
}

void TfmEditNOp::btCancelClick()
{
    reject();
}

// The session's Cancel runs first and deletes an operation that was saved just to carry its lines.
// If that fails, the error is logged and the window still closes. QDialog::reject then leads into
// done; the edit of the row itself is for the caller to cancel.
void TfmEditNOp::reject()
{
    // Esc, "Отмена" and the window's close button all end here.
    if (btOk->isEnabled())
        btOk->setFocus();
    try {
        m_session->Cancel();
    } catch (const std::exception &error) {
        qWarning("cancel of the operation editor: %s", error.what());
    }
    QDialog::reject();
}

// Options and sizes are stored on every way of closing, a cancel included. The base class is
// called last because it hides the window, and after that the visibility test below would fail.
void TfmEditNOp::done(int result)
{
    // The one closing step of OK, Esc, "Отмена" and the window's close
    // button. OK has posted the line being typed before its save; closing
    // without OK drops it, as it drops every other unsaved change.
    if (m_dm.tSplit && m_dm.tSplit->isEditing()) {
        try {
            m_dm.tSplit->cancel();
        } catch (const std::exception &error) {
            qWarning("closing the operation editor: %s", error.what());
        }
    }
    syncOptions();
    editnop::EditNOpOptions &o = m_session->options;
    const ui::TreeComboBox *trees[] = {dxDBLookupTreeView1, dxDBLookupTreeView2, dxDBLookupTreeView3};
    for (int i = 0; i < 3; ++i)
        o.dropDowns[i] = {trees[i]->dropDownWidth(), trees[i]->dropDownRows()};
    // A hidden tree has no height of its own to report. With the receipt shut or "Статьи"
    // unchecked, the height loaded at opening is kept instead of being overwritten.
    if (cxDBTreeList1->isVisible())
        o.articlePageHeight = m_receiptSplitter->sizes().value(0);
    // The file is opened afresh rather than kept from the constructor, so entries other windows
    // wrote while the editor was open are still there when it is saved.
    ini::IniFile ini(AppPaths::iniPath());
    o.save(ini);
    ini.save();
    QDialog::done(result);
}
