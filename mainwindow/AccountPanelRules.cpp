#include "AccountPanelRules.h"

#include "MainFilterRules.h"
#include "Servis.h"

#include <QMap>

namespace mainrules {

namespace {

QString accountCondition(db::Database &database, int accountFilterId, const QString &field)
{
    if (accountFilterId < 1)
        return QStringLiteral("1=1");
    return SubtreeCondition(database, TreeKind::Account, field, accountFilterId);
}

struct Sums {
    double in = 0;
    double out = 0;
};

// Income and expense in the base currency of the actual operations dated
// before `before` (all dates when invalid).
Sums operationSums(db::Database &database, const QString &condition, const QDateTime &before)
{
    db::Statement q(
        database,
        QStringLiteral("SELECT TOTAL(N.\"IN\" * M.\"CurCurs\"), TOTAL(N.\"OUT\" * M.\"CurCurs\") "
                       "FROM \"NOpM\" N JOIN \"Money\" M ON N.\"Valuta\" = M.\"ID\" "
                       "JOIN \"Schet\" S ON N.\"Schet\" = S.\"ID\" "
                       "WHERE IFNULL(N.\"PLAN_IND\", 0) <> 1 AND %1 AND (:All = 1 OR N.\"DATE_M\" < :D)")
            .arg(condition));
    q.bind(QStringLiteral("All"), before.isValid() ? 0 : 1);
    q.bind(QStringLiteral("D"), before.isValid() ? QVariant(before) : QVariant());
    q.step();
    return {q.real(0), q.real(1)};
}

double openingRemainders(db::Database &database, const QString &condition)
{
    db::Statement q(database, QStringLiteral("SELECT TOTAL(S.\"Remainder\" * M.\"CurCurs\") FROM \"Money\" M "
                                             "JOIN \"Schet\" S ON S.\"Remainder_Curr\" = M.\"ID\" WHERE %1")
                                  .arg(condition));
    q.step();
    return q.real(0);
}

QDateTime dayStart(const QDate &date)
{
    return QDateTime(date, QTime(0, 0));
}

} // namespace

AccountPanelTotals AccountPanelSums(db::Database &database, int accountFilterId, const QDate &start,
                                    const QDate &end, double divisor)
{
    if (!(divisor > 1e-10))
        divisor = 1;
    const QString condition = accountCondition(database, accountFilterId, QStringLiteral("N.Schet"));
    const double remainders =
        openingRemainders(database, accountCondition(database, accountFilterId, QStringLiteral("S.ID")));
    AccountPanelTotals t;
    const Sums all = operationSums(database, condition, QDateTime());
    t.balanceNow = (remainders + all.in - all.out) / divisor;
    const Sums upToEnd = operationSums(database, condition, dayStart(end.addDays(1)));
    const Sums beforeStart = operationSums(database, condition, dayStart(start));
    t.end = RoundDigits((remainders + upToEnd.in - upToEnd.out) / divisor, 2);
    t.start = RoundDigits((remainders + beforeStart.in - beforeStart.out) / divisor, 2);
    const double income = (upToEnd.in - beforeStart.in) / divisor;
    const double expense = (upToEnd.out - beforeStart.out) / divisor;
    t.income = RoundDigits(income, 2);
    t.expense = RoundDigits(expense, 2);
    t.profit = RoundDigits(income - expense, 2);
    return t;
}

QList<CurrencyCardRow> CurrencyCard(db::Database &database, int accountFilterId, const QDate &start,
                                    const QDate &end)
{
    const QString opCondition = accountCondition(database, accountFilterId, QStringLiteral("N.Schet"));
    const QString accCondition = accountCondition(database, accountFilterId, QStringLiteral("S.ID"));
    // Keyed by code then ID, so the rows come in the order of the codes.
    QMap<QPair<QString, int>, CurrencyCardRow> rows;
    QHash<int, QPair<QString, int>> keyOf;
    auto rowFor = [&](int id, const QString &code, double rate) -> CurrencyCardRow & {
        const auto key = qMakePair(code, id);
        if (!rows.contains(key)) {
            CurrencyCardRow row;
            row.currencyId = id;
            row.code = code;
            row.rateCur = rate > 0 ? rate : 1;
            rows.insert(key, row);
            keyOf.insert(id, key);
        }
        return rows[key];
    };
    const QString sumsSql =
        QStringLiteral("SELECT M.\"ID\", M.\"CODE\", M.\"CurCurs\", TOTAL(N.\"IN\"), TOTAL(N.\"OUT\") "
                       "FROM \"NOpM\" N JOIN \"Money\" M ON N.\"Valuta\" = M.\"ID\" "
                       "JOIN \"Schet\" S ON N.\"Schet\" = S.\"ID\" "
                       "WHERE IFNULL(N.\"PLAN_IND\", 0) <> 1 AND %1 AND N.\"DATE_M\" < :D "
                       "GROUP BY M.\"ID\", M.\"CODE\", M.\"CurCurs\"")
            .arg(opCondition);
    {
        db::Statement q(database, sumsSql);
        q.bind(QStringLiteral("D"), dayStart(end.addDays(1)));
        while (q.step()) {
            CurrencyCardRow &row = rowFor(int(q.int64(0)), q.text(1), q.real(2));
            row.inTemp = row.in = q.real(3);
            row.outTemp = row.out = q.real(4);
        }
    }
    // Opening remainders in their own currency; a currency that has only an
    // opening remainder still gets its row.
    {
        db::Statement q(database,
                        QStringLiteral("SELECT M.\"ID\", M.\"CODE\", M.\"CurCurs\", TOTAL(S.\"Remainder\") "
                                       "FROM \"Schet\" S JOIN \"Money\" M ON S.\"Remainder_Curr\" = M.\"ID\" "
                                       "WHERE %1 GROUP BY M.\"ID\", M.\"CODE\", M.\"CurCurs\"")
                            .arg(accCondition));
        while (q.step()) {
            const int id = int(q.int64(0));
            const double remainder = q.real(3);
            if (remainder == 0 && !keyOf.contains(id))
                continue;
            rowFor(id, q.text(1), q.real(2)).remCurr = remainder;
        }
    }
    for (CurrencyCardRow &row : rows) {
        row.ost2 = row.remCurr + row.inTemp - row.outTemp;
        row.ost1 = row.remCurr;
        row.ballance = row.in - row.out;
    }
    {
        db::Statement q(database, sumsSql);
        q.bind(QStringLiteral("D"), dayStart(start));
        while (q.step()) {
            const int id = int(q.int64(0));
            if (!keyOf.contains(id))
                continue;
            CurrencyCardRow &row = rows[keyOf.value(id)];
            const double inBefore = q.real(3);
            const double outBefore = q.real(4);
            row.in = row.inTemp - inBefore;
            row.out = row.outTemp - outBefore;
            row.ost1 = row.remCurr + inBefore - outBefore;
            row.ballance = row.ost2 - row.ost1;
        }
    }
    return rows.values();
}

double TransactionBalance(db::Database &database, int accountFilterId, qint64 operationId,
                          const QDateTime &moment, double divisor)
{
    if (!(divisor > 1e-10))
        divisor = 1;
    const QString condition = accountCondition(database, accountFilterId, QStringLiteral("N.Schet"));
    const double remainders =
        openingRemainders(database, accountCondition(database, accountFilterId, QStringLiteral("S.ID")));
    db::Statement q(database,
                    QStringLiteral("SELECT TOTAL(N.\"IN\" * M.\"CurCurs\"), TOTAL(N.\"OUT\" * M.\"CurCurs\") "
                                   "FROM \"NOpM\" N JOIN \"Money\" M ON N.\"Valuta\" = M.\"ID\" "
                                   "JOIN \"Schet\" S ON N.\"Schet\" = S.\"ID\" "
                                   "WHERE IFNULL(N.\"PLAN_IND\", 0) <> 1 AND %1 AND N.\"DATE_M\" <= :D "
                                   "AND NOT (N.\"ID_NOP_M\" > :I AND N.\"DATE_M\" = :D)")
                        .arg(condition));
    q.bind(QStringLiteral("D"), moment);
    q.bind(QStringLiteral("I"), operationId);
    q.step();
    return RoundDigits((remainders + q.real(0) - q.real(1)) / divisor, 2);
}

QString rateHint(int currencyId, double rate)
{
    if (currencyId == 1)
        return QString();
    return QStringLiteral("курс (") + QString::number(RoundDigits(rate, 4), 'g', 15) + QLatin1Char(')');
}

} // namespace mainrules
