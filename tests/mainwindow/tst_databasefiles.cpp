/*
 * Drives the main window's backup, restore and folder-switching commands end to end against a book
 * on disk. Before each test a fresh MainFixture supplies a connected book and a temporary
 * directory takes the archives and the settings file. A test builds a TfmMain on the fixture's
 * data, replaces the dialog hooks of its DatabaseFiles with lambdas that return a path, and runs a
 * command from the menu or by a direct call. Message boxes reach a prompt object whose answers are
 * queued before the command and whose recorded requests are read after it. The outcome is judged
 * by row counts, by the files left on disk and by whether the tables are open.
 */
#include "AppPaths.h"
#include "BackgroundWait.h"
#include "BaseManagerRules.h"
#include "Commands.h"
#include "DataFolderFixture.h"
#include "DatabaseFiles.h"
#include "DatabaseFilesRules.h"
#include "DatasetModel.h"
#include "GroupingProxyModel.h"
#include "HomeLinks.h"
#include "IniFile.h"
#include "JournalGrid.h"
#include "Languageconst.h"
#include "Main.h"
#include "MainActions.h"
#include "MainCharts.h"
#include "MainLaunchers.h"
#include "MainPeriodRules.h"
#include "NewDataBaseRules.h"
#include "PasswordHash.h"
#include "SQLModule.h"
#include "ScriptedPrompt.h"
#include "Table.h"
#include "TestRegistry.h"
#include "ZipArchive.h"
#include "helper_mainfixture.h"

#include <QAction>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// An unreadable file gives the same empty array as an empty one, so a check for a known beginning
// fails in both cases.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WriteOnly truncates, so an existing file is replaced whole. The file is closed as the helper
// returns, so the caller can pass its path on at once. A failed QVERIFY leaves only this helper:
// the test is marked as failed, but the calling function goes on to its next line.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Presses "Отмена" of the wait window as soon as it shows: the press is
// queued before the work it stops can have ended.
// `atWait` runs first, while the work goes on behind the window.
void cancelTheWaitOnceShown(const std::function<void()> &atWait = {}, int tries = 10000)
{
    // A zero timer fires on the next pass of an event loop, so this has to be called before the
    // command that opens the wait window. A pass that finds no window arms the timer again with
    // one try less; the default of 10000 gives at most 10001 looks, after which it gives up
    // silently. The callback is captured by value because it has to outlive the call that armed
    // the timer.
    QTimer::singleShot(0, [atWait, tries] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            // Being a top-level widget of the right type is not enough: a wait window that exists
            // but is not shown is passed over, and the next pass looks again.
            if (auto *wait = qobject_cast<TfmBackgroundWait *>(widget); wait && wait->isVisible()) {
                if (atWait)
                    atWait();
                wait->btnCancel->click();
                return;
            }
        }
        if (tries > 0)
            cancelTheWaitOnceShown(atWait, tries - 1);
    });
}

// A book that connects and is brought up to date, but whose operations
// table lacks two fields, so its tables do not open.
QString operationsTableWithoutFields()
{
    // SQLite refuses to drop a column that an index uses, so the index goes first. IF EXISTS lets
    // the script run on a book that has no such index.
    return QStringLiteral("DROP INDEX IF EXISTS \"NOpM.PrvIndex\"; "
                          "ALTER TABLE \"NOpM\" DROP COLUMN \"Art_PrvDetail\"; "
                          "ALTER TABLE \"NOpM\" DROP COLUMN \"id_PrvList\"");
}

// Searches all recorded boxes and not just the last, for texts that another box may follow. The
// text looked for is trimmed, so a message constant with blanks or line breaks at its ends still
// matches; the match is for a part of the box's text, not the whole.
bool anyRequestSays(const ui::ScriptedPrompt &prompt, const QString &text)
{
    for (const ui::PromptRequest &request : prompt.requests()) {
        if (request.text.contains(text.trimmed()))
            return true;
    }
    return false;
}

// Notes what a caption reads at the moment each box shows.
class CaptionAtPrompt : public ui::ScriptedPrompt {
public:
    explicit CaptionAtPrompt(std::function<QString()> read) : m_read(std::move(read)) {}
    ui::PromptButton ask(const ui::PromptRequest &request) override
    {
        // The caption is read before the base class answers, so the list holds what stood on the
        // screen while the box was up, one entry for each box in the order they came.
        captions << m_read();
        return ScriptedPrompt::ask(request);
    }
    QStringList captions;

private:
    std::function<QString()> m_read;
};

} // namespace

// How a refused restore is headed (not as a failed save).
QString restoreRefused()
{
    // The line break belongs to the heading: a startsWith check against it pins the whole first
    // line and leaves the reason that follows to a separate check.
    return QStringLiteral("Восстановление из архива не выполнено.\n");
}

// Qt Test runs the private slots as tests, with init before and cleanup after each one. A slot
// that has a partner ending in _data runs once for each row of it, and init and cleanup run again
// for every row, so no row sees the files or the book of another.
class TestDatabaseFiles : public QObject {
    Q_OBJECT

    std::unique_ptr<MainFixture> f;
    // Scratch space apart from the fixture's data folder. It outlives cleanup: the old directory
    // is deleted when the next init assigns a new one, or with the test object after the last
    // test.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Given to the windows as their settings file, so a test can read back what a command stored.
    // It lies in the scratch directory and therefore shows up when that directory is listed.
    QString m_ini;

    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Its presence after a restore, done or refused, is taken as the sign that the data folder is
    // held again.
    QString lockFile() const { return QDir(f->folder()).filePath(QStringLiteral("ledgora.sqlite.lock")); }
    // Counts in the database itself and not in the open table, so the window's filters have no say
    // in the result. It needs a live connection, which is why restoreOnlyMode opens the folder on
    // its own instead.
    int rows() { return f->scalar(QStringLiteral("SELECT count(*) FROM \"NOpM\"")).toInt(); }
    // Dates start at 1 March 2026 on every call, so a second call repeats the dates of the first:
    // addRows(3) and then addRows(2) leave 5 rows on three different days. A count above 31 would
    // run past the end of the month and give invalid dates.
    void addRows(int count)
    {
        for (int i = 0; i < count; ++i)
            f->addOperation(1, 0, 10 + i, 1, QDateTime(QDate(2026, 3, 1 + i), QTime(9, 0)));
        f->reloadAll();
    }
    // A command of the file menu ("Файл"), picked there as the user picks
    // it; the window is shown first. False when the item is missing or greyed.
    static bool fileCommand(TfmMain &window, const QStringList &path)
    {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        return testsupport::pick(&window, QStringList{QStringLiteral("Файл")} + path);
    }
    // True says only that the menu item could be picked. A backup that was cancelled or refused
    // returns true as well, so the outcome has to be read from the prompt and the files.
    static bool backup(TfmMain &window)
    {
        return fileCommand(window,
                           {QStringLiteral("Резервные копии"), QStringLiteral("Создать архив данных")});
    }
    // As with backup, true does not mean that the data was replaced: the tests of refused and
    // cancelled restores expect true here too.
    static bool restore(TfmMain &window)
    {
        return fileCommand(window,
                           {QStringLiteral("Резервные копии"), QStringLiteral("Восстановить из архива")});
    }
    // A column name cannot be a bound parameter, so it is put into the statement as text, while
    // the value is bound. There is no WHERE, so every row of the table gets the value.
    void setSettings(const QString &field, const QVariant &value)
    {
        f->exec(QStringLiteral("UPDATE \"Family\" SET \"%1\" = ?").arg(field), {value});
        f->reloadAll();
    }

private Q_SLOTS:
    // Assigning a new fixture and a new directory also disposes of whatever the previous test left
    // in these members. The settings path is derived last, because path() needs the directory.
    void init()
    {
        f = std::make_unique<MainFixture>();
        m_dir = std::make_unique<QTemporaryDir>();
        m_ini = path(QStringLiteral("Ledgora.ini"));
    }
    // The windows are locals of the tests and are gone by now, so nothing still refers to the data
    // module when the fixture is destroyed.
    void cleanup() { f.reset(); }

    // Follows the row count through one round trip: 3 rows go into the archive, 2 more make 5, a
    // cancelled restore leaves 5, and a confirmed one brings back 3.
    void manualBackupThenRestore()
    {
        addRows(3);
        ui::ScriptedPrompt prompt;
        // The first flag is off, so the window opens for normal work; restoreOnlyMode is the one
        // test that turns it on.
        TfmMain window(f->dm(), {false, false, m_ini});
        QString proposed;
        // Stands for the user choosing another name than the one offered. The offered path is kept
        // so that its file name can be compared with the rule for manual archives, while the
        // archive goes where the lambda says.
        window.databaseFiles()->saveArchiveDialog = [&](QWidget *, const QString &name) {
            proposed = name;
            return path(QStringLiteral("mine.ldg"));
        };
        QVERIFY(backup(window));
        QCOMPARE(QFileInfo(proposed).fileName(),
                 dbfiles::manualArchiveName(tx::lg_ArchiveFtom(), QDate::currentDate()));
        QCOMPARE(prompt.last().text, tx::lg_CopyToArchiveComplete());
        QVERIFY(QFileInfo::exists(path(QStringLiteral("mine.ldg"))));
        // A manual backup has to leave the tables open for further work, unlike
        // BackupToArchive(false), which leaves them closed.
        QVERIFY(f->dm().Table_NOP->isActive());

        addRows(2);
        QCOMPARE(rows(), 5);
        window.databaseFiles()->openArchiveDialog = [&](QWidget *, const QString &) {
            return path(QStringLiteral("mine.ldg"));
        };
        // Cancel at the warning changes nothing.
        prompt.clear();
        // The answer is queued before the command starts, because the warning box asks while the
        // command is still running and the test has no turn in between.
        prompt.answer(ui::PromptButton::Cancel);
        QVERIFY(restore(window));
        QCOMPARE(rows(), 5);
        QVERIFY(prompt.last().text.contains(tx::lg_Warn01()));
        // The warning names the folder about to be overwritten, written with the platform's own
        // separators, so the expected path is converted in the same way.
        QVERIFY(prompt.last().text.contains(QDir::toNativeSeparators(f->folder())));

        prompt.clear();
        prompt.answer(ui::PromptButton::Ok);
        QVERIFY(restore(window));
        QCOMPARE(prompt.last().text, tx::lg_RestoreComlete());
        QVERIFY(f->dm().isConnected());
        QVERIFY(f->dm().Table_NOP->isActive());
        QCOMPARE(rows(), 3);
        QVERIFY(!window.actions()[QStringLiteral("aDeleteEndRec")]->isEnabled());
    }

    // The journal's columns as the user left them (widths, hidden columns,
    // order) outlive the data being closed and opened again under them: a
    // restore and a switch to another folder.
    void theJournalKeepsItsColumnsAcrossAReconnect()
    {
        addRows(2);
        const QString second = path(QStringLiteral("second"));
        fixtures::makeDataFolder(second);
        ui::ScriptedPrompt prompt;
        // One Ok is queued for every box the three commands below may show, so the test does not
        // depend on which of them asks.
        for (int box = 0; box < 4; ++box)
            prompt.answer(ui::PromptButton::Ok);
        TfmMain window(f->dm(), {false, false, m_ini});
        window.databaseFiles()->saveArchiveDialog = [&](QWidget *, const QString &) {
            return path(QStringLiteral("mine.ldg"));
        };
        window.databaseFiles()->openArchiveDialog = [&](QWidget *, const QString &) {
            return path(QStringLiteral("mine.ldg"));
        };
        window.databaseFiles()->selectFolderDialog =
            [&](QWidget *, const QString &) -> std::optional<QString> { return second; };
        QVERIFY(backup(window));
        // Taken once and used after both reconnects, so the test also relies on the view keeping
        // the same header object while the data under it is closed and opened.
        QHeaderView *header = window.journalGrid()->view()->header();
        const ui::DatasetModel &model = *window.journalGrid()->model();
        const int in = model.columnOf(QStringLiteral("IN"));
        const int comment = model.columnOf(QStringLiteral("MEMO"));
        // An index of -1 would mean the field is missing, and a column already at 0 would not be a
        // telling subject for the move to the front below.
        QVERIFY(in > 0 && comment > 0);
        header->resizeSection(in, 173);
        // The flag is flipped and not set, so the layout differs from the default whichever way
        // the column starts out.
        header->setSectionHidden(comment, !header->isSectionHidden(comment));
        header->moveSection(header->visualIndex(in), 0);
        // Puts each column into one string of index, hidden flag, width and visual position. A
        // visible column 4, made 173 wide and moved to the front, reads "4:0:173:0". A hidden
        // column gets width 0, so that only its flag and its place are compared.
        const auto shape = [header] {
            QStringList columns;
            for (int column = 0; column < header->count(); ++column)
                columns << QStringLiteral("%1:%2:%3:%4")
                               .arg(column)
                               .arg(header->isSectionHidden(column))
                               .arg(header->isSectionHidden(column) ? 0 : header->sectionSize(column))
                               .arg(header->visualIndex(column));
            return columns;
        };
        const QStringList left = shape();

        QVERIFY(restore(window));
        QCOMPARE(prompt.last().text, tx::lg_RestoreComlete());
        QCOMPARE(shape(), left);

        QVERIFY(
            fileCommand(window, {QStringLiteral("База данных"), QStringLiteral("Подключить базу данных")}));
        // Confirms that the folder really changed; without it an unchanged layout would also be
        // the result of a switch that never took place.
        QVERIFY(dbfiles::sameFolder(f->dm().DataPath, second));
        QCOMPARE(shape(), left);
    }

    // Cancels first a backup and then a restore while their wait windows are up, and checks that
    // each leaves its folder exactly as it was, down to hidden files.
    void cancelMidwayChangesNothingAndSaysSo()
    {
        addRows(2);
        // A book of some megabytes: the copy takes several steps, so
        // "Отмена" comes while it runs.
        f->exec(QStringLiteral("INSERT INTO \"Period\" (\"Period_Name\", \"Memo\") WITH RECURSIVE n(i) AS "
                               "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                               "SELECT 'p' || i, hex(randomblob(500)) FROM n"));
        // The insert above makes 3000 rows, each with 500 random bytes written as 1000 hexadecimal
        // characters, so the book grows by about 3 MB.
        f->reloadAll();
        ui::ScriptedPrompt prompt;
        TfmMain window(f->dm(), {false, false, m_ini});
        // Both dialogs capture this variable by reference, so assigning a new path later redirects
        // the next backup or restore without touching the hooks.
        QString archive = path(QStringLiteral("whole.ldg"));
        window.databaseFiles()->saveArchiveDialog = [&](QWidget *, const QString &) { return archive; };
        window.databaseFiles()->openArchiveDialog = [&](QWidget *, const QString &) { return archive; };
        // This first backup runs to its end and gives a complete archive, which the cancelled
        // restore further down needs as its source.
        QVERIFY(backup(window));
        QVERIFY(QFileInfo::exists(archive));

        archive = path(QStringLiteral("cut.ldg"));
        prompt.clear();
        // While it runs, the folder it writes to is noted for the next start.
        QString noted;
        // The lambda runs inside the backup, just before the press of the button. It reads through
        // a new IniFile, so it sees what the window has already written to the settings file and
        // not a copy held in memory.
        cancelTheWaitOnceShown([&] {
            noted = ini::IniFile(m_ini).readString(QStringLiteral("TfmMain"),
                                                   QStringLiteral("BackupFolderInUse"), QString());
        });
        QVERIFY(backup(window));
        QVERIFY(anyRequestSays(prompt, QStringLiteral("Копирование в архив прервано.\n") +
                                           tx::lg_ArchiveNotCreate()));
        // Neither the target nor a temporary file beside it may remain. The listing below asks for
        // hidden entries as well, so a leftover whose name begins with a dot would also fail it.
        QVERIFY(!QFileInfo::exists(archive));
        // The settings file beside them, without the note of a backup at work.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("Ledgora.ini"), QStringLiteral("whole.ldg")}));
        QVERIFY(dbfiles::sameFolder(noted, m_dir->path()));
        QVERIFY(
            !ini::IniFile(m_ini).valueExists(QStringLiteral("TfmMain"), QStringLiteral("BackupFolderInUse")));
        QVERIFY(f->dm().Table_NOP->isActive());

        // The third row exists only in the current book, since whole.ldg was written with two.
        // After the cancelled restore a count of 3 therefore means the data was kept, and 2 would
        // mean the archive had gone in.
        addRows(1);
        archive = path(QStringLiteral("whole.ldg"));
        const QStringList folder =
            QDir(f->folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        prompt.clear();
        // The Ok is for the warning that comes before the work; the cancel armed below is for the
        // wait window that follows it.
        prompt.answer(ui::PromptButton::Ok);
        cancelTheWaitOnceShown();
        QVERIFY(restore(window));
        QVERIFY(anyRequestSays(
            prompt, QStringLiteral("Восстановление из архива прервано.\nТекущие данные не изменены.")));
        QCOMPARE(rows(), 3);
        QVERIFY(f->dm().Table_NOP->isActive());
        QCOMPARE(QDir(f->folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), folder);
    }

    void backupNeverTakesTheBooksPlace_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("the book") << QStringLiteral("ledgora.sqlite");
        // The marker is filled with the data folder's own name, so for a folder /tmp/abc the
        // target becomes /tmp/abc/../abc/ledgora.sqlite. That is the same file under a different
        // text, which a plain comparison of strings would miss.
        QTest::newRow("another spelling") << QStringLiteral("../%1/ledgora.sqlite");
        QTest::newRow("its journal") << QStringLiteral("ledgora.sqlite-journal");
        QTest::newRow("a link to it") << QStringLiteral("link");
    }
    void backupNeverTakesTheBooksPlace()
    {
        QFETCH(QString, name);
        addRows(2);
        const QString book = QDir(f->folder()).filePath(QStringLiteral("ledgora.sqlite"));
        // Only the row with the marker is changed here; the other names have no place for the
        // argument and come back as they are.
        QString target = QDir(f->folder()).filePath(name.arg(QDir(f->folder()).dirName()));
        // The link lies outside the data folder and has an archive's extension, so nothing in its
        // path points to the book; only following the link shows where the archive would be
        // written.
        if (name == QLatin1String("link")) {
            target = path(QStringLiteral("link.ldg"));
            QVERIFY(QFile::link(book, target));
        }
        ui::ScriptedPrompt prompt;
        TfmMain window(f->dm(), {false, false, m_ini});
        window.databaseFiles()->saveArchiveDialog = [&](QWidget *, const QString &) { return target; };
        QVERIFY(backup(window));
        QVERIFY(prompt.last().text.startsWith(tx::lg_ArchiveNotCreate()));
        QVERIFY(prompt.last().text.contains(QStringLiteral("на место файла базы данных")));
        // An SQLite file begins with this text and a zip does not, so the check fails if an
        // archive was written over the book.
        QVERIFY(readFile(book).startsWith("SQLite format 3"));
        QVERIFY(f->dm().Table_NOP->isActive());
        QCOMPARE(rows(), 2);
    }

    void restoreOfWhatIsNoBookKeepsTheBook_data()
    {
        // The first column holds SQL to run on the other book, except in the last row, where the
        // plain word "damage" sends the test to the branch that overwrites bytes. The second is a
        // part of the reason the user has to be shown.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("says");
        // An exchange buffer is a "ledgora.sqlite" too, without the settings.
        QTest::newRow("no settings") << QStringLiteral("DROP TABLE \"Family\"")
                                     << QStringLiteral("нет резервной копии данных: нет таблицы \"Family\"");
        QTest::newRow("no rates") << QStringLiteral("DROP TABLE \"Curs\"")
                                  << QStringLiteral("нет резервной копии данных: нет таблицы \"Curs\"");
        // Passes every check and fails as it opens: the book it replaced comes back.
        QTest::newRow("fails to open")
            << QStringLiteral("CREATE TRIGGER \"stop\" BEFORE UPDATE ON \"Schet\" "
                              "BEGIN SELECT RAISE(ABORT, 'счета не меняются'); END")
            << QStringLiteral("счета не меняются");
        // Connects and upgrades, but its operations table lacks fields: the
        // tables do not open, so it is no restored book the window can show.
        QTest::newRow("tables do not open")
            << operationsTableWithoutFields() << QStringLiteral("Ошибка открытия файла данных!.. [NOpM]");
        // The engine's English ("database disk image is malformed") is said in Russian.
        QTest::newRow("damaged file") << QStringLiteral("damage") << QStringLiteral("поврежд");
    }
    // Each row spoils a separate book, packs it as an archive and tries to restore it. Whatever
    // stage the restore reaches, the result must be the same: a refusal with its reason, the old 3
    // rows, open tables and no working files left behind.
    void restoreOfWhatIsNoBookKeepsTheBook()
    {
        QFETCH(QString, change);
        QFETCH(QString, says);
        addRows(3);
        const QString other = path(QStringLiteral("other"));
        fixtures::makeDataFolder(other);
        if (change == QLatin1String("damage")) {
            // Pages of the tables overwritten: the file opens, its data is garbage.
            QFile file(QDir(other).filePath(QStringLiteral("ledgora.sqlite")));
            QVERIFY(file.open(QIODevice::ReadWrite));
            // The first 4096 bytes stay as they are, among them SQLite's 100-byte file header, and
            // the rest is filled to the old end. A file of 40960 bytes gets 36864 bytes of filler
            // and keeps its size. The file is closed at the end of this branch, before it is
            // zipped.
            QVERIFY(file.seek(4096));
            file.write(QByteArray(int(file.size() - 4096), '\xa5'));
        } else {
            // The handle lives only for this statement, so the test no longer holds the other book
            // when its file goes into the archive.
            fixtures::openDataFolder(other)->exec(change);
        }
        archive::writeZip(
            path(QStringLiteral("other.ldg")),
            {{QStringLiteral("ledgora.sqlite"), QDir(other).filePath(QStringLiteral("ledgora.sqlite"))}});
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Ok);
        TfmMain window(f->dm(), {false, false, m_ini});
        window.databaseFiles()->openArchiveDialog = [&](QWidget *, const QString &) {
            return path(QStringLiteral("other.ldg"));
        };
        QVERIFY(restore(window));
        QVERIFY(prompt.last().text.startsWith(restoreRefused()));
        QVERIFY2(prompt.last().text.contains(says), qPrintable(prompt.last().text));
        // The engine's own English wording must not reach the user in any of the rows, not just in
        // that of the damaged file.
        QVERIFY2(!prompt.last().text.contains(QStringLiteral("malformed")) &&
                     !prompt.last().text.contains(QStringLiteral("database")),
                 qPrintable(prompt.last().text));
        QVERIFY(f->dm().isConnected());
        QVERIFY(f->dm().Table_NOP->isActive());
        QCOMPARE(rows(), 3);
        // The restore works with a kept copy of the old file and a staging folder, both inside the
        // data folder. After a refusal both must be gone, even in the rows where the new book had
        // already been put in place and was taken back.
        QVERIFY(!QFileInfo::exists(QDir(f->folder()).filePath(dbfiles::RestoreJob::previousFileName())));
        QVERIFY(!QFileInfo::exists(QDir(f->folder()).filePath(dbfiles::RestoreJob::stagingFolderName())));
    }

    // The archive is a valid zip, but it holds only Family.DB and no ledgora.sqlite, so the
    // refusal has to come from looking at its contents. The message tells the user that an old
    // version made it.
    void refusedRestoreKeepsTheDataInUse()
    {
        addRows(2);
        writeFile(path(QStringLiteral("Family.DB")), "paradox");
        archive::writeZip(path(QStringLiteral("old.ldg")),
                          {{QStringLiteral("Family.DB"), path(QStringLiteral("Family.DB"))}});
        // Read after the rows were added, for a comparison byte by byte at the end. That is
        // stricter than the row count: a book rewritten with the same rows could still differ.
        const QByteArray before = readFile(QDir(f->folder()).filePath(QStringLiteral("ledgora.sqlite")));
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Ok);
        TfmMain window(f->dm(), {false, false, m_ini});
        window.databaseFiles()->openArchiveDialog = [&](QWidget *, const QString &) {
            return path(QStringLiteral("old.ldg"));
        };
        QVERIFY(restore(window));
        QVERIFY(prompt.last().text.startsWith(restoreRefused()));
        QVERIFY(prompt.last().text.contains(QStringLiteral("старой версией")));
        QVERIFY(!anyRequestSays(prompt, tx::lg_RestoreComlete()));
        QVERIFY(f->dm().Table_NOP->isActive());
        QCOMPARE(rows(), 2);
        QCOMPARE(readFile(QDir(f->folder()).filePath(QStringLiteral("ledgora.sqlite"))), before);
    }

    // The charts' run is the command after which the restore used to be
    // refused: a restore works after it, and after a second run as well.
    void restoreAfterTheChartsRun()
    {
        addRows(3);
        TSQLM sqlm(&f->database());
        ui::ScriptedPrompt prompt;
        TfmMain window(f->dm(), {false, false, m_ini});
        window.databaseFiles()->saveArchiveDialog = [&](QWidget *, const QString &) {
            return path(QStringLiteral("mine.ldg"));
        };
        window.databaseFiles()->openArchiveDialog = [&](QWidget *, const QString &) {
            return path(QStringLiteral("mine.ldg"));
        };
        QVERIFY(backup(window));
        QCOMPARE(prompt.last().text, tx::lg_CopyToArchiveComplete());
        auto *charts = window.findChild<MainCharts *>();
        QVERIFY(charts);
        // Each round starts from 3 rows, goes to 5 and is restored to 3, so the second round
        // repeats the first from the same state and shows that one restore does not stand in the
        // way of the next.
        for (int round = 0; round < 2; ++round) {
            addRows(2);
            window.setActiveTab(mainrules::MainTab::Charts);
            charts->RunDiagrammExecute();
            prompt.clear();
            prompt.answer(ui::PromptButton::Ok);
            QVERIFY(restore(window));
            QCOMPARE(prompt.last().text, tx::lg_RestoreComlete());
            QCOMPARE(rows(), 3);
            QVERIFY(QFileInfo::exists(lockFile()));
            QVERIFY(f->dm().Query1->isActive());
            // Leaves the charts and filters again on the connection the restore has just opened,
            // so the next round begins from another tab.
            window.setActiveTab(mainrules::MainTab::Summary);
            window.FilterChange();
        }
    }

    // A restore refused after the data was closed for it opens the same data
    // again: the folder's lock is held, the tables are open and the window
    // goes on working.
    void restoreRefusedAtTheSwapLeavesTheProgramWhole()
    {
        addRows(3);
        TSQLM sqlm(&f->database());
        // The archive is written directly, without the window, and holds 3 rows.
        dbfiles::writeBackup(f->database(), path(QStringLiteral("mine.ldg")));
        // The fourth row is in the book but not in the archive, so a count of 4 after the refusal
        // shows that the book's own data came back.
        addRows(1);
        // The old file cannot be kept aside under its second name: the swap
        // is refused after the data was closed.
        QVERIFY(QDir(f->folder()).mkpath(dbfiles::RestoreJob::previousFileName() + QStringLiteral("/x")));
        // The folder created above has a child, so it can neither be replaced by renaming a file
        // onto it nor be removed as an empty folder.
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Ok);
        TfmMain window(f->dm(), {false, false, m_ini});
        window.databaseFiles()->openArchiveDialog = [&](QWidget *, const QString &) {
            return path(QStringLiteral("mine.ldg"));
        };
        auto *charts = window.findChild<MainCharts *>();
        QVERIFY(charts);
        window.setActiveTab(mainrules::MainTab::Charts);
        charts->RunDiagrammExecute();
        QVERIFY(restore(window));
        QVERIFY(prompt.last().text.startsWith(restoreRefused()));
        QVERIFY(!anyRequestSays(prompt, tx::lg_RestoreComlete()));
        QCOMPARE(rows(), 4);
        QVERIFY(f->dm().isConnected());
        QVERIFY(QFileInfo::exists(lockFile()));
        QVERIFY(f->dm().Query1->isActive());
        // Goes through several tabs because each visit makes the window work on the reopened data;
        // a query still tied to the closed connection would come to light here.
        for (mainrules::MainTab tab :
             {mainrules::MainTab::Charts, mainrules::MainTab::Expense, mainrules::MainTab::Summary}) {
            window.setActiveTab(tab);
            window.FilterChange();
        }
        // The charts read the data anew, their list of articles too.
        window.setActiveTab(mainrules::MainTab::Charts);
        charts->RunDiagrammExecute();
        QVERIFY(f->dm().Query1->isActive());
    }

    void restoreOnlyMode_data()
    {
        QTest::addColumn<bool>("good");
        QTest::newRow("restored") << true;
        QTest::newRow("refused") << false;
    }
    // The window is started only to restore, with the data disconnected. The archive's book has 1
    // operation and the current one 4, so the count at the end tells which of them is in the
    // folder.
    void restoreOnlyMode()
    {
        QFETCH(bool, good);
        const QString other = path(QStringLiteral("other"));
        fixtures::makeDataFolder(other);
        {
            // The inner block ends the handle's life once the archive is written, so the other
            // book is not kept open through the rest of the test.
            const auto database = fixtures::openDataFolder(other);
            database->exec(QStringLiteral("INSERT INTO \"NOpM\" (\"ID_NOP\", \"OUT\", \"Valuta\", \"Schet\") "
                                          "VALUES (2, 7, 1, 1)"));
            dbfiles::writeBackup(*database, path(QStringLiteral("good.ldg")));
        }
        writeFile(path(QStringLiteral("bad.ldg")), "not a zip");
        addRows(4);
        f->dm().disconnect(); // a restore-only start connects nothing
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Ok);
        const QString archive = path(good ? QStringLiteral("good.ldg") : QStringLiteral("bad.ldg"));
        {
            // The archive dialog is handed over at construction and not set as a hook afterwards,
            // because no menu command starts this restore: the window does it by itself. The inner
            // block destroys the window before the results are read.
            TfmMain window(f->dm(),
                           {true, false, m_ini, [&](QWidget *, const QString &) { return archive; }});
            QVERIFY(window.restoreOnly());
        }
        QVERIFY(!f->dm().isConnected());
        // The data module must still be disconnected at this point, so the rows are counted
        // through a separate handle on the folder.
        QCOMPARE(fixtures::openDataFolder(f->folder())
                     ->scalar(QStringLiteral("SELECT count(*) FROM \"NOpM\""))
                     .toInt(),
                 good ? 1 : 4);
        if (good) {
            // With nothing connected, the success message has a second line about restarting the
            // program, which a restore from the menu does not show.
            QCOMPARE(prompt.last().text,
                     tx::lg_RestoreComlete() + QStringLiteral("\n ") + tx::lg_RebootApp());
        } else {
            QVERIFY(prompt.last().text.startsWith(restoreRefused()));
            QVERIFY(!anyRequestSays(prompt, tx::lg_RestoreComlete()));
        }
        // Puts back the connection the fixture began with, so that its teardown meets the same
        // state as after the other tests.
        f->dm().connect(f->folder());
    }

    // Four archives dated 1 to 4 January 2020 lie in the folder before the run. The new one is
    // dated today; those of the 3rd and 4th stay and those of the 1st and 2nd are deleted.
    void automaticBackupKeepsTheNewest()
    {
        const QString folder = path(QStringLiteral("auto"));
        QDir().mkpath(folder);
        setSettings(QStringLiteral("PATH_Autosave"), folder);
        setSettings(QStringLiteral("A1"), QStringLiteral("Семья"));
        setSettings(QStringLiteral("P6"), 2);
        for (int day = 1; day <= 4; ++day)
            writeFile(dbfiles::automaticArchivePath(folder, QStringLiteral("Семья"), tx::lg_Del(),
                                                    QDate(2020, 1, day)),
                      "old");
        writeFile(QDir(folder).filePath(QStringLiteral("архив от 2020-01-01.ldg")), "the user's");
        // Gives the bare file name for a day in January 2020, since the folder listing below has
        // no paths. It is built by the same rule as the files themselves, so the test does not
        // spell the pattern out.
        const auto oldName = [&](int day) {
            return QFileInfo(dbfiles::automaticArchivePath(folder, QStringLiteral("Семья"), tx::lg_Del(),
                                                           QDate(2020, 1, day)))
                .fileName();
        };
        ui::ScriptedPrompt prompt;
        TfmMain window(f->dm(), {false, false, m_ini});
        // Two old ones stay beside the new one.
        QVERIFY(window.BackupToArchive(false));
        // A successful automatic backup asks nothing and reports nothing; its result is known only
        // from the return value and LastArchiveName.
        QCOMPARE(prompt.count(), 0);
        const QString fresh = dbfiles::automaticArchivePath(folder, QStringLiteral("Семья"), tx::lg_Del(),
                                                            QDate::currentDate());
        QCOMPARE(window.databaseFiles()->LastArchiveName, fresh);
        // The whole listing is compared, sorted by name, so the expected list must keep that
        // order. The file the user named himself has the same extension but not the automatic
        // pattern, and pruning has to pass it by.
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
                 (QStringList{oldName(3), oldName(4), QFileInfo(fresh).fileName(),
                              QStringLiteral("архив от 2020-01-01.ldg")}));
        // The caller (the close) finds the tables closed.
        QVERIFY(!f->dm().Table_NOP->isActive());
    }

    void automaticBackupWithoutAFolderGoesToTheHomesAutoSave()
    {
        setSettings(QStringLiteral("PATH_Autosave"), QString());
        setSettings(QStringLiteral("A1"), QStringLiteral("Семья"));
        ui::ScriptedPrompt prompt;
        TfmMain window(f->dm(), {false, false, m_ini});
        QVERIFY(window.BackupToArchive(false));
        // LastArchiveName holds the full path, so its directory can be taken from it and compared
        // as a folder and not as text.
        QVERIFY(dbfiles::sameFolder(QFileInfo(window.databaseFiles()->LastArchiveName).absolutePath(),
                                    AppPaths::autoSaveDir()));
        QVERIFY(QFileInfo::exists(window.databaseFiles()->LastArchiveName));
    }

    // The home's backup folder turned into a link: no archive goes through
    // it and no old archive there is pruned.
    void automaticBackupThroughALinkIsRefused()
    {
        setSettings(QStringLiteral("PATH_Autosave"), QString());
        setSettings(QStringLiteral("A1"), QStringLiteral("Семья"));
        setSettings(QStringLiteral("P6"), 1);
        const QString elsewhere = path(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        const QString old = QDir(elsewhere).filePath(dbfiles::automaticArchivePath(
            elsewhere, QStringLiteral("Семья"), tx::lg_Del(), QDate(2020, 1, 1)));
        writeFile(old, "an old archive");
        // A link can be created only under a name that is free, so the real backup folder is
        // removed first.
        QDir(AppPaths::autoSaveDir()).removeRecursively();
        QVERIFY(QFile::link(elsewhere, AppPaths::autoSaveDir()));
        ui::ScriptedPrompt prompt;
        TfmMain window(f->dm(), {false, false, m_ini});
        QVERIFY(!window.BackupToArchive(false));
        QVERIFY(prompt.last().text.contains(homelinks::refusalText(AppPaths::autoSaveDir())));
        // The listing covers hidden files too: the old archive must be there and nothing beside
        // it, which rules out both a new archive and a partly written one.
        QCOMPARE(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QFileInfo(old).fileName()});
        // Removes the link itself and not the folder it points to, so the home no longer leads
        // into this test's scratch directory.
        QVERIFY(QFile::remove(AppPaths::autoSaveDir()));
    }

    void automaticBackupIntoAFolderThatCannotBeMade()
    {
        // A plain file stands where the parent folder would have to be, so the folder below it
        // cannot be created whatever rights the test runs with.
        writeFile(path(QStringLiteral("a-file")), "x");
        setSettings(QStringLiteral("PATH_Autosave"), path(QStringLiteral("a-file/AutoSave")));
        ui::ScriptedPrompt prompt;
        TfmMain window(f->dm(), {false, false, m_ini});
        QVERIFY(!window.BackupToArchive(false));
        // Both messages come in a single box: it opens with the failed folder and closes with the
        // archive that was not made, and the text between them is left open.
        QCOMPARE(prompt.count(), 1);
        QVERIFY(prompt.last().text.startsWith(tx::lg_ErrorDirCreate()));
        QVERIFY(prompt.last().text.endsWith(tx::lg_ArchiveNotCreate()));
    }

    // Walks through the ways of changing the book in turn: a folder without data, a good one, the
    // current one again, a return through the recent list, and a recent folder that has been
    // deleted.
    void switchingFolders()
    {
        const QString first = f->folder();
        const QString second = path(QStringLiteral("second"));
        fixtures::makeDataFolder(second);
        const QString empty = path(QStringLiteral("empty"));
        QDir().mkpath(empty);
        ui::ScriptedPrompt prompt;
        TfmMain window(f->dm(), {false, false, m_ini});
        DatabaseFiles &files = *window.databaseFiles();

        // One menu command uses up both entries: the empty folder brings a warning and the dialog
        // is asked again, which then gives the second folder. Its trailing slash must not get into
        // the recent list, where the path is expected without it.
        QStringList offered{empty, second + QLatin1Char('/')};
        files.selectFolderDialog = [&](QWidget *, const QString &) -> std::optional<QString> {
            // No value means that the user cancelled the dialog, so an extra request for a folder
            // ends the command quietly and does not take from an empty list.
            if (offered.isEmpty())
                return std::nullopt;
            return offered.takeFirst();
        };
        QVERIFY(
            fileCommand(window, {QStringLiteral("База данных"), QStringLiteral("Подключить базу данных")}));
        QCOMPARE(prompt.requests().first().text, tx::lg_WarnDataFind());
        QCOMPARE(prompt.last().text, tx::lg_ConnectComplete());
        QVERIFY(dbfiles::sameFolder(f->dm().DataPath, second));
        QVERIFY(f->dm().Table_NOP->isActive());
        // The list has four places, with empty strings in the unused ones. The folder left behind
        // comes first and the new one second, and only the menu items of filled places are
        // visible.
        QCOMPARE(files.recentBases(), (QStringList{first, second, QString(), QString()}));
        QVERIFY(dbfiles::sameFolder(
            ini::IniFile(m_ini).readString(QStringLiteral("DM"), QStringLiteral("DIRDATA")), second));
        QVERIFY(files.recentItems().at(0)->isVisible());
        QVERIFY(files.recentItems().at(1)->isVisible());
        QVERIFY(!files.recentItems().at(2)->isVisible());
        QCOMPARE(files.recentItems().at(1)->text(), tx::lg_Base() + second);

        // The current folder again changes nothing.
        prompt.clear();
        offered = {second};
        QVERIFY(
            fileCommand(window, {QStringLiteral("База данных"), QStringLiteral("Подключить базу данных")}));
        // Not even the notice of a completed connection appears, since the folder picked is the
        // one already in use.
        QCOMPARE(prompt.count(), 0);

        // Back through the recent list.
        files.recentItems().at(0)->trigger();
        QVERIFY(dbfiles::sameFolder(f->dm().DataPath, first));
        // Going back to a listed folder neither moves it nor adds it again: the order is still
        // first, second.
        QCOMPARE(files.recentBases(), (QStringList{first, second, QString(), QString()}));

        // A recent folder that is gone is named, and nothing switches.
        QVERIFY(QDir(second).removeRecursively());
        prompt.clear();
        files.recentItems().at(1)->trigger();
        QCOMPARE(prompt.last().text, tx::lg_Dir() + QStringLiteral("\n [") + second + QStringLiteral("]\n") +
                                         tx::lg_NotFindDir());
        QVERIFY(dbfiles::sameFolder(f->dm().DataPath, first));
    }

    // A new book from the wizard: the journal keeps its captions, already
    // while the notice of the new book shows.
    void newDatabaseKeepsTheJournalsCaptions()
    {
        const QString target = path(QStringLiteral("new"));
        TfmMain window(f->dm(), {false, false, m_ini});
        wireLedgerCommands(window, f->dm()); // as the program's start does
        DatabaseFiles &files = *window.databaseFiles();
        // The proxy and the column number are fetched once, before the switch, and used after it,
        // so the journal has to keep its models and only load other data into them.
        ui::GroupingProxyModel *shown = window.journalGrid()->proxy();
        const int in = window.journalGrid()->model()->columnOf(QStringLiteral("IN"));
        QStringList changed;
        // Records the caption as it reads at the moment of each signal, so the test can tell a
        // header that was informed from one whose text merely happens to be right when asked.
        connect(shown, &QAbstractItemModel::headerDataChanged, this,
                [&] { changed << shown->headerData(in, Qt::Horizontal).toString(); });
        CaptionAtPrompt prompt([&] { return shown->headerData(in, Qt::Horizontal).toString(); });
        // Does the work of the wizard without showing it: the book is created and the data module
        // already switched when the hook returns. What is left to the window is to show the new
        // book and to report it.
        files.newDataBaseDialog = [&](QWidget *) -> std::optional<QString> {
            NewDataBaseRules::createAndSwitch(f->dm(), target, {});
            return target;
        };
        QVERIFY(fileCommand(window, {QStringLiteral("База данных"), QStringLiteral("Создать новую базу!")}));
        QCOMPARE(prompt.count(), 1);
        QCOMPARE(prompt.last().text, tx::lg_CreateComplete());
        // The list must hold exactly one caption, so this checks both that a single box came and
        // that the column was already named while it was showing.
        QCOMPARE(prompt.captions, QStringList{tx::lg_IN()});
        QVERIFY(dbfiles::sameFolder(f->dm().DataPath, target));
        // The header was told of the captions it shows.
        QVERIFY(changed.contains(tx::lg_IN()));
        QCOMPARE(shown->headerData(in, Qt::Horizontal).toString(), tx::lg_IN());

        // The database list names the book left and the new one, each
        // once: "Основная база" pointed at the new folder and the old one
        // was nowhere.
        BaseManagerRules list(AppPaths::home());
        // The list is read from the home folder through an object of its own, so what counts is
        // what the switch stored there and not what the window remembers.
        db::Table &entries = list.table();
        const int name = entries.fieldByName(QStringLiteral("Name_base")).index();
        const int folder = entries.fieldByName(QStringLiteral("Path_base")).index();
        // Entries are counted and not just looked up, because a folder listed twice is as wrong as
        // one that is missing. The fixture's folder() still names the book that was left.
        int left = 0;
        int made = 0;
        for (int row = 0; row < entries.recordCount(); ++row) {
            const QString entry = entries.valueAt(row, folder).toString();
            left += dbfiles::sameFolder(entry, f->folder()) ? 1 : 0;
            if (dbfiles::sameFolder(entry, target)) {
                ++made;
                // The entry is named after the last part of the new folder's path.
                QCOMPARE(entries.valueAt(row, name).toString(), QStringLiteral("new"));
            }
        }
        QCOMPARE(left, 1);
        QCOMPARE(made, 1);
    }

    // Another folder is another book: its own password is asked before it
    // is used, and a refusal leaves the book in use as it was.
    void aFolderSwitchedToAsksForItsPassword()
    {
        const QString first = f->folder();
        const QString second = path(QStringLiteral("second"));
        fixtures::makeDataFolder(second);
        const QString hash = PasswordHash::hash(QStringLiteral("ключ 7"));
        fixtures::openDataFolder(second)->exec(QStringLiteral("UPDATE \"Family\" SET \"Password\" = ?"),
                                               {hash});
        ui::ScriptedPrompt prompt;
        TfmMain window(f->dm(), {false, false, m_ini});
        DatabaseFiles &files = *window.databaseFiles();
        QStringList asked;
        bool letIn = false;
        // Takes the place of the password window: it notes the stored hash it was given, which
        // shows whose password is asked for, and lets the test decide whether the user gets in.
        files.passwordDialog = [&](QWidget *, const QString &stored) {
            asked << stored;
            return letIn;
        };
        // With a folder pending, the command goes straight to it and shows no folder dialog, so
        // that hook is not replaced here.
        files.PendingDataFolder = second;
        QVERIFY(!files.AChangeDirExecute(false));
        QCOMPARE(asked, QStringList{hash});
        // A refused password ends the command without any message box; false is the only sign of
        // it.
        QCOMPARE(prompt.count(), 0);
        QVERIFY(dbfiles::sameFolder(f->dm().DataPath, first));
        QVERIFY(f->dm().Table_NOP->isActive());
        // The settings file must not name the refused folder, as it does after a completed switch.
        QVERIFY(!dbfiles::sameFolder(
            ini::IniFile(m_ini).readString(QStringLiteral("DM"), QStringLiteral("DIRDATA")), second));

        // The folder is not set again: the second run has to find it still pending after the
        // refusal.
        letIn = true;
        QVERIFY(files.AChangeDirExecute(false));
        QCOMPARE(asked.size(), 2);
        QCOMPARE(prompt.last().text, tx::lg_ConnectComplete());
        QVERIFY(dbfiles::sameFolder(f->dm().DataPath, second));
        QVERIFY(f->dm().Table_NOP->isActive());
    }

    // A folder whose tables do not open is not switched to: the reason is
    // shown and the book in use stays open, not a window on closed tables
    // that said "connected".
    void aFolderWhoseTablesDoNotOpenIsNotTaken()
    {
        addRows(2);
        const QString first = f->folder();
        const QString second = path(QStringLiteral("second"));
        fixtures::makeDataFolder(second);
        fixtures::openDataFolder(second)->exec(operationsTableWithoutFields());
        ui::ScriptedPrompt prompt;
        TfmMain window(f->dm(), {false, false, m_ini});
        DatabaseFiles &files = *window.databaseFiles();
        // The folder is named directly, as in the password test, so the only boxes are those of
        // the switch itself.
        files.PendingDataFolder = second;
        QVERIFY(!files.AChangeDirExecute(false));
        QVERIFY(!anyRequestSays(prompt, tx::lg_ConnectComplete()));
        // The box has to begin with the failure and name the table concerned in brackets.
        QVERIFY2(prompt.last().text.startsWith(QStringLiteral("Ошибка открытия файла данных!.. [NOpM]")),
                 qPrintable(prompt.last().text));
        QVERIFY(dbfiles::sameFolder(f->dm().DataPath, first));
        QVERIFY(f->dm().Table_NOP->isActive());
        QCOMPARE(rows(), 2);
        QVERIFY(!dbfiles::sameFolder(
            ini::IniFile(m_ini).readString(QStringLiteral("DM"), QStringLiteral("DIRDATA")), second));
    }

    // A restored book is guarded by its own password, asked before it takes
    // the place of the data: a refusal leaves the book in use as it was.
    void aRestoredBookAsksForItsPassword()
    {
        // The two books differ in every way checked below: the current one has 3 operations and no
        // password, the archived one has no operations and a password.
        addRows(3);
        const QString other = path(QStringLiteral("other"));
        fixtures::makeDataFolder(other);
        const QString hash = PasswordHash::hash(QStringLiteral("ключ 7"));
        {
            auto book = fixtures::openDataFolder(other);
            book->exec(QStringLiteral("UPDATE \"Family\" SET \"Password\" = ?"), {hash});
        }
        archive::writeZip(
            path(QStringLiteral("other.ldg")),
            {{QStringLiteral("ledgora.sqlite"), QDir(other).filePath(QStringLiteral("ledgora.sqlite"))}});
        const QString dataFile = QDir(f->folder()).filePath(QStringLiteral("ledgora.sqlite"));
        ui::ScriptedPrompt prompt;
        TfmMain window(f->dm(), {false, false, m_ini});
        DatabaseFiles &files = *window.databaseFiles();
        files.openArchiveDialog = [&](QWidget *, const QString &) {
            return path(QStringLiteral("other.ldg"));
        };
        QStringList asked;
        QList<int> rowsWhenAsked;
        bool letIn = false;
        // The row count is taken from inside the dialog, while the restore waits for the answer.
        // It reads the book in use, so it gives 3 only if that book is still connected and not yet
        // replaced.
        files.passwordDialog = [&](QWidget *, const QString &stored) {
            asked << stored;
            rowsWhenAsked << rows();
            return letIn;
        };

        prompt.answer(ui::PromptButton::Ok);
        QVERIFY(restore(window));
        QCOMPARE(asked, QStringList{hash});
        QVERIFY(prompt.last().text.startsWith(restoreRefused()));
        QVERIFY2(prompt.last().text.contains(QStringLiteral("пароль")), qPrintable(prompt.last().text));
        QVERIFY(f->dm().isConnected());
        QVERIFY(f->dm().Table_NOP->isActive());
        QCOMPARE(rows(), 3);
        // A book without a password is the original one; the archived hash here would mean the
        // refused book had been left in place.
        QVERIFY(PasswordHash::isNone(
            f->scalar(QStringLiteral("SELECT \"Password\" FROM \"Family\"")).toString()));
        QVERIFY(!QFileInfo::exists(QDir(f->folder()).filePath(dbfiles::RestoreJob::previousFileName())));
        QVERIFY(!QFileInfo::exists(QDir(f->folder()).filePath(dbfiles::RestoreJob::stagingFolderName())));
        QVERIFY(QFileInfo(dataFile).isFile());

        letIn = true;
        prompt.clear();
        prompt.answer(ui::PromptButton::Ok);
        QVERIFY(restore(window));
        QCOMPARE(asked.size(), 2);
        // Asked while the data in use was still whole and in its place.
        QCOMPARE(rowsWhenAsked, (QList<int>{3, 3}));
        QCOMPARE(prompt.last().text, tx::lg_RestoreComlete());
        // The restored book has no operations, so 0 together with its own hash shows that the
        // archive's data is now in use.
        QCOMPARE(rows(), 0);
        QCOMPARE(f->scalar(QStringLiteral("SELECT \"Password\" FROM \"Family\"")).toString(), hash);
    }

    void pendingFolderWithoutDataIsRefusedOnce()
    {
        const QString empty = path(QStringLiteral("empty"));
        QDir().mkpath(empty);
        ui::ScriptedPrompt prompt;
        TfmMain window(f->dm(), {false, false, m_ini});
        window.databaseFiles()->PendingDataFolder = empty;
        QVERIFY(!window.databaseFiles()->AChangeDirExecute(false));
        // One warning and no more: a pending folder without data ends the command, whereas an
        // empty folder picked in the dialog, as in switchingFolders, leads to a second request.
        QCOMPARE(prompt.count(), 1);
        QCOMPARE(prompt.last().text, tx::lg_WarnDataFind());
        QVERIFY(f->dm().Table_NOP->isActive());
    }

    // The backup folder does not exist yet, so the command has to create it before it writes
    // today's archive. By the time the dialog gets the path, the archive must be finished.
    void ftpCommandHandsOverAFreshArchive()
    {
        setSettings(QStringLiteral("PATH_Autosave"), path(QStringLiteral("auto")));
        setSettings(QStringLiteral("A1"), QStringLiteral("Семья"));
        ui::ScriptedPrompt prompt;
        TfmMain window(f->dm(), {false, false, m_ini});
        QString handed;
        window.databaseFiles()->ftpDialog = [&](QWidget *, const QString &archive) { handed = archive; };
        QVERIFY(fileCommand(window, {QStringLiteral("Резервные копии"), QStringLiteral("Сохранить на FTP")}));
        QCOMPARE(handed, dbfiles::automaticArchivePath(path(QStringLiteral("auto")), QStringLiteral("Семья"),
                                                       tx::lg_Del(), QDate::currentDate()));
        QVERIFY(QFileInfo::exists(handed));
        // The command makes an automatic archive, but the user goes on working afterwards, so the
        // tables have to be open again.
        QVERIFY(f->dm().Table_NOP->isActive());
        QCOMPARE(prompt.count(), 0);
    }

    void saveDataReopensAndNamesTheRateSource()
    {
        TfmMain window(f->dm(), {false, false, m_ini});
        QCOMPARE(window.actions()[QStringLiteral("aGetCurrencyFromInet")]->text(),
                 QStringLiteral("Обновить курсы валют: ЦентроБанк России"));
        // The setting is changed while the window is already up, and the menu text is compared
        // again only after the save command has run, so the new source must show without a new
        // window.
        setSettings(QStringLiteral("BankCheck"), 1);
        window.actions()[QStringLiteral("aSaveData")]->trigger();
        QVERIFY(f->dm().Table_NOP->isActive());
        QVERIFY(window.findChild<QWidget *>(QStringLiteral("suiMSNPopForm")));
        QCOMPARE(window.actions()[QStringLiteral("aGetCurrencyFromInet")]->text(),
                 QStringLiteral("Обновить курсы валют: National Bank of Moldova"));
    }

    void launchersOfUnbuiltWindowsStayHiddenUntilWired()
    {
        TfmMain window(f->dm(), {false, false, m_ini});
        QVERIFY(window.actions()[QStringLiteral("aChengData")]->isVisible()); // its window exists
        QVERIFY(!window.actions()[QStringLiteral("aBankImportsXML")]->isVisible());
        // The statement import is also the partner's: without its switch in
        // the language file, wiring does not offer it.
        window.actions().wire(QStringLiteral("aBankImportsXML"), [] {});
        QVERIFY(!window.actions()[QStringLiteral("aBankImportsXML")]->isVisible());
    }
};

// The class with Q_OBJECT is defined in a source file and not in a header, so the code moc
// generates for it has to be included here, after the definition it refers to.
LEDGORA_TEST(TestDatabaseFiles)
#include "tst_databasefiles.moc"
