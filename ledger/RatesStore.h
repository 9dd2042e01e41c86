#pragma once
// Turning a downloaded rates document into rows of the rate history "Curs".
//
// The document quotes each currency as Value for Nominal units in its own
// currency (roubles, lei); the history keeps, per currency, how many units of
// the user's base currency (the first currency, ID 1) one unit costs. So each
// listed currency gets (Value / Nominal) x (bn / bv), where bn/bv is the base
// currency's own quote when the document lists it (1/1 otherwise), and the
// document's own currency gets bn / bv.
//
//     const QList<RateStore> stores = computeRateStores(currencies, document.Valute, source);
//     storeRates(dm, document.Date, stores);    // one transaction, under the rate rules
#include "RatesDownload.h"

#include "UiPrompt.h"

#include <QDate>
#include <QList>
#include <QString>

class TDM;

// The user's base currency: the first row of "Money".
inline constexpr int BaseCurrencyId = 1;

// A row of "Money" as the walk sees it: its key and its code as stored.
struct RateCurrency {
    int id = 0;
    QString code;
};

// One rate to keep for a currency on the document's date.
struct RateStore {
    int currencyId = 0;
    double rate = 0.0;
    bool operator==(const RateStore &) const = default;
};

// The rates a document gives the currencies (in ID order; the base currency,
// ID 1, first). A currency appears once, with the last value the walk gave
// it, in the order it was first given one; currencies the document does not
// list do not appear. `documentCurrency` is the code of the currency the
// document quotes in ("RUR", "MDL"); it is matched to a row without regard to
// case. Codes of the rows are matched to "CharCode" with blanks trimmed and
// with case. Entries come checked by the reader (Nominal and Value above 0).
QList<RateStore> computeRateStores(const QList<RateCurrency> &currencies,
                                   const QList<TXMLValuteType> &entries, RateSource source,
                                   const QString &documentCurrency);

// The currencies of the connected folder in ID order.
QList<RateCurrency> currenciesOf(TDM &dm);

// Writes the rates under `date`: a currency's rows of that date are updated,
// or one is added when it has none, so downloading a day twice never
// duplicates it. Every rate passes the rate rule (TDM::CorrectRate: a rate
// of 0 or less and a base rate other than 1 are corrected, their notices
// appended to `notices` for the caller to show); a stored rate sets the
// changed-rates flag. One transaction: on any error nothing is stored and
// the error (db::DbError) reaches the caller. Answers the rows written.
int storeRates(TDM &dm, const QDate &date, const QList<RateStore> &stores,
               QList<ui::PromptRequest> *notices = nullptr);

// Every currency's "CurCurs" := TDM::GetRateOnDate(its ID, today), each row
// stamped; one transaction. The data module's currency table, when open and
// not being edited, is reloaded on the same row.
void RefreshTodayRates(TDM &dm);
