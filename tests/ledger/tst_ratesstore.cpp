/*
 * Checks the way from a bank's document to the rates stored in the book. computeRateStores is
 * tried first on lists made by hand; after that RatesUpdater runs against the server and database
 * of a RatesFixture. A test sets the route, creates the ScriptedPrompt and then starts the
 * download, which returns true or false and leaves rows, flags and messages to compare. The last
 * two tests depend on the event loop: one on work put off until it runs, the other on a wait that
 * keeps it running.
 */
#include "Languageconst.h"
#include "RatesStore.h"
#include "RatesUpdater.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "helper_ratesdocuments.h"
#include "helper_ratesfixture.h"

#include "BackgroundWait.h"

#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

using Currencies = QList<RateCurrency>;
using Stores = QList<RateStore>;

// Fills the three fields that the rate calculation is tested with; the rest keep their defaults.
TXMLValuteType valuteEntry(const QString &code, int nominal, double value)
{
    TXMLValuteType valute;
    valute.CharCode = code;
    valute.Nominal = nominal;
    valute.Value = value;
    return valute;
}

// A Saturday, which is why the weekend test below asks for the next day and expects this one.
const QDate kDay(2002, 3, 2);

} // namespace

class TestRatesStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The walk over currencies and entries, with rates worked out by hand.
    void computesRates_data()
    {
        // In these rows the first currency is the base, and an expected rate is the price of one
        // unit in that base.
        QTest::addColumn<RateSource>("source");
        QTest::addColumn<Currencies>("currencies");
        QTest::addColumn<QList<TXMLValuteType>>("entries");
        QTest::addColumn<Stores>("expected");

        const auto cbr = RateSource::CentralBankOfRussia;
        const auto bnm = RateSource::NationalBankOfMoldova;
        // The quotes are already in the base currency, so they are just divided by the nominal:
        // 25.1234 for 100 yen gives 0.251234. The pound has no entry and so gets no rate.
        QTest::newRow("roubles, base not quoted")
            << cbr << Currencies{{1, "RUR"}, {2, "USD"}, {3, "JPY"}, {4, "GBP"}}
            << QList{valuteEntry("USD", 1, 30.9436), valuteEntry("JPY", 100, 25.1234)}
            << Stores{{2, 30.9436}, {3, 0.251234}};
        // The quotes are in roubles and have to be turned into dollars: a rouble is 1/30, and a
        // euro is 33/30 = 1.1.
        QTest::newRow("dollars quoted as base")
            << cbr << Currencies{{1, "USD"}, {2, "RUR"}, {3, "EUR"}}
            << QList{valuteEntry("USD", 1, 30.0), valuteEntry("EUR", 1, 33.0)}
            << Stores{{2, 1.0 / 30.0}, {3, 1.1}};
        // The base itself is given a rate of 1 here, unlike in the rows with the Russian bank. The
        // quoted rouble is skipped, as it is not among the currencies.
        QTest::newRow("lei as base") << bnm << Currencies{{1, "MDL"}, {2, "USD"}, {3, "EUR"}}
                                     << QList{valuteEntry("RUB", 1, 0.25), valuteEntry("USD", 1, 12.5),
                                              valuteEntry("EUR", 1, 11.0)}
                                     << Stores{{1, 1.0}, {2, 12.5}, {3, 11.0}};
        // A rouble is 0.25 lei, so a leu is 1/0.25 = 4 roubles and a dollar 12.5 * 4 = 50. The
        // base gets no row this time.
        QTest::newRow("roubles through the leu")
            << bnm << Currencies{{1, "RUB"}, {2, "MDL"}, {3, "USD"}}
            << QList{valuteEntry("RUB", 1, 0.25), valuteEntry("USD", 1, 12.5)} << Stores{{2, 4.0}, {3, 50.0}};
        // The leu is 1/12.5 dollars; the rouble's quote would make it 4.
        QTest::newRow("dollars through the leu")
            << bnm << Currencies{{1, "USD"}, {2, "MDL"}, {3, "RUB"}}
            << QList{valuteEntry("USD", 1, 12.5), valuteEntry("RUB", 1, 0.25)}
            << Stores{{2, 0.08}, {3, 0.02}};
        // "USD " matches once its blank is removed, while "usd" stays a different code and gets no
        // rate.
        QTest::newRow("codes: blanks trimmed, case kept")
            << cbr << Currencies{{1, "RUR"}, {2, "USD "}, {3, "usd"}} << QList{valuteEntry("USD", 1, 30.9436)}
            << Stores{{2, 30.9436}};
        // 0.00001 / 1000000 is 1e-11; a rate that small is replaced by 1.
        QTest::newRow("tiny rate stored as 1")
            << cbr << Currencies{{1, "RUR"}, {2, "XXX"}} << QList{valuteEntry("XXX", 1000000, 0.00001)}
            << Stores{{2, 1.0}};
    }

    void computesRates()
    {
        QFETCH(RateSource, source);
        QFETCH(Currencies, currencies);
        QFETCH(QList<TXMLValuteType>, entries);
        QFETCH(Stores, expected);
        // The currency the quotes are expressed in, which depends on the bank and not on the base
        // currency.
        const QString documentCurrency = source == RateSource::CentralBankOfRussia ? "RUR" : "MDL";
        const Stores stores = computeRateStores(currencies, entries, source, documentCurrency);
        // The sizes are compared first, because the loop reads both lists by the same index.
        QCOMPARE(stores.size(), expected.size());
        for (int i = 0; i < stores.size(); ++i) {
            QCOMPARE(stores.at(i).currencyId, expected.at(i).currencyId);
            // Rates such as 1/30 have no exact binary form, hence the tolerance. On failure 17
            // digits are printed, enough to tell any two doubles apart.
            QVERIFY2(qAbs(stores.at(i).rate - expected.at(i).rate) < 1e-12,
                     qPrintable(QString::number(stores.at(i).rate, 'g', 17)));
        }
    }

    // A Russian bank's day into a real folder: per-unit rates under the
    // document's date, today's rate refreshed, the changed-rates flag set.
    void storesRussianDay()
    {
        RatesFixture fixture;
        // The document below also quotes UAH, which is not added to the book.
        const int jpy = fixture.addCurrency("JPY", "Японская иена");
        fixture.routeXml(RatesFixture::cbrTarget(kDay),
                         ratesdocs::cbr("02.03.2002", {{"USD", "1", "30,9436", "Доллар США"},
                                                       {"EUR", "1", "26,8012", "Евро"},
                                                       {"JPY", "100", "25,1234", "Японских иен"},
                                                       {"UAH", "10", "57,47", "Гривен"}}));
        ui::ScriptedPrompt prompt;
        // Checked beforehand, so that the set flag further down can be put down to this download.
        QVERIFY(!fixture.dm().RatesChanged);
        QVERIFY(RatesUpdater(fixture.dm(), fixture.settings()).DownloadRates(kDay));
        QCOMPARE(prompt.count(), 0);
        QCOMPARE(fixture.ratesOf(2), (QMap<QDate, double>{{kDay, 30.9436}}));
        QCOMPARE(fixture.ratesOf(3), (QMap<QDate, double>{{kDay, 26.8012}}));
        QCOMPARE(fixture.ratesOf(jpy), (QMap<QDate, double>{{kDay, 0.251234}}));
        QVERIFY(fixture.ratesOf(1).isEmpty());
        // Four entries give three rows: UAH has no currency to belong to, and currency 1, the
        // base, gets none.
        QCOMPARE(fixture.rateRowCount(), 3);
        QVERIFY(fixture.dm().RatesChanged);
        QCOMPARE(fixture.curCurs(2), 30.9436);
        QCOMPARE(fixture.curCurs(jpy), 0.251234);
        QCOMPARE(fixture.dm().GetRateOnDate(2, kDay), 30.9436);
    }

    // The Moldovan bank in a book kept in roubles: lei per unit turned into roubles.
    void storesMoldovanDay()
    {
        RatesFixture fixture;
        // The Moldovan document calls the rouble "RUB", and codes must match exactly for the base
        // to be found among its entries.
        fixture.setCurrencyCode(1, "RUB");
        const int mdl = fixture.addCurrency("MDL", "Лей");
        // Number 1 selects the Moldovan bank, so the request goes to its address.
        fixture.setBankCheck(1);
        fixture.routeXml(RatesFixture::bnmTarget(kDay), ratesdocs::bnmDay("02.03.2002"));
        ui::ScriptedPrompt prompt;
        QVERIFY(RatesUpdater(fixture.dm(), fixture.settings()).DownloadRates(kDay));
        // With the rouble at 0.25 lei, a leu is 4 roubles. The dollar's 50 is 12.5 lei times 4,
        // and the euro's 44 is 11 lei times 4.
        QCOMPARE(fixture.ratesOf(mdl), (QMap<QDate, double>{{kDay, 4.0}}));
        QCOMPARE(fixture.ratesOf(2), (QMap<QDate, double>{{kDay, 50.0}}));
        QCOMPARE(fixture.ratesOf(3), (QMap<QDate, double>{{kDay, 44.0}}));
        QCOMPARE(fixture.server().requests(), QList<QByteArray>{RatesFixture::bnmTarget(kDay)});
    }

    // A weekend asks for Sunday and gets Saturday's document: stored under
    // Saturday. Asking again (changed figures) updates, never duplicates.
    void storesUnderDocumentDateAndUpdates()
    {
        RatesFixture fixture;
        const QDate sunday(2002, 3, 3);
        fixture.routeXml(RatesFixture::cbrTarget(sunday), ratesdocs::cbrDay("02.03.2002"));
        ui::ScriptedPrompt prompt;
        RatesUpdater updater(fixture.dm(), fixture.settings());
        QVERIFY(updater.DownloadRates(sunday));
        QCOMPARE(fixture.ratesOf(2), (QMap<QDate, double>{{kDay, 30.9436}}));

        // A new route for the same address replaces the old reply, so the second download meets
        // other figures under the same date.
        fixture.routeXml(RatesFixture::cbrTarget(sunday),
                         ratesdocs::cbr("02.03.2002",
                                        {{"USD", "1", "31,5", "Доллар США"}, {"EUR", "1", "27,25", "Евро"}}));
        QVERIFY(updater.DownloadRates(sunday));
        QCOMPARE(fixture.ratesOf(2), (QMap<QDate, double>{{kDay, 31.5}}));
        QCOMPARE(fixture.ratesOf(3), (QMap<QDate, double>{{kDay, 27.25}}));
        // Still one row each for the dollar and the euro after two downloads: currency and date
        // together decide whether a row is updated or added.
        QCOMPARE(fixture.rateRowCount(), 2);
    }

    // Failures store nothing and tell the user why.
    void failureStoresNothing_data()
    {
        QTest::addColumn<QByteArray>("document"); // empty: the server answers 404
        QTest::addColumn<QString>("message");
        QTest::newRow("not found")
            << QByteArray() << "Ошибка получения данных! Проверьте соединение с Интернет!\nКод ошибки:\n";
        QTest::newRow("one entry") << ratesdocs::cbr("02.03.2002", {{"USD", "1", "30,9436", "Доллар США"}})
                                   << "Данные курсов отсутствуют! Проверьте соединение с Интернет!";
    }

    void failureStoresNothing()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, message);
        RatesFixture fixture;
        // With no document the address stays unrouted.
        if (!document.isEmpty())
            fixture.routeXml(RatesFixture::cbrTarget(kDay), document);
        ui::ScriptedPrompt prompt;
        QVERIFY(!RatesUpdater(fixture.dm(), fixture.settings()).DownloadRates(kDay));
        QCOMPARE(fixture.rateRowCount(), 0);
        QVERIFY(!fixture.dm().RatesChanged);
        // DownloadRates shows the message itself, exactly once, and its caller learns just that it
        // failed.
        QCOMPARE(prompt.count(), 1);
        QCOMPARE(prompt.last().caption, tx::err_txt());
        QCOMPARE(prompt.last().icon, ui::PromptIcon::Error);
        // The beginning is enough, since the text after "Код ошибки:" depends on the failure.
        QVERIFY2(prompt.last().text.startsWith(message), qPrintable(prompt.last().text));
    }

    // A value that is no number is reported and left out; the rest is stored.
    void badValueIsReportedAndSkipped()
    {
        RatesFixture fixture;
        fixture.routeXml(RatesFixture::cbrTarget(kDay),
                         ratesdocs::cbr("02.03.2002", {{"USD", "1", "н/д", "Доллар США"},
                                                       {"EUR", "1", "26,8012", "Евро"}}));
        ui::ScriptedPrompt prompt;
        // One bad value does not fail the day, so the result is still true. The message gives the
        // value as it stood in the document, with the currency's code.
        QVERIFY(RatesUpdater(fixture.dm(), fixture.settings()).DownloadRates(kDay));
        QCOMPARE(prompt.count(), 1);
        QCOMPARE(prompt.last().text, QStringLiteral("Не корректный курс: н/д (USD)"));
        QVERIFY(fixture.ratesOf(2).isEmpty());
        QCOMPARE(fixture.ratesOf(3), (QMap<QDate, double>{{kDay, 26.8012}}));
    }

    // A failed write inside the store rolls every row of the document back.
    void failedWriteRollsBack()
    {
        RatesFixture fixture;
        // The trigger refuses currency 3, the euro, and lets the dollar through. In SQLite, ABORT
        // undoes the failing statement alone and keeps earlier ones of the same transaction, so a
        // count of 0 needs the store's own rollback.
        fixture.database().exec(
            QStringLiteral("CREATE TRIGGER refuse_eur BEFORE INSERT ON \"Curs\" "
                           "WHEN NEW.\"ID_Money\" = 3 BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        fixture.routeXml(RatesFixture::cbrTarget(kDay),
                         ratesdocs::cbr("02.03.2002", {{"USD", "1", "30,9436", "Доллар США"},
                                                       {"EUR", "1", "26,8012", "Евро"}}));
        ui::ScriptedPrompt prompt;
        QVERIFY(!RatesUpdater(fixture.dm(), fixture.settings()).DownloadRates(kDay));
        QCOMPARE(fixture.rateRowCount(), 0);
        QCOMPARE(prompt.count(), 1);
        QVERIFY(prompt.last().text.startsWith(QStringLiteral("Ошибка получения данных!")));
    }

    // The settings row's first opening downloads today's rates through the hook.
    void startUpHookDownloadsToday()
    {
        RatesFixture fixture;
        const QDate today = QDate::currentDate();
        fixture.routeXml(RatesFixture::cbrTarget(today), ratesdocs::cbrDay(today.toString("dd.MM.yyyy")));
        installRatesDownloadHook(fixture.dm(), fixture.settings());
        QVERIFY(fixture.dm().downloadTodayRates);
        // The fixture's main window counts its filter changes; the test uses that count below to
        // tell that the put-off download has finished.
        fixture.dm().main = &fixture.main;
        fixture.database().exec(QStringLiteral("UPDATE \"Family\" SET \"UpdateIntenet\" = 1"));
        // The flag is raised by hand to stand for a fresh start. Opening the settings row clears
        // it, and the second opening below downloads nothing.
        fixture.dm().RatesUpdatePending = true;
        ui::ScriptedPrompt prompt;
        fixture.dm().ReopenDataSet(fixture.dm().Table_FirmInfo.get());
        // The opening does not wait for the network: the download runs once
        // the event loop does, and the main window then shows the rates.
        QVERIFY(!fixture.dm().RatesUpdatePending);
        QVERIFY(fixture.server().requests().isEmpty());
        // QTRY_COMPARE keeps processing events until the count is reached. The checks above it
        // must come first, while the event loop has not yet run.
        QTRY_COMPARE(fixture.main.filterChanges, 1);
        QCOMPARE(fixture.ratesOf(2), (QMap<QDate, double>{{today, 30.9436}}));
        QCOMPARE(fixture.curCurs(2), 30.9436);
        // Once per run.
        fixture.dm().ReopenDataSet(fixture.dm().Table_FirmInfo.get());
        // Gives a second download, had one been queued, the chance to run before the requests are
        // counted.
        QCoreApplication::processEvents();
        QCOMPARE(fixture.server().requests().size(), 1);
    }

    // Against a service that never answers, the interface keeps serving
    // events while the download waits, and "Отмена" ends it: nothing is
    // stored and nothing is said. The same holds for the connection test of
    // the rates-today command.
    void neverAnsweringServiceCanBeCancelled_data()
    {
        QTest::addColumn<bool>("todayCommand");
        QTest::newRow("download of a day") << false;
        QTest::newRow("rates-today command") << true;
    }
    void neverAnsweringServiceCanBeCancelled()
    {
        QFETCH(bool, todayCommand);
        RatesFixture fixture;
        fixtures::HttpTestServer::Reply silent;
        silent.neverAnswer = true;
        // The silent address is the first one each command asks: the bare address for the
        // rates-today command, the dated one for a single day.
        const QByteArray target =
            todayCommand ? QByteArray(RatesFixture::CbrPath) : RatesFixture::cbrTarget(kDay);
        fixture.server().route(target, silent);
        rates::RateServiceSettings settings = fixture.settings();
        settings.http.timeoutMs = 120000; // far beyond any wait of this test; a hang fails it
        ui::ScriptedPrompt prompt;

        // The counter can grow during the download only if the waiting code keeps processing
        // events.
        int ticks = 0;
        QTimer heartbeat;
        connect(&heartbeat, &QTimer::timeout, [&ticks] { ++ticks; });
        heartbeat.start(5);
        // The user presses "Отмена" once the request is out and the
        // interface has been serving events meanwhile.
        bool pressed = false;
        // The download does not return until it is over, so the press has to come from a timer
        // that fires inside the wait.
        QTimer user;
        connect(&user, &QTimer::timeout, [&] {
            TfmBackgroundWait *wait = nullptr;
            // The updater opens the wait window itself and hands out no pointer, so the window is
            // looked up among the visible top-level ones.
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *found = qobject_cast<TfmBackgroundWait *>(widget); found && found->isVisible())
                    wait = found;
            }
            // Until the window is up, the request has arrived and three ticks have passed, the
            // timer just tries again 5 ms later. Pressing sooner could end the wait with no
            // request made, and the last comparison would fail.
            if (!wait || fixture.server().requests().isEmpty() || ticks < 3)
                return;
            wait->btnCancel->click();
            pressed = true;
            user.stop();
        });
        user.start(5);

        // Takes the changed copy of the settings, with the long timeout, and not the fixture's
        // own.
        RatesUpdater updater(fixture.dm(), settings);
        if (todayCommand)
            QVERIFY(!updater.GetCurrencyFromInet());
        else
            QVERIFY(!updater.DownloadRates(kDay));
        // Shows that the false result came after the button was pressed and not from some earlier
        // failure.
        QVERIFY(pressed);
        QVERIFY(ticks >= 3);
        QCOMPARE(fixture.rateRowCount(), 0);
        // Unlike a failed download, a cancelled one brings up no message. The single request in
        // the next check also shows that the rates-today command does not go on to the dated
        // address.
        QCOMPARE(prompt.count(), 0);
        QCOMPARE(fixture.server().requests(), QList<QByteArray>{target});
    }
};

LEDGORA_TEST(TestRatesStore)
#include "tst_ratesstore.moc"
