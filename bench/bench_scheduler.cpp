// The planner's recurrence engine on 1,000 repeating events (daily, weekly,
// monthly on the 31st, yearly, every weekday, with counts and exclusions,
// started up to five years back): (a) expanding all of them over 444 days,
// (b) the 444-day next-occurrence scan of each, (c) the minute's reminder
// check over the same events stored in a real data folder. Target: each
// under 50 ms.
#include "Database.h"
#include "RecurrenceEngine.h"
#include "SchemaCatalogue.h"
#include "Servis.h"
#include "uSchedulerRules.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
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

template <typename F> double timed(F &&work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    const QDate today = QDate::currentDate();
    std::vector<sched::EventTiming> events;
    events.reserve(EventCount);
    for (int i = 0; i < EventCount; ++i) {
        sched::EventTiming e;
        e.start = QDateTime(today.addDays(-(i * 7) % 1800), QTime(9 + i % 8, 0));
        e.finish = e.start.addSecs(1800);
        e.recurrence = QString::fromLatin1(Rules[i % (sizeof(Rules) / sizeof(*Rules))]);
        events.push_back(e);
    }

    const QDateTime from(today, QTime(0, 0));
    const QDateTime to = from.addDays(444);
    qint64 occurrences = 0;
    const double expand = timed([&] {
        for (const sched::EventTiming &e : events)
            occurrences += sched::RecurrenceEngine::occurrences(e, from, to).size();
    });
    std::printf("expand 1,000 repeating events over 444 days: %.1f ms (%lld occurrences)\n", expand,
                static_cast<long long>(occurrences));

    int found = 0;
    const double scan = timed([&] {
        for (const sched::EventTiming &e : events)
            found += planner::nextOccurrenceDay(e, today, planner::CarryOutScanDays, false) != today;
    });
    std::printf("444-day next-occurrence scan of 1,000 events: %.1f ms (%d found)\n", scan, found);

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
    std::printf("reminder check over 1,000 stored events: %.1f ms (%lld due)\n", check,
                static_cast<long long>(due.size()));
    return 0;
}
