/*
 * Computes the facts and fulfilment of one budget's positions and stores them in b_lim. Recompute
 * takes income and expense per article from ArticleFactsOf, reads the position rows, lets
 * budgetrules::ComputeFigures combine the two and writes the figures back in one transaction.
 * ResetFacts works apart from this and only clears the fact columns. Amounts that are NULL in the
 * table travel as empty optionals both ways, so "not set" stays distinct from zero.
 */
#include "uBudjetCalc.h"

#include "BalanceRule.h"
#include "Database.h"
#include "Query.h"
#include "SQLModule.h"
#include "Servis.h"

#include <QSet>

namespace budgetcalc {

namespace {

using budgetrules::PositionFigures;
using budgetrules::PositionRow;

std::optional<double> optionalReal(const db::Statement &row, int column)
{
    return row.isNull(column) ? std::nullopt : std::optional<double>(row.real(column));
}

QVariant toVariant(const std::optional<double> &value)
{
    return value ? QVariant(*value) : QVariant();
}

std::vector<PositionRow> readPositions(db::Database &database, qint64 budgetId)
{
    db::Statement rows(
        database, QStringLiteral("SELECT \"B_id\", \"Id_Parent\", \"B_lim_type\", \"B_id_Nop\", \"B_check\", "
                                 "\"B_lim_ValuePlus\", \"B_lim_ValueMinus\", \"B_PlanPlus\", \"B_PlanMinus\" "
                                 "FROM \"b_lim\" WHERE \"Budget_id\" = ? ORDER BY \"B_id\""));
    rows.bind(1, budgetId);
    std::vector<PositionRow> result;
    while (rows.step()) {
        PositionRow row;
        row.id = rows.int64(0);
        // A NULL parent, limit type or article becomes 0, while the amounts below keep their NULL.
        row.parent = rows.isNull(1) ? 0 : rows.int64(1);
        row.limitType = rows.isNull(2) ? 0 : int(rows.int64(2));
        row.articleId = rows.isNull(3) ? 0 : rows.int64(3);
        // Only a stored 1 counts the position; NULL and other values leave it out.
        row.counted = !rows.isNull(4) && rows.int64(4) == 1;
        row.limitPlus = optionalReal(rows, 5);
        row.limitMinus = optionalReal(rows, 6);
        row.planPlus = optionalReal(rows, 7);
        row.planMinus = optionalReal(rows, 8);
        result.push_back(row);
    }
    return result;
}

} // namespace

void ResetFacts(db::Database &database, qint64 budgetId)
{
    // Plan and group figures stay as the last run left them; only the four fact columns are
    // emptied.
    database.exec(
        QStringLiteral("UPDATE \"b_lim\" SET \"B_fact_ValuePlus\" = NULL, \"B_fact_ValueMinus\" = NULL, "
                       "\"B_fact_PercentPlus\" = NULL, \"B_fact_PercentMinus\" = NULL "
                       "WHERE \"Budget_id\" = ?"),
        db::Params{budgetId});
}

budgetrules::ArticleFacts ArticleFactsOf(db::Database &database, TSQLM &sqlm, const RunInput &input)
{
    QList<qint64> articles;
    {
        // DISTINCT makes an article shared by several positions be summed once, and the > 0 test
        // drops positions without an article.
        db::Statement list(database, QStringLiteral("SELECT DISTINCT \"B_id_Nop\" FROM \"b_lim\" "
                                                    "WHERE \"Budget_id\" = ? AND \"B_id_Nop\" > 0"));
        list.bind(1, input.budgetId);
        while (list.step())
            articles << list.int64(0);
    }
    budgetrules::ArticleFacts facts;
    // Without articles the operations are not queried at all.
    if (articles.isEmpty())
        return facts;

    // One pass over the period's operations, summed per article.
    db::Query &sums = sqlm.NOP_ByArticle();
    sums.close();
    sums.setParam(QStringLiteral("D1"), input.period.first);
    // D2 receives the exclusive end of the period, not its last day.
    sums.setParam(QStringLiteral("D2"), input.period.endExclusive());
    sums.setParam(QStringLiteral("D"), 1); // the debt articles count too
    // With no filter the macro still needs a condition that holds for each row, hence 0=0.
    sums.setMacro(QStringLiteral("SCH"),
                  input.filterCondition.isEmpty() ? QStringLiteral("0=0") : input.filterCondition);
    // Without transfers, a NULL IsMove is treated like 0, so such operations still count.
    QString moves = input.withTransfers
                        ? QStringLiteral("(0=0)")
                        : QStringLiteral("(\"Nopm\".\"IsMove\" = 0 OR \"Nopm\".\"IsMove\" IS NULL)");
    // Actual operations as every balance counts them (an empty plan mark is actual).
    if (!input.withPlanned)
        moves +=
            QStringLiteral(" AND (") + datastore::countsInBalance(QStringLiteral("Nopm")) + QLatin1Char(')');
    sums.setMacro(QStringLiteral("M"), moves);
    sums.open();
    QHash<qint64, QPair<double, double>> byArticle;
    // The three field references are taken once and read the current row anew on each pass of the
    // loop.
    const db::Field &article = sums.fieldByName(QStringLiteral("ID_NOP"));
    const db::Field &income = sums.fieldByName(QStringLiteral("SUM OF  IN * Curs"));
    const db::Field &expense = sums.fieldByName(QStringLiteral("SUM OF  OUT * Curs"));
    // insert() replaces an earlier entry, so the query has to give one row per article; a second
    // row would not be added to the first.
    for (sums.first(); !sums.eof(); sums.next())
        byArticle.insert(article.asInt(), {income.asDouble(), expense.asDouble()});
    sums.close();

    // A zero or negative rate falls back to 1, which also avoids dividing by zero.
    const double rate = input.rate > 0 ? input.rate : 1.0;
    for (const qint64 id : articles) {
        // The hook's list must contain the article itself, since only listed members are summed.
        // Without a hook the article stands alone.
        const QList<qint64> subtree = input.articleSubtree ? input.articleSubtree(id) : QList<qint64>{id};
        QSet<qint64> seen;
        double in = 0, out = 0;
        for (const qint64 member : subtree) {
            // An article listed twice in the subtree is added once.
            if (seen.contains(member))
                continue;
            seen.insert(member);
            const QPair<double, double> s = byArticle.value(member, {0.0, 0.0});
            in += s.first;
            out += s.second;
        }
        // Rounding comes after summing and dividing, so cents are not lost per member: 1000 and
        // 250 at rate 80 give 15.63.
        facts.insert(id, {RoundDigits(in / rate, 2), RoundDigits(out / rate, 2)});
    }
    return facts;
}

void Recompute(db::Database &database, TSQLM &sqlm, const RunInput &input)
{
    const budgetrules::ArticleFacts facts = ArticleFactsOf(database, sqlm, input);
    db::Transaction transaction(database);
    const std::vector<PositionRow> rows = readPositions(database, input.budgetId);
    // The loop below pairs rows and figures by index, so ComputeFigures must return one entry per
    // row in the same order.
    const std::vector<PositionFigures> figures = budgetrules::ComputeFigures(rows, facts);
    db::Statement write(
        database,
        QStringLiteral("UPDATE \"b_lim\" SET \"B_fact_ValuePlus\" = ?, \"B_fact_ValueMinus\" = ?, "
                       "\"B_fact_PercentPlus\" = ?, \"B_fact_PercentMinus\" = ?, \"B_PlanPlus\" = ?, "
                       "\"B_PlanMinus\" = ?, \"B_GroupPlus\" = ?, \"B_GroupMinus\" = ?, "
                       "\"B_GroupPlanPlus\" = ?, \"B_GroupPlanMinus\" = ? WHERE \"B_id\" = ?"));
    for (size_t i = 0; i < rows.size(); ++i) {
        const PositionFigures &f = figures[i];
        const bool percent = rows[i].limitType == budgetrules::PercentOfGroup;
        // One prepared statement serves all rows and is reset before new values are bound.
        write.reset();
        write.bindAll(db::Params{toVariant(f.factPlus), toVariant(f.factMinus), toVariant(f.factPercentPlus),
                                 toVariant(f.factPercentMinus), toVariant(f.planPlus), toVariant(f.planMinus),
                                 percent ? toVariant(f.groupPlus) : QVariant(),
                                 percent ? toVariant(f.groupMinus) : QVariant(),
                                 percent ? toVariant(f.groupPlanPlus) : QVariant(),
                                 percent ? toVariant(f.groupPlanMinus) : QVariant(), rows[i].id});
        write.step();
    }
    // Reached only once the last row is written, so a run that throws midway is never committed.
    transaction.commit();
}

} // namespace budgetcalc
