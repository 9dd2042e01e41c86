// The repair on real data files: each table ends with exactly the catalogue's
// indexes, missing tables come back in the layouts the upgrade completes, the
// file is compacted, and a damaged file is reported as damaged.
#include "DataFolderFixture.h"
#include "Database.h"
#include "DatabaseRepair.h"
#include "SchemaUpgrade.h"
#include "TestRegistry.h"
#include "helper_schema.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using datastore::DatabaseRepair;
using schematest::catalogueColumnList;
using schematest::columnList;
using schematest::dump;
using schematest::rows;

namespace {

// Works on its own copy, so the caller's list keeps its order. Index lists are sorted on both
// sides before comparing, since only the set of names matters.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Gives the names as they stand in the file, in the form of "Receipt.DateIndex", so they can be
// compared with what indexNames() reads back.
QStringList catalogueIndexNames(const db::TableDef &def)
{
    QStringList names;
    for (const db::IndexDef &index : def.indexes)
        names << db::indexSqlName(def, index);
    return sorted(names);
}

// Keeps the part of each column description before the first space, which is the name. Used where
// names and their order count and the declared types are looked at separately or not at all.
QStringList names(const QStringList &columns)
{
    QStringList result;
    for (const QString &column : columns)
        result << column.section(u' ', 0, 0);
    return result;
}

// A complete data folder with its open database. The order of the members matters: they are
// destroyed in reverse, so the database closes before the temporary directory is deleted.
struct Folder {
    QTemporaryDir dir;
    std::unique_ptr<db::Database> db;

    Folder()
    {
        fixtures::makeDataFolder(dir.path());
        db = fixtures::openDataFolder(dir.path());
    }
    // Does not use the open database, so it still works after db has been reset.
    QString filePath() const { return dir.filePath(QString::fromLatin1(db::Database::FileName)); }
};

} // namespace

// Every case breaks a fresh Folder, with SQL or by writing into a copy of its file, runs the
// repair once and judges both the returned result and the database it leaves behind.
class TestDatabaseRepair : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rebuildsIndexSetsAndCompacts();
    void createsMissingTablesForTheUpgrade();
    void absentTableIsSkipped();
    void folderWithoutOperationsIsLeftAlone();
    void damagedFileIsReportedAsDamaged_data();
    void damagedFileIsReportedAsDamaged();
};

void TestDatabaseRepair::rebuildsIndexSetsAndCompacts()
{
    Folder folder;
    db::Database &db = *folder.db;
    // Deleted rows leave free pages behind; a stray index and two missing ones.
    db.exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
            u"INSERT INTO \"NOpM\" (\"ID_NOP\", \"MEMO\", \"DATE_M\") "
            u"SELECT 6, printf('%0500d', i), '2009-03-01 10:00:00' FROM n"_qs);
    // Of the 400 rows with a 500-character memo only ten stay, so the pages of the other 390 go to
    // the free list.
    db.exec(u"DELETE FROM \"NOpM\" WHERE \"ID_NOP_M\" > 10"_qs);
    // One extra index follows the table.index form of the catalogue's names and the other does
    // not; both must go.
    db.exec(u"CREATE INDEX \"NOpM.MemoIndex\" ON \"NOpM\" (\"MEMO\")"_qs);
    db.exec(u"CREATE INDEX \"stray\" ON \"Money\" (\"DESCR\")"_qs);
    db.exec(u"DROP INDEX \"Schet.SortIndex\""_qs);
    db.exec(u"DROP INDEX \"NOp.NameIndex\""_qs);
    // Guards the check after the repair: if there were no free pages now, a free list of 0 later
    // would prove nothing about compacting.
    QVERIFY(db.scalar(u"PRAGMA freelist_count"_qs).toInt() > 0);

    QList<int> progress;
    // The callback holds progress by reference and records the positions reported while run()
    // works.
    const DatabaseRepair::Result result =
        DatabaseRepair(db, [&](int position) { progress << position; }).run();

    QCOMPARE(result.outcome, DatabaseRepair::Outcome::Repaired);
    QCOMPARE(result.message(),
             u"Данные успешно восстановлены!\n["_qs + QDir::toNativeSeparators(folder.dir.path()) + u"]"_qs);
    QVERIFY(result.skippedTables.isEmpty());
    // Position 0 is reported twice, then the count rises by one up to 14. A step added to the
    // repair or taken from it changes this list.
    QCOMPARE(progress, (QList<int>{0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    for (const db::TableDef &def : db.catalogue().tables()) {
        if (def.name == u"tListArticle"_qs)
            continue; // the main window's list is not the repair's
        // Comparing whole lists catches an index that is missing as well as one too many.
        QCOMPARE(sorted(db.indexNames(def.name)), catalogueIndexNames(def));
    }
    QCOMPARE(db.scalar(u"PRAGMA freelist_count"_qs).toInt(), 0);
    // The ten operations must come through the repair, and SQLite's own check answers with the
    // single row "ok" when it finds no fault.
    QCOMPARE(rows(db, u"SELECT count(*) FROM NOpM"_qs), QStringList{"10"});
    QCOMPARE(rows(db, u"PRAGMA integrity_check"_qs), QStringList{"ok"});
}

// Follows dropped tables through two stages: the repair makes them, some in an older layout, and
// SchemaUpgrade then brings those to the catalogue's.
void TestDatabaseRepair::createsMissingTablesForTheUpgrade()
{
    Folder folder;
    db::Database &db = *folder.db;
    for (const QString &table :
         {u"Split"_qs, u"Budget"_qs, u"b_lim"_qs, u"shedulerres"_qs, u"tblScheduler"_qs})
        db.dropTable(table);
    // Monthly figures without their budgets are made anew with them.
    db.exec(u"INSERT INTO \"BudgetM\" (\"BudgetM_id\", \"BudgetM_IN\") VALUES (1, 5)"_qs);

    const DatabaseRepair::Result result = DatabaseRepair(db).run();
    QCOMPARE(result.outcome, DatabaseRepair::Outcome::Repaired);

    QCOMPARE(names(columnList(db, u"Split"_qs)),
             (QStringList{"Id_Split", "Id_NOP_M", "Id_NOP", "Pay", "CountPay", "Id_Trade", "Descript",
                          "Operation", "Tag1", "Tag2", "Tag3"}));
    // Kept in a variable because types are read from it by position below: entry 16 is
    // MyReminderTime and entry 31 is MyNextRemainder. The name check that follows is what makes
    // those positions reliable.
    const QStringList scheduler = columnList(db, u"tblScheduler"_qs);
    QCOMPARE(names(scheduler), (QStringList{"ID",
                                            "ParentID",
                                            "Type",
                                            "Start",
                                            "Finish",
                                            "Options",
                                            "Caption",
                                            "RecurrenceIndex",
                                            "RecurrenceInfo",
                                            "ResourceID",
                                            "Location",
                                            "Message",
                                            "Reminder",
                                            "State",
                                            "LabelColor",
                                            "MyReminder",
                                            "MyReminderTime",
                                            "MyState",
                                            "MyType",
                                            "MyShcet",
                                            "MyProject",
                                            "MyClient",
                                            "MyNOP",
                                            "MyProvide",
                                            "MyCurrency",
                                            "MySchetSource",
                                            "MySchetDistance",
                                            "MyIN",
                                            "MyOUT",
                                            "MyComment",
                                            "MyEndID_Move",
                                            "MyNextRemainder",
                                            "Tag1",
                                            "Tag2",
                                            "Tag3"}));
    // Taking the text from the first space on drops the name and leaves the declared type. At this
    // stage both fields are dates without a time of day.
    QCOMPARE(db::fieldFromDeclared(u"MyReminderTime"_qs, scheduler[16].section(u' ', 1)).type,
             db::FieldType::Date);
    QCOMPARE(db::fieldFromDeclared(u"MyNextRemainder"_qs, scheduler[31].section(u' ', 1)).type,
             db::FieldType::Date);
    QCOMPARE(names(columnList(db, u"b_lim"_qs)).mid(0, 3), (QStringList{"B_id", "Budget_id", "Id_Parent"}));
    QCOMPARE(db.fieldCount(u"b_lim"_qs), 22);
    // The row inserted above is gone: the repair replaced BudgetM together with the missing
    // Budget. createMissingTables behaves differently and keeps such rows.
    QCOMPARE(rows(db, u"SELECT count(*) FROM BudgetM"_qs), QStringList{"0"});
    QCOMPARE(columnList(db, u"Budget"_qs), catalogueColumnList(db, u"Budget"_qs));
    QCOMPARE(columnList(db, u"shedulerres"_qs), catalogueColumnList(db, u"shedulerres"_qs));

    // The upgrade completes the older layouts: the stamps of the receipt
    // lines, the planner's reminder times and its last field.
    db.exec(u"INSERT INTO \"tblScheduler\" (\"ID\", \"ParentID\", \"MyReminderTime\", \"MyNextRemainder\") "
            u"VALUES (1, 0, '2009-04-30', '2009-05-31')"_qs);
    datastore::SchemaUpgrade(db).run();
    QCOMPARE(columnList(db, u"Split"_qs), catalogueColumnList(db, u"Split"_qs));
    QCOMPARE(columnList(db, u"tblScheduler"_qs), catalogueColumnList(db, u"tblScheduler"_qs));
    // Values stored as plain dates must gain a midnight time in the upgrade, so 2009-04-30 becomes
    // 2009-04-30 00:00:00.
    QCOMPARE(rows(db, u"SELECT MyReminderTime, MyNextRemainder FROM tblScheduler"_qs),
             QStringList{"2009-04-30 00:00:00|2009-05-31 00:00:00"});
}

void TestDatabaseRepair::absentTableIsSkipped()
{
    // The repair does not make projects or periods; it goes on without them
    // and the upgrade that follows creates them.
    Folder folder;
    db::Database &db = *folder.db;
    db.dropTable(u"Dolg"_qs);
    db.dropTable(u"Period"_qs);
    // A defect in a table that does exist: its index must come back although two other tables are
    // skipped.
    db.exec(u"DROP INDEX \"Receipt.DateIndex\""_qs);

    const DatabaseRepair::Result result = DatabaseRepair(db).run();
    // Skipped tables do not change the outcome; they are only listed in the result.
    QCOMPARE(result.outcome, DatabaseRepair::Outcome::Repaired);
    QCOMPARE(result.skippedTables, (QStringList{"Dolg", "Period"}));
    QCOMPARE(db.indexNames(u"Receipt"_qs), QStringList{"Receipt.DateIndex"});

    datastore::SchemaUpgrade(db).run();
    QCOMPARE(columnList(db, u"Dolg"_qs), catalogueColumnList(db, u"Dolg"_qs));
    QVERIFY(db.tableExists(u"Period"_qs));
}

// Without the operations table the repair must change nothing. Split and an index on Money are
// missing too, both things a normal run puts back, so work done by mistake would show in the dump.
void TestDatabaseRepair::folderWithoutOperationsIsLeftAlone()
{
    Folder folder;
    db::Database &db = *folder.db;
    db.dropTable(u"NOpM"_qs);
    db.dropTable(u"Split"_qs);
    db.exec(u"DROP INDEX \"Money.CODE_Index\""_qs);
    // Taken after the drops, so it describes the folder as the repair finds it.
    const QString before = dump(db);

    const DatabaseRepair::Result result = DatabaseRepair(db).run();
    QCOMPARE(result.outcome, DatabaseRepair::Outcome::NoData);
    QVERIFY(result.message().isEmpty());
    QCOMPARE(dump(db), before);
}

void TestDatabaseRepair::damagedFileIsReportedAsDamaged_data()
{
    QTest::addColumn<int>("offset"); // where in the operations page the garbage goes
    // A leaf page in SQLite starts with an 8-byte header followed by the cell pointers. Eight
    // bytes written at offset 0 therefore cover the header, and at offset 8 the first pointers.
    QTest::newRow("page header") << 0;
    QTest::newRow("cell pointers") << 8;
}

void TestDatabaseRepair::damagedFileIsReportedAsDamaged()
{
    QFETCH(int, offset);
    Folder folder;
    folder.db->exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
                    u"INSERT INTO \"NOpM\" (\"ID_NOP\", \"MEMO\") SELECT 6, 'операция ' || i FROM n"_qs);
    const qint64 pageSize = folder.db->scalar(u"PRAGMA page_size"_qs).toLongLong();
    // SQLite numbers pages from 1, hence the subtraction when seeking: with 4096-byte pages, root
    // page 5 starts at 4 * 4096 = 16384.
    const qint64 rootPage =
        folder.db->scalar(u"SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = 'NOpM'"_qs)
            .toLongLong();
    // Closes the database before its file is copied, so the copy cannot miss changes still held by
    // the connection.
    folder.db.reset();

    // A copy with garbage in the operations table's page.
    QTemporaryDir damaged;
    // The copy gets the standard file name because openDataFolder is given only the folder.
    const QString file = damaged.filePath(QString::fromLatin1(db::Database::FileName));
    QVERIFY(QFile::copy(folder.filePath(), file));
    {
        // The inner block closes this file before the database is opened, so the garbage is on
        // disk by then.
        QFile data(file);
        QVERIFY(data.open(QIODevice::ReadWrite));
        QVERIFY(data.seek((rootPage - 1) * pageSize + offset));
        QCOMPARE(data.write(QByteArray(8, '\xEE')), qint64(8));
    }

    // Opening must still succeed; the damage lies in one table's page and comes to light in the
    // repair.
    auto db = fixtures::openDataFolder(damaged.path());
    const DatabaseRepair::Result result = DatabaseRepair(*db).run();
    QCOMPARE(result.outcome, DatabaseRepair::Outcome::Damaged);
    QVERIFY(!result.details.isEmpty());
    const QString message = result.message();
    QVERIFY2(!message.contains(u"успешно"_qs), qPrintable(message));
    // Only the first line of the details has to appear in the message.
    QVERIFY2(message.contains(result.details.section(u'\n', 0, 0)), qPrintable(message));
    QVERIFY(message.endsWith(u"["_qs + QDir::toNativeSeparators(damaged.path()) + u"]"_qs));
    // A run that ends on damage must not leave a transaction open.
    QCOMPARE(db->transactionDepth(), 0);
}

LEDGORA_TEST(TestDatabaseRepair)
#include "tst_databaserepair.moc"
