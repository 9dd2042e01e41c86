/*
 * Checks how AppPaths finds the home folder and what it puts there, with temporary folders in
 * place of real ones. The tests steer it through environment variables for the home, the shipped
 * files and the XDG data folder, and cleanup resets it so that one test's home does not reach the
 * next. The rule behind most checks is that shipped files are copied into a new home only, never
 * over the user's own and never through a link.
 */
#include "AppPaths.h"
#include "TestHome.h"
#include "TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestAppPaths : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { AppPaths::reset(); }

    void missingHomeIsCreatedAndFilled()
    {
        // The share folder holds just the language file, so the seven working folders checked
        // below must be created by the program itself, not copied.
        QTemporaryDir share;
        QDir(share.path()).mkpath(QStringLiteral("Language"));
        QFile shipped(share.filePath(QStringLiteral("Language/Russian.lng")));
        QVERIFY(shipped.open(QIODevice::WriteOnly));
        shipped.write("[LANGUAGE]\nlg_Language=Russian\n");
        shipped.close();

        QTemporaryDir parent;
        // Neither "nested" nor "home" exists yet, so the missing parent has to be created too.
        const QString home = parent.filePath(QStringLiteral("nested/home"));
        qputenv("LEDGORA_HOME", home.toLocal8Bit());
        const QByteArray previousShare = qgetenv("LEDGORA_RESOURCES");
        qputenv("LEDGORA_RESOURCES", share.path().toLocal8Bit());

        // Asking for the home is enough to create and fill it; ensureHome has not been called at
        // this point.
        QCOMPARE(AppPaths::home(), home);
        QVERIFY(QFile::exists(home + QStringLiteral("/Language/Russian.lng")));
        for (const char *folder : {"InBox", "OutBox", "Template", "My Report", "Skin", "XMLCFG", "AutoSave"})
            QVERIFY2(QFileInfo(QDir(home).filePath(QLatin1String(folder))).isDir(), folder);
        QCOMPARE(AppPaths::iniPath(), home + QStringLiteral("/Ledgora.ini"));
        QCOMPARE(AppPaths::autoSaveDir(), home + QStringLiteral("/AutoSave"));

        // The user's own copy of a shipped file is never overwritten.
        QFile own(home + QStringLiteral("/Language/Russian.lng"));
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.write("mine");
        own.close();
        // The reset makes ensureHome work the home out afresh; without it the call could rely on
        // the earlier result, and the untouched file would prove nothing.
        AppPaths::reset();
        AppPaths::ensureHome();
        QVERIFY(own.open(QIODevice::ReadOnly));
        QCOMPARE(own.readAll(), QByteArray("mine"));

        // A file the home lacks is still found in the share folder.
        QFile::remove(home + QStringLiteral("/Language/Russian.lng"));
        QCOMPARE(AppPaths::findShipped(QStringLiteral("Language/Russian.lng")),
                 share.filePath(QStringLiteral("Language/Russian.lng")));
        // A name present in neither folder gives an empty path, so callers can test the result
        // instead of the disk.
        QVERIFY(AppPaths::findShipped(QStringLiteral("Language/None.lng")).isEmpty());
        qputenv("LEDGORA_RESOURCES", previousShare);
    }

    // Shipped files fill a new home only; in a used home a missing file
    // stays missing, above all the data file.
    void usedHomeIsNotRefilled_data()
    {
        // The one entry placed in the home before the start. Each of the four alone must be enough
        // to make the home count as used.
        QTest::addColumn<QString>("mark");
        QTest::newRow("settings file") << "Ledgora.ini";
        QTest::newRow("registry value") << "registry.ini";
        QTest::newRow("database list") << "baselist.sqlite";
        QTest::newRow("data folder") << "DATA";
    }
    void usedHomeIsNotRefilled()
    {
        QFETCH(QString, mark);
        QTemporaryDir share;
        QDir(share.path()).mkpath(QStringLiteral("DATA"));
        // The share offers a data file and a language file, so their absence from the home later
        // means that they were held back, not that there was nothing to copy.
        for (const char *name : {"DATA/ledgora.sqlite", "Language/Russian.lng"}) {
            QDir(share.path()).mkpath(QFileInfo(share.filePath(QLatin1String(name))).path());
            QFile file(share.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("shipped");
        }
        QTemporaryDir home;
        // "DATA" is made as an empty folder and the other marks as empty files, so it is their
        // presence that counts, not their content.
        if (mark == QLatin1String("DATA")) {
            QVERIFY(QDir(home.path()).mkpath(mark));
        } else {
            QFile file(home.filePath(mark));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QByteArray previousHome = qgetenv("LEDGORA_HOME");
        const QByteArray previousShare = qgetenv("LEDGORA_RESOURCES");
        qputenv("LEDGORA_HOME", home.path().toLocal8Bit());
        qputenv("LEDGORA_RESOURCES", share.path().toLocal8Bit());

        QCOMPARE(AppPaths::ensureHome(), home.path());
        // Putting a shipped data file here could pass for the user's own missing one, so its
        // absence must stay visible.
        QVERIFY(!QFile::exists(home.filePath(QStringLiteral("DATA/ledgora.sqlite"))));
        QVERIFY(!QFile::exists(home.filePath(QStringLiteral("Language/Russian.lng"))));
        // The program's own read-only files are still found in the share folder.
        QCOMPARE(AppPaths::findShipped(QStringLiteral("Language/Russian.lng")),
                 share.filePath(QStringLiteral("Language/Russian.lng")));
        qputenv("LEDGORA_HOME", previousHome);
        qputenv("LEDGORA_RESOURCES", previousShare);
    }

    // A new home whose "Template" and "DOC" are links to another folder: the
    // first fill writes nothing at all, there or anywhere, and says which link
    // it refused.
    void firstFillRefusesLinks()
    {
        QTemporaryDir share;
        // "Language" is the control: it is not a link in the home, so it shows whether copying
        // began before the links were noticed.
        for (const char *name : {"Template/report.xlsx", "DOC/help.txt", "Language/Russian.lng"}) {
            QDir(share.path()).mkpath(QFileInfo(share.filePath(QLatin1String(name))).path());
            QFile file(share.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("shipped");
        }
        QTemporaryDir elsewhere;
        QTemporaryDir home;
        for (const char *folder : {"Template", "DOC"})
            QVERIFY(QFile::link(elsewhere.path(), home.filePath(QLatin1String(folder))));
        const QByteArray previousHome = qgetenv("LEDGORA_HOME");
        const QByteArray previousShare = qgetenv("LEDGORA_RESOURCES");
        qputenv("LEDGORA_HOME", home.path().toLocal8Bit());
        qputenv("LEDGORA_RESOURCES", share.path().toLocal8Bit());

        // The refusal is kept as text so that the environment is restored before the first check;
        // a failing check leaves the function at once.
        QString refusal;
        try {
            AppPaths::ensureHome();
        } catch (const std::exception &error) {
            refusal = QString::fromUtf8(error.what());
        }
        qputenv("LEDGORA_HOME", previousHome);
        qputenv("LEDGORA_RESOURCES", previousShare);
        QVERIFY2(refusal.contains(QStringLiteral("символической ссылкой")), qPrintable(refusal));
        // The order in which the two links are met is not fixed, so the message may name either.
        QVERIFY(refusal.contains(home.filePath(QStringLiteral("DOC"))) ||
                refusal.contains(home.filePath(QStringLiteral("Template"))));
        // Hidden entries are listed as well, so even a dot-named temporary file written through a
        // link would be found.
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
        // The links must be looked for before the first copy: a home filled halfway would hold
        // this file.
        QVERIFY(!QFile::exists(home.filePath(QStringLiteral("Language/Russian.lng"))));
    }

    void portableMarkerIsTheFallbackBeforeXdg()
    {
        // Without LEDGORA_HOME, the executable's folder counts only with the marker.
        const QByteArray previous = qgetenv("LEDGORA_HOME");
        const QByteArray previousXdg = qgetenv("XDG_DATA_HOME");
        QTemporaryDir xdg;
        qunsetenv("LEDGORA_HOME");
        qputenv("XDG_DATA_HOME", xdg.path().toLocal8Bit());
        const QString marker = QCoreApplication::applicationDirPath() + QStringLiteral("/ledgora.portable");
        // The test does not create the marker beside the executable; it takes the folder as it is
        // and checks the branch that applies. With no marker, the home is "ledgora" inside
        // XDG_DATA_HOME.
        const bool hadMarker = QFile::exists(marker);
        if (hadMarker)
            QCOMPARE(AppPaths::home(), QCoreApplication::applicationDirPath());
        else
            QCOMPARE(AppPaths::home(), xdg.filePath(QStringLiteral("ledgora")));
        qputenv("LEDGORA_HOME", previous);
        qputenv("XDG_DATA_HOME", previousXdg);
    }
};

LEDGORA_TEST(TestAppPaths)
#include "tst_apppaths.moc"
