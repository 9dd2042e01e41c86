/*
 * Runs the FTP upload dialog against a real server process and checks what ends up on the server's
 * disk, in the ini file and in the secret store. init() gives each test a new folder, server,
 * archive and ini path, while one in-memory secret store is installed once and emptied between
 * tests. An upload test types the fields, sets ArchiveName, shows the dialog, presses run, waits
 * for uploadFinished and then compares labels, prompts and files. The rule, request and URL
 * functions are also called directly, without a network.
 */
#include "FtpSecretStore.h"
#include "IniFile.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "ToFTPRules.h"
#include "Typing.h"
#include "ufmToFTP.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace toftp_test {

// A real FTP server on 127.0.0.1 (pyftpdlib) with one account, serving a
// temporary folder. It prints the port it got; the test stops it.
const char *ServerScript = R"(
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
root, user, password = sys.argv[1:4]
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmwMT")
FTPHandler.authorizer = authorizer
server = FTPServer(("127.0.0.1", 0), FTPHandler)
print(server.socket.getsockname()[1], flush=True)
server.serve_forever(timeout=0.5)
)";

class FtpServer {
public:
    // Blocks until the child has printed its port. The script prints only after the server object
    // has bound its socket, so true means a client can connect at once.
    bool start(const QString &root)
    {
        // Debian's interpreter carries the Debian server package.
        const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
                                   ? QStringLiteral("/usr/bin/python3")
                                   : "python3";
        // With -c, the extra arguments become sys.argv[1] to [3]: root, user, password. They are
        // passed as a list, so no shell splits the password at its space. Its @ and colon are
        // characters with a meaning of their own in a URL.
        m_process.start(python, {QStringLiteral("-c"), QString::fromLatin1(ServerScript), root,
                                 QStringLiteral("u1"), QStringLiteral("p@ss w:rd")});
        if (!m_process.waitForStarted(30000))
            return false;
        // One read may deliver only part of the line, and a cut port number would still parse. The
        // loop therefore waits for the newline; it gives up if the child exits or stays silent for
        // 30 seconds.
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(30000))
                return false;
        }
        // toInt() yields 0 for text that is not a number, so the range check below also catches a
        // failed parse.
        port = m_process.readLine().trimmed().toInt();
        return port > 0;
    }
    ~FtpServer()
    {
        // The script serves forever and has no way to be told to stop, so it is killed. The wait
        // that follows keeps the QProcess from being destroyed while its child still runs.
        m_process.kill();
        m_process.waitForFinished();
    }
    int port = 0;

private:
    QProcess m_process;
};

// Replaces the desktop's secret store, so the tests neither need nor touch a real one. The map is
// public so that a test can look at exactly what was kept.
class MemorySecretStore : public FtpSecretStore {
public:
    std::optional<QString> read(const QString &key) override
    {
        // A missing store and an unknown key give the same empty answer; available() tells them
        // apart.
        if (missing || !secrets.contains(key))
            return std::nullopt;
        return secrets.value(key);
    }
    bool write(const QString &key, const QString &secret) override
    {
        if (missing)
            return false;
        secrets.insert(key, secret);
        return true;
    }
    bool available() const override { return !missing; }
    QMap<QString, QString> secrets;
    bool missing = false; // a desktop without a secret store
};

// A port on 127.0.0.1 that nothing listens on: bound, read, released.
int closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which asks the system to pick a free one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // bind() assigns the port and getsockname() reads it back into the same structure. If either
    // fails the result stays 0, which the caller checks for.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

QByteArray patterned(int size)
{
    // Byte i is i * 7919 mod 251, so the data starts 0, 138, 25. The pattern repeats every 251
    // bytes, which does not line up with power-of-two buffers, so a lost or doubled block shows up
    // in a comparison. At the archive's size the product passes 2^32 and wraps; that is defined
    // for quint32, while a signed int would overflow.
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((quint32(i) * 7919u) % 251u);
    return bytes;
}

QByteArray readFile(const QString &path)
{
    // A file that cannot be opened gives a marker text, so that it is not mistaken for an empty
    // file.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace toftp_test

using namespace toftp_test;

class TestToFTP : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FtpServer> m_server;
    // Not owned: initTestCase() takes this pointer before it hands the store over to
    // FtpSecretStore.
    MemorySecretStore *m_secrets = nullptr;
    QString m_root;
    QString m_archive;
    QString m_ini;

    void fill(TfmToFTP &dialog, const QString &password, int port)
    {
        // The slash after the host is deliberate. The ini file is expected to keep it as typed,
        // while the secret key and the error text use the bare 127.0.0.1.
        testsupport::typeOver(dialog.cxHost, QStringLiteral("127.0.0.1/"));
        testsupport::typeOver(dialog.cxUserID, QStringLiteral("u1"));
        testsupport::typeOver(dialog.cxPassword, password);
        testsupport::typeOver(dialog.cxPort, QString::number(port));
        // Shorter than the 120 seconds send() waits, so a connection that hangs is ended by the
        // dialog first.
        dialog.connectTimeoutMs = 20000;
    }

    // Runs the upload to its end; answers whether it was confirmed.
    bool send(TfmToFTP &dialog)
    {
        // The spy has to exist before the click, or an early signal would be lost.
        QSignalSpy finished(&dialog, &TfmToFTP::uploadFinished);
        dialog.btnRunClick();
        // No signal is awaited when the dialog refused to start, for example because a field is
        // missing.
        if (!dialog.isSending())
            return false;
        // Aborts the whole run instead of returning false, because false is the result the failure
        // tests expect.
        if (!finished.wait(120000))
            qFatal("the upload never ended");
        return finished.first().first().toBool();
    }

private Q_SLOTS:
    void initTestCase()
    {
        auto store = std::make_unique<MemorySecretStore>();
        m_secrets = store.get();
        FtpSecretStore::replace(std::move(store));
    }

    // QtTest calls this before each test function and also before each data row, so every row has
    // its own server and folder.
    void init()
    {
        // The store outlives a single test. Without this reset, a password kept by one test could
        // be proposed in the next.
        m_secrets->secrets.clear();
        m_secrets->missing = false;
        m_dir = std::make_unique<QTemporaryDir>();
        m_root = m_dir->filePath(QStringLiteral("server"));
        // The server's root must exist before the server starts; this creates it together with the
        // subfolder.
        QDir().mkpath(m_root + QStringLiteral("/backups"));
        m_server = std::make_unique<FtpServer>();
        QVERIFY2(m_server->start(m_root), "pyftpdlib did not start (python3-pyftpdlib)");
        m_archive = m_dir->filePath(QStringLiteral("Семья от 2026-12-14.ldg"));
        QFile file(m_archive);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 716813 bytes: enough for many transfer blocks, with an odd remainder so that the last
        // block is a partial one.
        file.write(patterned(700 * 1024 + 13));
        file.close();
        m_ini = m_dir->filePath(QStringLiteral("Ledgora.ini"));
    }

    // Stops the server before the next init() replaces m_dir, so the folder is not removed while
    // it is still being served.
    void cleanup() { m_server.reset(); }

    void missingFields_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // An empty message marks the accepted case.
        QTest::newRow("all there") << "ftp.example.org"
                                   << "u"
                                   << "a.ldg"
                                   << "";
        QTest::newRow("empty host") << ""
                                    << "u"
                                    << "a.ldg"
                                    << "Host не определен!";
        QTest::newRow("host after a blank") << " ftp"
                                            << "u"
                                            << "a.ldg"
                                            << "Host не определен!";
        QTest::newRow("host with a sign") << "-ftp"
                                          << "u"
                                          << "a.ldg"
                                          << "Host не определен!";
        QTest::newRow("empty user") << "ftp"
                                    << ""
                                    << "a.ldg"
                                    << "User ID не определен!";
        QTest::newRow("empty name") << "ftp"
                                    << "u"
                                    << ""
                                    << "Имя файла архива не определено!";
        // With all three fields empty the host is reported, which fixes the order of the checks.
        QTest::newRow("host first") << ""
                                    << ""
                                    << ""
                                    << "Host не определен!";
    }
    void missingFields()
    {
        QFETCH(QString, host);
        QFETCH(QString, user);
        QFETCH(QString, name);
        QFETCH(QString, message);
        // The rule is checked on its own first, then through the dialog, which must show the same
        // text.
        QCOMPARE(ftprules::missingFieldMessage(host, user, name), message);
        TfmToFTP dialog(nullptr, m_ini);
        testsupport::typeOver(dialog.cxHost, host);
        testsupport::typeOver(dialog.cxUserID, user);
        testsupport::typeOver(dialog.cxRemoteFile, name);
        dialog.ArchiveName = m_archive;
        // The accepted row stops here, since pressing the button would start an upload to a host
        // outside the test.
        if (!message.isEmpty()) {
            dialog.btnRunClick();
            QCOMPARE(dialog.txtState->text(), message);
            QVERIFY(!dialog.isSending());
        }
    }

    void uploadArrivesWhole()
    {
        TfmToFTP dialog(nullptr, m_ini);
        fill(dialog, QStringLiteral("p@ss w:rd"), m_server->port);
        testsupport::typeOver(dialog.cxDir, QStringLiteral("backups/"));
        dialog.cxCheckName->setChecked(false); // the archive's own name
        dialog.ArchiveName = m_archive;
        dialog.show();
        QCOMPARE(dialog.cxRemoteFile->text(), QFileInfo(m_archive).fileName());
        QCOMPARE(dialog.StaticText2->text(), QDir::toNativeSeparators(m_archive));

        QVERIFY(send(dialog));
        const QString remote = m_root + QStringLiteral("/backups/") + QFileInfo(m_archive).fileName();
        QCOMPARE(readFile(remote), readFile(m_archive));
        QCOMPARE(dialog.txtState->text(), QStringLiteral("Полностью загружено!"));
        QCOMPARE(dialog.ProgressBar->value(), 100);
        // arg() replaces both %1 markers with the size, so the expected text is "716813 bytes из
        // 716813".
        QCOMPARE(dialog.StaticText1->text(),
                 QStringLiteral("%1 bytes из %1").arg(QFileInfo(m_archive).size()));
        QVERIFY(!dialog.isVisible()); // "Закрыть по завершении"
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        // Everything but the password is remembered in the ini file; the
        // password went to the secret store.
        const QByteArray ini = readFile(m_ini);
        QVERIFY(!ini.contains("p@ss"));
        ini::IniFile stored(m_ini);
        QCOMPARE(stored.readString(QStringLiteral("TfmToFTP"), QStringLiteral("cxHost_Text")),
                 QStringLiteral("127.0.0.1/"));
        QCOMPARE(stored.readInteger(QStringLiteral("TfmToFTP"), QStringLiteral("cxPort_Value")),
                 m_server->port);
        QCOMPARE(m_secrets->secrets.value(
                     ftprules::secretKey(QStringLiteral("127.0.0.1"), m_server->port, QStringLiteral("u1"))),
                 QStringLiteral("p@ss w:rd"));

        // The next run proposes the remembered values and the kept password.
        TfmToFTP again(nullptr, m_ini);
        again.ArchiveName = m_archive;
        again.show();
        QCOMPARE(again.cxUserID->text(), QStringLiteral("u1"));
        QCOMPARE(again.cxDir->text(), QStringLiteral("backups/"));
        QCOMPARE(again.cxPassword->text(), QStringLiteral("p@ss w:rd"));
        QVERIFY(!again.cxCheckName->isChecked());
    }

    void rememberedNameIsKeptWhenTicked()
    {
        TfmToFTP dialog(nullptr, m_ini);
        fill(dialog, QStringLiteral("p@ss w:rd"), m_server->port);
        // The tick box is left alone here, so the typed name must survive show() instead of giving
        // way to the archive's own name.
        testsupport::typeOver(dialog.cxRemoteFile, QStringLiteral("always.ldg"));
        dialog.ArchiveName = m_archive;
        dialog.show();
        QCOMPARE(dialog.cxRemoteFile->text(), QStringLiteral("always.ldg"));
        QVERIFY(send(dialog)); // an empty folder: the account's start folder
        QCOMPARE(readFile(m_root + QStringLiteral("/always.ldg")), readFile(m_archive));
    }

    void failuresKeepTheDialogOpen_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("reason");
        QTest::newRow("wrong password") << "password"
                                        << "Ошибка соединения с FTP."
                                        << "Сервер не принял имя пользователя или пароль.";
        // The %1 is filled in by the test, because the port is known only at run time.
        QTest::newRow("closed port")
            << "port"
            << "Ошибка соединения с FTP."
            << "Сервер «127.0.0.1» отказал в соединении: на порту %1 нет FTP-сервера.";
        QTest::newRow("missing folder") << "folder"
                                        << "На сервере нет папки «no-such-folder» или к ней нет доступа."
                                        << "";
    }
    void failuresKeepTheDialogOpen()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(QString, reason);
        int port = m_server->port;
        if (kind == QLatin1String("port")) {
            port = closedPort();
            QVERIFY(port > 0);
        }
        ui::ScriptedPrompt prompt;
        TfmToFTP dialog(nullptr, m_ini);
        fill(dialog,
             kind == QLatin1String("password") ? QStringLiteral("wrong") : QStringLiteral("p@ss w:rd"), port);
        if (kind == QLatin1String("folder"))
            testsupport::typeOver(dialog.cxDir, QStringLiteral("no-such-folder"));
        dialog.ArchiveName = m_archive;
        dialog.show();
        QVERIFY(!send(dialog));
        QCOMPARE(prompt.count(), 1);
        // The box says in Russian what happened, without libcurl's English words.
        const QString said = prompt.last().text;
        // The box holds the message and, on a second line, the reason; a row without a reason
        // expects the message alone.
        QCOMPARE(said, reason.isEmpty() ? message : message + QLatin1Char('\n') + reason.arg(port));
        if (!reason.isEmpty())
            QCOMPARE(dialog.txtState->text(), reason.arg(port));
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.txtState->text() != QStringLiteral("Полностью загружено!"));
        // The connection line says how it ended, not "Cоединение с FTP".
        QCOMPARE(dialog.StaticText1->text(), kind == QLatin1String("folder")
                                                 ? QStringLiteral("Отправка не выполнена")
                                                 : QStringLiteral("соединение с FTP прервано"));
        // In the folder case the login itself is valid, so this also shows that a password is kept
        // only after a complete upload.
        QVERIFY(m_secrets->secrets.isEmpty());
        QVERIFY(!QFileInfo::exists(m_root + QStringLiteral("/filename.ldg")));
    }

    // A server that takes the connection and never greets: "Отмена" stops
    // the upload at once, without waiting for the time limit.
    void cancelStopsAHungConnection()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        ui::ScriptedPrompt prompt;
        TfmToFTP dialog(nullptr, m_ini);
        fill(dialog, QStringLiteral("p@ss w:rd"), silent.serverPort());
        // Both limits are ten minutes, far beyond the 60 seconds waited below, so an upload that
        // ends in time was ended by the cancel button.
        dialog.connectTimeoutMs = 600000;
        dialog.responseTimeoutMs = 600000;
        dialog.ArchiveName = m_archive;
        dialog.show();
        QSignalSpy finished(&dialog, &TfmToFTP::uploadFinished);
        QTest::mouseClick(dialog.btnRun, Qt::LeftButton);
        QVERIFY(dialog.isSending());
        // Waits until the connection has arrived, so that the cancel falls into the wait for the
        // greeting and not before it.
        QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 20000);
        QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(dialog.lastResult().outcome, net::FtpUploadResult::Outcome::Aborted);
        QCOMPARE(dialog.txtState->text(), QStringLiteral("Остановлено!"));
        QCOMPARE(dialog.StaticText1->text(), QStringLiteral("Отправка отменена"));
        // Cancelling is the user's own choice, so no error box may appear.
        QCOMPARE(prompt.count(), 0);
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.btnRun->isEnabled());
    }

    void missingArchiveIsNamedBeforeConnecting()
    {
        ui::ScriptedPrompt prompt;
        TfmToFTP dialog(nullptr, m_ini);
        // The login and port are valid, which leaves the absent file as the reason to stop.
        fill(dialog, QStringLiteral("p@ss w:rd"), m_server->port);
        dialog.ArchiveName = m_dir->filePath(QStringLiteral("gone.ldg"));
        dialog.show();
        dialog.btnRunClick();
        QVERIFY(!dialog.isSending());
        QCOMPARE(dialog.txtState->text(), QStringLiteral("Архив источник отсутсвует!"));
        QCOMPARE(prompt.count(), 0);
    }

    void portStaysInRange()
    {
        TfmToFTP dialog(nullptr, m_ini);
        QCOMPARE(dialog.cxPort->minimum(), 1);
        QCOMPARE(dialog.cxPort->maximum(), 65535);
        QCOMPARE(dialog.cxPort->value(), 21);
        net::FtpUploadRequest request;
        request.host = QStringLiteral("h");
        request.remoteName = QStringLiteral("a.ldg");
        // The spin box cannot produce this value, but a request filled in directly can, so the
        // request check has to catch it.
        request.port = 70000;
        QVERIFY(!net::ftpRequestProblem(request).isEmpty());
        request.port = 21;
        // A line break ends an FTP command, so the rest of this name would reach the server as a
        // command of its own.
        request.remoteName = QStringLiteral("a\r\nDELE x");
        QVERIFY(!net::ftpRequestProblem(request).isEmpty());
    }

    void addressEscapesEveryPiece()
    {
        net::FtpUploadRequest request;
        request.host = QStringLiteral("ftp.example.org");
        request.port = 2121;
        request.folder = QStringLiteral("/архивы/дом");
        request.remoteName = QStringLiteral("a b#.ldg");
        // The first slash after the port only separates host and path, so the folder's leading
        // slash is written as %2F to mean the server's root. Slashes between folders stay literal,
        // Cyrillic letters become UTF-8 bytes, and # becomes %23 because it would otherwise start
        // a fragment.
        QCOMPARE(net::ftpUrl(request),
                 QByteArray("ftp://ftp.example.org:2121/%2F%D0%B0%D1%80%D1%85%D0%B8%D0%B2%D1%8B/"
                            "%D0%B4%D0%BE%D0%BC/a%20b%23.ldg"));
    }

    // Without a secret store the password is not kept, and the dialog says
    // so: once after the upload that could not keep it, and from then on
    // beside the password.
    void withoutAStoreThePasswordIsNotKept()
    {
        m_secrets->missing = true;
        ui::ScriptedPrompt prompt;
        // Queues the reply to the one box this upload is expected to raise.
        prompt.answer(ui::PromptButton::Ok);
        TfmToFTP dialog(nullptr, m_ini);
        fill(dialog, QStringLiteral("p@ss w:rd"), m_server->port);
        dialog.ArchiveName = m_archive;
        dialog.show();
        QVERIFY(dialog.PasswordNote->isHidden()); // nothing asked of the store yet
        QVERIFY(send(dialog));
        QCOMPARE(prompt.count(), 1);
        QVERIFY(prompt.last().text.contains(QStringLiteral("пароль не запомнен")));
        QVERIFY(!readFile(m_ini).contains("p@ss"));

        TfmToFTP again(nullptr, m_ini);
        again.ArchiveName = m_archive;
        again.show();
        QVERIFY(again.cxPassword->text().isEmpty());
        QVERIFY(again.PasswordNote->isVisible());
        // Still one: opening the second dialog shows the note but raises no further box.
        QCOMPARE(prompt.count(), 1);
    }

    void passwordInAnOldIniMovesToTheStore()
    {
        ini::IniFile old(m_ini);
        old.writeString(QStringLiteral("TfmToFTP"), QStringLiteral("cxHost_Text"), QStringLiteral("h"));
        old.writeString(QStringLiteral("TfmToFTP"), QStringLiteral("cxUserID_Text"), QStringLiteral("u"));
        old.writeString(QStringLiteral("TfmToFTP"), QStringLiteral("cxPassword_Text"),
                        QStringLiteral("clear"));
        // The file must be on disk before the dialog is built. The checks below run without
        // show(), so the move has to happen during construction.
        old.save();
        TfmToFTP dialog(nullptr, m_ini);
        QCOMPARE(dialog.cxPassword->text(), QStringLiteral("clear"));
        QVERIFY(!readFile(m_ini).contains("clear"));
        // The old file holds no port, so the key is built with the default 21.
        QCOMPARE(m_secrets->secrets.value(ftprules::secretKey(QStringLiteral("h"), 21, QStringLiteral("u"))),
                 QStringLiteral("clear"));
    }
};

// The class is declared in a .cpp file, so its moc output is included below; without it the
// Q_OBJECT members would have no definitions.
LEDGORA_TEST(TestToFTP)
#include "tst_toftp.moc"
