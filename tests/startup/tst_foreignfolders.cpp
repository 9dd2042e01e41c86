// Data folders the program must not open: a damaged file and one written by
// a newer version. Each is refused at start with a message that names the
// file and says what is wrong, in the program's words, and is left byte for
// byte as it was (no lock, no journal, no stamp).
#include "AppPaths.h"
#include "Bootstrap.h"
#include "DataFileCheck.h"
#include "DataFolderFixture.h"
#include "DataModule.h"
#include "Database.h"
#include "IniFile.h"
#include "ScriptedPrompt.h"
#include "TestHome.h"
#include "TestRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QRandomGenerator>
#include <QtTest>

#include <sqlite3.h>

class TestForeignFolders : public QObject {
    Q_OBJECT

    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    static void writeAll(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    // Every file of the folder with its bytes.
    static QMap<QString, QByteArray> snapshot(const QString &folder)
    {
        QMap<QString, QByteArray> files;
        const QDir dir(folder);
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            files.insert(name, readAll(dir.filePath(name)));
        return files;
    }

    // Fills the operations so their table spans many pages; answers the
    // root page of the table or index `name`.
    static int rootPage(const QString &folder, const QString &name)
    {
        const auto database = fixtures::openDataFolder(folder);
        database->exec(
            QStringLiteral("WITH RECURSIVE n(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM n WHERE v < 400) "
                           "INSERT INTO \"NOpM\" (\"DATE_M\", \"OUT\", \"MEMO\") "
                           "SELECT '2024-01-01 00:00:00', v, printf('%0200d', v) FROM n"));
        return database->scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"), {name})
            .toInt();
    }

    // Spoils the data file (or the folder's data) the way the case says.
    static void spoil(const QString &folder, const QString &kind)
    {
        const QString file = QDir(folder).filePath(QLatin1String(db::Database::FileName));
        if (kind == QLatin1String("random bytes")) {
            QByteArray noise(64 * 1024, Qt::Uninitialized);
            QRandomGenerator generator(17);
            for (char &byte : noise)
                byte = char(generator.bounded(256));
            writeAll(file, noise);
        } else if (kind == QLatin1String("empty")) {
            writeAll(file, QByteArray());
        } else if (kind == QLatin1String("truncated")) {
            rootPage(folder, QStringLiteral("NOpM")); // a file of some size
            writeAll(file, readAll(file).left(readAll(file).size() / 2));
        } else if (kind == QLatin1String("damaged page")) {
            const int page = rootPage(folder, QStringLiteral("NOpM"));
            QByteArray bytes = readAll(file);
            const int pageSize = 4096;
            for (int i = 0; i < 200; ++i)
                bytes[(page - 1) * pageSize + 8 + i] = char(0xA5 ^ i);
            writeAll(file, bytes);
            // Pages are spoilt by a stop in the middle of a write, which
            // leaves the session's lock file behind.
            writeAll(file + QLatin1String(".lock"), QByteArrayLiteral("999999\nledgora\n\n"));
        } else {
            const auto database = fixtures::openDataFolder(folder);
            if (kind == QLatin1String("higher version mark"))
                database->exec(QStringLiteral("UPDATE \"Family\" SET \"VER\" = '9.0.0'"));
            else if (kind == QLatin1String("unknown table"))
                database->exec(QStringLiteral("CREATE TABLE \"Vault\" (\"Id\" INTEGER)"));
            else if (kind == QLatin1String("unknown field"))
                database->exec(QStringLiteral("ALTER TABLE \"NOpM\" ADD \"Future\" INTEGER"));
        }
    }

private Q_SLOTS:
    void init()
    {
        AppPaths::reset();
        QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    }
    void cleanup()
    {
        AppPaths::reset();
        QCoreApplication::setApplicationVersion(QString());
    }

    void refusedAndLeftAsTheyWere_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("repairOffered");
        QTest::newRow("random bytes") << "random bytes"
                                      << "файл не является базой данных программы" << false;
        QTest::newRow("empty") << "empty"
                               << "файл пуст" << false;
        QTest::newRow("truncated") << "truncated"
                                   << "файл обрезан" << false;
        QTest::newRow("damaged page") << "damaged page"
                                      << "повреждены страницы файла" << true;
        QTest::newRow("higher version mark") << "higher version mark"
                                             << "версия 9.0.0, у этой программы 0.1.0" << false;
        QTest::newRow("unknown table") << "unknown table"
                                       << "неизвестная таблица \"Vault\"" << false;
        QTest::newRow("unknown field") << "unknown field"
                                       << "неизвестное поле \"Future\" в таблице \"NOpM\"" << false;
    }
    void refusedAndLeftAsTheyWere()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(bool, repairOffered);
        testsupport::TestHome home;
        AppPaths::ensureHome();
        {
            ini::IniFile settings(AppPaths::iniPath());
            settings.writeString(QStringLiteral("DM"), QStringLiteral("LanguageFileName"),
                                 QStringLiteral("Russian"));
            settings.save();
        }
        const QString folder = home.filePath(QStringLiteral("DATA"));
        spoil(folder, kind);
        const auto before = snapshot(folder);

        ui::ScriptedPrompt prompt;
        prompt.answer(repairOffered ? ui::PromptButton::No : ui::PromptButton::Ok);
        TDM dm;
        Bootstrap bootstrap(StartupFlags{});
        bootstrap.dialogs.chooseDataFolder = [](const QString &) { return std::optional<QString>(); };
        bootstrap.dialogs.askPassword = [](const QString &) { return true; };
        QCOMPARE(bootstrap.run(dm), Bootstrap::RefusedExitCode);

        QCOMPARE(prompt.count(), 1);
        const QString text = prompt.last().text;
        QVERIFY2(text.contains(message), qPrintable(text));
        QVERIFY2(
            text.contains(QDir::toNativeSeparators(QDir(folder).filePath(QStringLiteral("ledgora.sqlite")))),
            qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("Не найдены данные")), qPrintable(text));
        QCOMPARE(prompt.last().icon, repairOffered ? ui::PromptIcon::Question : ui::PromptIcon::Error);
        QVERIFY(!dm.isConnected());
        QCOMPARE(snapshot(folder), before);
    }

    // What a session killed on this machine leaves: the lock file its
    // connection wrote, naming this machine and this boot. With `earlierBoot`
    // the machine has been started again since.
    static QByteArray leftLock(const QString &path, bool earlierBoot)
    {
        QByteArray bytes;
        {
            QLockFile lock(path);
            if (!lock.tryLock(0))
                qFatal("cannot lock %s", qPrintable(path));
            bytes = readAll(path);
        }
        if (earlierBoot)
            bytes.replace(QSysInfo::bootUniqueId(),
                          QByteArrayLiteral("00000000-0000-0000-0000-000000000000"));
        return bytes;
    }

    // The check of every page reads the whole file, so it runs only after a
    // stop that may have spoilt pages: a session that left its lock file or
    // a journal, unless its lock shows the machine kept running since.
    void pagesCheckedAfterAnUncleanStop_data()
    {
        QTest::addColumn<QString>("leftBehind");
        QTest::addColumn<bool>("checked");
        QTest::newRow("clean stop") << QString() << false;
        QTest::newRow("lock file without a boot") << "lock" << true;
        QTest::newRow("journal") << "journal" << true;
        QTest::newRow("killed on this boot") << "lock of this boot" << false;
        QTest::newRow("machine stopped") << "lock of an earlier boot" << true;
        QTest::newRow("killed on this boot, journal") << "lock of this boot, journal" << false;
    }
    void pagesCheckedAfterAnUncleanStop()
    {
        QFETCH(QString, leftBehind);
        QFETCH(bool, checked);
        QTemporaryDir folder;
        fixtures::makeDataFolder(folder.path());
        spoil(folder.path(), QStringLiteral("damaged page"));
        const QString file = QDir(folder.path()).filePath(QLatin1String(db::Database::FileName));
        const QString lock = file + QLatin1String(".lock");
        if (leftBehind.startsWith(QLatin1String("lock of")))
            writeAll(lock, leftLock(lock, leftBehind.startsWith(QLatin1String("lock of an earlier"))));
        else if (leftBehind != QLatin1String("lock"))
            QVERIFY(QFile::remove(lock));
        if (leftBehind.endsWith(QLatin1String("journal")))
            writeAll(file + QLatin1String("-journal"),
                     QByteArray()); // an empty journal holds nothing to roll back
        const datastore::DataFileVerdict verdict = datastore::inspectDataFolder(folder.path());
        QCOMPARE(verdict.state, checked ? datastore::DataFileVerdict::State::Damaged
                                        : datastore::DataFileVerdict::State::Usable);
    }

    // A machine stopped in the middle of a write leaves the write's journal,
    // which keeps a read-only look from reading anything: the journal is
    // rolled back and the pages are checked as they came back. A stop of the
    // program alone leaves the journal to the connection.
    void writeCutShortIsRolledBackAndChecked_data()
    {
        QTest::addColumn<bool>("earlierBoot");
        QTest::addColumn<bool>("pageSpoilt");
        QTest::addColumn<int>("state");
        using State = datastore::DataFileVerdict::State;
        QTest::newRow("machine stopped, pages whole") << true << false << int(State::Usable);
        QTest::newRow("machine stopped, a page spoilt") << true << true << int(State::Damaged);
        QTest::newRow("program killed") << false << false << int(State::Usable);
    }
    void writeCutShortIsRolledBackAndChecked()
    {
        QFETCH(bool, earlierBoot);
        QFETCH(bool, pageSpoilt);
        QFETCH(int, state);
        QTemporaryDir source;
        QTemporaryDir folder;
        fixtures::makeDataFolder(source.path());
        rootPage(source.path(), QStringLiteral("NOpM"));
        const QString written = QDir(source.path()).filePath(QLatin1String(db::Database::FileName));
        const QString file = QDir(folder.path()).filePath(QLatin1String(db::Database::FileName));
        const QByteArray committed = readAll(written);
        const int untouched =
            fixtures::openDataFolder(source.path())
                ->scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'Schet'"))
                .toInt();
        {
            // A write too large for the page cache reaches the file before
            // its commit; the files as they are then are what a stop leaves.
            sqlite3 *handle = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(written).constData(), &handle), SQLITE_OK);
            QCOMPARE(sqlite3_exec(handle,
                                  "PRAGMA cache_size = 2; BEGIN; UPDATE \"NOpM\" SET \"MEMO\" = "
                                  "printf('%0300d', \"OUT\" + 1)",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
            QVERIFY(QFile::copy(written, file));
            QVERIFY(QFile::copy(written + QLatin1String("-journal"), file + QLatin1String("-journal")));
            sqlite3_close_v2(handle); // rolls back
        }
        QVERIFY(readAll(file) != committed);
        writeAll(file + QLatin1String(".lock"), leftLock(file + QLatin1String(".lock"), earlierBoot));
        if (pageSpoilt) {
            QByteArray bytes = readAll(file);
            for (int i = 0; i < 200; ++i)
                bytes[(untouched - 1) * 4096 + 8 + i] = char(0x5A ^ i);
            writeAll(file, bytes);
        }
        const QByteArray journal = readAll(file + QLatin1String("-journal"));

        const datastore::DataFileVerdict verdict = datastore::inspectDataFolder(folder.path());
        QCOMPARE(int(verdict.state), state);
        if (state == int(datastore::DataFileVerdict::State::Damaged))
            QVERIFY2(verdict.message().contains(QStringLiteral("повреждены страницы файла")),
                     qPrintable(verdict.message()));
        if (!earlierBoot) {
            QCOMPARE(readAll(file + QLatin1String("-journal")), journal);
        } else if (!pageSpoilt) {
            QCOMPARE(readAll(file), committed);
        }
    }

    // Switching to (or restoring into) a folder goes through the data
    // module's connection, which refuses newer data before anything writes.
    void connectionRefusesNewerData()
    {
        QTemporaryDir folder;
        fixtures::makeDataFolder(folder.path());
        spoil(folder.path(), QStringLiteral("unknown field"));
        const auto before = snapshot(folder.path());
        TDM dm;
        try {
            dm.connect(folder.path());
            QFAIL("the folder was opened");
        } catch (const datastore::NewerDataError &error) {
            QVERIFY2(error.message().contains(QStringLiteral("более новой версией программы")),
                     qPrintable(error.message()));
        }
        QVERIFY(!dm.isConnected());
        QCOMPARE(snapshot(folder.path()), before);
    }
};

LEDGORA_TEST(TestForeignFolders)
#include "tst_foreignfolders.moc"
