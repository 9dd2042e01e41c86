/*
 * Checks RatesDownload against a local HTTP server: the addresses it builds, the documents it
 * reads, the errors it raises and its connection test. A test starts an HttpTestServer, sets the
 * routes it needs and lets downloadFrom point both banks at that server. From there fetch either
 * returns the parsed document or throws RatesError, while answers gives a plain yes or no. The
 * server's own list of requests then shows what was really asked.
 */
#include "HttpTestServer.h"
#include "RatesDownload.h"
#include "TestRegistry.h"
#include "helper_ratesdocuments.h"

#include <QtTest>

using fixtures::HttpTestServer;
using rates::RatesError;

namespace {

// The Russian path has no query yet and the Moldovan one has, so the date is joined with "?" in
// the first case and with "&" in the second.
const QByteArray kCbrPath = "/scripts/XML_daily.asp";
const QByteArray kBnmPath = "/en/official_exchange_rates?get_xml=1";

// Builds a reply with the server's default status; a test that wants another one changes the
// returned reply before routing it.
HttpTestServer::Reply xml(const QByteArray &body, const QByteArray &contentType = "text/xml")
{
    HttpTestServer::Reply reply;
    reply.body = body;
    reply.contentType = contentType;
    return reply;
}

// Both services on the test server, answering within a short wait.
RatesDownload downloadFrom(const HttpTestServer &server)
{
    rates::RateServiceSettings settings;
    settings.centralBankAddress = server.base() + QString::fromLatin1(kCbrPath);
    settings.nationalBankAddress = server.base() + QString::fromLatin1(kBnmPath);
    // One second is plenty for a local server, and the "silent" case of the failures test has to
    // sit this time out.
    settings.http.timeoutMs = 1000;
    return RatesDownload(settings);
}

} // namespace

class TestRatesDownload : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // With no settings given, the built-in addresses are used. requestUrl just builds the address,
    // so this test contacts no bank. The day is written as dd.MM.yyyy, and the Russian request
    // carries "d=0" after the date.
    void builtInRequests()
    {
        const QDate day(2002, 3, 2);
        QCOMPARE(RatesDownload().requestUrl(RateSource::CentralBankOfRussia, day).toString(),
                 QStringLiteral("https://www.cbr.ru/scripts/XML_daily.asp?date_req=02.03.2002&d=0"));
        QCOMPARE(RatesDownload().requestUrl(RateSource::NationalBankOfMoldova, QDate(2024, 11, 9)).toString(),
                 QStringLiteral("https://www.bnm.md/en/official_exchange_rates?get_xml=1&date=09.11.2024"));
        QCOMPARE(rateSourceOf(0), RateSource::CentralBankOfRussia);
        QCOMPARE(rateSourceOf(1), RateSource::NationalBankOfMoldova);
        // Number 0 means the Russian bank; a number outside the known pair, here 7, falls to the
        // Moldovan one.
        QCOMPARE(rateSourceOf(7), RateSource::NationalBankOfMoldova);
    }

    // The names are built from the source and the given address. A suffix of the source, "&d=0" or
    // "&lang=2", is appended to the address as it stands, and the base currency and code page
    // differ as well.
    void documentNamesBySource()
    {
        const TXML_Param russian =
            rates::documentNames(RateSource::CentralBankOfRussia, QStringLiteral("http://a"));
        QCOMPARE(russian.NameScript, QStringLiteral("ЦентроБанк России (ежедневные обновления)"));
        QCOMPARE(russian.TemplateScript, QStringLiteral("http://a&d=0"));
        QCOMPARE(russian.BaseCurr, QStringLiteral("RUR"));
        QCOMPARE(russian.CodingFont, QStringLiteral("1251"));
        const TXML_Param moldovan =
            rates::documentNames(RateSource::NationalBankOfMoldova, QStringLiteral("http://b"));
        QCOMPARE(moldovan.NameScript, QStringLiteral("National Bank of Moldova"));
        QCOMPARE(moldovan.TemplateScript, QStringLiteral("http://b&lang=2"));
        QCOMPARE(moldovan.BaseCurr, QStringLiteral("MDL"));
        QCOMPARE(moldovan.CodingFont, QStringLiteral("1250"));
        // Both banks use the same element names, so one expected list serves for the two of them.
        for (const TXML_Param &names : {russian, moldovan}) {
            QCOMPARE(QStringList({names.ID, names.NumCode, names.CharCode, names.Nominal, names.Name,
                                  names.Value, names.ValCurs, names.Valute, names.Date}),
                     QStringList({"ID", "NumCode", "CharCode", "Nominal", "Name", "Value", "ValCurs",
                                  "Valute", "Date"}));
        }
    }

    void fetchesTheDay_data()
    {
        QTest::addColumn<RateSource>("source");
        QTest::addColumn<QDate>("asked");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QDate>("ratesDate");
        // The first entry written as code, nominal and value, so that one text column covers three
        // fields.
        QTest::addColumn<QString>("firstEntry");

        QTest::newRow("Russian bank")
            << RateSource::CentralBankOfRussia << QDate(2002, 3, 2) << kCbrPath + "?date_req=02.03.2002&d=0"
            << QDate(2002, 3, 2) << QStringLiteral("USD 1 30.9436");
        // A Sunday: the service gives Saturday's rates, and they belong to Saturday.
        QTest::newRow("Russian bank, weekend answered with another day")
            << RateSource::CentralBankOfRussia << QDate(2002, 3, 3) << kCbrPath + "?date_req=03.03.2002&d=0"
            << QDate(2002, 3, 2) << QStringLiteral("USD 1 30.9436");
        QTest::newRow("Moldovan bank")
            << RateSource::NationalBankOfMoldova << QDate(2002, 3, 2) << kBnmPath + "&date=02.03.2002"
            << QDate(2002, 3, 2) << QStringLiteral("RUB 1 0.25");
        // The request column names the original address; the document with 4 March can be had only
        // by following the redirect.
        QTest::newRow("moved to another address")
            << RateSource::NationalBankOfMoldova << QDate(2002, 3, 4) << kBnmPath + "&date=04.03.2002"
            << QDate(2002, 3, 4) << QStringLiteral("RUB 1 0.25");
    }

    void fetchesTheDay()
    {
        QFETCH(RateSource, source);
        QFETCH(QDate, asked);
        QFETCH(QByteArray, request);
        QFETCH(QDate, ratesDate);
        QFETCH(QString, firstEntry);

        HttpTestServer server;
        // The same routes are set for each row. This reply names a code page in its content type
        // and the next one does not, and both must be read alike.
        server.route(kCbrPath + "?date_req=02.03.2002&d=0",
                     xml(ratesdocs::cbrDay(), "application/xml; charset=windows-1251"));
        server.route(kCbrPath + "?date_req=03.03.2002&d=0",
                     xml(ratesdocs::cbrDay(QStringLiteral("02.03.2002"))));
        server.route(kBnmPath + "&date=02.03.2002", xml(ratesdocs::bnmDay()));
        server.route(kBnmPath + "&date=04.03.2002", HttpTestServer::redirect("/moved/rates.xml"));
        server.route("/moved/rates.xml", xml(ratesdocs::bnmDay(QStringLiteral("04.03.2002"))));

        const TXMLValCursType document = downloadFrom(server).fetch(source, asked);
        // The document's own date is compared, not the day asked for: a request for 3 March has to
        // give 2 March.
        QCOMPARE(document.Date, ratesDate);
        QCOMPARE(document.count(), 3);
        const TXMLValuteType &first = document.item(0);
        QCOMPARE(QStringLiteral("%1 %2 %3").arg(first.CharCode).arg(first.Nominal).arg(first.Value),
                 firstEntry);
        // The first request is the one built by fetch; in the redirected row another one follows
        // it. On an empty list value(0) gives an empty array, so the comparison fails and nothing
        // is read out of bounds.
        QCOMPARE(server.requests().value(0), request);
    }

    void failures_data()
    {
        // The route column is a key that the test turns into a server reply, and the fragment is
        // looked for in the error's detail.
        QTest::addColumn<QByteArray>("route");
        QTest::addColumn<RatesError::Kind>("kind");
        QTest::addColumn<QString>("fragment");

        QTest::newRow("page not found")
            << QByteArray("404") << RatesError::Kind::Failed << QStringLiteral("ответил кодом 404");
        QTest::newRow("server error")
            << QByteArray("500") << RatesError::Kind::Failed << QStringLiteral("ответил кодом 500");
        QTest::newRow("no answer in time") << QByteArray("silent") << RatesError::Kind::Failed
                                           << QStringLiteral("не ответил за отведённое время");
        QTest::newRow("a web page instead") << QByteArray("html") << RatesError::Kind::Failed
                                            << QStringLiteral("не является корректным документом XML");
        QTest::newRow("an answer over the cap") << QByteArray("huge") << RatesError::Kind::Failed
                                                << QStringLiteral("больше допустимого размера (8 МБ)");
        QTest::newRow("one Valute") << QByteArray("single") << RatesError::Kind::NoRates << QString();
    }

    void failures()
    {
        QFETCH(QByteArray, route);
        QFETCH(RatesError::Kind, kind);
        QFETCH(QString, fragment);

        HttpTestServer server;
        const QByteArray target = kCbrPath + "?date_req=02.03.2002&d=0";
        if (route == "404") {
            // Unrouted: the server's own 404.
        } else if (route == "500") {
            // The body is a web page, but the status is what must be reported: the expected text
            // names code 500, not bad XML.
            HttpTestServer::Reply reply = xml("<html>oops</html>", "text/html");
            reply.status = 500;
            server.route(target, reply);
        } else if (route == "silent") {
            // The server takes the request and stays silent, so the client's own timeout has to
            // end the wait.
            HttpTestServer::Reply reply;
            reply.neverAnswer = true;
            server.route(target, reply);
        } else if (route == "html") {
            // The status is fine here and the content is not: the unclosed br makes the page
            // malformed as XML.
            server.route(target, xml("<html><body><p>Ведутся работы<br></body></html>", "text/html"));
        } else if (route == "huge") {
            // 8 * 1024 * 1024 + 1 is 8388609 bytes, one more than the 8 MB limit. The blanks are
            // no XML either, so the expected message also shows that the size is checked before
            // parsing.
            server.route(target, xml(QByteArray(8 * 1024 * 1024 + 1, ' ')));
        } else if (route == "single") {
            // Well-formed, but with a single entry. That gives NoRates and not Failed, so the user
            // sees a different message.
            server.route(target,
                         xml(ratesdocs::cbr(QStringLiteral("02.03.2002"),
                                            {{QStringLiteral("USD"), QStringLiteral("1"),
                                              QStringLiteral("30,9436"), QStringLiteral("Доллар США")}})));
        }

        // QFAIL is reached when fetch returns normally. Just RatesError is caught, so an exception
        // of another type is not taken for the expected refusal.
        try {
            downloadFrom(server).fetch(RateSource::CentralBankOfRussia, QDate(2002, 3, 2));
            QFAIL("the download succeeded");
        } catch (const RatesError &error) {
            QCOMPARE(error.kind(), kind);
            QVERIFY2(error.detail().contains(fragment), qPrintable(error.detail()));
            // The kind chooses the user's message. For Failed a fixed opening is checked, as the
            // detail follows it; for NoRates the whole text is fixed.
            if (kind == RatesError::Kind::Failed)
                QVERIFY(error.userMessage().startsWith(QStringLiteral(
                    "Ошибка получения данных! Проверьте соединение с Интернет!\nКод ошибки:\n")));
            else
                QCOMPARE(error.userMessage(),
                         QStringLiteral("Данные курсов отсутствуют! Проверьте соединение с Интернет!"));
        }
    }

    void unreachableServiceIsAFailedDownload()
    {
        rates::RateServiceSettings settings;
        {
            // The server lives only inside this block. Its address is copied into the settings,
            // and after the closing brace nothing listens on that port any more, so the connection
            // itself fails instead of an HTTP answer coming back.
            HttpTestServer gone;
            settings.centralBankAddress = gone.base() + QString::fromLatin1(kCbrPath);
        }
        try {
            RatesDownload(settings).fetch(RateSource::CentralBankOfRussia, QDate(2002, 3, 2));
            QFAIL("the download succeeded");
        } catch (const RatesError &error) {
            QCOMPARE(error.kind(), RatesError::Kind::Failed);
            QVERIFY2(error.detail().contains(QStringLiteral("Не удалось соединиться с сервером 127.0.0.1")),
                     qPrintable(error.detail()));
        }
    }

    // The connection test asks the bare address and wants XML back.
    void connectionTest_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("answers");

        QTest::newRow("today's document") << QByteArray("rates") << true;
        QTest::newRow("page not found") << QByteArray("404") << false;
        QTest::newRow("a web page") << QByteArray("html") << false;
        // The DOCTYPE document is well-formed XML, yet it is refused like the web page.
        QTest::newRow("a document with a DOCTYPE") << QByteArray("doctype") << false;
    }

    void connectionTest()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, answers);

        HttpTestServer server;
        // The "404" row matches none of these branches and leaves the address without a route.
        if (answer == "rates")
            server.route(kBnmPath, xml(ratesdocs::bnmDay()));
        else if (answer == "html")
            server.route(kBnmPath, xml("<html><p>Сервис недоступен</html>", "text/html"));
        else if (answer == "doctype")
            server.route(kBnmPath, xml("<!DOCTYPE ValCurs><ValCurs/>"));

        // A failed test gives false and throws nothing, so no try block is needed here. The single
        // request must be the bare address, with no date added.
        QCOMPARE(downloadFrom(server).answers(RateSource::NationalBankOfMoldova), answers);
        QCOMPARE(server.requests(), QList<QByteArray>{kBnmPath});
    }
};

LEDGORA_TEST(TestRatesDownload)
#include "tst_ratesdownload.moc"
