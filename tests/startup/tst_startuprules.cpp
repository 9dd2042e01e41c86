/*
 * Checks the small decisions a start rests on: which splash appears, what the command line
 * switches on, where the data and language settings lead, which exchange files are cleared and how
 * the program's path is recorded. The slots call the program's functions directly, without a
 * start, and a slot with a `_data` twin runs once for each row the twin adds. Where files matter,
 * the slot first builds the folders it needs, then compares both the answer and what is left on
 * disk.
 */
#include "SmallSplash.h"
#include "StartupRules.h"
#include "TestRegistry.h"

#include "AppPaths.h"
#include "DataModule.h"
#include "DataPath.h"
#include "IniFile.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

class TestStartupRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // "reindex" shows nothing; "main.ico" gives the small window with its text.
    void splashChoice()
    {
        // The first argument outranks the second: with both true the answer is None, though the
        // second alone gives Small.
        QCOMPARE(splashKindFor(true, true), SplashKind::None);
        QCOMPARE(splashKindFor(true, false), SplashKind::None);
        QCOMPARE(splashKindFor(false, true), SplashKind::Small);
        QCOMPARE(splashKindFor(false, false), SplashKind::Picture);
        // The braces matter: with parentheses, `small(QIcon())` would declare a function instead
        // of making the window.
        SmallSplash small{QIcon()};
        QCOMPARE(small.text->text(), QStringLiteral("Загрузка данных. Подождите, пожалуйста..."));
    }

    void flags_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected"); // which flag: a, r, t, m or none
        QTest::newRow("none") << QStringList{} << "";
        QTest::newRow("REINDEX in capitals") << QStringList{"REINDEX"} << "r";
        QTest::newRow("Archiv mixed case") << QStringList{"Archiv"} << "a";
        // Only the first argument counts, so "totray" hides the "reindex" after it and the result
        // is "t", not "tr".
        QTest::newRow("totray then reindex") << QStringList{"totray", "reindex"} << "t";
        QTest::newRow("makguid") << QStringList{"makguid"} << "m";
        QTest::newRow("other first argument") << QStringList{"--help", "reindex"} << "";
    }
    void flags()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        const StartupFlags flags = parseStartupFlags(arguments);
        // The letters of the flags found set are strung together, so a flag too many fails as
        // well: "REINDEX" setting two flags could give "ar" where "r" is expected.
        QString set;
        if (flags.ArchiveMode)
            set += QLatin1Char('a');
        if (flags.ReindexOnStart)
            set += QLatin1Char('r');
        if (flags.StartInTray)
            set += QLatin1Char('t');
        if (flags.MakeGuidsOnStart)
            set += QLatin1Char('m');
        QCOMPARE(set, expected);
    }

    void dataPath_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("normalized");
        QTest::addColumn<QString>("resolved");
        QTest::newRow(":.DATA") << ":.DATA"
                                << "DATA"
                                << "/home/x/DATA";
        QTest::newRow("blanks") << "  /data/one  "
                                << "/data/one"
                                << "/data/one";
        // An empty setting stays empty; it must not resolve to the home folder itself.
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        // Normalizing keeps the backslash; only resolving turns it into a slash and puts the home
        // folder in front.
        QTest::newRow("backslashes") << "sub\\DATA"
                                     << "sub\\DATA"
                                     << "/home/x/sub/DATA";
    }
    void dataPath()
    {
        QFETCH(QString, setting);
        QFETCH(QString, normalized);
        QFETCH(QString, resolved);
        QCOMPARE(datastore::NormalizeDataPath(setting), normalized);
        // The raw setting goes in here, not the normalized one, so resolving has to cope with ":."
        // and outer blanks by itself.
        QCOMPARE(resolveDataFolder(setting, QStringLiteral("/home/x")), resolved);
    }

    void languageFile()
    {
        QTemporaryDir home;
        // A bare name gets its path although the new home holds no such file, whereas a full path,
        // further down, is answered only when the file exists.
        QCOMPARE(languageFileFromSetting(QStringLiteral("Russian"), home.path()),
                 home.filePath(QStringLiteral("Language/Russian.lng")));
        QVERIFY(languageFileFromSetting(QStringLiteral("nofile"), home.path()).isEmpty());
        const QString own = home.filePath(QStringLiteral("mine.lng"));
        QFile file(own);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(languageFileFromSetting(own, home.path()), own);
        QVERIFY(languageFileFromSetting(home.filePath(QStringLiteral("gone.lng")), home.path()).isEmpty());
    }

    // The start empties the exchange folders of the buffer files it wrote
    // there, and of nothing else: not the user's files, not subfolders, and
    // never through a link.
    void exchangeFoldersLoseOnlyTheProgramsFiles()
    {
        testsupport::TestHome home;
        AppPaths::reset();
        QTemporaryDir elsewhere; // a folder of the user's that a link points to
        // The file closes as the lambda ends, so its byte is written before any deletion starts.
        const auto touch = [](const QString &path) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        };
        // Makes InBox and its subfolder in one call; it has to come first, since opening a file
        // for writing creates no folders.
        QDir(home.path()).mkpath(QStringLiteral("InBox/keep"));
        for (const char *name :
             {"InBox/ledgora.sqlite", "InBox/ledgora.sqlite-journal", "InBox/ledgora.sqlite.lock",
              "InBox/notes.txt", "InBox/.hidden", "InBox/keep/ledgora.sqlite"})
            touch(home.filePath(QString::fromLatin1(name)));
        // A link named like our file, pointing at a file of the user's.
        touch(elsewhere.filePath(QStringLiteral("precious.sqlite")));
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("precious.sqlite")),
                            home.filePath(QStringLiteral("InBox/ledgora.sqlite-wal"))));
        // OutBox itself is a link to the user's folder.
        for (const char *name : {"ledgora.sqlite", "photo.jpg"})
            touch(elsewhere.filePath(QString::fromLatin1(name)));
        // This works only while the home has no OutBox, because QFile::link does not replace an
        // existing name.
        QVERIFY(QFile::link(elsewhere.path(), home.filePath(QStringLiteral("OutBox"))));

        TDM dm;
        // The mask fits far more than is deleted. The three are ledgora.sqlite, its -journal and
        // its .lock; the link ending in -wal bears the program's name too but stays.
        QCOMPARE(dm.DeleteFilesByMask(home.filePath(QStringLiteral("InBox")), QStringLiteral("*.*")), 3);
        QCOMPARE(dm.DeleteFilesByMask(home.filePath(QStringLiteral("OutBox")), QStringLiteral("*.*")), 0);
        AppPaths::reset();
        QCOMPARE(QDir(home.filePath(QStringLiteral("InBox")))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 (QStringList{".hidden", "keep", "ledgora.sqlite-wal", "notes.txt"}));
        QVERIFY(QFile::exists(home.filePath(QStringLiteral("InBox/keep/ledgora.sqlite"))));
        // Had a deletion followed either link, precious.sqlite or ledgora.sqlite would be missing
        // here.
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files),
                 (QStringList{"ledgora.sqlite", "photo.jpg", "precious.sqlite"}));
    }

    void appPathIsRecorded()
    {
        QTemporaryDir home;
        QVERIFY(writeAppPathValue(home.path()));
        ini::IniFile registry(home.filePath(QStringLiteral("registry.ini")));
        // Reads the value back from the file; the recorded path ends in a slash, which home.path()
        // lacks.
        QCOMPARE(registry.readString(QStringLiteral("Software\\Ledgora"), QStringLiteral("AppPath")),
                 home.path() + QLatin1Char('/'));
        QVERIFY(!writeAppPathValue(home.filePath(QStringLiteral("missing/folder"))));
    }
};

LEDGORA_TEST(TestStartupRules)
#include "tst_startuprules.moc"
