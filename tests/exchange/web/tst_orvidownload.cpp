/*
 * Runs the bank's download window against a small HTTP server inside the test process and checks
 * which pages it takes as a statement. The rules on addresses, content types and page text are
 * checked without a browser. The browser tests open the real window, wait for its pageChecked
 * signal or its dialog result, and read the saved file back with the statement reader. They each
 * make their own server and use their own file name in one shared folder, so a check that nothing
 * was saved cannot meet another test's file.
 */
#include "BankStatementRules.h"
#include "IniFile.h"
#include "TestRegistry.h"
#include "ueOrvi.h"
#include "ueOrviLoagXML.h"

#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray statementSource();

// The bytes the server sends. The source text is decoded from UTF-8 and encoded again as
// windows-1251, so the bytes agree with the XML declaration and with the Content-Type header. Sent
// as UTF-8 under that declaration, the Cyrillic names would be read back garbled.
QByteArray statement()
{
    return ini::toWindows1251(QString::fromUtf8(statementSource()));
}

// The statement's text in UTF-8, declared as the bank declares it.
QByteArray statementSource()
{
    // The values are picked so that a wrong conversion shows: "10,5" has to come back as "10.5",
    // the escaped ampersand and angle brackets have to be unescaped exactly once, and the Cyrillic
    // names reveal a wrong encoding.
    return QByteArray(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
        "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body>"
        "<history><accounts><accountNumber>40817810000000000001</accountNumber><currency>RUR</currency>"
        "<initialBalance>10,5</initialBalance><name>Текущий счет</name><ownerName>Иванов &amp; "
        "сын</ownerName>"
        "<type>Карта</type><operations><amount>-150</amount><currency>RUR</currency>"
        "<date>2008-03-27T14:05:00</date><operationId>OP-1</operationId><payType>3</payType>"
        "<title>Оплата "
        "&lt;кафе&gt;</title></operations></accounts></history></soapenv:Body></soapenv:Envelope>\n");
}

// A small web server on 127.0.0.1: the bank's login form, the statement it
// answers the form with, and an XML page for the "other host" case.
class BankServer : public QTcpServer {
public:
    BankServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so the loop
            // takes them until none is left.
            while (QTcpSocket *socket = nextPendingConnection()) {
                // The socket is also the context object, so the connection ends with it. readyRead
                // may come several times for one request, and serve() is written for that.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // No port is given, so the system picks a free one, and the tests put serverPort() into
        // their addresses.
        QVERIFY(listen(QHostAddress::LocalHost));
    }
    // Completed requests in order of arrival, as method and path: "POST /bank/Response.asp".
    QStringList requests;

private:
    // Gathers a request that may arrive in pieces. Until the header and the whole body are there
    // it returns and keeps the bytes for the next call; then it records the request, answers once
    // and closes the connection.
    void serve(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Splitting at the line feed leaves a carriage return at the end of a line, hence the
        // trimmed() calls below.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        qsizetype length = 0;
        for (const QByteArray &line : lines) {
            // Header names have no fixed case, so the line is lowered before the comparison; 15 is
            // the length of "content-length:". A GET without this header keeps length 0.
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        // The 4 is the blank line's "\r\n\r\n". The login form posts "user=u", 6 bytes, so with
        // the header ending at 200 the request is complete at 210 bytes.
        if (buffer.size() < end + 4 + length)
            return;
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        const QByteArray method = first.value(0);
        const QByteArray path = first.value(1);
        requests << QString::fromLatin1(method + ' ' + path);
        // This ends the life of the buffer reference, which must not be used below. The method and
        // path are copies and outlive it.
        m_buffers.remove(socket);
        QByteArray type = "text/html; charset=utf-8";
        QByteArray body;
        if (path == "/login.asp") {
            body = "<html><body><form method='post' action='/bank/Response.asp'>"
                   "<input name='user' value='u'></form>Вход</body></html>";
        } else if (path == "/bank/Response.asp" && method == "POST") {
            type = "text/xml; charset=windows-1251";
            body = statement();
        } else if (path == "/bank/shown.asp") {
            // The statement shown as text inside an ordinary page, folded
            // the way a browser's viewer marks it.
            QString shown = QString::fromUtf8(statementSource());
            // Puts a second fold mark inside the text; the first one stands before the XML
            // declaration in the page built below.
            shown.replace(QLatin1String("<soapenv:Body>"), QLatin1String("\n- <soapenv:Body>"));
            // Escaping makes the browser show the tags as text instead of parsing them. The
            // source's own "&lt;" becomes "&amp;lt;" and is shown as "&lt;" again, so the visible
            // text is still well-formed XML.
            body =
                "<html><body><p>Выписка</p><pre>- " + shown.toHtmlEscaped().toUtf8() + "</pre></body></html>";
        } else if (path == "/other.xml") {
            type = "text/xml; charset=windows-1251";
            body = statement();
        } else {
            body = "<html><body>no</body></html>";
        }
        // Content-Length is the size of the encoded body in bytes, not in characters, which
        // matters for the Cyrillic pages.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Qt sends the pending bytes before it closes; the disconnected signal then deletes the
        // socket.
        socket->disconnectFromHost();
    }
    // Bytes received so far, for sockets whose request is not complete yet.
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace

class TestOrviDownload : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir;

private Q_SLOTS:
    void rules()
    {
        QVERIFY(orvi::HidesBrowser(QUrl(QStringLiteral("https://bank/x/Response.asp"))));
        QVERIFY(!orvi::HidesBrowser(QUrl(QStringLiteral("https://bank/login.asp"))));
        QVERIFY(orvi::IsXmlContentType(QStringLiteral("text/xml; charset=windows-1251")));
        QVERIFY(orvi::IsXmlContentType(QStringLiteral("application/soap+xml")));
        QVERIFY(!orvi::IsXmlContentType(QStringLiteral("text/html")));
        const QUrl bank(QStringLiteral("https://ibank.orvi.ru//login.asp"));
        // Upper case in the host makes no difference. The scheme, the port and the host are then
        // changed in turn, and each change is enough for a refusal.
        QVERIFY(orvi::FromBankHost(QUrl(QStringLiteral("https://IBANK.orvi.ru/r.asp")), bank));
        QVERIFY(!orvi::FromBankHost(QUrl(QStringLiteral("http://ibank.orvi.ru/r.asp")), bank));
        QVERIFY(!orvi::FromBankHost(QUrl(QStringLiteral("https://ibank.orvi.ru:8443/r.asp")), bank));
        QVERIFY(!orvi::FromBankHost(QUrl(QStringLiteral("https://evil.example/r.asp")), bank));
        // The file is UTF-8 whatever the text declared: the declaration is rewritten, the Cyrillic
        // letter becomes the two bytes D1 8F, and line ends follow the declaration and the root
        // element.
        QCOMPARE(orvi::StatementFileBytes(
                     QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?><a>я</a>")),
                 QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\xD1\x8F</a>\n"));
    }

    void statementText_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("statement");
        QTest::newRow("xml document") << "text/xml"
                                      << "<a>1</a>"
                                      << "<a>1</a>";
        QTest::newRow("empty xml document") << "application/xml"
                                            << " "
                                            << "";
        QTest::newRow("login page") << "text/html"
                                    << "Вход"
                                    << "";
        // The words before the declaration go, along with the first fold mark. The second mark's
        // dash turns into a space, so "- <a>" becomes "  <a>" and the indentation stays.
        QTest::newRow("xml shown in a page") << "text/html"
                                             << "Выписка\n- <?xml version=\"1.0\"?>\n- <a>\n  <b>1</b>\n</a>"
                                             << "<?xml version=\"1.0\"?>\n  <a>\n  <b>1</b>\n</a>";
        // Under a type that is not XML the characters "?xml" are enough, and with no opening
        // bracket before them the text comes back whole.
        QTest::newRow("?xml anywhere") << "text/plain"
                                       << "see ?xml"
                                       << "see ?xml";
    }
    void statementText()
    {
        QFETCH(QString, type);
        QFETCH(QString, text);
        QFETCH(QString, statement);
        QCOMPARE(orvi::StatementText(type, text), statement);
    }

    // Goes the whole way: the login page is checked and left open, the form is posted, and the XML
    // answer is saved and closes the window as accepted.
    void theStatementFromTheBankIsSaved()
    {
        BankServer server;
        const QUrl start(QStringLiteral("http://127.0.0.1:%1/login.asp").arg(server.serverPort()));
        TfmeOrviWWW window(nullptr, start);
        window.targetFile = dir.filePath(QStringLiteral("online.xml"));
        // The spy has to exist before show(), or the first page check could be missed.
        QSignalSpy checked(&window, &TfmeOrviWWW::pageChecked);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(checked.size() >= 1, 30000);
        // The login form is an ordinary page: the browser stays.
        QCOMPARE(checked.first().at(1).toBool(), false);
        QVERIFY(window.WebBrowser->isVisible());
        // 0 is the dialog's initial result, so the window has not finished by itself.
        QCOMPARE(window.result(), 0);

        // Takes the place of the user's click. The form has to be posted, because the server gives
        // the statement at this address to a POST only.
        window.browser().runJavaScript(QStringLiteral("document.forms[0].submit()"), {});
        QTRY_COMPARE_WITH_TIMEOUT(window.result(), int(QDialog::Accepted), 30000);
        QVERIFY(server.requests.contains(QStringLiteral("POST /bank/Response.asp")));
        // The browser made way for the wait text and its animation while
        // the statement came.
        QVERIFY(window.WebBrowser->isHidden());
        QVERIFY(window.AnimatedImage1->isRunning());
        QCOMPARE(window.SavedFile, window.targetFile);
        // Reading with the program's own reader also proves that the saved bytes and the declared
        // encoding agree.
        const exchange::BankStatement saved = exchange::ReadBankStatement(window.SavedFile);
        QCOMPARE(saved.accounts.size(), 1);
        QCOMPARE(saved.accounts.first().name, QStringLiteral("Текущий счет"));
        QCOMPARE(saved.accounts.first().ownerName, QStringLiteral("Иванов & сын"));
        QCOMPARE(saved.accounts.first().initialBalance, QStringLiteral("10.5"));
        QCOMPARE(saved.accounts.first().operations.first().title, QStringLiteral("Оплата <кафе>"));
    }

    // A page of the bank's that shows the statement as text is taken too.
    void aPageHoldingXmlIsTaken()
    {
        BankServer server;
        const QUrl start(QStringLiteral("http://127.0.0.1:%1/bank/shown.asp").arg(server.serverPort()));
        TfmeOrviWWW window(nullptr, start);
        window.targetFile = dir.filePath(QStringLiteral("shown.xml"));
        // Checked before show() so that the animation is known to start later, not with the
        // window's construction.
        QVERIFY(!window.AnimatedImage1->isRunning());
        window.show();
        QTRY_COMPARE_WITH_TIMEOUT(window.result(), int(QDialog::Accepted), 30000);
        const exchange::BankStatement saved = exchange::ReadBankStatement(window.SavedFile);
        QCOMPARE(saved.accounts.size(), 1);
        QCOMPARE(saved.accounts.first().operations.first().title, QStringLiteral("Оплата <кафе>"));
    }

    void xmlFromAnotherHostIsIgnored()
    {
        BankServer server;
        const QUrl start(QStringLiteral("http://127.0.0.1:%1/login.asp").arg(server.serverPort()));
        TfmeOrviWWW window(nullptr, start);
        window.targetFile = dir.filePath(QStringLiteral("other.xml"));
        QSignalSpy checked(&window, &TfmeOrviWWW::pageChecked);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(checked.size() >= 1, 30000);
        // The same server under another name. The document is the one accepted in the bank test,
        // so the host is what sets it apart.
        window.browser().load(QUrl(QStringLiteral("http://localhost:%1/other.xml").arg(server.serverPort())));
        QTRY_VERIFY_WITH_TIMEOUT(checked.size() >= 2, 30000);
        QCOMPARE(checked.at(1).at(0).toUrl().host(), QStringLiteral("localhost"));
        QCOMPARE(checked.at(1).at(1).toBool(), false);
        // Shows that the document was really fetched, so the empty result below comes from a
        // refusal and not from a failed load.
        QVERIFY(server.requests.contains(QStringLiteral("GET /other.xml")));
        QCOMPARE(window.result(), 0);
        QVERIFY(window.SavedFile.isEmpty());
        QVERIFY(!QFile::exists(window.targetFile));
        QVERIFY(window.WebBrowser->isVisible());
    }
};

LEDGORA_TEST(TestOrviDownload)
#include "tst_orvidownload.moc"
