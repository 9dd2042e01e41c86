/*
 * Lets the user choose a span of days and loads exchange rates for it one day at a time, showing
 * progress. Menu presets and hand-set dates both end up in the two date edits, which are the one
 * place the period is kept, so the download reads it back from them. RateFromInetRules works out
 * presets, day counts and the day loop; the dialog supplies the current date, the per-day download
 * and the progress callback. The OK path checks the period, then the connection, and only then
 * starts loading.
 */
#include "uRateFromInet.h"

#include "DataModule.h"
#include "DateBox.h"
#include "Languageconst.h"
#include "Messages.h"
#include "PauseUnit.h"
#include "RatesUpdater.h"
#include "Servis.h"

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

TfmRateFromInet::TfmRateFromInet(TDM &dm, rates::RateServiceSettings settings, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_settings(std::move(settings))
{
    setWindowTitle(QStringLiteral("Загрузка курсов валют из интернет"));
    auto *layout = new QGridLayout(this);

    DateEdit1 = new ui::DateBox(this);
    DateEdit2 = new ui::DateBox(this);
    for (QDateTimeEdit *edit : {DateEdit1, DateEdit2}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        // The calendar sets the day; typing into the field is not needed.
        edit->setKeyboardTracking(false);
    }
    auto *startLabel = new QLabel(QStringLiteral("&Начало"), this);
    startLabel->setBuddy(DateEdit1);
    auto *endLabel = new QLabel(QStringLiteral("&Конец"), this);
    endLabel->setBuddy(DateEdit2);
    layout->addWidget(startLabel, 0, 0);
    layout->addWidget(DateEdit1, 0, 1);
    layout->addWidget(endLabel, 1, 0);
    layout->addWidget(DateEdit2, 1, 1);

    btPeriod = new QPushButton(QStringLiteral("Анализируемый период"), this);
    buildPeriodMenu();
    btPeriod->setMenu(PeriodMenu);
    layout->addWidget(btPeriod, 0, 2);

    btOk = new QPushButton(QStringLiteral("Загрузить"), this);
    btOk->setDefault(true);
    connect(btOk, &QPushButton::clicked, this, &TfmRateFromInet::btOkClick);
    layout->addWidget(btOk, 1, 2);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setValue(0);
    layout->addWidget(ProgressBar1, 2, 0, 1, 3);

    // Needs both date edits in place: SetPeriod reads DateEdit1 before it writes the two.
    SetPeriod(RatePeriodPreset::ThisMonth);
    if (parent)
        move(parent->geometry().center() - rect().center());
}

void TfmRateFromInet::buildPeriodMenu()
{
    PeriodMenu = new QMenu(this);
    // The number stays 0 for presets that need none. Preset and number are captured by value
    // because the action fires long after this method has returned.
    auto add = [this](QMenu *menu, const QString &text, RatePeriodPreset preset, int number = 0) {
        menu->addAction(text, this, [this, preset, number] { SetPeriod(preset, number); });
    };
    add(PeriodMenu, QStringLiteral("С начала года"), RatePeriodPreset::YearToDate);
    add(PeriodMenu, QStringLiteral("Эта неделя"), RatePeriodPreset::ThisWeek);
    add(PeriodMenu, QStringLiteral("Этот месяц"), RatePeriodPreset::ThisMonth);
    add(PeriodMenu, QStringLiteral("Этот квартал"), RatePeriodPreset::ThisQuarter);
    QMenu *months = PeriodMenu->addMenu(QStringLiteral("Месяц"));
    const QStringList monthNames = {
        QStringLiteral("Январь"),  QStringLiteral("Февраль"), QStringLiteral("Март"),
        QStringLiteral("Апрель"),  QStringLiteral("Май"),     QStringLiteral("Июнь"),
        QStringLiteral("Июль"),    QStringLiteral("Август"),  QStringLiteral("Сентябрь"),
        QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"),  QStringLiteral("Декабрь")};
    // Months count from 1 and the list from 0: month 3 takes monthNames.at(2), "Март", and passes
    // 3 to SetPeriod.
    for (int month = 1; month <= 12; ++month)
        add(months, monthNames.at(month - 1), RatePeriodPreset::Month, month);
    QMenu *quarters = PeriodMenu->addMenu(QStringLiteral("Квартал"));
    const QStringList quarterNames = {QStringLiteral("I   квартал"), QStringLiteral("II  квартал"),
                                      QStringLiteral("III квартал"), QStringLiteral("IV квартал")};
    for (int quarter = 1; quarter <= 4; ++quarter)
        add(quarters, quarterNames.at(quarter - 1), RatePeriodPreset::Quarter, quarter);
    PeriodMenu->addSeparator();
    add(PeriodMenu, QStringLiteral("Прошлый год"), RatePeriodPreset::LastYear);
}

void TfmRateFromInet::SetPeriod(RatePeriodPreset preset, int number)
{
    // Two names differ only in the first letter: SetPeriod takes a preset, setPeriod takes ready
    // dates. The start date now shown is an input of the rule, so read it before the edits are
    // overwritten.
    setPeriod(RateFromInetRules::presetPeriod(preset, number, QDate::currentDate(), DateEdit1->date()));
}

DatePeriod TfmRateFromInet::period() const
{
    return {DateEdit1->date(), DateEdit2->date()};
}

void TfmRateFromInet::setPeriod(const DatePeriod &period)
{
    DateEdit1->setDate(period.start);
    DateEdit2->setDate(period.end);
}

QString TfmRateFromInet::reversedPeriodMessage()
{
    return QStringLiteral("Начало периода позже его окончания! Укажите период заново.");
}

void TfmRateFromInet::btOkClick()
{
    const DatePeriod days = period();
    // Zero is the sign of a reversed period. Nothing has been requested yet, and the dialog stays
    // open with the dates as they were.
    const int count = RateFromInetRules::dayCount(days);
    if (count == 0) {
        msg::warning(reversedPeriodMessage());
        return;
    }

    RatesUpdater updater(m_dm, m_settings);
    bool answers = false;
    {
        // The inner block destroys the TPause before the question below can appear; the answer is
        // declared outside to outlive it.
        TPause pause(QStringLiteral("Соединение с сервером..."));
        answers = updater.download().answers(updater.source());
    }
    // The question comes up only when the service is silent, and Yes goes on to the download all
    // the same.
    if (!answers && msg::yesNo(tx::lg_QConnectInet()) != ui::PromptButton::Yes)
        return;

    ProgressBar1->setRange(0, count);
    ProgressBar1->setValue(0);
    // The callbacks hold the local updater by reference and so must not outlive this call. The bar
    // follows the number of days stored, so it stops short when the loop ends early.
    lastResult = RateFromInetRules::downloadDays(
        days, [&updater](const QDate &day) { return updater.DownloadRates(day); },
        [this](int stored) { ProgressBar1->setValue(stored); });
    updater.GetCurrencyFromInet();
    // Accepted whatever lastResult holds: a caller that needs to know how the days went must read
    // lastResult, not the dialog code.
    accept();
}
