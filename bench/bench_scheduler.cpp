// The planner's recurrence engine on 1,000 repeating events (daily, weekly,
// monthly on the 31st, yearly, every weekday, with counts and exclusions,
// started up to five years back): (a) expanding all of them over 444 days,
// (b) the 444-day next-occurrence scan of each, (c) the minute's reminder
// check over the same events stored in a real data folder. Target: each
// under 50 ms. Beside (a) and (b) the bare figure: the plainest loop that
// gives the same occurrences, stepping days by each rule from the event's
// start; beside (c) a plain read of the stored rows.
#include "Database.h"
#include "HeapPages.h"
#include "RecurrenceEngine.h"
#include "SchemaCatalogue.h"
#include "Servis.h"
#include "uSchedulerRules.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int EventCount = 1000;

const char *const Rules[] = {
    "RRULE:FREQ=DAILY",
    "RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR",
    "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE",
    "RRULE:FREQ=MONTHLY;BYMONTHDAY=31",
    "RRULE:FREQ=MONTHLY;COUNT=60\nEXDATE:20220315T090000",
    "RRULE:FREQ=YEARLY",
    "RRULE:FREQ=WEEKLY;UNTIL=20301231T235959",
    "RRULE:FREQ=DAILY;INTERVAL=3",
};

// Calls visit(day) for the days of rule `rule` (an index into Rules) from
// `start` on, in order, until it answers false: the rules stepped by hand.
template <typename Visit> void bareDays(int rule, const QDate &start, Visit &&visit)
{
    const auto monthly = [&](int day, int count) {
        for (int m = start.year() * 12 + start.month() - 1, counted = 0;; ++m) {
            const QDate first(m / 12, m % 12 + 1, 1);
            const QDate date(first.year(), first.month(), std::min(day, first.daysInMonth()));
            if (date < start)
                continue;
            if ((count > 0 && ++counted > count) || !visit(date))
                return;
        }
    };
    switch (rule) {
    case 0: // daily
    case 6: // weekly until (checked by the caller)
    case 7: // every third day
        for (QDate d = start;; d = d.addDays(rule == 0 ? 1 : rule == 6 ? 7 : 3)) {
            if (!visit(d))
                return;
        }
    case 1: // Monday to Friday
        for (QDate d = start;; d = d.addDays(1)) {
            if (d.dayOfWeek() <= 5 && !visit(d))
                return;
        }
    case 2: // every other week, Monday and Wednesday
        for (QDate week = start.addDays(1 - start.dayOfWeek());; week = week.addDays(14)) {
            for (const int offset : {0, 2}) {
                const QDate d = week.addDays(offset);
                if (d >= start && !visit(d))
                    return;
            }
        }
    case 3: // the 31st, or a shorter month's last day
        return monthly(31, 0);
    case 4: // the start's day, 60 times
        return monthly(start.day(), 60);
    case 5: // yearly
        for (int year = start.year();; ++year) {
            const QDate first(year, start.month(), 1);
            if (!visit(QDate(year, start.month(), std::min(start.day(), first.daysInMonth()))))
                return;
        }
    }
}

qint64 keyOf(const QDateTime &t)
{
    return t.date().toJulianDay() * 86400 + t.time().msecsSinceStartOfDay() / 1000;
}

// The occurrences of event `index` (its rule, start and half-hour length)
// that overlap [from, to), stepped by hand: how many, and the first.
struct BareCount {
    qint64 count = 0;
    qint64 first = -1;
};

BareCount bareOccurrences(int index, const QDateTime &start, qint64 from, qint64 to, bool firstOnly)
{
    const int rule = index % int(sizeof(Rules) / sizeof(*Rules));
    const qint64 timeOfDay = start.time().msecsSinceStartOfDay() / 1000;
    const qint64 until = keyOf(QDateTime(QDate(2030, 12, 31), QTime(23, 59, 59)));
    const qint64 excluded = keyOf(QDateTime(QDate(2022, 3, 15), QTime(9, 0)));
    BareCount result;
    bareDays(rule, start.date(), [&](const QDate &day) {
        const qint64 s = day.toJulianDay() * 86400 + timeOfDay;
        if (s >= to || (rule == 6 && s > until))
            return false;
        if (s + 1800 > from && !(rule == 4 && s == excluded)) {
            ++result.count;
            if (result.first < 0)
                result.first = s;
            return !firstOnly;
        }
        return true;
    });
    return result;
}

template <typename F> double timed(F &&work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

std::vector<sched::EventTiming> makeEvents(const QDate &today)
{
    std::vector<sched::EventTiming> events;
    events.reserve(EventCount);
    for (int i = 0; i < EventCount; ++i) {
        sched::EventTiming e;
        e.start = QDateTime(today.addDays(-(i * 7) % 1800), QTime(9 + i % 8, 0));
        e.finish = e.start.addSecs(1800);
        e.recurrence = QString::fromLatin1(Rules[i % (sizeof(Rules) / sizeof(*Rules))]);
        events.push_back(e);
    }

    return events;
}

void benchExpand(const std::vector<sched::EventTiming> &events, const QDate &today)
{
    const QDateTime from(today, QTime(0, 0));
    const QDateTime to = from.addDays(444);
    qint64 occurrences = 0;
    const double expand = timed([&] {
        for (const sched::EventTiming &e : events)
            occurrences += sched::RecurrenceEngine::occurrences(e, from, to).size();
    });
    qint64 bareCount = 0;
    const double bareExpand = timed([&] {
        for (int i = 0; i < EventCount; ++i)
            bareCount += bareOccurrences(i, events[size_t(i)].start, keyOf(from), keyOf(to), false).count;
    });
    std::printf(
        "expand 1,000 repeating events over 444 days: %.1f ms (%lld occurrences); bare %.1f ms (%lld) "
        "= %.2fx\n",
        expand, static_cast<long long>(occurrences), bareExpand, static_cast<long long>(bareCount),
        expand / std::max(bareExpand, 0.001));
}

void benchNextOccurrenceScan(const std::vector<sched::EventTiming> &events, const QDate &today)
{
    int found = 0;
    const double scan = timed([&] {
        for (const sched::EventTiming &e : events)
            found += planner::nextOccurrenceDay(e, today, planner::CarryOutScanDays, false) != today;
    });
    // The bare scan: the first occurrence in the days the scan looks at,
    // from tomorrow on.
    int bareFound = 0;
    const double bareScan = timed([&] {
        const qint64 first = keyOf(QDateTime(today.addDays(1), QTime(0, 0)));
        const qint64 end = first + qint64(planner::CarryOutScanDays - 1) * 86400;
        for (int i = 0; i < EventCount; ++i)
            bareFound += bareOccurrences(i, events[size_t(i)].start, first, end, true).first >= 0;
    });
    std::printf(
        "444-day next-occurrence scan of 1,000 events: %.1f ms (%d found); bare %.1f ms (%d) = %.2fx\n", scan,
        found, bareScan, bareFound, scan / std::max(bareScan, 0.001));
}

void benchReminderCheck(const std::vector<sched::EventTiming> &events, const QDate &today)
{
    QTemporaryDir dir;
    db::Database database(dir.path(), datastore::dataFolderCatalogue());
    database.createTable(QStringLiteral("tblScheduler"));
    {
        db::Transaction transaction(database);
        db::Statement insert(
            database,
            QStringLiteral("INSERT INTO \"tblScheduler\" (\"Type\", \"Start\", \"Finish\", \"Options\", "
                           "\"Caption\", \"RecurrenceInfo\", \"MyReminder\", \"MyReminderTime\", "
                           "\"MyType\") VALUES (1, ?, ?, 0, ?, ?, 1, ?, 1)"));
        for (int i = 0; i < EventCount; ++i) {
            const sched::EventTiming &e = events[size_t(i)];
            insert.bindAll({e.start, e.finish, QStringLiteral("Платеж %1").arg(i), e.recurrence.toUtf8(),
                            QDateTime(today.addDays(-(i % 30)), QTime(0, 0))});
            insert.step();
            insert.reset();
        }
        transaction.commit();
    }
    QList<qint64> due;
    const double check = timed([&] { due = planner::dueEvents(database, QDateTime::currentDateTime()); });
    // The bare read: every stored event's columns the check needs, stepped once.
    qint64 rows = 0;
    const double bareRead = timed([&] {
        db::Statement read(database,
                           QStringLiteral("SELECT \"Start\", \"Finish\", \"RecurrenceInfo\", "
                                          "\"MyReminder\", \"MyReminderTime\" FROM \"tblScheduler\""));
        while (read.step())
            ++rows;
    });
    std::printf(
        "reminder check over 1,000 stored events: %.1f ms (%lld due); bare read %.1f ms (%lld rows) = "
        "%.2fx\n",
        check, static_cast<long long>(due.size()), bareRead, static_cast<long long>(rows),
        check / std::max(bareRead, 0.001));
}

} // namespace

int main(int argc, char **argv)
{
    heappages::restartWithHugePages(argv);
    PinLocalTimeZone();
    KeepLargeBlocksForReuse();
    QCoreApplication app(argc, argv);
    const QDate today = QDate::currentDate();
    const std::vector<sched::EventTiming> events = makeEvents(today);
    benchExpand(events, today);
    benchNextOccurrenceScan(events, today);
    benchReminderCheck(events, today);
    return 0;
}
