/*
 * Drives net::httpGet against a local server whose routes are scripted per test, and checks both
 * sides of the exchange. Successful requests are compared by body, final address and the list of
 * requests the server saw; failed ones by the kind of NetError and a fragment of its message. In
 * the failure tests a QFAIL follows the call inside the try block, so a request that wrongly
 * succeeds is reported too. Servers and options are local to a test function, which gives each row
 * a fresh request log and its own limits.
 */
#include "HttpClient.h"
#include "HttpTestServer.h"
#include "TestRegistry.h"

#include <QTcpServer>
#include <QtTest>

using fixtures::HttpTestServer;
using net::NetError;

// Test columns hold their values as QVariant, so the enum must be known to the metatype system
// before failures_data() uses it. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(NetError::Kind)

namespace {

// Builds a reply with the default status and content type, which answers() expects to be 200 and
// text/xml. With sendLength false no length is declared, so the client learns the size only by
// counting until the connection closes.
HttpTestServer::Reply document(const QByteArray &body, bool sendLength = true)
{
    HttpTestServer::Reply reply;
    reply.body = body;
    reply.sendLength = sendLength;
    return reply;
}

} // namespace

class TestHttpClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answers_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("expectedBody");
        QTest::addColumn<QByteArray>("finalPath");
        QTest::addColumn<QList<QByteArray>>("requests");

        QTest::newRow("plain") << QByteArray("/doc") << QByteArray("<a/>") << QByteArray("/doc")
                               << QList<QByteArray>{"/doc"};
        // The cap is inclusive: a body of 100 bytes passes with maxBytes at 100.
        QTest::newRow("body exactly at the cap") << QByteArray("/full") << QByteArray(100, 'x')
                                                 << QByteArray("/full") << QList<QByteArray>{"/full"};
        QTest::newRow("length unknown, ends at close")
            << QByteArray("/stream") << QByteArray("<b/>") << QByteArray("/stream")
            << QList<QByteArray>{"/stream"};
        // The request list pins the order of the hops and shows that none is repeated. The query
        // is part of the first target, and the final path is that of the last hop, not of the
        // address asked for.
        QTest::newRow("two redirects followed")
            << QByteArray("/old?x=1") << QByteArray("<a/>") << QByteArray("/doc")
            << QList<QByteArray>{"/old?x=1", "/older", "/doc"};
    }

    void answers()
    {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, expectedBody);
        QFETCH(QByteArray, finalPath);
        QFETCH(QList<QByteArray>, requests);

        HttpTestServer server;
        server.route("/doc", document("<a/>"));
        server.route("/full", document(QByteArray(100, 'x')));
        server.route("/stream", document("<b/>", false));
        // This target is relative and must be resolved against the address that sent it; the next
        // one is absolute. Both forms have to work within one chain.
        server.route("/old?x=1", HttpTestServer::redirect("/older", 301));
        server.route("/older", HttpTestServer::redirect(server.base().toLatin1() + "/doc"));

        net::HttpOptions options;
        options.maxBytes = 100;
        const net::HttpResponse reply = net::httpGet(server.url(target), options);
        QCOMPARE(reply.status, 200L);
        QCOMPARE(reply.body, expectedBody);
        QCOMPARE(reply.contentType, QByteArray("text/xml"));
        QCOMPARE(reply.finalUrl.path().toLatin1(), finalPath);
        QCOMPARE(server.requests(), requests);
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<NetError::Kind>("kind");
        QTest::addColumn<QString>("fragment");

        // No route is set for this path, so the server's own answer to unknown paths is what gets
        // tested.
        QTest::newRow("404") << QByteArray("/missing") << NetError::Kind::HttpStatus
                             << QStringLiteral("ответил кодом 404 (страница не найдена)");
        QTest::newRow("500 with a page")
            << QByteArray("/broken") << NetError::Kind::HttpStatus << QStringLiteral("ответил кодом 500");
        // The redirect itself is fine; the status that counts is the one at its end.
        QTest::newRow("redirect to a missing page")
            << QByteArray("/to-missing") << NetError::Kind::HttpStatus << QStringLiteral("кодом 404");
        // The body is 1025 bytes, one over the cap of 1024, and its length is declared up front.
        QTest::newRow("declared length over the cap") << QByteArray("/big") << NetError::Kind::TooLarge
                                                      << QStringLiteral("больше допустимого размера (1 КБ)");
        // No length is declared here, so the excess shows up only while the bytes arrive.
        QTest::newRow("streamed body over the cap") << QByteArray("/big-stream") << NetError::Kind::TooLarge
                                                    << QStringLiteral("больше допустимого размера");
        QTest::newRow("redirect loop") << QByteArray("/loop") << NetError::Kind::TooManyRedirects
                                       << QStringLiteral("Слишком много перенаправлений");
        // A redirect target must meet the same scheme rule as the first address; otherwise a
        // server could lead the client to a file on the local disk.
        QTest::newRow("redirect to a local file")
            << QByteArray("/to-file") << NetError::Kind::InvalidAddress
            << QStringLiteral("перенаправил запрос на недопустимый адрес");
        QTest::newRow("redirect to ftp") << QByteArray("/to-ftp") << NetError::Kind::InvalidAddress
                                         << QStringLiteral("недопустимый адрес");
        QTest::newRow("no answer in time") << QByteArray("/silent") << NetError::Kind::Timeout
                                           << QStringLiteral("не ответил за отведённое время (1 с)");
    }

    void failures()
    {
        QFETCH(QByteArray, target);
        QFETCH(NetError::Kind, kind);
        QFETCH(QString, fragment);

        HttpTestServer server;
        // An error page with a body and its own content type must still end as a failure, not be
        // handed back as a document.
        HttpTestServer::Reply broken = document("<html>oops</html>");
        broken.status = 500;
        broken.contentType = "text/html";
        server.route("/broken", broken);
        server.route("/to-missing", HttpTestServer::redirect("/missing"));
        server.route("/big", document(QByteArray(1025, 'x')));
        server.route("/big-stream", document(QByteArray(4000, 'x'), false));
        server.route("/loop", HttpTestServer::redirect("/loop"));
        server.route("/to-file", HttpTestServer::redirect("file:///etc/passwd"));
        server.route("/to-ftp", HttpTestServer::redirect("ftp://127.0.0.1/x"));
        HttpTestServer::Reply silent;
        silent.neverAnswer = true;
        server.route("/silent", silent);

        net::HttpOptions options;
        // The expected messages quote these limits: 1024 bytes appear as 1 КБ and 1000 ms as 1 с.
        // Changing either value means changing the fragments in failures_data().
        options.maxBytes = 1024;
        options.timeoutMs = 1000;
        try {
            net::httpGet(server.url(target), options);
            QFAIL("the request succeeded");
        } catch (const NetError &error) {
            QCOMPARE(error.kind(), kind);
            QVERIFY2(error.message().contains(fragment), qPrintable(error.message()));
            // Messages must name the host, so the user can tell which server failed.
            // InvalidAddress is exempt: a file address, for one, has no host to name.
            QVERIFY2(error.message().contains(QStringLiteral("127.0.0.1")) ||
                         kind == NetError::Kind::InvalidAddress,
                     qPrintable(error.message()));
        }
    }

    void refusesAddressesOutsideHttp_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd");
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/rates.xml");
        // Without a scheme QUrl takes the whole text as a relative path, so the host name in it is
        // not seen as a host.
        QTest::newRow("no scheme") << QStringLiteral("www.cbr.ru/scripts/XML_daily.asp");
        QTest::newRow("empty") << QString();
    }

    void refusesAddressesOutsideHttp()
    {
        QFETCH(QString, address);
        try {
            // No server is started, so the refusal has to come from the address itself. A
            // connection attempt ending in another kind of error would fail the test.
            net::httpGet(QUrl(address));
            QFAIL("the address was accepted");
        } catch (const NetError &error) {
            QCOMPARE(error.kind(), NetError::Kind::InvalidAddress);
            QVERIFY(error.message().startsWith(QStringLiteral("Недопустимый адрес")));
        }
    }

    void closedPortIsAConnectionFailure()
    {
        // Listening on port 0 lets the system pick a free port. The inner block destroys the probe
        // and so closes that port before the request; while it was still listening, the connection
        // would be accepted and the failure would be of another kind.
        quint16 port = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        try {
            net::httpGet(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port)));
            QFAIL("the request succeeded");
        } catch (const NetError &error) {
            QCOMPARE(error.kind(), NetError::Kind::ConnectFailed);
            QVERIFY2(error.message().contains(QStringLiteral("Не удалось соединиться")),
                     qPrintable(error.message()));
        }
    }

    void progressCheckCanStopTheTransfer()
    {
        HttpTestServer server;
        HttpTestServer::Reply silent;
        // With no bytes arriving, the callback must also be asked while the client is merely
        // waiting, not just when data comes in.
        silent.neverAnswer = true;
        server.route("/silent", silent);

        net::HttpOptions options;
        int calls = 0;
        // Answers true on calls 1 and 2 and false on call 3. The counter is captured by reference,
        // so it must outlive the request.
        options.keepGoing = [&calls] { return ++calls < 3; };
        try {
            net::httpGet(server.url("/silent"), options);
            QFAIL("the request succeeded");
        } catch (const NetError &error) {
            QCOMPARE(error.kind(), NetError::Kind::Aborted);
            // Exactly 3 means the transfer stopped at the first refusal and the callback was not
            // asked again.
            QCOMPARE(calls, 3);
        }
    }
};

LEDGORA_TEST(TestHttpClient)
#include "tst_httpclient.moc"
