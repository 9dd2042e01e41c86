#pragma once
// Downloading the official rates into the rate history, with the wait window
// and the messages the user sees.
//
//     RatesUpdater updater(dm);                // the built-in service addresses
//     if (updater.DownloadRates(day)) ...      // stored under the document's own date
//     updater.GetCurrencyFromInet();           // the rates-today command
//
// The service's address comes from the injected RateServiceSettings (tests
// point it at 127.0.0.1); the settings row only chooses the source
// ("BankCheck").
#include "RatesDownload.h"

#include <QDate>
#include <atomic>
#include <functional>

class TDM;

class RatesUpdater {
public:
    explicit RatesUpdater(TDM &dm, rates::RateServiceSettings settings = {});

    // The settings row's source ("BankCheck"); the first source when no row is there.
    RateSource source() const;

    // Downloads the rates of `date` from the chosen source and stores them
    // under the date the document names (a holiday gives the last working
    // day's), in one transaction; then every currency's "CurCurs" is today's
    // rate again and the data module's rate table shows the new rows. A
    // failure shows its message (caption err_txt), stores nothing and answers
    // false. An entry whose value is no number shows "Не корректный курс: ..."
    // and is left out. The fetch runs off the interface thread behind a window
    // with "Отмена"; a cancelled download says nothing and answers false.
    // Never throws.
    bool DownloadRates(const QDate &date);

    // The rates-today command of the main window, also run by the currency
    // window and at the end of a period download: saves and reopens the
    // tables (main->SaveData), tests that the service answers (asking
    // lg_QConnectInet when it does not; anything but Yes stops), downloads
    // today's rates and, when that worked, recomputes every project's balance
    // at the new rates, refreshes the main window (main->FilterChange) and
    // reports lg_UpdtRateComplete. Answers whether today's rates were stored.
    bool GetCurrencyFromInet();

    // After an account or an operation in `currency` was first saved: when
    // the currency has no rate on record (it would count at 1.0), says so
    // and offers today's official rates (GetCurrencyFromInet on Yes).
    // Answers whether rates were stored.
    bool OfferRatesFor(int currency);

    const RatesDownload &download() const { return m_download; }

private:
    // The download with a progress check that stops it once `cancelled` is set.
    RatesDownload cancellable(const std::atomic<bool> &cancelled) const;

    TDM &m_dm;
    RatesDownload m_download;
};

// Lets the data module's settings row download today's rates once at start
// ("UpdateIntenet"): sets dm.downloadTodayRates to schedule a
// DownloadRates(today) through `settings` for when the event loop runs, so
// the start never waits for the network; the main window is refreshed after
// a download that stored rates. The start-up calls it before it opens the
// tables.
void installRatesDownloadHook(TDM &dm, rates::RateServiceSettings settings = {});

// The element-name texts of the text table (xml_NameScript ... xml_Date)
// set to `names`, as the download reads them.
void setRateSourceTexts(const TXML_Param &names);
