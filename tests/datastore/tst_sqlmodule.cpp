/*
 * Checks the TSQLM module against a hand-worked ledger kept in a real SQLite database. Before each
 * test init() builds a temporary data folder, opens it, fills the ledger in one transaction and
 * creates the module on that connection, and cleanup() takes them down in reverse, so a test may
 * write, drop tables or rename rows freely. The sum queries share run(), which sets dates and
 * macros before opening. The search tests also hook SQLite's statement trace to count engine
 * steps, which shows whether a search read the book, how much it read, or answered from memory.
 */
#include "DataFolderFixture.h"
#include "Database.h"
#include "Languageconst.h"
#include "MemTable.h"
#include "Query.h"
#include "SQLModule.h"
#include "TestRegistry.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <sqlite3.h>

// A small ledger, every figure below worked out by hand from it.
//
// Currencies: 1 RUR (CurCurs 1, CC 1), 2 USD (CurCurs 30, CC 28), 3 EUR
// (CurCurs 40, CC 35).
// Accounts: folder 2 "Мои счета" holds 1 "Основной счет" (100 RUR opening),
// 10 "Доллары" (10 USD opening) and folder 11 "Вложенная" with 12 "Сейф" (2 EUR
// opening); 13 "Пустая папка" is a folder of its own with nothing in it.
// Articles: 19 "Зарплата" (income), 20 "Еда", 21 "Молочные за {месяц} {год}",
// 22 "Берем в долг" (debt service code 1), 23 "Вклад" (service code 5, not a debt).
// Client 3 "Иванов"; project 50 "Кредит банка"; postings 1 (on operation 2,
// "хлеб по сценарию") and 2 ("пусто", no operation).
//
//  op  date                 art acc cur   IN   OUT  plan  memo
//   1  2009-03-01 10:00:00  19   1   1    50         0    Зарплата март
//   2  2009-03-05 00:00:00  20   1   1         20    0    Купил ХЛЕБ и молоко (client 3, project 50, posting
//   1) 3  2009-03-10 00:00:00  20  10   2          2  NULL   хлебозавод 4  2009-03-12 00:00:00  22   1   1
//   1000         0    заём (client 3, project 50) 5  2009-03-13 00:00:00  20   1   1        500    1    план
//   6  2009-03-31 23:30:00  19  10   2     5         0
//   7  2009-04-01 00:00:00  19   1   1     7         0
//   8  2009-03-14 00:00:00  20  12   3          1    0    100% хлеб_ржаной
//   9  2009-03-02 00:00:00  23   1   1     3         0
//
// Receipt lines (operation, article, price, quantity, text):
//   1: 2, 20, 5, 2 "Хлеб"     2: 2, 21, 10, 1 "Молоко"   3: 3, 20, 1, 2 "Хлеб"
//   4: 999, 20, 3, 1 "Сирота" 5: NULL, 20, 4, 1 "Без операции"
//   6: 6, 20, 5, 1 "Вода"     7: 7, 20, 100, 1 "Апрель"  8: 2, 999, 7, 1 "Без статьи"
//   9: 4, 22, 1000, 1 "Заём"
namespace {

void exec(db::Database &database, const QString &sql, const db::Params &params = {})
{
    database.exec(sql, params);
}

// Currencies 1 to 3 and account 1 are updated rather than inserted, so the data folder must
// already hold them. The parents named here (account folder 2, article groups 2 and 3, client
// folder 2, project folder 1) are not created here either. All rows go in under one transaction
// and count only once commit() is reached on the last line.
void fillLedger(db::Database &d)
{
    db::Transaction transaction(d);
    // The two rates differ for currencies 2 and 3 on purpose of the checks: the sum queries use
    // CurCurs and the folder balances use CC. Five USD give 5 * 30 = 150 in the first and would
    // give 140 at the other rate, so a mix-up shows in the figures.
    exec(d, R"(UPDATE "Money" SET "CurCurs" = ?, "CC" = ? WHERE "ID" = ?)", {1.0, 1.0, 1});
    exec(d, R"(UPDATE "Money" SET "CurCurs" = ?, "CC" = ? WHERE "ID" = ?)", {30.0, 28.0, 2});
    exec(d, R"(UPDATE "Money" SET "CurCurs" = ?, "CC" = ? WHERE "ID" = ?)", {40.0, 35.0, 3});

    exec(d, R"(UPDATE "Schet" SET "Remainder" = 100, "Remainder_Curr" = 1 WHERE "ID" = 1)");
    const QString account =
        R"(INSERT INTO "Schet" ("ID", "SchetName", "ISFOLDER", "ID_PARENT", "Remainder", "Remainder_Curr",
           "ID_Currency") VALUES (?, ?, ?, ?, ?, ?, ?))";
    exec(d, account, {10, "Доллары", "S", 2, 10.0, 2, 2});
    exec(d, account, {11, "Вложенная", "F", 2, 0.0, 1, 1});
    exec(d, account, {12, "Сейф", "S", 11, 2.0, 3, 3});
    exec(d, account, {13, "Пустая папка", "F", 0, 0.0, 1, 1});

    // Parent 2 makes an article income and parent 3 puts it under "Расходы", the group name the
    // receipt report expects. SysTag1 stays NULL for ordinary articles. Code 1 is what the debt
    // switch looks at; code 5 is there to prove that a filled code alone does not make a debt.
    const QString article =
        R"(INSERT INTO "NOp" ("ID_NOP", "DESCR", "ISFOLDER", "ID_PARENT", "SysTag1") VALUES (?, ?, 'T', ?, ?))";
    exec(d, article, {19, "Зарплата", 2, QVariant()});
    exec(d, article, {20, "Еда", 3, QVariant()});
    exec(d, article, {21, "Молочные за {месяц} {год}", 3, QVariant()});
    exec(d, article, {22, "Берем в долг", 3, 1});
    exec(d, article, {23, "Вклад", 3, 5});

    exec(
        d,
        R"(INSERT INTO "NOpClient" ("ID_CLIENT_NOP", "Name", "ISFOLDER", "ID_PARENT") VALUES (3, ?, 'S', 2))",
        {"Иванов"});
    exec(
        d,
        R"(INSERT INTO "Dolg" ("Id_Dolg", "Dolg_Text_Thema", "ISFOLDER", "ID_PARENT") VALUES (50, ?, 'S', 1))",
        {"Кредит банка"});
    const QString posting = R"(INSERT INTO "tPrvList" ("Id_PrvList", "PrvDate", "PrvMemo", "PrvPlan")
                               VALUES (?, ?, ?, 0))";
    exec(d, posting, {1, "2009-03-02 00:00:00", "хлеб по сценарию"});
    exec(d, posting, {2, "2009-03-03 00:00:00", "пусто"});

    const QString operation =
        R"(INSERT INTO "NOpM" ("ID_NOP_M", "DATE_M", "ID_NOP", "Schet", "Valuta", "IN", "OUT", "PLAN_IND",
           "MEMO", "CLIENT", "SysTag1", "id_PrvList") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))";
    // An invalid QVariant is bound as SQL NULL. It fills the unused side of IN and OUT, the
    // missing memos and postings, and the plan mark of operation 3, which must stay NULL rather
    // than 0 for the plan tests to mean anything.
    const QVariant none;
    // Client 1 and SysTag1 -1 stand for "nobody" and "no project": the receipt report shows them
    // as "не представился" and as an empty project name. Operations 2 and 4 carry client 3 and
    // project 50, so these two are the hits expected of a search by client or by project.
    exec(d, operation, {1, "2009-03-01 10:00:00", 19, 1, 1, 50.0, none, 0, "Зарплата март", 1, -1, none});
    exec(d, operation, {2, "2009-03-05 00:00:00", 20, 1, 1, none, 20.0, 0, "Купил ХЛЕБ и молоко", 3, 50, 1});
    exec(d, operation, {3, "2009-03-10 00:00:00", 20, 10, 2, none, 2.0, none, "хлебозавод", 1, -1, none});
    exec(d, operation, {4, "2009-03-12 00:00:00", 22, 1, 1, 1000.0, none, 0, "заём", 3, 50, none});
    exec(d, operation, {5, "2009-03-13 00:00:00", 20, 1, 1, none, 500.0, 1, "план", 1, -1, none});
    exec(d, operation, {6, "2009-03-31 23:30:00", 19, 10, 2, 5.0, none, 0, none, 1, -1, none});
    exec(d, operation, {7, "2009-04-01 00:00:00", 19, 1, 1, 7.0, none, 0, none, 1, -1, none});
    exec(d, operation, {8, "2009-03-14 00:00:00", 20, 12, 3, none, 1.0, 0, "100% хлеб_ржаной", 1, -1, none});
    exec(d, operation, {9, "2009-03-02 00:00:00", 23, 1, 1, 3.0, none, 0, none, 1, -1, none});

    const QString line =
        R"(INSERT INTO "Split" ("Id_Split", "Id_NOP_M", "Id_NOP", "Pay", "CountPay", "Descript")
                            VALUES (?, ?, ?, ?, ?, ?))";
    exec(d, line, {1, 2, 20, 5.0, 2.0, "Хлеб"});
    exec(d, line, {2, 2, 21, 10.0, 1.0, "Молоко"});
    exec(d, line, {3, 3, 20, 1.0, 2.0, "Хлеб"});
    exec(d, line, {4, 999, 20, 3.0, 1.0, "Сирота"});
    exec(d, line, {5, none, 20, 4.0, 1.0, "Без операции"});
    exec(d, line, {6, 6, 20, 5.0, 1.0, "Вода"});
    exec(d, line, {7, 7, 20, 100.0, 1.0, "Апрель"});
    exec(d, line, {8, 2, 999, 7.0, 1.0, "Без статьи"});
    exec(d, line, {9, 4, 22, 1000.0, 1.0, "Заём"});
    transaction.commit();
}

// The pair forms a half-open month. Operation 6 at 23:30 on 31 March is inside, and operation 7 at
// midnight on 1 April is outside, so both edges are tested by real rows.
const QDate March1(2009, 3, 1);
const QDate April1(2009, 4, 1);

// Closes, sets and opens one of the sum queries.
void run(db::Query &query, const QVariant &d1, const QVariant &d2, const QVariant &debt, const QString &sch,
         const QString &m)
{
    query.close();
    query.setParam(QStringLiteral("D1"), d1);
    query.setParam(QStringLiteral("D2"), d2);
    // Queries without a debt switch are run with an invalid value, and then D is not set at all.
    // NOP and NOP_Pay opened without it behave as with 0: the row "debt switch unset" expects 203,
    // not 1203.
    if (debt.isValid())
        query.setParam(QStringLiteral("D"), debt);
    query.setMacro(QStringLiteral("SCH"), sch);
    query.setMacro(QStringLiteral("M"), m);
    query.open();
}

double number(db::Query &query, const char *field)
{
    return query.fieldByName(QString::fromUtf8(field)).asDouble();
}

} // namespace

class TestSQLModule : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The order of these members matters. The module keeps a raw pointer to the database, and the
    // database lives in files of the temporary folder, so each may only go after those declared
    // below it.
    std::unique_ptr<db::Database> m_db;
    std::unique_ptr<TSQLM> m_sqlm;

    QMap<qint64, double> balanceRows()
    {
        // Walks the in-memory table from its first row to the end and leaves its cursor there.
        // Rows are keyed by folder ID, so the order of the table plays no part in the comparison,
        // and of two rows with one ID the later would win.
        QMap<qint64, double> result;
        db::MemTable &table = m_sqlm->tbl_FolderOST();
        for (table.first(); !table.eof(); table.next())
            result.insert(table.value(QStringLiteral("id_Ass")).toLongLong(),
                          table.value(QStringLiteral("Summ_Rus")).toDouble());
        return result;
    }

    // The engine's steps of the search's own statement, taken as it finishes.
    int searchSteps(int kind, const QString &text)
    {
        // Stays 0 when no statement holding :FindPattern finishes. The tests of repeated searches
        // rely on this: 0 steps means that the answer came without reading the book.
        int steps = 0;
        sqlite3_trace_v2(
            m_db->handle(), SQLITE_TRACE_PROFILE,
            [](unsigned, void *steps, void *statement, void *) {
                // SQLite hands over the finished statement as an untyped pointer. The lambda
                // captures nothing, because it must convert to a plain C function pointer, so the
                // result travels through the context pointer given after it.
                auto *handle = static_cast<sqlite3_stmt *>(statement);
                // sqlite3_sql gives the text as prepared, with parameter names in place of values,
                // so the search's own statement can be told from others the module runs. The
                // counter is read without resetting it, and the largest reading is kept.
                if (QByteArray(sqlite3_sql(handle)).contains(":FindPattern"))
                    *static_cast<int *>(steps) =
                        std::max(*static_cast<int *>(steps),
                                 sqlite3_stmt_status(handle, SQLITE_STMTSTATUS_VM_STEP, 0));
                return 0;
            },
            &steps);
        m_sqlm->BuildFindCondition(QStringLiteral("0=0"), kind, text);
        // The hook holds the address of a local variable, so it must be off before this method
        // returns; otherwise the next statement on the connection would write to a dead stack
        // slot.
        sqlite3_trace_v2(m_db->handle(), 0, nullptr, nullptr);
        return steps;
    }

    // The condition is appended as it stands, so it has to begin with AND, as the conditions built
    // by the search do. An empty one counts the whole table.
    qint64 countSelected(const QString &searchCondition)
    {
        return m_db->scalar(QStringLiteral(R"(SELECT count(*) FROM "NOpM" WHERE 0=0)") + searchCondition)
            .toLongLong();
    }

private slots:
    // Qt Test calls this before each test method and again for each data row, so no row sees what
    // an earlier one wrote. The order is fixed: the files must exist before the database opens,
    // and the module needs an open connection.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        fixtures::makeDataFolder(m_dir->path());
        m_db = fixtures::openDataFolder(m_dir->path());
        fillLedger(*m_db);
        m_sqlm = std::make_unique<TSQLM>(m_db.get());
    }

    // Releases the module first because it points into the database, and the folder last so that
    // its files are no longer open when they are deleted. Resetting a pointer a test has already
    // emptied does nothing.
    void cleanup()
    {
        m_sqlm.reset();
        m_db.reset();
        m_dir.reset();
    }

    void globalFollowsTheModule()
    {
        // Creating the module sets the global SQLM, and destroying it sets the global back to
        // null. In between, a module without a database holds no search condition and throws
        // DbError when asked for a query.
        QCOMPARE(SQLM, m_sqlm.get());
        m_sqlm->BuildFindCondition(QString(), TSQLM::FindMemo, QStringLiteral("хлеб"));
        QVERIFY(!m_sqlm->SearchCondition().isEmpty());
        // A new connection drops what belonged to the old one.
        m_sqlm->setDatabase(nullptr);
        QVERIFY(m_sqlm->SearchCondition().isEmpty());
        QVERIFY_THROWS_EXCEPTION(db::DbError, m_sqlm->NOP());
        m_sqlm.reset();
        QCOMPARE(SQLM, nullptr);
    }

    // NOP, NOP_Pay and q_PAY: sums at "CurCurs" over [D1, D2).
    void operationSums_data()
    {
        QTest::addColumn<QVariant>("d1");
        QTest::addColumn<QVariant>("d2");
        QTest::addColumn<QVariant>("debt");
        QTest::addColumn<QString>("sch");
        QTest::addColumn<QString>("m");
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::addColumn<double>("inNoDebt");

        const QVariant d1(March1), d2(April1);
        // IN: 50 + 1000 (debt article) + 5*30 + 3 (service code 5 is no debt);
        // OUT: 20 + 2*30 + 500 (planned) + 1*40. Op 7 on 1 April is outside.
        QTest::newRow("March, all") << d1 << d2 << QVariant(1) << "0=0"
                                    << "0=0" << 1203.0 << 620.0 << 203.0;
        // IS NOT 1 keeps rows whose plan mark is 0 and rows where it is NULL, so operation 3 still
        // counts: 20 + 2*30 + 1*40 = 120. Only the planned 500 of operation 5 goes.
        QTest::newRow("actual only") << d1 << d2 << QVariant(1) << "0=0"
                                     << R"("Nopm"."PLAN_IND" IS NOT 1)" << 1203.0 << 120.0 << 203.0;
        // A macro with OR keeps its meaning: accounts 10 and 12, plan mark 0
        // (op 3 has no plan mark at all, so "= 0" leaves it out).
        QTest::newRow("OR macro") << d1 << d2 << QVariant(1) << "Nopm.Schet = 10 OR Nopm.Schet = 12"
                                  << "Nopm.PLAN_IND = 0" << 150.0 << 40.0 << 150.0;
        // The start is one second past operation 1, which drops its 50 from the income: 1203 - 50
        // = 1153. This shows that the time part of D1 is honoured and not cut to the day.
        QTest::newRow("date-time start")
            << QVariant(QDateTime(March1, QTime(10, 0, 1))) << d2 << QVariant(1) << "0=0"
            << "0=0" << 1153.0 << 620.0 << 153.0;
        // A sum over no operations still gives one record, and its fields must read as 0.
        // operationSums() checks the record count as well as the figures.
        QTest::newRow("nothing") << QVariant(QDate(2010, 1, 1)) << QVariant(QDate(2010, 2, 1)) << QVariant(1)
                                 << "0=0"
                                 << "0=0" << 0.0 << 0.0 << 0.0;
        QTest::newRow("debt switch unset") << d1 << d2 << QVariant() << "0=0"
                                           << "0=0" << 203.0 << 620.0 << 203.0;
    }

    void operationSums()
    {
        QFETCH(QVariant, d1);
        QFETCH(QVariant, d2);
        QFETCH(QVariant, debt);
        QFETCH(QString, sch);
        QFETCH(QString, m);
        QFETCH(double, in);
        QFETCH(double, out);
        QFETCH(double, inNoDebt);

        // Both queries must agree on each row of data. With a debt value given, each is run a
        // second time with the switch at 0. Only the income may change then, since the sole
        // operation on the debt article, number 4, has its 1000 on the IN side.
        for (db::Query *query : {&m_sqlm->NOP(), &m_sqlm->NOP_Pay()}) {
            run(*query, d1, d2, debt, sch, m);
            QCOMPARE(query->recordCount(), 1);
            QCOMPARE(number(*query, "SUM OF  IN * Curs"), in);
            QCOMPARE(number(*query, "SUM OF  OUT * Curs"), out);
            if (debt.isValid()) {
                run(*query, d1, d2, 0, sch, m);
                QCOMPARE(number(*query, "SUM OF  IN * Curs"), inNoDebt);
                QCOMPARE(number(*query, "SUM OF  OUT * Curs"), out);
            }
        }
        // q_PAY has no debt switch: the debt article always counts.
        run(m_sqlm->q_PAY(), d1, d2, QVariant(), sch, m);
        // In the row without a debt value the expected income is 203, while this query still
        // counts the 1000 of operation 4. The constant 1203 is right because that row spans the
        // whole of March with no macro narrowing it.
        QCOMPARE(number(m_sqlm->q_PAY(), "SUM OF  IN * Curs"), debt.isValid() ? in : 1203.0);
        QCOMPARE(number(m_sqlm->q_PAY(), "SUM OF  OUT * Curs"), out);
    }

    void macrosDefaultToTrue()
    {
        // The query is looked at before any macro is set. The default 0=0 is a true condition in
        // SQL, so a query left alone selects without restriction, and a remaining percent sign
        // would mean a macro name that was not filled in.
        db::Query &nop = m_sqlm->NOP();
        QCOMPARE(nop.macro(QStringLiteral("SCH")), QStringLiteral("0=0"));
        QCOMPARE(nop.macro(QStringLiteral("M")), QStringLiteral("0=0"));
        QVERIFY(!nop.expandedSql().contains(QLatin1Char('%')));
        // Table names are the canonical ones, identifiers quoted.
        QVERIFY(nop.expandedSql().contains(QStringLiteral("\"NOpM\"")));
        QVERIFY(!nop.expandedSql().contains(QStringLiteral(".DB"), Qt::CaseInsensitive));
    }

    // Receipt-line sums: lines tied to an operation of the period and to an
    // existing article; lines 4, 5, 7 and 8 fall out.
    void receiptLineSums()
    {
        // Each amount is price times quantity times the CurCurs of the operation's currency, while
        // the quantities are added as they are. The line on the debt article counts here, as this
        // query is run without a debt switch.
        db::Query &lines = m_sqlm->q_PAY_split();
        run(lines, March1, April1, QVariant(), QStringLiteral("0=0"), QStringLiteral("0=0"));
        // 5*2 + 10*1 + 1*2*30 + 5*1*30 + 1000 = 1230; 2 + 1 + 2 + 1 + 1 = 7.
        QCOMPARE(number(lines, "SUMPay_CountPay"), 1230.0);
        QCOMPARE(number(lines, "SUMCountPay"), 7.0);

        // Lines whose article differs from their operation's: 2 (21 on 20)
        // and 6 (20 on 19).
        db::Query &clear = m_sqlm->q_only_ClearSplit();
        run(clear, March1, April1, QVariant(), QStringLiteral("0=0"), QStringLiteral("0=0"));
        QCOMPARE(number(clear, "SUMPay_CountPay"), 160.0);
        run(clear, March1, April1, QVariant(), QStringLiteral("0=0 AND Split.Id_NOP = 21"),
            QStringLiteral("0=0"));
        QCOMPARE(number(clear, "SUMPay_CountPay"), 10.0);
        run(clear, QDate(2010, 1, 1), QDate(2010, 2, 1), QVariant(), QStringLiteral("0=0"),
            QStringLiteral("0=0"));
        QCOMPARE(number(clear, "SUMPay_CountPay"), 0.0);
    }

    void receiptLineReport()
    {
        // The rate comes from a callback and feeds the calculated field PayWorkCurrency, so it is
        // set before the report opens. At a rate of 30 the 150 of "Вода" becomes 5.
        m_sqlm->workCurrencyRate = [] { return 30.0; };
        db::Query &report = m_sqlm->qSplit();
        run(report, March1, April1, 1, QStringLiteral("0=0"), QStringLiteral("0=0"));

        struct Row {
            const char *descript, *article, *group, *account, *client, *project, *template_, *weekday;
            double pay, count;
        };
        // Rows are compared by position, so this list also fixes the report's order: by line text,
        // with the two "Хлеб" lines told apart by date, 5 March before 10 March. Amounts are in
        // base currency, as in 1*2*30 = 60 for the last row. The template column is the article
        // name filled in from the operation's date.
        const Row expected[] = {
            {"Без статьи", "", "", "Основной счет", "Иванов", "Кредит банка", "", "четверг", 7, 1},
            {"Вода", "Еда", "Расходы", "Доллары", "не представился", "", "Еда", "вторник", 150, 1},
            {"Заём", "Берем в долг", "Расходы", "Основной счет", "Иванов", "Кредит банка", "Берем в долг",
             "четверг", 1000, 1},
            {"Молоко", "Молочные за {месяц} {год}", "Расходы", "Основной счет", "Иванов", "Кредит банка",
             "Молочные за март 2009", "четверг", 10, 1},
            {"Хлеб", "Еда", "Расходы", "Основной счет", "Иванов", "Кредит банка", "Еда", "четверг", 10, 2},
            {"Хлеб", "Еда", "Расходы", "Доллары", "не представился", "", "Еда", "вторник", 60, 2},
        };
        // Must come before the loop: a failed QCOMPARE leaves the method, which keeps
        // expected[row] within the array when the report has more rows than the list.
        QCOMPARE(report.recordCount(), int(std::size(expected)));
        int row = 0;
        for (report.first(); !report.eof(); report.next(), ++row) {
            const Row &want = expected[row];
            const auto text = [&report](const char *field) {
                return report.fieldByName(QString::fromUtf8(field)).asString();
            };
            QCOMPARE(text("Descript"), QString::fromUtf8(want.descript));
            QCOMPARE(text("DESCR"), QString::fromUtf8(want.article));
            QCOMPARE(text("DESCR_Group"), QString::fromUtf8(want.group));
            QCOMPARE(text("SchetName"), QString::fromUtf8(want.account));
            QCOMPARE(text("NameClient"), QString::fromUtf8(want.client));
            QCOMPARE(text("Dolg_Text_Thema"), QString::fromUtf8(want.project));
            QCOMPARE(text("NOPDESCR_Template"), QString::fromUtf8(want.template_));
            QCOMPARE(text("txtDayWeek"), QString::fromUtf8(want.weekday));
            QCOMPARE(text("fYear"), QStringLiteral("2009"));
            QCOMPARE(text("fMonth"), QStringLiteral("март"));
            QCOMPARE(number(report, "PaySumm"), want.pay);
            QCOMPARE(number(report, "CountSumm"), want.count);
            QCOMPARE(number(report, "PayWorkCurrency"), want.pay / 30.0);
        }
        report.last();
        QCOMPARE(report.fieldByName(QStringLiteral("DATE_M")).asDateTime(),
                 QDateTime(QDate(2009, 3, 10), QTime(0, 0)));

        // Without the debt switch the line on the debt article goes.
        run(report, March1, April1, 0, QStringLiteral("0=0"), QStringLiteral("0=0"));
        QCOMPARE(report.recordCount(), 5);
        QVERIFY(!report.locate(QStringLiteral("Descript"), QStringLiteral("Заём")));

        // A rate of 0 would give infinities: the base amount shows instead.
        m_sqlm->workCurrencyRate = [] { return 0.0; };
        // Works out the calculated fields again on the open report, without running the query
        // anew. The first row is then "Без статьи" with its amount of 7, shown undivided.
        report.recalculate();
        report.first();
        QCOMPARE(number(report, "PayWorkCurrency"), 7.0);
    }

    void templateText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("expected");
        const QDate ides(2009, 3, 15);
        QTest::newRow("month and year") << "Квартплата за {месяц} {год}" << ides << "Квартплата за март 2009";
        QTest::newRow("previous month") << "{мес.--}" << ides << "февраль";
        QTest::newRow("next month") << "{мес.++}" << ides << "апрель";
        QTest::newRow("quarter twice") << "{квартал} и {квартал}" << ides << "I и I";
        QTest::newRow("day") << "на {день}-е" << ides << "на 15-е";
        QTest::newRow("December's next") << "{мес.++}" << QDate(2009, 12, 10) << "январь";
        QTest::newRow("January's previous") << "{мес.--}" << QDate(2009, 1, 10) << "декабрь";
        QTest::newRow("fourth quarter") << "{квартал}" << QDate(2009, 11, 1) << "IV";
        QTest::newRow("month with year not here") << "{мес.--, год}" << ides << "{мес.--, год}";
        QTest::newRow("no placeholder") << "Еда" << ides << "Еда";
        // With an invalid date there is nothing to fill in, so the text comes back with its
        // placeholders untouched.
        QTest::newRow("no date") << "{год}" << QDate() << "{год}";
    }

    void templateText()
    {
        QFETCH(QString, name);
        QFETCH(QDate, date);
        QFETCH(QString, expected);
        QCOMPARE(TSQLM::TemplateText(name, date), expected);
    }

    // A language file may give a placeholder that its own value contains;
    // filling it in must still end.
    void templateValueHoldingItsPlaceholder()
    {
        // The year's placeholder becomes "1", and the year 2011 contains that very character. Code
        // that replaced until no placeholder was left would find a new one after each pass and run
        // forever; the expected result has the single original "1" replaced once.
        const QString saved = tx::lg_TemplateYear();
        tx::set(tx::Id::lg_TemplateYear, QStringLiteral("1"));
        const QString result = TSQLM::TemplateText(QStringLiteral("взнос 1"), QDate(2011, 5, 1));
        // The language texts are shared by the whole process, so the old one is put back before
        // the comparison. A failing QCOMPARE returns at once and would otherwise leave "1" in
        // place for later tests.
        tx::set(tx::Id::lg_TemplateYear, saved);
        QCOMPARE(result, QStringLiteral("взнос 2011"));
    }

    void weekdayText_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << 0 << "???";
        QTest::newRow("Monday") << 1 << "понедельник";
        QTest::newRow("Sunday") << 7 << "воскресенье";
        QTest::newRow("8") << 8 << "???";
        QTest::newRow("-1") << -1 << "???";
    }

    void weekdayText()
    {
        QFETCH(int, day);
        QFETCH(QString, expected);
        QCOMPARE(TSQLM::WeekdayText(day), expected);
    }

    void folderBalances_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<double>("outer");
        QTest::addColumn<double>("nested");
        // Openings at CC: 100 + 10*28 + 2*35 = 450 for folder 2, 70 for 11.
        // Before 14 March: IN 50 + 1000 + 3, OUT 20 + 2*28 (op 3 has no plan
        // mark: actual); op 5 is planned and op 8 falls on the day itself.
        QTest::newRow("14 March") << QDate(2009, 3, 14) << 450.0 + 1053.0 - 76.0 << 70.0;
        // Op 8 (1 EUR at 35 in the nested folder) now counts.
        QTest::newRow("15 March") << QDate(2009, 3, 15) << 450.0 + 1053.0 - 111.0 << 35.0;
        // With no operation before the date, only the openings remain. The nested folder's 70 is
        // also part of the outer 450, since a folder's balance takes in the folders below it.
        QTest::newRow("before everything") << QDate(2009, 1, 1) << 450.0 << 70.0;
    }

    void folderBalances()
    {
        QFETCH(QDate, date);
        QFETCH(double, outer);
        QFETCH(double, nested);
        m_sqlm->CalcFolderBalances(date);
        // Only folders get a row, and the empty one is listed with 0 instead of being left out.
        // The maps compare their doubles exactly, which works because the figures are whole
        // numbers.
        const QMap<qint64, double> expected{{2, outer}, {11, nested}, {13, 0.0}};
        QCOMPARE(balanceRows(), expected);
        // Computing again replaces the rows.
        m_sqlm->CalcFolderBalances(date);
        QCOMPARE(balanceRows(), expected);
    }

    void accountSubtree()
    {
        // Folders are entered but not listed; the starting row always is.
        QCOMPARE(TSQLM::AccountSubtreeIds(*m_db, 2), (QList<qint64>{2, 1, 10, 12}));
        // Folder 11 is itself in the result as the starting row, followed by the account inside
        // it. Started from folder 2, the same folder is only passed through. Since the starting
        // row is always present, the IN list built from these IDs is never empty.
        QCOMPARE(TSQLM::AccountSubtreeIds(*m_db, 11), (QList<qint64>{11, 12}));
        QCOMPARE(TSQLM::AccountSubtreeIds(*m_db, 12), (QList<qint64>{12}));
        QCOMPARE(TSQLM::AccountSubtreeCondition(*m_db, QStringLiteral("Nopm.Schet"), 11),
                 QStringLiteral(R"("Nopm"."Schet" IN (11,12))"));

        // Parents that point at each other are walked once.
        exec(*m_db,
             R"(INSERT INTO "Schet" ("ID", "SchetName", "ISFOLDER", "ID_PARENT") VALUES (20, 'A', 'F', 21))");
        exec(*m_db,
             R"(INSERT INTO "Schet" ("ID", "SchetName", "ISFOLDER", "ID_PARENT") VALUES (21, 'B', 'F', 20))");
        exec(*m_db,
             R"(INSERT INTO "Schet" ("ID", "SchetName", "ISFOLDER", "ID_PARENT") VALUES (22, 'C', 'S', 21))");
        // The walk goes from 20 to 21, finds account 22 there, meets 20 again and stops. Folder 21
        // is entered but not listed, so two IDs remain. The balance calculation that follows has
        // to finish on the same loop.
        QCOMPARE(TSQLM::AccountSubtreeIds(*m_db, 20), (QList<qint64>{20, 22}));
        m_sqlm->CalcFolderBalances(QDate(2009, 3, 15));
        QCOMPARE(balanceRows().value(20), 0.0);
    }

    void folderBalancesNeedTheDatabase()
    {
        // The first calculation fills the table, so that its emptiness after the failure means
        // something: old balances must not survive an error and pass for current ones.
        m_sqlm->CalcFolderBalances(QDate(2009, 3, 15));
        exec(*m_db, R"(DROP TABLE "Schet")");
        QVERIFY_THROWS_EXCEPTION(db::DbError, m_sqlm->CalcFolderBalances(QDate(2009, 3, 15)));
        QVERIFY(m_sqlm->tbl_FolderOST().isEmpty());
    }

    void findCondition_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The ID list starts with 0, which no operation in the ledger has. It keeps the IN list
        // valid SQL when nothing is found, and the condition then selects no row rather than all
        // of them.
        const QString none = R"( AND ("ID_NOP_M" IN (0)))";
        QTest::newRow("memo, case-free") << 0 << "хлеб"
                                         << R"( AND ("ID_NOP_M" IN (0,2,3,8)))";
        QTest::newRow("memo, upper-case text") << 0 << "ХЛЕБОЗАВОД"
                                               << R"( AND ("ID_NOP_M" IN (0,3)))";
        QTest::newRow("memo, % taken literally") << 0 << "100%"
                                                 << R"( AND ("ID_NOP_M" IN (0,8)))";
        // As a LIKE wildcard the underscore would stand for one character of any kind, and
        // operations 2 and 3 would match too. Taken literally, it leaves only operation 8.
        QTest::newRow("memo, _ taken literally") << 0 << "хлеб_"
                                                 << R"( AND ("ID_NOP_M" IN (0,8)))";
        QTest::newRow("article") << 1 << "ЕДА"
                                 << R"( AND ("ID_NOP_M" IN (0,2,3,5,8)))";
        QTest::newRow("project") << 2 << "кредит"
                                 << R"( AND ("ID_NOP_M" IN (0,2,4)))";
        QTest::newRow("client") << 3 << "иВаНоВ"
                                << R"( AND ("ID_NOP_M" IN (0,2,4)))";
        QTest::newRow("posting memo") << 4 << "ХЛЕБ"
                                      << R"( AND ("ID_NOP_M" IN (0,2)))";
        // Posting 2 matches the text, but no operation refers to it. The search returns
        // operations, so a match in a list counts only through the operations tied to it.
        QTest::newRow("posting without operation") << 4 << "пусто" << none;
        QTest::newRow("memo, е finds ё") << 0 << "заем"
                                         << R"( AND ("ID_NOP_M" IN (0,4)))";
        QTest::newRow("memo, Ё finds ё") << 0 << "ЗАЁМ"
                                         << R"( AND ("ID_NOP_M" IN (0,4)))";
        QTest::newRow("no match") << 0 << "икра" << none;
        // An empty text finds nothing, though a pattern made of wildcards alone would match each
        // comment.
        QTest::newRow("empty text") << 0 << "" << none;
        QTest::newRow("unknown kind") << 5 << "хлеб" << none;
        // The text is only ever compared with the comments, so its quotes and semicolons have no
        // effect beyond not matching. The count made afterwards also needs the table to be still
        // there.
        QTest::newRow("quote in the text") << 0 << R"('); DROP TABLE "NOpM"; --)" << none;
    }

    void findCondition()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QString condition = m_sqlm->BuildFindCondition(QStringLiteral("0=0"), kind, text);
        QCOMPARE(condition, expected);
        QCOMPARE(m_sqlm->SearchCondition(), expected);
        QCOMPARE(m_sqlm->SearchText(kind), kind <= 4 ? text : QString());
        // The leading 0 puts one comma before each hit, so commas equal hits: (0,2,3,8) has three
        // of each.
        QCOMPARE(countSelected(condition), qint64(expected.count(QLatin1Char(',')))); // valid SQL, its hits
        m_sqlm->ClearSearch();
        QVERIFY(m_sqlm->SearchCondition().isEmpty());
    }

    void findWithinTheCallersCondition()
    {
        const QString condition =
            QStringLiteral(R"(("Date_M" >= :From AND "Date_M" < :To) AND ("Schet" = 1))");
        // Parameters are passed by name without the colon and bound into the caller's condition.
        // "To" is 6 March, exclusive, so of the three comments with "хлеб" only that of operation
        // 2 lies within the scope.
        const QString result = m_sqlm->BuildFindCondition(
            condition, TSQLM::FindMemo, QStringLiteral("Хлеб"),
            {{QStringLiteral("From"), QDate(2009, 3, 1)}, {QStringLiteral("To"), QDate(2009, 3, 6)}});
        QCOMPARE(result, QStringLiteral(R"( AND ("ID_NOP_M" IN (0,2)))"));
        // A later search of another kind forgets the memo text.
        m_sqlm->BuildFindCondition(QStringLiteral("0=0"), TSQLM::FindClient, QStringLiteral("иванов"));
        QVERIFY(m_sqlm->SearchText(TSQLM::FindMemo).isEmpty());
        QCOMPARE(m_sqlm->SearchText(TSQLM::FindClient), QStringLiteral("иванов"));
    }

    // A search by comment reads each operation of the scope once and no
    // list beside: no more engine steps than the bare scan of the comments.
    void findByCommentScansOnce()
    {
        db::Statement bare(*m_db, QStringLiteral(R"(SELECT "ID_NOP_M" FROM "NOpM" AS "Nopm"
                                                    WHERE (0=0) AND ("Nopm"."MEMO" LIKE ? ESCAPE '\')
                                                    ORDER BY "ID_NOP_M")"));
        bare.bind(1, QStringLiteral("%хлеб%"));
        // Reads the scan to its end before the counter is taken, since the counter covers only the
        // work done so far.
        while (bare.step())
            ;
        const int bareSteps = sqlite3_stmt_status(bare.handle(), SQLITE_STMTSTATUS_VM_STEP, 0);
        const int steps = searchSteps(TSQLM::FindMemo, QStringLiteral("хлеб"));
        // The lower bound matters as well: 0 would mean that no search statement was seen, and the
        // comparison would then prove nothing.
        QVERIFY2(steps > 0 && steps <= bareSteps,
                 qPrintable(QStringLiteral("search %1 steps, bare scan %2").arg(steps).arg(bareSteps)));
    }

    // A search in a list (articles, projects, clients, postings) costs what
    // it finds: operations of other entries add no step to it.
    void findInAListCostsItsHits_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("article") << int(TSQLM::FindArticle) << "ЕДА";
        QTest::newRow("project") << int(TSQLM::FindProject) << "кредит";
        QTest::newRow("client") << int(TSQLM::FindClient) << "иВаНоВ";
        QTest::newRow("posting memo") << int(TSQLM::FindPostingMemo) << "ХЛЕБ";
    }

    void findInAListCostsItsHits()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        const int steps = searchSteps(kind, text);
        const QString found = m_sqlm->SearchCondition();
        {
            // Salary without a client, a project or a posting.
            db::Transaction transaction(*m_db);
            db::Statement insert(*m_db, QStringLiteral(R"(INSERT INTO "NOpM" ("DATE_M", "ID_NOP", "Schet",
                                   "Valuta", "IN", "MEMO") VALUES ('2009-05-01 00:00:00', 19, 1, 1, 1, 'март'))"));
            for (int i = 0; i < 300; ++i) {
                insert.step();
                insert.reset();
            }
            transaction.commit();
        }
        // The inserted rows count as a write, so this search has to read again and cannot answer
        // from memory with 0 steps. Equal steps therefore mean that the 300 added operations cost
        // nothing.
        QCOMPARE(searchSteps(kind, text), steps);
        QCOMPARE(m_sqlm->BuildFindCondition(QStringLiteral("0=0"), kind, text), found);
    }

    // A search by comment reads the comments' own index, whatever share of
    // the book its accounts hold: operations without a comment cost it no
    // step, and the hits, in the order of their IDs, are the same.
    void findByCommentReadsTheCommentsAlone()
    {
        auto insert = [this](int rows, bool commented) {
            db::Transaction transaction(*m_db);
            db::Statement add(*m_db, QStringLiteral(R"(INSERT INTO "NOpM" ("DATE_M", "ID_NOP", "Schet",
                                   "Valuta", "OUT", "MEMO") VALUES ('2009-05-01 00:00:00', 20, ?, 1, 1, ?))"));
            // Accounts alternate between 1 and 2, so both lie in the scope used below. Every
            // seventh comment is "ХЛЕБ": 0, 7, ... 294 makes 43 of 300. Without comments the memo
            // is bound as NULL.
            for (int i = 0; i < rows; ++i) {
                add.bind(1, 1 + i % 2);
                add.bind(2, !commented   ? QVariant()
                            : i % 7 == 0 ? QStringLiteral("ХЛЕБ")
                                         : QStringLiteral("вода"));
                add.step();
                add.reset();
            }
            transaction.commit();
        };
        insert(300, true);
        const QString scope = QStringLiteral(R"(("Nopm"."Schet" IN (1, 2)))");
        const qint64 book = m_db->scalar(QStringLiteral(R"(SELECT MAX(rowid) FROM "NOpM")")).toLongLong();
        struct Status {
            QString condition;
            int steps = 0;
            int sorts = 0;
        };
        auto search = [&](qint64 rows) {
            Status status;
            // Unlike searchSteps(), this hook adds up the counters of each matching statement and
            // records sorts as well. It writes to a local, so it is switched off before the result
            // is returned.
            sqlite3_trace_v2(
                m_db->handle(), SQLITE_TRACE_PROFILE,
                [](unsigned, void *status, void *statement, void *) {
                    auto *handle = static_cast<sqlite3_stmt *>(statement);
                    if (QByteArray(sqlite3_sql(handle)).contains(":FindPattern")) {
                        auto *seen = static_cast<Status *>(status);
                        seen->steps += sqlite3_stmt_status(handle, SQLITE_STMTSTATUS_VM_STEP, 0);
                        seen->sorts += sqlite3_stmt_status(handle, SQLITE_STMTSTATUS_SORT, 0);
                    }
                    return 0;
                },
                &status);
            // The last argument supplies a row count for the scope on demand. The test passes once
            // the size of the book and once just 3, and the hits must not depend on which is
            // given.
            status.condition = m_sqlm->BuildFindCondition(scope, TSQLM::FindMemo, QStringLiteral("хлеб"), {},
                                                          [rows] { return rows; });
            sqlite3_trace_v2(m_db->handle(), 0, nullptr, nullptr);
            return status;
        };
        const Status whole = search(book);
        QCOMPARE(countSelected(whole.condition), qint64(43 + 1)); // and operation 2
        // No sort may take place: the hits have to come out of the index already in the order of
        // their IDs.
        QCOMPARE(whole.sorts, 0);
        QCOMPARE(search(3).condition, whole.condition);
        insert(1000, false);
        const Status more = search(book + 1000);
        QCOMPARE(more.condition, whole.condition);
        QCOMPARE(more.steps, whole.steps);
    }

    // The same search asked again over a book not written since reads no
    // comment again and finds what it found; any write, another text, kind
    // or scope, reads anew.
    void findAgainReadsOnlyAfterAWrite()
    {
        const QString found =
            m_sqlm->BuildFindCondition(QStringLiteral("0=0"), TSQLM::FindMemo, QStringLiteral("хлеб"));
        // Clearing drops the current condition but not the remembered hits, so the same search
        // right after it takes 0 steps and still restores the full condition.
        m_sqlm->ClearSearch();
        QCOMPARE(searchSteps(TSQLM::FindMemo, QStringLiteral("хлеб")), 0);
        QCOMPARE(m_sqlm->SearchCondition(), found);
        QVERIFY(searchSteps(TSQLM::FindMemo, QStringLiteral("хлебо")) > 0);
        QVERIFY(searchSteps(TSQLM::FindPostingMemo, QStringLiteral("хлеб")) > 0);
        QVERIFY(m_sqlm->BuildFindCondition(QStringLiteral("\"Nopm\".\"Schet\" = 2"), TSQLM::FindMemo,
                                           QStringLiteral("хлеб")) != found);
        // Repeats the first search so that it is the latest one remembered. Only then does the
        // update below show that a write, and not a change of text or scope, causes the new read.
        m_sqlm->BuildFindCondition(QStringLiteral("0=0"), TSQLM::FindMemo, QStringLiteral("хлеб"));
        exec(*m_db, R"(UPDATE "NOpM" SET "MEMO" = 'без хлеба' WHERE "ID_NOP_M" = 1)");
        QVERIFY(searchSteps(TSQLM::FindMemo, QStringLiteral("хлеб")) > 0);
        QCOMPARE(m_sqlm->SearchCondition(),
                 QString(found).replace(QStringLiteral("(0,"), QStringLiteral("(0,1,")));
        // A client renamed: the search by client reads again.
        m_sqlm->BuildFindCondition(QStringLiteral("0=0"), TSQLM::FindClient, QStringLiteral("иванов"));
        // The write touches the client list and not the operations, yet the remembered hits must
        // go: they were found through the name that has just changed.
        exec(*m_db, R"(UPDATE "NOpClient" SET "Name" = 'Петров' WHERE "ID_CLIENT_NOP" = 3)");
        QVERIFY(searchSteps(TSQLM::FindClient, QStringLiteral("иванов")) > 0);
        QCOMPARE(m_sqlm->SearchCondition(), QStringLiteral(R"( AND ("ID_NOP_M" IN (0)))"));
    }

    // Far more hits than SQLite allows terms in an expression.
    void findManyHits()
    {
        {
            db::Transaction transaction(*m_db);
            db::Statement insert(*m_db,
                                 QStringLiteral(R"(INSERT INTO "NOpM" ("DATE_M", "ID_NOP", "Schet", "Valuta",
                                   "OUT", "MEMO") VALUES ('2009-05-01 00:00:00', 20, 1, 1, 1, ?))"));
            for (int i = 0; i < 5000; ++i) {
                insert.bind(1, QStringLiteral("Батон хлеба №%1").arg(i));
                insert.step();
                insert.reset();
            }
            transaction.commit();
        }
        const QString condition =
            m_sqlm->BuildFindCondition(QStringLiteral("0=0"), TSQLM::FindMemo, QStringLiteral("ХЛЕБ"));
        // The 5000 new comments plus those of operations 2, 3 and 8. Running the count shows that
        // SQLite accepts a condition of this length, as numbers in an IN list do not deepen the
        // expression the way a chain of ORs would.
        QCOMPARE(countSelected(condition), qint64(5003));
    }
};

LEDGORA_TEST(TestSQLModule)
#include "tst_sqlmodule.moc"
