// The operation sums kept in the file: what the triggers keep through writes
// of every kind equals what a fresh count of the rows gives, the kopecks
// are the journal's own per-row rounding, the rows of the income and the
// expense tabs are told apart, and an older file, a schema upgrade and a
// repair get the table made and filled.
#include "DataFolderFixture.h"
#include "Database.h"
#include "DatabaseRepair.h"
#include "DisplaySums.h"
#include "OperationSums.h"
#include "SchemaUpgrade.h"
#include "SideRead.h"
#include "TestRegistry.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <limits>
#include <map>
#include <sqlite3.h>

namespace {

using datastore::OperationSums;

// A statement's rows, each as its cells joined by "|".
QStringList rowsOf(db::Statement &q)
{
    QStringList rows;
    while (q.step()) {
        QStringList cells;
        for (int column = 0; column < q.columnCount(); ++column)
            cells << q.value(column).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// The table in key order; the amounts to six places (their float sums may
// have been added up in another order).
QStringList snapshot(db::Database &database)
{
    db::Statement q(database,
                    QStringLiteral("SELECT \"Schet\", quote(\"Month\"), \"Valuta\", \"Rate\", \"Actual\", "
                                   "\"Odd\", \"Side\", \"Rows\", printf('%.6f', \"IN\"), printf('%.6f', "
                                   "\"OUT\"), \"InCents\", \"OutCents\" FROM \"ledgora_operation_sums\" "
                                   "ORDER BY 1, 2, 3, 4, 5, 6, 7"));
    return rowsOf(q);
}

// The days as the table keeps them, each "day|account|rows" in order.
QStringList daysKept(db::Database &database)
{
    db::Statement q(database, QStringLiteral("SELECT \"Day\", \"Schet\", \"Rows\" FROM \"%1\" ORDER BY 1, 2")
                                  .arg(OperationSums::daysTableName()));
    return rowsOf(q);
}

// The same counted here from the rows: a text that starts with a day in
// digits is that day (yyyymmdd), no date 0, any other value -1.
QStringList daysCounted(db::Database &database)
{
    static const QRegularExpression plainDay(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})"));
    std::map<std::pair<int, qint64>, int> counts;
    db::Statement q(database, QStringLiteral("SELECT \"DATE_M\", typeof(\"DATE_M\"), IFNULL(\"Schet\", 0) "
                                             "FROM \"NOpM\""));
    while (q.step()) {
        int day = -1;
        const QRegularExpressionMatch match = plainDay.match(q.value(0).toString());
        if (q.value(1).toString() == QLatin1String("null"))
            day = 0;
        else if (q.value(1).toString() == QLatin1String("text") && match.hasMatch())
            day = QString(match.captured(1) + match.captured(2) + match.captured(3)).toInt();
        ++counts[{day, q.int64(2)}];
    }
    QStringList rows;
    for (const auto &[key, count] : counts)
        rows << QStringLiteral("%1|%2|%3").arg(key.first).arg(key.second).arg(count);
    return rows;
}

} // namespace

class TestOperationSums : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<db::Database> m_db;

    void insert(const QVariant &account, const QVariant &currency, const QVariant &rate, const QVariant &in,
                const QVariant &out, const QVariant &plan, const QVariant &date)
    {
        m_db->exec(
            QStringLiteral("INSERT INTO \"NOpM\" (\"ID_NOP\", \"Schet\", \"Valuta\", \"Curs\", \"IN\", "
                           "\"OUT\", \"PLAN_IND\", \"DATE_M\") VALUES (5, ?, ?, ?, ?, ?, ?, ?)"),
            {account, currency, rate, in, out, plan, date});
    }
    // A pass's group as the sums table's row: its key and rows.
    static QString groupText(const datastore::RowGroup &group)
    {
        return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
            .arg(group.account)
            .arg(group.month)
            .arg(group.currency)
            .arg(group.rate)
            .arg(int(group.actual))
            .arg(int(group.odd))
            .arg(int(group.side))
            .arg(group.rows);
    }
    qint64 cents(const char *column, const QString &where)
    {
        return m_db
            ->scalar(QStringLiteral("SELECT TOTAL(\"%1\") FROM \"ledgora_operation_sums\" WHERE %2")
                         .arg(QLatin1String(column), where))
            .toLongLong();
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        const QString folder = m_dir.filePath(QString::number(QDateTime::currentMSecsSinceEpoch()));
        fixtures::makeDataFolder(folder);
        m_db = fixtures::openDataFolder(folder);
        QVERIFY(OperationSums::present(*m_db));
        const QDateTime march(QDate(2024, 3, 5), QTime(10, 0));
        db::Transaction transaction(*m_db);
        // Rows the journal rounds: 2.5 at 90.3333 is 225.83325 -> 225.83;
        // 1.005 times 100 stays just under its half kopeck as a double
        // (1.00), 2.675 times 100 reaches it (2.68), 0.125 is on it (0.13).
        insert(1, 2, 90.3333, 2.5, QVariant(), 0, march);
        insert(1, 2, 90.3333, 2.5, QVariant(), 0, march.addDays(1));
        insert(1, 1, 1, 1.005, QVariant(), 0, march);
        insert(1, 1, 1, QVariant(), 2.675, 0, march);
        insert(1, 1, 1, QVariant(), 0.125, 0, march);
        // No rate, a rate below 0 (both count at 1), a planned row with a
        // mark read as a number, no account, no currency, no date, dates
        // of odd forms.
        insert(3, 1, QVariant(), 10, QVariant(), QVariant(), march);
        insert(3, 1, -2, QVariant(), 4, 1.0, march);
        insert(QVariant(), QVariant(), 1, 7, QVariant(), 2, march);
        insert(3, 1, 1, 5, QVariant(), 0, QVariant());
        insert(3, 1, 1, 6, QVariant(), 0, QStringLiteral("2024-03"));
        insert(3, 1, 1, 8, QVariant(), 0, QStringLiteral("2024-03-00 10:00:00"));
        insert(3, 1, 1, 9, QVariant(), 0, 20240305);
        // Account 5, for the tabs: an income that also spends, an expense
        // below 0 (on neither tab), one stored as text (the engine orders a
        // text above every number: an expense), an expense of 0 stored as 0
        // (an income), a planned income in dollars.
        insert(5, 1, 1, 3, 1.5, 0, march);
        insert(5, 1, 1, QVariant(), -2, 0, march);
        insert(5, 1, 1, QVariant(), QStringLiteral("нет"), 0, march.addMonths(1));
        insert(5, 1, 1, 4, 0, 0, march.addMonths(1));
        insert(5, 2, 90.5, 2, QVariant(), 1, march.addMonths(1));
        transaction.commit();
    }

    // The operations of some accounts over whole months, as the sums count
    // them: an estimate the search reads to choose its plan.
    void operationsAbout_data()
    {
        QTest::addColumn<QList<qint64>>("accounts");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<qint64>("rows");
        const QList<qint64> nine{9}, both{9, 10};
        QTest::newRow("an account, all months") << nine << QDate() << QDate() << qint64(6);
        QTest::newRow("edge months whole") << nine << QDate(2023, 1, 20) << QDate(2023, 2, 1) << qint64(5);
        QTest::newRow("from a month on") << nine << QDate(2023, 2, 28) << QDate() << qint64(3);
        QTest::newRow("two accounts") << both << QDate() << QDate(2023, 1, 31) << qint64(4);
        QTest::newRow("no month of theirs") << both << QDate(2023, 3, 1) << QDate(2023, 3, 31) << qint64(0);
    }

    void operationsAbout()
    {
        QFETCH(QList<qint64>, accounts);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(qint64, rows);
        for (const char *day :
             {"2023-01-01", "2023-01-31", "2023-01-15", "2023-02-01", "2023-02-28", "2023-04-10"})
            insert(9, 1, 1, 1, QVariant(), 0,
                   QString(QString::fromLatin1(day) + QStringLiteral(" 10:00:00")));
        insert(10, 1, 1, 1, QVariant(), 0, QStringLiteral("2023-01-02 10:00:00"));
        QCOMPARE(datastore::operationsAbout(*m_db, accounts, from, to), std::optional<qint64>(rows));
        const qint64 book = m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toLongLong();
        QCOMPARE(datastore::operationsAbout(*m_db, {}, QDate(), QDate()), std::optional<qint64>(book));
    }
    void cleanup() { m_db.reset(); }

    // Account 5 has an income that spends 1.50 (on the expense tab), an
    // expense of -2 (on neither), a text one (the expense tab), an income of
    // 4 with an expense of 0 and a planned income of 2 at 90.5 (the income
    // tab); account 1's expenses are 2.68 and 0.13.
    void sidesAreTheTabsRows()
    {
        QCOMPARE(sidesBySums(), sidesByRows());
        QCOMPARE(cents("Rows", QStringLiteral("\"Schet\" = 5 AND \"Side\" = 1")), 2);
        QCOMPARE(cents("InCents", QStringLiteral("\"Schet\" = 5 AND \"Side\" = 1")), 300);
        QCOMPARE(cents("OutCents", QStringLiteral("\"Schet\" = 5 AND \"Side\" = 1")), 150);
        QCOMPARE(cents("Rows", QStringLiteral("\"Schet\" = 5 AND \"Side\" = 2")), 1);
        QCOMPARE(cents("OutCents", QStringLiteral("\"Schet\" = 5 AND \"Side\" = 2")), -200);
        QCOMPARE(cents("InCents", QStringLiteral("\"Schet\" = 5 AND \"Side\" = 0")), 400 + 18100);
        QCOMPARE(cents("OutCents", QStringLiteral("\"Schet\" = 1 AND \"Side\" = 1")), 268 + 13);
        QCOMPARE(cents("Rows", QStringLiteral("\"Schet\" = 1 AND \"Side\" = 0")), 3);
    }

    // The planning tab's rows are the ones the sums keep as not actual,
    // whatever the mark holds: 1 stored as an integer, a real or a text (the
    // column keeps them all as the integer 1), a real just past 1, a blob,
    // other texts, other numbers and none; as the triggers keep them and as
    // a fresh pass over the rows counts them.
    void plannedRowsAreThePlanningTabs()
    {
        const QDateTime march(QDate(2024, 3, 5), QTime(10, 0));
        const char *const marks[] = {
            "1",     "1.0",   "'1'",   "' 1 '", "'1.0'", "'01'", "1e0", "NULL", "1.0000000000000002",
            "x'31'", "'abc'", "'0x1'", "2",     "0",     "-1",   "0.5"};
        int amount = 1;
        for (const char *mark : marks) {
            m_db->exec(QStringLiteral("INSERT INTO \"NOpM\" (\"ID_NOP\", \"Schet\", \"Valuta\", \"Curs\", "
                                      "\"IN\", \"PLAN_IND\", \"DATE_M\") VALUES (5, 7, 1, 1, ?, %1, ?)")
                           .arg(QLatin1String(mark)),
                       {amount, march});
            amount *= 2;
        }
        const auto byRows = [&] {
            return m_db
                ->scalar(QStringLiteral("SELECT printf('%d|%.2f', COUNT(*), TOTAL(\"IN\")) FROM \"NOpM\" "
                                        "WHERE \"Schet\" = 7 AND ") +
                         datastore::plannedCondition())
                .toString();
        };
        const auto bySums = [&] {
            return m_db
                ->scalar(QStringLiteral("SELECT printf('%d|%.2f', TOTAL(\"Rows\"), TOTAL(\"IN\")) FROM "
                                        "\"ledgora_operation_sums\" WHERE \"Schet\" = 7 AND \"Actual\" = 0"))
                .toString();
        };
        // The first seven marks read 1: 2^7 - 1.
        QCOMPARE(byRows(), QStringLiteral("7|127.00"));
        QCOMPARE(bySums(), byRows());
        OperationSums::rebuild(*m_db);
        QCOMPARE(bySums(), byRows());
    }

    // A file whose sums an earlier version made (no side) gets them made
    // anew by the upgrade every connection runs, once: after that the
    // upgrade finds them current and they follow the writes.
    void sumsOfAnEarlierShapeAreMadeAnewOnce()
    {
        const QStringList kept = snapshot(*m_db);
        makeSumsOfTheEarlierShape();
        QVERIFY(!OperationSums::present(*m_db));
        QVERIFY(OperationSums::outdated(*m_db));
        // Its triggers still keep its sums up until then.
        insert(5, 1, 1, QVariant(), 6, 0, QDateTime(QDate(2024, 3, 9), QTime(9, 0)));
        QVERIFY(OperationSums::agrees(*m_db));
        datastore::SchemaUpgrade(*m_db).run();
        QVERIFY(OperationSums::present(*m_db));
        QVERIFY(!OperationSums::outdated(*m_db));
        QVERIFY(OperationSums::agrees(*m_db));
        QCOMPARE(sidesBySums(), sidesByRows());
        // The next connection's upgrade leaves them as they are.
        int made = 0;
        sqlite3_trace_v2(
            m_db->handle(), SQLITE_TRACE_STMT,
            [](unsigned, void *context, void *statement, void *) {
                *static_cast<int *>(context) +=
                    QByteArray(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)))
                        .contains("CREATE TABLE \"ledgora_operation_sums\"");
                return 0;
            },
            &made);
        datastore::SchemaUpgrade(*m_db).run();
        sqlite3_trace_v2(m_db->handle(), 0, nullptr, nullptr);
        QCOMPARE(made, 0);
        m_db->exec(QStringLiteral("DELETE FROM \"NOpM\" WHERE \"OUT\" = 6"));
        QCOMPARE(snapshot(*m_db), kept);
        QCOMPARE(sidesBySums(), sidesByRows());
    }

    void keepsTheJournalsKopecks()
    {
        QCOMPARE(cents("InCents", QStringLiteral("\"Schet\" = 1 AND \"Valuta\" = 2")), 2 * 22583);
        QCOMPARE(cents("InCents", QStringLiteral("\"Schet\" = 1 AND \"Valuta\" = 1")), 100);
        QCOMPARE(cents("OutCents", QStringLiteral("\"Schet\" = 1")), 268 + 13);
        QCOMPARE(cents("OutCents", QStringLiteral("\"Schet\" = 3 AND \"Actual\" = 0")), 400);
        QCOMPARE(cents("Rows", QStringLiteral("\"Schet\" = 0")), 1);
        QCOMPARE(cents("Rows", QStringLiteral("\"Odd\" = 1")), 3);
        QCOMPARE(cents("Rows", QStringLiteral("\"Month\" = ''")), 1);
    }

    // A pass over the operations (a display currency's) puts each row in
    // the group the triggers put it in, its side read from "OUT" as the
    // engine compares it (the rows above, with a blob and -0.0 besides),
    // each amount counted by the pass's own kopecks.
    void aPassGroupsTheRowsAsTheTriggers()
    {
        const QDateTime may(QDate(2024, 5, 7), QTime(9, 0));
        insert(5, 1, 1, 1, QByteArray("\x01", 1), 0, may);
        insert(5, 1, 1, 2, -0.0, 0, may);
        const auto tenfold = [](double amount, double, qint64) -> std::optional<qint64> {
            return qint64(std::floor(amount * 1000 + 0.5));
        };
        const std::optional<std::vector<datastore::RowGroup>> pass =
            datastore::groupOperations(*m_db, tenfold);
        QVERIFY(pass);
        QStringList passed;
        for (const datastore::RowGroup &group : *pass)
            passed << groupText(group);
        db::Statement q(
            *m_db, QStringLiteral("SELECT \"Schet\", CASE WHEN \"Odd\" = 0 AND length(\"Month\") = 7 "
                                  "THEN replace(\"Month\", '-', '') ELSE -1 END, \"Valuta\", \"Rate\", "
                                  "\"Actual\", \"Odd\", \"Side\", \"Rows\", \"IN\", \"OUT\" FROM "
                                  "\"ledgora_operation_sums\" ORDER BY \"Schet\", \"Month\", \"Valuta\", "
                                  "\"Rate\", \"Actual\", \"Odd\", \"Side\""));
        QStringList kept;
        std::vector<std::pair<qint64, qint64>> keptCents;
        while (q.step()) {
            kept << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                        .arg(q.int64(0))
                        .arg(q.int64(1))
                        .arg(q.int64(2))
                        .arg(q.real(3))
                        .arg(q.int64(4))
                        .arg(q.int64(5))
                        .arg(q.int64(6))
                        .arg(q.int64(7));
            keptCents.emplace_back(*tenfold(q.real(8), 1, 0), *tenfold(q.real(9), 1, 0));
        }
        QCOMPARE(passed, kept);
        for (size_t i = 0; i < keptCents.size(); ++i) {
            QCOMPARE((*pass)[i].inCents, keptCents[i].first);
            QCOMPARE((*pass)[i].outCents, keptCents[i].second);
        }
    }

    // Over the whole book a pass may read the later half of the account
    // index on a side connection meanwhile. Wherever the halfway point falls
    // (inside an account's month, at the account with undated rows and
    // dates of odd forms, before or after every row), the groups are those
    // of one pass, the row without an account among them, and a refused
    // amount in either half refuses the pass.
    void aPassInHalvesGroupsAsOnePass_data()
    {
        QTest::addColumn<qint64>("account");
        QTest::addColumn<QString>("month");
        QTest::newRow("inside a month") << qint64(3) << QStringLiteral("2024-03");
        QTest::newRow("an account's first month") << qint64(1) << QStringLiteral("2024-03");
        QTest::newRow("a later month") << qint64(5) << QStringLiteral("2024-04");
        QTest::newRow("before every row") << qint64(0) << QStringLiteral("0000-00");
        QTest::newRow("after every row") << qint64(99) << QStringLiteral("9999-12");
    }

    void aPassInHalvesGroupsAsOnePass()
    {
        QFETCH(qint64, account);
        QFETCH(QString, month);
        insert(3, 1, 1, 3, QVariant(), 0, QStringLiteral("2024-03-20 10:00:00"));
        insert(3, 1, 1, 4, QVariant(), 0, QVariant());
        const auto kopecks = [](double amount, double rate, qint64) -> std::optional<qint64> {
            return std::llround(amount * rate * 100);
        };
        const auto text = [](const std::vector<datastore::RowGroup> &groups) {
            QStringList lines;
            for (const datastore::RowGroup &group : groups)
                lines << groupText(group) + QStringLiteral(" %1 %2").arg(group.inCents).arg(group.outCents);
            return lines;
        };
        const datastore::RowsHalfway halfway{account, month};
        const auto one = datastore::groupOperations(*m_db, kopecks);
        const auto halves = datastore::groupOperations(*m_db, kopecks, {}, halfway);
        QVERIFY(one && halves);
        QCOMPARE(text(*halves), text(*one));
        db::SideRead side(*m_db, [](sqlite3 *) { return true; });
        QVERIFY(side.finish()); // the halves could be read beside each other

        const auto refusesTen = [](double amount, double, qint64) -> std::optional<qint64> {
            return amount == 10 ? std::nullopt : std::optional<qint64>(qint64(amount));
        };
        QVERIFY(!datastore::groupOperations(*m_db, refusesTen));
        QVERIFY(!datastore::groupOperations(*m_db, refusesTen, {}, halfway));
    }

    // An empty side in a display currency is 0 kopecks without its steps
    // run, as the steps give it: none at a rate that is no number or through
    // a display rate of 0 or none.
    void anEmptySideIsNoKopecks()
    {
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (const double rate : {1.0, 90.3333, 1e300, -2.0, inf, -inf, nan}) {
            for (const double workRate : {3.0, 1.0, 1e-300, -4.0, 0.0, -0.0, inf, nan}) {
                for (const double zero : {0.0, -0.0}) {
                    const double shown =
                        std::floor(std::floor(zero * rate * 100 + 0.5) / 100 / workRate * 100 + 0.5);
                    const std::optional<qint64> byHand =
                        std::isfinite(shown) ? std::optional<qint64>(qint64(shown)) : std::nullopt;
                    QVERIFY2(datastore::displayCents(zero, rate, workRate) == byHand,
                             qPrintable(QStringLiteral("%1 %2 %3").arg(zero).arg(rate).arg(workRate)));
                }
            }
        }
    }

    // Each account's rows of the income tab (no expense: empty or 0), of
    // the expense tab (an expense above 0) and of neither, counted by the
    // tabs' own conditions over the rows, and as the sums keep them.
    QStringList sidesByRows()
    {
        db::Statement q(
            *m_db, QStringLiteral(
                       "SELECT IFNULL(\"Schet\", 0), CASE WHEN (\"OUT\" IS NULL OR \"OUT\" = 0) THEN 0 WHEN "
                       "(\"OUT\" > 0) THEN 1 ELSE 2 END, COUNT(*), printf('%.6f', TOTAL(\"IN\")), "
                       "printf('%.6f', TOTAL(\"OUT\")) FROM \"NOpM\" GROUP BY 1, 2 ORDER BY 1, 2"));
        return rowsOf(q);
    }
    QStringList sidesBySums()
    {
        db::Statement q(*m_db, QStringLiteral("SELECT \"Schet\", \"Side\", SUM(\"Rows\"), printf('%.6f', "
                                              "TOTAL(\"IN\")), printf('%.6f', TOTAL(\"OUT\")) FROM "
                                              "\"ledgora_operation_sums\" GROUP BY 1, 2 ORDER BY 1, 2"));
        return rowsOf(q);
    }

    // The sums of an earlier version, kept up by its triggers: no side in
    // the table, its key or the triggers' writes.
    void makeSumsOfTheEarlierShape()
    {
        const QString table = OperationSums::tableName();
        QStringList triggers;
        {
            db::Statement q(*m_db, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND "
                                                  "name LIKE 'ledgora_operation_sums%'"));
            while (q.step())
                triggers << q.text(0);
        }
        QCOMPARE(triggers.size(), 3);
        db::Transaction transaction(*m_db);
        for (const char *name : {"ledgora_operation_sums_added", "ledgora_operation_sums_removed",
                                 "ledgora_operation_sums_changed"})
            m_db->exec(QStringLiteral("DROP TRIGGER \"%1\"").arg(QLatin1String(name)));
        const QString key = QStringLiteral("\"Schet\", \"Month\", \"Valuta\", \"Rate\", \"Actual\", \"Odd\"");
        m_db->exec(QStringLiteral("CREATE TABLE \"earlier\" AS SELECT %1, SUM(\"Rows\") AS \"Rows\", "
                                  "SUM(\"IN\") AS \"IN\", SUM(\"OUT\") AS \"OUT\", SUM(\"InCents\") AS "
                                  "\"InCents\", SUM(\"OutCents\") AS \"OutCents\" FROM \"%2\" GROUP BY %1")
                       .arg(key, table));
        m_db->exec(QStringLiteral("DROP TABLE \"%1\"").arg(table));
        m_db->exec(QStringLiteral("ALTER TABLE \"earlier\" RENAME TO \"%1\"").arg(table));
        m_db->exec(QStringLiteral("CREATE UNIQUE INDEX \"%1_key\" ON \"%1\" (%2)").arg(table, key));
        // The triggers as that version wrote them: the same without the side.
        static const QRegularExpression side(QStringLiteral(
            ", \"Side\"|, CASE WHEN \\((NEW|OLD)\\.\"OUT\" > 0\\) THEN 1 WHEN .*? ELSE 2 END"));
        for (QString trigger : std::as_const(triggers)) {
            trigger.remove(side);
            QVERIFY(!trigger.contains(QLatin1String("Side")));
            m_db->exec(trigger);
        }
        transaction.commit();
    }

    // Inserts, changes of each field the sums read (and of one they do not),
    // deletes and a rolled-back transaction: the table kept by the triggers
    // is the table counted afresh.
    void triggersKeepWhatACountGives()
    {
        const QStringList writes{
            QStringLiteral("UPDATE \"NOpM\" SET \"Schet\" = 3 WHERE \"IN\" = 1.005"),
            QStringLiteral("UPDATE \"NOpM\" SET \"DATE_M\" = '2023-12-31 10:00:00' WHERE \"OUT\" = 2.675"),
            QStringLiteral("UPDATE \"NOpM\" SET \"PLAN_IND\" = 1 WHERE \"IN\" = 10"),
            QStringLiteral(
                "UPDATE \"NOpM\" SET \"Curs\" = 91, \"IN\" = 3 WHERE \"Valuta\" = 2 AND \"IN\" = 2.5 "
                "AND \"DATE_M\" > '2024-03-05 23:00:00'"),
            QStringLiteral("UPDATE \"NOpM\" SET \"Valuta\" = 3 WHERE \"IN\" = 7"),
            QStringLiteral("UPDATE \"NOpM\" SET \"MEMO\" = 'только заметка'"),
            QStringLiteral("DELETE FROM \"NOpM\" WHERE \"IN\" = 9"),
            QStringLiteral("INSERT INTO \"NOpM\" (\"Schet\", \"IN\", \"DATE_M\") VALUES (4, 12.345, "
                           "'2024-04-01 00:00:00')"),
            // From one tab to the other and off both.
            QStringLiteral("UPDATE \"NOpM\" SET \"OUT\" = NULL, \"IN\" = 0.125 WHERE \"OUT\" = 0.125"),
            QStringLiteral("UPDATE \"NOpM\" SET \"OUT\" = 3 WHERE \"IN\" = 4 AND \"Schet\" = 5"),
            QStringLiteral("UPDATE \"NOpM\" SET \"OUT\" = -1 WHERE \"OUT\" = 1.5"),
            QStringLiteral("UPDATE \"NOpM\" SET \"OUT\" = 0 WHERE \"OUT\" = -2"),
        };
        for (const QString &write : writes)
            m_db->exec(write);
        {
            db::Transaction transaction(*m_db);
            m_db->exec(QStringLiteral("DELETE FROM \"NOpM\""));
        } // rolled back
        const QStringList kept = snapshot(*m_db);
        QVERIFY(kept.size() > 8);
        QCOMPARE(sidesBySums(), sidesByRows());
        QCOMPARE(daysKept(*m_db), daysCounted(*m_db));
        OperationSums::rebuild(*m_db);
        QCOMPARE(snapshot(*m_db), kept);
        QCOMPARE(daysKept(*m_db), daysCounted(*m_db));
        // Every row gone: no group or day is left behind.
        m_db->exec(QStringLiteral("DELETE FROM \"NOpM\""));
        QCOMPARE(snapshot(*m_db), QStringList());
        QCOMPARE(daysKept(*m_db), QStringList());
    }

    // The days as the triggers keep them through a move to another day and
    // account, a move within the day, a date made odd and back, an insert
    // and a delete; a save that moves nothing writes no day.
    void daysFollowTheWrites()
    {
        QCOMPARE(daysKept(*m_db),
                 (QStringList{"-1|3|2", "0|3|1", "20240300|3|1", "20240305|0|1", "20240305|1|4",
                              "20240305|3|2", "20240305|5|2", "20240306|1|1", "20240405|5|3"}));
        const QStringList writes{
            QStringLiteral("UPDATE \"NOpM\" SET \"Schet\" = 5, \"DATE_M\" = '2024-04-05 23:59:59' WHERE "
                           "\"OUT\" = 2.675"),
            QStringLiteral("UPDATE \"NOpM\" SET \"DATE_M\" = '2024-03-06 01:00:00' WHERE \"DATE_M\" > "
                           "'2024-03-06' AND \"DATE_M\" < '2024-03-07'"),
            QStringLiteral("UPDATE \"NOpM\" SET \"DATE_M\" = 45000 WHERE \"OUT\" = 0.125"),
            QStringLiteral("UPDATE \"NOpM\" SET \"DATE_M\" = '2024-03-05' WHERE \"DATE_M\" = 45000"),
            QStringLiteral("INSERT INTO \"NOpM\" (\"Schet\", \"DATE_M\") VALUES (1, '2023-12-31 10:00:00')"),
            QStringLiteral("DELETE FROM \"NOpM\" WHERE \"IN\" = 1.005"),
        };
        for (const QString &write : writes)
            m_db->exec(write);
        QCOMPARE(daysKept(*m_db), (QStringList{"-1|3|2", "0|3|1", "20231231|1|1", "20240300|3|1",
                                               "20240305|0|1", "20240305|1|2", "20240305|3|2", "20240305|5|2",
                                               "20240306|1|1", "20240405|5|4"}));
        int daysWritten = 0;
        sqlite3_trace_v2(
            m_db->handle(), SQLITE_TRACE_PROFILE,
            [](unsigned, void *context, void *statement, void *) {
                *static_cast<int *>(context) +=
                    QByteArray(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)))
                        .contains("ledgora_operation_days");
                return 0;
            },
            &daysWritten);
        m_db->exec(QStringLiteral("UPDATE \"NOpM\" SET \"Schet\" = \"Schet\", \"DATE_M\" = \"DATE_M\", "
                                  "\"MEMO\" = 'заметка'"));
        sqlite3_trace_v2(m_db->handle(), 0, nullptr, nullptr);
        QCOMPARE(daysWritten, 0);
        QCOMPARE(daysKept(*m_db), daysCounted(*m_db));
    }

    // The rows of a journal's scope by day: of some accounts or every one,
    // the row kept after a write counted in its day; nothing for a tab, a
    // period bound or an odd date among the scope's rows.
    void journalDays_data()
    {
        QTest::addColumn<QString>("accounts");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("keptRow");
        QTest::addColumn<QString>("days"); // "-": nothing
        QTest::newRow("two accounts") << "1,5"
                                      << "" << false << "20240305:6 20240306:1 20240405:3";
        QTest::newRow("one, a row of another kept") << "1"
                                                    << "" << true << "20240305:4 20240306:1 20240405:1";
        QTest::newRow("one holding an odd date") << "3"
                                                 << "" << false << "-";
        QTest::newRow("every account, one with an odd date") << ""
                                                             << "" << false << "-";
        QTest::newRow("the expense tab") << "1"
                                         << "expense" << false << "-";
        QTest::newRow("a period") << "1"
                                  << "period" << false << "-";
    }
    void journalDays()
    {
        QFETCH(QString, accounts);
        QFETCH(QString, filter);
        QFETCH(bool, keptRow);
        QFETCH(QString, days);
        datastore::JournalScope scope;
        scope.everyAccount = accounts.isEmpty();
        for (const QString &id : accounts.split(QLatin1Char(','), Qt::SkipEmptyParts))
            scope.accounts << id.toLongLong();
        scope.filter =
            QStringLiteral("(\"DATE_M\" IS NOT NULL)") +
            (accounts.isEmpty() ? QString() : QStringLiteral(" AND (\"Schet\" IN (%1))").arg(accounts));
        if (filter == QLatin1String("expense"))
            scope.side = datastore::RowSide::Expense;
        if (filter == QLatin1String("period"))
            scope.start = QDateTime(QDate(2024, 3, 1), QTime(0, 0));
        QVariantMap params;
        if (keptRow) {
            // Account 5's text expense of April.
            const qint64 row =
                m_db->scalar(QStringLiteral("SELECT rowid FROM \"NOpM\" WHERE typeof(\"OUT\") = 'text'"))
                    .toLongLong();
            scope.keptRow = row;
            params.insert(QStringLiteral("pinned_row"), row);
        }
        const auto read = datastore::journalDays(*m_db, scope, params);
        QStringList found;
        for (const datastore::DayRows &day : read.value_or(std::vector<datastore::DayRows>{}))
            found << QStringLiteral("%1:%2").arg(day.day).arg(day.rows);
        QCOMPARE(read ? found.join(QLatin1Char(' ')) : QStringLiteral("-"), days);
    }

    // A row replaced on a conflict leaves the old one in the sums (the
    // engine fires no delete trigger for it): the count tells, and the sums
    // made anew agree again.
    void aWriteTheTriggersMissedIsSeen()
    {
        QVERIFY(OperationSums::agrees(*m_db));
        m_db->exec(QStringLiteral("INSERT OR REPLACE INTO \"NOpM\" (rowid, \"Schet\", \"IN\", \"DATE_M\") "
                                  "VALUES ((SELECT MIN(rowid) FROM \"NOpM\"), 1, 5, '2024-03-01 10:00:00')"));
        QVERIFY(!OperationSums::agrees(*m_db));
        OperationSums::rebuild(*m_db);
        QVERIFY(OperationSums::agrees(*m_db));
        m_db->exec(
            QStringLiteral("UPDATE \"%1\" SET \"Rows\" = \"Rows\" - 1 WHERE rowid = (SELECT MIN(rowid) "
                           "FROM \"%1\")")
                .arg(OperationSums::tableName()));
        QVERIFY(!OperationSums::agrees(*m_db));
    }

    // A file of an older version has no sums: the schema upgrade makes and
    // fills them; triggers lost to a rebuild of the operations table are
    // seen as missing, and the repair makes everything again.
    void upgradeAndRepairMakeThemAgain()
    {
        // A file of the version before the days: the upgrade counts them and
        // leaves the sums as they are.
        const QStringList days = daysCounted(*m_db);
        const qint64 sumsRow =
            m_db->scalar(QStringLiteral("SELECT MAX(rowid) FROM \"ledgora_operation_sums\"")).toLongLong();
        for (const char *trigger : {"added", "removed", "changed"})
            m_db->exec(
                QStringLiteral("DROP TRIGGER \"ledgora_operation_days_%1\"").arg(QLatin1String(trigger)));
        m_db->exec(QStringLiteral("DROP TABLE \"%1\"").arg(OperationSums::daysTableName()));
        QVERIFY(!OperationSums::daysPresent(*m_db));
        datastore::SchemaUpgrade(*m_db).run();
        QVERIFY(OperationSums::daysPresent(*m_db));
        QCOMPARE(daysKept(*m_db), days);
        QCOMPARE(
            m_db->scalar(QStringLiteral("SELECT MAX(rowid) FROM \"ledgora_operation_sums\"")).toLongLong(),
            sumsRow);

        // A file without either (a book made elsewhere): the sums and the
        // days come from one pass over the operations' dates.
        const QStringList kept = snapshot(*m_db);
        OperationSums::drop(*m_db);
        QVERIFY(!OperationSums::present(*m_db));
        int passes = 0;
        sqlite3_trace_v2(
            m_db->handle(), SQLITE_TRACE_STMT,
            [](unsigned, void *context, void *statement, void *) {
                const QByteArray sql(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
                *static_cast<int *>(context) += sql.contains("FROM \"NOpM\"") && sql.contains("\"DATE_M\"");
                return 0;
            },
            &passes);
        datastore::SchemaUpgrade(*m_db).run();
        sqlite3_trace_v2(m_db->handle(), 0, nullptr, nullptr);
        QCOMPARE(passes, 1);
        QVERIFY(OperationSums::present(*m_db));
        QCOMPARE(snapshot(*m_db), kept);
        QCOMPARE(daysKept(*m_db), days);

        m_db->exec(QStringLiteral("DROP TRIGGER \"ledgora_operation_sums_changed\""));
        QVERIFY(!OperationSums::present(*m_db));
        const auto result = datastore::DatabaseRepair(*m_db).run();
        QCOMPARE(result.outcome, datastore::DatabaseRepair::Outcome::Repaired);
        QVERIFY(OperationSums::present(*m_db));
        QCOMPARE(snapshot(*m_db), kept);

        // An operations table of an old layout gets none until the upgrade
        // has given it the fields they read; a repair before that passes.
        OperationSums::drop(*m_db);
        m_db->exec(QStringLiteral("DROP INDEX \"NOpM.SchetIndex\""));
        m_db->exec(QStringLiteral("DROP INDEX \"NOpM.ProjectIndex\""));
        m_db->exec(QStringLiteral("DROP INDEX \"NOpM.ArticleIndex\""));
        m_db->exec(QStringLiteral("DROP INDEX \"NOpM.ClientIndex\""));
        m_db->exec(QStringLiteral("DROP INDEX \"NOpM.ReminderIndex\""));
        m_db->exec(QStringLiteral("ALTER TABLE \"NOpM\" DROP COLUMN \"PLAN_IND\""));
        QCOMPARE(datastore::DatabaseRepair(*m_db).run().outcome,
                 datastore::DatabaseRepair::Outcome::Repaired);
        QVERIFY(!OperationSums::present(*m_db));
    }

    void journalScopes_data()
    {
        QTest::addColumn<QString>("fromWhere");
        QTest::addColumn<QVariantMap>("params");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("accounts");
        QTest::addColumn<int>("side"); // -1: every row, -2: the planned ones
        const QVariantMap both{{QStringLiteral("PeriodStart"), QDateTime(QDate(2024, 2, 15), QTime(0, 0))},
                               {QStringLiteral("PeriodEnd"), QDateTime(QDate(2024, 4, 11), QTime(0, 0))}};
        QTest::newRow("a period, every account")
            << "FROM \"NOpM\" WHERE ((\"DATE_M\" >= :PeriodStart AND \"DATE_M\" < :PeriodEnd))" << both
            << true << "" << -1;
        QTest::newRow("every date of two accounts, a row kept")
            << "FROM \"NOpM\" WHERE ((\"DATE_M\" IS NOT NULL) AND (\"Schet\" IN (1,3))) OR rowid = "
               ":pinned_row"
            << QVariantMap{{QStringLiteral("pinned_row"), 7}} << true << "1,3" << -1;
        QTest::newRow("the expense tab") << "FROM \"NOpM\" WHERE ((\"OUT\" > 0) AND (\"DATE_M\" IS NOT NULL))"
                                         << QVariantMap() << true << "" << 1;
        QTest::newRow("the income tab, a period, an account, a row kept")
            << "FROM \"NOpM\" WHERE ((\"OUT\" IS NULL OR \"OUT\" = 0) AND (\"DATE_M\" >= :PeriodStart AND "
               "\"DATE_M\" < :PeriodEnd) AND (\"Schet\" IN (1))) OR rowid = :pinned_row"
            << QVariantMap{{QStringLiteral("PeriodStart"), QDateTime(QDate(2024, 2, 15), QTime(0, 0))},
                           {QStringLiteral("PeriodEnd"), QDateTime(QDate(2024, 4, 11), QTime(0, 0))},
                           {QStringLiteral("pinned_row"), 7}}
            << true << "1" << 0;
        QTest::newRow("the planning tab")
            << "FROM \"NOpM\" WHERE ((\"PLAN_IND\" = 1) AND (\"DATE_M\" IS NOT NULL))" << QVariantMap()
            << true << "" << -2;
        QTest::newRow("the planning tab, a period, two accounts, a row kept")
            << "FROM \"NOpM\" WHERE ((\"PLAN_IND\" = 1) AND (\"DATE_M\" >= :PeriodStart AND \"DATE_M\" < "
               ":PeriodEnd) AND (\"Schet\" IN (1,3))) OR rowid = :pinned_row"
            << QVariantMap{{QStringLiteral("PeriodStart"), QDateTime(QDate(2024, 2, 15), QTime(0, 0))},
                           {QStringLiteral("PeriodEnd"), QDateTime(QDate(2024, 4, 11), QTime(0, 0))},
                           {QStringLiteral("pinned_row"), 7}}
            << true << "1,3" << -2;
        QTest::newRow("planned by another test of the mark")
            << "FROM \"NOpM\" WHERE ((IFNULL(\"PLAN_IND\", 0) = 1) AND (\"DATE_M\" IS NOT NULL))"
            << QVariantMap() << false << "" << -1;
        QTest::newRow("the planning and the expense tabs' conditions")
            << "FROM \"NOpM\" WHERE ((\"PLAN_IND\" = 1) AND (\"OUT\" > 0) AND (\"DATE_M\" IS NOT NULL))"
            << QVariantMap() << false << "" << -1;
        QTest::newRow("expenses below 0")
            << "FROM \"NOpM\" WHERE ((\"OUT\" < 0) AND (\"DATE_M\" IS NOT NULL))" << QVariantMap() << false
            << "" << -1;
        QTest::newRow("an expense of 0 and above")
            << "FROM \"NOpM\" WHERE ((\"OUT\" >= 0) AND (\"DATE_M\" IS NOT NULL))" << QVariantMap() << false
            << "" << -1;
        QTest::newRow("both tabs' conditions")
            << "FROM \"NOpM\" WHERE ((\"OUT\" > 0) AND (\"OUT\" IS NULL OR \"OUT\" = 0) AND (\"DATE_M\" IS "
               "NOT NULL))"
            << QVariantMap() << false << "" << -1;
        QTest::newRow("the expense tab with a search")
            << "FROM \"NOpM\" WHERE ((\"OUT\" > 0) AND (\"DATE_M\" IS NOT NULL) AND (\"MEMO\" LIKE :S))"
            << QVariantMap{{QStringLiteral("S"), QStringLiteral("%a%")}} << false << "" << -1;
        QTest::newRow("a client besides")
            << "FROM \"NOpM\" WHERE ((\"DATE_M\" IS NOT NULL) AND (\"Schet\" IN (1)) AND (\"CLIENT\" IN (2)))"
            << QVariantMap() << false << "" << -1;
        QTest::newRow("a parameter the shape does not use")
            << "FROM \"NOpM\" WHERE ((\"DATE_M\" IS NOT NULL))" << QVariantMap{{QStringLiteral("X"), 1}}
            << false << "" << -1;
    }
    void journalScopes()
    {
        QFETCH(QString, fromWhere);
        QFETCH(QVariantMap, params);
        QFETCH(bool, read);
        QFETCH(QString, accounts);
        QFETCH(int, side);
        const std::optional<datastore::JournalScope> scope = datastore::journalScope(fromWhere, params);
        QCOMPARE(scope.has_value(), read);
        if (!scope)
            return;
        QStringList ids;
        for (const qint64 id : scope->accounts)
            ids << QString::number(id);
        QCOMPARE(ids.join(QLatin1Char(',')), accounts);
        QCOMPARE(scope->everyAccount, accounts.isEmpty());
        QCOMPARE(scope->planned ? -2 : scope->side ? int(*scope->side) : -1, side);
    }
};

LEDGORA_TEST(TestOperationSums)
#include "tst_operationsums.moc"
