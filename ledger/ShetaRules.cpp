#include "ShetaRules.h"
#include "DateTexts.h"

#include "DataModule.h"
#include "Database.h"
#include "DirectoryRules.h"
#include "SQLModule.h"

#include <QLocale>

namespace sheta {

DeleteRefusal deleteRefusal(db::Database &database, int key)
{
    return dir::deleteRefusal(database, key, ProtectedAccountId, QStringLiteral("Schet"));
}

QString refusalText(DeleteRefusal refusal)
{
    return dir::refusalText(refusal, QStringLiteral("Эту запись удалить нельзя!"));
}

QString deleteQuestion(bool folder, const QString &name)
{
    if (folder)
        return QStringLiteral("ВНИМАНИЕ! Удалить группу счетов: ") + name +
               QStringLiteral("?\nВложенные счета НЕ УДАЛЯЮТСЯ.");
    return QStringLiteral("ВНИМАНИЕ! Удалить счет: ") + name + QStringLiteral("?");
}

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
