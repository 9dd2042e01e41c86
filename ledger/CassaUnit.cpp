/*
 * Counts banknotes and coins into a paid amount and compares it with the required one. A change in
 * any counter runs MakResult, which writes the sum into CalcEdit; CalcEditChange then copies both
 * fields into RequiredAmount and PaidAmount and shows the verdict. The caller sets RequiredAmount
 * before showing the window and reads the two members afterwards. Amounts are compared in kopecks,
 * because doubles that look the same may differ in their last digits.
 */
#include "CassaUnit.h"

#include "DecimalSpinBox.h"
#include "EntryDialogRules.h"
#include "IntegerSpinBox.h"
#include "Languageconst.h"
#include "Messages.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

TfmCASSA::TfmCASSA(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmCASSA"));
    setWindowTitle(QStringLiteral("Счетчик банкнот"));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buildAmounts());
    layout->addLayout(buildCounters());
    layout->addLayout(buildButtonRow());

    // Ctrl+Enter saves from whichever field has the focus, by the same path as the button.
    auto *save = new QAction(this);
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    addAction(save);
    connect(save, &QAction::triggered, this, [this] { ActionSELECTExecute(); });
    connect(btOk, &QPushButton::clicked, this, [this] { ActionSELECTExecute(); });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btClear, &QPushButton::clicked, this, &TfmCASSA::btClearClick);
    connect(editTreb, &QDoubleSpinBox::valueChanged, this, &TfmCASSA::CalcEditChange);
    connect(CalcEdit, &QDoubleSpinBox::valueChanged, this, &TfmCASSA::CalcEditChange);

    setFixedSize(sizeHint());
    // Brings the labels and both amounts into line with the fields, as no change signal has come
    // yet.
    CalcEditChange();
}

QGridLayout *TfmCASSA::buildAmounts()
{
    editTreb = new ui::DecimalSpinBox(this);
    editTreb->setObjectName(QStringLiteral("editTreb"));
    editTreb->setRange(0, 1e12);
    editTreb->setDecimals(2);
    static_cast<ui::DecimalSpinBox *>(editTreb)->setDisplayMask(QStringLiteral(",0.00"));
    // Reached by mouse or label shortcut but skipped by Tab, as is CalcEdit, so Tab goes through
    // the counters.
    editTreb->setFocusPolicy(Qt::ClickFocus);
    CalcEdit = new ui::DecimalSpinBox(this);
    CalcEdit->setObjectName(QStringLiteral("CalcEdit"));
    // Negative values can be entered here; ActionSELECTExecute() refuses them on saving.
    CalcEdit->setRange(-1e12, 1e12);
    CalcEdit->setDecimals(2);
    static_cast<ui::DecimalSpinBox *>(CalcEdit)->setDisplayMask(QStringLiteral(",0.00"));
    CalcEdit->setFocusPolicy(Qt::ClickFocus);
    CalcEdit->setToolTip(QStringLiteral("Alt+O быстрая активация поля"));
    RxLabelTitle = new QLabel(QStringLiteral("Сдача:"), this);
    RxLabelSD = new QLabel(this);
    Image1 = new QLabel(this);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(32, 32));
    Image1->setVisible(false);

    auto *amounts = new QGridLayout;
    auto *required = new QLabel(QStringLiteral("Требуется:"), this);
    required->setBuddy(editTreb);
    auto *paid = new QLabel(QStringLiteral("&Оплачено:"), this);
    paid->setBuddy(CalcEdit);
    amounts->addWidget(required, 0, 0);
    amounts->addWidget(editTreb, 0, 1);
    amounts->addWidget(paid, 1, 0);
    amounts->addWidget(CalcEdit, 1, 1);
    amounts->addWidget(RxLabelTitle, 2, 0);
    amounts->addWidget(RxLabelSD, 2, 1);
    amounts->addWidget(Image1, 0, 2, 3, 1);
    return amounts;
}

QGridLayout *TfmCASSA::buildCounters()
{
    // Indexes 0 to 8 are roubles and 9 to 12 kopecks, matching the headings that span 9 and 4
    // columns. The ampersands make shortcuts through the buddy set below: Alt+5 goes to the 500
    // counter and Alt+0 to the 10 one. The position also ties a label to its object name and its
    // place in Counters, so the order must change in all of them together.
    static const char *const labels[13] = {"5000", "1000", "&500", "&100", "50", "1&0", "5",
                                           "&2",   "1",    "50",   "10",   "5",  "1"};
    static const char *const names[13] = {
        "CurrencyEdit14", "CurrencyEdit12", "CurrencyEdit1", "CurrencyEdit2", "CurrencyEdit3",
        "CurrencyEdit4",  "CurrencyEdit5",  "CurrencyEdit6", "CurrencyEdit7", "CurrencyEdit8",
        "CurrencyEdit9",  "CurrencyEdit10", "CurrencyEdit11"};
    auto *counters = new QGridLayout;
    counters->addWidget(new QLabel(QStringLiteral("Рубли:"), this), 0, 0, 1, 9);
    counters->addWidget(new QLabel(QStringLiteral("Копейки:"), this), 0, 9, 1, 4);
    for (int i = 0; i < 13; ++i) {
        auto *counter = new ui::IntegerSpinBox(this);
        counter->setObjectName(QString::fromLatin1(names[i]));
        // Up adds one, Down takes one away; a counter never goes below 0.
        counter->setRange(0, 999999);
        counter->setGroupSeparatorShown(true);
        auto *label = new QLabel(QString::fromUtf8(labels[i]), this);
        label->setBuddy(counter);
        counters->addWidget(counter, 1, i);
        counters->addWidget(label, 2, i, Qt::AlignHCenter);
        connect(counter, &QSpinBox::valueChanged, this, &TfmCASSA::MakResult);
        Counters[size_t(i)] = counter;
    }
    return counters;
}

QHBoxLayout *TfmCASSA::buildButtonRow()
{
    btClear = new QPushButton(style()->standardIcon(QStyle::SP_LineEditClearButton), QString(), this);
    btClear->setToolTip(QStringLiteral("Очистить"));
    btOk = new QPushButton(QStringLiteral("Сохранить"), this);
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Закрыть"), this);
    auto *help = new QLabel(
        QStringLiteral("Перемещение - табуляция (Tab)\r\nизменение:\r\n   стрелка вверх - "
                       "увеличение\r\n   стрелка вниз  -  уменьшение\r\nEnter - сохранить результат"),
        this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(help, 1);
    buttons->addWidget(btClear);
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    return buttons;
}

TfmCASSA::~TfmCASSA() = default;

// For a window that stays open beside others. Nothing has to be saved to get the amounts, since
// CalcEditChange() keeps RequiredAmount and PaidAmount current at each change. The required field
// joins the Tab order here.
void TfmCASSA::setKeptMode()
{
    btOk->setVisible(false);
    btCancel->setVisible(false);
    QPalette palette = editTreb->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    editTreb->setPalette(palette);
    editTreb->setFrame(true);
    editTreb->setFocusPolicy(Qt::StrongFocus);
    setModal(false);
}

void TfmCASSA::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Keeps setValue() from running CalcEditChange() on its own; the call below does it once, even
    // when the value has not changed and no signal would come. That call also reads the amount
    // back as the field holds it, limited to 0 and above and rounded to two decimals: -5 becomes
    // 0.
    const QSignalBlocker quiet(editTreb);
    editTreb->setValue(RequiredAmount);
    CalcEditChange();
    Counters[0]->setFocus();
}

// Replaces whatever was typed into CalcEdit with the counted sum. It does not work the other way:
// typing an amount there leaves the counters alone.
void TfmCASSA::MakResult()
{
    std::array<int, 13> counts{};
    for (size_t i = 0; i < counts.size(); ++i)
        counts[i] = Counters[i]->value();
    CalcEdit->setValue(entry::fromKopecks(entry::countedKopecks(counts)));
    // setValue() sends no signal when the sum stays the same, so the verdict is refreshed
    // explicitly.
    CalcEditChange();
}

void TfmCASSA::CalcEditChange()
{
    RequiredAmount = editTreb->value();
    PaidAmount = CalcEdit->value();
    Image1->setVisible(false);
    const entry::CashVerdict verdict =
        entry::cashVerdict(entry::toKopecks(RequiredAmount), entry::toKopecks(PaidAmount));
    RxLabelTitle->setText(verdict.title);
    RxLabelSD->setText(verdict.differenceText);
    QPalette palette = RxLabelSD->palette();
    // Green is for change to give back, red for the other differences. When the sums agree the
    // text is hidden and the tick image is shown in its place.
    palette.setColor(QPalette::WindowText,
                     verdict.kind == entry::CashVerdict::Change ? QColor(Qt::darkGreen) : QColor(Qt::red));
    RxLabelSD->setPalette(palette);
    RxLabelSD->setVisible(verdict.kind != entry::CashVerdict::Agree);
    Image1->setVisible(verdict.kind == entry::CashVerdict::Agree);
}

void TfmCASSA::btClearClick()
{
    for (QSpinBox *counter : Counters) {
        // Without the blocker each counter that is not 0 would run MakResult() on a half-cleared
        // set; this way it runs once, after the loop. The required amount is left alone.
        const QSignalBlocker quiet(counter);
        counter->setValue(0);
    }
    MakResult();
}

// Returns true only when the window was accepted. A negative payment or a cancelled question
// returns false and leaves it open.
bool TfmCASSA::ActionSELECTExecute()
{
    btOk->setFocus();
    const double paid = CalcEdit->value();
    if (entry::toKopecks(paid) < 0) {
        msg::ask(tx::wrn_stop_txt(), ui::PromptIcon::Error,
                 QStringLiteral(" Отрицательные платежи не принимаются! "), ui::PromptButton::Ok);
        return false;
    }
    PaidAmount = paid;
    // With 150.00 required and 200.00 paid, Yes hands back 150.00 as paid and No keeps 200.00. Yes
    // changes only PaidAmount, not the counters or the field.
    if (entry::toKopecks(PaidAmount) != entry::toKopecks(RequiredAmount)) {
        switch (msg::ask(tx::wrn_txt(), ui::PromptIcon::Warning,
                         QStringLiteral("ВНИМАНИЕ! Не совпадает СУММА с ОПЛАТОЙ!\nУравнять суммы?"),
                         ui::PromptButton::Yes | ui::PromptButton::No | ui::PromptButton::Cancel)) {
        case ui::PromptButton::Yes:
            PaidAmount = RequiredAmount;
            break;
        case ui::PromptButton::No:
            break;
        // Cancel, or any answer other than Yes and No, goes back to counting.
        default:
            return false;
        }
    }
    accept();
    return true;
}
