#include "RecurrenceEngine.h"

#include <QRegularExpression>
#include <QStringList>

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

QDateTime fromIcal(const icaltimetype &t)
{
    return QDateTime(QDate(t.year, t.month, t.day), t.is_date ? QTime(0, 0) : QTime(t.hour, t.minute, t.second));
}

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
        if (eq < 0)
            continue;
        parts.append({part.left(eq).trimmed().toUpper(), part.mid(eq + 1).trimmed()});
    }
    return parts;
}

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

QString lastDayList(int day)
{
    QStringList days;
    for (int d = 28; d <= day; ++d)
        days << QString::number(d);
    return days.join(QLatin1Char(','));
}

bool overlaps(const QDateTime &s, qint64 duration, const QDateTime &from, const QDateTime &to)
{
    if (duration <= 0)
        return from <= s && s < to;
    return s < to && s.addSecs(duration) > from;
}

} // namespace

// ------------------------------------------------------------------ Recurrence

Recurrence Recurrence::parse(const QString &text)
{
    Recurrence r;
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            // A bare rule ("FREQ=DAILY") is taken as the RRULE.
            if (line.startsWith(QLatin1String("FREQ="), Qt::CaseInsensitive))
                r.rule = line;
            continue;
        }
        const QString name = line.left(colon).section(QLatin1Char(';'), 0, 0).trimmed().toUpper();
        const QString value = line.mid(colon + 1).trimmed();
        if (name == QLatin1String("RRULE")) {
            r.rule = value;
        } else if (name == QLatin1String("EXDATE")) {
            for (const QString &item : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const QDateTime dt = parseStamp(item);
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

qint64 EventTiming::durationSecs() const
{
    if (!start.isValid() || !finish.isValid())
        return 0;
    return qMax<qint64>(0, start.secsTo(finish));
}

// ------------------------------------------------------------------ engine

QString RecurrenceEngine::expandedRule(const QString &rule, const QDateTime &start)
{
    QList<QPair<QString, QString>> parts = ruleParts(rule);
    const QString freq = partValue(parts, QStringLiteral("FREQ")).toUpper();
    if (hasPart(parts, QStringLiteral("BYSETPOS")) || hasPart(parts, QStringLiteral("BYDAY")))
        return joinParts(parts);
    const QString monthDay = partValue(parts, QStringLiteral("BYMONTHDAY"));
    bool single = true;
    int day = monthDay.isEmpty() ? start.date().day() : monthDay.toInt(&single);
    if (!single)
        return joinParts(parts);
    if (freq == QLatin1String("MONTHLY") && day >= 29 && day <= 31) {
        setPart(parts, QStringLiteral("BYMONTHDAY"), lastDayList(day));
        setPart(parts, QStringLiteral("BYSETPOS"), QStringLiteral("-1"));
    } else if (freq == QLatin1String("YEARLY") && day == 29) {
        const QString month = partValue(parts, QStringLiteral("BYMONTH"));
        const int m = month.isEmpty() ? start.date().month() : month.toInt();
        if (m == 2) {
            setPart(parts, QStringLiteral("BYMONTH"), QStringLiteral("2"));
            setPart(parts, QStringLiteral("BYMONTHDAY"), QStringLiteral("28,29"));
            setPart(parts, QStringLiteral("BYSETPOS"), QStringLiteral("-1"));
        }
    }
    return joinParts(parts);
}

bool RecurrenceEngine::isValidRule(const QString &rule)
{
    if (rule.trimmed().isEmpty())
        return true;
    const QByteArray utf8 = rule.trimmed().toUtf8();
    icalerror_clear_errno();
    const icalrecurrencetype r = icalrecurrencetype_from_string(utf8.constData());
    const bool ok = r.freq != ICAL_NO_RECURRENCE && icalerrno == ICAL_NO_ERROR;
    icalerror_clear_errno();
    return ok;
}

QList<QDateTime> RecurrenceEngine::occurrences(const EventTiming &event, const QDateTime &from,
                                               const QDateTime &to, int limit)
{
    QList<QDateTime> out;
    if (!event.start.isValid() || !(from < to) || limit == 0)
        return out;
    const qint64 duration = event.durationSecs();
    const Recurrence recurrence = Recurrence::parse(event.recurrence);
    if (recurrence.isEmpty()) {
        if (overlaps(event.start, duration, from, to))
            out.append(event.start);
        return out;
    }
    // Whatever lies before the first occurrence cannot overlap.
    if (event.start >= to)
        return out;

    const QByteArray rule = expandedRule(recurrence.rule, event.start).toUtf8();
    icalerror_clear_errno();
    icalrecurrencetype r = icalrecurrencetype_from_string(rule.constData());
    if (r.freq == ICAL_NO_RECURRENCE || icalerrno != ICAL_NO_ERROR) {
        icalerror_clear_errno();
        // A rule we cannot read leaves the event a single one.
        if (overlaps(event.start, duration, from, to))
            out.append(event.start);
        return out;
    }
    // UNTIL compares with floating times: drop a zone mark it may carry.
    if (!icaltime_is_null_time(r.until)) {
        r.until.zone = nullptr;
        if (r.until.is_date) {
            r.until.is_date = 0;
            r.until.hour = 23;
            r.until.minute = 59;
            r.until.second = 59;
        }
    }
    icalrecur_iterator *it = icalrecur_iterator_new(r, toIcal(event.start));
    if (!it) {
        icalerror_clear_errno();
        return out;
    }
    // Skipping ahead keeps long-running series cheap; COUNT needs the whole
    // series counted from its start.
    const QDateTime earliest = from.addSecs(-duration).addDays(-1);
    if (r.count == 0 && earliest > event.start)
        icalrecur_iterator_set_start(it, toIcal(earliest));

    for (int guard = 0; guard < IterationGuard; ++guard) {
        const icaltimetype t = icalrecur_iterator_next(it);
        if (icaltime_is_null_time(t))
            break;
        const QDateTime s = fromIcal(t);
        if (s >= to)
            break;
        if (!overlaps(s, duration, from, to))
            continue;
        bool excluded = false;
        for (const QDateTime &ex : recurrence.exdates) {
            // A date-only exclusion removes that day's occurrence.
            if (ex == s || (ex.time() == QTime(0, 0) && ex.date() == s.date() && event.allDay)) {
                excluded = true;
                break;
            }
        }
        if (excluded)
            continue;
        out.append(s);
        if (limit > 0 && out.size() >= limit)
            break;
    }
    icalrecur_iterator_free(it);
    icalerror_clear_errno();
    return out;
}

bool RecurrenceEngine::occursIn(const EventTiming &event, const QDateTime &from, const QDateTime &to)
{
    return !occurrences(event, from, to, 1).isEmpty();
}

QList<QDate> RecurrenceEngine::occurrenceDays(const EventTiming &event, const QDate &firstDay,
                                              const QDate &endDay)
{
    QList<QDate> days;
    if (!firstDay.isValid() || !(firstDay < endDay))
        return days;
    const QDateTime from(firstDay, QTime(0, 0));
    const QDateTime to(endDay, QTime(0, 0));
    const qint64 duration = event.durationSecs();
    for (const QDateTime &s : occurrences(event, from, to)) {
        QDate d = qMax(s.date(), firstDay);
        // The last day the occurrence reaches into (an end at midnight does
        // not reach the next day).
        QDate last = s.date();
        if (duration > 0)
            last = s.addSecs(duration - 1).date();
        last = qMin(last, endDay.addDays(-1));
        for (; d <= last; d = d.addDays(1)) {
            if (days.isEmpty() || days.constLast() < d)
                days.append(d);
            else if (!days.contains(d))
                days.insert(std::lower_bound(days.begin(), days.end(), d), d);
        }
    }
    return days;
}

std::optional<QDate> RecurrenceEngine::firstDayWithOccurrence(const EventTiming &event, const QDate &firstDay,
                                                              int days)
{
    if (days <= 0)
        return std::nullopt;
    // Widening windows: the first match is usually near.
    for (int span = 32; ; span *= 4) {
        const int n = qMin(span, days);
        const QList<QDate> found = occurrenceDays(event, firstDay, firstDay.addDays(n));
        if (!found.isEmpty())
            return found.constFirst();
        if (n == days)
            return std::nullopt;
    }
}

// ------------------------------------------------------------------ pattern

namespace {

const char *const WeekdayCodes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

int weekdayOfCode(const QString &code)
{
    for (int i = 0; i < 7; ++i) {
        if (code.compare(QLatin1String(WeekdayCodes[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return 0;
}

} // namespace

QString RecurrencePattern::toRule() const
{
    QList<QPair<QString, QString>> parts;
    static const char *const Freqs[] = {"DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
    parts.append({QStringLiteral("FREQ"), QLatin1String(Freqs[int(frequency)])});
    if (frequency == Frequency::Daily && everyWeekday) {
        parts.append({QStringLiteral("BYDAY"), QStringLiteral("MO,TU,WE,TH,FR")});
    } else if (interval > 1) {
        parts.append({QStringLiteral("INTERVAL"), QString::number(interval)});
    }
    if (frequency == Frequency::Weekly && !weekdays.isEmpty()) {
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
    if (frequency == Frequency::Monthly || frequency == Frequency::Yearly)
        parts.append({QStringLiteral("BYMONTHDAY"), QString::number(qBound(1, monthDay, 31))});
    if (end == End::Count)
        parts.append({QStringLiteral("COUNT"), QString::number(qMax(1, count))});
    else if (end == End::Until && until.isValid())
        parts.append({QStringLiteral("UNTIL"), until.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("T235959")});
    return joinParts(parts);
}

std::optional<RecurrencePattern> RecurrencePattern::fromRule(const QString &rule)
{
    const auto parts = ruleParts(rule);
    RecurrencePattern p;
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
            p.until = parseStamp(value).date();
        } else {
            return std::nullopt;
        }
    }
    return p;
}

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
        text = (p.interval > 1 ? QStringLiteral("Каждые %1 нед.").arg(p.interval) : QStringLiteral("Еженедельно"));
        if (!names.isEmpty())
            text += QStringLiteral(": ") + names.join(QStringLiteral(", "));
        break;
    }
    case Frequency::Monthly:
        text = (p.interval > 1 ? QStringLiteral("Каждые %1 мес.").arg(p.interval) : QStringLiteral("Ежемесячно")) +
               QStringLiteral(", %1 числа").arg(p.monthDay);
        break;
    case Frequency::Yearly:
        text = QStringLiteral("Ежегодно, %1.%2").arg(p.monthDay, 2, 10, QLatin1Char('0')).arg(p.month, 2, 10, QLatin1Char('0'));
        break;
    }
    if (p.end == End::Count)
        text += QStringLiteral(", %1 раз").arg(p.count);
    else if (p.end == End::Until)
        text += QStringLiteral(", до %1").arg(p.until.toString(QStringLiteral("dd.MM.yyyy")));
    return text;
}

} // namespace sched
