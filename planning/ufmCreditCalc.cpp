/*
 * Collects a loan's terms, has the credit rules check them and compute a repayment schedule, and
 * shows it as a table with totals. The path runs from input() through credit::check and
 * credit::compute into m_schedule, which showSchedule displays and aGenerateRecordExecute hands to
 * the saving dialog. Credit sum, down payment percent and down payment amount are kept in step by
 * three change handlers that share m_syncing against calling each other. The inputs are read from
 * the ini file on construction and written back whenever the dialog closes through done().
 */
#include "ufmCreditCalc.h"

#include "AppPaths.h"
#include "DataModule.h"
#include "DateBox.h"
#include "DecimalSpinBox.h"
#include "FormatFloat.h"
#include "IniFile.h"
#include "Languageconst.h"
#include "MainServices.h"
#include "Messages.h"
#include "Servis.h"
#include "UrlOpener.h"
#include "ufmGenerateRecord.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

TfmCreditCalc *fmCreditCalc = nullptr;
// buildButtons looks at the hook when it sets the print button's state, so it has to be assigned
// before the window is created; assigned later, it leaves the button disabled.
std::function<void(TfmCreditCalc &)> TfmCreditCalc::PrintHook;

namespace {

// restoreInputs and storeInputs share this section, and their key names must match too, or a
// remembered input falls back to its default.
const QString CreditSection = QStringLiteral("TfmCreditCalc");

// The lower bound of 0 keeps negative figures out of the edits; calcPercent lowers it again
// afterwards. A value beyond the maximum is cut to it by the spin box.
QDoubleSpinBox *numberEdit(QWidget *parent, int decimals, double maximum)
{
    auto *edit = new ui::DecimalSpinBox(parent);
    edit->setDecimals(decimals);
    edit->setRange(0, maximum);
    edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    edit->setGroupSeparatorShown(true);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

QLineEdit *totalEdit(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

// The part of the mask after the semicolon is for negative amounts.
QString creditMoney(double value)
{
    return formatFloat(value, QStringLiteral(",0.00;-,0.00"));
}

} // namespace

// build() comes first because the later steps write into the controls. The payment date is not
// among the remembered inputs, so a new window starts from firstWorkingDay of today. The last
// call, with the schedule still empty, blanks the totals and hides the save button.
TfmCreditCalc::TfmCreditCalc(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("fmCreditCalc"));
    setWindowTitle(QStringLiteral("Кредитный калькулятор"));
    runSaveDialog = [](TfmGenerateRecord &dialog) { return dialog.exec(); };
    build();
    dateStart->setDate(credit::firstWorkingDay(QDate::currentDate()));
    restoreInputs();
    showSchedule();
}

// The global pointer is cleared only when it refers to this window, so destroying another instance
// leaves it alone.
TfmCreditCalc::~TfmCreditCalc()
{
    if (fmCreditCalc == this)
        fmCreditCalc = nullptr;
}

void TfmCreditCalc::build()
{
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(buildInputs(), 1);
    auto *right = new QVBoxLayout;
    right->addWidget(buildTypeGroup());
    right->addWidget(buildTotals());
    top->addLayout(right, 1);
    layout->addLayout(top);
    layout->addWidget(buildSchedule(), 1);
    layout->addLayout(buildButtons());
    // The signals are connected after the builders have created the controls, so the starting
    // values set there trigger no handler.
    connect(btCalc, &QPushButton::clicked, this, [this] { aCalcCreditExecute(); });
    connect(btGenerate, &QPushButton::clicked, this, [this] { aGenerateRecordExecute(); });
    connect(btnOrviCalc, &QPushButton::clicked, this, [this] { btnOrviCalcClick(); });
    connect(cxButtonExit, &QPushButton::clicked, this, &QDialog::accept);
    connect(perv_vznos_Percent, &QDoubleSpinBox::valueChanged, this, [this] { perv_vznos_PercentChange(); });
    connect(perv_vznos_Sum, &QDoubleSpinBox::valueChanged, this, [this] { perv_vznos_SumChange(); });
    connect(calcSum, &QDoubleSpinBox::valueChanged, this, [this] { calcSumChange(); });
    resize(980, 640);
}

QGroupBox *TfmCreditCalc::buildInputs()
{
    auto *inputs = new QGroupBox(QStringLiteral("Параметры кредита"), this);
    auto *form = new QFormLayout(inputs);
    calcSum = numberEdit(inputs, 2, 1e12);
    // The cast relies on numberEdit creating a ui::DecimalSpinBox; the member is declared with the
    // Qt base class, which has no display mask.
    static_cast<ui::DecimalSpinBox *>(calcSum)->setDisplayMask(QStringLiteral(",0.00"));
    form->addRow(QStringLiteral("Сумма кредита:"), calcSum);
    calcPercent = numberEdit(inputs, 3, 1000);
    calcPercent->setMinimum(-1000); // a negative rate is refused with a message
    calcPercent->setSuffix(QStringLiteral(" %"));
    form->addRow(QStringLiteral("Процентная ставка:"), calcPercent);
    calcComisBank = numberEdit(inputs, 3, 1000);
    calcComisBank->setSuffix(QStringLiteral(" %"));
    form->addRow(QStringLiteral("Комиссия за обслуживание долга:"), calcComisBank);
    boxMonth = new QComboBox(inputs);
    boxMonth->addItems(credit::termItems());
    // The box works with positions in termItems(), not with months; input() turns the position
    // into months through termMonths.
    boxMonth->setCurrentIndex(credit::DefaultTermIndex);
    boxMonth->setMaxVisibleItems(20);
    form->addRow(QStringLiteral("Срок  (в месяцах):"), boxMonth);
    dateStart = new ui::DateBox(inputs);
    dateStart->setCalendarPopup(true);
    dateStart->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    form->addRow(QStringLiteral("Первая выплата:"), dateStart);
    const QString downHint = QStringLiteral("Если вносится первоначальный взнос\r\n(например автокредит)");
    perv_vznos_Percent = numberEdit(inputs, 2, 100);
    perv_vznos_Percent->setSuffix(QStringLiteral(" %"));
    perv_vznos_Percent->setToolTip(downHint);
    form->addRow(QStringLiteral("Первоначальный взнос %:"), perv_vznos_Percent);
    perv_vznos_Sum = numberEdit(inputs, 2, 1e12);
    static_cast<ui::DecimalSpinBox *>(perv_vznos_Sum)->setDisplayMask(QStringLiteral(",0.00"));
    perv_vznos_Sum->setToolTip(downHint);
    form->addRow(QStringLiteral("Первоначальный взнос (сумма):"), perv_vznos_Sum);
    return inputs;
}

// Radio buttons with the same parent exclude each other, so rbDifferentiated alone tells the type:
// input() and storeInputs take unchecked as annuity.
QGroupBox *TfmCreditCalc::buildTypeGroup()
{
    auto *type = new QGroupBox(QStringLiteral(" Тип выплат по кредиту "), this);
    auto *typeLayout = new QVBoxLayout(type);
    rbAnnuity = new QRadioButton(QStringLiteral("Равными долями"), type);
    rbDifferentiated = new QRadioButton(QStringLiteral("Дифференцированно"), type);
    rbAnnuity->setChecked(true);
    typeLayout->addWidget(rbAnnuity);
    typeLayout->addWidget(rbDifferentiated);
    cbWorkDays = new QCheckBox(QStringLiteral("По рабочим дням"), type);
    cbWorkDays->setToolTip(QStringLiteral("Платежи только по рабочим дням"));
    cbWorkDays->setChecked(true);
    typeLayout->addWidget(cbWorkDays);
    return type;
}

QGroupBox *TfmCreditCalc::buildTotals()
{
    auto *totals = new QGroupBox(QStringLiteral("Итоговые значения"), this);
    auto *totalsForm = new QFormLayout(totals);
    cxTextAllPercent = totalEdit(totals);
    totalsForm->addRow(QStringLiteral("Сумма выплаченных процентов:"), cxTextAllPercent);
    cxTextPriceMonth = totalEdit(totals);
    totalsForm->addRow(QStringLiteral("ежемесячно по:"), cxTextPriceMonth);
    cxTextSum = totalEdit(totals);
    totalsForm->addRow(QStringLiteral("Выплаченно по кредиту:"), cxTextSum);
    cxCurrencyPEREPL = totalEdit(totals);
    totalsForm->addRow(QStringLiteral("переплатили:"), cxCurrencyPEREPL);
    return totals;
}

QTableWidget *TfmCreditCalc::buildSchedule()
{
    // The six columns correspond, in this order, to the cells showSchedule puts together; a change
    // here needs the same change there.
    cxGrid1 = new QTableWidget(0, 6, this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setHorizontalHeaderLabels({QStringLiteral("№ мес."), QStringLiteral("Дата выплаты"),
                                        QStringLiteral("Сумма выплаты"), QStringLiteral("Уплата процентов"),
                                        QStringLiteral("Погашение основного долга"),
                                        QStringLiteral("Остаток задолженности")});
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->setAlternatingRowColors(true);
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->verticalHeader()->setVisible(false);
    // The call without a column applies to the whole header, so the exceptions for columns 0 and 4
    // have to follow it.
    cxGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    cxGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    cxGrid1->horizontalHeader()->setSectionResizeMode(4, QHeaderView::ResizeToContents);
    return cxGrid1;
}

QHBoxLayout *TfmCreditCalc::buildButtons()
{
    auto *buttons = new QHBoxLayout;
    btCalc = new QPushButton(QIcon::fromTheme(QStringLiteral("accessories-calculator")),
                             QStringLiteral("Расчитать"), this);
    btCalc->setDefault(true);
    btGenerate = new QPushButton(QIcon::fromTheme(QStringLiteral("document-save")),
                                 QStringLiteral("Сохранить в базу"), this);
    btPrint =
        new QPushButton(QIcon::fromTheme(QStringLiteral("document-print")), QStringLiteral("Печать"), this);
    btPrint->setToolTip(QStringLiteral("Печать таблицы"));
    btPrint->setEnabled(bool(PrintHook));
    // The hook is static and may have changed since the button was enabled, so it is tested again
    // on the click.
    connect(btPrint, &QPushButton::clicked, this, [this] {
        if (PrintHook)
            PrintHook(*this);
    });
    btnOrviCalc = new QPushButton(QIcon::fromTheme(QStringLiteral("internet-web-browser")),
                                  tx::eOrviWWWCalcCaption(), this);
    btnOrviCalc->setObjectName(QStringLiteral("btnOrviCalc"));
    cxButtonExit =
        new QPushButton(QIcon::fromTheme(QStringLiteral("application-exit")), QStringLiteral("Выход"), this);
    cxButtonExit->setToolTip(QStringLiteral("Закрыть кальккулятор"));
    buttons->addWidget(btCalc);
    buttons->addWidget(btGenerate);
    buttons->addWidget(btPrint);
    buttons->addStretch();
    buttons->addWidget(btnOrviCalc);
    buttons->addWidget(cxButtonExit);
    return buttons;
}

// Takes the down payment from the amount alone; the percentage matters only through the handlers
// that keep the amount in step with it. Nothing is validated here: a negative rate passes through
// to credit::check.
credit::Input TfmCreditCalc::input() const
{
    credit::Input in;
    in.sum = calcSum->value();
    in.rate = calcPercent->value();
    in.fee = calcComisBank->value();
    in.months = credit::termMonths(boxMonth->currentIndex());
    in.first = dateStart->date();
    in.downPayment = perv_vznos_Sum->value();
    in.type =
        rbDifferentiated->isChecked() ? credit::PaymentType::Differentiated : credit::PaymentType::Annuity;
    in.workDays = cbWorkDays->isChecked();
    return in;
}

// Writes the amount that belongs to the typed percentage. Without m_syncing the new amount would
// call perv_vznos_SumChange, which would write a recalculated percentage over the one being typed.
void TfmCreditCalc::perv_vznos_PercentChange()
{
    if (m_syncing)
        return;
    m_syncing = true;
    perv_vznos_Sum->setValue(m_down.percentTyped(calcSum->value(), perv_vznos_Percent->value()));
    m_syncing = false;
}

// The mirror of perv_vznos_PercentChange: the typed amount stands and the percentage follows.
void TfmCreditCalc::perv_vznos_SumChange()
{
    if (m_syncing)
        return;
    m_syncing = true;
    perv_vznos_Percent->setValue(m_down.amountTyped(calcSum->value(), perv_vznos_Sum->value()));
    m_syncing = false;
}

// m_down decides what becomes of both down payment figures when the credit sum changes. The flag
// has to cover both writes, otherwise setting the percentage would already replace the amount
// through its own handler.
void TfmCreditCalc::calcSumChange()
{
    if (m_syncing)
        return;
    m_syncing = true;
    const auto [percent, amount] =
        m_down.sumChanged(calcSum->value(), perv_vznos_Percent->value(), perv_vznos_Sum->value());
    perv_vznos_Percent->setValue(percent);
    perv_vznos_Sum->setValue(amount);
    m_syncing = false;
}

void TfmCreditCalc::aCalcCreditExecute()
{
    const credit::Input in = input();
    const credit::Check c = credit::check(in);
    // A refusal leaves the previous schedule and its totals on screen. The focus goes to the field
    // at fault; reasons other than a missing sum or a negative rate lead to the down payment
    // amount.
    if (c.refusal != credit::Refusal::None) {
        msg::ask(tx::wrn_txt(), msg::PromptIcon::Error, c.message, msg::PromptButton::Ok);
        if (c.refusal == credit::Refusal::NoSum)
            calcSum->setFocus();
        else if (c.refusal == credit::Refusal::NegativeRate)
            calcPercent->setFocus();
        else
            perv_vznos_Sum->setFocus();
        return;
    }
    // The object lives until the method ends, so it spans both the calculation and the filling of
    // the table.
    TSaveCursor wait;
    m_schedule = credit::compute(in);
    showSchedule();
}

// Brings table, totals and save button in line with m_schedule, including the empty one the window
// starts with. The row count is set first because setItem needs existing rows; the table owns the
// items and deletes those it replaces.
void TfmCreditCalc::showSchedule()
{
    // Repainting is held back while the cells are filled, and must be switched on again afterwards
    // or the table would stay frozen.
    cxGrid1->setUpdatesEnabled(false);
    cxGrid1->setRowCount(int(m_schedule.rows.size()));
    int r = 0;
    for (const credit::Row &row : m_schedule.rows) {
        const QStringList cells{QString::number(row.number), row.date.toString(QStringLiteral("dd.MM.yyyy")),
                                creditMoney(row.payment),    creditMoney(row.interest),
                                creditMoney(row.principal),  creditMoney(row.remaining)};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Columns 0 and 1, number and date, are centred; the money columns from 2 on are
            // aligned right.
            item->setTextAlignment(c >= 2 ? (Qt::AlignRight | Qt::AlignVCenter) : Qt::AlignCenter);
            cxGrid1->setItem(r, c, item);
        }
        ++r;
    }
    cxGrid1->setUpdatesEnabled(true);
    // Without rows the totals are left blank rather than shown as zeros, and there is nothing to
    // save.
    const bool any = !m_schedule.rows.empty();
    cxTextAllPercent->setText(any ? creditMoney(m_schedule.totalInterest) : QString());
    cxTextPriceMonth->setText(any ? creditMoney(m_schedule.monthly) : QString());
    cxTextSum->setText(any ? creditMoney(m_schedule.totalPaid) : QString());
    // This figure is a percentage; creditMoney just gives it the same two decimals as the amounts.
    cxCurrencyPEREPL->setText(any ? creditMoney(m_schedule.overpaidPercent) + QStringLiteral(" %")
                                  : QString());
    btGenerate->setVisible(any);
}

// Saves the schedule last calculated, so inputs changed since then count only after another
// calculation. With no rows or no connection the call ends silently. The message and the account
// refresh follow only when the dialog was accepted.
void TfmCreditCalc::aGenerateRecordExecute()
{
    if (m_schedule.rows.empty() || !m_dm.isConnected())
        return;
    TfmGenerateRecord dialog(m_dm, m_schedule.rows, this);
    if (runSaveDialog(dialog) != QDialog::Accepted)
        return;
    msg::info(QStringLiteral("Кредит успешно сохранен в базу данных!"));
    // The data module may have no main services attached, in which case the refresh is left out.
    if (m_dm.main)
        m_dm.main->RecalcAccountInfo();
}

void TfmCreditCalc::btnOrviCalcClick()
{
    // The address comes from the language file: only a web page is opened.
    const QUrl url = UrlOpener::allowedUrl(tx::eOrviWWWCalc());
    // Whatever allowedUrl returns is narrowed to http and https; otherwise the click has no effect
    // and no message appears.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return;
    UrlOpener::open(url);
}

void TfmCreditCalc::restoreInputs()
{
    const ini::IniFile ini(AppPaths::iniPath());
    // A key that is not in the file leaves the edit at the value it already has, and the spin box
    // cuts a stored number to its range.
    auto number = [&](const char *key, QDoubleSpinBox *edit) {
        const QString k = QString::fromLatin1(key);
        if (ini.valueExists(CreditSection, k))
            edit->setValue(ini.readFloat(CreditSection, k, edit->value()));
    };
    // Sum, percentage and amount were stored together and are put back as they were. Without the
    // flag, restoring one would recalculate the others through the change handlers.
    m_syncing = true;
    number("calcSum.Value", calcSum);
    number("calcPercent.Value", calcPercent);
    number("calcComisBank.Value", calcComisBank);
    number("perv_vznos_Percent.Value", perv_vznos_Percent);
    number("perv_vznos_Sum.Value", perv_vznos_Sum);
    m_syncing = false;
    const int month =
        ini.readInteger(CreditSection, QStringLiteral("boxMonth.ItemIndex"), credit::DefaultTermIndex);
    // The stored position may not fit the list: -1 or a number equal to count() is ignored, and
    // the default term set by buildInputs stays.
    if (month >= 0 && month < boxMonth->count())
        boxMonth->setCurrentIndex(month);
    // 1 stands for differentiated payments, as storeInputs writes it; other numbers keep the
    // annuity checked by buildTypeGroup.
    if (ini.readInteger(CreditSection, QStringLiteral("box_Type.ItemIndex"), 0) == 1)
        rbDifferentiated->setChecked(true);
    cbWorkDays->setChecked(ini.readBool(CreditSection, QStringLiteral("cbWorkDays.Checked"), true));
}

// Writes the keys restoreInputs reads. Neither the payment date nor the schedule is stored.
void TfmCreditCalc::storeInputs() const
{
    try {
        // Opened inside the try block, so a failure to open the file is swallowed like a failure
        // to save it.
        ini::IniFile ini(AppPaths::iniPath());
        ini.writeFloat(CreditSection, QStringLiteral("calcSum.Value"), calcSum->value());
        ini.writeFloat(CreditSection, QStringLiteral("calcPercent.Value"), calcPercent->value());
        ini.writeFloat(CreditSection, QStringLiteral("calcComisBank.Value"), calcComisBank->value());
        ini.writeInteger(CreditSection, QStringLiteral("boxMonth.ItemIndex"), boxMonth->currentIndex());
        ini.writeInteger(CreditSection, QStringLiteral("box_Type.ItemIndex"),
                         rbDifferentiated->isChecked() ? 1 : 0);
        ini.writeFloat(CreditSection, QStringLiteral("perv_vznos_Percent.Value"),
                       perv_vznos_Percent->value());
        ini.writeFloat(CreditSection, QStringLiteral("perv_vznos_Sum.Value"), perv_vznos_Sum->value());
        ini.writeBool(CreditSection, QStringLiteral("cbWorkDays.Checked"), cbWorkDays->isChecked());
        ini.save();
    } catch (const std::exception &) {
        // Remembering the inputs is a convenience; the window closes anyway.
    }
}

// accept() and reject() both end here, so the inputs are kept whether the user leaves by the exit
// button, Escape or the title bar. A window destroyed without passing through here stores nothing.
void TfmCreditCalc::done(int result)
{
    storeInputs();
    QDialog::done(result);
}
