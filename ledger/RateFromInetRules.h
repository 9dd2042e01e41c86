#pragma once
// The rules of the rates download for a period: the period menu's presets
// and the day-by-day download, without the dialog.
//
//     DatePeriod period = RateFromInetRules::presetPeriod(RatePeriodPreset::ThisMonth, 0, today, start);
//     auto result = RateFromInetRules::downloadDays(period, [&](QDate d) { return updater.DownloadRates(d);
//     },
//                                                   [&](int done) { bar->setValue(done); });
#include <QDate>
#include <functional>

struct DatePeriod {
    QDate start;
    QDate end;
    bool operator==(const DatePeriod &) const = default;
};

enum class RatePeriodPreset {
    YearToDate,  // "С начала года"
    ThisWeek,    // "Эта неделя"
    ThisMonth,   // "Этот месяц"
    ThisQuarter, // "Этот квартал"
    Month,       // "Январь" ... "Декабрь": number 1..12
    Quarter,     // "I   квартал" ... "IV квартал": number 1..4
    LastYear     // "Прошлый год"
};

namespace RateFromInetRules {

// The period a menu item gives on `today`. A month or a quarter is taken in
// the year of `currentStart` (the start the dialog shows), not of today.
// "Эта неделя" starts on Monday; on a Sunday it is that Sunday alone.
DatePeriod presetPeriod(RatePeriodPreset preset, int number, const QDate &today, const QDate &currentStart);

// Days from start to end, both counted; 0 when the end lies before the start.
int dayCount(const DatePeriod &period);

struct DownloadResult {
    bool refused = false; // the end lies before the start: nothing was asked for
    int storedDays = 0;   // days downloaded, in date order
    QDate failedDay;      // the first day that failed (invalid when none)
};

// Downloads day by day from start to end, both included, stopping at the
// first day `downloadDay` answers false for. `progress` hears the number of
// days stored after each one.
DownloadResult downloadDays(const DatePeriod &period, const std::function<bool(const QDate &)> &downloadDay,
                            const std::function<void(int)> &progress = {});

} // namespace RateFromInetRules
