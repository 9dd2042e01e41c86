#include "ShetaRules.h"
#include "DateTexts.h"

#include "DataModule.h"
#include "Database.h"
#include "DirectoryRules.h"
#include "SQLModule.h"

#include <QLocale>

namespace sheta {

DeleteRefusal deleteRefusal(db::Database &database, int accountId)
{
    if (accountId == ProtectedAccountId)
        return DeleteRefusal::Protected;
    if (dir::anyRowWith(database, QStringLiteral("NOpM"), QStringLiteral("Schet"), accountId))
        return DeleteRefusal::InUse;
    return DeleteRefusal::None;
}

QString refusalText(DeleteRefusal refusal)
{
    switch (refusal) {
    case DeleteRefusal::Protected:
        return QStringLiteral("Эту запись удалить нельзя!");
    case DeleteRefusal::InUse:
        return QStringLiteral("Данная запись участвует в документообороте и не может быть удалена!");
    case DeleteRefusal::None:
        break;
    }
    return QString();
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
