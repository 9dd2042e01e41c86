/*
 * Turns the entries of a rates document into one rate per currency and writes them to the history.
 * currenciesOf supplies the currencies in ID order, computeRateStores does the arithmetic without
 * touching the database, and storeRates writes the result under the document's date.
 * RefreshTodayRates then copies today's rate into each currency row, so it has to run after
 * storing to pick up new rates. Each writing step uses its own transaction.
 */
#include "RatesStore.h"

#include "DataModule.h"
#include "RateHistory.h"

#include <QHash>
#include <optional>
#include <utility>

namespace {

// Keeps one rate per currency in the order of first arrival. The index maps a currency ID to its
// place in the list; places stay valid because nothing is ever removed. Putting 7, 9 and then 7
// again leaves 7 first with its newer rate, and 9 second.
class StoreList {
public:
    void put(int currencyId, double rate)
    {
        const auto found = m_index.constFind(currencyId);
        if (found != m_index.constEnd()) {
            m_stores[*found].rate = rate;
            return;
        }
        m_index.insert(currencyId, int(m_stores.size()));
        m_stores.append({currencyId, rate});
    }
    QList<RateStore> list() const { return m_stores; }

private:
    QList<RateStore> m_stores;
    QHash<int, int> m_index;
};

} // namespace

QList<RateStore> computeRateStores(const QList<RateCurrency> &currencies,
                                   const QList<TXMLValuteType> &entries, RateSource source,
                                   const QString &documentCurrency)
{
    const bool moldovan = source == RateSource::NationalBankOfMoldova;
    const QString lei = QStringLiteral("MDL");

    // The Moldovan bank quotes in lei; a book kept in roubles prices the leu
    // through the rouble's quote.
    double roubleInLei = 1.0;
    // Needed only when the base currency is not the leu. An RUB Value of 0.2 gives the leu 1 / 0.2
    // = 5. When the base is the leu, the figure stays 1 and the leu itself gets rate 1.
    if (moldovan && !currencies.isEmpty() && currencies.first().code != lei) {
        for (const TXMLValuteType &entry : entries) {
            if (entry.CharCode == QLatin1String("RUB"))
                roubleInLei = entry.Value;
        }
        // Keeps the division by this figure below from blowing up on a zero or vanishing quote.
        if (roubleInLei < 1e-9)
            roubleInLei = 1.0;
    }

    // The factor stays 1/1 until the walk meets the base currency. That currency must come first
    // in the list: any currency handled before it would be priced in the document's currency
    // instead of the base.
    double baseNominal = 1.0;
    double baseValue = 1.0;
    bool baseQuoted = false;
    StoreList stores;
    for (const RateCurrency &currency : currencies) {
        const QString code = currency.code.trimmed();
        for (const TXMLValuteType &entry : entries) {
            // The leu through the rouble holds only while the base currency
            // is not quoted itself: once it is, its own quote already priced
            // the document's currency, and the rouble's would give the leu in
            // roubles instead of in the base currency.
            if (moldovan && code == lei && !baseQuoted)
                stores.put(currency.id, 1.0 / roubleInLei);
            if (entry.CharCode != code)
                continue;
            // A quoted base currency gets no rate from its own entry; the entry sets the factor
            // for the currencies after it. It also prices the document's own currency: with the
            // dollar as base at 90 roubles for 1, the rouble gets 1 / 90 = 0.0111.
            if (currency.id == BaseCurrencyId) {
                baseNominal = entry.Nominal;
                baseValue = entry.Value;
                baseQuoted = true;
                for (const RateCurrency &own : currencies) {
                    if (own.code.compare(documentCurrency, Qt::CaseInsensitive) == 0) {
                        const double rate = baseNominal / baseValue;
                        stores.put(own.id, rate < 1e-8 ? 1.0 : rate);
                        break;
                    }
                }
            } else {
                // With the base at 90 for 1, an entry of 60 for 100 units gives (60 / 100) x (1 /
                // 90) = 0.00667. A result below 1e-10 is replaced by 1.
                const double rate = (entry.Value / entry.Nominal) * (baseNominal / baseValue);
                stores.put(currency.id, rate < 1e-10 ? 1.0 : rate);
            }
        }
    }
    return stores.list();
}

// The order by ID matters: computeRateStores needs the base currency, ID 1, at the front.
QList<RateCurrency> currenciesOf(TDM &dm)
{
    QList<RateCurrency> currencies;
    db::Statement rows(dm.database(),
                       QStringLiteral("SELECT \"ID\", \"CODE\" FROM \"Money\" ORDER BY \"ID\""));
    while (rows.step())
        currencies.append({int(rows.int64(0)), rows.text(1)});
    return currencies;
}

int storeRates(TDM &dm, const QDate &date, const QList<RateStore> &stores, QList<ui::PromptRequest> *notices)
{
    db::Database &database = dm.database();
    // Written through the history's index, not through the data module's
    // rate table: that one stays on the currency the user looks at.
    datastore::RateHistory history(database);
    int written = 0;
    db::Transaction transaction(database);
    for (const RateStore &store : stores) {
        double rate = store.rate;
        // CorrectRate may change the local copy, so it has to run before the write. The caller's
        // list keeps its original figures.
        std::optional<ui::PromptRequest> notice = TDM::CorrectRate(store.currencyId, rate);
        if (notice && notices)
            notices->append(std::move(*notice));
        written += history.writeRate(store.currencyId, date, rate);
    }
    transaction.commit();
    // Set only after the commit, so a write that failed does not announce changed rates.
    if (written > 0)
        dm.RatesChanged = true;
    return written;
}

void RefreshTodayRates(TDM &dm)
{
    const QDate today = QDate::currentDate();
    db::Database &database = dm.database();
    // A table of its own walks the rows, so the shared currency table keeps its place. Sorting by
    // ID keeps the walk steady, since only "CurCurs" is set here. The hook passes each post
    // through the data module's handler, which this separate table would otherwise bypass.
    db::Table money(database, QStringLiteral("Money"));
    money.setName(QStringLiteral("Table_Money"));
    money.setIndexFieldNames(QStringLiteral("ID"));
    money.beforePost = [&dm](db::Dataset &set) { dm.Table_MoneyBeforePost(set); };

    db::Transaction transaction(database);
    money.open();
    for (money.first(); !money.eof(); money.next()) {
        // Asks for today's rate whatever day was downloaded, so storing an older day does not
        // simply put that day's figures into "CurCurs".
        const double rate = dm.GetRateOnDate(money.fieldByName(QStringLiteral("ID")).asInt(), today);
        money.edit();
        money.setValue(QStringLiteral("CurCurs"), rate);
        money.post();
    }
    money.close();
    transaction.commit();
    db::Table *shared = dm.Table_Money.get();
    if (shared && shared->isActive() && !shared->isEditing())
        shared->refresh();
}
