#include "ShetaRules.h"
#include "DateTexts.h"

#include "DataModule.h"
#include "Database.h"
#include "DirectoryRules.h"
#include "SQLModule.h"

#include <QLocale>

namespace sheta {

void ApplyBalanceDate(TDM &dm, TSQLM *sqlm, const QDate &date)
{
    db::Table &accounts = *dm.Table_Schet;
    if (accounts.isEditing())
        accounts.post();
    dm.BalanceDate = date.addDays(1);
    dm.FillRatesForDate(date);
    dm.ReopenDataSet(dm.qOST_Shet.get());
    if (sqlm)
        sqlm->CalcFolderBalances(date.addDays(1));
    dm.BalanceCurrencyRate = dm.GetRateOnDate(dm.WorkCurrencyID, date);
    if (accounts.isActive()) {
        accounts.recalculate();
        accounts.refresh();
    }
}

QString printTitle(const QDate &date)
{
    return QStringLiteral("План счетов, остатки на ") + ShortDateText(date);
}

} // namespace sheta
