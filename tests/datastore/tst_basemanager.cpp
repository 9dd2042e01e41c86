// The database list in a real home: its creation with the first entry, the
// default entry, the show-at-start key, the delete rule, path normalisation,
// the data check of an entry's folder, and what happens to a list file that
// cannot be used (set aside intact, a fresh list made, never deleted).
#include "BaseManagerRules.h"
#include "DataFolderFixture.h"
#include "Database.h"
#include "IniFile.h"
#include "SchemaCatalogue.h"
#include "Table.h"
#include "TestRegistry.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds a new IniFile for each call, so a test sees what was saved to the file and not what the
// rules object holds in memory.
QString dm(const QString &home, const QString &key)
{
    return ini::IniFile(QDir(home).filePath(QStringLiteral("Ledgora.ini")))
        .readString(QStringLiteral("DM"), key);
}

// Replaces the whole settings file, written as UTF-8 because keys and values may be Cyrillic. A
// failed QVERIFY here marks the test as failed but returns only from this helper; the calling test
// goes on.
void writeIni(const QString &home, const QString &text)
{
    QFile file(QDir(home).filePath(QStringLiteral("Ledgora.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A missing file and an empty one both give an empty array, so comparisons also work for a file
// that may not exist.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString listFile(const QString &home)
{
    return QDir(home).filePath(QStringLiteral("baselist.sqlite"));
}

// A list of three entries: the first one made by creation, then two more.
void makeList(const QString &home)
{
    // Creation gives the first entry key 1, and the added ones get 2 and 3, which the tests use as
    // literals. The list is released when this object goes out of scope; while it lives, a second
    // BaseManagerRules for the same home throws.
    BaseManagerRules rules(home);
    rules.addEntry(QStringLiteral("Вторая"), QStringLiteral("/srv/second"));
    rules.addEntry(QStringLiteral("Третья"), QStringLiteral("/srv/third"));
}

// Finds set-aside lists by name. The pattern has no ending, so log files moved along with a list
// would be counted too.
QStringList setAsideFiles(const QString &home)
{
    return QDir(home).entryList({QStringLiteral("baselist.damaged-*")}, QDir::Files, QDir::Name);
}

} // namespace

// Each test works in a temporary home of its own, so lists and settings never mix between tests. A
// slot ending in _data supplies the rows for the slot of the same name, which Qt Test runs once
// per row. Tests that check what was stored let the first rules object go out of scope before they
// open the list again.
class TestBaseManager : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void creationMakesTheFirstEntry_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("expected"); // "<home>" stands for the home
        QTest::newRow("DIRDATA set") << QStringLiteral("[DM]\nDIRDATA=/srv/Книги дома\n")
                                     << QStringLiteral("/srv/Книги дома");
        QTest::newRow("DIRDATA missing")
            << QStringLiteral("[DM]\nRusCheck=OFF\n") << QStringLiteral("<home>/DATA");
        QTest::newRow("DIRDATA blank")
            << QStringLiteral("[DM]\nDIRDATA=  \n") << QStringLiteral("<home>/DATA");
        QTest::newRow("no settings file") << QString() << QStringLiteral("<home>/DATA");
    }
    void creationMakesTheFirstEntry()
    {
        QFETCH(QString, ini);
        QFETCH(QString, expected);
        QTemporaryDir home;
        // An empty text means that no settings file is written at all, which differs from a file
        // without the DIRDATA key.
        if (!ini.isEmpty())
            writeIni(home.path(), ini);
        // The home's path is known only at run time, so the data rows carry a placeholder that is
        // filled in here.
        expected.replace(QStringLiteral("<home>"), home.path());
        {
            // The block releases the list before the file is opened directly below.
            BaseManagerRules rules(home.path());
            QVERIFY(rules.setAsideFile().isEmpty());
            QCOMPARE(rules.entryCount(), 1);
            QCOMPARE(rules.currentId(), 1);
            QCOMPARE(rules.currentName(), QStringLiteral("Основная база"));
            QCOMPARE(rules.currentPath(), expected);
        }
        // The file is a list of the catalogue's layout, and stays as made.
        const auto database = db::Database::openFile(listFile(home.path()), datastore::baseListCatalogue());
        QCOMPARE(database->fieldCount(QStringLiteral("baselist")), 7);
        // The first entry leaves Def and Tag1 unset. The count is 1 only if both are NULL, not
        // empty text or zero.
        QCOMPARE(
            database
                ->scalar(QStringLiteral("SELECT count(*) FROM baselist WHERE Def IS NULL AND Tag1 IS NULL"))
                .toInt(),
            1);
    }

    void anEmptyFileBecomesTheList()
    {
        QTemporaryDir home;
        // A file of zero bytes is treated like a missing one: it is filled with the first entry
        // and not set aside as damaged.
        writeBytes(listFile(home.path()), QByteArray());
        BaseManagerRules rules(home.path());
        QVERIFY(rules.setAsideFile().isEmpty());
        QCOMPARE(rules.currentName(), QStringLiteral("Основная база"));
    }

    void baseDefSelectsTheEntry_data()
    {
        QTest::addColumn<QString>("baseDef");
        QTest::addColumn<QString>("selected");
        QTest::newRow("second") << QStringLiteral("2") << QStringLiteral("Вторая");
        QTest::newRow("third") << QStringLiteral("3") << QStringLiteral("Третья");
        // The list holds keys 1 to 3, so 17 matches nothing and the choice falls back to the first
        // entry. Text that is not a number and a missing key end the same way.
        QTest::newRow("deleted entry") << QStringLiteral("17") << QStringLiteral("Основная база");
        QTest::newRow("not a number") << QStringLiteral("два") << QStringLiteral("Основная база");
        QTest::newRow("missing") << QString() << QStringLiteral("Основная база");
    }
    void baseDefSelectsTheEntry()
    {
        QFETCH(QString, baseDef);
        QFETCH(QString, selected);
        QTemporaryDir home;
        makeList(home.path());
        // With no BaseDef to set, no settings file is written.
        if (!baseDef.isEmpty())
            writeIni(home.path(), QStringLiteral("[DM]\nBaseDef=%1\n").arg(baseDef));
        BaseManagerRules rules(home.path());
        QCOMPARE(rules.entryCount(), 3);
        QCOMPARE(rules.currentName(), selected);
    }

    void showAtStartIsWrittenAtOnceAndExactly()
    {
        QTemporaryDir home;
        // The value starts with a capital letter, while the rules write and recognise "менеджер"
        // in lower case, so it does not count as set.
        writeIni(home.path(), QStringLiteral("[DM]\nLanguageFileName=Russian\nУправление=Менеджер\n"));
        BaseManagerRules rules(home.path());
        QVERIFY(!rules.showAtStart()); // only the exact text counts
        rules.setShowAtStart(true);
        QCOMPARE(dm(home.path(), QStringLiteral("Управление")), QStringLiteral("менеджер"));
        QVERIFY(rules.showAtStart());
        // A key another part of the program wrote meanwhile survives.
        ini::IniFile other(QDir(home.path()).filePath(QStringLiteral("Ledgora.ini")));
        // This change is saved while the rules object is still alive. If setShowAtStart wrote back
        // settings it had read earlier, DIRDATA would be lost, so the checks below read the other
        // keys as well.
        other.writeString(QStringLiteral("DM"), QStringLiteral("DIRDATA"), QStringLiteral("/srv/x"));
        other.save();
        rules.setShowAtStart(false);
        QCOMPARE(dm(home.path(), QStringLiteral("Управление")), QStringLiteral("обычно"));
        QCOMPARE(dm(home.path(), QStringLiteral("DIRDATA")), QStringLiteral("/srv/x"));
        QCOMPARE(dm(home.path(), QStringLiteral("LanguageFileName")), QStringLiteral("Russian"));
    }

    void theChoiceIsRemembered()
    {
        QTemporaryDir home;
        makeList(home.path());
        BaseManagerRules rules(home.path());
        // locate moves the table's current record, and chosenPath and rememberChoice both work on
        // that record. Key 3 therefore leads to /srv/third and is what gets stored as BaseDef.
        QVERIFY(rules.table().locate(QStringLiteral("Id_base"), 3));
        QCOMPARE(rules.chosenPath(), QStringLiteral("/srv/third"));
        rules.rememberChoice(true);
        QCOMPARE(dm(home.path(), QStringLiteral("BaseDef")), QStringLiteral("3"));
        QCOMPARE(dm(home.path(), QStringLiteral("Управление")), QStringLiteral("менеджер"));
    }

    void normalizeDataPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("normalized"); // empty: an error
        // The ":." mark is dropped and what remains is still a relative path, which
        // folderHoldsData resolves against the home.
        QTest::newRow("program-relative") << QStringLiteral(":.DATA") << QStringLiteral("DATA");
        QTest::newRow("blanks around") << QStringLiteral("  /srv/data  ") << QStringLiteral("/srv/data");
        // Blanks after the mark go too: ":. /srv/data " loses the mark, then the blanks on both
        // sides, and gives "/srv/data".
        QTest::newRow("both") << QStringLiteral(":. /srv/data ") << QStringLiteral("/srv/data");
        // The mark counts only at the start of the path.
        QTest::newRow(":. inside stays") << QStringLiteral("/srv/:.data") << QStringLiteral("/srv/:.data");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("blanks only") << QStringLiteral("   ") << QString();
        QTest::newRow(":. only") << QStringLiteral(":.") << QString();
    }
    void normalizeDataPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, normalized);
        // An empty expectation stands for an exception, because a path with nothing left after
        // trimming is refused and never returned as an empty string.
        if (normalized.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(BaseListError, BaseManagerRules::NormalizeDataPath(path));
            return;
        }
        QCOMPARE(BaseManagerRules::NormalizeDataPath(path), normalized);
    }

    void anEmptyPathCannotBeChosenAndNothingIsWritten()
    {
        QTemporaryDir home;
        BaseManagerRules rules(home.path());
        // The first entry is current after creation, so this edit changes it. Storing a blank path
        // is allowed; the error comes only when the path is chosen.
        rules.editEntry(QStringLiteral("Пусто"), QStringLiteral("  "));
        QVERIFY_THROWS_EXCEPTION(BaseListError, rules.chosenPath());
        // The refused choice must leave no BaseDef behind, or the next start would select an entry
        // that cannot be opened.
        QVERIFY(dm(home.path(), QStringLiteral("BaseDef")).isEmpty());
    }

    void deleteKeepsTheLastEntryAndNeverTouchesTheFolder()
    {
        QTemporaryDir home;
        const QString folder = QDir(home.path()).filePath(QStringLiteral("Семейная"));
        fixtures::makeDataFolder(folder);
        BaseManagerRules rules(home.path());
        // Adding an entry also makes it the current one, so the deleteCurrent below removes this
        // entry and not the first.
        rules.addEntry(QStringLiteral("Семейная"), folder);
        QCOMPARE(rules.currentName(), QStringLiteral("Семейная"));
        QVERIFY(rules.deleteCurrent());
        QCOMPARE(rules.entryCount(), 1);
        QCOMPARE(rules.currentName(), QStringLiteral("Основная база"));
        // Only the list entry is gone; the data folder it pointed to must still pass the data
        // check.
        QVERIFY(BaseManagerRules::folderHoldsData(folder, home.path()));
        // With one entry left deleteCurrent answers false and changes nothing, so the list never
        // becomes empty this way.
        QVERIFY(!rules.deleteCurrent());
        QCOMPARE(rules.entryCount(), 1);
    }

    void editKeepsThePathAsTyped()
    {
        QTemporaryDir home;
        {
            // The list is closed and opened again, so the checks below see the stored text. It
            // keeps the mark and the trailing blank; only chosenPath normalises it, from ":.DATA "
            // to "DATA".
            BaseManagerRules rules(home.path());
            rules.editEntry(QStringLiteral("Дом"), QStringLiteral(":.DATA "));
        }
        BaseManagerRules rules(home.path());
        QCOMPARE(rules.currentName(), QStringLiteral("Дом"));
        QCOMPARE(rules.currentPath(), QStringLiteral(":.DATA "));
        QCOMPARE(rules.chosenPath(), QStringLiteral("DATA"));
    }

    void folderHoldsData()
    {
        QTemporaryDir home;
        const QString data = QDir(home.path()).filePath(QStringLiteral("DATA"));
        fixtures::makeDataFolder(data);
        QVERIFY(BaseManagerRules::folderHoldsData(data, home.path()));
        // Relative paths are resolved against the home given as the second argument, with or
        // without the ":." mark.
        QVERIFY(BaseManagerRules::folderHoldsData(QStringLiteral("DATA"), home.path()));
        QVERIFY(BaseManagerRules::folderHoldsData(QStringLiteral(":.DATA"), home.path()));
        // The folder in use by the running program still counts.
        const auto open = fixtures::openDataFolder(data);
        QVERIFY(BaseManagerRules::folderHoldsData(data, home.path()));

        const QString empty = QDir(home.path()).filePath(QStringLiteral("empty"));
        QDir().mkpath(empty);
        QVERIFY(!BaseManagerRules::folderHoldsData(empty, home.path()));
        QVERIFY(!BaseManagerRules::folderHoldsData(QDir(home.path()).filePath(QStringLiteral("nowhere")),
                                                   home.path()));
        // An empty path answers false here, although NormalizeDataPath throws for it.
        QVERIFY(!BaseManagerRules::folderHoldsData(QString(), home.path()));
        const QString junk = QDir(home.path()).filePath(QStringLiteral("junk"));
        QDir().mkpath(junk);
        // The file has the right name but holds 5000 bytes of 'x', so the name alone is not enough
        // to count as data.
        writeBytes(QDir(junk).filePath(QStringLiteral("ledgora.sqlite")), QByteArray(5000, 'x'));
        QVERIFY(!BaseManagerRules::folderHoldsData(junk, home.path()));
        // Opening a missing SQLite file can create it, so this makes sure that the check only
        // looks.
        QVERIFY(!QFileInfo::exists(QDir(empty).filePath(QStringLiteral("ledgora.sqlite")))); // no file made
    }

    void anUnusableListIsSetAsideIntact_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not a database") << QStringLiteral("garbage");
        QTest::newRow("foreign database") << QStringLiteral("foreign");
        QTest::newRow("other layout") << QStringLiteral("layout");
        QTest::newRow("truncated list") << QStringLiteral("truncated");
        QTest::newRow("locked by another program") << QStringLiteral("locked");
    }
    // Each kind first leaves an unusable list in the home, then its bytes are remembered, and only
    // then is the rules object made. Its constructor does the work under test: it moves the old
    // list aside under a dated name and makes a new one, so the checks compare the moved bytes
    // with the remembered ones.
    void anUnusableListIsSetAsideIntact()
    {
        QFETCH(QString, kind);
        QTemporaryDir home;
        const QString file = listFile(home.path());
        writeIni(home.path(), QStringLiteral("[DM]\nDIRDATA=/srv/books\n"));
        // Declared outside the branches so that the lock of the "locked" case lasts until the end
        // of the test.
        std::unique_ptr<db::Database> holder;
        if (kind == QLatin1String("garbage")) {
            writeBytes(file, QByteArray("This is not a list of databases.\n").repeated(200));
            // A log file beside it belongs to it and goes with it.
            writeBytes(file + QLatin1String("-wal"), QByteArray(1024, '\x17'));
        } else if (kind == QLatin1String("foreign") || kind == QLatin1String("layout")) {
            // An empty catalogue gives a database without the list's layout. The first kind has no
            // baselist table, the second has one with two columns where seven are expected. The
            // connection closes at the end of this branch, before the bytes are read.
            db::Catalogue none;
            auto other = db::Database::openFile(file, none);
            other->exec(
                kind == QLatin1String("foreign")
                    ? QStringLiteral("CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('мои')")
                    : QStringLiteral("CREATE TABLE baselist (Id_base INTEGER PRIMARY KEY, Name TEXT)"));
        } else {
            makeList(home.path());
            if (kind == QLatin1String("truncated")) {
                QFile list(file);
                // The cut is made after 4196 bytes. SQLite's header fills the first 100 bytes of
                // the file, so it survives and the file still looks like a database, while later
                // content is missing. The size check makes sure there is something to cut off.
                QVERIFY(list.size() > 4096);
                QVERIFY(list.resize(4096 + 100));
            } else {
                // Another program holds the engine's lock (not our lock file).
                holder = db::Database::openFile(file, datastore::baseListCatalogue(),
                                                db::OpenOptions{false, false});
                // The locking mode is set before the transaction begins, and no commit follows, so
                // the lock stays held while the constructor below tries to use the file.
                holder->exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
                holder->exec(QStringLiteral("BEGIN EXCLUSIVE"));
            }
        }
        // Both files must be read before the rules object exists, since its constructor moves
        // them. Where there is no -wal file, both sides of the later comparison are empty.
        const QByteArray before = readBytes(file);
        const QByteArray walBefore = readBytes(file + QLatin1String("-wal"));

        BaseManagerRules rules(home.path());
        const QString expected = QDir(home.path())
                                     .filePath(QStringLiteral("baselist.damaged-%1.sqlite")
                                                   .arg(QDate::currentDate().toString(Qt::ISODate)));
        QCOMPARE(rules.setAsideFile(), expected);
        QCOMPARE(readBytes(expected), before);
        QCOMPARE(readBytes(expected + QLatin1String("-wal")), walBefore);
        QVERIFY(!QFileInfo::exists(file + QLatin1String("-wal"))); // nothing of the old list beside the new
        QVERIFY(BaseManagerRules::setAsideMessage(rules.setAsideFile()).contains(expected));
        // A fresh list in its place, made like a first one.
        QCOMPARE(rules.entryCount(), 1);
        // The replacement takes its path from DIRDATA, just as a first list does. Adding an entry
        // afterwards shows that the new list can also be written to.
        QCOMPARE(rules.currentPath(), QStringLiteral("/srv/books"));
        rules.addEntry(QStringLiteral("Ещё"), QStringLiteral("/srv/more"));
        QCOMPARE(rules.entryCount(), 2);
    }

    void aSecondSetAsideTheSameDayKeepsTheFirst()
    {
        QTemporaryDir home;
        const QString file = listFile(home.path());
        writeBytes(file, QByteArray("first damage"));
        QString first;
        {
            // The first damaged list is set aside here, and the fresh one is released at the end
            // of the block. The next write then replaces that fresh list with new damage, so the
            // second object has to set aside a file on the same day.
            BaseManagerRules rules(home.path());
            first = rules.setAsideFile();
        }
        writeBytes(file, QByteArray("second damage"));
        BaseManagerRules rules(home.path());
        QVERIFY(rules.setAsideFile() != first);
        // The dated name is already taken, so the second file gets "-2" before its ending and the
        // first is not overwritten.
        QVERIFY(rules.setAsideFile().endsWith(QLatin1String("-2.sqlite")));
        QCOMPARE(readBytes(first), QByteArray("first damage"));
        QCOMPARE(readBytes(rules.setAsideFile()), QByteArray("second damage"));
        QCOMPARE(setAsideFiles(home.path()).size(), 2);
    }

    void aListHeldByAnotherLedgoraIsLeftAlone()
    {
        QTemporaryDir home;
        // This object makes the list and keeps it in use to the end of the test. In contrast to
        // the "locked by another program" case above, a second object must then fail with an
        // error: the list is in good order, and moving it aside would take it away from its user.
        BaseManagerRules holder(home.path());
        const QByteArray before = readBytes(listFile(home.path()));
        QVERIFY_THROWS_EXCEPTION(BaseListError, BaseManagerRules{home.path()});
        QVERIFY(setAsideFiles(home.path()).isEmpty());
        QCOMPARE(readBytes(listFile(home.path())), before);
        QCOMPARE(holder.entryCount(), 1);
    }
};

// The moc file is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
LEDGORA_TEST(TestBaseManager)
#include "tst_basemanager.moc"
