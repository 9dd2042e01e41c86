/*
 * Keeps the chosen account, article, project, client, currency and period in one shared view, with
 * 0 standing for no filter. Account and article carry derived values beside their ID, so their
 * setters and clearers write both together. The reset clears through the same methods before it
 * applies the default account.
 */
#include "MainContext.h"

#include "DataModule.h"
#include "Database.h"
#include "MainFilterRules.h"

// A folder filters the journal but cannot take a new operation, hence the separate filterAccountId
// of -1. With ID 12 and currency 0, a single account gives 12, 12 and currency 1; a folder gives
// 12, -1 and 1.
void MainContext::setAccount(int id, bool isFolder, int currencyId)
{
    if (id <= 0) {
        clearAccount();
        return;
    }
    view.accountFilterId = id;
    view.filterAccountId = isFolder ? -1 : id;
    view.filterCurrencyId = isFolder ? 1 : (currencyId > 0 ? currencyId : 1);
}

void MainContext::clearAccount()
{
    view.accountFilterId = 0;
    view.filterAccountId = 0;
}

void MainContext::setArticle(TDM &dm, int id)
{
    // The root, 1, stays recorded as the chosen ID but puts no limit on the rows; a negative ID
    // becomes 0.
    if (id > 1) {
        view.articleFilterId = id;
        ArticleCondition = QLatin1Char('(') +
                           mainrules::SubtreeCondition(dm.database(), mainrules::TreeKind::Article,
                                                       QStringLiteral("ID_NOP"), id) +
                           QLatin1Char(')');
    } else {
        view.articleFilterId = id > 0 ? id : 0;
        ArticleCondition = QStringLiteral("0=0");
    }
}

void MainContext::clearArticle()
{
    view.articleFilterId = 0;
    ArticleCondition = QStringLiteral("0=0");
}

bool MainContext::dropVanishedFilters(TDM &dm)
{
    if (!dm.isConnected())
        return false;
    struct Filter {
        int id;
        const char *table;
        const char *key;
        void (MainContext::*clear)();
    };
    // The IDs are copied here, so clearing one filter leaves the others' checks unaffected.
    // Clearing goes through the methods because the article's also resets ArticleCondition.
    const Filter filters[] = {
        {view.accountFilterId, "Schet", "ID", &MainContext::clearAccount},
        {view.articleFilterId, "NOp", "ID_NOP", &MainContext::clearArticle},
        {view.projectFilterId, "Dolg", "Id_Dolg", &MainContext::clearProject},
        {view.filterClientId, "NOpClient", "ID_CLIENT_NOP", &MainContext::clearClient},
    };
    bool dropped = false;
    for (const Filter &filter : filters) {
        if (filter.id <= 0)
            continue;
        const QString sql = QStringLiteral("SELECT 1 FROM \"%1\" WHERE \"%2\" = ?")
                                .arg(QLatin1String(filter.table), QLatin1String(filter.key));
        if (dm.database().scalar(sql, {filter.id}).isValid())
            continue;
        (this->*filter.clear)();
        dropped = true;
    }
    return dropped;
}

void MainContext::setPeriod(const mainrules::Period &period)
{
    // The dates are stored twice: captionPeriodText() compares the pairs and gives the text only
    // while they match.
    view.DateEdit1 = period.start;
    view.DateEdit2 = period.end;
    periodText = period.text;
    m_periodTextStart = period.start;
    m_periodTextEnd = period.end;
}

QStringList MainContext::resetFilters(TDM &dm)
{
    QStringList codes;
    dm.FillListFromDataSet(codes, dm.Table_Money.get(), 1, view.CurrencyIds);
    // indexOf answers -1 when currency 1 is not listed; the first entry is then selected.
    view.selectedCurrencyIndex = std::max(0, int(view.CurrencyIds.indexOf(1)));
    view.selectedCurrencyRate = 1.0;
    clearProject();
    clearArticle();
    clearClient();
    clearAccount();
    db::Table &settings = *dm.Table_FirmInfo;
    const int account =
        settings.isActive() && !settings.isEmpty() ? settings.fieldByName(QStringLiteral("Shet")).asInt() : 0;
    if (account > 0) {
        view.accountFilterId = account;
        view.filterAccountId = account;
        const QVariant currency =
            dm.Table_Schet->lookup(QStringLiteral("ID"), account, QStringLiteral("ID_Currency"));
        if (currency.isValid())
            view.filterCurrencyId = currency.toInt() > 0 ? currency.toInt() : 1;
    }
    return codes;
}
