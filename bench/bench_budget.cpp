// "Пересчитать" of a budget with 200 positions on a data folder of
// 1,000,000 operations over 20 years: the real data module with the budget
// rules, budgetcalc::Recompute timed for a month's and a year's budget, each
// beside the same sums run as bare SQL on the engine: the one grouped pass
// over the period the recompute makes, and one aggregate per position's
// article subtree (the way that reads the period once per article).
//
// Flags: --runs N (recomputes per case, default 10).
#include "DataModule.h"
#include "JournalBenchData.h"
#include "MainFilterRules.h"
#include "SQLModule.h"
#include "uBudjetCalc.h"
#include "uBudjetData.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>

using namespace benchdata;

namespace {

constexpr int OperationCount = 1'000'000;
constexpr int PositionCount = 200;
constexpr double TargetMs = 500.0;

double msSince(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// Budget 1 with 200 positions: ten computed groups, each holding 19
// positions on articles (expense folders and articles, some income ones),
// constant and percentage limits mixed.
void makeBudget(db::Database &db)
{
    db::Transaction transaction(db);
    db.exec(QStringLiteral("DELETE FROM \"b_lim\""));
    db.exec(QStringLiteral("DELETE FROM \"Budget\""));
    db.exec(QStringLiteral(
        "INSERT INTO \"Budget\" (\"Budget_id\", \"ID_PARENT\", \"ISFOLDER\", \"Budget_NAME\", "
        "\"Budget_Type\", \"Budget_Tag01\", \"Budget_Tag04\") VALUES (1, 0, 'S', 'bench', 7, 10, 1)"));
    db::Statement insert(
        db, QStringLiteral("INSERT INTO \"b_lim\" (\"B_id\", \"Id_Parent\", \"Budget_id\", "
                           "\"ISFOLDER\", \"B_check\", \"B_Name\", \"B_id_Nop\", \"B_lim_type\", "
                           "\"B_lim_ValuePlus\", \"B_lim_ValueMinus\") VALUES (?,?,1,?,1,?,?,?,?,?)"));
    int id = 0;
    for (int group = 0; group < 10; ++group) {
        const int groupId = ++id;
        insert.reset();
        insert.bindAll(db::Params{groupId, 0, QStringLiteral("F"), QStringLiteral("группа %1").arg(group), 0,
                                  0, QVariant(), QVariant()});
        insert.step();
        for (int k = 0; k < PositionCount / 10 - 1; ++k) {
            const int n = group * 19 + k;
            int article;
            if (k == 0)
                article = ExpenseFolderFirst + group; // a folder: its subtree counts
            else if (k < 4)
                article = IncomeArticleFirst + (n % IncomeArticleCount);
            else
                article = ExpenseArticleFirst + (n % ExpenseArticleCount);
            const int type = k % 5 == 4 ? 2 : 1;
            insert.reset();
            insert.bindAll(db::Params{++id, groupId, QStringLiteral("S"), QStringLiteral("позиция %1").arg(n),
                                      article, type, k < 4 && k > 0 ? QVariant(1000.0 + n) : QVariant(),
                                      type == 2 ? QVariant(10.0) : QVariant(500.0 + n)});
            insert.step();
        }
    }
    transaction.commit();
}

// The grouped pass of the recompute, stepped with nothing but the engine.
double bareGrouped(db::Database &db, const budgetrules::Period &period)
{
    QElapsedTimer timer;
    timer.start();
    db::Statement sums(
        db,
        QStringLiteral("SELECT \"Nopm\".\"ID_NOP\", TOTAL(\"Nopm\".\"IN\" * \"CurCurs\".\"CurCurs\"), "
                       "TOTAL(\"Nopm\".\"OUT\" * \"CurCurs\".\"CurCurs\") FROM \"NOpM\" AS \"Nopm\" "
                       "INNER JOIN \"Money\" AS \"CurCurs\" ON (\"Nopm\".\"Valuta\" = \"CurCurs\".\"ID\") "
                       "INNER JOIN \"NOp\" AS \"Nop\" ON (\"Nopm\".\"ID_NOP\" = \"Nop\".\"ID_NOP\") "
                       "WHERE \"Nopm\".\"DATE_M\" >= ? AND \"Nopm\".\"DATE_M\" < ? "
                       "AND IFNULL(\"Nopm\".\"PLAN_IND\", 0) = 0 GROUP BY \"Nopm\".\"ID_NOP\""));
    sums.bindAll(db::Params{period.first, period.endExclusive()});
    double checksum = 0;
    while (sums.step())
        checksum += sums.real(1) + sums.real(2);
    if (checksum == 42)
        std::printf(" ");
    return msSince(timer);
}

// One aggregate per distinct article subtree of the budget.
double barePerArticle(db::Database &db, const budgetrules::Period &period)
{
    QElapsedTimer timer;
    timer.start();
    QList<qint64> articles;
    db::Statement list(db,
                       QStringLiteral("SELECT DISTINCT \"B_id_Nop\" FROM \"b_lim\" WHERE \"Budget_id\" = 1 "
                                      "AND \"B_id_Nop\" > 0"));
    while (list.step())
        articles << list.int64(0);
    double checksum = 0;
    for (const qint64 article : articles) {
        const QString in = mainrules::SubtreeCondition(db, mainrules::TreeKind::Article,
                                                       QStringLiteral("Nopm.ID_NOP"), article);
        db::Statement sums(
            db, QStringLiteral("SELECT TOTAL(\"Nopm\".\"IN\" * \"CurCurs\".\"CurCurs\"), "
                               "TOTAL(\"Nopm\".\"OUT\" * \"CurCurs\".\"CurCurs\") FROM \"NOpM\" AS \"Nopm\" "
                               "INNER JOIN \"Money\" AS \"CurCurs\" ON (\"Nopm\".\"Valuta\" = "
                               "\"CurCurs\".\"ID\") WHERE \"Nopm\".\"DATE_M\" >= ? AND "
                               "\"Nopm\".\"DATE_M\" < ? AND IFNULL(\"Nopm\".\"PLAN_IND\", 0) = 0 AND ") +
                    in);
        sums.bindAll(db::Params{period.first, period.endExclusive()});
        if (sums.step())
            checksum += sums.real(0) + sums.real(1);
    }
    if (checksum == 42)
        std::printf(" ");
    return msSince(timer);
}

void runCase(TDM &dm, const char *name, const budgetrules::Period &period, int runs)
{
    budgetcalc::RunInput input;
    input.budgetId = 1;
    input.period = period;
    input.withTransfers = true;
    input.articleSubtree = [&dm](qint64 article) {
        return mainrules::SubtreeIds(dm.database(), mainrules::TreeKind::Article, article);
    };
    budgetcalc::Recompute(dm.database(), *SQLM, input); // warms the page cache
    std::vector<double> recompute, grouped, perArticle;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        budgetcalc::Recompute(dm.database(), *SQLM, input);
        recompute.push_back(msSince(timer));
        grouped.push_back(bareGrouped(dm.database(), period));
    }
    // One pass per article reads the whole period 200 times: once is enough
    // to show the difference, and over twenty years it is left out.
    if (period.first.daysTo(period.last) <= 366)
        perArticle.push_back(barePerArticle(dm.database(), period));
    const int rows =
        dm.database()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE \"DATE_M\" >= ? AND \"DATE_M\" < ?"),
                    db::Params{period.first, period.endExclusive()})
            .toInt();
    std::printf("%s (%d operations in the period): Пересчитать median %.1f ms (min %.1f) %s target %.0f ms; "
                "bare SQL: the same grouped pass %.1f ms, one aggregate per article subtree %s\n",
                name, rows, median(recompute), minimum(recompute),
                median(recompute) < TargetMs ? "under" : "OVER", TargetMs, median(grouped),
                perArticle.empty() ? "not run"
                                   : qPrintable(QStringLiteral("%1 ms").arg(perArticle.front(), 0, 'f', 1)));
}

int run(QApplication &app, const QString &root)
{
    const QStringList arguments = app.arguments();
    int runs = 10;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--runs"));
        at >= 0 && at + 1 < arguments.size())
        runs = std::max(1, arguments.at(at + 1).toInt());
    const QString folder = QDir(root).filePath(QStringLiteral("data"));
    printGenerated(generateJournal(folder, {OperationCount, QDate(2005, 1, 1), QDate(2024, 12, 31), 42}));

    TSQLM sqlm;
    TDM dm;
    budgetdata::InstallBudgetRules(dm);
    benchdata::openBook(dm, folder);
    makeBudget(dm.database());
    std::printf("budget: %d positions\n",
                dm.database().scalar(QStringLiteral("SELECT COUNT(*) FROM \"b_lim\"")).toInt());
    runCase(dm, "a month (March 2024)", {QDate(2024, 3, 1), QDate(2024, 3, 31)}, runs);
    runCase(dm, "a year (2024)", {QDate(2024, 1, 1), QDate(2024, 12, 31)}, runs);
    runCase(dm, "everything (2005-2024)", {QDate(2005, 1, 1), QDate(2024, 12, 31)}, std::max(1, runs / 3));
    dm.disconnect();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return benchdata::runInOwnHome(argc, argv,
                                   [](QApplication &app, const QString &root) { return run(app, root); });
}
