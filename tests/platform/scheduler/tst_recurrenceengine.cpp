/*
 * Checks how an event's recurrence text becomes dates and how calendar files are written and read
 * back. The table tests write moments as plain text: at() turns the text into a QDateTime,
 * RecurrenceEngine expands the timing within a range, and starts() turns the result back into text
 * for comparison. Rule texts also go through RecurrencePattern, and whole events through writeIcs
 * and readIcs. One import test joins the two halves by expanding a series that readIcs produced.
 * Each test builds its own input, so no test depends on another having run.
 */
#include "IcsFile.h"
#include "RecurrenceEngine.h"
#include "TestRegistry.h"

#include <QtTest>

using sched::EventTiming;
using sched::RecurrenceEngine;

namespace {

// Gives local time, since the text names no zone. Text that does not match the format gives an
// invalid QDateTime, not an error, so a typo in a table row shows up only as a wrong expansion.
QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Lists are compared as text, so a failing row prints readable dates. Seconds and the zone are
// dropped: two moments within the same minute look equal here.
QStringList starts(const QList<QDateTime> &list)
{
    QStringList out;
    for (const QDateTime &dt : list)
        out << dt.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return out;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named with the suffix _data fills the table
// for the slot of the same name without it. Column names given to addColumn must match the names
// used in QFETCH, and so must their types.
class TestRecurrenceEngine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each rule against dates listed by hand from a calendar.
    void expandsRules_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("expected");
        // The series begins before the range: 30 and 31 January are left out, and the first date
        // reported is the first one inside the range.
        QTest::newRow("daily") << "2024-01-30 09:00"
                               << "RRULE:FREQ=DAILY"
                               << "2024-02-01 00:00"
                               << "2024-02-04 00:00"
                               << QStringList{"2024-02-01 09:00", "2024-02-02 09:00", "2024-02-03 09:00"};
        // 5 January 2024 is a Friday, so the 6th and 7th are skipped. The 10th is a weekday too,
        // but its 10:00 lies after the range's end at midnight.
        QTest::newRow("every weekday")
            << "2024-01-05 10:00"
            << "RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR"
            << "2024-01-05 00:00"
            << "2024-01-10 00:00" << QStringList{"2024-01-05 10:00", "2024-01-08 10:00", "2024-01-09 10:00"};
        QTest::newRow("2 weeks mo we")
            << "2024-01-01 10:00"
            << "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE"
            << "2024-01-01 00:00"
            << "2024-02-01 00:00" << QStringList{"2024-01-01 10:00", "2024-01-03 10:00", "2024-01-15 10:00",
                                                 "2024-01-17 10:00", "2024-01-29 10:00", "2024-01-31 10:00"};
        // The two-week step is counted from the series' start, not from the range. The week of 8
        // January is an off week, so nothing falls on the 8th or 10th and the first date is the
        // 15th.
        QTest::newRow("2 weeks from the middle")
            << "2024-01-01 10:00"
            << "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE"
            << "2024-01-08 00:00"
            << "2024-01-20 00:00" << QStringList{"2024-01-15 10:00", "2024-01-17 10:00"};
        // A month too short for the day uses its last day instead of being skipped: 29 February,
        // 30 April.
        QTest::newRow("31st through a leap February")
            << "2024-01-31 09:00"
            << "RRULE:FREQ=MONTHLY;BYMONTHDAY=31"
            << "2024-01-01 00:00"
            << "2024-06-01 00:00"
            << QStringList{"2024-01-31 09:00", "2024-02-29 09:00", "2024-03-31 09:00", "2024-04-30 09:00",
                           "2024-05-31 09:00"};
        // Without BYMONTHDAY the day comes from the start. The shortening does not stick: after 28
        // February the series returns to 31 March, so each month must be worked out from the
        // original day, not from the previous occurrence.
        QTest::newRow("31st, no month day, common year")
            << "2023-01-31 09:00"
            << "RRULE:FREQ=MONTHLY"
            << "2023-02-01 00:00"
            << "2023-05-01 00:00" << QStringList{"2023-02-28 09:00", "2023-03-31 09:00", "2023-04-30 09:00"};
        QTest::newRow("30th") << "2023-01-30 09:00"
                              << "RRULE:FREQ=MONTHLY;BYMONTHDAY=30"
                              << "2023-01-01 00:00"
                              << "2023-04-01 00:00"
                              << QStringList{"2023-01-30 09:00", "2023-02-28 09:00", "2023-03-30 09:00"};
        // The same shortening across years: 28 February in 2025 to 2027, and the 29th again in
        // 2028.
        QTest::newRow("yearly 29 February")
            << "2024-02-29 00:00"
            << "RRULE:FREQ=YEARLY"
            << "2024-01-01 00:00"
            << "2029-01-01 00:00"
            << QStringList{"2024-02-29 00:00", "2025-02-28 00:00", "2026-02-28 00:00", "2027-02-28 00:00",
                           "2028-02-29 00:00"};
        // An excluded date still uses up the count. The four are 4, 11, 18 and 25 March; the 11th
        // is taken out and 1 April does not replace it.
        QTest::newRow("count with exdate")
            << "2024-03-04 09:00"
            << "RRULE:FREQ=WEEKLY;COUNT=4\nEXDATE:20240311T090000"
            << "2024-01-01 00:00"
            << "2025-01-01 00:00" << QStringList{"2024-03-04 09:00", "2024-03-18 09:00", "2024-03-25 09:00"};
        // The limit is itself part of the series' span: 10 March 08:00 comes before 23:59:59 that
        // day and stays, while the next step, the 13th, is beyond it.
        QTest::newRow("until") << "2024-03-01 08:00"
                               << "RRULE:FREQ=DAILY;INTERVAL=3;UNTIL=20240310T235959"
                               << "2024-03-01 00:00"
                               << "2024-04-01 00:00"
                               << QStringList{"2024-03-01 08:00", "2024-03-04 08:00", "2024-03-07 08:00",
                                              "2024-03-10 08:00"};
        QTest::newRow("single in range") << "2024-03-01 08:00"
                                         << ""
                                         << "2024-03-01 00:00"
                                         << "2024-03-02 00:00" << QStringList{"2024-03-01 08:00"};
        QTest::newRow("single out of range") << "2024-03-01 08:00"
                                             << ""
                                             << "2024-03-02 00:00"
                                             << "2024-03-03 00:00" << QStringList{};
        // A rule that cannot be read must not make the event vanish: it still shows once, at its
        // start.
        QTest::newRow("unreadable rule is single") << "2024-03-01 08:00"
                                                   << "RRULE:FREQ=SOMETIMES"
                                                   << "2024-03-01 00:00"
                                                   << "2024-05-01 00:00" << QStringList{"2024-03-01 08:00"};
    }
    void expandsRules()
    {
        QFETCH(QString, start);
        QFETCH(QString, info);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, expected);
        EventTiming e;
        e.start = at(start.toLatin1().constData());
        // With no length, an occurrence cannot reach into the range from before it, so the rows
        // test the starts alone.
        e.finish = e.start;
        // The text may hold an EXDATE line after the RRULE line, as in the count row, or be empty
        // for an event that does not repeat.
        e.recurrence = info;
        QCOMPARE(starts(RecurrenceEngine::occurrences(e, at(from.toLatin1().constData()),
                                                      at(to.toLatin1().constData()))),
                 expected);
    }

    // The quick expansion of the offered rules against libical's own: the
    // same rule with its time spelt out (BYHOUR, BYMINUTE) goes to libical.
    void quickExpansionMatchesLibical_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("rule");
        // The starts include days that short months and common years lack (the 31st, 29 February).
        // Some also do not fit the rule they are paired with, such as Sunday 3 March 2024 with the
        // weekday rule, so both expansions must agree on where such a series begins.
        for (const char *start :
             {"2023-01-31 09:15", "2024-02-29 18:30", "2024-03-03 07:00", "2025-06-10 12:00"}) {
            for (const char *rule :
                 {"FREQ=DAILY", "FREQ=DAILY;INTERVAL=5", "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR;COUNT=30",
                  "FREQ=WEEKLY", "FREQ=WEEKLY;INTERVAL=3;BYDAY=MO,WE,SU",
                  "FREQ=WEEKLY;BYDAY=TU,SA;UNTIL=20260101T000000", "FREQ=MONTHLY",
                  "FREQ=MONTHLY;INTERVAL=2;BYMONTHDAY=30", "FREQ=MONTHLY;BYMONTHDAY=31;COUNT=20",
                  "FREQ=MONTHLY;BYMONTHDAY=5", "FREQ=YEARLY", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29",
                  "FREQ=YEARLY;INTERVAL=2;BYMONTH=12;BYMONTHDAY=31;COUNT=4"})
                QTest::newRow(
                    qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(start), QLatin1String(rule))))
                    << QString::fromLatin1(start) << QString::fromLatin1(rule);
        }
    }
    void quickExpansionMatchesLibical()
    {
        QFETCH(QString, start);
        QFETCH(QString, rule);
        EventTiming quick;
        quick.start = at(start.toLatin1().constData());
        quick.finish = quick.start.addSecs(3600);
        quick.recurrence = QStringLiteral("RRULE:") + rule;
        EventTiming slow = quick;
        // A start at 09:15 adds ";BYHOUR=9;BYMINUTE=15", which names the time the series already
        // has and so must not change the dates. Appending works because the text is a single RRULE
        // line; after an EXDATE line the addition would land in the wrong place.
        slow.recurrence += QStringLiteral(";BYHOUR=%1;BYMINUTE=%2")
                               .arg(quick.start.time().hour())
                               .arg(quick.start.time().minute());
        // The first range opens before all the starts; the second opens in the middle of the older
        // series, where interval and count must still be reckoned from the start. For example, the
        // 20 monthly dates from 31 January 2023 end in August 2024, so the second range must be
        // empty for them.
        for (const auto &[from, to] : {std::pair{"2023-01-01 00:00", "2026-01-01 00:00"},
                                       std::pair{"2025-03-10 00:00", "2025-05-01 00:00"}}) {
            const QList<QDateTime> a = RecurrenceEngine::occurrences(quick, at(from), at(to));
            QCOMPARE(starts(a), starts(RecurrenceEngine::occurrences(slow, at(from), at(to))));
        }
    }

    // An occurrence counts on every day it reaches into; an end at midnight
    // does not reach the next day; a timed occurrence that began the day
    // before still overlaps the range.
    void daysOfLongOccurrences()
    {
        EventTiming allDay{at("2024-05-10 00:00"), at("2024-05-11 00:00"), true, QString()};
        QCOMPARE(RecurrenceEngine::occurrenceDays(allDay, QDate(2024, 5, 1), QDate(2024, 6, 1)),
                 QList<QDate>{QDate(2024, 5, 10)});
        // 10 May 2024 is a Friday, so the nights run from the 10th to the 11th and from the 17th
        // to the 18th. The 10th itself is not reported because it lies before the range, although
        // its occurrence is found.
        EventTiming night{at("2024-05-10 22:00"), at("2024-05-11 02:00"), false,
                          QStringLiteral("RRULE:FREQ=WEEKLY")};
        QCOMPARE(RecurrenceEngine::occurrenceDays(night, QDate(2024, 5, 11), QDate(2024, 5, 19)),
                 (QList<QDate>{QDate(2024, 5, 11), QDate(2024, 5, 17), QDate(2024, 5, 18)}));
        // The last argument limits the days searched, the first day included: five days from 12
        // May end on the 16th, so the 17th is found with 10 but not with 5.
        QCOMPARE(RecurrenceEngine::firstDayWithOccurrence(night, QDate(2024, 5, 12), 10), QDate(2024, 5, 17));
        QCOMPARE(RecurrenceEngine::firstDayWithOccurrence(night, QDate(2024, 5, 12), 5), std::nullopt);
        // Far beyond the widening windows of the scan.
        EventTiming yearly{at("2024-01-20 09:00"), at("2024-01-20 09:00"), false,
                           QStringLiteral("RRULE:FREQ=YEARLY")};
        // 20 January 2025 is 365 days after the day the search starts from, within the 444
        // allowed.
        QCOMPARE(RecurrenceEngine::firstDayWithOccurrence(yearly, QDate(2024, 1, 21), 444),
                 QDate(2025, 1, 20));
    }

    void patternRoundTrip_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<bool>("offered");
        QTest::newRow("daily") << "FREQ=DAILY;INTERVAL=2" << true;
        QTest::newRow("weekdays") << "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR" << true;
        QTest::newRow("weekly") << "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;COUNT=6" << true;
        QTest::newRow("monthly") << "FREQ=MONTHLY;BYMONTHDAY=31;UNTIL=20251231T235959" << true;
        QTest::newRow("yearly") << "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29" << true;
        // These two are valid rules that the pattern cannot express. fromRule must return nothing
        // for them rather than a pattern that has lost part of the rule.
        QTest::newRow("nth weekday") << "FREQ=MONTHLY;BYDAY=-1FR" << false;
        QTest::newRow("hourly") << "FREQ=HOURLY" << false;
    }
    void patternRoundTrip()
    {
        QFETCH(QString, rule);
        QFETCH(bool, offered);
        const auto pattern = sched::RecurrencePattern::fromRule(rule);
        QCOMPARE(pattern.has_value(), offered);
        // The comparison is of exact text, so toRule must also keep the order of the parts:
        // frequency, interval, days, then count or limit.
        if (pattern)
            QCOMPARE(pattern->toRule(), rule);
    }

    // What a rule leaves out is the start's: switching a monthly rule of
    // 29 February 2028 (a Tuesday) to yearly keeps February, and a weekly
    // rule without days falls on Tuesdays, as the expansion takes them.
    void patternUnsaidPartsFromTheStart()
    {
        const QDate start(2028, 2, 29);
        auto monthly =
            sched::RecurrencePattern::fromRule(QStringLiteral("FREQ=MONTHLY;BYMONTHDAY=29"), start);
        QVERIFY(monthly);
        // The rule read above never named a month. February can appear in the yearly rule only
        // because fromRule took it from the start it was given.
        monthly->frequency = sched::RecurrencePattern::Frequency::Yearly;
        QCOMPARE(monthly->toRule(), QStringLiteral("FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29"));
        const auto weekly = sched::RecurrencePattern::fromRule(QStringLiteral("FREQ=WEEKLY"), start);
        QVERIFY(weekly);
        // Days are numbered as in Qt, from Monday as 1, so Tuesday is 2.
        QCOMPARE(weekly->weekdays, QList<int>{2});
        const auto daily = sched::RecurrencePattern::fromRule(QStringLiteral("FREQ=DAILY;INTERVAL=3"), start);
        QVERIFY(daily);
        // The month day is filled in even for a daily rule, which does not use it, so that a later
        // change of frequency finds it there.
        QCOMPARE(daily->monthDay, 29);
        QCOMPARE(daily->interval, 3);
    }

    // Our own file read back gives the same events (but they are ours, so
    // the reader leaves them out unless their UID is foreign).
    void icsRoundTrip()
    {
        QList<sched::IcsEvent> events;
        sched::IcsEvent a;
        a.uid = QStringLiteral("other-1");
        a.start = at("2024-03-04 09:00");
        a.finish = at("2024-03-04 10:30");
        // Cyrillic letters take two octets each in UTF-8, so this line has to be folded, and the
        // semicolon is a separator in the format and has to be escaped. Both must be undone on
        // reading.
        a.summary = QStringLiteral(
            "Платеж за квартиру; долгая строка, которая точно длиннее семидесяти пяти октетов");
        a.location = QStringLiteral("Банк");
        a.description = QStringLiteral("строка 1\nстрока 2");
        a.recurrence = QStringLiteral("RRULE:FREQ=MONTHLY;BYMONTHDAY=31\nEXDATE:20240331T090000");
        sched::IcsEvent b;
        b.uid = QStringLiteral("other-2");
        b.start = at("2024-03-08 00:00");
        b.finish = at("2024-03-09 00:00");
        b.allDay = true;
        b.summary = QStringLiteral("Праздник");
        sched::IcsEvent own = b;
        // Differs from the event before it in the UID alone, so being left out on reading can only
        // be due to that.
        own.uid = sched::ownUid(QStringLiteral("db"), 7);
        events << a << b << own;
        const QByteArray text =
            sched::writeIcs(events, QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc()));
        QVERIFY(text.contains("\r\n"));
        // Splitting at the line feed leaves the carriage return on each line, and size() counts
        // bytes, not letters.
        for (const QByteArray &line : text.split('\n'))
            QVERIFY2(line.size() <= 76, line.constData()); // folded at 75 octets (+ CR)
        const sched::IcsReadResult read = sched::readIcs(text);
        QVERIFY(read.ok);
        QCOMPARE(read.skippedOwn, 1);
        // A failed QCOMPARE leaves the test function, so the indexing below is not reached with
        // too few events. The checks also rely on the reader keeping the file's order.
        QCOMPARE(read.events.size(), 2);
        const sched::IcsEvent &ra = read.events[0];
        QCOMPARE(ra.summary, a.summary);
        QCOMPARE(ra.description, a.description);
        QCOMPARE(ra.location, a.location);
        QCOMPARE(ra.start, a.start);
        QCOMPARE(ra.finish, a.finish);
        QCOMPARE(ra.allDay, false);
        QCOMPARE(ra.recurrence, a.recurrence);
        const sched::IcsEvent &rb = read.events[1];
        QVERIFY(rb.allDay);
        QCOMPARE(rb.start, b.start);
        QCOMPARE(rb.finish, b.finish);
        QVERIFY(rb.recurrence.isEmpty());
    }

    // A foreign calendar: a zoned event, an all-day event, a weekly series
    // with one deleted and one moved occurrence, and an event of ours.
    void icsImportOfForeignFile()
    {
        // The file carries no VTIMEZONE, so Europe/Moscow has to be resolved by its name. The
        // second event gives a DURATION in place of an end, and the two with UID series@x are one
        // series and its moved occurrence.
        const QByteArray file =
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\n"
            "BEGIN:VEVENT\r\nUID:zoned@x\r\nDTSTART;TZID=Europe/Moscow:20240305T100000\r\n"
            "DTEND;TZID=Europe/Moscow:20240305T110000\r\nSUMMARY:Встреча\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:utc@x\r\nDTSTART:20240306T120000Z\r\nDURATION:PT30M\r\nSUMMARY:UTC\r\nEND:"
            "VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:allday@x\r\nDTSTART;VALUE=DATE:20240308\r\nDTEND;VALUE=DATE:20240309\r\n"
            "SUMMARY:Праздник\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:series@x\r\nDTSTART:20240304T090000\r\nDTEND:20240304T093000\r\n"
            "RRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=6\r\nEXDATE:20240306T090000\r\nSUMMARY:Планерка\r\nEND:"
            "VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:series@x\r\nRECURRENCE-ID:20240311T090000\r\nDTSTART:20240311T150000\r\n"
            "DTEND:20240311T153000\r\nSUMMARY:Планерка (перенос)\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:ledgora-main-12\r\nDTSTART:20240307T090000\r\nSUMMARY:Наше\r\nEND:VEVENT\r\n"
            "END:VCALENDAR\r\n";
        const sched::IcsReadResult read = sched::readIcs(file);
        QVERIFY(read.ok);
        QCOMPARE(read.skippedOwn, 1);
        // Six events in the file less our own one; the moved occurrence counts as an event of its
        // own.
        QCOMPARE(read.events.size(), 5);
        // 10:00 in Moscow (UTC+3) is 07:00 UTC.
        const QDateTime moscowTen(QDate(2024, 3, 5), QTime(7, 0), QTimeZone::utc());
        // QDateTime compares moments, so these checks hold in whatever time zone the tests run.
        QCOMPARE(read.events[0].start, moscowTen.toLocalTime());
        QCOMPARE(read.events[0].finish, moscowTen.addSecs(3600).toLocalTime());
        const QDateTime utcNoon(QDate(2024, 3, 6), QTime(12, 0), QTimeZone::utc());
        QCOMPARE(read.events[1].start, utcNoon.toLocalTime());
        QCOMPARE(read.events[1].finish, utcNoon.addSecs(1800).toLocalTime());
        QVERIFY(read.events[2].allDay);
        QCOMPARE(read.events[2].start, at("2024-03-08 00:00"));
        const sched::IcsEvent &series = read.events[3];
        QCOMPARE(series.summary, QStringLiteral("Планерка"));
        // Six Mondays and Wednesdays from 4 March are the 4th, 6th, 11th, 13th, 18th and 20th.
        // EXDATE removes the 6th. The 11th must go as well, though only the separate event's
        // RECURRENCE-ID names it; otherwise the moved meeting would show twice.
        EventTiming timing{series.start, series.finish, false, series.recurrence};
        QCOMPARE(
            starts(RecurrenceEngine::occurrences(timing, at("2024-03-01 00:00"), at("2024-04-01 00:00"))),
            (QStringList{"2024-03-04 09:00", "2024-03-13 09:00", "2024-03-18 09:00", "2024-03-20 09:00"}));
        const sched::IcsEvent &moved = read.events[4];
        QCOMPARE(moved.summary, QStringLiteral("Планерка (перенос)"));
        QCOMPARE(moved.start, at("2024-03-11 15:00"));
        // The moved occurrence stands alone: had it kept the series' rule, it would repeat every
        // week at its new time.
        QVERIFY(moved.recurrence.isEmpty());
    }

    // Text that is no calendar is reported through the result, with a message to show, and not by
    // an exception, which would fail this test.
    void icsRefusesOtherFiles()
    {
        const sched::IcsReadResult read = sched::readIcs("not a calendar");
        QVERIFY(!read.ok);
        QVERIFY(!read.error.isEmpty());
    }
};

LEDGORA_TEST(TestRecurrenceEngine)
#include "tst_recurrenceengine.moc"
