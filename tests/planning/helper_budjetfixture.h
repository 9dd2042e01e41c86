#pragma once
// A data folder with one budget for March 2024, computed by hand:
//
// articles: folder 110 "Еда" holding 111 "Продукты" and 112 "Кафе"; 120
// "Зарплата"; 130 "Транспорт".
// operations (roubles): 111: 300 out at 01.03 00:00:00 (the first second),
// 100 out at 31.03 23:59:59 (the last second), 77 out at 29.02 23:59:59 and
// 999 out at 01.04 00:00:00 (just outside); 112: 200 out on 10.03; 120: 5000
// in on 05.03; 130: 150 out planned on 12.03 and 50 out as a transfer on 15.03.
//
// budget 1 (type 7, 01.03.2024-31.03.2024) with positions:
//   1 "Расходы" group, computed, no article
//     2 on 111, constant, expense limit 500
//     3 on 130, constant, expense limit 100
//     4 on 112, 25 % of the group's expense
//     5 on 112, constant, expense limit 300, not counted
//   6 on 120, constant, income limit 6000
//   7 on folder 110, constant, expense limit 1000
// budget 2 (type 2, a month) is empty; budget group 3 holds budget 4.
#include "DataFolderFixture.h"
#include "DataModule.h"
#include "SQLModule.h"
#include "uBudjetData.h"

#include <QList>
#include <QTemporaryDir>
#include <memory>

namespace budgetfixture {

struct Folder {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TSQLM> sqlm;
    std::unique_ptr<TDM> dm;
};

// Builds and connects the folder with the budget rules bound, every dataset
// open and the budget table on budget 1.
Folder make();

// The article and the articles below it, as the fixture's tree has them.
QList<qint64> articleSubtree(qint64 article);

} // namespace budgetfixture
