// The "Доходы", "Расходы" and "Планирование" journals count their rows and
// add up their footer from the operation sums kept in the file, to the
// kopeck what the rows give read one by one, through the writes that move an
// operation from one tab to another; clicking the tab in the window reads
// neither the count nor the footer from the operations row by row.
#include "DataModule.h"
#include "FormatFloat.h"
#include "GridFooter.h"
#include "JournalGrid.h"
#include "Main.h"
#include "MainContext.h"
#include "MainFilterStrip.h"
#include "MainRefresh.h"
#include "OperationSums.h"
#include "TestRegistry.h"
#include "TreeComboBox.h"
#include "helper_mainfixture.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <QtTest>
#include <cmath>
#include <cstring>
#include <sqlite3.h>

Q_DECLARE_METATYPE(mainrules::JournalTab)

namespace {

// Adds the rows of both tabs, of neither and of no period to the fixture's
// accounts 1 and 3 ("Мои счета" holds both): incomes with the expense empty
// or 0, expenses, an income that also spends, an expense below 0, one stored
// as text, planned ones, dollars at a stored 90.3333 (2.5 -> 225.83),
// euros at no rate and at a rate below 0 (both count as 1), and dates on
// both sides of the month bounds and of a period Feb 15 - Apr 10.
void addTabRows(MainFixture &f)
{
    f.addAccount(3, QStringLiteral("Карта"), false, 2, 1, 0);
    const QString insert = QStringLiteral(
        "INSERT INTO \"NOpM\" (\"ID_NOP\", \"IN\", \"OUT\", \"Valuta\", \"Curs\", \"PLAN_IND\", \"DATE_M\", "
        "\"Schet\", \"CLIENT\") VALUES (4, ?, ?, ?, ?, ?, ?, ?, 1)");
    const auto at = [](int month, int day, int hour = 9, int minute = 0, int second = 0) {
        return QDateTime(QDate(2024, month, day), QTime(hour, minute, second));
    };
    const QVariant none;
    const struct {
        QVariant in, out;
        int currency;
        QVariant rate;
        int plan;
        QVariant date;
        int account;
    } rows[] = {
        {1.005, none, 1, 1, 0, at(2, 14, 23, 59, 59), 1}, // before the period
        {2.675, none, 1, 1, 0, at(2, 15, 0), 1},          // its first moment
        {none, 0.125, 1, 1, 0, at(2, 29, 23, 59, 59), 1},
        {7.0, 0, 1, 1, 0, at(3, 1, 0), 1},
        {2.5, none, 2, 90.3333, 0, at(3, 2), 1},
        {2.5, none, 2, 90.3333, 0, at(3, 3), 3},
        {none, 2.5, 2, 90.3333, 0, at(3, 4), 3},
        {100.0, 30.0, 1, 1, 0, at(3, 5), 1},
        {none, -4.0, 1, 1, 0, at(3, 6), 1},
        {none, QStringLiteral("нет"), 1, 1, 0, at(3, 7), 3},
        {40.0, none, 1, 1, 1, at(3, 8), 1},
        {none, 12.345, 3, none, 1, at(3, 9), 3},
        {none, 3.0, 3, -2, 0, at(4, 1, 0), 1},
        {0.5, none, 3, none, 0, at(4, 10, 23, 59, 59), 3}, // the period's last moment
        {none, 6.0, 1, 1, 0, at(4, 11, 0), 1},             // after it
        {77.0, none, 1, 1, 0, none, 1},                    // no date: in no period
        {none, 8.0, 1, 1, 0, at(3, 10), 4},                // not of "Мои счета"
    };
    for (const auto &row : rows)
        f.exec(insert, {row.in, row.out, row.currency, row.rate, row.plan, row.date, row.account});
}

// Planned rows besides those of addTabRows, and rows whose mark is not 1:
// marks stored as 1.0, '1' and ' 1 ' (the column keeps each as the integer
// 1), as 1.0000000000000002, the blob x'31', 'abc', 2 and none (none of
// them planned); roubles, dollars at 90.3333 and euros at no rate; in both
// edge months of the period Feb 15 - Apr 10, its whole month, outside it
// and with no date.
void addPlannedRows(MainFixture &f)
{
    const QString insert = QStringLiteral(
        "INSERT INTO \"NOpM\" (\"ID_NOP\", \"IN\", \"OUT\", \"Valuta\", \"Curs\", \"PLAN_IND\", \"DATE_M\", "
        "\"Schet\", \"CLIENT\") VALUES (4, ?, ?, ?, ?, %1, ?, ?, 1)");
    const auto at = [](int month, int day) { return QDateTime(QDate(2024, month, day), QTime(12, 0)); };
    const QVariant none;
    const struct {
        QVariant in, out;
        int currency;
        QVariant rate;
        const char *plan;
        QVariant date;
        int account;
    } rows[] = {
        {3.335, none, 1, 1, "1.0", at(2, 20), 1},
        {none, 2.5, 2, 90.3333, "'1'", at(3, 12), 3},
        {1.5, none, 2, 90.3333, "' 1 '", at(3, 13), 1},
        {none, 0.125, 1, 1, "1", at(4, 5), 3},
        {none, 5.0, 3, none, "1", at(4, 12), 1},
        {7.0, none, 1, 1, "1", at(2, 10), 3},
        {9.0, none, 1, 1, "1", none, 1},
        {11.0, none, 1, 1, "1", at(3, 14), 4},
        {100.0, none, 1, 1, "1.0000000000000002", at(3, 15), 1},
        {none, 50.0, 1, 1, "x'31'", at(3, 16), 3},
        {20.0, none, 1, 1, "'abc'", at(3, 17), 1},
        {none, 3.0, 1, 1, "2", at(3, 18), 1},
        {none, 4.0, 1, 1, "NULL", at(4, 2), 3},
    };
    for (const auto &row : rows)
        f.exec(insert.arg(QLatin1String(row.plan)),
               {row.in, row.out, row.currency, row.rate, row.date, row.account});
}

} // namespace

class TestJournalTabSums : public QObject {
    Q_OBJECT
    std::unique_ptr<MainFixture> f;

    const QStringList names{QStringLiteral("IN_Currency"), QStringLiteral("OUT_Currency"),
                            QStringLiteral("Ballance_Currency")};

    // The journal's rows counted by the engine over its own filter.
    qint64 engineCount()
    {
        TDM &dm = f->dm();
        db::Statement count(dm.database(), QStringLiteral("SELECT COUNT(*) ") + dm.Query1->fromWhereSql());
        count.bindAll(dm.Query1->selectParams());
        return count.step() ? count.int64(0) : -1;
    }
    // The footer's kopecks read row by row, with no kept sums to answer.
    std::vector<qint64> rowByRow()
    {
        TDM &dm = f->dm();
        db::Transaction undone(dm.database());
        datastore::OperationSums::drop(dm.database());
        std::vector<double> sums;
        if (!dm.JournalTotals(names, sums))
            return {};
        return kopecks(sums);
    }
    static std::vector<qint64> kopecks(const std::vector<double> &sums)
    {
        std::vector<qint64> cents;
        for (double sum : sums)
            cents.push_back(std::llround(sum * 100));
        return cents;
    }
    // The count and the footer come from the kept sums and are what the
    // rows give.
    void keptSumsAnswer()
    {
        TDM &dm = f->dm();
        const qint64 rows = engineCount();
        QCOMPARE(dm.Query1->recordCount(), int(rows));
        QCOMPARE(dm.JournalCountFromSums(), std::optional<qint64>(rows));
        std::vector<double> kept;
        QVERIFY(dm.JournalTotalsFromSums(names, kept));
        QCOMPARE(kopecks(kept), rowByRow());
    }

    // The ids of the rows of a filter, by the engine.
    QSet<qint64> idsOf(const QString &fromWhere, const QVariantMap &params)
    {
        db::Statement read(f->dm().database(), QStringLiteral("SELECT rowid ") + fromWhere);
        read.bindAll(params);
        QSet<qint64> ids;
        while (read.step())
            ids.insert(read.int64(0));
        return ids;
    }
    // The walk told the journal's rows as its scope's less those it read
    // outside the choice (when `told`): as the engine gives each.
    void scopeLessTheRestIsTheJournal(bool told)
    {
        TDM &dm = f->dm();
        const QString fromWhere = dm.Query1->fromWhereSql();
        const QVariantMap params = dm.Query1->selectParams();
        const std::optional<db::Table::Narrowing> narrowing = dm.JournalNarrowing(fromWhere, params);
        QCOMPARE(bool(narrowing), told);
        if (!narrowing)
            return;
        QSet<qint64> scope = idsOf(narrowing->fromWhere, narrowing->params);
        QCOMPARE(narrowing->rows, qint64(scope.size()));
        const QSet<qint64> outside(narrowing->outside->begin(), narrowing->outside->end());
        QCOMPARE(qsizetype(narrowing->outside->size()), outside.size());
        QVERIFY(scope.contains(outside));
        QCOMPARE(scope.subtract(outside), idsOf(fromWhere, params));
    }

    // The tab of this sheet clicked, as the user clicks it.
    static void clickTab(TfmMain &window, const QString &sheet)
    {
        QTabBar *tabs = window.PageControl1->tabBar();
        QTest::mouseClick(
            tabs, Qt::LeftButton, {},
            tabs->tabRect(window.PageControl1->indexOf(window.findChild<QWidget *>(sheet))).center());
        QCoreApplication::processEvents();
    }

    // The period Feb 15 - Apr 10 (or every date) over `accounts` (1, or 2
    // for "Мои счета"), after the rows written; dollars at 91 today and the
    // journal at today's rates when asked.
    MainContext contextOf(bool period, int accounts, bool todaysRates)
    {
        if (todaysRates) {
            f->setRate(2, 91);
            f->exec(QStringLiteral("UPDATE \"Family\" SET \"TagSys2\" = 1"));
        }
        f->reloadAll();
        MainContext context;
        context.view.DateEdit1 = QDate(2024, 2, 15);
        context.view.DateEdit2 = QDate(2024, 4, 10);
        context.view.startBoundOn = context.view.endBoundOn = period;
        context.view.accountFilterId = accounts;
        return context;
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<MainFixture>();
        addTabRows(*f);
        // Counted from the sums however short the journal.
        f->dm().EngineCountRows = 0;
        f->dm().Query1->setFetchOnDemand(4);
    }
    void cleanup() { f.reset(); }

    void keptSumsAnswerTheTabs_data()
    {
        QTest::addColumn<mainrules::JournalTab>("tab");
        QTest::addColumn<bool>("period");
        QTest::addColumn<int>("accounts"); // 1, or 2 for "Мои счета"
        QTest::addColumn<qint64>("rows");
        QTest::addColumn<qint64>("outCents");
        QTest::addColumn<bool>("todaysRates");
        using mainrules::JournalTab;
        // Expenses in the period of "Мои счета": 0.13 + 225.83 + 30.00 +
        // the text one (0) + 12.35 (planned) + 3.00 = 271.31, over every
        // date 6.00 more; of account 1 alone 0.13 + 30.00 + 3.00.
        QTest::newRow("expenses, a period, my accounts")
            << JournalTab::Expense << true << 2 << 6ll << 27131ll << false;
        QTest::newRow("expenses, a period, one account")
            << JournalTab::Expense << true << 1 << 3ll << 3313ll << false;
        QTest::newRow("expenses, every date, my accounts")
            << JournalTab::Expense << false << 2 << 7ll << 27731ll << false;
        QTest::newRow("incomes, a period, my accounts")
            << JournalTab::Income << true << 2 << 6ll << 0ll << false;
        QTest::newRow("incomes, every date, one account")
            << JournalTab::Income << false << 1 << 5ll << 0ll << false;
        // Dollars at 91 today: their rows of the tab are read again one by
        // one (2.5 * 91 = 227.50), the rest still comes from the sums.
        QTest::newRow("expenses at today's rates")
            << JournalTab::Expense << false << 2 << 7ll << 27898ll << true;
        QTest::newRow("incomes at today's rates") << JournalTab::Income << true << 2 << 6ll << 0ll << true;
        // Planned in the period of "Мои счета" (addPlannedRows besides):
        // 40.00 and 12.35 of the book's, 3.335 in February's part, 225.83
        // and 135.50 in dollars, 0.13 in April's part; over every date 5.00
        // in euros after it and 7.00 before it too; of account 1 alone 40.00,
        // 3.335 and 135.50.
        QTest::newRow("planned, a period, my accounts")
            << JournalTab::Planning << true << 2 << 6ll << 23831ll << false;
        QTest::newRow("planned, a period, one account")
            << JournalTab::Planning << true << 1 << 3ll << 0ll << false;
        QTest::newRow("planned, every date, my accounts")
            << JournalTab::Planning << false << 2 << 8ll << 24331ll << false;
        // 2.5 dollars at 91 today: 227.50.
        QTest::newRow("planned at today's rates, a period")
            << JournalTab::Planning << true << 2 << 6ll << 23998ll << true;
        QTest::newRow("planned at today's rates, every date")
            << JournalTab::Planning << false << 2 << 8ll << 24498ll << true;
    }
    void keptSumsAnswerTheTabs()
    {
        QFETCH(mainrules::JournalTab, tab);
        QFETCH(bool, period);
        QFETCH(int, accounts);
        QFETCH(qint64, rows);
        QFETCH(qint64, outCents);
        QFETCH(bool, todaysRates);
        if (tab == mainrules::JournalTab::Planning)
            addPlannedRows(*f);
        MainContext context = contextOf(period, accounts, todaysRates);
        MainRefresh refresh(context, f->dm());
        refresh.tab = tab;
        QVERIFY(refresh.run());
        QCOMPARE(engineCount(), rows);
        keptSumsAnswer();
        std::vector<double> kept;
        QVERIFY(f->dm().JournalTotalsFromSums(names, kept));
        QCOMPARE(std::llround(kept[1] * 100), outCents);
    }

    // An article folder or a client folder holding most of the values of its
    // field chosen: the count and the footer are the scope's kept sums less
    // the rows of every other value, which are few (none, one no article or
    // client has, a text, a fraction and a value outside the folder), to the
    // kopeck what the rows give.
    void keptSumsLessTheRestAnswerAChoice_data()
    {
        QTest::addColumn<mainrules::JournalTab>("tab");
        QTest::addColumn<bool>("period");
        QTest::addColumn<int>("accounts"); // 1, or 2 for "Мои счета"
        QTest::addColumn<bool>("clients"); // the client folder, else the article folder
        QTest::addColumn<bool>("todaysRates");
        QTest::addColumn<bool>("reminders"); // "с "Напоминанием"" ticked as well
        using mainrules::JournalTab;
        QTest::newRow("articles, a period, my accounts")
            << JournalTab::Summary << true << 2 << false << false << false;
        QTest::newRow("articles, every date, one account")
            << JournalTab::Summary << false << 1 << false << false << false;
        QTest::newRow("articles, expenses at today's rates")
            << JournalTab::Expense << false << 2 << false << true << false;
        QTest::newRow("articles, planned, every date")
            << JournalTab::Planning << false << 2 << false << false << false;
        QTest::newRow("clients, a period, my accounts")
            << JournalTab::Summary << true << 2 << true << false << false;
        QTest::newRow("clients, incomes, every date")
            << JournalTab::Income << false << 2 << true << false << false;
        QTest::newRow("articles with a reminder, every date, my accounts")
            << JournalTab::Summary << false << 2 << false << false << true;
        QTest::newRow("articles with a reminder, a period, one account")
            << JournalTab::Summary << true << 1 << false << false << true;
        QTest::newRow("clients with a reminder, expenses at today's rates")
            << JournalTab::Expense << false << 2 << true << true << true;
    }
    void keptSumsLessTheRestAnswerAChoice()
    {
        QFETCH(mainrules::JournalTab, tab);
        QFETCH(bool, period);
        QFETCH(int, accounts);
        QFETCH(bool, clients);
        QFETCH(bool, todaysRates);
        QFETCH(bool, reminders);
        addPlannedRows(*f);
        // Folder 20 holds more articles than the book has besides, folder
        // 30 more clients.
        const int articles = f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOp\"")).toInt();
        f->addArticle(20, true, 3);
        for (int i = 0; i <= articles; ++i)
            f->addArticle(21 + i, false, 20);
        const int people = f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpClient\"")).toInt();
        for (int i = 0; i <= people + 12; ++i)
            f->exec(QStringLiteral("INSERT INTO \"NOpClient\" (\"ID_CLIENT_NOP\", \"Name\", \"ISFOLDER\", "
                                   "\"ID_PARENT\", \"SysTag1\") VALUES (?, ?, ?, ?, 0)"),
                    {30 + i, QStringLiteral("клиент %1").arg(30 + i),
                     i == 0 ? QStringLiteral("F") : QStringLiteral("T"), i == 0 ? 0 : 30});
        const QString field = clients ? QStringLiteral("CLIENT") : QStringLiteral("ID_NOP");
        f->exec(QStringLiteral(
                    "UPDATE \"NOpM\" SET \"%1\" = CASE \"ID_NOP_M\" % 9 WHEN 0 THEN NULL WHEN 1 THEN "
                    "999 WHEN 2 THEN 'x' WHEN 3 THEN 21.5 WHEN 4 THEN 4 ELSE %2 + \"ID_NOP_M\" % 12 END")
                    .arg(field)
                    .arg(clients ? 31 : 21));
        // Reminders marked 1, '1' (kept as 1) and 1.0; none marked 0 or not.
        f->exec(
            QStringLiteral("UPDATE \"NOpM\" SET \"Complete\" = CASE \"ID_NOP_M\" % 5 WHEN 0 THEN 1 WHEN 1 "
                           "THEN '1' WHEN 2 THEN 1.0 WHEN 3 THEN 0 END"));
        MainContext context = contextOf(period, accounts, todaysRates);
        if (clients)
            context.setClient(30);
        else
            context.view.articleFilterId = 20;
        context.view.reminderOnly = reminders;
        MainRefresh refresh(context, f->dm());
        refresh.tab = tab;
        // The rows outside the folder are walked once for the count and the
        // footer, and not again while the book stays as it was; nor after a
        // save of a few rows (but with the reminders, whose count is the
        // rest of another): their own are read again.
        int walks = 0;
        sqlite3 *handle = f->dm().database().handle();
        sqlite3_trace_v2(
            handle, SQLITE_TRACE_STMT,
            [](unsigned, void *context, void *statement, void *) {
                const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
                if (std::strstr(sql, "\" IS NULL UNION ALL SELECT ") && !std::strstr(sql, "\"walked\""))
                    ++*static_cast<int *>(context);
                return 0;
            },
            &walks);
        const auto untraced = qScopeGuard([handle] { sqlite3_trace_v2(handle, 0, nullptr, nullptr); });
        std::vector<double> footer;
        for (int click = 0; click < 2; ++click) {
            QVERIFY(refresh.run());
            QVERIFY(f->dm().JournalTotalsFromSums(names, footer));
        }
        QCOMPARE(walks, 1);
        QVERIFY2(f->dm().Query1->fromWhereSql().contains(QStringLiteral("\"%1\" IN (").arg(field)),
                 qPrintable(f->dm().Query1->fromWhereSql()));
        QCOMPARE(f->dm().Query1->fromWhereSql().contains(QLatin1String("\"Complete\" = 1")), reminders);
        QVERIFY(engineCount() > 0);
        keptSumsAnswer();
        scopeLessTheRestIsTheJournal(!reminders);
        // A row of the journal (a dollar one where there is) moved outside
        // the folder; one outside given a value the field never held before;
        // one outside deleted; a new one outside: the same filter counts and
        // sums anew.
        TDM &dm = f->dm();
        const qint64 moved = [&dm] {
            db::Statement shown(dm.database(),
                                QStringLiteral("SELECT \"ID_NOP_M\" ") + dm.Query1->fromWhereSql() +
                                    QStringLiteral(" ORDER BY \"Valuta\" = 2 DESC, \"ID_NOP_M\" LIMIT 1"));
            shown.bindAll(dm.Query1->selectParams());
            return shown.step() ? shown.int64(0) : qint64(-1);
        }();
        QVERIFY(moved > 0);
        const QString outsideRow =
            QStringLiteral("SELECT MAX(\"ID_NOP_M\") FROM \"NOpM\" WHERE \"%1\" = 4 AND \"ID_NOP_M\" <> ?")
                .arg(field);
        const qint64 renamed = f->scalar(outsideRow, {moved}).toLongLong();
        const qint64 deleted =
            f->scalar(outsideRow + QStringLiteral(" AND \"ID_NOP_M\" <> ?"), {moved, renamed}).toLongLong();
        QVERIFY(renamed > 0 && deleted > 0);
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"%1\" = 4 WHERE \"ID_NOP_M\" = ?").arg(field), {moved});
        QVERIFY(refresh.run());
        keptSumsAnswer();
        f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"%1\" = 555, \"OUT\" = 1.115 WHERE \"ID_NOP_M\" = ?")
                    .arg(field),
                {renamed});
        f->exec(QStringLiteral("DELETE FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {deleted});
        f->exec(QStringLiteral(
                    "INSERT INTO \"NOpM\" (\"%1\", \"IN\", \"Valuta\", \"Curs\", \"DATE_M\", \"Schet\", "
                    "\"Complete\") VALUES (4, 2.345, 2, 90.3333, ?, 1, 1)")
                    .arg(field),
                {QDateTime(QDate(2024, 3, 20), QTime(10, 0))});
        QVERIFY(refresh.run());
        keptSumsAnswer();
        if (!reminders)
            QCOMPARE(walks, 1);
        else
            QVERIFY(walks > 1);
        if (todaysRates) {
            QVERIFY(dm.JournalCountFromSums()); // the rest walked at the rate of today as it was
            f->setRate(2, 92.77);
            f->reloadAll();
            QVERIFY(refresh.run());
            keptSumsAnswer();
        }
        // A row of a value outside the folder kept in view as well (a search
        // found it): counted once, whether the scope holds it or not.
        db::Table &journal = *f->dm().Query1;
        journal.setSeekOutsideFilter(true);
        const qint64 kept =
            f->scalar(
                 QStringLiteral(
                     "SELECT MIN(\"ID_NOP_M\") FROM \"NOpM\" WHERE \"%1\" = 4 AND \"DATE_M\" IS NOT NULL")
                     .arg(field))
                .toLongLong();
        QVERIFY(journal.locate(QStringLiteral("ID_NOP_M"), kept));
        QVERIFY2(journal.fromWhereSql().endsWith(QLatin1String(" OR rowid = :pinned_row")),
                 qPrintable(journal.fromWhereSql()));
        keptSumsAnswer();
    }

    // An expense added, planned, edited into an income, back into an expense
    // of another month, un-planned, planned by a text mark, made negative,
    // its mark emptied, and deleted: each tab's count and footer follow at
    // once.
    void writesMoveRowsBetweenTheTabs()
    {
        MainContext context;
        context.view.DateEdit1 = QDate(2024, 2, 15);
        context.view.DateEdit2 = QDate(2024, 4, 10);
        context.view.accountFilterId = 2;
        MainRefresh refresh(context, f->dm());
        const qint64 added = f->addOperation(1, 0, 50.5, 1, QDateTime(QDate(2024, 3, 20), QTime(9, 0)));
        const QString edit = QStringLiteral("UPDATE \"NOpM\" SET %1 WHERE \"ID_NOP_M\" = %2");
        const QStringList writes{
            QString(),
            edit.arg(QStringLiteral("\"PLAN_IND\" = 1")).arg(added),
            edit.arg(QStringLiteral("\"OUT\" = NULL, \"IN\" = 50.5")).arg(added),
            edit.arg(QStringLiteral("\"OUT\" = 9.99, \"DATE_M\" = '2024-04-02 10:00:00'")).arg(added),
            edit.arg(QStringLiteral("\"PLAN_IND\" = 0")).arg(added),
            edit.arg(QStringLiteral("\"PLAN_IND\" = '1.0'")).arg(added),
            edit.arg(QStringLiteral("\"OUT\" = -1")).arg(added),
            edit.arg(QStringLiteral("\"PLAN_IND\" = NULL")).arg(added),
            edit.arg(QStringLiteral("\"OUT\" = 0")).arg(added),
            QStringLiteral("DELETE FROM \"NOpM\" WHERE \"ID_NOP_M\" = %1").arg(added),
        };
        for (const QString &write : writes) {
            if (!write.isEmpty())
                f->exec(write);
            for (const auto tab : {mainrules::JournalTab::Expense, mainrules::JournalTab::Income,
                                   mainrules::JournalTab::Planning}) {
                refresh.tab = tab;
                QVERIFY(refresh.run());
                keptSumsAnswer();
                if (QTest::currentTestFailed()) {
                    qWarning("after: %s", qPrintable(write));
                    return;
                }
            }
        }
    }

    // The lead's case in the window: "Мои счета" over every date, the
    // "Расходы" or the "Планирование" tab clicked. Its row count and footer
    // are what the engine gives, and neither was read from the operations
    // row by row: no count of the whole selection, no pass over its amounts.
    void tabClickReadsNoRowsForItsFooter_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("out");
        // 7 expenses of the book's rows on "Мои счета", and the 300 added:
        // 277.31 and 300 * 1.25 + 6 * 1225 = 7725.00.
        QTest::newRow("Расходы") << QStringLiteral("TabSheet2")
                                 << datastore::sideCondition(datastore::RowSide::Expense) << 307 << 8002.31;
        // 2 planned of the book's (12.35 spent), and every third one added:
        // 100 * 1.25 + 2450.00.
        QTest::newRow("Планирование")
            << QStringLiteral("TabSheetPlan") << datastore::plannedCondition() << 102 << 2587.35;
    }
    void tabClickReadsNoRowsForItsFooter()
    {
        QFETCH(QString, sheet);
        QFETCH(QString, condition);
        QFETCH(int, rows);
        QFETCH(double, out);
        TDM &dm = f->dm();
        for (int i = 0; i < 300; ++i) {
            const qint64 id = f->addOperation(i % 2 == 0 ? 1 : 3, 0, 1.25 + i % 50, 1,
                                              QDateTime(QDate(2024, 3, 12), QTime(9, 0)).addSecs(i));
            if (i % 3 == 0)
                f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"PLAN_IND\" = 1 WHERE \"ID_NOP_M\" = ?"), {id});
        }
        dm.Query1->setFetchOnDemand(40);
        QTemporaryDir iniDir;
        const std::unique_ptr<TfmMain> shown = wholeBookWindow(dm, iniDir);
        QVERIFY(shown);
        TfmMain &window = *shown;
        const auto click = [&window](const QString &name) { clickTab(window, name); };
        if (sheet == QLatin1String("TabSheetPlan")) {
            // Its journal is on the page "Обычное планирование", which the
            // tab shows again when it is clicked next.
            click(sheet);
            auto *pages = window.findChild<QTabWidget *>(QStringLiteral("cxPageControlPlan"));
            QVERIFY(pages);
            QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(1).center());
            QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("cxTabSheetClassicPlan"));
        }
        click(QStringLiteral("TabSheet3")); // from "Сводная таблица"
        struct Reads {
            QStringList counts; // counts of the operations
            int amounts = 0;    // rows of passes over their amounts
        } reads;
        sqlite3 *handle = dm.database().handle();
        sqlite3_trace_v2(
            handle, SQLITE_TRACE_STMT | SQLITE_TRACE_ROW,
            [](unsigned event, void *context, void *statement, void *) {
                auto *r = static_cast<Reads *>(context);
                const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
                if (event == SQLITE_TRACE_STMT &&
                    sql.startsWith(QLatin1String("SELECT COUNT(*) FROM \"NOpM\"")))
                    r->counts << sql;
                if (event == SQLITE_TRACE_ROW &&
                    sql.startsWith(
                        QLatin1String("SELECT \"IN\", \"OUT\", \"Curs\", \"Valuta\" FROM \"NOpM\"")))
                    ++r->amounts;
                return 0;
            },
            &reads);
        const auto untraced = qScopeGuard([handle] { sqlite3_trace_v2(handle, 0, nullptr, nullptr); });
        const quint64 booksSorted = journalReordering().booksSorted;
        click(sheet);
        sqlite3_trace_v2(handle, 0, nullptr, nullptr);
        // The order the sort put the whole book in serves the tab's rows.
        QCOMPARE(journalReordering().booksSorted, booksSorted);
        const QString fromWhere = dm.Query1->fromWhereSql();
        QVERIFY2(fromWhere.contains(condition), qPrintable(fromWhere));
        QVERIFY(dm.Query1->canFetchMore());
        const QString mine =
            QStringLiteral("FROM \"NOpM\" WHERE %1 AND \"DATE_M\" IS NOT NULL AND \"Schet\" IN (1, 3)")
                .arg(condition);
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) ") + mine).toInt(), rows);
        QCOMPARE(dm.Query1->recordCount(), rows);
        JournalGrid &grid = *window.journalGrid();
        QCOMPARE(grid.footerText(QStringLiteral("DateOnly")), QString::number(rows));
        QCOMPARE(grid.footerText(QStringLiteral("OUT")), formatFloat(out, QStringLiteral(",0.00")));
        QVERIFY2(reads.counts.isEmpty(), qPrintable(reads.counts.join(QLatin1Char('\n'))));
        QCOMPARE(reads.amounts, 0);
    }

    void sideTabPlacesItsRowsFromTheBook_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<mainrules::JournalTab>("tab");
        QTest::addColumn<bool>("textExpense"); // the expense stored as the text "нет" kept
        QTest::addColumn<QStringList>("steps"); // on "Сводная таблица" before the tab: "sort", "group"
        QTest::addColumn<bool>("wholeBook"); // the rows of another account and of no date deleted
        const QString expense = QStringLiteral("TabSheet2"), income = QStringLiteral("TabSheet1");
        const auto Expense = mainrules::JournalTab::Expense, Income = mainrules::JournalTab::Income;
        const QStringList group{QStringLiteral("group")},
            sortGroup{QStringLiteral("sort"), QStringLiteral("group")}, sort{QStringLiteral("sort")};
        QTest::newRow("Расходы") << expense << Expense << false << group << false;
        QTest::newRow("Доходы") << income << Income << false << group << false;
        // The engine takes a text for an expense above 0, which the book
        // does not hold as a number: the tab's rows are read by the engine.
        QTest::newRow("Расходы, a text") << expense << Expense << true << group << false;
        QTest::newRow("Доходы, a text") << income << Income << true << group << false;
        // The sort read the amounts before the grouping, which then works out
        // the rest from them: the book holds them as the grouping's own.
        QTest::newRow("Расходы, sorted, grouped") << expense << Expense << false << sortGroup << false;
        QTest::newRow("Доходы, sorted, grouped") << income << Income << false << sortGroup << false;
        QTest::newRow("Расходы, a text, sorted, grouped") << expense << Expense << true << sortGroup << false;
        // Not grouped: the amounts a sort over the whole book kept tell the
        // tab's rows apart.
        QTest::newRow("Расходы, sorted") << expense << Expense << false << sort << true;
        QTest::newRow("Доходы, sorted") << income << Income << false << sort << true;
        QTest::newRow("Расходы, a text, sorted") << expense << Expense << true << sort << true;
        // An expense made an income after the sort: what it kept is not
        // asked, and the engine tells the tab's rows.
        const QStringList sortWrite{QStringLiteral("sort"), QStringLiteral("write")};
        QTest::newRow("Расходы, sorted, written") << expense << Expense << false << sortWrite << true;
        QTest::newRow("Доходы, sorted, written") << income << Income << false << sortWrite << true;
    }
    // Over "Мои счета" and every date, grouped by "Счет" or sorted by
    // "Расход", the "Расходы" or "Доходы" tab clicked from "Сводная таблица"
    // places its rows among the book's from the expense the journal read of
    // every row, with no pass of the engine over the tab's ids, and shows
    // the groups, counts and footer the engine gives.
    void sideTabPlacesItsRowsFromTheBook()
    {
        QFETCH(QString, sheet);
        QFETCH(mainrules::JournalTab, tab);
        QFETCH(bool, textExpense);
        QFETCH(QStringList, steps);
        QFETCH(bool, wholeBook);
        TDM &dm = f->dm();
        for (int i = 0; i < 300; ++i)
            f->addOperation(i % 3 == 0 ? 1 : 3, i % 4 == 0 ? 0 : 1.25 + i % 50, i % 4 == 0 ? 2.5 : 0, 1,
                            QDateTime(QDate(2024, 3, 12), QTime(9, 0)).addSecs(i));
        if (!textExpense)
            f->exec(QStringLiteral("DELETE FROM \"NOpM\" WHERE typeof(\"OUT\") = 'text'"));
        if (wholeBook)
            f->exec(QStringLiteral("DELETE FROM \"NOpM\" WHERE \"Schet\" = 4 OR \"DATE_M\" IS NULL"));
        QTemporaryDir iniDir;
        const std::unique_ptr<TfmMain> shown = wholeBookWindow(dm, iniDir);
        QVERIFY(shown);
        TfmMain &window = *shown;
        const auto click = [&window](const QString &name) { clickTab(window, name); };
        click(QStringLiteral("TabSheet3"));
        JournalGrid &grid = *window.journalGrid();
        if (steps.contains(QStringLiteral("sort"))) {
            QHeaderView *header = grid.view()->header();
            const int expense = grid.columnOf(QStringLiteral("OUT"));
            QTest::mouseClick(
                header->viewport(), Qt::LeftButton, {},
                QPoint(header->sectionViewportPosition(expense) + header->sectionSize(expense) / 2,
                       header->height() / 2));
            QCOMPARE(grid.proxy()->sortKeys().value(0).column, expense);
        }
        if (steps.contains(QStringLiteral("write"))) {
            f->exec(QStringLiteral("UPDATE \"NOpM\" SET \"OUT\" = NULL, \"IN\" = 7.5 WHERE rowid = "
                                   "(SELECT MIN(rowid) FROM \"NOpM\" WHERE \"OUT\" > 0)"));
            QCoreApplication::processEvents();
        }
        const bool grouped = steps.contains(QStringLiteral("group"));
        if (grouped)
            grid.setGroupFields({QStringLiteral("SchetText")});
        QCoreApplication::processEvents();
        StatementsRun run(dm.database());
        const quint64 booksSorted = journalReordering().booksSorted;
        click(sheet);
        run.stop();
        // The order the sort put the whole book in serves the tab's rows.
        QCOMPARE(journalReordering().booksSorted, booksSorted);
        // A pass over the tab's rows: their ids alone or with columns.
        const bool passed = std::any_of(run.texts().begin(), run.texts().end(), [](const QString &sql) {
            return sql.startsWith(QLatin1String("SELECT rowid")) &&
                   sql.contains(QLatin1String("FROM \"NOpM\" WHERE ((\"OUT\" "));
        });
        const QString condition = datastore::sideCondition(
            tab == mainrules::JournalTab::Expense ? datastore::RowSide::Expense : datastore::RowSide::Income);
        QVERIFY2(dm.Query1->fromWhereSql().contains(condition), qPrintable(dm.Query1->fromWhereSql()));
        QCOMPARE(passed, textExpense || steps.contains(QStringLiteral("write")));
        // Each account's group holds its rows of the tab, as the engine counts them.
        db::Statement perAccount(dm.database(), QStringLiteral("SELECT COUNT(*) ") +
                                                    dm.Query1->fromWhereSql() +
                                                    QStringLiteral(" GROUP BY \"Schet\" ORDER BY 1"));
        perAccount.bindAll(dm.Query1->selectParams());
        QList<int> expected, counts;
        while (perAccount.step())
            expected << int(perAccount.int64(0));
        for (const QModelIndex &group : grid.proxy()->groupIndexes())
            counts << group.data(ui::GroupingProxyModel::GroupCountRole).toInt();
        std::sort(counts.begin(), counts.end());
        QCOMPARE(counts, grouped ? expected : QList<int>());
        const qint64 rows = engineCount();
        QCOMPARE(grid.footerText(QStringLiteral("DateOnly")), QString::number(rows));
        if (!grouped)
            QCOMPARE(grid.proxy()->rowCount(), int(rows));
        const std::vector<qint64> cents = rowByRow();
        QCOMPARE(cents.size(), size_t(3));
        QCOMPARE(grid.footerText(QStringLiteral("OUT")),
                 formatFloat(cents[1] / 100.0, QStringLiteral(",0.00")));
        QCOMPARE(grid.footerText(QStringLiteral("IN")),
                 formatFloat(cents[0] / 100.0, QStringLiteral(",0.00")));
    }

    // Going from one account to a folder and back over every date: the
    // first choice of other accounts than those read at the start reads
    // every group of the kept sums once, for the account panel's totals and
    // the journal both, and each choice after it reads none again, with each
    // choice's count and footer as the rows give them.
    void accountChoicesReadTheKeptSumsOnce()
    {
        TDM &dm = f->dm();
        f->exec(QStringLiteral("UPDATE \"Family\" SET \"Shet\" = 1")); // the window starts on account 1
        f->reloadAll();
        dm.Query1->setFetchOnDemand(2); // every journal here counted from the sums, as a large one is
        QTemporaryDir iniDir;
        TfmMain window(dm, MainOptions{false, false, iniDir.filePath(QStringLiteral("Ledgora.ini"))});
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        MainFilterStrip &strip = *window.filterStrip();
        const auto choose = [&strip](int account) {
            strip.shList->showPopup();
            QTreeView *list = strip.shList->popupView();
            list->setCurrentIndex(strip.shList->indexOfKey(account));
            QTest::keyClick(list, Qt::Key_Return);
            QCoreApplication::processEvents();
        };
        QCOMPARE(strip.shList->currentKey(), 1);
        for (QCheckBox *bound : {strip.cbDate1, strip.cbDate2}) {
            if (bound->isChecked())
                QTest::mouseClick(bound, Qt::LeftButton, {}, QPoint(6, bound->height() / 2));
            QVERIFY(!bound->isChecked());
        }
        QTabBar *tabs = window.PageControl1->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {},
                          tabs->tabRect(window.PageControl1->indexOf(
                                            window.findChild<QWidget *>(QStringLiteral("TabSheet2"))))
                              .center());
        QCoreApplication::processEvents();
        // Reads of the kept groups: the journal's, the account totals' own,
        // and the rows of the sums table handed back one by one.
        struct {
            int journal = 0;
            int totals = 0;
            int rows = 0;
        } reads;
        sqlite3 *handle = dm.database().handle();
        sqlite3_trace_v2(
            handle, SQLITE_TRACE_STMT | SQLITE_TRACE_ROW,
            [](unsigned type, void *context, void *statement, void *) {
                const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
                auto &counts = *static_cast<decltype(reads) *>(context);
                if (type == SQLITE_TRACE_ROW)
                    counts.rows += std::strstr(sql, "\"ledgora_operation_sums\"") != nullptr;
                else if (std::strstr(sql, "ledgora_kept_group("))
                    ++counts.journal;
                else if (std::strstr(sql, "FROM \"ledgora_operation_sums\" N"))
                    ++counts.totals;
                return 0;
            },
            &reads);
        const auto untraced = qScopeGuard([handle] { sqlite3_trace_v2(handle, 0, nullptr, nullptr); });
        // The expenses of every date: of "Мои счета" 277.31 (see
        // keptSumsAnswerTheTabs), of account 1 alone 0.13 + 30.00 + 3.00 +
        // 6.00, of every account 8.00 more.
        const struct {
            int account; // 0: "Все счета"
            int rows;
            double out;
        } choices[] = {{2, 7, 277.31}, {1, 4, 39.13}, {2, 7, 277.31}, {0, 8, 285.31}};
        JournalGrid &grid = *window.journalGrid();
        for (const auto &choice : choices) {
            if (choice.account)
                choose(choice.account);
            else
                QTest::mouseClick(strip.shClear, Qt::LeftButton);
            QCoreApplication::processEvents();
            QCOMPARE(dm.Query1->recordCount(), choice.rows);
            QCOMPARE(grid.footerText(QStringLiteral("DateOnly")), QString::number(choice.rows));
            QCOMPARE(grid.footerText(QStringLiteral("OUT")),
                     formatFloat(choice.out, QStringLiteral(",0.00")));
        }
        const int groups = int(dm.database()
                                   .scalar(QStringLiteral("SELECT COUNT(*) FROM \"ledgora_operation_sums\""))
                                   .toLongLong());
        QVERIFY2(reads.rows < groups / 2, qPrintable(QStringLiteral("%1 of %2").arg(reads.rows).arg(groups)));
        QCOMPARE(reads.journal, 1);
        QCOMPARE(reads.totals, 0);
    }
};

LEDGORA_TEST(TestJournalTabSums)
#include "tst_journaltabsums.moc"
