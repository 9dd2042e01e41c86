#include "DataFolderFixture.h"
#include "DataModule.h"
#include "DataModuleFixture.h"
#include "EditNOpUnit.h"
#include "TestRegistry.h"
#include "TreeComboBox.h"
#include "uSchedulerCommands.h"
#include "uSchedulerRules.h"

#include <QDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using planner::PlannerRow;

namespace {

QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm"));
}

PlannerRow plannerEvent(const char *start, const QString &rule = QString())
{
    PlannerRow r;
    r.id = 1;
    r.start = at(start);
    r.finish = r.start;
    r.type = rule.isEmpty() ? 0 : 1;
    r.recurrenceInfo = rule.isEmpty() ? QString() : QStringLiteral("RRULE:") + rule;
    r.reminder = true;
    return r;
}

} // namespace

class TestSchedulerRules : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TDM> dm;

    qint64 addEvent(const QString &caption, const QDateTime &start, const QString &rule, int reminder,
                    const QDateTime &reminderTime, int kind = 0, int tag1 = 1, int tag2 = 1)
    {
        dm->database().exec(
            QStringLiteral(
                "INSERT INTO \"tblScheduler\" (\"Type\", \"Start\", \"Finish\", \"Options\", \"Caption\", "
                "\"RecurrenceInfo\", \"MyReminder\", \"MyReminderTime\", \"MyType\", \"MyShcet\", "
                "\"MyProject\", \"MyClient\", \"MyNOP\", \"MyCurrency\", \"MySchetSource\", "
                "\"MySchetDistance\", \"MyIN\", \"MyOUT\", \"Tag1\", \"Tag2\") "
                "VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?, 1, -1, 2, 3, 1, 1, 2, 0, 1500.5, ?, ?)"),
            {rule.isEmpty() ? 0 : 1, start, start, caption,
             rule.isEmpty() ? QVariant() : QVariant((QStringLiteral("RRULE:") + rule).toUtf8()), reminder,
             reminderTime.isValid() ? QVariant(reminderTime) : QVariant(), kind, tag1, tag2});
        return dm->database().lastInsertId();
    }

    QVariantList reminderOf(qint64 id)
    {
        db::Statement s(
            dm->database(),
            QStringLiteral(
                "SELECT \"MyReminder\", \"MyReminderTime\" FROM \"tblScheduler\" WHERE \"ID\" = ?"));
        s.bind(1, id);
        if (!s.step())
            return {};
        return {s.int64(0), s.text(1)};
    }

private Q_SLOTS:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        fixtures::makeDataFolder(dir->path());
        dm = fixtures::connectDataModule(dir->path());
    }

    void cleanup()
    {
        dm->disconnect();
        dm.reset();
        dir.reset();
    }

    // The scans on the cases that matter: today is 15 March 2024.
    void reminderMoves_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<bool>("reminder");
        QTest::addColumn<QString>("time");
        QTest::newRow("monthly carried out on its day") << "2024-01-15 09:00"
                                                        << "FREQ=MONTHLY" << true << "2024-04-15 00:00";
        QTest::newRow("single today") << "2024-03-15 10:00"
                                      << "" << false << "";
        QTest::newRow("single later") << "2024-05-01 10:00"
                                      << "" << false << "";
        QTest::newRow("single in the past") << "2024-03-10 10:00"
                                            << "" << true << "2024-03-16 00:00";
        QTest::newRow("next beyond 443 days") << "2023-03-01 09:00"
                                              << "FREQ=YEARLY;INTERVAL=3" << true << "2024-03-16 00:00";
        QTest::newRow("weekly series") << "2024-03-01 09:00"
                                       << "FREQ=WEEKLY" << true << "2024-03-22 00:00";
    }
    void reminderMoves()
    {
        QFETCH(QString, start);
        QFETCH(QString, rule);
        QFETCH(bool, reminder);
        QFETCH(QString, time);
        const PlannerRow row = plannerEvent(start.toLatin1().constData(), rule);
        const planner::ReminderUpdate u = planner::movedReminder(row, QDate(2024, 3, 15));
        QCOMPARE(u.reminder, reminder);
        if (reminder)
            QCOMPARE(u.time, at(time.toLatin1().constData()));
    }

    // A reminder comes up as the day of the payment begins, never after it:
    // ticked on a payment due today it is today's, not next month's.
    void tickFillsTheNextOccurrence()
    {
        const PlannerRow monthly = plannerEvent("2024-01-15 09:00", QStringLiteral("FREQ=MONTHLY"));
        QCOMPARE(planner::reminderTimeOnTick(monthly, QDate(2024, 3, 15)), at("2024-03-15 00:00"));
        QCOMPARE(planner::reminderTimeOnTick(monthly, QDate(2024, 3, 16)), at("2024-04-15 00:00"));
        QCOMPARE(planner::reminderTimeOnTick(plannerEvent("2024-03-15 09:00"), QDate(2024, 3, 15)),
                 at("2024-03-15 00:00"));
        // A single event gone by: nothing to come, so the midnight after today.
        QCOMPARE(planner::reminderTimeOnTick(plannerEvent("2024-03-10 09:00"), QDate(2024, 3, 15)),
                 at("2024-03-16 00:00"));
        // Paid ahead of its day, the reminder skips the day paid for.
        QCOMPARE(planner::movedReminder(monthly, QDate(2024, 3, 12), QDate(2024, 3, 15)).time,
                 at("2024-04-15 00:00"));
        QCOMPARE(planner::nextOccurrenceDay(plannerEvent("2024-03-15 09:00").timing(), QDate(2024, 3, 15),
                                            367, true),
                 QDate(2024, 3, 15));
    }

    // The reminder check with the clock fixed: the look-back ends exactly
    // 365 days before now.
    void dueSetAtTheLimit()
    {
        const QDateTime now = at("2025-03-15 12:00");
        const QDateTime limit = now.addDays(-365);
        const qint64 atLimit = addEvent(QStringLiteral("на границе"), limit, QString(), 1, limit.addSecs(60));
        addEvent(QStringLiteral("за границей"), limit.addSecs(-60), QString(), 1, limit);
        const qint64 series = addEvent(QStringLiteral("серия"), at("2020-01-06 09:00"),
                                       QStringLiteral("FREQ=WEEKLY"), 1, at("2025-03-10 00:00"));
        addEvent(QStringLiteral("позже"), at("2025-03-14 09:00"), QString(), 1, at("2025-03-16 00:00"));
        addEvent(QStringLiteral("без напоминания"), at("2025-03-14 09:00"), QString(), 0,
                 at("2025-03-14 00:00"));
        const qint64 now_ = addEvent(QStringLiteral("сейчас"), now, QString(), 1, now.addSecs(-1));
        addEvent(QStringLiteral("завтра"), now.addDays(1), QString(), 1, now.addSecs(-1));
        QCOMPARE(planner::dueEvents(dm->database(), now), (QList<qint64>{series, atLimit, now_}));
        QCOMPARE(planner::idCondition({3, 7}), QStringLiteral("\"ID\" IN (3,7)"));
        QCOMPARE(planner::idCondition({}), QStringLiteral("0=1"));
    }

    // Carrying out a monthly payment: the operation row comes from the
    // event, and only its saving moves the reminder.
    void carryingOutAPayment()
    {
        const QDate today = QDate::currentDate();
        const QDateTime start(today.addMonths(-2), QTime(9, 0));
        const QDateTime due(today, QTime(0, 0));
        const qint64 id = addEvent(QStringLiteral("Квартплата"), start,
                                   QStringLiteral("FREQ=MONTHLY;BYMONTHDAY=%1").arg(start.date().day()), 1,
                                   due, planner::PaymentEvent);
        planner::SchedulerCommands commands(*dm);
        int shown = 0;
        commands.runOperationEditor = [&](QWidget *) {
            ++shown;
            const db::Table &row = *dm->Table1;
            // The editor opens on the event's payment.
            if (row.fieldByName(QStringLiteral("SysTag3")).asInt64() != id ||
                row.fieldByName(QStringLiteral("OUT")).asDouble() != 1500.5 ||
                row.fieldByName(QStringLiteral("ID_NOP")).asInt() != 3 ||
                row.fieldByName(QStringLiteral("CLIENT")).asInt() != 2)
                return -1;
            return shown == 1 ? int(QDialog::Rejected) : int(QDialog::Accepted);
        };
        const QVariantList before = reminderOf(id);
        QVERIFY(!commands.provideEvent(nullptr, id));
        QCOMPARE(shown, 1);
        QCOMPARE(dm->database().scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 0);
        QCOMPARE(reminderOf(id), before);

        QVERIFY(commands.provideEvent(nullptr, id));
        QCOMPARE(dm->database()
                     .scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE \"SysTag3\" = ?"), {id})
                     .toInt(),
                 1);
        // Today is an occurrence; the reminder moves to the start of next
        // month's day.
        const QVariantList after = reminderOf(id);
        QCOMPARE(after[0].toLongLong(), 1);
        QCOMPARE(after[1].toString(),
                 QDateTime(today.addMonths(1), QTime(0, 0)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }

    // Through the real operation editor: the saved row keeps what the
    // event gives it, its client, its name as the comment and the day it
    // was planned for (two days ago here) among them. An event saved
    // without a client gives the operation the default client, not none.
    void carryingOutThroughTheEditor_data()
    {
        QTest::addColumn<int>("eventClient");
        QTest::addColumn<QString>("stored");
        const QString day = QDate::currentDate().addDays(-2).toString(Qt::ISODate);
        QTest::newRow("its client") << 2 << QStringLiteral("2:300:1500.5:Квартплата:") + day;
        QTest::newRow("no client") << 0 << QStringLiteral("1:300:1500.5:Квартплата:") + day;
    }

    void carryingOutThroughTheEditor()
    {
        QFETCH(int, eventClient);
        QFETCH(QString, stored);
        const QDateTime start(QDate::currentDate().addDays(-2), QTime(9, 0));
        const qint64 id =
            addEvent(QStringLiteral("Квартплата"), start, QString(), 1, start, planner::PaymentEvent);
        // An article and a client the editor takes (not folders).
        dm->database().exec(QStringLiteral("INSERT INTO \"NOp\" (\"ID_NOP\", \"DESCR\", \"ISFOLDER\", "
                                           "\"ID_PARENT\", \"VisibleIND\", \"TYPE_NOP\") VALUES (300, "
                                           "'Квартплата', 'S', 3, 0, 0)"));
        dm->database().exec(
            QStringLiteral("UPDATE \"tblScheduler\" SET \"MyNOP\" = 300, \"MyClient\" = ? WHERE \"ID\" = ?"),
            {eventClient, id});
        for (db::Table *table : {dm->Table_NOP.get(), dm->Table_nop_free.get()})
            table->refresh();
        planner::SchedulerCommands commands(*dm);
        QString shownClient;
        commands.runOperationEditor = [&](QWidget *owner) {
            TfmEditNOp editor(*dm, owner);
            editor.PickArticleOnActivate = false;
            editor.DBLookupComboBox2Click();
            editor.show();
            if (!QTest::qWaitForWindowExposed(&editor))
                return -1;
            shownClient = editor.dxDBLookupTreeView1->currentText();
            QTest::mouseClick(editor.btOk, Qt::LeftButton);
            return editor.result();
        };
        QVERIFY(commands.provideEvent(nullptr, id));
        QVERIFY(!shownClient.isEmpty());
        QCOMPARE(
            dm->database()
                .scalar(QStringLiteral("SELECT \"CLIENT\" || ':' || \"ID_NOP\" || ':' || \"OUT\" || ':' || "
                                       "\"MEMO\" || ':' || substr(\"DATE_M\", 1, 10) FROM \"NOpM\" "
                                       "WHERE \"SysTag3\" = ?"),
                        {id})
                .toString(),
            stored);
    }

    void carryingOutATransferAndAnEvent()
    {
        const QDate today(2024, 3, 15);
        const qint64 transfer = addEvent(QStringLiteral("Перевод"), at("2024-03-15 09:00"), QString(), 1,
                                         at("2024-03-15 00:00"), planner::TransferEvent);
        const qint64 plain = addEvent(QStringLiteral("Встреча"), at("2024-03-15 09:00"), QString(), 1,
                                      at("2024-03-15 00:00"), planner::OrdinaryEvent);
        planner::SchedulerCommands commands(*dm);
        commands.today = [today] { return today; };
        moveto::TransferDraft seen;
        qint64 saved = 0; // the dialog cancelled
        commands.runTransferDialog = [&](QWidget *, const moveto::TransferDraft &d) {
            seen = d;
            return saved;
        };
        QVERIFY(!commands.provideEvent(nullptr, transfer));
        QCOMPARE(seen.sourceAccount, 1);
        QCOMPARE(seen.targetAccount, 2);
        QCOMPARE(seen.client, 2);
        // The transfer keeps the event's name and its planned day.
        QCOMPARE(seen.comment, QStringLiteral("Перевод"));
        QCOMPARE(seen.date.date(), today);
        QCOMPARE(reminderOf(transfer)[0].toLongLong(), 1);
        saved = 7;
        QVERIFY(commands.provideEvent(nullptr, transfer));
        QCOMPARE(reminderOf(transfer)[0].toLongLong(), 0);
        QVERIFY(commands.provideEvent(nullptr, plain));
        QCOMPARE(reminderOf(plain)[0].toLongLong(), 0);
    }

    void markingAndClearing()
    {
        const qint64 a = addEvent(QStringLiteral("a"), at("2024-03-15 09:00"), QString(), 0, QDateTime());
        const qint64 b = addEvent(QStringLiteral("b"), at("2024-03-16 09:00"), QString(), 0, QDateTime());
        planner::markEvents(dm->database(), {}, planner::Mark::NotExport);
        QCOMPARE(dm->database()
                     .scalar(QStringLiteral("SELECT COUNT(*) FROM \"tblScheduler\" WHERE \"Tag2\" = 1"))
                     .toInt(),
                 2);
        planner::markEvents(dm->database(), {b}, planner::Mark::Outlook);
        planner::markEvents(dm->database(), {a, b}, planner::Mark::NotExport);
        QCOMPARE(dm->database().scalar(
                     QStringLiteral("SELECT group_concat(\"Tag1\" || \"Tag2\") FROM \"tblScheduler\"")),
                 QVariant(QStringLiteral("10,00")));
        planner::clearAll(dm->database());
        QCOMPARE(dm->database().scalar(QStringLiteral("SELECT COUNT(*) FROM \"tblScheduler\"")).toInt(), 0);
    }

    // Export writes the marked events and unmarks all; our own file read
    // back adds nothing; a foreign file replaces the earlier imports only.
    void icsExchange()
    {
        addEvent(QStringLiteral("наше"), at("2024-03-15 09:00"), QStringLiteral("FREQ=WEEKLY;COUNT=3"), 1,
                 at("2024-03-15 00:00"));
        addEvent(QStringLiteral("не для экспорта"), at("2024-03-16 09:00"), QString(), 0, QDateTime(), 0, 1,
                 0);
        addEvent(QStringLiteral("старый импорт"), at("2024-03-17 09:00"), QString(), 0, QDateTime(), 0, 0, 0);
        const QString path = dir->filePath(QStringLiteral("out.ics"));
        QCOMPARE(planner::exportEvents(dm->database(), path, QStringLiteral("t")), 1);
        QCOMPARE(dm->database()
                     .scalar(QStringLiteral("SELECT COUNT(*) FROM \"tblScheduler\" WHERE \"Tag2\" <> 0"))
                     .toInt(),
                 0);
        QFile out(path);
        QVERIFY(out.open(QIODevice::ReadOnly));
        const QByteArray text = out.readAll();
        QVERIFY(text.contains("SUMMARY:наше"));
        QVERIFY(text.contains("RRULE:FREQ=WEEKLY;COUNT=3"));
        QVERIFY(!text.contains("не для экспорта"));

        planner::ImportResult own = planner::importEvents(*dm, path);
        QVERIFY(own.ok);
        QCOMPARE(own.imported, 0);
        QCOMPARE(own.skippedOwn, 1);
        // The earlier import went; our own events stayed.
        QCOMPARE(dm->database().scalar(
                     QStringLiteral("SELECT group_concat(\"Caption\", ',') FROM \"tblScheduler\"")),
                 QVariant(QStringLiteral("наше,не для экспорта")));

        const QString foreign = dir->filePath(QStringLiteral("in.ics"));
        QFile in(foreign);
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
                 "BEGIN:VEVENT\r\nUID:allday@x\r\nDTSTART;VALUE=DATE:20240308\r\nSUMMARY:Праздник\r\nEND:"
                 "VEVENT\r\n"
                 "BEGIN:VEVENT\r\nUID:s@x\r\nDTSTART:20240304T090000\r\nDTEND:20240304T093000\r\n"
                 "RRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=6\r\nEXDATE:20240306T090000\r\nSUMMARY:Планерка\r\nEND:"
                 "VEVENT\r\n"
                 "BEGIN:VEVENT\r\nUID:s@x\r\nRECURRENCE-ID:20240311T090000\r\nDTSTART:20240311T150000\r\n"
                 "DTEND:20240311T153000\r\nSUMMARY:Перенос\r\nEND:VEVENT\r\n"
                 "END:VCALENDAR\r\n");
        in.close();
        planner::ImportResult r = planner::importEvents(*dm, foreign);
        QVERIFY(r.ok);
        QCOMPARE(r.imported, 3);
        const auto rows = planner::loadRows(dm->database(), QStringLiteral("\"Tag1\" = 0"));
        QCOMPARE(int(rows.size()), 3);
        QStringList got;
        for (const PlannerRow &row : rows)
            got << QStringList{row.caption,
                               row.start.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                               QString::number(row.type),
                               QString::number(row.options),
                               QString::number(row.tag2),
                               QString::number(row.reminder),
                               row.recurrenceInfo}
                       .join(QLatin1Char('|'));
        QCOMPARE(
            got,
            (QStringList{
                "Планерка|2024-03-04 "
                "09:00|1|0|0|0|RRULE:FREQ=WEEKLY;COUNT=6;BYDAY=MO,WE\nEXDATE:20240306T090000,20240311T090000",
                "Праздник|2024-03-08 00:00|0|1|0|0|", "Перенос|2024-03-11 15:00|0|0|0|0|"}));
        // A second import replaces the first.
        QVERIFY(planner::importEvents(*dm, foreign).ok);
        QCOMPARE(dm->database()
                     .scalar(QStringLiteral("SELECT COUNT(*) FROM \"tblScheduler\" WHERE \"Tag1\" = 0"))
                     .toInt(),
                 3);
        // A broken file changes nothing.
        QVERIFY(in.open(QIODevice::WriteOnly | QIODevice::Truncate));
        in.write("garbage");
        in.close();
        const planner::ImportResult bad = planner::importEvents(*dm, foreign);
        QVERIFY(!bad.ok);
        QVERIFY(!bad.error.isEmpty());
        QCOMPARE(dm->database().scalar(QStringLiteral("SELECT COUNT(*) FROM \"tblScheduler\"")).toInt(), 5);
    }
};

LEDGORA_TEST(TestSchedulerRules)
#include "tst_schedulerrules.moc"
