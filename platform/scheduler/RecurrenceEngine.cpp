/*
 * Expands repetition rules into occurrences and translates rules between stored text, the dialog's
 * pattern and a description for the user. Occurrences are computed as floating keys, seconds of
 * wall-clock time without a zone, so a clock change does not shift a series; keys become QDateTime
 * or QDate only in the results. The other queries go through occurrenceKeys, which fills one
 * OccurrenceWindow either by simple date steps or, for rules those do not cover, through libical.
 * Both ways must give the same answer for days 29-31, for an UNTIL without a time and for
 * exclusions, so a change to one usually needs its match in the other.
 */
#include "RecurrenceEngine.h"

#include <QStringList>

#include <limits>

extern "C" {
#include <libical/ical.h>
}

namespace sched {

namespace {

// Occurrences ever expanded for one event and range: a guard against a rule
// that never reaches the range (it cannot happen with a sane rule, but an
// imported one is not ours).
constexpr int IterationGuard = 200000;

icaltimetype toIcal(const QDateTime &dt)
{
    icaltimetype t = icaltime_null_time();
    const QDate d = dt.date();
    const QTime tm = dt.time();
    t.year = d.year();
    t.month = d.month();
    t.day = d.day();
    t.hour = tm.hour();
    t.minute = tm.minute();
    t.second = tm.second();
    t.is_date = 0;
    return t;
}

// A trailing Z is cut off without any conversion: "20240510T120000Z" gives 12:00 as it stands, in
// keeping with the floating times used here. Eight characters are a date and give midnight, with
// `dateOnly` set so that the caller can choose another time of day. Other text gives an invalid
// value.
QDateTime parseStamp(const QString &value, bool *dateOnly = nullptr)
{
    QString v = value.trimmed();
    if (v.endsWith(QLatin1Char('Z')))
        v.chop(1);
    if (v.size() == 8) {
        if (dateOnly)
            *dateOnly = true;
        return QDateTime(QDate::fromString(v, QStringLiteral("yyyyMMdd")), QTime(0, 0));
    }
    if (dateOnly)
        *dateOnly = false;
    return QDateTime::fromString(v, QStringLiteral("yyyyMMdd'T'HHmmss"));
}

// The parts of a rule as an ordered list of NAME=VALUE.
QList<QPair<QString, QString>> ruleParts(const QString &rule)
{
    QList<QPair<QString, QString>> parts;
    for (const QString &part : rule.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int eq = part.indexOf(QLatin1Char('='));
        // An item without '=' is dropped silently here, whereas fastRule refuses the whole rule
        // for it.
        if (eq < 0)
            continue;
        // Names are upper-cased so that lookups can compare them exactly. Values keep their case,
        // so a caller has to fold it before comparing.
        parts.append({part.left(eq).trimmed().toUpper(), part.mid(eq + 1).trimmed()});
    }
    return parts;
}

// A missing part and a part with an empty value both give an empty string; hasPart tells them
// apart. Of repeated parts the first counts.
QString partValue(const QList<QPair<QString, QString>> &parts, const QString &name)
{
    for (const auto &p : parts) {
        if (p.first == name)
            return p.second;
    }
    return QString();
}

bool hasPart(const QList<QPair<QString, QString>> &parts, const QString &name)
{
    for (const auto &p : parts) {
        if (p.first == name)
            return true;
    }
    return false;
}

QString joinParts(const QList<QPair<QString, QString>> &parts)
{
    QStringList out;
    for (const auto &p : parts)
        out << p.first + QLatin1Char('=') + p.second;
    return out.join(QLatin1Char(';'));
}

// Replaces the value in place, so the order of the parts stays, and appends the part only when it
// is new.
void setPart(QList<QPair<QString, QString>> &parts, const QString &name, const QString &value)
{
    for (auto &p : parts) {
        if (p.first == name) {
            p.second = value;
            return;
        }
    }
    parts.append({name, value});
}

// The candidates for "this day or the month's last": 30 gives "28,29,30". Together with
// BYSETPOS=-1 the latest one the month has is chosen. The list starts at 28 because every month
// has that day.
QString lastDayList(int day)
{
    QStringList days;
    for (int d = 28; d <= day; ++d)
        days << QString::number(d);
    return days.join(QLatin1Char(','));
}

} // namespace

// ------------------------------------------------------------------ Recurrence

Recurrence Recurrence::parse(const QString &text)
{
    Recurrence r;
    if (text.isEmpty())
        return r;
    QString normal = text;
    // With CR turned into LF and empty pieces skipped, the three usual line endings split alike.
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = normal.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            // A bare rule ("FREQ=DAILY") is taken as the RRULE.
            if (line.startsWith(QLatin1String("FREQ="), Qt::CaseInsensitive))
                r.rule = line;
            continue;
        }
        // Parameters after ';' are cut from the name, so "EXDATE;VALUE=DATE:20240510" is found as
        // EXDATE. Whether an item is a date or a date-time is seen from its length in parseStamp.
        const QString name = line.left(colon).section(QLatin1Char(';'), 0, 0).trimmed().toUpper();
        const QString value = line.mid(colon + 1).trimmed();
        // A later RRULE replaces an earlier one, while the items of several EXDATE lines add up.
        if (name == QLatin1String("RRULE")) {
            r.rule = value;
        } else if (name == QLatin1String("EXDATE")) {
            for (const QString &item : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const QDateTime dt = parseStamp(item);
                // An unreadable exclusion is skipped on its own; the rule and the other exclusions
                // remain.
                if (dt.isValid())
                    r.exdates.append(dt);
            }
        }
    }
    return r;
}

QString Recurrence::toText(bool allDay) const
{
    if (isEmpty())
        return QString();
    // Produces the form that parse() reads back, such as "RRULE:FREQ=DAILY", a line break and
    // "EXDATE;VALUE=DATE:20240510,20240512" for an all-day event.
    QString text = QStringLiteral("RRULE:") + rule.trimmed();
    if (!exdates.isEmpty()) {
        QStringList items;
        for (const QDateTime &dt : exdates)
            items << (allDay ? dt.date().toString(QStringLiteral("yyyyMMdd"))
                             : dt.toString(QStringLiteral("yyyyMMdd'T'HHmmss")));
        text += allDay ? QStringLiteral("\nEXDATE;VALUE=DATE:") : QStringLiteral("\nEXDATE:");
        text += items.join(QLatin1Char(','));
    }
    return text;
}

namespace {

// A floating time names a wall-clock moment; one that falls into the hour
// the clocks skip is still a moment of the series (QDateTime calls it
// invalid, but keeps its date and time).
bool hasWallClock(const QDateTime &dt)
{
    return dt.date().isValid() && dt.time().isValid();
}

} // namespace

// Zero stands for a missing finish, for one before the start and for a true point in time;
// keyOverlaps has a separate test for that case.
qint64 EventTiming::durationSecs() const
{
    if (!hasWallClock(start) || !hasWallClock(finish))
        return 0;
    // Floating times: the wall-clock difference, whatever the zone does.
    return qMax<qint64>(0, floatingKey(finish) - floatingKey(start));
}

// Each day counts exactly 86400 seconds, whatever the clocks do. 1 January 1970 is Julian day
// 2440588, so 02:30 on it is 2440588 * 86400 + 9000. Dividing a key by 86400 therefore gives back
// the day, which much of the code below relies on.
qint64 floatingKey(const QDateTime &dt)
{
    return dt.date().toJulianDay() * 86400 + dt.time().msecsSinceStartOfDay() / 1000;
}

namespace {

QDateTime wallClock(qint64 key)
{
    // Rounds down for negative keys as well, where plain division would round towards zero: key -1
    // is second 86399 of day -1.
    const qint64 day = key >= 0 ? key / 86400 : (key - 86399) / 86400;
    return QDateTime(QDate::fromJulianDay(day),
                     QTime::fromMSecsSinceStartOfDay(int(key - day * 86400) * 1000));
}

} // namespace

QDateTime fromFloatingKey(qint64 key)
{
    QDateTime local = wallClock(key);
    // A time the clocks skip (02:30 on the night they go forward) does not
    // exist: the occurrence is shown once, at the first minute after the
    // gap. A time the clocks pass twice is one key and so one occurrence.
    const qint64 minute = key - ((key % 60) + 60) % 60;
    // The search moves in whole minutes from the start of the key's minute. With a gap from 02:00
    // to 03:00, 02:30:15 begins at 02:30 and stops after 30 steps at 03:00:00. The limit of one
    // day ends the loop for a key that never becomes valid.
    for (int minutes = 1; !local.isValid() && minutes <= 24 * 60; ++minutes)
        local = wallClock(minute + minutes * 60);
    return local;
}

// ------------------------------------------------------------------ engine

QString RecurrenceEngine::expandedRule(const QString &rule, const QDateTime &start)
{
    // iCalendar skips a month that lacks the wanted day; here such an occurrence moves to the
    // month's last day instead. The rule is rewritten so that libical does this, matching what
    // clampedDate does for the fast way.
    QList<QPair<QString, QString>> parts = ruleParts(rule);
    const QString freq = partValue(parts, QStringLiteral("FREQ")).toUpper();
    // Such a rule already chooses its days in another way, and adding a BYSETPOS would change what
    // it means.
    if (hasPart(parts, QStringLiteral("BYSETPOS")) || hasPart(parts, QStringLiteral("BYDAY")))
        return joinParts(parts);
    const QString monthDay = partValue(parts, QStringLiteral("BYMONTHDAY"));
    bool single = true;
    // A list such as "1,15" is no number, so toInt clears `single` and the rule stays as it is.
    int day = monthDay.isEmpty() ? start.date().day() : monthDay.toInt(&single);
    if (!single)
        return joinParts(parts);
    if (freq == QLatin1String("MONTHLY") && day >= 29 && day <= 31) {
        // Day 31 becomes BYMONTHDAY=28,29,30,31 with BYSETPOS=-1: April offers 28 to 30 and gives
        // the 30th, February of a common year gives the 28th.
        setPart(parts, QStringLiteral("BYMONTHDAY"), lastDayList(day));
        setPart(parts, QStringLiteral("BYSETPOS"), QStringLiteral("-1"));
    } else if (freq == QLatin1String("YEARLY") && day == 29) {
        const QString month = partValue(parts, QStringLiteral("BYMONTH"));
        const int m = month.isEmpty() ? start.date().month() : month.toInt();
        if (m == 2) {
            // BYMONTH is written even when it came from the start date, since a yearly rule with
            // BYMONTHDAY alone would apply to each month. The result is 29 February in 2024 and 28
            // February in 2025.
            setPart(parts, QStringLiteral("BYMONTH"), QStringLiteral("2"));
            setPart(parts, QStringLiteral("BYMONTHDAY"), QStringLiteral("28,29"));
            setPart(parts, QStringLiteral("BYSETPOS"), QStringLiteral("-1"));
        }
    }
    return joinParts(parts);
}

bool RecurrenceEngine::isValidRule(const QString &rule)
{
    // A blank rule is valid: it means that the event does not repeat.
    if (rule.trimmed().isEmpty())
        return true;
    const QByteArray utf8 = rule.trimmed().toUtf8();
    // libical reports trouble through an error code that outlives the call. It is cleared first,
    // so that only this rule is judged, and again afterwards, so that no later check sees a
    // leftover.
    icalerror_clear_errno();
    const icalrecurrencetype r = icalrecurrencetype_from_string(utf8.constData());
    const bool ok = r.freq != ICAL_NO_RECURRENCE && icalerrno == ICAL_NO_ERROR;
    icalerror_clear_errno();
    return ok;
}

bool RecurrenceEngine::isSubDailyRule(const QString &rule)
{
    for (const auto &[name, value] : ruleParts(rule)) {
        if (name == QLatin1String("FREQ")) {
            const QString freq = value.toUpper();
            if (freq == QLatin1String("SECONDLY") || freq == QLatin1String("MINUTELY") ||
                freq == QLatin1String("HOURLY"))
                return true;
        } else if ((name == QLatin1String("BYHOUR") || name == QLatin1String("BYMINUTE") ||
                    name == QLatin1String("BYSECOND")) &&
                   value.contains(QLatin1Char(','))) {
            // A list gives several starts on one day: BYHOUR=9,15 counts as sub-daily, BYHOUR=9
            // does not.
            return true;
        }
    }
    return false;
}

namespace {

// The rules the recurrence dialog offers, expanded by simple date steps:
// libical builds and normalises a full date-time for every candidate and
// costs too much for the minute's reminder check over many events. Any
// other rule goes to libical.
struct FastRule {
    enum Freq { Daily, Weekly, Monthly, Yearly } freq = Daily;
    int interval = 1;
    bool weekdaysOnly = false; // daily, Monday to Friday
    QList<int> weekdays;       // weekly, 1..7 sorted
    // Used by monthly and yearly rules; settle() takes it from the event's start when the rule
    // names no day.
    int monthDay = 1;
    int month = 1;
    int count = 0;     // 0: no count
    qint64 until = -1; // floating key; -1: none
};

// The position plus one is the weekday as Qt numbers it, 1 for Monday, so the order must stay.
const char *const WeekdayCodes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

// The weekday of an iCalendar code, 1 (MO) to 7 (SU); 0 for another text.
int weekdayOfCode(const QString &code)
{
    for (int i = 0; i < 7; ++i) {
        if (code.compare(QLatin1String(WeekdayCodes[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return 0;
}

// A rule read part by part, then settled against the event's first day.
struct FastRuleReading {
    // The has... flags record that the rule named a part. The value alone cannot show it, as the
    // defaults of 1 are valid days and months.
    FastRule f;
    bool hasMonthDay = false;
    bool hasMonth = false;
    bool hasDays = false;
    QList<int> days;

    // False for a part the fast way does not take.
    bool readPart(const QString &name, const QString &value)
    {
        bool ok = true;
        if (name == QLatin1String("FREQ")) {
            if (value == QLatin1String("DAILY"))
                f.freq = FastRule::Daily;
            else if (value == QLatin1String("WEEKLY"))
                f.freq = FastRule::Weekly;
            else if (value == QLatin1String("MONTHLY"))
                f.freq = FastRule::Monthly;
            else if (value == QLatin1String("YEARLY"))
                f.freq = FastRule::Yearly;
            else
                return false;
        } else if (name == QLatin1String("INTERVAL")) {
            f.interval = value.toInt(&ok);
            // forEachDay divides by the interval, so zero must not get through.
            return ok && f.interval >= 1;
        } else if (name == QLatin1String("COUNT")) {
            f.count = value.toInt(&ok);
            return ok && f.count >= 1;
        } else if (name == QLatin1String("UNTIL")) {
            bool dateOnly = false;
            const QDateTime until = parseStamp(value, &dateOnly);
            if (!until.isValid())
                return false;
            // An UNTIL without a time includes its whole day: 20240510 becomes 23:59:59 on 10 May.
            // libicalOccurrences extends its own UNTIL in the same way.
            f.until = floatingKey(dateOnly ? QDateTime(until.date(), QTime(23, 59, 59)) : until);
        } else if (name == QLatin1String("BYDAY")) {
            hasDays = true;
            for (const QString &code : value.split(QLatin1Char(','))) {
                // Codes with a number, such as "2MO" or "-1FR", give 0 here and send the rule to
                // libical.
                const int d = weekdayOfCode(code.trimmed());
                if (d == 0)
                    return false;
                // A weekday listed twice would otherwise be visited twice in a week, giving double
                // occurrences and using up COUNT too early.
                if (!days.contains(d))
                    days << d;
            }
        } else if (name == QLatin1String("BYMONTHDAY")) {
            hasMonthDay = true;
            f.monthDay = value.toInt(&ok);
            return ok && f.monthDay >= 1 && f.monthDay <= 31;
        } else if (name == QLatin1String("BYMONTH")) {
            hasMonth = true;
            f.month = value.toInt(&ok);
            return ok && f.month >= 1 && f.month <= 12;
        } else if (name == QLatin1String("WKST")) {
            // forEachDay starts its weeks on Monday. Another week start changes which weeks belong
            // together when the interval is above 1, so only MO is accepted.
            return value == QLatin1String("MO");
        } else {
            return false;
        }
        return true;
    }

    // False for a combination of parts the fast way does not take.
    bool settle(const QDate &startDate)
    {
        // The weekly steps have to visit days in ascending order, and the comparison with Monday
        // to Friday below needs sorted days as well.
        std::sort(days.begin(), days.end());
        switch (f.freq) {
        case FastRule::Daily:
            if (hasMonthDay || hasMonth)
                return false;
            if (hasDays) {
                // Only Monday to Friday at interval 1 has a fast form; with a longer interval, the
                // weekday filter would have to apply to every n-th day.
                if (days != QList<int>{1, 2, 3, 4, 5} || f.interval != 1)
                    return false;
                f.weekdaysOnly = true;
            }
            break;
        case FastRule::Weekly:
            if (hasMonthDay || hasMonth)
                return false;
            f.weekdays = hasDays ? days : QList<int>{startDate.dayOfWeek()};
            break;
        case FastRule::Monthly:
            if (hasDays || hasMonth)
                return false;
            if (!hasMonthDay)
                f.monthDay = startDate.day();
            break;
        case FastRule::Yearly:
            if (hasDays)
                return false;
            if (!hasMonth)
                f.month = startDate.month();
            if (!hasMonthDay)
                f.monthDay = startDate.day();
            // Only 29 February is moved; another day a month lacks is libical's.
            if (f.monthDay > QDate(2001, f.month, 1).daysInMonth() && !(f.month == 2 && f.monthDay == 29))
                return false;
            break;
        }
        return true;
    }
};

// An empty result means "leave it to libical", not that the rule is wrong. A single part that is
// not understood is enough for that, as ignoring it would give wrong dates.
std::optional<FastRule> fastRule(const QString &rule, const QDate &startDate)
{
    FastRuleReading reading;
    for (const QString &part : rule.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            return std::nullopt;
        const QString name = part.left(eq).trimmed().toUpper();
        const QString value = part.mid(eq + 1).trimmed().toUpper();
        if (!reading.readPart(name, value))
            return std::nullopt;
    }
    if (!reading.settle(startDate))
        return std::nullopt;
    return reading.f;
}

// Days 29-31 fall on a shorter month's last day.
QDate clampedDate(int year, int month, int day)
{
    const QDate first(year, month, 1);
    return QDate(year, month, qMin(day, first.daysInMonth()));
}

// Months on one continuous scale, so that steps cross years by plain addition: December 2024 is
// 2024 * 12 + 11 = 24299. Dividing by 12 gives the year back, and the remainder plus 1 the month.
int monthIndex(const QDate &d)
{
    return d.year() * 12 + d.month() - 1;
}

// Calls `visit(candidateDay)` for the rule's days on or after `startDay`, in
// order, beginning near `lowerDay` (or at the start when counting) until
// emit answers false.
template <typename Visit>
void forEachDay(const FastRule &f, const QDate &startDay, QDate lowerDay, Visit &&visit)
{
    constexpr int Guard = 200000;
    // COUNT includes the occurrences before the range, so a counted series has to be walked from
    // its start. The guard limits the number of steps, not the number of days visited.
    if (f.count > 0 || lowerDay < startDay)
        lowerDay = startDay;
    const qint64 start = startDay.toJulianDay();
    const qint64 lower = lowerDay.toJulianDay();
    switch (f.freq) {
    case FastRule::Daily:
        if (f.weekdaysOnly) {
            for (qint64 d = lower, i = 0; i < Guard; ++d, ++i) {
                const QDate day = QDate::fromJulianDay(d);
                if (day.dayOfWeek() <= 5 && !visit(day))
                    return;
            }
        } else {
            // Rounds up to the first step on or after `lower`. With an interval of 3 and a lower
            // bound 7 days after the start, k is (7 + 2) / 3 = 3, which is day 9 of the series.
            qint64 k = (lower - start + f.interval - 1) / f.interval;
            for (int i = 0; i < Guard; ++i, ++k) {
                if (!visit(QDate::fromJulianDay(start + k * f.interval)))
                    return;
            }
        }
        return;
    case FastRule::Weekly: {
        // Periods are counted from the Monday of the start's week, so "every 2 weeks" keeps the
        // same weeks whichever weekday the event starts on.
        const qint64 week0 = start - (startDay.dayOfWeek() - 1);
        const qint64 period = 7LL * f.interval;
        // Rounds down to the period that holds `lower`, so a few days before it may be visited;
        // the caller tests each day against the range anyway.
        qint64 p = (lower - week0) / period;
        for (int i = 0; i < Guard; ++i, ++p) {
            const qint64 weekStart = week0 + p * period;
            for (int wd : f.weekdays) {
                const qint64 d = weekStart + wd - 1;
                // Weekdays of the first week that lie before the start are no occurrences: a
                // series of Mondays and Fridays starting on a Wednesday begins with that Friday.
                if (d >= start && !visit(QDate::fromJulianDay(d)))
                    return;
            }
        }
        return;
    }
    case FastRule::Monthly: {
        const int m0 = monthIndex(startDay);
        // Rounds down, so the walk may begin before `lowerDay` but does not skip a month of the
        // series.
        int k = qMax(0, (monthIndex(lowerDay) - m0) / f.interval);
        for (int i = 0; i < Guard; ++i, ++k) {
            const int m = m0 + k * f.interval;
            const QDate day = clampedDate(m / 12, m % 12 + 1, f.monthDay);
            // The first month's day may lie before the start: a start on the 15th with
            // BYMONTHDAY=10 begins in the next month of the series.
            if (day >= startDay && !visit(day))
                return;
        }
        return;
    }
    case FastRule::Yearly: {
        int k = qMax(0, (lowerDay.year() - startDay.year()) / f.interval);
        for (int i = 0; i < Guard; ++i, ++k) {
            // Clamping is done anew from monthDay each year, so a 29 February moved to the 28th
            // returns to the 29th in the next leap year.
            const QDate day = clampedDate(startDay.year() + k * f.interval, f.month, f.monthDay);
            if (day >= startDay && !visit(day))
                return;
        }
        return;
    }
    }
}

// Both spans are half-open: an occurrence that ends exactly at `from` or starts exactly at `to`
// lies outside. One without length has no span to overlap with, so its start has to lie in the
// range.
bool keyOverlaps(qint64 s, qint64 duration, qint64 from, qint64 to)
{
    if (duration <= 0)
        return from <= s && s < to;
    return s < to && s + duration > from;
}

// What occurrenceKeys gathers: the occurrences of one event that overlap
// [from, to), its exclusions left out, up to `limit` (negative: no limit).
struct OccurrenceWindow {
    // Only a reference is kept, so the event must outlive the window. It has to remain the first
    // member: `duration` and `start` below are computed from it, and members are initialised in
    // the order of declaration.
    const EventTiming &event;
    qint64 from;
    qint64 to;
    int limit;
    qint64 duration = event.durationSecs();
    qint64 start = floatingKey(event.start);
    // Floating keys; occurrenceKeys fills them before either way of expansion runs.
    QList<qint64> excluded;
    QList<qint64> out;

    OccurrenceWindow(const EventTiming &event, qint64 from, qint64 to, int limit)
        : event(event), from(from), to(to), limit(limit)
    {
    }

    bool overlaps(qint64 s) const { return keyOverlaps(s, duration, from, to); }
    bool full() const { return limit > 0 && out.size() >= limit; }

    void accept(qint64 s)
    {
        // A date-only exclusion of an all-day event removes that day.
        for (qint64 ex : excluded) {
            // Dividing by 86400 compares just the days, so an all-day exclusion matches whatever
            // time of day it carries. A timed event needs the exact second.
            if (ex == s || (event.allDay && ex / 86400 == s / 86400))
                return;
        }
        out.append(s);
    }
};

void fastOccurrences(OccurrenceWindow &window, const FastRule &fast)
{
    const EventTiming &event = window.event;
    // Seconds since midnight of the event's start, added to each visited day; this keeps the
    // wall-clock time of the series.
    const qint64 timeOfDay = window.start - event.start.date().toJulianDay() * 86400;
    // An occurrence that began up to one duration before `from` can still reach into the range, so
    // the walk begins that much earlier.
    const qint64 lowerKey = window.from - window.duration;
    int counted = 0;
    forEachDay(fast, event.start.date(), fromFloatingKey(qMax(lowerKey, window.start)).date(),
               [&](const QDate &day) {
                   const qint64 s = day.toJulianDay() * 86400 + timeOfDay;
                   if (fast.until >= 0 && s > fast.until)
                       return false;
                   // Counted before the range and the exclusions are looked at, so an excluded
                   // occurrence uses up its place: COUNT=5 with one exclusion leaves four.
                   if (fast.count > 0 && ++counted > fast.count)
                       return false;
                   // The days come in ascending order with one time of day, so nothing after this
                   // one can lie in the range.
                   if (s >= window.to)
                       return false;
                   if (window.overlaps(s)) {
                       window.accept(s);
                       if (window.full())
                           return false;
                   }
                   return true;
               });
}

void libicalOccurrences(OccurrenceWindow &window, const QString &ruleText)
{
    const QByteArray rule = RecurrenceEngine::expandedRule(ruleText, window.event.start).toUtf8();
    icalerror_clear_errno();
    icalrecurrencetype r = icalrecurrencetype_from_string(rule.constData());
    if (r.freq == ICAL_NO_RECURRENCE || icalerrno != ICAL_NO_ERROR) {
        icalerror_clear_errno();
        // A rule we cannot read leaves the event a single one.
        if (window.overlaps(window.start))
            window.out.append(window.start);
        return;
    }
    // UNTIL compares with floating times: drop a zone mark it may carry.
    if (!icaltime_is_null_time(r.until)) {
        r.until.zone = nullptr;
        // Has to agree with FastRuleReading::readPart, where an UNTIL without a time also lasts to
        // 23:59:59.
        if (r.until.is_date) {
            r.until.is_date = 0;
            r.until.hour = 23;
            r.until.minute = 59;
            r.until.second = 59;
        }
    }
    icalrecur_iterator *it = icalrecur_iterator_new(r, toIcal(window.event.start));
    if (!it) {
        icalerror_clear_errno();
        return;
    }
    // Skipping ahead keeps long-running series cheap; COUNT needs the whole
    // series counted from its start.
    const qint64 earliest = window.from - window.duration - 86400;
    if (r.count == 0 && earliest > window.start)
        icalrecur_iterator_set_start(it, toIcal(fromFloatingKey(earliest)));
    for (int guard = 0; guard < IterationGuard; ++guard) {
        const icaltimetype t = icalrecur_iterator_next(it);
        if (icaltime_is_null_time(t))
            break;
        // The same formula as floatingKey, taken straight from the fields so that no QDateTime
        // with its zone rules comes in between.
        const qint64 s = QDate(t.year, t.month, t.day).toJulianDay() * 86400 +
                         (t.is_date ? 0 : t.hour * 3600 + t.minute * 60 + t.second);
        if (s >= window.to)
            break;
        if (!window.overlaps(s))
            continue;
        window.accept(s);
        if (window.full())
            break;
    }
    // The loop above leaves only by break, so that this line is reached and the iterator is freed.
    icalrecur_iterator_free(it);
    icalerror_clear_errno();
}

} // namespace

QList<qint64> RecurrenceEngine::occurrenceKeys(const EventTiming &event, qint64 from, qint64 to, int limit)
{
    // A limit of 0 asks for nothing, and a negative one means that the caller sets none; the day
    // bound below then becomes the limit.
    if (!hasWallClock(event.start) || from >= to || limit == 0)
        return {};
    const Recurrence recurrence = Recurrence::parse(event.recurrence);
    // One start a day of the range (and of the event's length before it) is
    // all a day-based rule can give: the bound keeps a stored rule that is
    // not one from filling a view with thousands of rows.
    const qint64 dayBound = (to - from + event.durationSecs()) / 86400 + 2;
    // For a range of one day and an event of one hour the bound is 90000 / 86400 + 2 = 3.
    if (limit < 0 || limit > dayBound)
        limit = int(qMin<qint64>(dayBound, std::numeric_limits<int>::max()));
    OccurrenceWindow window(event, from, to, limit);
    // These cases need no expansion: without a usable rule only the event's own start counts, and
    // a series that starts at or after `to` has nothing in the range. Exclusions are not applied
    // here.
    if (recurrence.isEmpty() || window.start >= to || RecurrenceEngine::isSubDailyRule(recurrence.rule)) {
        if (window.overlaps(window.start))
            window.out.append(window.start);
        return window.out;
    }
    for (const QDateTime &ex : recurrence.exdates)
        window.excluded << floatingKey(ex);
    if (const std::optional<FastRule> fast = fastRule(recurrence.rule, event.start.date()))
        fastOccurrences(window, *fast);
    else
        libicalOccurrences(window, recurrence.rule);
    return window.out;
}

QList<QDateTime> RecurrenceEngine::occurrences(const EventTiming &event, const QDateTime &from,
                                               const QDateTime &to, int limit)
{
    QList<QDateTime> out;
    if (!from.isValid() || !to.isValid())
        return out;
    for (qint64 key : occurrenceKeys(event, floatingKey(from), floatingKey(to), limit))
        out.append(fromFloatingKey(key));
    return out;
}

// A limit of 1 ends the expansion at the first occurrence that is not excluded, so the question
// stays cheap even for a long range.
bool RecurrenceEngine::occursIn(const EventTiming &event, const QDateTime &from, const QDateTime &to)
{
    return !occurrenceKeys(event, floatingKey(from), floatingKey(to), 1).isEmpty();
}

QList<QDate> RecurrenceEngine::occurrenceDays(const EventTiming &event, const QDate &firstDay,
                                              const QDate &endDay)
{
    QList<QDate> days;
    if (!firstDay.isValid() || !(firstDay < endDay))
        return days;
    // The range covers `firstDay` up to but not including `endDay`. Since keys are 86400 times the
    // day plus seconds, days and keys convert by plain multiplication and division.
    const qint64 first = firstDay.toJulianDay();
    const qint64 end = endDay.toJulianDay();
    const qint64 duration = event.durationSecs();
    QList<qint64> jds;
    for (qint64 s : occurrenceKeys(event, first * 86400, end * 86400)) {
        // The last day the occurrence reaches into (an end at midnight does
        // not reach the next day).
        const qint64 lastKey = duration > 0 ? s + duration - 1 : s;
        // An occurrence from 22:00 on the 10th to 02:00 on the 12th marks the 10th, 11th and 12th.
        // Days outside the asked range are cut off, as the occurrence may begin before it or end
        // after it.
        for (qint64 d = qMax(s / 86400, first); d <= qMin(lastKey / 86400, end - 1); ++d)
            jds.append(d);
    }
    // Long occurrences can overlap: a daily event lasting two days marks most days twice and not
    // in ascending order, so the days are sorted before the duplicates go.
    std::sort(jds.begin(), jds.end());
    jds.erase(std::unique(jds.begin(), jds.end()), jds.end());
    days.reserve(jds.size());
    for (qint64 d : jds)
        days.append(QDate::fromJulianDay(d));
    return days;
}

std::optional<QDate> RecurrenceEngine::firstDayWithOccurrence(const EventTiming &event, const QDate &firstDay,
                                                              int days)
{
    if (days <= 0 || !firstDay.isValid())
        return std::nullopt;
    const qint64 first = firstDay.toJulianDay();
    const QList<qint64> found = occurrenceKeys(event, first * 86400, (first + days) * 86400, 1);
    if (found.isEmpty())
        return std::nullopt;
    // An occurrence that began before `firstDay` and still runs into it is reported as `firstDay`,
    // so the answer lies inside the asked range.
    return QDate::fromJulianDay(qMax(found.constFirst() / 86400, first));
}

// ------------------------------------------------------------------ pattern

QString RecurrencePattern::toRule() const
{
    QList<QPair<QString, QString>> parts;
    // Indexed by the value of `frequency`, so the order has to follow the Frequency enumeration.
    static const char *const Freqs[] = {"DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
    parts.append({QStringLiteral("FREQ"), QLatin1String(Freqs[int(frequency)])});
    // The weekday form leaves the interval out; fastRule accepts Monday to Friday only without a
    // longer one.
    if (frequency == Frequency::Daily && everyWeekday) {
        parts.append({QStringLiteral("BYDAY"), QStringLiteral("MO,TU,WE,TH,FR")});
    } else if (interval > 1) {
        parts.append({QStringLiteral("INTERVAL"), QString::number(interval)});
    }
    if (frequency == Frequency::Weekly && !weekdays.isEmpty()) {
        // Sorted and without duplicates, so that equal choices give equal rule text. Numbers
        // outside 1 to 7 are dropped, as they would index past the codes.
        QList<int> sorted = weekdays;
        std::sort(sorted.begin(), sorted.end());
        QStringList codes;
        for (int d : sorted) {
            if (d >= 1 && d <= 7 && !codes.contains(QLatin1String(WeekdayCodes[d - 1])))
                codes << QLatin1String(WeekdayCodes[d - 1]);
        }
        parts.append({QStringLiteral("BYDAY"), codes.join(QLatin1Char(','))});
    }
    if (frequency == Frequency::Yearly)
        parts.append({QStringLiteral("BYMONTH"), QString::number(qBound(1, month, 12))});
    // Day 31 is accepted for any month here; shorter months are dealt with when the rule is
    // expanded.
    if (frequency == Frequency::Monthly || frequency == Frequency::Yearly)
        parts.append({QStringLiteral("BYMONTHDAY"), QString::number(qBound(1, monthDay, 31))});
    // A rule ends by count or by date, not both. The date is written with 23:59:59 so that a timed
    // occurrence on the last day still belongs to the series; an invalid date writes no end at
    // all.
    if (end == End::Count)
        parts.append({QStringLiteral("COUNT"), QString::number(qMax(1, count))});
    else if (end == End::Until && until.isValid())
        parts.append({QStringLiteral("UNTIL"),
                      until.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("T235959")});
    return joinParts(parts);
}

std::optional<RecurrencePattern> RecurrencePattern::fromRule(const QString &rule, const QDate &start)
{
    const auto parts = ruleParts(rule);
    // What the rule leaves unsaid (the month of a monthly rule, the weekday
    // of a daily one) is the start's, as the expansion takes it, so that
    // switching the frequency in the dialog lands on the event's own day.
    RecurrencePattern p = start.isValid() ? defaultsFor(start) : RecurrencePattern();
    // The frequency is settled before the loop because the parts may come in any order and the
    // checks of BYDAY, BYMONTHDAY and BYMONTH depend on it.
    const QString freq = partValue(parts, QStringLiteral("FREQ")).toUpper();
    if (freq == QLatin1String("DAILY"))
        p.frequency = Frequency::Daily;
    else if (freq == QLatin1String("WEEKLY"))
        p.frequency = Frequency::Weekly;
    else if (freq == QLatin1String("MONTHLY"))
        p.frequency = Frequency::Monthly;
    else if (freq == QLatin1String("YEARLY"))
        p.frequency = Frequency::Yearly;
    else
        return std::nullopt;
    for (const auto &[name, value] : parts) {
        if (name == QLatin1String("FREQ") || name == QLatin1String("WKST")) {
            continue;
        } else if (name == QLatin1String("INTERVAL")) {
            // Text that is no number gives 0 and so becomes an interval of 1.
            p.interval = qMax(1, value.toInt());
        } else if (name == QLatin1String("BYDAY")) {
            QList<int> days;
            for (const QString &code : value.split(QLatin1Char(','))) {
                const int d = weekdayOfCode(code);
                if (d == 0)
                    return std::nullopt; // "2MO", "-1FR": not offered by the dialog
                days << d;
            }
            if (p.frequency == Frequency::Daily) {
                if (days != QList<int>{1, 2, 3, 4, 5})
                    return std::nullopt;
                p.everyWeekday = true;
            } else if (p.frequency == Frequency::Weekly) {
                p.weekdays = days;
            } else {
                return std::nullopt;
            }
        } else if (name == QLatin1String("BYMONTHDAY")) {
            bool ok = false;
            p.monthDay = value.toInt(&ok);
            if (!ok || p.monthDay < 1 || p.monthDay > 31 ||
                (p.frequency != Frequency::Monthly && p.frequency != Frequency::Yearly))
                return std::nullopt;
        } else if (name == QLatin1String("BYMONTH")) {
            bool ok = false;
            p.month = value.toInt(&ok);
            if (!ok || p.frequency != Frequency::Yearly)
                return std::nullopt;
        } else if (name == QLatin1String("COUNT")) {
            p.end = End::Count;
            p.count = qMax(1, value.toInt());
        } else if (name == QLatin1String("UNTIL")) {
            p.end = End::Until;
            // Only the date is kept, as toRule() writes the end of that day again.
            p.until = parseStamp(value).date();
        } else {
            // A part the pattern has no field for would be lost when toRule() writes the rule
            // again, so the whole rule is refused instead.
            return std::nullopt;
        }
    }
    return p;
}

// Fills the fields of every frequency, not just the monthly one it selects, so a later switch
// finds sensible values. An invalid start gives Monday, day 1 and January, with an end date one
// year from today.
RecurrencePattern RecurrencePattern::defaultsFor(const QDate &start)
{
    RecurrencePattern p;
    p.frequency = Frequency::Monthly;
    p.weekdays = {start.isValid() ? start.dayOfWeek() : 1};
    p.monthDay = start.isValid() ? start.day() : 1;
    p.month = start.isValid() ? start.month() : 1;
    p.until = start.isValid() ? start.addYears(1) : QDate::currentDate().addYears(1);
    return p;
}

QString RecurrencePattern::describe(const QString &rule)
{
    if (rule.trimmed().isEmpty())
        return QStringLiteral("Не повторяется");
    const auto pattern = fromRule(rule);
    // A rule the pattern cannot express is shown as its raw text instead of a wrong or partial
    // description.
    if (!pattern)
        return rule;
    const RecurrencePattern &p = *pattern;
    static const char *const Days[] = {"пн", "вт", "ср", "чт", "пт", "сб", "вс"};
    QString text;
    switch (p.frequency) {
    case Frequency::Daily:
        text = p.everyWeekday ? QStringLiteral("По рабочим дням")
                              : (p.interval > 1 ? QStringLiteral("Каждые %1 дн.").arg(p.interval)
                                                : QStringLiteral("Ежедневно"));
        break;
    case Frequency::Weekly: {
        QStringList names;
        for (int d : p.weekdays)
            names << QString::fromUtf8(Days[qBound(1, d, 7) - 1]);
        text = (p.interval > 1 ? QStringLiteral("Каждые %1 нед.").arg(p.interval)
                               : QStringLiteral("Еженедельно"));
        if (!names.isEmpty())
            text += QStringLiteral(": ") + names.join(QStringLiteral(", "));
        break;
    }
    case Frequency::Monthly:
        text = (p.interval > 1 ? QStringLiteral("Каждые %1 мес.").arg(p.interval)
                               : QStringLiteral("Ежемесячно")) +
               QStringLiteral(", %1 числа").arg(p.monthDay);
        break;
    case Frequency::Yearly:
        // Day and month are padded to two digits: 5 March is shown as "05.03".
        text = QStringLiteral("Ежегодно, %1.%2")
                   .arg(p.monthDay, 2, 10, QLatin1Char('0'))
                   .arg(p.month, 2, 10, QLatin1Char('0'));
        break;
    }
    if (p.end == End::Count)
        text += QStringLiteral(", %1 раз").arg(p.count);
    else if (p.end == End::Until)
        text += QStringLiteral(", до %1").arg(p.until.toString(QStringLiteral("dd.MM.yyyy")));
    return text;
}

} // namespace sched
