/*
 * Turns a choice in the period menu into a pair of dates and walks such a period day by day. The
 * period from presetPeriod can go straight to downloadDays, which uses dayCount to tell whether it
 * holds any days. No state is kept between calls: today's date, the download and the progress
 * display all come from the caller.
 */
#include "RateFromInetRules.h"

namespace RateFromInetRules {

DatePeriod presetPeriod(RatePeriodPreset preset, int number, const QDate &today, const QDate &currentStart)
{
    const int year = today.year();
    const int startYear = currentStart.isValid() ? currentStart.year() : year;
    switch (preset) {
    case RatePeriodPreset::YearToDate:
        return {QDate(year, 1, 1), today};
    case RatePeriodPreset::ThisWeek: {
        QDate start = today;
        // Back over Tuesday to Saturday: Monday starts the week; a Sunday is
        // left as it is.
        while (start.dayOfWeek() >= Qt::Tuesday && start.dayOfWeek() <= Qt::Saturday)
            start = start.addDays(-1);
        return {start, today};
    }
    case RatePeriodPreset::ThisMonth:
        return {QDate(year, today.month(), 1), today};
    case RatePeriodPreset::ThisQuarter:
        // Integer division finds the quarter's first month: August gives 7 / 3 * 3 + 1 = 7, which
        // is July.
        return {QDate(year, (today.month() - 1) / 3 * 3 + 1, 1), today};
    case RatePeriodPreset::Month: {
        // Out-of-range numbers are clamped, so 0 gives January.
        const int month = qBound(1, number, 12);
        const QDate first(startYear, month, 1);
        // One month on and one day back gives the last day whatever the month's length, leap years
        // included.
        return {first, first.addMonths(1).addDays(-1)};
    }
    case RatePeriodPreset::Quarter: {
        const int quarter = qBound(1, number, 4);
        const QDate first(startYear, (quarter - 1) * 3 + 1, 1);
        return {first, first.addMonths(3).addDays(-1)};
    }
    case RatePeriodPreset::LastYear:
        return {QDate(year - 1, 1, 1), QDate(year - 1, 12, 31)};
    }
    return {today, today};
}

int dayCount(const DatePeriod &period)
{
    if (!period.start.isValid() || !period.end.isValid() || period.end < period.start)
        return 0;
    return int(period.start.daysTo(period.end)) + 1;
}

DownloadResult downloadDays(const DatePeriod &period, const std::function<bool(const QDate &)> &downloadDay,
                            const std::function<void(int)> &progress)
{
    DownloadResult result;
    // Invalid dates also count as 0 days and are refused here.
    if (dayCount(period) == 0) {
        result.refused = true;
        return result;
    }
    for (QDate day = period.start; day <= period.end; day = day.addDays(1)) {
        if (!downloadDay(day)) {
            result.failedDay = day;
            break;
        }
        ++result.storedDays;
        if (progress)
            progress(result.storedDays);
    }
    return result;
}

} // namespace RateFromInetRules
