/*
 * Edits one line of a posting scenario in a dialog that works straight on the current row of
 * tPrvDetail, with tPrv as the scenario above it. Editors write into the row through bindings or
 * setLineValue, and the dataset's signals bring changes back through refreshFromRow, with
 * m_refreshing keeping the two directions from chasing each other. The formula is run as a script
 * for a preview, whose outcome SaveClick consults before it posts the scenario. A second dialog
 * picks an account and an article together. Choosers hand back no value: the choice is the current
 * row of Table_Schet and Table_NOP, so callers read it right after acceptance.
 */
#include "uEditPrvDetail.h"

#include "CommandBoundary.h"
#include "DataModule.h"
#include "DirectoryRules.h"
#include "FieldBinder.h"
#include "FormatFloat.h"
#include "IntegerSpinBox.h"
#include "Languageconst.h"
#include "Messages.h"
#include "NOpUnit.h"
#include "PostingWidgets.h"
#include "Refusal.h"
#include "Servis.h"
#include "ShetaUnit.h"
#include "TreeComboBox.h"
#include "TreeLookup.h"
#include "uProvideRules.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString detailName(const char *text)
{
    return QString::fromLatin1(text);
}

// Auto-default is switched off because a push button inside a QDialog has it on by default: with
// the focus on such a button, Enter would press it instead of the save button.
QPushButton *insertButton(QWidget *parent, const QString &caption, const QString &hint)
{
    auto *button = new QPushButton(caption, parent);
    button->setToolTip(hint);
    button->setAutoDefault(false);
    return button;
}

} // namespace

TfmEditPrvDetail::TfmEditPrvDetail(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("fmEditPrvDetail"));
    setWindowTitle(QStringLiteral("Позиция проводки"));
    // The order matters from here: buildForm binds editors through m_binder, wireEditors connects
    // widgets that the three build methods create, and the first refreshFromRow relies on those
    // connections and on the finished boxes.
    m_binder = new ui::FieldBinder(m_dm.ds_tPrvDetail, this);
    QGridLayout *form = buildForm();
    QHBoxLayout *insertRow = buildInsertRow();
    QHBoxLayout *buttons = buildButtons();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form, 1);
    layout->addLayout(insertRow);
    layout->addLayout(buttons);
    resize(620, 440);
    setAutoFillBackground(true);
    wireEditors();
    refreshFromRow();
}

// The line's account, article, type, currency, project, place and formula
// with its preview.
QGridLayout *TfmEditPrvDetail::buildForm()
{
    // The account, article and project boxes are not bound through m_binder. Their keys go into
    // the row by the handlers in wireEditors and come back by refreshFromRow, so another such box
    // needs both ends.
    accountBox = ui::makeTreeLookup(this, m_dm.DS_Schet, detailName("ID"), detailName("SchetName"));
    auto *accountButton = new QToolButton(this);
    accountButton->setText(QStringLiteral("..."));
    accountButton->setToolTip(QStringLiteral("Счета "));
    articleBox = ui::makeTreeLookup(this, m_dm.DS_NOP, detailName("ID_NOP"), detailName("DESCR"));
    auto *articleButton = new QToolButton(this);
    articleButton->setText(QStringLiteral("..."));
    articleButton->setToolTip(QStringLiteral("Выбрать статью"));
    // The order of the two items is part of the logic: typeChanged takes index 0 for a debit line.
    // The constants travel as item data, and the box is bound after it has been filled.
    typeBox = new QComboBox(this);
    typeBox->addItem(style()->standardIcon(QStyle::SP_ArrowUp), QStringLiteral("Начислить (дебет)"),
                     provide::DebitLine);
    typeBox->addItem(style()->standardIcon(QStyle::SP_ArrowDown), QStringLiteral("Списать (кредит)"),
                     provide::CreditLine);
    m_binder->bind(typeBox, detailName("PrvDet_Type"));
    currencyCheck = new QCheckBox(QStringLiteral("Валюта"), this);
    currencyBox = postingwidgets::currencyBox(m_dm, this);
    m_binder->bind(currencyBox, detailName("PrvDet_ConvertCurr"));
    projectCheck = new QCheckBox(QStringLiteral("Проект"), this);
    projectBox =
        ui::makeTreeLookup(this, m_dm.ds_tblDolg, detailName("Id_Dolg"), detailName("Dolg_Text_Thema"));
    sortBox = new ui::IntegerSpinBox(this);
    sortBox->setRange(0, 99999);
    m_binder->bind(sortBox, detailName("PrvDet_Sort"));
    formulaMemo = new QPlainTextEdit(this);
    formulaMemo->setObjectName(QStringLiteral("DBMemo1"));
    new postingwidgets::MemoBinding(formulaMemo, m_dm.ds_tPrvDetail, detailName("PrvDet_Formula"));
    // Lets eventFilter see the memo's focus events, which refresh the preview.
    formulaMemo->installEventFilter(this);
    auto *equals = new QPushButton(QStringLiteral(" = "), this);
    equals->setFlat(true);
    equals->setAutoDefault(false);
    resultBox = new QLineEdit(QStringLiteral("0"), this);
    resultBox->setReadOnly(true);
    resultBox->setAlignment(Qt::AlignRight);
    QFont bold = resultBox->font();
    bold.setBold(true);
    resultBox->setFont(bold);

    connect(accountButton, &QToolButton::clicked, this, &TfmEditPrvDetail::chooseAccount);
    connect(articleButton, &QToolButton::clicked, this, &TfmEditPrvDetail::chooseArticle);
    connect(equals, &QPushButton::clicked, this, [this] { EvaluateFormula(); });

    auto *form = new QGridLayout;
    int row = 0;
    // Adds one captioned row and moves the shared counter on. A field without an extra widget
    // spans columns 1 and 2; with one it keeps column 1. The account is row 0 with its button in
    // column 2, while the type is row 2 and its box fills both columns.
    auto addRow = [&](const QString &caption, QWidget *field, QWidget *extra = nullptr) {
        form->addWidget(new QLabel(caption, this), row, 0);
        form->addWidget(field, row, 1, 1, extra ? 1 : 2);
        if (extra)
            form->addWidget(extra, row, 2);
        ++row;
    };
    addRow(QStringLiteral("Счет"), accountBox, accountButton);
    addRow(QStringLiteral("Статья"), articleBox, articleButton);
    addRow(QStringLiteral("Тип"), typeBox);
    // The check box takes the place of the caption, so the counter moves on only with the second
    // widget; both land in row 3. The project pair does the same in row 4.
    form->addWidget(currencyCheck, row, 0);
    form->addWidget(currencyBox, row++, 1, 1, 2);
    form->addWidget(projectCheck, row, 0);
    auto *projectRow = new QHBoxLayout;
    projectRow->addWidget(new QLabel(QStringLiteral("(назначить проект сценария)"), this));
    projectRow->addWidget(projectBox, 1);
    form->addLayout(projectRow, row++, 1, 1, 2);
    addRow(QStringLiteral("№"), sortBox);
    form->addWidget(new QLabel(QStringLiteral("Формула"), this), row++, 0);
    form->addWidget(formulaMemo, row++, 0, 1, 3);
    auto *resultRow = new QHBoxLayout;
    resultRow->addStretch(1);
    resultRow->addWidget(equals);
    resultRow->addWidget(resultBox, 1);
    form->addLayout(resultRow, row++, 0, 1, 3);
    // "Ошибка!" alone does not say what to mend in the formula.
    formulaReason = new QLabel(this);
    formulaReason->setObjectName(QStringLiteral("formulaReason"));
    formulaReason->setStyleSheet(QStringLiteral("color: red;"));
    formulaReason->setWordWrap(true);
    formulaReason->setAlignment(Qt::AlignRight);
    // Hidden until an evaluation fails; EvaluateFormula switches it.
    formulaReason->hide();
    form->addWidget(formulaReason, row++, 0, 1, 3);
    form->setColumnStretch(1, 1);
    return form;
}

// The buttons that put a variable's or a rate's name into the formula, and
// the preview.
QHBoxLayout *TfmEditPrvDetail::buildInsertRow()
{
    btInput = insertButton(this, QStringLiteral("Вх.Знач"),
                           QStringLiteral("Вставить имя переменной [Входящее значение]"));
    // The array counts from 0 and the captions from 1, so btVars[0] reads "Перем 1". wireEditors
    // shifts by the same one to find the name field, and the two loops must stay in step.
    for (int i = 0; i < 3; ++i)
        btVars[i] = insertButton(this, QStringLiteral("Перем %1").arg(i + 1),
                                 QStringLiteral("Вставить имя переменной [Переменная %1]").arg(i + 1));
    btInputRate =
        insertButton(this, QStringLiteral("Курс Вх"), QStringLiteral("Курс валюты [Входящее значение]"));
    btLineRate = insertButton(this, QStringLiteral("Курс Вал."), QStringLiteral("Курс валюты"));
    btEvaluate = insertButton(this, QStringLiteral("Вычислить"), QStringLiteral("Курс валюты"));
    auto *insertRow = new QHBoxLayout;
    insertRow->addWidget(btInput);
    for (QPushButton *button : btVars)
        insertRow->addWidget(button);
    insertRow->addWidget(btInputRate);
    insertRow->addWidget(btLineRate);
    insertRow->addStretch(1);
    insertRow->addWidget(btEvaluate);
    return insertRow;
}

QHBoxLayout *TfmEditPrvDetail::buildButtons()
{
    btSave = new QPushButton(QStringLiteral("Сохранить"), this);
    // Enter presses this button from the single-line editors; in the formula memo Enter starts a
    // new line.
    btSave->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отменить"), this);
    btCancel->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btSave);
    buttons->addWidget(btCancel);
    return buttons;
}

void TfmEditPrvDetail::wireEditors()
{
    // A chosen key goes into the row at once. The project's key is kept in Tag2, apart from the
    // flag in Tag1 that says whether the line has a project of its own.
    connect(accountBox, &ui::TreeComboBox::keyChosen, this,
            [this](int key) { setLineValue(detailName("Id_Schet"), key); });
    connect(articleBox, &ui::TreeComboBox::keyChosen, this,
            [this](int key) { setLineValue(detailName("Id_Nop"), key); });
    connect(projectBox, &ui::TreeComboBox::keyChosen, this,
            [this](int key) { setLineValue(detailName("Tag2"), key); });
    // toggled also fires when refreshFromRow ticks the box by code. The guard keeps that from
    // writing the value back, which would put a row that is merely being looked at into edit mode.
    // The visibility and the colour follow in both cases.
    connect(currencyCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_refreshing)
            setLineValue(detailName("PrvDet_ConvertInd"), on ? provide::OwnCurrency : provide::InputCurrency);
        currencyBox->setVisible(on);
        currencyCheck->setStyleSheet(on ? QStringLiteral("color: grey;") : QString());
    });
    // Unticking sets Tag1 to 0 and hides the box, but leaves the key in Tag2, so ticking again
    // shows the same project.
    connect(projectCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_refreshing)
            setLineValue(detailName("Tag1"), on ? 1 : 0);
        projectBox->setVisible(on);
    });
    connect(typeBox, &QComboBox::currentIndexChanged, this, [this] { typeChanged(); });
    connect(btInput, &QPushButton::clicked, this,
            [this] { insertName(m_dm.tPrv->fieldByName(detailName("Prv_def_VarName")).asString()); });
    // The index is captured by value, since the loop variable is gone by the time of a click. The
    // name is read from the scenario at the click, so a variable renamed in the meantime is
    // inserted under its new name.
    for (int i = 0; i < 3; ++i)
        connect(btVars[i], &QPushButton::clicked, this, [this, i] {
            insertName(m_dm.tPrv->fieldByName(QStringLiteral("Prv_Var%1_Name").arg(i + 1)).asString());
        });
    connect(btInputRate, &QPushButton::clicked, this, [this] { insertName(QStringLiteral("RATE_VALUE")); });
    connect(btLineRate, &QPushButton::clicked, this, [this] { insertName(QStringLiteral("RATE")); });
    connect(btEvaluate, &QPushButton::clicked, this, [this] { EvaluateFormula(); });
    connect(btSave, &QPushButton::clicked, this, &TfmEditPrvDetail::SaveClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The signals can share a loop only because their member pointers have one type; a signal with
    // other arguments needs its own connect.
    for (auto signal : {&db::DataSource::scrolled, &db::DataSource::recordChanged})
        connect(m_dm.ds_tPrvDetail, signal, this, [this] { refreshFromRow(); });
    connect(m_dm.ds_tPrvDetail, &db::DataSource::stateChanged, this, [this] { refreshFromRow(); });
    // The formula is left out because refreshFromRow shows nothing that depends on it. The preview
    // is not renewed here either: that happens on a focus change, on a button or on saving.
    connect(m_dm.ds_tPrvDetail, &db::DataSource::fieldChanged, this, [this](db::Field *field) {
        if (field && field->name() != QLatin1String("PrvDet_Formula"))
            refreshFromRow();
    });
}

TfmEditPrvDetail::~TfmEditPrvDetail() = default;

db::Table &TfmEditPrvDetail::lines() const
{
    return *m_dm.tPrvDetail;
}

// Puts a value into the line and starts an edit if none is under way. With the table closed the
// value is dropped silently. Nothing is posted here, so the change stays pending in the row.
void TfmEditPrvDetail::setLineValue(const QString &field, const QVariant &value)
{
    db::Table &line = lines();
    if (!line.isActive())
        return;
    if (!line.isEditing())
        line.edit();
    line.setValue(field, value);
}

// Copies the row into the editors that have no binding. An empty table is skipped unless it is
// being edited, because a first line still being entered may not count as a row yet. The
// m_refreshing test stops a nested call, as setting the boxes can raise signals that lead back
// here.
void TfmEditPrvDetail::refreshFromRow()
{
    const db::Table &line = lines();
    if (!line.isActive() || (line.isEmpty() && !line.isEditing()) || m_refreshing)
        return;
    m_refreshing = true;
    accountBox->setCurrentKey(line.fieldByName(detailName("Id_Schet")).asInt());
    articleBox->setCurrentKey(line.fieldByName(detailName("Id_Nop")).asInt());
    projectBox->setCurrentKey(line.fieldByName(detailName("Tag2")).asInt());
    const bool ownCurrency =
        line.fieldByName(detailName("PrvDet_ConvertInd")).asInt() == provide::OwnCurrency;
    currencyCheck->setChecked(ownCurrency);
    // Set directly as well, because toggled stays silent when the tick does not change: on the
    // first fill an unticked box remains unticked, and the currency box would otherwise stay
    // visible. The project box below needs this for the same reason.
    currencyBox->setVisible(ownCurrency);
    const bool ownProject = line.fieldByName(detailName("Tag1")).asInt() == 1;
    projectCheck->setChecked(ownProject);
    projectBox->setVisible(ownProject);
    // Released before typeChanged, which only recolours and writes nothing to the row.
    m_refreshing = false;
    typeChanged();
}

// Tints the window and the formula by the type: greenish for debit, reddish for credit. It reads
// the combo box, not the field, and a box with nothing selected (index -1) gets the credit
// colours.
void TfmEditPrvDetail::typeChanged()
{
    const bool debit = typeBox->currentIndex() == 0;
    QPalette colours = palette();
    colours.setColor(QPalette::Window, debit ? QColor(230, 255, 230) : QColor(255, 250, 247));
    setPalette(colours);
    formulaMemo->setStyleSheet(debit ? QStringLiteral("color: green;") : QStringLiteral("color: maroon;"));
}

// A dialog can receive this event more than once, for instance after being hidden and shown again.
// The row is reread each time, but m_activated lets the chooser and the first preview run once.
void TfmEditPrvDetail::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    refreshFromRow();
    if (m_activated)
        return;
    m_activated = true;
    // Once the dialog stands on the screen: the chooser first when asked,
    // then the preview.
    QTimer::singleShot(0, this, [this] {
        if (AskAccountAndArticle)
            askAccountAndArticle();
        EvaluateFormula();
    });
}

// The event is only observed and passed on, so the memo still handles it. insertName depends on
// this method: it evaluates nothing itself, but the focus it gives back to the memo ends up here.
bool TfmEditPrvDetail::eventFilter(QObject *watched, QEvent *event)
{
    // The preview follows the formula whenever the memo gains or loses the focus.
    if (watched == formulaMemo && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        EvaluateFormula();
    return QDialog::eventFilter(watched, event);
}

// Runs the formula with the scenario's variables and today's rates for two currencies, the
// scenario's and the line's. The text comes from the memo, not from the field, so the preview
// matches what is on the screen. The outcome is returned and also kept in m_previewFailed, because
// the callers here ignore the returned value and SaveClick tests the member.
bool TfmEditPrvDetail::EvaluateFormula()
{
    const db::Table &scenario = *m_dm.tPrv;
    const QDate today = QDate::currentDate();
    const QString script = provide::LineScript(
        provide::ScriptVariables::fromScenario(scenario),
        m_dm.GetRateOnDate(scenario.fieldByName(detailName("Prv_def_Curr")).asInt(), today),
        m_dm.GetRateOnDate(lines().fieldByName(detailName("PrvDet_ConvertCurr")).asInt(), today),
        formulaMemo->toPlainText());
    const formula::FormulaResult result = provide::Evaluate(script);
    m_previewFailed = !result.ok;
    // The 3 goes with the three optional decimals of the mask, so 2.5 appears without padding
    // zeros. A failed run shows the error text in place of a number.
    resultBox->setText(result.ok ? formatFloat(RoundDigits(result.value, 3), QStringLiteral(",0.###"))
                                 : tx::err_txt());
    resultBox->setStyleSheet(result.ok ? QString() : QStringLiteral("color: red;"));
    const QString reason = provide::FaultText(result, script);
    resultBox->setToolTip(reason);
    formulaReason->setText(reason);
    // Visibility follows the result and not whether the reason text is empty.
    formulaReason->setVisible(!result.ok);
    return result.ok;
}

// Appends the name at the end of the formula, wherever the cursor stands, and adds no separator:
// "2*" and RATE give "2*RATE". It starts from the memo's text so that typing not yet in the field
// is kept.
void TfmEditPrvDetail::insertName(const QString &text)
{
    const QString formula = formulaMemo->toPlainText() + text;
    setLineValue(detailName("PrvDet_Formula"), formula);
    // Writing the field may already have brought the new text into the memo. It is set again only
    // if it differs, since setPlainText throws away the undo history and the cursor position.
    if (formulaMemo->toPlainText() != formula)
        formulaMemo->setPlainText(formula);
    formulaMemo->setFocus();
    formulaMemo->moveCursor(QTextCursor::End);
}

void TfmEditPrvDetail::SaveClick()
{
    // Enter triggers the default button without moving the focus. Moving it by hand makes the
    // editor in use see a focus-out, so an entry it commits at that moment is in the row before
    // the checks below.
    btSave->setFocus();
    db::Table &line = lines();
    // A key of zero or less means no account, and this is the one condition that blocks saving
    // outright. A faulty formula only asks for confirmation.
    if (line.fieldByName(detailName("Id_Schet")).asInt() <= 0) {
        msg::ask(tx::wrn_txt(), msg::PromptIcon::Error, QStringLiteral("Счет не определен!"),
                 msg::PromptButton::Ok);
        if (accountBox->isEnabled())
            accountBox->setFocus();
        return;
    }
    // Evaluated afresh because the earlier preview may be older than the last change of currency
    // or variables. It must come before m_previewFailed is tested.
    EvaluateFormula();
    if (m_previewFailed &&
        msg::ask(tx::wrn_txt(), msg::PromptIcon::Error,
                 QStringLiteral(
                     "Формула содержит ошибки! Сохранить?\n   [ОК] - сохранить\n   [Отмена] - продолжить "
                     "редактирование"),
                 msg::PromptButton::Ok | msg::PromptButton::Cancel) != msg::PromptButton::Ok)
        return;
    // The post-error rule shows a failed save and drops the change.
    if (!RunCommand(
            [this] {
                // The post goes to the scenario, which is put into edit first if it is only being
                // browsed; this dialog makes no post call on the line itself. When the command
                // fails, SaveClick returns before accept and the window stays open.
                db::Table &scenario = *m_dm.tPrv;
                if (!scenario.isEditing())
                    scenario.edit();
                scenario.post();
            },
            AlreadyShown))
        return;
    accept();
}

// Replaces the line's article and with it the type: an article whose SysTag3 is 1 makes a debit
// line, any other value a credit line, whatever type was set before.
void TfmEditPrvDetail::chooseArticle()
{
    TSaveCursor busy;
    TfmNOp directory(m_dm, this);
    directory.setWindowTitle(QStringLiteral("Выберите статью"));
    const int current = lines().fieldByName(detailName("Id_Nop")).asInt();
    // Keys 0 and 1 do not preset a position in the directory. chooseAccount draws its limit one
    // lower and presets from key 1 on.
    if (current > 1)
        directory.DBTreeTag = current;
    if (runChooser(directory) != QDialog::Accepted)
        return;
    const db::Table &articles = *m_dm.Table_NOP;
    setLineValue(detailName("Id_Nop"), articles.fieldByName(detailName("ID_NOP")).asInt());
    setLineValue(detailName("PrvDet_Type"), articles.fieldByName(detailName("SysTag3")).asInt() == 1
                                                ? provide::DebitLine
                                                : provide::CreditLine);
    refreshFromRow();
}

void TfmEditPrvDetail::chooseAccount()
{
    TSaveCursor busy;
    TfmSchet directory(m_dm, this);
    // Groups are refused by the directory itself here, unlike in TfmSel_Acc_Art, which admits them
    // in its embedded directories and tests the current rows on its own.
    directory.AllowFolderSelect = 0;
    const int current = lines().fieldByName(detailName("Id_Schet")).asInt();
    if (current > 0)
        directory.DBTreeTag = current;
    if (runChooser(directory) != QDialog::Accepted)
        return;
    setLineValue(detailName("Id_Schet"), m_dm.Table_Schet->fieldByName(detailName("ID")).asInt());
    refreshFromRow();
}

// Fills account, article and type in one go; a cancelled chooser leaves the line untouched. The
// type follows SysTag3 as in chooseArticle.
void TfmEditPrvDetail::askAccountAndArticle()
{
    TfmSel_Acc_Art chooser(m_dm, this);
    if (runChooser(chooser) != QDialog::Accepted)
        return;
    // Holds back the line's notifications so that the editors do not follow each of the three
    // writes separately.
    db::ControlsDisabler quiet(lines());
    setLineValue(detailName("Id_Schet"), m_dm.Table_Schet->fieldByName(detailName("ID")).asInt());
    setLineValue(detailName("Id_Nop"), m_dm.Table_NOP->fieldByName(detailName("ID_NOP")).asInt());
    setLineValue(detailName("PrvDet_Type"), m_dm.Table_NOP->fieldByName(detailName("SysTag3")).asInt() == 1
                                                ? provide::DebitLine
                                                : provide::CreditLine);
    // Queued rather than called, so that it runs after this function has returned and the disabler
    // has gone out of scope.
    QTimer::singleShot(0, this, [this] { refreshFromRow(); });
}

// ------------------------------------------------------------------ chooser

TfmSel_Acc_Art::TfmSel_Acc_Art(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("fmSel_Acc_Art"));
    setWindowTitle(QStringLiteral("Выберите счет и статью..."));
    // The embedded directories choose nothing themselves: this window
    // checks for groups.
    auto embed = [](DirectoryWindow *window) {
        // A dialog stays a separate window even with a parent. The plain widget flag makes it an
        // ordinary child that can sit in a tab page.
        window->setWindowFlags(Qt::Widget);
        window->StoreState = false;
        window->AllowFolderSelect = 1;
        // With the directory's own select and close buttons hidden, the choice is ended by the
        // buttons of this window.
        window->Select->setVisible(false);
        window->ActionClose->setVisible(false);
    };
    auto *accounts = new TfmSchet(m_dm, this);
    auto *articles = new TfmNOp(m_dm, this);
    embed(accounts);
    embed(articles);
    // Removes the filter so that the whole article list can be chosen from. Changing a filter can
    // move the current row, so its key is remembered first and located again afterwards; an empty
    // table yields an invalid value and the search is skipped.
    if (m_dm.Table_NOP->isActive()) {
        const QVariant current =
            m_dm.Table_NOP->isEmpty() ? QVariant() : m_dm.Table_NOP->value(detailName("ID_NOP"));
        m_dm.Table_NOP->setFiltered(false);
        if (current.isValid())
            m_dm.SafeLocate(m_dm.Table_NOP.get(), detailName("ID_NOP"), current);
    }
    auto *pages = new QSplitter(this);
    auto *accountPage = new QTabWidget(pages);
    accountPage->addTab(accounts, QStringLiteral("Выбор счета"));
    auto *articlePage = new QTabWidget(pages);
    articlePage->addTab(articles, QStringLiteral("Выбор статьи"));
    pages->addWidget(accountPage);
    pages->addWidget(articlePage);

    accountName = new QLabel(this);
    articleName = new QLabel(this);
    btSave = new QPushButton(QStringLiteral("Сохранить"), this);
    btSave->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отменить"), this);
    auto *bottom = new QGridLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Выбран счет:"), this), 0, 0);
    bottom->addWidget(accountName, 0, 1);
    bottom->addWidget(new QLabel(QStringLiteral("Выбрана статья:"), this), 1, 0);
    bottom->addWidget(articleName, 1, 1);
    bottom->setColumnStretch(1, 1);
    bottom->addWidget(btSave, 0, 2);
    bottom->addWidget(btCancel, 1, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addLayout(bottom);
    resize(900, 560);

    connect(btSave, &QPushButton::clicked, this, &TfmSel_Acc_Art::SaveClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The labels and the save button follow moves of the current row as well as changes of the
    // whole set. Passing this window as the context ends the connections with it, while the data
    // sources belong to the data module.
    for (db::DataSource *source : {m_dm.DS_Schet, m_dm.DS_NOP}) {
        connect(source, &db::DataSource::scrolled, this, [this] { currentChanged(); });
        connect(source, &db::DataSource::dataSetChanged, this, [this] { currentChanged(); });
    }
    // No signal has come yet for the rows that are already current, so the first state is set by
    // hand.
    currentChanged();
}

TfmSel_Acc_Art::~TfmSel_Acc_Art() = default;

// True when both tables are open, have a row and stand on something other than a group. An
// ordinary account beside an article group gives false. The state tests come first so that no
// field is read from a closed or empty table.
bool TfmSel_Acc_Art::choiceAllowed() const
{
    const db::Table &accounts = *m_dm.Table_Schet;
    const db::Table &articles = *m_dm.Table_NOP;
    const bool account = accounts.isActive() && !accounts.isEmpty() &&
                         accounts.fieldByName(detailName("ISFOLDER")).asString() != dir::FolderMark;
    const bool article = articles.isActive() && !articles.isEmpty() &&
                         articles.fieldByName(detailName("ISFOLDER")).asString() != dir::FolderMark;
    return account && article;
}

void TfmSel_Acc_Art::currentChanged()
{
    // Shows the name of the current row, or nothing when there is none. Red marks a group, the
    // case in which choiceAllowed also disables saving.
    auto show = [](QLabel *label, const db::Table &set, const char *text) {
        const bool filled = set.isActive() && !set.isEmpty();
        label->setText(filled ? set.fieldByName(detailName(text)).asString() : QString());
        const bool group = filled && set.fieldByName(detailName("ISFOLDER")).asString() == dir::FolderMark;
        label->setStyleSheet(group || !filled ? QStringLiteral("color: red;") : QString());
    };
    show(accountName, *m_dm.Table_Schet, "SchetName");
    show(articleName, *m_dm.Table_NOP, "DESCR");
    btSave->setEnabled(choiceAllowed());
}

// Tests the rows again at the click instead of relying on the button's state. Accepting stores
// nothing: both tables simply stay on the chosen rows, where askAccountAndArticle picks up the
// keys.
void TfmSel_Acc_Art::SaveClick()
{
    if (choiceAllowed()) {
        accept();
        return;
    }
    msg::ask(tx::wrn_txt(), msg::PromptIcon::Error,
             QStringLiteral("Группы счетов и статей выбирать нельзя..."), msg::PromptButton::Ok);
}
