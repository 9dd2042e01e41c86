/*
 * Recomputes account balances for a chosen day and decides whether a new account should become the
 * book's default. ApplyBalanceDate works on the data module's shared tables and dates. The
 * default-account part runs in steps: OfferAsDefaultAccount when an account is added,
 * DefaultAccountUnused again before asking, MakeDefaultAccount after a Yes.
 */
#include "ShetaRules.h"
#include "DateTexts.h"

#include "DataModule.h"
#include "Database.h"
#include "DirectoryRules.h"
#include "SQLModule.h"
#include "Table.h"

#include <QLocale>

namespace sheta {

void ApplyBalanceDate(TDM &dm, TSQLM *sqlm, const QDate &date)
{
    db::Table &accounts = *dm.Table_Schet;
    if (accounts.isEditing())
        accounts.post();
    // The sums take the day after as their limit, so 31 January is passed as 1 February. Rates
    // still use `date` itself, and are filled in before the sums that depend on them are reopened.
    dm.BalanceDate = date.addDays(1);
    dm.FillRatesForDate(date);
    dm.ReopenDataSet(dm.qOST_Shet.get());
    if (sqlm)
        sqlm->CalcFolderBalances(date.addDays(1));
    dm.BalanceCurrencyRate = dm.GetRateOnDate(dm.WorkCurrencyID, date);
    // Comes last because the calculated fields draw on the sums and the display rate set above.
    if (accounts.isActive()) {
        accounts.recalculate();
        accounts.refresh();
    }
}

QString printTitle(const QDate &date)
{
    return QStringLiteral("План счетов, остатки на ") + ShortDateText(date);
}

bool DefaultAccountUnused(TDM &dm, int accountId)
{
    db::Table &settings = *dm.Table_FirmInfo;
    // A closed or empty settings table answers false, so no offer is made without a known default
    // account.
    if (accountId < 1 || !settings.isActive() || settings.isEmpty())
        return false;
    const int current = settings.fieldByName(QStringLiteral("Shet")).asInt();
    if (current == accountId)
        return false;
    return !dm.database()
                .scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM \"NOpM\" WHERE \"Schet\" = ?)"),
                        {current})
                .toBool();
}

bool OfferAsDefaultAccount(TDM &dm, int accountId)
{
    if (!DefaultAccountUnused(dm, accountId))
        return false;
    db::Database &database = dm.database();
    const int current = dm.Table_FirmInfo->fieldByName(QStringLiteral("Shet")).asInt();
    // IS NOT also counts rows whose "ISFOLDER" is NULL, which a plain <> would drop. One account
    // besides these two is enough to withhold the offer.
    const int others =
        database
            .scalar(QStringLiteral("SELECT COUNT(*) FROM \"Schet\" WHERE \"ISFOLDER\" IS NOT 'F' "
                                   "AND \"ID\" <> ? AND \"ID\" <> ?"),
                    {current, accountId})
            .toInt();
    return others == 0;
}

QString defaultAccountQuestion(const QString &accountName)
{
    return QStringLiteral("Сделать счет «%1» основным?\nЖурнал открывается с основным счетом; сменить его "
                          "можно в \"Настройки\" ▸ \"Основной Счет\".")
        .arg(accountName);
}

void MakeDefaultAccount(TDM &dm, int accountId)
{
    db::Table &settings = *dm.Table_FirmInfo;
    // An edit already under way is continued, so its other pending changes are saved by the same
    // post.
    if (!settings.isEditing())
        settings.edit();
    settings.setValue(QStringLiteral("Shet"), accountId);
    settings.post();
}

} // namespace sheta
