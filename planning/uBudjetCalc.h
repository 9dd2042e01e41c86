#pragma once
// "Пересчитать" over the data folder: the facts of a budget's articles from
// the operations of its period, then the plans, group sums and percentages
// of its positions (budgetrules::ComputeFigures), written into "b_lim".
//
// The operations are read once, as sums per article over the period (the
// date index bounds the read), and each position's article adds up its
// subtree from those sums; so a budget of 200 positions costs one aggregate
// query, not 200. Every write of a run is one transaction: a failure leaves
// the figures of the previous run.
#include "uBudjetRules.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>

namespace db {
class Database;
}
class TSQLM;

namespace budgetcalc {

struct RunInput {
    qint64 budgetId = 0;
    budgetrules::Period period;
    // The budget currency's rate on the period's last day; facts are the
    // base-currency sums divided by it (a rate not above 0 counts as 1).
    double rate = 1.0;
    bool withTransfers = true; // "Учитывать переводы"
    bool withPlanned = false;  // "Учитывать планируемые"
    // The journal filter's account, client and project conditions on the
    // operations (alias "Nopm"), built by our code from IDs; empty: none.
    QString filterCondition;
    // The article and every article below it; unset: the article alone.
    std::function<QList<qint64>(qint64 article)> articleSubtree;
};

// Empties the facts and fact percentages of a budget's positions.
void ResetFacts(db::Database &database, qint64 budgetId);

// The facts of each distinct article of the budget's positions: income and
// expense of its subtree in the period, in the budget currency, rounded to
// 2 decimals.
budgetrules::ArticleFacts ArticleFactsOf(db::Database &database, TSQLM &sqlm, const RunInput &input);

// A whole run: facts, plans, groups, percentages, in one transaction.
// Throws db::DbError; nothing is written then.
void Recompute(db::Database &database, TSQLM &sqlm, const RunInput &input);

} // namespace budgetcalc
