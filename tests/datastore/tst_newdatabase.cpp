// The new-database wizard's rules on real data folders: the proposed target,
// the refusal of the open folder however it is spelled, the build with its
// defaults and with every list off, the balance carry (figures by hand),
// replacing only the data file of a folder with data, and failures that leave
// the program on the open database with no new data file.
#include "AppPaths.h"
#include "DataFolderFixture.h"
#include "DataModule.h"
#include "IniFile.h"
#include "NewDataBaseRules.h"
#include "TestRegistry.h"
#include "helper_databaseadmin.h"
#include "helper_datamodule.h"

#include <QtTest>

namespace {

// Counts all rows of a table. The name is quoted into the SQL because a table name cannot be bound
// as a parameter.
int tableCount(db::Database &database, const QString &table)
{
    return database.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(db::quoteIdentifier(table))).toInt();
}

// Reads the data folder's path from the ini file on disk at each call, so a test can tell whether
// a switch was recorded there or an earlier path is still in place.
QString dirData()
{
    return ini::IniFile(AppPaths::iniPath()).readString(QStringLiteral("DM"), QStringLiteral("DIRDATA"));
}

// A file that is missing or cannot be opened gives an empty array. "Same bytes before and after"
// therefore also holds when there was no file either time, so tests that care check its existence
// separately.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The open folder: the clearing ledger, a project with a balance, a rate
// history for USD (30 since January, so today's rate and "CC" are 30), a
// named household.
struct Source {
    DataModuleFixture f{false};
    Source()
    {
        seedClearingLedger(f);
        f.exec(QStringLiteral("INSERT INTO \"Curs\" (\"ID_Money\", \"Curs\", \"Date\") VALUES (2, 30, ?)"),
               {QDate(2009, 1, 1)});
        // Takes out the other dollar rate of 28, so that 30 is the one in force and the figures
        // worked out by hand stay simple.
        f.exec(QStringLiteral("DELETE FROM \"Curs\" WHERE \"Curs\" = 28"));
        f.exec(QStringLiteral("UPDATE \"Family\" SET \"FamilyName\" = 'Ивановы'"));
        // A balance other than zero is needed here: the build test expects 0 in the new database,
        // and a source of 0 would prove nothing.
        f.exec(QStringLiteral("UPDATE \"Dolg\" SET \"SUM_Value\" = 123.45"));
        // The data sets are opened after the seeding, so they read the finished rows. A failed
        // QVERIFY would merely leave this constructor and let the test go on with closed data
        // sets; qFatal ends the run.
        if (!f.dm().OpenAllDataSets())
            qFatal("datasets");
        f.dm().FillRatesForDate(QDate::currentDate()); // as the wizard does when it opens
    }
    TDM &dm() { return f.dm(); }
};

} // namespace

// Most cases build a Source, call createAndSwitch and then look at two things: where the data
// module is connected, and what lies in the target folder. On success the module moves to the new
// folder, on failure it must still be on the old one. The temporary folder is declared before the
// Source, because C++ destroys locals in reverse order and the connection has to close before its
// folder is deleted.
class TestNewDataBase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The proposal is the plain name while that is free, and otherwise the first free number after
    // it: with the plain name and "1" taken, it is "2".
    void proposedTarget()
    {
        QTemporaryDir base;
        QCOMPARE(NewDataBaseRules::proposeTargetFolder(base.path()),
                 base.filePath(QStringLiteral("Новые данные")));
        QDir(base.path()).mkdir(QStringLiteral("Новые данные"));
        QDir(base.path()).mkdir(QStringLiteral("Новые данные 1"));
        QCOMPARE(NewDataBaseRules::proposeTargetFolder(base.path()),
                 base.filePath(QStringLiteral("Новые данные 2")));
    }

    // Each row names the same folder by a path that differs as text, so comparing strings would
    // let it through. The placeholders are filled in the test, where the folder's real path is
    // known.
    void openFolderIsRefused_data()
    {
        QTest::addColumn<QString>("spelling"); // {open} = the open folder, {parent} = its parent
        QTest::newRow("trailing separator") << QStringLiteral("{open}/");
        QTest::newRow("dot part") << QStringLiteral("{parent}/./{name}");
        QTest::newRow("dot-dot part") << QStringLiteral("{open}/../{name}");
        QTest::newRow("link") << QStringLiteral("{link}");
    }

    // Choosing the open folder as the target would replace the database in use. The refusal has to
    // come before anything is written, whichever way the path is spelled.
    void openFolderIsRefused()
    {
        QFETCH(QString, spelling);
        Source source;
        const QFileInfo open(source.dm().database().folder());
        QTemporaryDir other;
        const QString link = other.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(open.absoluteFilePath(), link));
        // Puts the real path into the pattern. For a folder x under /tmp, "{open}/../{name}"
        // becomes "/tmp/x/../x", which leads back to x.
        const QString target = QString(spelling)
                                   .replace(QStringLiteral("{open}"), open.absoluteFilePath())
                                   .replace(QStringLiteral("{parent}"), open.absolutePath())
                                   .replace(QStringLiteral("{name}"), open.fileName())
                                   .replace(QStringLiteral("{link}"), link);
        QVERIFY(NewDataBaseRules::isSameFolder(target, open.absoluteFilePath()));

        // The full content is dumped before the attempt, so the comparison afterwards covers every
        // table in the dump and not just a few counts.
        const QStringList before = dumpDatabase(source.dm().database());
        QVERIFY_THROWS_EXCEPTION(
            NewDataBaseError, NewDataBaseRules::createAndSwitch(source.dm(), target, NewDataBaseOptions()));
        QCOMPARE(source.dm().DataPath, source.f.folder());
        QCOMPARE(dumpDatabase(source.dm().database()), before);
        // The new database is first written under this ".new" name beside the old file. Its
        // absence shows that the build had not begun, or left nothing behind.
        QVERIFY(!QFileInfo::exists(open.absoluteFilePath() + QStringLiteral("/ledgora.sqlite.new")));
    }

    void otherFoldersAreNotTheOpenOne()
    {
        QTemporaryDir base;
        const QString a = base.filePath(QStringLiteral("a"));
        QDir().mkpath(a);
        // The second folder was never made, so the comparison also has to give an answer for a
        // path that does not exist.
        QVERIFY(!NewDataBaseRules::isSameFolder(a, base.filePath(QStringLiteral("b"))));
        // A parent is not the same folder, although its path is the beginning of the other one.
        QVERIFY(!NewDataBaseRules::isSameFolder(a, base.path()));
        // An empty path equals no folder and simply gives false.
        QVERIFY(!NewDataBaseRules::isSameFolder(QString(), a));
    }

    // The ordinary case with untouched options: the lists come along, the operations do not, and
    // the program ends up on the new database.
    void buildWithDefaults()
    {
        QTemporaryDir base; // outlives the data module that ends up connected there
        Source source;
        const QString target = base.filePath(QStringLiteral("Новые данные"));
        // Collects each reported progress position. Only the last is checked, and constLast needs
        // the list to have at least one entry.
        QList<int> positions;
        QVERIFY(NewDataBaseRules::createAndSwitch(source.dm(), target, NewDataBaseOptions(),
                                                  [&](int position) { positions.append(position); }));

        TDM &dm = source.dm();
        // The switch has to arrive in three places: the module's path, the connection itself and
        // the ini file. If one lagged behind, the program would show or reopen a different folder
        // from the one in use.
        QCOMPARE(dm.DataPath, target);
        QCOMPARE(dm.database().folder(), target);
        QCOMPARE(dirData(), target);
        QVERIFY(dm.Table_FirmInfo->isActive());
        QCOMPARE(positions.constLast(), NewDataBaseRules::ProgressMaximum);
        db::Database &fresh = dm.database();
        QCOMPARE(fresh.scalar(QStringLiteral("SELECT \"FamilyName\" FROM \"Family\"")).toString(),
                 QStringLiteral("Ивановы"));
        QCOMPARE(tableCount(fresh, QStringLiteral("Money")), 3);
        QCOMPARE(tableCount(fresh, QStringLiteral("Curs")), 1);
        QCOMPARE(tableCount(fresh, QStringLiteral("Schet")), 4); // the lists are copied
        // The account keeps its ID as well as its name. Other copied rows refer to accounts by
        // number, so renumbering would point them at the wrong one.
        QCOMPARE(
            fresh.scalar(QStringLiteral("SELECT \"SchetName\" FROM \"Schet\" WHERE \"ID\" = 3")).toString(),
            QStringLiteral("Доллары"));
        QVERIFY(tableCount(fresh, QStringLiteral("Dolg")) > 0);
        // The projects are copied with their sums set back to 0. TOTAL gives 0.0 for an empty
        // table too, which is why the line before makes sure that there are rows.
        QCOMPARE(fresh.scalar(QStringLiteral("SELECT TOTAL(\"SUM_Value\") FROM \"Dolg\"")).toDouble(), 0.0);
        // No operation, posting or receipt line comes along; every other
        // table is there.
        QCOMPARE(tableCount(fresh, QStringLiteral("NOpM")), 0);
        QCOMPARE(tableCount(fresh, QStringLiteral("tPrvList")), 0);
        QCOMPARE(tableCount(fresh, QStringLiteral("Split")), 0);
        for (const db::TableDef &table : fresh.catalogue().tables()) {
            // The chart article list is the main window's to make.
            if (table.name != QLatin1String("tListArticle"))
                QVERIFY2(fresh.tableExists(table.name), qPrintable(table.name));
        }
        // The open folder is as it was.
        auto previous = fixtures::openDataFolder(source.f.folder());
        // The old folder can be opened here because the switch has let go of it, and its
        // operations are all still there.
        QCOMPARE(tableCount(*previous, QStringLiteral("NOpM")), 6);
    }

    // With every list refused the new database must still be usable, so the built-in rows of a
    // first data folder have to be there in place of the copied ones.
    void buildWithEveryListOff()
    {
        QTemporaryDir base; // outlives the data module that ends up connected there
        Source source;
        const QString target = base.filePath(QStringLiteral("Пусто"));
        NewDataBaseOptions options;
        // Each switch is cleared by name, since the default options copy the lists.
        options.accounts = options.articles = options.clients = options.projects = false;
        options.scheduler = options.scenarios = options.budgets = false;
        NewDataBaseRules::createAndSwitch(source.dm(), target, options);

        db::Database &fresh = source.dm().database();
        // The inner query sorts the rows before group_concat joins them; without it the order of
        // the names would not be settled.
        QCOMPARE(fresh
                     .scalar(QStringLiteral("SELECT group_concat(\"SchetName\", ',') FROM "
                                            "(SELECT \"SchetName\" FROM \"Schet\" ORDER BY \"ID\")"))
                     .toString(),
                 QStringLiteral("Основной счет,Мои счета"));
        QCOMPARE(
            fresh
                .scalar(QStringLiteral("SELECT group_concat(\"Name\", ',') FROM "
                                       "(SELECT \"Name\" FROM \"NOpClient\" ORDER BY \"ID_CLIENT_NOP\")"))
                .toString(),
            QStringLiteral("не представился,Клиенты"));
        // The transfer article is built in under the fixed ID 4 and must stay even when the
        // articles are not copied.
        QCOMPARE(
            fresh.scalar(QStringLiteral("SELECT \"DESCR\" FROM \"NOp\" WHERE \"ID_NOP\" = 4")).toString(),
            QStringLiteral("Перевод средств"));
        // The settings row is copied from the source, but its default account and client have to
        // name rows that exist here: number 1 in both lists.
        QCOMPARE(
            fresh.scalar(QStringLiteral("SELECT \"Shet\" || '/' || \"Client\" FROM \"Family\"")).toString(),
            QStringLiteral("1/1"));
    }

    // Closes the old book at a date and takes the balances over as opening figures, with no
    // operations behind them.
    void balancesCarried()
    {
        QTemporaryDir base;
        Source source;
        // After the balance date: not counted.
        addOperation(source.f, QDateTime(QDate(2009, 3, 15), QTime(0, 0)), 1, 1000, 0, 1);
        const QString target = base.filePath(QStringLiteral("Остатки"));
        NewDataBaseOptions options;
        options.accounts = false; // the carry forces the lists it needs
        options.carryBalances = true;
        // One day before the operation added above, so its 1000 must stay out of the sum.
        options.balanceDate = QDate(2009, 3, 14);
        NewDataBaseRules::createAndSwitch(source.dm(), target, options);

        db::Database &fresh = source.dm().database();
        // Joins the balance, the rate column and the currency ID into one text, so a single
        // comparison covers all three.
        const auto account = [&fresh](int id) {
            return fresh
                .scalar(QStringLiteral("SELECT \"Remainder\" || '/' || \"Remainder_Curr\" || '/' || "
                                       "\"ID_Currency\" FROM \"Schet\" WHERE \"ID\" = ?"),
                        {id})
                .toString();
        };
        // 100 + 50 − 20 (the planned −500 and the +1000 of 15 March not
        // counted); 10·30 − 2·30 = 240 in the base currency; 50 EUR at rate
        // 1 + 10 = 60.
        QCOMPARE(account(1), QStringLiteral("130.0/1/1"));
        // (10 − 2) × 30 = 240, with currency ID 1: the dollar account is carried over in the base
        // currency and not as 8 dollars.
        QCOMPARE(account(3), QStringLiteral("240.0/1/1"));
        QCOMPARE(account(4), QStringLiteral("60.0/1/1"));
    }

    // The target already holds a database and the user's own files. The database is exchanged; the
    // note and the subfolder must survive.
    void replacesOnlyTheDataFile()
    {
        QTemporaryDir base; // outlives the data module that ends up connected there
        Source source;
        const QString target = base.filePath(QStringLiteral("Старые"));
        fixtures::makeDataFolder(target);
        {
            // The block closes this connection before the build starts. Left open, it would hold
            // the folder's lock and the build would be refused.
            auto old = fixtures::openDataFolder(target);
            old->exec(QStringLiteral("UPDATE \"Family\" SET \"FamilyName\" = 'Старые'"));
        }
        QFile notes(target + QStringLiteral("/notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("keep me");
        notes.close();
        QDir(target).mkdir(QStringLiteral("Сканы"));
        QFile scan(target + QStringLiteral("/Сканы/чек.png"));
        QVERIFY(scan.open(QIODevice::WriteOnly));
        scan.close();
        // The premise of the test: the target really counts as a folder with data, so what follows
        // is a replacement and not a first build.
        QVERIFY(NewDataBaseRules::holdsDataFile(target));

        NewDataBaseRules::createAndSwitch(source.dm(), target, NewDataBaseOptions());

        QCOMPARE(
            source.dm().database().scalar(QStringLiteral("SELECT \"FamilyName\" FROM \"Family\"")).toString(),
            QStringLiteral("Ивановы"));
        QCOMPARE(fileBytes(target + QStringLiteral("/notes.txt")), QByteArray("keep me"));
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/Сканы/чек.png")));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/ledgora.sqlite.new")));
    }

    // Each of the five tables is tried with an empty target and with one that holds data, which
    // makes ten cases that stop the build at different points.
    void failureLeavesTheOpenDatabase_data()
    {
        QTest::addColumn<QString>("failingTable");
        QTest::addColumn<bool>("targetHoldsData");
        for (const char *table : {"Family", "Money", "Curs", "Schet", "Dolg"}) {
            QTest::addRow("%s, empty target", table) << QString::fromLatin1(table) << false;
            QTest::addRow("%s, target with data", table) << QString::fromLatin1(table) << true;
        }
    }

    // Whatever table the build stops at, the user must be left as before: the same open database,
    // the same ini entry and an untouched target.
    void failureLeavesTheOpenDatabase()
    {
        QFETCH(QString, failingTable);
        QFETCH(bool, targetHoldsData);
        QTemporaryDir base; // outlives the data module that ends up connected there
        Source source;
        const QString target = base.filePath(QStringLiteral("Сбой"));
        if (targetHoldsData)
            fixtures::makeDataFolder(target);
        const QString dataFile = NewDataBaseRules::dataFile(target);
        // Read before the attempt. For an empty target this is an empty array, and the comparison
        // at the end then has to find no file again.
        const QByteArray oldBytes = fileBytes(dataFile);
        const QString dirDataBefore = dirData();

        QVERIFY_THROWS_EXCEPTION(
            db::DbError, NewDataBaseRules::createAndSwitch(
                             source.dm(), target, NewDataBaseOptions(), {}, [&](const QString &table) {
                                 // The hook is called with a table name during the build and
                                 // throws for the chosen one, as a full disk would. If the build
                                 // never reported that table, nothing would be thrown and the test
                                 // would fail.
                                 if (table == failingTable)
                                     throw db::DbError(QStringLiteral("disk full"));
                             }));
        TDM &dm = source.dm();
        QCOMPARE(dm.DataPath, source.f.folder());
        QCOMPARE(dm.database().folder(), source.f.folder());
        // It is not enough to keep the old path: the data sets have to be open again as well, or
        // the program could not go on working.
        QVERIFY(dm.Table_FirmInfo->isActive());
        QCOMPARE(tableCount(dm.database(), QStringLiteral("NOpM")), 6);
        QCOMPARE(dirData(), dirDataBefore);
        // A target that had no database must not gain one, and one that had keeps its own; the
        // next line compares the content.
        QCOMPARE(QFileInfo::exists(dataFile), targetHoldsData);
        QCOMPARE(fileBytes(dataFile), oldBytes);
        QVERIFY(!QFileInfo::exists(dataFile + QStringLiteral(".new")));
    }

    // Another connection has the target open, so its file must not be replaced underneath it. The
    // build is refused with the wizard's own error type.
    void targetHeldByAnotherProgram()
    {
        QTemporaryDir base;
        Source source;
        const QString target = base.filePath(QStringLiteral("Занято"));
        fixtures::makeDataFolder(target);
        const QString dataFile = NewDataBaseRules::dataFile(target);
        const QByteArray oldBytes = fileBytes(dataFile);
        auto other = fixtures::openDataFolder(target); // holds the folder's lock
        QVERIFY_THROWS_EXCEPTION(
            NewDataBaseError, NewDataBaseRules::createAndSwitch(source.dm(), target, NewDataBaseOptions()));
        // The other connection is closed before the bytes are read, so the file is compared when
        // nobody holds it.
        other.reset();
        QCOMPARE(fileBytes(dataFile), oldBytes);
        QVERIFY(!QFileInfo::exists(dataFile + QStringLiteral(".new")));
        QCOMPARE(source.dm().DataPath, source.f.folder());
    }

    // The build makes the last folder of the path by itself, as the default case shows, but it
    // does not make a missing parent.
    void missingParentFolder()
    {
        QTemporaryDir base; // outlives the data module that ends up connected there
        Source source;
        const QString target = base.filePath(QStringLiteral("нет/Новые данные"));
        // Written as try and catch because the message is compared too. Getting past the call
        // without an exception reaches QFAIL.
        try {
            NewDataBaseRules::createAndSwitch(source.dm(), target, NewDataBaseOptions());
            QFAIL("built under a missing folder");
        } catch (const NewDataBaseError &error) {
            // The text is compared exactly, including the blanks at both ends.
            QCOMPARE(error.message(), QStringLiteral(" Директория не существует! "));
        }
        // The refusal must come before any folder is made, so not even the missing parent may
        // appear.
        QVERIFY(!QFileInfo::exists(base.filePath(QStringLiteral("нет"))));
        QCOMPARE(source.dm().DataPath, source.f.folder());
        QVERIFY(source.dm().Table_FirmInfo->isActive());
    }
};

LEDGORA_TEST(TestNewDataBase)
#include "tst_newdatabase.moc"
