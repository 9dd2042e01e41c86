#include "uEventDialog.h"

#include "DateBox.h"
#include "IntegerSpinBox.h"
#include "Messages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace planner {

namespace {

const char *const DayShort[] = {"пн", "вт", "ср", "чт", "пт", "сб", "вс"};
const char *const MonthGenitive[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                     "июля",   "августа", "сентября", "октября", "ноября", "декабря"};

} // namespace

// ------------------------------------------------------------------ recurrence

TfmRecurrenceDialog::TfmRecurrenceDialog(const QString &rule, const QDateTime &start, QWidget *parent)
    : QDialog(parent), m_rule(rule)
{
    setObjectName(QStringLiteral("TfmRecurrenceDialog"));
    setWindowTitle(QStringLiteral("Периодичность события"));
    const std::optional<sched::RecurrencePattern> parsed =
        rule.isEmpty() ? std::optional(sched::RecurrencePattern::defaultsFor(start.date()))
                       : sched::RecurrencePattern::fromRule(rule, start.date());
    m_editable = parsed.has_value();
    const sched::RecurrencePattern p = parsed.value_or(sched::RecurrencePattern::defaultsFor(start.date()));

    auto *layout = new QVBoxLayout(this);
    QGroupBox *kind = buildKindGroup(p);
    layout->addWidget(kind);
    QGroupBox *range = buildRangeGroup(p, start);
    layout->addWidget(range);
    m_ruleText = new QLabel(this);
    m_ruleText->setWordWrap(true);
    m_ruleText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (!m_editable) {
        m_ruleText->setText(QStringLiteral("Правило повторения из другого календаря: ") + rule);
        kind->setEnabled(false);
        range->setEnabled(false);
    }
    layout->addWidget(m_ruleText);

    layout->addWidget(buildButtons(rule));
    wireFrequency(p);
}

// "Повторять": the frequency, the interval and the frequency's details.
QGroupBox *TfmRecurrenceDialog::buildKindGroup(const sched::RecurrencePattern &p)
{
    auto *kind = new QGroupBox(QStringLiteral("Повторять"), this);
    auto *kindLayout = new QHBoxLayout(kind);
    auto *freq = new QVBoxLayout;
    rbDaily = new QRadioButton(QStringLiteral("Ежедневно"), kind);
    rbWeekly = new QRadioButton(QStringLiteral("Еженедельно"), kind);
    rbMonthly = new QRadioButton(QStringLiteral("Ежемесячно"), kind);
    rbYearly = new QRadioButton(QStringLiteral("Ежегодно"), kind);
    for (QRadioButton *b : {rbDaily, rbWeekly, rbMonthly, rbYearly})
        freq->addWidget(b);
    freq->addStretch();
    kindLayout->addLayout(freq);

    auto *right = new QVBoxLayout;
    auto *intervalRow = new QHBoxLayout;
    intervalRow->addWidget(new QLabel(QStringLiteral("Каждые"), kind));
    seInterval = new ui::IntegerSpinBox(kind);
    seInterval->setRange(1, 999);
    seInterval->setValue(p.interval);
    intervalRow->addWidget(seInterval);
    m_unit = new QLabel(kind);
    intervalRow->addWidget(m_unit);
    intervalRow->addStretch();
    right->addLayout(intervalRow);

    right->addWidget(buildDetailPages(p));
    kindLayout->addLayout(right, 1);
    return kind;
}

// The working days, the days of the week, the day and month.
QStackedWidget *TfmRecurrenceDialog::buildDetailPages(const sched::RecurrencePattern &p)
{
    m_details = new QStackedWidget(this);
    auto *daily = new QWidget;
    auto *dailyLayout = new QVBoxLayout(daily);
    cbEveryWeekday = new QCheckBox(QStringLiteral("Только по рабочим дням (пн - пт)"), daily);
    cbEveryWeekday->setChecked(p.everyWeekday);
    dailyLayout->addWidget(cbEveryWeekday);
    dailyLayout->addStretch();
    m_details->addWidget(daily);
    auto *weekly = new QWidget;
    auto *weeklyLayout = new QHBoxLayout(weekly);
    for (int d = 0; d < 7; ++d) {
        cbDays[d] = new QCheckBox(QString::fromUtf8(DayShort[d]), weekly);
        cbDays[d]->setChecked(p.weekdays.contains(d + 1));
        weeklyLayout->addWidget(cbDays[d]);
    }
    m_details->addWidget(weekly);
    auto *monthly = new QWidget;
    auto *monthlyLayout = new QHBoxLayout(monthly);
    monthlyLayout->addWidget(new QLabel(QStringLiteral("Число месяца:"), monthly));
    seMonthDay = new ui::IntegerSpinBox(monthly);
    seMonthDay->setRange(1, 31);
    seMonthDay->setValue(p.monthDay);
    seMonthDay->setToolTip(QStringLiteral("29, 30 и 31 в коротких месяцах - последний день месяца"));
    monthlyLayout->addWidget(seMonthDay);
    cbMonth = new QComboBox(monthly);
    for (const char *m : MonthGenitive)
        cbMonth->addItem(QString::fromUtf8(m));
    cbMonth->setCurrentIndex(qBound(1, p.month, 12) - 1);
    monthlyLayout->addWidget(cbMonth);
    monthlyLayout->addStretch();
    m_details->addWidget(monthly);
    return m_details;
}

// "Окончание": none, after a count, or on a date.
QGroupBox *TfmRecurrenceDialog::buildRangeGroup(const sched::RecurrencePattern &p, const QDateTime &start)
{
    auto *range = new QGroupBox(QStringLiteral("Окончание"), this);
    auto *rangeLayout = new QFormLayout(range);
    rbNoEnd = new QRadioButton(QStringLiteral("Без даты окончания"), range);
    rangeLayout->addRow(rbNoEnd);
    rbCount = new QRadioButton(QStringLiteral("Завершить после:"), range);
    seCount = new ui::IntegerSpinBox(range);
    seCount->setRange(1, 9999);
    seCount->setValue(p.count);
    seCount->setSuffix(QStringLiteral(" повторений"));
    rangeLayout->addRow(rbCount, seCount);
    rbUntil = new QRadioButton(QStringLiteral("Дата окончания:"), range);
    deUntil = new ui::DateBox(range);
    deUntil->setCalendarPopup(true);
    deUntil->setDate(p.until.isValid() ? p.until : start.date().addYears(1));
    rangeLayout->addRow(rbUntil, deUntil);
    (p.end == sched::RecurrencePattern::End::Count   ? rbCount
     : p.end == sched::RecurrencePattern::End::Until ? rbUntil
                                                     : rbNoEnd)
        ->setChecked(true);
    return range;
}

QDialogButtonBox *TfmRecurrenceDialog::buildButtons(const QString &rule)
{
    auto *buttons = new QDialogButtonBox(this);
    btOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btOk->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    btRemove = buttons->addButton(QStringLiteral("Удалить повторение"), QDialogButtonBox::DestructiveRole);
    btRemove->setEnabled(!rule.isEmpty());
    connect(buttons, &QDialogButtonBox::accepted, this, &TfmRecurrenceDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btRemove, &QPushButton::clicked, this, [this] {
        m_rule.clear();
        QDialog::accept();
    });

    return buttons;
}

void TfmRecurrenceDialog::wireFrequency(const sched::RecurrencePattern &p)
{
    auto *group = new QButtonGroup(this);
    group->addButton(rbDaily, 0);
    group->addButton(rbWeekly, 1);
    group->addButton(rbMonthly, 2);
    group->addButton(rbYearly, 3);
    group->button(int(p.frequency))->setChecked(true);
    connect(group, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            showFrequency();
    });
    connect(cbEveryWeekday, &QCheckBox::toggled, seInterval, &QWidget::setDisabled);
    auto units = [this] {
        m_unit->setText(rbDaily->isChecked()     ? QStringLiteral("дн.")
                        : rbWeekly->isChecked()  ? QStringLiteral("нед.")
                        : rbMonthly->isChecked() ? QStringLiteral("мес.")
                                                 : QStringLiteral("г."));
    };
    connect(group, &QButtonGroup::idToggled, this, units);
    units();
    showFrequency();
}

void TfmRecurrenceDialog::showFrequency()
{
    if (rbDaily->isChecked())
        m_details->setCurrentIndex(0);
    else if (rbWeekly->isChecked())
        m_details->setCurrentIndex(1);
    else
        m_details->setCurrentIndex(2);
    cbMonth->setVisible(rbYearly->isChecked());
    seInterval->setEnabled(!(rbDaily->isChecked() && cbEveryWeekday->isChecked()) && !rbYearly->isChecked());
}

sched::RecurrencePattern TfmRecurrenceDialog::pattern() const
{
    using F = sched::RecurrencePattern::Frequency;
    sched::RecurrencePattern p;
    p.frequency = rbDaily->isChecked()     ? F::Daily
                  : rbWeekly->isChecked()  ? F::Weekly
                  : rbMonthly->isChecked() ? F::Monthly
                                           : F::Yearly;
    p.interval = p.frequency == F::Yearly ? 1 : seInterval->value();
    p.everyWeekday = cbEveryWeekday->isChecked();
    for (int d = 0; d < 7; ++d) {
        if (cbDays[d]->isChecked())
            p.weekdays << d + 1;
    }
    p.monthDay = seMonthDay->value();
    p.month = cbMonth->currentIndex() + 1;
    p.end = rbCount->isChecked()   ? sched::RecurrencePattern::End::Count
            : rbUntil->isChecked() ? sched::RecurrencePattern::End::Until
                                   : sched::RecurrencePattern::End::Never;
    p.count = seCount->value();
    p.until = deUntil->date();
    return p;
}

void TfmRecurrenceDialog::accept()
{
    if (m_editable) {
        const sched::RecurrencePattern p = pattern();
        if (p.frequency == sched::RecurrencePattern::Frequency::Weekly && p.weekdays.isEmpty()) {
            msg::warning(QStringLiteral("Не выбраны дни недели!"));
            return;
        }
        m_rule = p.toRule();
    }
    QDialog::accept();
}

// ------------------------------------------------------------------ event

TfmEventDialog::TfmEventDialog(const PlannerRow &row, QWidget *parent)
    : QDialog(parent), m_row(row), m_recurrence(sched::Recurrence::parse(row.recurrenceInfo))
{
    setObjectName(QStringLiteral("TfmEventDialog"));
    setWindowTitle(row.id > 0 ? QStringLiteral("Событие") : QStringLiteral("Новое событие"));
    auto *form = new QFormLayout(this);
    edCaption = new QLineEdit(row.caption, this);
    edCaption->setMaxLength(255);
    form->addRow(QStringLiteral("Событие:"), edCaption);
    edLocation = new QLineEdit(row.location, this);
    edLocation->setMaxLength(255);
    form->addRow(QStringLiteral("Назначение:"), edLocation);
    auto *when = new QHBoxLayout;
    deStart = new ui::DateBox(row.start, this);
    deStart->setCalendarPopup(true);
    deStart->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    QDateTime shownFinish = row.finish.isValid() ? row.finish : row.start;
    // An all-day event ends at the midnight after its last day; the dialog
    // shows that last day.
    if (row.allDay() && shownFinish.time() == QTime(0, 0) && shownFinish > row.start)
        shownFinish = shownFinish.addDays(-1);
    deFinish = new ui::DateBox(shownFinish, this);
    deFinish->setCalendarPopup(true);
    deFinish->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    cbAllDay = new QCheckBox(QStringLiteral("Весь день"), this);
    cbAllDay->setChecked(row.allDay());
    when->addWidget(deStart);
    when->addWidget(new QLabel(QStringLiteral("до"), this));
    when->addWidget(deFinish);
    when->addWidget(cbAllDay);
    form->addRow(QStringLiteral("Начало:"), when);
    auto *repeat = new QHBoxLayout;
    lbRecurrence = new QLabel(this);
    btRecurrence = new QPushButton(QStringLiteral("Повторение..."), this);
    btRecurrence->setIcon(QIcon::fromTheme(QStringLiteral("view-refresh")));
    repeat->addWidget(lbRecurrence, 1);
    repeat->addWidget(btRecurrence);
    form->addRow(QStringLiteral("Повторение:"), repeat);
    edMessage = new QPlainTextEdit(row.message, this);
    edMessage->setMaximumHeight(90);
    form->addRow(QStringLiteral("Текст:"), edMessage);
    auto *buttons = new QDialogButtonBox(this);
    btOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btOk->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfmEventDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btRecurrence, &QPushButton::clicked, this, &TfmEventDialog::openRecurrence);
    auto allDay = [this](bool on) {
        const QString format = on ? QStringLiteral("dd.MM.yyyy") : QStringLiteral("dd.MM.yyyy HH:mm");
        deStart->setDisplayFormat(format);
        deFinish->setDisplayFormat(format);
    };
    connect(cbAllDay, &QCheckBox::toggled, this, allDay);
    allDay(cbAllDay->isChecked());
    m_shownStart = deStart->dateTime();
    connect(deStart, &QDateTimeEdit::dateTimeChanged, this,
            [this](const QDateTime &start) { startMoved(start); });
    editRecurrence = [this](const QString &rule, const QDateTime &start) -> std::optional<QString> {
        TfmRecurrenceDialog dialog(rule, start, this);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.rule();
    };
    showRecurrence();
    resize(560, sizeHint().height());
}

void TfmEventDialog::startMoved(const QDateTime &start)
{
    // The end keeps the event's length, and a repetition still as it was
    // made for the old start (the new event's "monthly on its day") follows
    // the new day.
    const QDateTime previous = m_shownStart;
    m_shownStart = start;
    if (!previous.isValid() || !start.isValid())
        return;
    deFinish->setDateTime(deFinish->dateTime().addSecs(previous.secsTo(start)));
    if (deFinish->dateTime() < start)
        deFinish->setDateTime(start);
    if (!m_recurrence.rule.isEmpty() &&
        m_recurrence.rule == sched::RecurrencePattern::defaultsFor(previous.date()).toRule()) {
        m_recurrence.rule = sched::RecurrencePattern::defaultsFor(start.date()).toRule();
        showRecurrence();
    }
}

void TfmEventDialog::showRecurrence()
{
    lbRecurrence->setText(sched::RecurrencePattern::describe(m_recurrence.rule));
}

void TfmEventDialog::openRecurrence()
{
    if (const auto rule = editRecurrence(m_recurrence.rule, deStart->dateTime())) {
        if (*rule != m_recurrence.rule)
            m_recurrence.exdates.clear(); // a new rule has no deleted occurrences
        m_recurrence.rule = *rule;
        showRecurrence();
    }
}

PlannerRow TfmEventDialog::row() const
{
    PlannerRow r = m_row;
    r.caption = edCaption->text();
    r.location = edLocation->text();
    r.message = edMessage->toPlainText().left(255);
    const bool allDay = cbAllDay->isChecked();
    r.options = allDay ? (r.options | AllDayOption) : (r.options & ~AllDayOption);
    if (allDay) {
        r.start = QDateTime(deStart->date(), QTime(0, 0));
        QDate end = deFinish->date();
        r.finish = QDateTime(qMax(end, deStart->date()).addDays(1), QTime(0, 0));
    } else {
        r.start = deStart->dateTime();
        r.finish = qMax(deFinish->dateTime(), r.start);
    }
    r.recurrenceInfo = m_recurrence.toText(allDay);
    r.type = m_recurrence.isEmpty() ? 0 : 1;
    return r;
}

void TfmEventDialog::accept()
{
    if (edCaption->text().trimmed().isEmpty()) {
        msg::warning(QStringLiteral("Не задано название события!"));
        edCaption->setFocus();
        return;
    }
    QDialog::accept();
}

} // namespace planner
