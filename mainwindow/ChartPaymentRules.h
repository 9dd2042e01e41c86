#pragma once
// The payment analysis without widgets: how the money on an article (or an
// article folder) divides among the articles below it, by whole operations
// and by receipt lines, over the journal period or the participating named
// periods. The pies draw the slices these functions answer.
#include "Database.h"

#include <QDate>
#include <QString>
#include <utility>
#include <vector>

class TSQLM;

namespace charts {

struct Slice {
    int articleId = 0;
    QString name;     // the article's "DESCR"
    double value = 0; // money at the display rate
    double count = 0; // receipt lines: the quantity
};

struct PaymentAnalysis {
    std::vector<Slice> pay;      // whole operations: |income - expense|
    std::vector<Slice> lines;    // receipt lines: price x quantity (value) and quantity (count)
    std::vector<Slice> complete; // the combined donut
};

struct PaymentOptions {
    int articleId = 0;
    bool nested = true; // "Обработать вложенные": every article of the subtree on its own
    bool fullSplit = false; // "Включать в расчет значения по статьям для составных платежей"
    bool transfers = false;
    bool planned = false;
    double rate = 1.0; // not above 0 counts as 1
    int accountId = 0;
    int clientId = 0;
    int projectId = 0;
    std::vector<std::pair<QDate, QDate>> ranges; // [first, last] days, both counted; one per named period
};

// With `nested` every article of the subtree (the analysed one included,
// folders below it excluded) gets a slice with its own operations; without
// it every direct child gets one slice with its whole subtree. A range
// adds to the slice of an article it shares with another range. Slices of
// zero are left out. A parent chain that loops is walked once. Each range
// costs one grouped pass over its operations and one over their receipt
// lines, however many articles the subtree holds. Throws db::DbError.
PaymentAnalysis AnalysePayments(TSQLM &sqlm, db::Database &database, const PaymentOptions &options);

// Slices below `share` of the total fold into one "Другие" slice (when at
// least two would fold).
std::vector<Slice> FoldSmallSlices(const std::vector<Slice> &slices, double share = 0.01);

} // namespace charts
