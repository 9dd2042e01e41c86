/*
 * Runs a rates download as the user sees it: waiting window, messages, storing and refreshing.
 * DownloadRates is the core; GetCurrencyFromInet wraps it with a connection test and a
 * recalculation of balances, and OfferRatesFor leads into that after a question. Network work runs
 * in the background, while database work and prompts stay with the caller. An atomic flag, shared
 * with the background work, carries the user's cancel. The start-up hook reuses DownloadRates once
 * the event loop runs.
 */
#include "RatesUpdater.h"

#include "BackgroundWait.h"
#include "DataModule.h"
#include "Languageconst.h"
#include "MainServices.h"
#include "Messages.h"
#include "PauseUnit.h"
#include "ProgressUnit.h"
#include "RatesStore.h"

#include <QCoreApplication>
#include <QTimer>
#include <atomic>

namespace {

// The open settings table is preferred; the query serves when that table is closed or empty, as
// during start-up. With no row at all the value converts to 0, which selects the Russian bank.
int bankCheckOf(TDM &dm)
{
    db::Table *settings = dm.Table_FirmInfo.get();
    if (settings && settings->isActive() && !settings->isEmpty())
        return settings->fieldByName(QStringLiteral("BankCheck")).asInt();
    return dm.database().scalar(QStringLiteral("SELECT \"BankCheck\" FROM \"Family\" LIMIT 1")).toInt();
}

// The data module's own copy of a table shows what was written behind it.
void reloadQuietly(db::Dataset *set)
{
    if (set && set->isActive() && !set->isEditing())
        set->refresh();
}

} // namespace

// All the names are replaced together, because the bank may have changed since the last download
// and a mix of two banks' texts would not describe either.
void setRateSourceTexts(const TXML_Param &names)
{
    tx::set(tx::Id::xml_NameScript, names.NameScript);
    tx::set(tx::Id::xml_TemplateScript, names.TemplateScript);
    tx::set(tx::Id::xml_ID, names.ID);
    tx::set(tx::Id::xml_NumCode, names.NumCode);
    tx::set(tx::Id::xml_CharCode, names.CharCode);
    tx::set(tx::Id::xml_Nominal, names.Nominal);
    tx::set(tx::Id::xml_Name, names.Name);
    tx::set(tx::Id::xml_Value, names.Value);
    tx::set(tx::Id::xml_BaseCurr, names.BaseCurr);
    tx::set(tx::Id::xml_CodingFont, names.CodingFont);
    tx::set(tx::Id::xml_ValCurs, names.ValCurs);
    tx::set(tx::Id::xml_Valute, names.Valute);
    tx::set(tx::Id::xml_Date, names.Date);
}

RatesUpdater::RatesUpdater(TDM &dm, rates::RateServiceSettings settings)
    : m_dm(dm), m_download(std::move(settings))
{
}

RateSource RatesUpdater::source() const
{
    return rateSourceOf(bankCheckOf(m_dm));
}

bool RatesUpdater::DownloadRates(const QDate &date)
{
    try {
        // Read once, so the element names, the request and the calculation all use the same bank
        // even if the setting changes during the wait.
        const RateSource rateSource = source();
        const TXML_Param names = rates::documentNames(rateSource, m_download.settings().address(rateSource));
        setRateSourceTexts(names);

        TXMLValCursType document;
        std::atomic<bool> cancelled{false};
        try {
            const RatesDownload download = cancellable(cancelled);
            // The work fills `document` and reads `download` and the flag by reference, so all
            // three must outlive it. An error from fetch is expected to surface here, where the
            // handler below turns it into a message.
            runInBackground(QStringLiteral("Соединение с сервером..."), cancelled,
                            [&] { document = download.fetch(rateSource, date); });
        } catch (const rates::RatesError &error) {
            // Stopped by the user, who needs no message about it.
            if (!cancelled)
                msg::error(error.userMessage());
            return false;
        }

        TPause pause(QStringLiteral("Обработка данных..."));
        const QList<RateStore> stores =
            computeRateStores(currenciesOf(m_dm), document.Valute, rateSource, names.BaseCurr);
        // Rejected entries do not stop the download: each is shown, and the remaining rates are
        // still stored. The pause window is hidden first so that it does not compete with the
        // prompts.
        if (!document.Rejected.isEmpty()) {
            pause.Hide();
            for (const QString &rejected : std::as_const(document.Rejected))
                ui::UiPrompt::show(ui::PromptIcon::None, QCoreApplication::applicationName(), rejected);
        }
        // Notices are collected during the write and shown only after storeRates has returned, so
        // no transaction stays open while the user reads them.
        QList<ui::PromptRequest> notices;
        storeRates(m_dm, document.Date, stores, &notices);
        for (const ui::PromptRequest &notice : std::as_const(notices))
            ui::UiPrompt::show(notice);
        reloadQuietly(m_dm.Table_Curse.get());
        RefreshTodayRates(m_dm);
        return true;
    } catch (const db::DbError &error) {
        // RatesError is built here only for its wording and is not thrown; database errors thus
        // read like download errors.
        msg::error(rates::RatesError(rates::RatesError::Kind::Failed, error.message()).userMessage());
    } catch (const std::exception &error) {
        msg::error(rates::RatesError(rates::RatesError::Kind::Failed, QString::fromUtf8(error.what()))
                       .userMessage());
    }
    return false;
}

// Works on a copy of the settings, so m_download itself never gets the check. The copy refers to
// the caller's flag, which must live as long as the returned object is used. The flag is atomic
// because it is set and read on different threads.
RatesDownload RatesUpdater::cancellable(const std::atomic<bool> &cancelled) const
{
    rates::RateServiceSettings settings = m_download.settings();
    settings.http.keepGoing = [&cancelled] { return !cancelled.load(); };
    return RatesDownload(settings);
}

bool RatesUpdater::GetCurrencyFromInet()
{
    if (m_dm.main)
        m_dm.main->SaveData(false);

    bool answers = false;
    std::atomic<bool> cancelled{false};
    const RateSource rateSource = source();
    const RatesDownload download = cancellable(cancelled);
    runInBackground(tx::lg_titleConnect(), cancelled, [&] { answers = download.answers(rateSource); });
    // Cancelling leaves without a word, and is tested before `answers`, which would otherwise be
    // false and bring up the question about the connection.
    if (cancelled)
        return false;
    // A Yes goes on to the download despite the failed test, so the test advises but does not
    // block.
    if (!answers && msg::yesNo(tx::lg_QConnectInet()) != ui::PromptButton::Yes)
        return false;

    if (!DownloadRates(QDate::currentDate()))
        return false;
    try {
        ProgressWindow progress(tx::lg_titlePause());
        m_dm.WriteAllProjectBalances(progress.report());
    } catch (const std::exception &error) {
        // The rates are already stored at this point, so a failed recalculation still answers
        // true; the window refresh and the closing message are skipped.
        msg::error(QString::fromUtf8(error.what()));
        return true;
    }
    if (m_dm.main)
        m_dm.main->FilterChange();
    msg::info(tx::lg_UpdtRateComplete());
    return true;
}

void installRatesDownloadHook(TDM &dm, rates::RateServiceSettings settings)
{
    // The start never waits for the network: the download runs once the
    // program is up, with its window and cancel button, and the main window
    // then shows the new rates.
    dm.downloadTodayRates = [&dm, settings = std::move(settings)] {
        TPause pause(QStringLiteral("Соединение с сервером..."));
        // The application object is the context, so it must exist when the hook is called, and a
        // pending call is dropped if it goes away first.
        QTimer::singleShot(0, QCoreApplication::instance(), [&dm, settings] {
            // The connection is tested when the timer fires, since the book may have been closed
            // after the call was scheduled.
            if (!dm.isConnected() || !RatesUpdater(dm, settings).DownloadRates(QDate::currentDate()))
                return;
            if (dm.main) {
                dm.main->FilterChange();
                dm.main->RecalcAccountInfo();
            }
        });
    };
}

bool RatesUpdater::OfferRatesFor(int currency)
{
    // The ID and the connection are tested first, so the database is not queried for an account
    // group's currency 0 or without a connection.
    if (currency <= 0 || !m_dm.isConnected() || TDM::HasRateOnRecord(m_dm.database(), currency))
        return false;
    const QString code =
        m_dm.database()
            .scalar(QStringLiteral("SELECT \"CODE\" FROM \"Money\" WHERE \"ID\" = ?"), {currency})
            .toString();
    const QString question = QStringLiteral("Для валюты %1 нет ни одного курса: суммы в ней считаются "
                                            "по курсу 1.\nЗагрузить курсы валют ЦБ?")
                                 .arg(code);
    if (msg::yesNo(question) != msg::PromptButton::Yes)
        return false;
    // True means that today's rates were stored, not that this currency was among them: one the
    // bank does not list still has no rate.
    return GetCurrencyFromInet();
}
