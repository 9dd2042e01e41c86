/*
 * Runs the modal form for moving money between two accounts and hands the result to the moveto
 * rules. NewTransfer, NewTransferFrom or EditTransfer must fill the form before it is shown: each
 * ends in load(), which copies a TransferDraft into the controls, and showEvent then completes the
 * balance, currencies and edit lock. While the user works, signals keep the converted amount and
 * exchange rate in step through ComboBoxValuta1Change and MarValueExchange, which share
 * TargetRate. On OK, draft() reads the controls back and btOkClick checks, confirms and stores
 * that one copy. m_loading and signal blockers keep the program's own writes from being taken for
 * typing.
 */
#include "MoveToUnit.h"
#include "ActionButton.h"
#include "DateBox.h"
#include "ShetaUnit.h"
#include "uEditGroup.h"

#include "AppPaths.h"
#include "DataModule.h"
#include "DatasetTreeModel.h"
#include "DecimalSpinBox.h"
#include "EditNOpRules.h"
#include "EditNOpUnit.h"
#include "FormatFloat.h"
#include "IniFile.h"
#include "Languageconst.h"
#include "Messages.h"
#include "Servis.h"
#include "TreeComboBox.h"
#include "TreeLookup.h"
#include "uCommentsList.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace {

// The options are read in build() and written in the destructor under this same section, so a
// changed name would lose the settings users already have.
const QString Section = QStringLiteral("TfmMoveTo");

// A number box whose decimals beyond the whole figure are optional, as
// the mask's "#" says: 30000 shows as "30 000", never "30 000,000".
QDoubleSpinBox *number(QWidget *parent, int decimals, double minimum, const QString &mask)
{
    auto *edit = new ui::DecimalSpinBox(parent);
    edit->setDecimals(decimals);
    edit->setRange(minimum, 999999999999.0);
    edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    edit->setGroupSeparatorShown(true);
    edit->setDisplayMask(mask);
    return edit;
}

// The conversion keeps every decimal it computes but shows it as ",0.###";
// a text left as shown reads back as the whole value (ui::DecimalSpinBox).
class MaskedSpinBox : public ui::DecimalSpinBox {
public:
    MaskedSpinBox(QWidget *parent, QString mask) : ui::DecimalSpinBox(parent), m_mask(std::move(mask)) {}
    QString displayForm(double value) const override { return formatFloat(value, m_mask); }

private:
    QString m_mask;
};

// Makes the two boxes of the conversion row. Unlike number(), it takes its shown form from the
// mask alone and keeps far more decimals behind it.
QDoubleSpinBox *maskedNumber(QWidget *parent, const QString &mask)
{
    auto *edit = new MaskedSpinBox(parent, mask);
    // QDoubleSpinBox rounds its value to the decimals set here. With 12 of them, 100 at rate 1
    // divided by 3 is held as 33.333333333333 while the mask shows three decimals; with 3 the lost
    // part would be missing from what is saved.
    edit->setDecimals(12);
    edit->setRange(0, 999999999999.0);
    edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return edit;
}

// Fills a box with one item per currency row: the code as text, column 0 as the item's data.
// Callers select with findData() on that key. A key that is not found gives index -1, after which
// currentData().toInt() reads 0, so readers treat 0 as "no currency".
void fillCurrencies(const TDM &dm, QComboBox *box)
{
    db::Table &money = *dm.Table_Money;
    const int code = money.fieldByName(QStringLiteral("CODE")).index();
    for (int row = 0; row < money.recordCount(); ++row)
        box->addItem(money.displayTextAt(row, code), money.valueAt(row, 0));
}

} // namespace

// Builds the controls and restores the options, but loads no transfer.
TfmMoveTo::TfmMoveTo(TDM &dm, QWidget *parent) : QDialog(parent), selectors(dm), m_dm(dm)
{
    setWindowTitle(QStringLiteral("Перевод средств на другой счет..."));
    build();
}

// The options are stored on destruction, so they are kept after Cancel as well as after a saved
// transfer. The controls can still be read here because Qt deletes child widgets later, in the
// base class destructor.
TfmMoveTo::~TfmMoveTo()
{
    ini::IniFile ini(AppPaths::iniPath());
    ini.writeBool(Section, QStringLiteral("cbSaveData_Checked"), cbSaveData->isChecked());
    ini.writeBool(Section, QStringLiteral("Check_hand_rate_Checked"), Check_hand_rate->isChecked());
    // An exception leaving a destructor would end the program, so a failed save is logged and
    // dropped.
    try {
        ini.save();
    } catch (const std::exception &error) {
        qWarning("saving the transfer dialog's options: %s", error.what());
    }
}

// The order matters in two places. buildButtonRow() uses aCalc, which addAccountRows() creates,
// and the signals are connected last, when every control their handlers touch exists and the
// restored options can no longer set off a recalculation.
void TfmMoveTo::build()
{
    auto *form = new QFormLayout(this);
    addAmountRows(form);
    addAccountRows(form);
    addDateRows(form);
    addConversionRows(form);
    addCommentRow(form);
    form->addRow(buildButtonRow());

    ini::IniFile ini(AppPaths::iniPath());
    cbSaveData->setChecked(ini.readBool(Section, QStringLiteral("cbSaveData_Checked"), false));
    Check_hand_rate->setChecked(ini.readBool(Section, QStringLiteral("Check_hand_rate_Checked"), false));

    connectControls();
    showConversion();
}

void TfmMoveTo::addAmountRows(QFormLayout *form)
{
    // No minus: the key is refused as typed, where a negative amount would
    // have become 0 under the user's hands.
    CalcEdit = number(this, 3, 0, QStringLiteral(",0.###"));
    form->addRow(QStringLiteral("Сумма:"), CalcEdit);
    DBLookupComboBox2 = new QComboBox(this);
    fillCurrencies(m_dm, DBLookupComboBox2);
    RxDBCalcEdit3 = number(this, 5, 0, QStringLiteral(",0.#####"));
    auto *currencyRow = new QHBoxLayout;
    currencyRow->addWidget(DBLookupComboBox2);
    currencyRow->addWidget(RxDBCalcEdit3);
    form->addRow(QStringLiteral("Валюта:"), currencyRow);
}

void TfmMoveTo::addAccountRows(QFormLayout *form)
{
    DBLookupComboBox3 =
        ui::makeTreeLookup(this, m_dm.DS_Schet, QStringLiteral("ID"), QStringLiteral("SchetName"));
    // The directories as selectors beside the account and client boxes.
    auto withButton = [this](QWidget *box, QAction *action) {
        auto *row = new QHBoxLayout;
        row->addWidget(box, 1);
        row->addWidget(ui::actionTextButton(action, this));
        return row;
    };
    RxSpeedButton2 = new QAction(QStringLiteral("..."), this);
    RxSpeedButton2->setObjectName(QStringLiteral("RxSpeedButton2"));
    RxSpeedButton2->setToolTip(QStringLiteral("редактор счетов"));
    aSetClient = new QAction(QStringLiteral("..."), this);
    aSetClient->setObjectName(QStringLiteral("aSetClient"));
    aSetClient->setToolTip(QStringLiteral("Выбрать клиента"));
    aSetClient->setShortcut(QKeySequence(Qt::Key_F4));
    aCalc = new QAction(QStringLiteral("Калькулятор"), this);
    aCalc->setObjectName(QStringLiteral("aCalc"));
    aCalc->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    aCalc->setEnabled(bool(TfmSchet::CalculatorHook));
    // Qt serves an action's shortcut only when the action belongs to a widget. Adding them to the
    // dialog lets F4 and Ctrl+K work wherever the focus is inside it.
    addActions({RxSpeedButton2, aSetClient, aCalc});
    form->addRow(QStringLiteral("Со счета:"), withButton(DBLookupComboBox3, RxSpeedButton2));
    CurrencyEdit1 = new QLineEdit(this);
    CurrencyEdit1->setReadOnly(true);
    form->addRow(QStringLiteral("Остаток:"), CurrencyEdit1);
    CBSchet = ui::makeTreeLookup(this, m_dm.DS_Schet, QStringLiteral("ID"), QStringLiteral("SchetName"));
    // -1 is the draft's value for "no target account yet", as it is for "no project" below; load()
    // passes it straight to setCurrentKey().
    CBSchet->setNoKey(-1);
    form->addRow(QStringLiteral("На счет:"), CBSchet);
    dxDBLookupTreeView1 =
        ui::makeTreeLookup(this, m_dm.DS_NOP_Client, QStringLiteral("ID_CLIENT_NOP"), QStringLiteral("Name"));
    form->addRow(QStringLiteral("Клиент:"), withButton(dxDBLookupTreeView1, aSetClient));
    dxDBLookupTreeView2 = ui::makeTreeLookup(this, m_dm.ds_tblDolg, QStringLiteral("Id_Dolg"),
                                             QStringLiteral("Dolg_Text_Thema"));
    dxDBLookupTreeView2->setNoKey(-1);
    // A transfer without a project says so, as the operation editor does,
    // rather than showing an empty box.
    dxDBLookupTreeView2->setPlaceholderText(QStringLiteral("<без проекта>"));
    auto *prClear = new QToolButton(this);
    prClear->setText(QStringLiteral("X"));
    prClear->setToolTip(QStringLiteral("Очистить поле проекта"));
    connect(prClear, &QToolButton::clicked, this, [this] { dxDBLookupTreeView2->setCurrentKey(-1); });
    auto *projectRow = new QHBoxLayout;
    projectRow->addWidget(dxDBLookupTreeView2, 1);
    projectRow->addWidget(prClear);
    form->addRow(QStringLiteral("Проект:"), projectRow);
}

void TfmMoveTo::addDateRows(QFormLayout *form)
{
    DBDateEdit1 = new ui::DateBox(this);
    DBDateEdit1->setCalendarPopup(true);
    DBDateEdit1->setDateTimeRange(QDateTime(QDate(1991, 1, 1), QTime(0, 0)),
                                  QDateTime(QDate(2991, 1, 1), QTime(0, 0)));
    ApplyOperationDateDisplay(m_dm, DBDateEdit1);
    cbSaveData = new QCheckBox(QStringLiteral("Сохранять"), this);
    cbSaveData->setToolTip(QStringLiteral("Сохранять дату для нового перевода"));
    auto *dateRow = new QHBoxLayout;
    dateRow->addWidget(DBDateEdit1, 1);
    dateRow->addWidget(cbSaveData);
    form->addRow(QStringLiteral("Дата:"), dateRow);
    vgDBComboBox1 = new QComboBox(this);
    // The items run from 0 to 50 without gaps, so an item's index equals its mark. load() and
    // draft() rely on this and use the index as the draft's imageType.
    for (int mark = 0; mark <= 50; ++mark)
        vgDBComboBox1->addItem(QString::number(mark), mark);
    cxDBCheckBox1 = new QCheckBox(QStringLiteral("Планируемый перевод "), this);
    form->addRow(vgDBComboBox1, cxDBCheckBox1);
}

void TfmMoveTo::addConversionRows(QFormLayout *form)
{
    cxCheckBox1 = new QCheckBox(QStringLiteral("Конвертировать валюту:"), this);
    ComboBoxValuta1 = new QComboBox(this);
    fillCurrencies(m_dm, ComboBoxValuta1);
    form->addRow(cxCheckBox1, ComboBoxValuta1);
    CalcValuta1 = maskedNumber(this, QStringLiteral(",0.###"));
    CalcValuta1->setValue(1);
    cxCalcEdit1 = maskedNumber(this, QStringLiteral(",0.###"));
    // Nothing is connected yet, so checking cxRadioButton2 below does not switch the boxes. The
    // typed-rate state is therefore set by hand: the rate box stays enabled, the converted amount
    // is disabled.
    cxCalcEdit1->setEnabled(false);
    cxRadioButton1 = new QRadioButton(this);
    cxRadioButton1->setToolTip(QStringLiteral("Вычисляется курс обмена"));
    cxRadioButton2 = new QRadioButton(this);
    cxRadioButton2->setToolTip(QStringLiteral("Вычисляется сумма обмена"));
    cxRadioButton2->setChecked(true);
    auto *conversionRow = new QHBoxLayout;
    conversionRow->addWidget(cxRadioButton2);
    conversionRow->addWidget(CalcValuta1);
    conversionRow->addWidget(cxRadioButton1);
    conversionRow->addWidget(cxCalcEdit1);
    RateLabel = new QLabel(QStringLiteral("курс"), this);
    form->addRow(RateLabel, conversionRow);
    Check_hand_rate = new QCheckBox(QStringLiteral("фиксировать ввод курса:"), this);
    Check_hand_rate->setToolTip(QStringLiteral("Фиксирует курс валюты при изменении даты перевода"));
    form->addRow(Check_hand_rate);
}

void TfmMoveTo::addCommentRow(QFormLayout *form)
{
    dxMemo1 = new QPlainTextEdit(this);
    auto *commentButton = new QToolButton(this);
    commentButton->setText(QStringLiteral("Прим.:"));
    commentButton->setPopupMode(QToolButton::InstantPopup);
    // The menu reaches the memo through these two functions, one reading its text and one
    // replacing it. Its items are filled in showEvent.
    m_comments = new TypicalCommentMenu(
        m_dm, 2, [this] { return dxMemo1->toPlainText(); },
        [this](const QString &text) { dxMemo1->setPlainText(text); }, this);
    commentButton->setMenu(m_comments);
    form->addRow(commentButton, dxMemo1);
}

QHBoxLayout *TfmMoveTo::buildButtonRow()
{
    btOk = new QPushButton(QStringLiteral("Перевести"), this);
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    auto *buttons = new QHBoxLayout;
    auto *calculator = new QToolButton(this);
    calculator->setDefaultAction(aCalc);
    buttons->addWidget(calculator);
    buttons->addStretch();
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    return buttons;
}

// Connects the accounts, selectors, source currency and buttons, then the conversion controls.
void TfmMoveTo::connectControls()
{
    connect(btOk, &QPushButton::clicked, this, &TfmMoveTo::btOkClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBLookupComboBox3, &ui::TreeComboBox::keyChosen, this, [this] { RefreshSourceBalance(); });
    connect(CBSchet, &ui::TreeComboBox::keyChosen, this, [this] { followAccountCurrencies(); });
    connect(RxSpeedButton2, &QAction::triggered, this, [this] {
        // An unset selector and a selector closed without a choice both give nullopt, and the
        // source account then stays as it was.
        const auto chosen = selectors.account ? selectors.account(this) : std::nullopt;
        repaint();
        if (!chosen)
            return;
        DBLookupComboBox3->setCurrentKey(chosen->first);
        RefreshSourceBalance();
    });
    connect(aSetClient, &QAction::triggered, this, [this] {
        dxDBLookupTreeView1->setFocus();
        const auto chosen = selectors.client ? selectors.client(this) : std::nullopt;
        repaint();
        if (chosen)
            dxDBLookupTreeView1->setCurrentKey(chosen->first);
    });
    connect(aCalc, &QAction::triggered, this, [] {
        if (TfmSchet::CalculatorHook)
            TfmSchet::CalculatorHook();
    });
    // activated fires on the user's choice and not on setCurrentIndex(), so load() and
    // RefreshSourceBalance() can set this box without fetching a rate over the one they are about
    // to put in.
    connect(DBLookupComboBox2, &QComboBox::activated, this, [this] {
        if (!isVisible())
            return;
        const int currency = DBLookupComboBox2->currentData().toInt();
        RxDBCalcEdit3->setValue(m_dm.GetRateOnDate(currency, DBDateEdit1->date()));
        RxDBCalcEdit3->setVisible(currency != 1);
        // Setting the rate above recalculates through valueChanged only if the number differs.
        // This call covers two currencies that happen to share a rate.
        MarValueExchange();
    });
    connectConversion();
}

// Two kinds of change are told apart here. A new target currency, amount, source rate or date
// restarts from the target's rate in ComboBoxValuta1Change, dropping a typed rate; a figure typed
// in the conversion row goes to MarValueExchange, which keeps it and derives the other.
void TfmMoveTo::connectConversion()
{
    connect(ComboBoxValuta1, &QComboBox::currentIndexChanged, this, [this] { ComboBoxValuta1Change(); });
    connect(DBDateEdit1, &QDateTimeEdit::dateTimeChanged, this, [this] {
        // load() does not block this box's signals, so the flag is what keeps a stored exchange
        // rate from being replaced while a draft is being put in.
        if (m_loading)
            return;
        if (!Check_hand_rate->isChecked())
            ComboBoxValuta1Change();
        // The lock depends on the date, so it is tested again even when the exchange rate is held
        // fixed.
        applyLock(false);
    });
    connect(CalcEdit, &QDoubleSpinBox::valueChanged, this, [this] { ComboBoxValuta1Change(); });
    connect(RxDBCalcEdit3, &QDoubleSpinBox::valueChanged, this, [this] { ComboBoxValuta1Change(); });
    connect(CalcValuta1, &QDoubleSpinBox::valueChanged, this, [this] { MarValueExchange(); });
    connect(cxCalcEdit1, &QDoubleSpinBox::valueChanged, this, [this] { MarValueExchange(); });
    connect(cxCheckBox1, &QCheckBox::toggled, this, [this] {
        if (CalcEdit->value() < 0)
            CalcEdit->setValue(0);
        showConversion();
        MarValueExchange();
    });
    for (QRadioButton *radio : {cxRadioButton1, cxRadioButton2})
        connect(radio, &QRadioButton::toggled, this, [this] {
            cxCalcEdit1->setEnabled(cxRadioButton1->isChecked());
            CalcValuta1->setEnabled(cxRadioButton2->isChecked());
            ComboBoxValuta1Change();
        });
}

// Hides or shows the conversion controls without touching their values.
void TfmMoveTo::showConversion()
{
    const bool on = cxCheckBox1->isChecked();
    // The element type is spelled out because a braced list of pointers to different widget
    // classes has no type the compiler could deduce.
    for (QWidget *w : std::initializer_list<QWidget *>{ComboBoxValuta1, CalcValuta1, RateLabel, cxCalcEdit1,
                                                       cxRadioButton1, cxRadioButton2, Check_hand_rate})
        w->setVisible(on);
}

// Starts an empty transfer from the given account. With m_reEdit false, RefreshSourceBalance() may
// give it the currency of its source account.
void TfmMoveTo::NewTransfer(int sourceAccount)
{
    moveto::TransferDraft draft = moveto::newTransfer(m_dm, cbSaveData->isChecked());
    draft.sourceAccount = sourceAccount;
    draft.targetAccount = -1;
    m_reEdit = false;
    load(draft);
}

// Loads a draft prepared by the caller. m_reEdit is true although the pair may be new: it stops
// the source account's currency from replacing the one in the draft.
void TfmMoveTo::NewTransferFrom(const moveto::TransferDraft &draft)
{
    m_reEdit = true;
    load(draft);
}

// Opens a stored transfer for editing, or as the start of a new pair. A missing row throws from
// the first statement, before the dialog has changed.
void TfmMoveTo::EditTransfer(qint64 journalRowId, bool duplicate)
{
    const moveto::TransferDraft draft = duplicate ? moveto::duplicateTransfer(m_dm.database(), journalRowId)
                                                  : moveto::loadTransfer(m_dm.database(), journalRowId);
    // A stored transfer keeps its currency whatever the source account's is.
    m_reEdit = true;
    load(draft);
    // This title survives the opening because applyLock(true) replaces it only when the transfer
    // is locked.
    if (duplicate)
        setWindowTitle(QStringLiteral("Новый перевод (копия)"));
}

// Copies a draft into the controls exactly as it stands, with no figure recalculated. m_loading
// silences the handlers that test it, and the blockers cover the controls whose signals would
// start a conversion.
void TfmMoveTo::load(const moveto::TransferDraft &draft)
{
    m_loading = true;
    const QSignalBlocker b1(CalcEdit), b2(RxDBCalcEdit3), b3(ComboBoxValuta1), b4(CalcValuta1),
        b5(cxCalcEdit1), b6(cxCheckBox1);
    // The whole draft is kept because expenseId and uin have no control. draft() starts from this
    // copy, and without it a re-edited transfer would be taken for a new pair.
    m_draft = draft;
    CalcEdit->setValue(draft.amount);
    DBLookupComboBox2->setCurrentIndex(DBLookupComboBox2->findData(draft.currency));
    RxDBCalcEdit3->setValue(draft.rate);
    RxDBCalcEdit3->setVisible(draft.currency != 1);
    DBLookupComboBox3->setCurrentKey(draft.sourceAccount);
    CBSchet->setCurrentKey(draft.targetAccount);
    dxDBLookupTreeView1->setCurrentKey(draft.client);
    dxDBLookupTreeView2->setCurrentKey(draft.project);
    DBDateEdit1->setDateTime(draft.date);
    vgDBComboBox1->setCurrentIndex(draft.imageType);
    cxDBCheckBox1->setChecked(draft.plan == 1);
    dxMemo1->setPlainText(draft.comment);
    cxCheckBox1->setChecked(draft.convert);
    if (draft.convert) {
        ComboBoxValuta1->setCurrentIndex(ComboBoxValuta1->findData(draft.targetCurrency));
        cxCalcEdit1->setValue(draft.convertedAmount);
        CalcValuta1->setValue(draft.exchangeRate);
    }
    // The check box's signal is blocked above, so the visibility of the row has to be brought in
    // line by hand.
    showConversion();
    m_loading = false;
}

// Reads the controls into a draft without changing them. Besides saving, the lock test and the
// source account's currency lookup use it.
moveto::TransferDraft TfmMoveTo::draft()
{
    moveto::TransferDraft d = m_draft;
    d.amount = CalcEdit->value();
    d.currency = DBLookupComboBox2->currentData().toInt();
    d.rate = RxDBCalcEdit3->value();
    d.sourceAccount = DBLookupComboBox3->currentKey();
    d.targetAccount = CBSchet->currentKey();
    d.client = dxDBLookupTreeView1->currentKey();
    d.project = dxDBLookupTreeView2->currentKey();
    d.date = DBDateEdit1->dateTime();
    d.imageType = vgDBComboBox1->currentIndex();
    d.plan = cxDBCheckBox1->isChecked() ? 1 : 0;
    d.comment = dxMemo1->toPlainText();
    d.convert = cxCheckBox1->isChecked();
    d.targetCurrency = ComboBoxValuta1->currentData().toInt();
    d.convertedAmount = cxCalcEdit1->value();
    d.exchangeRate = CalcValuta1->value();
    if (d.convert) {
        // What is saved is computed from what is shown (amount, source rate
        // and the typed side), never a figure left over from an earlier state.
        const double target = TargetRate > 0 ? TargetRate : 1.0;
        // The side chosen by the radio is kept and the other derived. For 100 at source rate 90, a
        // typed rate of 45 gives 100×90/45 = 200; a typed amount of 250 gives a rate of 100×90/250
        // = 36.
        const moveto::Conversion c =
            moveto::fromTyped(cxRadioButton1->isChecked() ? moveto::ConversionMode::AmountTyped
                                                          : moveto::ConversionMode::RateTyped,
                              d.amount, d.rate, target, d.exchangeRate, d.convertedAmount);
        d.convertedAmount = c.converted;
        d.exchangeRate = c.rate;
    }
    return d;
}

// Shows the balance of the chosen source account and, for a new transfer, takes over its currency
// and rate.
void TfmMoveTo::RefreshSourceBalance()
{
    const int account = DBLookupComboBox3->currentKey();
    const moveto::SourceBalance balance = moveto::sourceBalance(m_dm.database(), account);
    if (!m_reEdit && account > 0) {
        moveto::TransferDraft d = draft();
        moveto::sourceAccountChosen(m_dm, d);
        {
            // Unblocked, the new rate would run ComboBoxValuta1Change and replace an exchange rate
            // the user has typed; MarValueExchange below respects it.
            const QSignalBlocker block(RxDBCalcEdit3);
            DBLookupComboBox2->setCurrentIndex(DBLookupComboBox2->findData(d.currency > 0 ? d.currency : 1));
            RxDBCalcEdit3->setValue(d.rate);
            RxDBCalcEdit3->setVisible(d.currency > 1);
        }
        // The converted amount follows the new source currency and rate.
        if (cxCheckBox1->isChecked())
            MarValueExchange();
        // With a new source currency, the target account may now need a conversion or no longer
        // need one.
        followAccountCurrencies();
    }
    CurrencyEdit1->setText(moveto::balanceText(balance));
    // Rounding comes first so that a remnant such as -0.001, which is nothing in money terms, is
    // not painted red.
    CurrencyEdit1->setStyleSheet(RoundDigits(balance.balance, 2) < 0 ? QStringLiteral("color: red;")
                                                                     : QStringLiteral("color: gray;"));
}

// Switches the conversion on when the two accounts' currencies differ and off again when they
// agree. With source currency 1, a target account in currency 2 turns it on with 2 selected;
// choosing a target in currency 1 then turns it off. No target, or one without a known currency,
// changes nothing.
void TfmMoveTo::followAccountCurrencies()
{
    if (m_loading)
        return;
    const int target = CBSchet->currentKey();
    const int targetCurrency = target > 0 ? editnop::accountCurrency(m_dm.database(), target) : 0;
    if (targetCurrency <= 0)
        return;
    const int source = DBLookupComboBox2->currentData().toInt();
    if (targetCurrency != (source > 0 ? source : 1)) {
        // Money arriving on an account in another currency is converted into
        // that currency: without it a dollar deposit took 30 000 as dollars.
        {
            const QSignalBlocker block(ComboBoxValuta1);
            ComboBoxValuta1->setCurrentIndex(ComboBoxValuta1->findData(targetCurrency));
        }
        m_conversionByAccounts = true;
        cxCheckBox1->setChecked(true);
        // The currency box was set with its signal blocked, so this call is what fetches the new
        // currency's rate. It comes after the check box, whose handler still calculates with the
        // previous TargetRate.
        ComboBoxValuta1Change();
    } else if (m_conversionByAccounts && cxCheckBox1->isChecked()) {
        // The conversion this rule switched on goes with the currency that
        // asked for it.
        m_conversionByAccounts = false;
        cxCheckBox1->setChecked(false);
    }
}

// Restarts the conversion from the target currency's rate on the chosen date, whichever side is
// typed. An amount of 3000 at source rate 1 with a target rate of 60 gives 50 converted at rate
// 60. TargetRate is above 0 afterwards, which MarValueExchange and draft() build on.
void TfmMoveTo::ComboBoxValuta1Change()
{
    if (m_loading)
        return;
    if (CalcEdit->value() < 0)
        CalcEdit->setValue(0);
    const int target = ComboBoxValuta1->currentData().toInt();
    TargetRate = m_dm.GetRateOnDate(target > 0 ? target : 1, DBDateEdit1->date());
    if (TargetRate <= 0)
        TargetRate = 1.0;
    const moveto::Conversion c =
        moveto::fromTargetRate(CalcEdit->value(), RxDBCalcEdit3->value(), TargetRate);
    // Each of these boxes calls MarValueExchange when it changes. Unblocked, the first write would
    // be combined with the old figure still in the second box.
    const QSignalBlocker b1(cxCalcEdit1), b2(CalcValuta1);
    cxCalcEdit1->setValue(c.converted);
    CalcValuta1->setValue(c.rate);
}

// Recalculates after typing, keeping the side the radio marks as typed. Until a target rate has
// been fetched there is nothing to fall back on for a typed 0, so the boxes stay as they are.
void TfmMoveTo::MarValueExchange()
{
    if (m_loading || TargetRate == 0)
        return;
    const moveto::Conversion c = moveto::fromTyped(
        cxRadioButton1->isChecked() ? moveto::ConversionMode::AmountTyped : moveto::ConversionMode::RateTyped,
        CalcEdit->value(), RxDBCalcEdit3->value(), TargetRate, CalcValuta1->value(), cxCalcEdit1->value());
    const QSignalBlocker b1(cxCalcEdit1), b2(CalcValuta1);
    cxCalcEdit1->setValue(c.converted);
    CalcValuta1->setValue(c.rate);
}

// Applies the edit lock to the title, the OK button and the conversion switch. When the lock is
// off, nothing is touched. onShow keeps the opening title of an editable transfer; after a date
// change the title instead tells the user that editing is allowed.
void TfmMoveTo::applyLock(bool onShow)
{
    const editnop::EditLock lock = editnop::EditLock::read(m_dm);
    if (!lock.on)
        return;
    const bool locked = moveto::transferLocked(m_dm, draft());
    if (locked)
        setWindowTitle(editnop::readOnlyCaption());
    else if (!onShow)
        setWindowTitle(editnop::editAllowedCaption());
    btOk->setEnabled(!locked);
    cxCheckBox1->setEnabled(!locked);
}

// Finishes what load() left open, so a draft has to be loaded first.
void TfmMoveTo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    RefreshSourceBalance();
    // With the conversion off, this prepares TargetRate and both figures for the moment it is
    // switched on. With it on, the call would replace a stored exchange rate by the rate of the
    // day.
    if (!cxCheckBox1->isChecked())
        ComboBoxValuta1Change();
    CalcEdit->setFocus();
    CalcEdit->selectAll();
    applyLock(true);
    m_comments->Fill();
}

// Checks, confirms and writes one draft, taken once, so the figures the user agrees to are the
// ones stored. A failed check, a lock, a No or an error leaves the dialog open.
void TfmMoveTo::btOkClick()
{
    // Moving the focus first makes the box being edited take in its text before draft() reads it.
    btOk->setFocus();
    const moveto::TransferDraft d = draft();
    // The date is remembered before the checks, so it is kept for the next new transfer even if
    // this one is not written.
    if (cbSaveData->isChecked())
        m_dm.LastTransferDate = d.date;
    if (const std::optional<moveto::CheckFailure> failure = moveto::checkTransfer(d)) {
        msg::ask(tx::wrn_txt(), ui::PromptIcon::Warning, failure->message, ui::PromptButton::Ok);
        switch (failure->focus) {
        case moveto::Focus::Amount:
            CalcEdit->setFocus();
            break;
        case moveto::Focus::SourceAccount:
            DBLookupComboBox3->setFocus();
            break;
        case moveto::Focus::TargetAccount:
            CBSchet->setFocus();
            break;
        case moveto::Focus::ConvertedAmount:
            // A disabled box cannot take the focus. While the rate is the typed side this box is
            // disabled, and the focus stays on the OK button.
            if (cxCalcEdit1->isEnabled())
                cxCalcEdit1->setFocus();
            break;
        case moveto::Focus::ExchangeRate:
            if (CalcValuta1->isEnabled())
                CalcValuta1->setFocus();
            break;
        }
        return;
    }
    // The lock settings may have changed since applyLock() last ran, so the button being enabled
    // is not proof enough.
    if (moveto::transferLocked(m_dm, d)) {
        msg::forbidden(editnop::readOnlyCaption());
        return;
    }
    const moveto::TransferNames names = moveto::namesOf(m_dm.database(), d);
    if (msg::ask(tx::wrn_txt(), ui::PromptIcon::Warning, moveto::confirmationText(d, names),
                 ui::PromptButton::Yes | ui::PromptButton::No) != ui::PromptButton::Yes)
        return;
    try {
        // The expense row's key is set just before accept(), so it belongs to this transfer only
        // when the dialog was accepted.
        m_savedExpenseId = moveto::writeTransfer(m_dm, d);
    } catch (const std::exception &error) {
        // Nothing of the pair was written; the dialog stays open.
        msg::error(QString::fromStdString(error.what()));
        return;
    }
    accept();
}
