/*
 * Fills a small mounted disk and then lets the program's own writers save over a file that is
 * already there. The first test calls six writers directly, catches what they throw and compares
 * the message, the old bytes and the directory listing. The second goes through the window's Exit
 * action with LEDGORA_HOME on the full disk and reads the messages from a scripted prompt. Both
 * put the old files in place before disk.fill() and give the space back before they check, and
 * both are skipped where no such disk can be mounted.
 */
#include "AppPaths.h"
#include "GridLayoutFile.h"
#include "IniFile.h"
#include "Main.h"
#include "MainActions.h"
#include "PostingsTab.h"
#include "ScriptedPrompt.h"
#include "SmallDisk.h"
#include "TestRegistry.h"
#include "XlsxBuilder.h"
#include "ZipArchive.h"
#include "helper_mainfixture.h"
#include "uBufRules.h"
#include "uSchedulerRules.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest>

namespace {

// A file that cannot be opened reads as empty, the same as an empty one. The callers compare with
// non-empty bytes, so a lost file still fails.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the file that a later save must leave alone, so it has to run while the disk still has
// room. A short write fails the test here and not later as a puzzling difference.
void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The home of the program for as long as it lives.
class HomeAt {
public:
    explicit HomeAt(const QString &path) : m_previous(qgetenv("LEDGORA_HOME"))
    {
        // The variable is set before AppPaths::reset(), so paths asked for afterwards are worked
        // out from the new home.
        qputenv("LEDGORA_HOME", QFile::encodeName(path));
        AppPaths::reset();
    }
    // Puts the earlier value back and drops the paths again, also when a failed check leaves the
    // test early. Later tests would otherwise look for their files on a disk that is gone.
    ~HomeAt()
    {
        qputenv("LEDGORA_HOME", m_previous);
        AppPaths::reset();
    }

private:
    QByteArray m_previous;
};

} // namespace

// Every file the program writes, written when the disk has no room left: the
// file it replaces stays as it was, no temporary is left beside it, and the
// user reads which file was not written and why.
class TestFullDiskWrites : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // kind selects the writer and name the file it has to replace. The last kind, "archive", is
    // served by the closing else branch, so a new kind needs a branch of its own above it.
    void eachKindKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("settings") << "ini"
                                  << "Ledgora.ini";
        QTest::newRow("grid layout") << "grid"
                                     << "PrvGrid.ini";
        QTest::newRow("calendar") << "ics"
                                  << "planner.ics";
        QTest::newRow("exchange file") << "exchange"
                                       << "Обмен.chng";
        QTest::newRow("workbook") << "workbook"
                                  << "report.xlsx";
        QTest::newRow("archive") << "archive"
                                 << "backup.ldg";
    }
    void eachKindKeepsTheOldFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        // One shifted by twenty bits is 1,048,576 bytes: small enough to fill quickly, large
        // enough for the old file.
        testsupport::SmallDisk disk(qint64(1) << 20);
        if (!disk.isMounted())
            QSKIP("needs a small file system of its own");
        MainFixture fixture; // its book lies on another disk, as the user's did
        const QString target = disk.filePath(name);
        const QByteArray old = QByteArrayLiteral("[DM]\nDIRDATA=/home/user/book\n");
        put(target, old);
        // What the archive and the exchange file pack lies on the other disk.
        QTemporaryDir buffer;
        const QString source = buffer.filePath(exchange::BufferFileName());
        // 64 KB of real input on another disk, so the archive and exchange writers can read their
        // source and fail on the target.
        put(source, QByteArray(64 * 1024, 'b'));
        QStandardItemModel model(1, 2);
        QTreeView view;
        view.setModel(&model);

        // From here until release() no space is left. The source, the database and the old file
        // were prepared before this line for that reason.
        disk.fill();
        // Stays empty when a writer reports no error, and the check for the file's name then
        // fails.
        QString message;
        try {
            if (kind == QLatin1String("ini")) {
                ini::IniFile settings(target);
                settings.writeString(QStringLiteral("DM"), QStringLiteral("LanguageFileName"),
                                     QStringLiteral("Russian.lng"));
                settings.save();
            } else if (kind == QLatin1String("grid")) {
                ui::GridLayoutFile(view.header()).save(target, QStringLiteral("prv_storage"), true);
            } else if (kind == QLatin1String("ics")) {
                planner::exportEvents(fixture.database(), target, QStringLiteral("test"));
            } else if (kind == QLatin1String("exchange")) {
                exchange::SaveExchangeFile(buffer.path(), target);
            } else if (kind == QLatin1String("workbook")) {
                report::XlsxBuilder book;
                const int sheet = book.addSheet(QStringLiteral("Отчет"));
                // Two thousand cells give the workbook actual content to write, not only its fixed
                // parts.
                for (int row = 1; row <= 2000; ++row)
                    book.setNumber(sheet, row, 1, row * 1.5);
                book.save(target);
            } else {
                archive::writeZip(target, {{QStringLiteral("ledgora.sqlite"), source}});
            }
        } catch (const std::exception &error) {
            message = QString::fromUtf8(error.what());
        }
        // Placed after the try block so that it runs whether or not the writer threw.
        disk.release();

        QVERIFY2(message.contains(QDir::toNativeSeparators(target)), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("на диске нет свободного места")), qPrintable(message));
        QCOMPARE(contents(target), old);
        // Hidden files are listed as well, so a temporary file with a leading dot would be
        // noticed. The list must hold the one original name.
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    }

    // "Выход" with the home on a full disk and the book elsewhere: the
    // settings and the postings' layout stay as they were (the next start
    // opens the same book), and the user hears of each file.
    void exitOnAFullHomeKeepsTheSettings()
    {
        testsupport::SmallDisk disk(qint64(1) << 20);
        if (!disk.isMounted())
            QSKIP("needs a small file system of its own");
        MainFixture fixture;
        // Declared after the disk, so the earlier home is restored before the disk goes. The paths
        // below are asked for only after it has taken effect.
        const HomeAt home(disk.path());
        const QString settingsPath = AppPaths::iniPath();
        const QString layoutPath = PostingsTab::layoutPath();
        ini::IniFile settings(settingsPath);
        settings.writeString(QStringLiteral("DM"), QStringLiteral("LanguageFileName"),
                             QStringLiteral("Russian.lng"));
        settings.writeString(QStringLiteral("TfmMain"), QStringLiteral("DIRDATA"), fixture.folder());
        settings.save();
        // The expected bytes are read back from the file, because the ini writer decides their
        // layout.
        const QByteArray oldSettings = contents(settingsPath);
        put(layoutPath, QByteArrayLiteral("[prv_storage]\n"));

        ui::ScriptedPrompt prompt;
        {
            TfmMain window(fixture.dm(), {false, false, settingsPath});
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // Filled once the window is up, so what the program writes while starting still
            // succeeds and the failures belong to the exit.
            disk.fill();
            window.actions()[QStringLiteral("Exit")]->trigger();
            // Failed saves must not keep the window open. It is then destroyed at the end of this
            // block while the disk is still full, so anything its destructor saves meets the same
            // condition.
            QVERIFY(!window.isVisible());
        }
        disk.release();

        QCOMPARE(contents(settingsPath), oldSettings);
        QCOMPARE(contents(layoutPath), QByteArrayLiteral("[prv_storage]\n"));
        QStringList said;
        for (const ui::PromptRequest &request : prompt.requests())
            said << request.text;
        // The messages are joined because the test asks that both files be named, not in which
        // order or in how many prompts.
        const QString all = said.join(QLatin1Char('\n'));
        QVERIFY2(all.contains(QDir::toNativeSeparators(settingsPath)), qPrintable(all));
        QVERIFY2(all.contains(QDir::toNativeSeparators(layoutPath)), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("на диске нет свободного места")), qPrintable(all));
    }
};

LEDGORA_TEST(TestFullDiskWrites)
#include "tst_fulldiskwrites.moc"
