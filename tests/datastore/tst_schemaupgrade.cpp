// The schema upgrade on real data files: old layouts built by hand climb to the
// current layout in one run with their values intact, later runs change
// nothing, and a step that fails leaves its table as it was.
#include "AppPaths.h"
#include "DataFolderFixture.h"
#include "Database.h"
#include "OperationSums.h"
#include "SchemaCatalogue.h"
#include "SchemaUpgrade.h"
#include "TestRegistry.h"
#include "helper_schema.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <map>

using schematest::catalogueColumnList;
using schematest::columnList;
using schematest::dump;
using schematest::dumpTable;
using schematest::rows;

namespace {

// One old table per case: its layout and rows as an older version left them.
struct OldTable {
    const char *table;
    int fields;
    const char *setup;
};

const OldTable oldTables[] = {
    {"tPrvList", 10,
     R"(CREATE TABLE "tPrvList" ("Id_PrvList" INTEGER PRIMARY KEY AUTOINCREMENT, "PrvDate" TIMESTAMPTEXT,
        "Id_Prv" INTEGER, "Id_Prj" INTEGER, "Id_Client" INTEGER, "PrvValue" FLOAT, "PrvCurr" INTEGER,
        "PrvMemo" MEMOTEXT(12), "GUID" VARCHAR(64), "LastModif" TIMESTAMPTEXT);
        CREATE INDEX "tPrvList.DateIndex" ON "tPrvList" ("PrvDate", "Id_Prv");
        INSERT INTO "tPrvList" VALUES (1, '2009-03-02 10:15:00', 1, 2, 3, 150.5, 1, 'хлеб по сценарию',
        '{guid-1}', '2009-03-02 10:16:00');)"},
    {"Money", 3,
     R"(CREATE TABLE "Money" ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "CODE" VARCHAR(16), "DESCR" VARCHAR(32));
        CREATE INDEX "Money.CODE_Index" ON "Money" ("CODE");
        INSERT INTO "Money" VALUES (1, 'RUR', 'Российский рубль'), (2, 'USD', 'Доллар США');)"},
    {"Family", 6,
     R"(CREATE TABLE "Family" ("Family" INTEGER PRIMARY KEY AUTOINCREMENT, "Password" VARCHAR(64),
        "Shet" INTEGER, "Client" INTEGER, "FamilyName" VARCHAR(64), "Reserved" VARCHAR(64));
        INSERT INTO "Family" VALUES (1, NULL, 1, 1, 'Ивановы', NULL);)"},
    {"NOp", 5,
     R"(CREATE TABLE "NOp" ("ID_NOP" INTEGER PRIMARY KEY AUTOINCREMENT, "ID_PARENT" INTEGER, "TYPE_NOP" INTEGER,
        "ISFOLDER" VARCHAR(1), "DESCR" VARCHAR(64));
        CREATE INDEX "NOp.NameIndex" ON "NOp" ("ID_PARENT", "ISFOLDER", "DESCR");
        INSERT INTO "NOp" VALUES (1, 0, 0, 'F', 'Статьи'), (2, 1, 0, 'F', 'Доходы'), (3, 2, 1, 'T', 'Зарплата'),
        (4, 1, 0, NULL, 'Перевод средств'), (5, 1, 0, 'X', 'Странная'), (6, 2, 1, '', 'Пустая метка');)"},
    {"NOpClient", 2,
     R"(CREATE TABLE "NOpClient" ("ID_CLIENT_NOP" INTEGER PRIMARY KEY AUTOINCREMENT, "Name" VARCHAR(64));
        INSERT INTO "NOpClient" VALUES (1, 'не представился'), (2, 'Иванов');)"},
    {"Schet", 2,
     R"(CREATE TABLE "Schet" ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "SchetName" VARCHAR(64));
        INSERT INTO "Schet" VALUES (1, 'Кошелёк'), (2, 'Банк');)"},
    {"NOpM", 13,
     R"(CREATE TABLE "NOpM" ("ID_NOP_M" INTEGER PRIMARY KEY AUTOINCREMENT, "ID_NOP" INTEGER, "ImageType" INTEGER,
        "IsMove" INTEGER, "Schet" INTEGER, "CLIENT" INTEGER, "IN" FLOAT, "OUT" FLOAT, "Valuta" INTEGER,
        "Curs" FLOAT, "Complete" BOOLEAN, "MEMO" MEMOTEXT(11), "DATE_M" DATETEXT);
        CREATE INDEX "NOpM.DateIndex" ON "NOpM" ("DATE_M", "CLIENT");
        INSERT INTO "NOpM" VALUES (1, 6, 1, NULL, 1, 1, 50.0, NULL, 1, 1.0, 1, 'Зарплата', '2009-03-01'),
        (2, 7, 2, NULL, 1, 2, NULL, 20.5, 2, 29.5, 0, 'Хлеб', '2009-03-05 10:30:00');)"},
    {"Split", 11,
     R"(CREATE TABLE "Split" ("Id_Split" INTEGER PRIMARY KEY AUTOINCREMENT, "Id_NOP_M" INTEGER, "Id_NOP" INTEGER,
        "Pay" FLOAT, "CountPay" FLOAT, "Id_Trade" INTEGER, "Descript" VARCHAR(128), "Operation" INTEGER,
        "Tag1" INTEGER, "Tag2" INTEGER, "Tag3" INTEGER);
        CREATE INDEX "Split.DetailIndex" ON "Split" ("Id_NOP_M", "Id_Trade", "Id_NOP");
        INSERT INTO "Split" VALUES (1, 2, 7, 10.5, 2.0, 0, 'Молоко', 0, NULL, NULL, NULL);)"},
    {"Dolg", 20,
     R"(CREATE TABLE "Dolg" ("Id_Dolg" INTEGER PRIMARY KEY AUTOINCREMENT, "ID_PARENT" INTEGER, "ISFOLDER" VARCHAR(1),
        "ImageIndex" INTEGER, "Dolg_Type" INTEGER, "Dolg_id_Client" INTEGER, "Dolg_Contragent" VARCHAR(128),
        "Dolg_State" VARCHAR(128), "Dolg_Date_Start" DATETEXT, "Dolg_Date_Finish" DATETEXT,
        "Dolg_Next_PayDate" DATETEXT, "Dolg_Text_Thema" VARCHAR(128), "Dolg_id_Currency" INTEGER,
        "Dolg_Cur_Rate" FLOAT, "Id_Shet" INTEGER, "Tag1" INTEGER, "Tag2" INTEGER, "Tag3" INTEGER,
        "SUM_Value" FLOAT, "Dolg_Memo" MEMOTEXT(16));
        CREATE INDEX "Dolg.Date_Index" ON "Dolg" ("Dolg_Date_Start", "Dolg_Text_Thema");
        CREATE INDEX "Dolg.Name_Index" ON "Dolg" ("ISFOLDER", "Dolg_Text_Thema");
        INSERT INTO "Dolg" VALUES (1, 0, 'F', 0, 0, NULL, NULL, '0', NULL, NULL, NULL, 'Долги', 1, 1.0, NULL, NULL,
        NULL, NULL, 0.0, NULL),
        (2, 1, 'T', 2, 0, 1, 'Петров', '1', '2009-01-10', '2009-06-10', NULL, 'Заём Петрову', 2, 29.5, 1, 7, NULL,
        NULL, 1000.25, 'до лета');)"},
    {"b_lim", 18,
     R"(CREATE TABLE "b_lim" ("B_id" INTEGER PRIMARY KEY AUTOINCREMENT, "Id_Parent" INTEGER, "Budget_id" INTEGER,
        "ISFOLDER" VARCHAR(1), "B_check" INTEGER, "B_Name" VARCHAR(128), "B_id_Nop" INTEGER, "B_lim_type" INTEGER,
        "B_lim_ValuePlus" FLOAT, "B_lim_ValueMinus" FLOAT, "B_fact_ValuePlus" FLOAT, "B_fact_ValueMinus" FLOAT,
        "B_fact_PercentPlus" FLOAT, "B_fact_PercentMinus" FLOAT, "B_GroupPlus" FLOAT, "B_GroupMinus" FLOAT,
        "B_color" INTEGER, "B_memo" VARCHAR(128));
        CREATE INDEX "b_lim.NameIndex" ON "b_lim" ("Budget_id", "ISFOLDER", "B_Name");
        INSERT INTO "b_lim" VALUES (1, 0, 1, 'T', 1, 'Еда', 7, 1, 0.0, 300.5, 0.0, 120.0, 0.0, 40.0, NULL, NULL,
        255, 'лимит');)"},
    {"tblScheduler", 35,
     R"(CREATE TABLE "tblScheduler" ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "ParentID" INTEGER, "Type" INTEGER,
        "Start" TIMESTAMPTEXT, "Finish" TIMESTAMPTEXT, "Options" INTEGER, "Caption" VARCHAR(255),
        "RecurrenceIndex" INTEGER, "RecurrenceInfo" BLOB, "ResourceID" INTEGER, "Location" VARCHAR(255),
        "Message" VARCHAR(255), "Reminder" INTEGER, "State" INTEGER, "LabelColor" INTEGER, "MyReminder" INTEGER,
        "MyReminderTime" DATETEXT, "MyState" INTEGER, "MyType" INTEGER, "MyShcet" INTEGER, "MyProject" INTEGER,
        "MyClient" INTEGER, "MyNOP" INTEGER, "MyProvide" INTEGER, "MyCurrency" INTEGER, "MySchetSource" INTEGER,
        "MySchetDistance" INTEGER, "MyIN" FLOAT, "MyOUT" FLOAT, "MyComment" MEMOTEXT(12), "MyEndID_Move" INTEGER,
        "MyNextRemainder" DATETEXT, "Tag1" INTEGER, "Tag2" INTEGER, "Tag3" INTEGER);
        INSERT INTO "tblScheduler" ("ID", "ParentID", "Type", "Start", "Finish", "Caption", "RecurrenceInfo",
        "MyReminder", "MyReminderTime", "MyType", "MyOUT", "MyComment", "MyNextRemainder", "Tag1", "Tag3")
        VALUES (1, 0, 1, '2009-05-01 09:00:00', '2009-05-01 10:00:00', 'Квартплата', x'0102ff', 1, '2009-04-30', 1,
        2500.75, 'за май', '2009-05-31', 1, 3);)"},
};

const OldTable &oldTable(const QString &name)
{
    for (const OldTable &old : oldTables) {
        if (name == QLatin1String(old.table))
            return old;
    }
    qFatal("no old layout for %s", qPrintable(name));
}

// A complete current data folder in which one table is replaced by its old
// layout and rows. Each layout is built once and copied for every use.
struct UpgradeFolder {
    QTemporaryDir dir;
    std::unique_ptr<db::Database> db;

    explicit UpgradeFolder(const QString &oldTableName = QString())
    {
        static std::map<QString, std::unique_ptr<QTemporaryDir>> templates;
        auto &source = templates[oldTableName];
        if (!source) {
            source = std::make_unique<QTemporaryDir>();
            fixtures::makeDataFolder(source->path());
            if (!oldTableName.isEmpty()) {
                auto built = fixtures::openDataFolder(source->path());
                const OldTable &old = oldTable(oldTableName);
                built->dropTable(oldTableName);
                built->exec(QString::fromUtf8(old.setup));
            }
        }
        const QString file = QString::fromLatin1(db::Database::FileName);
        QVERIFY(QFile::copy(source->filePath(file), dir.filePath(file)));
        db = fixtures::openDataFolder(dir.path());
        // These files are thrown away: no need to wait for the disk.
        db->exec(u"PRAGMA synchronous=OFF"_qs);
    }
};

QStringList indexNames(db::Database &db, const QString &table)
{
    QStringList names = db.indexNames(table);
    names.sort();
    return names;
}

QStringList catalogueIndexNames(db::Database &db, const QString &table)
{
    const db::TableDef &def = db.catalogue().table(table);
    QStringList names;
    for (const db::IndexDef &index : def.indexes)
        names << db::indexSqlName(def, index);
    names.sort();
    return names;
}

} // namespace

class TestSchemaUpgrade : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void oldLayoutReachesCurrent_data();
    void oldLayoutReachesCurrent();
    void failedStepLeavesTableAsItWas_data();
    void failedStepLeavesTableAsItWas();
    void currentFolderIsLeftAlone();
    void narrowerIndexIsMadeAgain();
    void coreFolderGetsItsSecondaryTables();
    void dataFixesEveryRun();
    void bookMadeElsewhereIsFixedInSteps();
    void emptyAmountsBecomeZeroOnce();
    void unexpectedCountStaysPut();
    void missingCountedTableEndsTheRun();
};

void TestSchemaUpgrade::oldLayoutReachesCurrent_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("movedToEnd"); // fields an old table gets behind its last one
    QTest::addColumn<QString>("check");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("tPrvList 10")
        << "tPrvList" << QStringList()
        << "SELECT Id_PrvList, PrvDate, PrvValue, PrvMemo, GUID, PrvPlan, PrvTag1 FROM tPrvList"
        << QStringList{"1|2009-03-02 10:15:00|150.5|хлеб по сценарию|{guid-1}|0|NULL"};
    QTest::newRow("Money 3") << "Money" << QStringList()
                             << "SELECT ID, CODE, DESCR, CurCurs, GUID, CC3 FROM Money"
                             << QStringList{"1|RUR|Российский рубль|NULL|NULL|NULL",
                                            "2|USD|Доллар США|NULL|NULL|NULL"};
    QTest::newRow("Family 6")
        << "Family" << QStringList()
        << "SELECT Family, Shet, Client, FamilyName, UpdateIntenet, A1, PATH_Autosave, P1, BankCheck, "
           "LabelCurr, BankScript, VER FROM Family"
        << QStringList{
               "1|1|1|Ивановы|0|Autosave|%AUTOSAVE%|0|0|RUR|https://www.cbr.ru/scripts/XML_daily.asp|NULL"};
    // Blank and stray folder marks become articles; every article gets the
    // window colours and keeps its name, now behind "LastModif".
    QTest::newRow("NOp 5")
        << "NOp" << QStringList()
        << "SELECT ID_NOP, ID_PARENT, ISFOLDER, DESCR, tColor, tColorFont, SelectInd, DESCR_CS "
           "FROM NOp WHERE ID_NOP <= 6 ORDER BY ID_NOP"
        << QStringList{"1|0|F|Статьи|-2147483643|-2147483640|0|NULL",
                       "2|1|F|Доходы|-2147483643|-2147483640|0|NULL",
                       "3|2|T|Зарплата|-2147483643|-2147483640|0|NULL",
                       "4|1|T|Перевод средств|-2147483643|-2147483640|0|NULL",
                       "5|1|T|Странная|-2147483643|-2147483640|0|NULL",
                       "6|2|T|Пустая метка|-2147483643|-2147483640|0|NULL"};
    // The clients of a table without a tree go under one new folder.
    QTest::newRow("NOpClient 2") << "NOpClient" << QStringList()
                                 << "SELECT ID_CLIENT_NOP, ID_PARENT, ISFOLDER, img_Tree, Name, length(GUID) "
                                    "FROM NOpClient ORDER BY ID_CLIENT_NOP"
                                 << QStringList{"1|3|S|4|не представился|NULL", "2|3|S|4|Иванов|NULL",
                                                "3|0|F|0|Клиенты|38"};
    QTest::newRow("Schet 2")
        << "Schet" << QStringList()
        << "SELECT ID, ID_PARENT, ISFOLDER, img_Tree, SchetName, ID_Currency, Remainder_Curr, "
           "Remainder, Visible_IND, sysID, length(GUID), "
           "(SELECT DefSys3 FROM Family), (SELECT DESCR FROM NOp WHERE ID_NOP = 1) "
           "FROM Schet ORDER BY ID"
        << QStringList{"1|3|S|4|Кошелёк|1|1|0|0|1|NULL|1|Мои статьи",
                       "2|3|S|4|Банк|1|1|0|0|2|NULL|1|Мои статьи",
                       "3|0|F|0|Мои счета|1|NULL|0|0|3|38|1|Мои статьи"};
    // The date becomes a date and time: a bare day at midnight, a time kept.
    QTest::newRow("NOpM 13")
        << "NOpM" << QStringList()
        << "SELECT ID_NOP_M, DATE_M, \"IN\", \"OUT\", Curs, Complete, MEMO, PLAN_IND, SysTag1, "
           "UIN, CS FROM NOpM ORDER BY ID_NOP_M"
        // An amount the old save left empty is 0.
        << QStringList{"1|2009-03-01 00:00:00|50|0|1|1|Зарплата|0|-1|NULL|NULL",
                       "2|2009-03-05 10:30:00|0|20.5|29.5|0|Хлеб|0|-1|NULL|NULL"};
    QTest::newRow("Split 11") << "Split" << QStringList()
                              << "SELECT Id_Split, Id_NOP_M, Pay, CountPay, Descript, GUID FROM Split"
                              << QStringList{"1|2|10.5|2|Молоко|NULL"};
    // "Tag1" becomes a number with its value; the interest articles are there.
    QTest::newRow("Dolg 20")
        << "Dolg" << QStringList()
        << "SELECT Id_Dolg, Dolg_Text_Thema, Dolg_Date_Start, Dolg_Date_Finish, Dolg_Cur_Rate, "
           "Tag1, typeof(Tag1), Tag1Temp, SUM_Value, Dolg_Memo, fPercent, "
           "(SELECT count(*) FROM NOp WHERE SysTag1 IN (9, 10, 300)) FROM Dolg ORDER BY Id_Dolg"
        << QStringList{"1|Долги|NULL|NULL|1|NULL|null|NULL|0|NULL|NULL|3",
                       "2|Заём Петрову|2009-01-10|2009-06-10|29.5|7|real|7|1000.25|до лета|NULL|3"};
    QTest::newRow("b_lim 18")
        << "b_lim" << QStringList{"B_PlanPlus", "B_PlanMinus", "B_GroupPlanPlus", "B_GroupPlanMinus"}
        << "SELECT B_id, Budget_id, B_Name, B_lim_ValueMinus, B_fact_PercentMinus, B_color, "
           "B_memo, B_PlanPlus FROM b_lim"
        << QStringList{"1|1|Еда|300.5|40|255|лимит|NULL"};
    // The reminder dates become that day at midnight, behind "Tag3".
    QTest::newRow("tblScheduler 35")
        << "tblScheduler" << QStringList()
        << "SELECT ID, Start, Caption, hex(RecurrenceInfo), MyReminder, MyReminderTime, MyNextRemainder, "
           "MyOUT, "
           "MyComment, Tag1, Tag3, CS FROM tblScheduler"
        << QStringList{
               "1|2009-05-01 09:00:00|Квартплата|0102FF|1|2009-04-30 00:00:00|2009-05-31 00:00:00|2500.75|"
               "за май|1|3|NULL"};
}

void TestSchemaUpgrade::oldLayoutReachesCurrent()
{
    QFETCH(QString, table);
    QFETCH(QStringList, movedToEnd);
    QFETCH(QString, check);
    QFETCH(QStringList, expected);

    UpgradeFolder folder(table);
    QCOMPARE(folder.db->fieldCount(table), oldTable(table).fields);

    datastore::SchemaUpgrade(*folder.db).run();

    QStringList wanted = catalogueColumnList(*folder.db, table);
    for (const QString &field : movedToEnd) {
        const auto at = std::find_if(wanted.begin(), wanted.end(),
                                     [&](const QString &column) { return column.startsWith(field + u' '); });
        QVERIFY(at != wanted.end());
        const QString column = *at;
        wanted.erase(at);
        wanted << column;
    }
    QCOMPARE(columnList(*folder.db, table), wanted);
    QCOMPARE(indexNames(*folder.db, table), catalogueIndexNames(*folder.db, table));
    for (QString &row : expected)
        row.replace(u"%AUTOSAVE%"_qs, AppPaths::autoSaveDir());
    QCOMPARE(rows(*folder.db, check), expected);
    if (table == u"Family"_qs)
        QVERIFY(QDir(AppPaths::autoSaveDir()).exists());

    // The folder is current now: later runs find nothing to do.
    const QString afterFirst = dump(*folder.db);
    datastore::SchemaUpgrade(*folder.db).run();
    QCOMPARE(dump(*folder.db), afterFirst);
    datastore::SchemaUpgrade(*folder.db).run();
    QCOMPARE(dump(*folder.db), afterFirst);
}

void TestSchemaUpgrade::failedStepLeavesTableAsItWas_data()
{
    QTest::addColumn<QString>("table");
    // Plain additions, the re-created text field with its index, the date
    // fields and the integer that becomes a number.
    for (const char *table : {"Family", "NOp", "NOpClient", "Schet", "NOpM", "Dolg", "tblScheduler"})
        QTest::newRow(table) << QString::fromLatin1(table);
}

void TestSchemaUpgrade::failedStepLeavesTableAsItWas()
{
    QFETCH(QString, table);

    // A clean run tells how many statements come before the data fixes: the
    // steps of the old table.
    QStringList statements;
    {
        UpgradeFolder probe(table);
        datastore::SchemaUpgrade upgrade(*probe.db);
        upgrade.setStatementHook([&](const QString &sql) { statements << sql; });
        upgrade.run();
    }
    const qsizetype stepStatements =
        std::find_if(statements.begin(), statements.end(),
                     [](const QString &sql) { return sql.contains(u"SET \"ISFOLDER\" = 'T'"_qs); }) -
        statements.begin();
    QVERIFY(stepStatements > 0);

    for (qsizetype failAt = 0; failAt < stepStatements; ++failAt) {
        UpgradeFolder folder(table);
        const int before = folder.db->fieldCount(table);
        const QString tableBefore = dumpTable(*folder.db, table);

        datastore::SchemaUpgrade upgrade(*folder.db);
        qsizetype seen = 0;
        upgrade.setStatementHook([&](const QString &) {
            if (seen++ == failAt)
                throw db::DbError(u"сбой для проверки"_qs);
        });
        QVERIFY_THROWS_EXCEPTION(db::DbError, upgrade.run());
        QCOMPARE(folder.db->transactionDepth(), 0);

        // A step that failed leaves no trace; the steps before it stay done.
        const int after = folder.db->fieldCount(table);
        QVERIFY2(after >= before, qPrintable(statements.value(failAt)));
        if (after == before)
            QCOMPARE(dumpTable(*folder.db, table), tableBefore);

        // The next connection completes the table.
        datastore::SchemaUpgrade(*folder.db).run();
        QCOMPARE(folder.db->fieldCount(table), folder.db->catalogue().table(table).fields.size());
        QCOMPARE(indexNames(*folder.db, table), catalogueIndexNames(*folder.db, table));
        // Trees whose step succeeded before the failure still get their folder.
        if (table == u"NOpClient"_qs || table == u"Schet"_qs) {
            QCOMPARE(rows(*folder.db, u"SELECT count(*) FROM "_qs + table + u" WHERE ID_PARENT IS NULL"_qs),
                     QStringList{"0"});
            QCOMPARE(rows(*folder.db, u"SELECT count(*) FROM "_qs + table + u" WHERE ISFOLDER = 'F'"_qs),
                     QStringList{"1"});
        }
    }
}

void TestSchemaUpgrade::currentFolderIsLeftAlone()
{
    UpgradeFolder folder;
    const QString before = dump(*folder.db);
    QStringList statements;
    datastore::SchemaUpgrade upgrade(*folder.db);
    upgrade.setStatementHook([&](const QString &sql) { statements << sql; });
    upgrade.run();
    QCOMPARE(dump(*folder.db), before);
    // Only the data fixes ran: thirteen, the operations' one skipped since
    // no operation was added after the last run.
    QCOMPARE(statements.size(), 13);
    for (const db::TableDef &table : folder.db->catalogue().tables())
        QCOMPARE(columnList(*folder.db, table.name), catalogueColumnList(*folder.db, table.name));
}

void TestSchemaUpgrade::narrowerIndexIsMadeAgain()
{
    // A folder of an earlier version whose account and project indexes lack
    // columns the catalogue added since, and whose reminder index holds every
    // row: each is made again as the catalogue has it, once.
    UpgradeFolder folder;
    folder.db->exec(u"DROP INDEX \"NOpM.SchetIndex\""_qs);
    folder.db->exec(
        u"CREATE INDEX \"NOpM.SchetIndex\" ON \"NOpM\" (\"Schet\", \"DATE_M\", \"Valuta\", \"PLAN_IND\", \"IN\", \"OUT\")"_qs);
    folder.db->exec(u"DROP INDEX \"NOpM.ProjectIndex\""_qs);
    folder.db->exec(u"CREATE INDEX \"NOpM.ProjectIndex\" ON \"NOpM\" (\"SysTag1\")"_qs);
    folder.db->exec(u"DROP INDEX \"NOpM.ReminderIndex\""_qs);
    folder.db->exec(u"CREATE INDEX \"NOpM.ReminderIndex\" ON \"NOpM\" (\"Schet\", \"DATE_M\", \"Valuta\", "
                    u"\"PLAN_IND\", \"IN\", \"OUT\", \"Curs\", \"Complete\")"_qs);
    const auto stored = [&](const QString &index) {
        return rows(*folder.db, u"SELECT group_concat(name) FROM "
                                u"(SELECT name FROM pragma_index_xinfo('"_qs +
                                    index + u"') WHERE key = 1 ORDER BY seqno)"_qs);
    };
    // The bar moves after each index made (a second or two each over a large
    // book).
    QList<std::pair<int, int>> progress;
    datastore::SchemaUpgrade upgrade(*folder.db);
    upgrade.setProgress([&](int position, int total) { progress.append({position, total}); });
    upgrade.run();
    QCOMPARE(progress, (QList<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    QCOMPARE(stored(u"NOpM.SchetIndex"_qs), QStringList{u"Schet,DATE_M,Valuta,PLAN_IND,IN,OUT,Curs"_qs});
    QCOMPARE(stored(u"NOpM.ProjectIndex"_qs), QStringList{u"SysTag1,Valuta,ID_NOP,PLAN_IND,IN,OUT"_qs});
    QCOMPARE(rows(*folder.db, u"SELECT sql FROM sqlite_master WHERE name = 'NOpM.ReminderIndex'"_qs)
                 .value(0)
                 .section(u" WHERE "_qs, 1),
             u"\"Complete\" = 1"_qs);
    QCOMPARE(indexNames(*folder.db, u"NOpM"_qs), catalogueIndexNames(*folder.db, u"NOpM"_qs));
    const QString afterFirst = dump(*folder.db);
    datastore::SchemaUpgrade(*folder.db).run();
    QCOMPARE(dump(*folder.db), afterFirst);
}

void TestSchemaUpgrade::coreFolderGetsItsSecondaryTables()
{
    QTemporaryDir dir;
    fixtures::makeCoreDataFolder(dir.path());
    auto db = fixtures::openDataFolder(dir.path());
    QVERIFY(!db->tableExists(u"Dolg"_qs));

    datastore::SchemaUpgrade(*db).run();
    for (const QString &table : datastore::secondaryTableNames())
        QCOMPARE(columnList(*db, table), catalogueColumnList(*db, table));
    QVERIFY(rows(*db, u"SELECT count(*) FROM Dolg"_qs) != QStringList{"0"});

    const QString afterFirst = dump(*db);
    datastore::SchemaUpgrade(*db).run();
    QCOMPARE(dump(*db), afterFirst);
}

void TestSchemaUpgrade::dataFixesEveryRun()
{
    UpgradeFolder folder;
    db::Database &db = *folder.db;
    db.exec(uR"(
        INSERT INTO "Schet" ("ID", "SchetName", "ISFOLDER", "ID_PARENT", "ID_Currency", "Remainder_Curr", "Remainder",
                             "Visible_IND", "SysTag1")
        VALUES (10, 'Доллары', 'S', 2, 1, 2, 10, 0, 3),
               (11, 'Без валюты', 'S', 2, 0, NULL, NULL, NULL, NULL),
               (12, 'Папка', 'F', 0, NULL, NULL, 5, 0, 4);
        INSERT INTO "NOp" ("ID_NOP", "ID_PARENT", "ISFOLDER", "DESCR", "tColor", "tColorFont", "VisibleIND")
        VALUES (40, 2, 'T', 'Невидимая', 255, 255, 0), (41, 2, 'T', 'Красная', 255, NULL, 0);
        INSERT INTO "NOpM" ("ID_NOP_M", "ID_NOP", "SysTag1") VALUES (1, 40, 0), (2, 40, NULL), (3, 40, 5);
        INSERT INTO "NOpClient" ("ID_CLIENT_NOP", "Name", "ISFOLDER") VALUES (20, 'Без метки', NULL);
    )"_qs);

    datastore::SchemaUpgrade(db).run();

    // The opening balance's currency decides an account's currency; folders keep theirs.
    QCOMPARE(rows(db, u"SELECT ID, ID_Currency, Remainder_Curr, Remainder, Visible_IND, SysTag1 FROM Schet "
                      u"WHERE ID >= 10 ORDER BY ID"_qs),
             (QStringList{"10|2|2|10|0|3", "11|1|1|0|0|0", "12|1|NULL|5|0|4"}));
    QCOMPARE(rows(db, u"SELECT ID_NOP, tColor, tColorFont FROM NOp WHERE ID_NOP >= 40 ORDER BY ID_NOP"_qs),
             (QStringList{"40|-2147483643|-2147483640", "41|255|-2147483640"}));
    QCOMPARE(rows(db, u"SELECT SysTag1 FROM NOpM ORDER BY ID_NOP_M"_qs), (QStringList{"-1", "-1", "5"}));
    QCOMPARE(rows(db, u"SELECT ISFOLDER FROM NOpClient WHERE ID_CLIENT_NOP = 20"_qs), QStringList{"S"});

    // Operations added since are fixed at the next run; a run with none
    // added does not read the operations again.
    db.exec(u"INSERT INTO \"NOpM\" (\"ID_NOP_M\", \"ID_NOP\", \"SysTag1\") VALUES (4, 40, 0)"_qs);
    datastore::SchemaUpgrade(db).run();
    QCOMPARE(rows(db, u"SELECT SysTag1 FROM NOpM ORDER BY ID_NOP_M"_qs),
             (QStringList{"-1", "-1", "5", "-1"}));
    QStringList statements;
    datastore::SchemaUpgrade again(db);
    again.setStatementHook([&](const QString &sql) { statements << sql; });
    again.run();
    for (const QString &sql : std::as_const(statements))
        QVERIFY2(!sql.contains(u"UPDATE \"NOpM\""_qs), qPrintable(sql));
    // A table emptied and filled anew (keys below the last fixed one) is
    // looked at whole again.
    db.exec(
        u"DELETE FROM \"NOpM\"; INSERT INTO \"NOpM\" (\"ID_NOP_M\", \"ID_NOP\", \"SysTag1\") VALUES (2, 40, NULL)"_qs);
    datastore::SchemaUpgrade(db).run();
    QCOMPARE(rows(db, u"SELECT SysTag1 FROM NOpM"_qs), QStringList{"-1"});
    // The service folders sit under the root article folder.
    QCOMPARE(rows(db, u"SELECT DISTINCT ID_PARENT FROM NOp WHERE SysTag1 IN (100, 200, 300)"_qs),
             QStringList{"1"});
}

void TestSchemaUpgrade::bookMadeElsewhereIsFixedInSteps()
{
    // A book another program filled: 250,000 operations and no mark of a
    // fix yet; every third has a project, the others 0 or NULL.
    UpgradeFolder folder;
    db::Database &db = *folder.db;
    const auto fill = [&](const QString &noProject) {
        db.exec(u"DELETE FROM \"NOpM\"; PRAGMA user_version = 0; "
                u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250000) "
                u"INSERT INTO \"NOpM\" (\"ID_NOP_M\", \"ID_NOP\", \"IN\", \"OUT\", \"SysTag1\") SELECT i, "
                u"40, 0, 0, "
                u"CASE WHEN i % 3 = 0 THEN 5 WHEN i % 3 = 1 THEN 0 ELSE "_qs +
                noProject + u" END FROM n"_qs);
    };
    const auto projects = [&] {
        return rows(db, u"SELECT SysTag1, count(*) FROM NOpM GROUP BY 1 ORDER BY 1"_qs);
    };
    fill(u"NULL"_qs);
    const QStringList indexesBefore = indexNames(db, u"NOpM"_qs);

    // A start cut short in its second step keeps the first one's rows and mark.
    QStringList positions;
    {
        datastore::SchemaUpgrade upgrade(db);
        int updates = 0;
        upgrade.setStatementHook([&](const QString &sql) {
            if (sql.startsWith(u"UPDATE \"NOpM\""_qs) && ++updates == 2)
                throw db::DbError(u"прервано"_qs);
        });
        upgrade.setProgress(
            [&](int position, int total) { positions << u"%1/%2"_qs.arg(position).arg(total); });
        QVERIFY_THROWS_EXCEPTION(db::DbError, upgrade.run());
    }
    QCOMPARE(positions, QStringList{u"1/4"_qs});
    QCOMPARE(rows(db, u"PRAGMA user_version"_qs), QStringList{u"100000"_qs});
    QCOMPARE(rows(db, u"SELECT count(*) FROM NOpM WHERE SysTag1 = -1"_qs), QStringList{u"66667"_qs});

    // The next start goes on from there, shows how far it is and leaves the
    // indexes as they were.
    positions.clear();
    datastore::SchemaUpgrade upgrade(db);
    upgrade.setProgress([&](int position, int total) { positions << u"%1/%2"_qs.arg(position).arg(total); });
    upgrade.run();
    QCOMPARE(positions, (QStringList{u"1/3"_qs, u"2/3"_qs, u"3/3"_qs}));
    QCOMPARE(projects(), (QStringList{u"-1|166667"_qs, u"5|83333"_qs}));
    QCOMPARE(rows(db, u"PRAGMA user_version"_qs), QStringList{u"250000"_qs});
    QCOMPARE(indexNames(db, u"NOpM"_qs), indexesBefore);

    // A book whose operations all say already whether they have a project
    // is not written at all, though it carries no mark.
    fill(u"-1"_qs);
    db.exec(u"UPDATE \"NOpM\" SET \"SysTag1\" = -1 WHERE \"SysTag1\" = 0"_qs);
    QStringList statements;
    datastore::SchemaUpgrade untouched(db);
    untouched.setStatementHook([&](const QString &sql) { statements << sql; });
    untouched.setProgress([&](int, int) { QFAIL("progress of a book that needs no fix"); });
    untouched.run();
    for (const QString &sql : std::as_const(statements))
        QVERIFY2(!sql.contains(u"UPDATE \"NOpM\""_qs), qPrintable(sql));
    QCOMPARE(projects(), (QStringList{u"-1|166667"_qs, u"5|83333"_qs}));
    QCOMPARE(rows(db, u"PRAGMA user_version"_qs), QStringList{u"250000"_qs});
}

void TestSchemaUpgrade::emptyAmountsBecomeZeroOnce()
{
    // A book an earlier save wrote, its projects fixed long ago (the mark of
    // that fix at its last key): the unused amount of each operation is
    // empty, a planned one has neither, one row is already right. The
    // program's kept sums by account and month are in the file.
    UpgradeFolder folder;
    db::Database &db = *folder.db;
    db.exec(u"INSERT INTO \"NOpM\" (\"ID_NOP_M\", \"ID_NOP\", \"Schet\", \"Valuta\", \"Curs\", "
            u"\"PLAN_IND\", \"SysTag1\", \"IN\", \"OUT\", \"DATE_M\") VALUES "
            u"(1, 40, 1, 1, 1, 0, -1, 100.5, NULL, '2024-03-01 10:00:00'), "
            u"(2, 40, 1, 1, 1, 0, -1, NULL, 30.25, '2024-03-02 10:00:00'), "
            u"(3, 40, 2, 1, 1, 1, -1, NULL, NULL, '2024-04-01 10:00:00'), "
            u"(4, 40, 2, 1, 1, 0, -1, 7, 0, '2024-04-02 10:00:00'); "
            u"PRAGMA user_version = 4"_qs);
    datastore::OperationSums::ensure(db);
    const QString sums =
        u"SELECT * FROM \"%1\" ORDER BY 1, 2, 3, 4"_qs.arg(datastore::OperationSums::tableName());
    const QStringList keptBefore = rows(db, sums);
    QStringList statements;
    datastore::SchemaUpgrade upgrade(db);
    upgrade.setStatementHook([&](const QString &sql) { statements << sql; });
    upgrade.run();
    QCOMPARE(rows(db, u"SELECT \"IN\", \"OUT\" FROM \"NOpM\" ORDER BY \"ID_NOP_M\""_qs),
             (QStringList{u"100.5|0"_qs, u"0|30.25"_qs, u"0|0"_qs, u"7|0"_qs}));
    // Each account's balance is what it was (100.5 - 30.25, and 7), now
    // also for a reader that sums "IN" - "OUT" (it read NULL before), and
    // the kept sums are untouched.
    QCOMPARE(rows(db, u"SELECT \"Schet\", SUM(\"IN\" - \"OUT\") FROM \"NOpM\" WHERE \"PLAN_IND\" = 0 "
                      u"GROUP BY 1 ORDER BY 1"_qs),
             (QStringList{u"1|70.25"_qs, u"2|7"_qs}));
    QCOMPARE(rows(db, sums), keptBefore);
    QVERIFY(datastore::OperationSums::present(db));
    QVERIFY(datastore::OperationSums::agrees(db));
    // Only the rows that needed it were written.
    const QStringList updates = statements.filter(u"UPDATE \"NOpM\""_qs);
    QCOMPARE(updates.size(), 1);
    QVERIFY2(updates.first().contains(u"IS NULL"_qs), qPrintable(updates.first()));

    // The next start finds the mark current and writes nothing at all.
    const QString file = folder.dir.filePath(QString::fromLatin1(db::Database::FileName));
    const auto bytes = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytes();
    datastore::SchemaUpgrade(db).run();
    QVERIFY(bytes() == before);
}

void TestSchemaUpgrade::unexpectedCountStaysPut()
{
    // Five fields match no step's count once the "fewer than" steps are done:
    // the table stops at 26 and stays there; the other tables go on.
    UpgradeFolder folder(u"Money"_qs);
    folder.db->dropTable(u"Family"_qs);
    folder.db->exec(
        uR"(CREATE TABLE "Family" ("Family" INTEGER PRIMARY KEY AUTOINCREMENT, "Password" VARCHAR(64),
        "Shet" INTEGER, "Client" INTEGER, "FamilyName" VARCHAR(64)); INSERT INTO "Family" VALUES (1, NULL, 1, 1, 'Я');)"_qs);

    datastore::SchemaUpgrade(*folder.db).run();
    QCOMPARE(folder.db->fieldCount(u"Family"_qs), 26);
    QCOMPARE(folder.db->fieldCount(u"Money"_qs), 10);
    datastore::SchemaUpgrade(*folder.db).run();
    QCOMPARE(folder.db->fieldCount(u"Family"_qs), 26);
}

void TestSchemaUpgrade::missingCountedTableEndsTheRun()
{
    // A table the upgrade never creates cannot be counted: the run stops with
    // the engine's error rather than treating it as an empty layout.
    UpgradeFolder folder;
    folder.db->dropTable(u"Schet"_qs);
    QVERIFY_THROWS_EXCEPTION(db::DbError, datastore::SchemaUpgrade(*folder.db).run());
    QVERIFY(!folder.db->tableExists(u"Schet"_qs));
}

LEDGORA_TEST(TestSchemaUpgrade)
#include "tst_schemaupgrade.moc"
