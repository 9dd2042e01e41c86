/*
 * Builds the SQL text for balances without running it. Three small functions each give one
 * condition or multiplier, and the two project queries are assembled from them, so a change to a
 * rule reaches both. The caller's condition is joined in as text, and its parameters are bound by
 * whoever runs the query.
 */
#include "BalanceRule.h"

#include "Catalogue.h"
#include "ServiceArticles.h"

namespace datastore {

QString countsInBalance(const QString &alias)
{
    QString field = db::quoteIdentifier(QStringLiteral("PLAN_IND"));
    if (!alias.isEmpty())
        field = db::quoteIdentifier(alias) + QLatin1Char('.') + field;
    // Without IFNULL, an empty mark would make the comparison NULL and WHERE would drop the row.
    // With it, NULL and 0 count, 1 does not.
    return QStringLiteral("IFNULL(%1, 0) <> 1").arg(field);
}

QString projectPartCondition(ProjectPart part, const QString &articleAlias)
{
    // NULL NOT IN (...) is NULL, not true, so without the 0 an article with no code would fall out
    // of both parts.
    return QStringLiteral("IFNULL(%1.\"SysTag1\", 0) %2 %3")
        .arg(db::quoteIdentifier(articleAlias),
             part == ProjectPart::Interest ? QStringLiteral("IN") : QStringLiteral("NOT IN"),
             service::interestCodesSql());
}

QString currentRateSql(const QString &moneyAlias)
{
    const QString rate = db::quoteIdentifier(moneyAlias) + QStringLiteral(".\"CurCurs\"");
    // A NULL rate also fails the test and gives 1. An amount of 100 counts as 150 at rate 1.5, and
    // as 100 at rate 0.
    return QStringLiteral("IIF(%1 > 0, %1, 1)").arg(rate);
}

namespace {

// The operations "N" joined with their currency M and their article Nop,
// up to the WHERE that the caller's conditions follow.
const QString ProjectRowsFrom =
    QStringLiteral(" FROM \"NOpM\" N INNER JOIN \"Money\" M ON (N.\"Valuta\" = M.\"ID\") "
                   "INNER JOIN \"NOp\" Nop ON (N.\"ID_NOP\" = Nop.\"ID_NOP\") WHERE ");

} // namespace

QString projectSumsSql(ProjectPart part, const QString &condition, bool perProject)
{
    const QString rate = currentRateSql(QStringLiteral("M"));
    // TOTAL gives 0.0 over no rows where SUM would give NULL.
    QString sql = QStringLiteral("SELECT TOTAL(N.\"IN\" * %1) AS \"SUM OF  IN * CurCurs\", "
                                 "TOTAL(N.\"OUT\" * %1) AS \"SUM OF  OUT * CurCurs\"")
                      .arg(rate);
    if (perProject)
        sql += QStringLiteral(", N.\"SysTag1\" AS \"SysTag1\"");
    // The brackets keep an OR inside the condition from escaping the two rules before it.
    sql += ProjectRowsFrom + projectPartCondition(part, QStringLiteral("Nop")) + QStringLiteral(" AND ") +
           countsInBalance(QStringLiteral("N")) + QStringLiteral(" AND (") + condition + QLatin1Char(')');
    if (perProject)
        sql += QStringLiteral(" GROUP BY N.\"SysTag1\"");
    return sql;
}

QString projectBothSumsSql(const QString &condition, bool perProject)
{
    const QString rate = currentRateSql(QStringLiteral("M"));
    QStringList sums;
    // This order fixes the column positions: balance IN, balance OUT, interest IN, interest OUT,
    // then the project. The sums have no aliases here.
    for (const ProjectPart part : {ProjectPart::Balance, ProjectPart::Interest}) {
        const QString only = projectPartCondition(part, QStringLiteral("Nop"));
        for (const char *field : {"IN", "OUT"})
            sums << QStringLiteral("TOTAL(N.\"%1\" * %2) FILTER (WHERE %3)")
                        .arg(QLatin1String(field), rate, only);
    }
    if (perProject)
        sums << QStringLiteral("N.\"SysTag1\"");
    QString sql = QStringLiteral("SELECT ") + sums.join(QStringLiteral(", ")) + ProjectRowsFrom +
                  countsInBalance(QStringLiteral("N")) + QStringLiteral(" AND (") + condition +
                  QLatin1Char(')');
    // Grouped along the project index, a project's rows come in the order
    // of that index, as they do for the project alone.
    if (perProject)
        sql += QStringLiteral(" GROUP BY N.\"SysTag1\" ORDER BY N.\"SysTag1\"");
    return sql;
}

} // namespace datastore
