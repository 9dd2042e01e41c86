/*
 * Creates the tables of the data folder catalogue in a temporary database and compares what SQLite
 * then holds with layouts written out by hand. The helpers turn the database's own description of
 * columns and indexes into short texts, so that a table is checked with a few string comparisons.
 * The tables are created once, before the first test, and the tests share them through m_db and
 * only read them. Further tests check the catalogue's set of names, how it resolves spellings and
 * refuses unknown names, and the separate catalogue of the database list, which gets a file of its
 * own.
 */
#include "Database.h"
#include "SchemaCatalogue.h"
#include "TestRegistry.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// A column written as "Name:Kind" in the layouts below: A AutoInc, I Integer,
// F Float, B Boolean, D Date, DT DateTime, S<n> String(n), M<n> Memo(n), X Blob.
QString kindText(const db::FieldDef &field, bool autoIncrement)
{
    // With no default label a compiler can warn when a new field type is left out here. A value
    // that matches no case ends as "?", which no expected layout contains, so the comparison
    // fails.
    switch (field.type) {
    case db::FieldType::AutoInc:
        return QStringLiteral("A");
    case db::FieldType::Integer:
        // An auto-increment key is declared INTEGER like any other whole number, so only the
        // caller's flag tells the two apart: Family in table Family gives "A", while ResourceID in
        // shedulerres, also a key, gives "I".
        return autoIncrement ? QStringLiteral("A") : QStringLiteral("I");
    case db::FieldType::Float:
        return QStringLiteral("F");
    case db::FieldType::Boolean:
        return QStringLiteral("B");
    case db::FieldType::Date:
        return QStringLiteral("D");
    case db::FieldType::DateTime:
        return QStringLiteral("DT");
    case db::FieldType::String:
        // The declared length is part of the notation, so a changed size fails the layout test: a
        // String of 128 gives "S128".
        return QStringLiteral("S%1").arg(field.size);
    case db::FieldType::Memo:
        return QStringLiteral("M%1").arg(field.size);
    case db::FieldType::Blob:
        return QStringLiteral("X");
    }
    return QStringLiteral("?");
}

// Returns one text per row, its values joined by "|". A caller that splits the row again depends
// on the values holding no "|" themselves. A query without rows gives an empty list.
QStringList catalogueRows(db::Database &database, const QString &sql, const db::Params &params = {})
{
    db::Statement statement(database, sql);
    statement.bindAll(params);
    QStringList result;
    while (statement.step()) {
        QStringList values;
        for (int column = 0; column < statement.columnCount(); ++column)
            values.append(statement.text(column));
        result.append(values.join(QLatin1Char('|')));
    }
    return result;
}

// The table as SQLite holds it, in the notation of the layouts below.
QString actualLayout(db::Database &database, const QString &table)
{
    // The comparison with name is case-sensitive in SQLite, so the table has to be given in its
    // stored spelling. The statement is fetched because the column list alone does not say whether
    // a key is AUTOINCREMENT.
    const QString sql =
        database
            .scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name=?"), {table})
            .toString();
    QStringList columns;
    for (const db::ColumnInfo &column : database.columns(table)) {
        // Works back from the type declared in the file to the field kind and size, so the layout
        // reflects what was really created and not what the catalogue says.
        const db::FieldDef field = db::fieldFromDeclared(column.name, column.declaredType);
        // Both conditions must hold: the column is the primary key, and its quoted name is
        // followed by exactly this wording in the CREATE TABLE text. A change in that wording or
        // its spacing would turn the key from "A" into "I".
        const bool autoIncrement =
            column.primaryKey && sql.contains(db::quoteIdentifier(column.name) +
                                              QLatin1String(" INTEGER PRIMARY KEY AUTOINCREMENT"));
        columns.append(column.name + QLatin1Char(':') + kindText(field, autoIncrement));
    }
    return columns.join(QLatin1Char(' '));
}

// Secondary indexes as "Name=field,field desc,field nocase" (and " where
// condition" for an index of some rows), sorted by name.
QString actualIndexes(db::Database &database, const QString &table)
{
    QStringList result;
    for (const QString &sqlName : database.indexNames(table)) {
        QStringList fields;
        for (const QString &row :
             catalogueRows(database,
                           QStringLiteral("SELECT name, desc, coll FROM pragma_index_xinfo(?) WHERE key = 1 "
                                          "ORDER BY seqno"),
                           {sqlName})) {
            const QStringList parts = row.split(QLatin1Char('|'));
            // A row "Date|1|BINARY" becomes "Date desc" and "UIN|0|NOCASE" becomes "UIN nocase". A
            // collation other than NOCASE leaves no mark in the text.
            fields.append(parts[0] + (parts[1] == QLatin1String("1") ? QStringLiteral(" desc") : QString()) +
                          (parts[2] == QLatin1String("NOCASE") ? QStringLiteral(" nocase") : QString()));
        }
        const QString sql =
            catalogueRows(database, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {sqlName})
                .value(0);
        // Gives -1 for an index over all rows. The search is for upper case with a blank on both
        // sides, as the condition must stand in the stored statement.
        const qsizetype where = sql.indexOf(QLatin1String(" WHERE "));
        // Index names are unique within an SQLite file, yet DateIndex is expected in several
        // tables, so the stored name has a part before the first dot, which is dropped here.
        // Skipping 6 characters passes " WHERE" and keeps the blank after it, giving for example "
        // where "Complete" = 1".
        result.append(sqlName.section(QLatin1Char('.'), 1) + QLatin1Char('=') +
                      fields.join(QLatin1Char(',')) +
                      (where > 0 ? QStringLiteral(" where") + sql.mid(where + 6) : QString()));
    }
    // Sorts the finished texts, so the expected lists must stand in the same order, capitals
    // before small letters. A table without secondary indexes gives an empty text.
    result.sort();
    return result.join(QLatin1String("; "));
}

} // namespace

class TestSchemaCatalogue : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Shared by the test functions and filled once in initTestCase. A test that changed a table
    // through it would affect those that run after it.
    std::unique_ptr<db::Database> m_db;

private Q_SLOTS:
    // Qt Test runs this once before the first test function; if it fails, the test functions are
    // not run.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_db = std::make_unique<db::Database>(m_dir.path(), datastore::dataFolderCatalogue());
        for (const db::TableDef &table : datastore::dataFolderCatalogue().tables())
            m_db->createTable(table);
    }

    // Closes the database while its folder still exists. The folder is removed later, by the
    // destructor of m_dir, and on some platforms an open file would prevent that.
    void cleanupTestCase() { m_db.reset(); }

    void tableLayout_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("count");
        // Several key fields are joined by ";", in key order, as in "ID;ParentID" for
        // tblScheduler.
        QTest::addColumn<QString>("key");
        // In the rows below this is true for exactly those tables that have both a GUID and a
        // LastModif column.
        QTest::addColumn<bool>("stamped");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("indexes");

        // Neighbouring literals are joined into one text, so each piece but the last must end in a
        // blank. Without it two columns would run together, and the split would give 36 entries
        // here instead of 37.
        QTest::newRow("Family")
            << "Family" << 37 << "Family" << true
            << "Family:A Password:S64 Shet:I Client:I FamilyName:S64 Reserved:S64 UpdateIntenet:I DefSys1:I "
               "DefSys2:I DefSys3:I TagSys1:I TagSys2:I TagSys3:I PATH_Autosave:S255 A1:S128 A2:S128 A3:S128 "
               "P0:I P1:I P2:I P3:I P4:I P5:I P6:I P7:I P8:I P9:I BankCheck:I LabelCurr:S3 BankScript:S255 "
               "BankMaket:S255 ProxyName:S128 ProxyBypass:S128 ProxyInd:I GUID:S64 LastModif:DT VER:S32"
            << "";
        QTest::newRow("Money")
            << "Money" << 10 << "ID" << true
            << "ID:A CODE:S16 DESCR:S32 CurCurs:F GUID:S64 LastModif:DT CC:F CC1:F CC2:F CC3:F"
            << "CODE_Index=CODE";
        // Both fields of CurrencyDateIndex carry their own " desc", because the direction is read
        // for each column separately.
        QTest::newRow("Curs") << "Curs" << 4 << "ID" << false << "ID:A ID_Money:I Curs:F Date:D"
                              << "CurrencyDateIndex=ID_Money desc,Date desc; DateIndex=ID_Money desc";
        // The conditions after "where" are compared character for character with the stored
        // statement, including the quotes around the names. UinIndex is the only index in these
        // rows that is expected to be nocase.
        QTest::newRow("NOpM")
            << "NOpM" << 25 << "ID_NOP_M" << true
            << "ID_NOP_M:A ID_NOP:I ImageType:I IsMove:I Schet:I CLIENT:I IN:F OUT:F "
               "Valuta:I Curs:F Complete:B "
               "MEMO:M11 PLAN_IND:I SysTag1:I SysTag2:I SysTag3:I UIN:S32 DATE_M:DT CS:I "
               "GUID:S64 LastModif:DT "
               "id_PrvList:I Art_PrvDetail:I id_PrvDetail:I temp_PrvDetail:I"
            << "ArticleIndex=ID_NOP,Schet,DATE_M,Valuta,PLAN_IND,IN,OUT,Curs,Complete; "
               "ClientIndex=CLIENT,Schet,DATE_M,Valuta,PLAN_IND,IN,OUT,Curs,Complete; "
               "CommentIndex=Schet,DATE_M,MEMO where \"MEMO\" IS NOT NULL; "
               "DateIndex=DATE_M,CLIENT; ProjectIndex=SysTag1,Valuta,ID_NOP,PLAN_IND,IN,OUT; "
               "PrvIndex=id_PrvList,Art_PrvDetail; "
               "ReminderIndex=Schet,DATE_M,Valuta,PLAN_IND,IN,OUT,Curs,Complete where \"Complete\" = 1; "
               "SchetIndex=Schet,DATE_M,Valuta,PLAN_IND,IN,OUT,Curs; UinIndex=UIN nocase";
        QTest::newRow("NOp")
            << "NOp" << 20 << "ID_NOP" << true
            << "ID_NOP:A ID_PARENT:I TYPE_NOP:I ISFOLDER:S1 VisibleIND:I SysTag1:I SysTag2:I "
               "SysTag3:I DefSumm:F tColor:F tColorFont:F SelectInd:I Tag1:I Tag2:I Tag3:I "
               "GUID:S64 LastModif:DT DESCR:S128 DESCR_CS:S128 DESCR_MEMO:S255"
            << "NameIndex=ID_PARENT,ISFOLDER,DESCR";
        QTest::newRow("NOpClient")
            << "NOpClient" << 30 << "ID_CLIENT_NOP" << true
            << "ID_CLIENT_NOP:A ID_PARENT:I ISFOLDER:S1 img_Tree:I Adres:S255 Phone:S128 SysTag1:I fSys1:F "
               "fSys2:F fSys3:F fSys4:F fSys5:F GUID:S64 LastModif:DT FIO:S255 INN:S64 PC:S32 BANK:S255 "
               "KC:S32 "
               "INNBANK:S64 BIK:S32 MFO:S32 AdresPayer:S255 TypePay:S64 WWW:S255 Email:S64 Prim:S255 "
               "SummDef:F "
               "Name:S128 Name_CS:S128"
            << "PARENTIndex=ID_CLIENT_NOP,ID_PARENT; SortIndex=SysTag1,Name";
        QTest::newRow("Schet")
            << "Schet" << 21 << "ID" << true
            << "ID:A Visible_IND:I SysTag1:I SysTag2:I SysTag3:I Remainder_Curr:I Remainder:F "
               "ID_PARENT:I ISFOLDER:S1 ID_Currency:I img_Tree:I sysID:I fSys1:F fSys2:F "
               "fSys3:F fSys4:F fSys5:F GUID:S64 LastModif:DT SchetName:S128 Schet_CS:S128"
            << "PARENTIndex=ID,ID_PARENT; SortIndex=SysTag1,SchetName";
        QTest::newRow("Split") << "Split" << 13 << "Id_Split" << true
                               << "Id_Split:A Id_NOP_M:I Id_NOP:I Pay:F CountPay:F Id_Trade:I Descript:S128 "
                                  "Operation:I Tag1:I Tag2:I Tag3:I GUID:S64 LastModif:DT"
                               << "DetailIndex=Id_NOP_M,Id_Trade,Id_NOP";
        // Equal names do not mean equal types: Tag1 is a Float here but an Integer in Split, NOp
        // and Receipt. Date columns are likewise split between D here and DT in tables such as
        // tblScheduler.
        QTest::newRow("Dolg")
            << "Dolg" << 28 << "Id_Dolg" << true
            << "Id_Dolg:A ID_PARENT:I ISFOLDER:S1 ImageIndex:I Dolg_Type:I Dolg_id_Client:I "
               "Dolg_Contragent:S128 "
               "Dolg_State:S128 Dolg_Date_Start:D Dolg_Date_Finish:D Dolg_Next_PayDate:D "
               "Dolg_Text_Thema:S128 "
               "Dolg_id_Currency:I Dolg_Cur_Rate:F Id_Shet:I Tag2:I Tag3:I SUM_Value:F Dolg_Memo:M16 "
               "fPercent:F "
               "fSys1:F fSys2:F fSys3:F ExpirationDate:D Tag1Temp:I Tag1:F GUID:S64 LastModif:DT"
            << "Date_Index=Dolg_Date_Start,Dolg_Text_Thema; Name_Index=ISFOLDER,Dolg_Text_Thema";
        QTest::newRow("Receipt")
            << "Receipt" << 18 << "Id_receipt" << false
            << "Id_receipt:A Id_Dolg:I Date_receipt:D Name_receipt:S128 Text1:S255 Text2:S255 Text3:S255 "
               "Text4:S255 Text5:S255 Summ:F Id_Currency:I Date_back:D Memo1:M12 Memo2:M12 Memo3:M12 Tag1:I "
               "Tag2:I Tag3:I"
            << "DateIndex=Id_Dolg,Date_receipt,Name_receipt";
        QTest::newRow("Period")
            << "Period" << 9 << "Id_Period" << false
            << "Id_Period:A Period_Name:S64 Period_D1:D Period_D2:D Participation:I Memo:M16 "
               "SysTag1:I SysTag2:I SysTag3:I"
            << "Date1Index=Period_D1";
        QTest::newRow("Budget")
            << "Budget" << 23 << "Budget_id" << false
            << "Budget_id:A ID_PARENT:I ISFOLDER:S1 Budget_NAME:S128 Budget_Type:I Budget_Image:I "
               "Budget_Label:I "
               "Budget_Start:D Budget_Finish:D Budget_IN:F Budget_OUT:F Budget_MEMO:M12 Budget_Tag01:I "
               "Budget_Tag02:I Budget_Tag03:I Budget_Tag04:I Budget_Tag05:I Budget_Tag06:I Budget_Tag07:I "
               "Budget_Tag08:I Budget_Tag09:I Budget_Tag10:I Budget_Tag11:I"
            << "";
        QTest::newRow("BudgetM")
            << "BudgetM" << 21 << "BudgetM_id" << false
            << "BudgetM_id:A Budget_Budget_id:I BudgetM_id_nop:I BudgetM_Type:I BudgetM_IN:F BudgetM_OUT:F "
               "BudgetM_PercentIN:F BudgetM_PercentOUT:F BudgetM_Memo:M12 BudgetM_State:I BudgetM_Tag01:I "
               "BudgetM_Tag02:I BudgetM_Tag03:I BudgetM_Tag04:I BudgetM_Tag05:I BudgetM_Tag06:I "
               "BudgetM_Tag07:I "
               "BudgetM_Tag08:I BudgetM_Tag09:I BudgetM_Tag10:I BudgetM_Tag11:I"
            << "";
        QTest::newRow("b_lim")
            << "b_lim" << 22 << "B_id" << false
            << "B_id:A Id_Parent:I Budget_id:I ISFOLDER:S1 B_check:I B_Name:S128 B_id_Nop:I "
               "B_lim_type:I B_lim_ValuePlus:F B_lim_ValueMinus:F B_fact_ValuePlus:F "
               "B_fact_ValueMinus:F B_fact_PercentPlus:F B_fact_PercentMinus:F B_PlanPlus:F "
               "B_PlanMinus:F B_GroupPlus:F B_GroupMinus:F B_GroupPlanPlus:F "
               "B_GroupPlanMinus:F B_color:I B_memo:S128"
            << "NameIndex=Budget_id,ISFOLDER,B_Name";
        // The only row with a key of two fields and the only one with a Blob column. Its layout
        // still shows just ID as "A", since the file's own key is the first field alone.
        QTest::newRow("tblScheduler")
            << "tblScheduler" << 36 << "ID;ParentID" << false
            << "ID:A ParentID:I Type:I Start:DT Finish:DT Options:I Caption:S255 RecurrenceIndex:I "
               "RecurrenceInfo:X ResourceID:I Location:S255 Message:S255 Reminder:I State:I LabelColor:I "
               "MyReminder:I MyState:I MyType:I MyShcet:I MyProject:I MyClient:I MyNOP:I MyProvide:I "
               "MyCurrency:I MySchetSource:I MySchetDistance:I MyIN:F MyOUT:F MyComment:M12 MyEndID_Move:I "
               "Tag1:I Tag2:I Tag3:I MyReminderTime:DT MyNextRemainder:DT CS:I"
            << "";
        // The one table whose key is not auto-increment, hence "I" for ResourceID and not "A".
        QTest::newRow("shedulerres") << "shedulerres" << 2 << "ResourceID" << false
                                     << "ResourceID:I ResourceName:S255"
                                     << "";
        QTest::newRow("tPrv")
            << "tPrv" << 24 << "Prv_id" << true
            << "Prv_id:A Id_Parent:I ISFOLDER:S1 Id_DefClient:I Id_DefProject:I Img_ind:I Prv_Name:S128 "
               "Prv_Sort:I Prv_def_VarName:S32 Prv_def_Value:F Prv_def_Curr:I Prv_Var1_Name:S32 "
               "Prv_Var1_Val:S255 Prv_Var2_Name:S32 Prv_Var2_Val:S255 Prv_Var3_Name:S32 Prv_Var3_Val:S255 "
               "Prv_Memo:M12 Tag1:I Tag2:I Tag3:I TxtState:S128 GUID:S64 LastModif:DT"
            << "ParentIndex=Id_Parent,Prv_Sort";
        QTest::newRow("tPrvDetail")
            << "tPrvDetail" << 16 << "PrvDet_id" << true
            << "PrvDet_id:A Prv_id:I PrvDet_Type:I Id_Nop:I Id_Schet:I PrvDet_Sort:I PrvDet_ConvertInd:I "
               "PrvDet_ConvertCurr:I PrvDet_Formula:M12 Tag1:I Tag2:I Tag3:I CalcValueN:F CalcValueS:S32 "
               "GUID:S64 LastModif:DT"
            << "SortIndex=Prv_id,PrvDet_Sort,Id_Nop";
        QTest::newRow("tPrvList")
            << "tPrvList" << 14 << "Id_PrvList" << true
            << "Id_PrvList:A PrvDate:DT Id_Prv:I Id_Prj:I Id_Client:I PrvValue:F PrvCurr:I "
               "PrvMemo:M12 GUID:S64 LastModif:DT PrvPlan:I PrvTag1:I PrvTag2:I PrvTag3:I"
            << "DateIndex=PrvDate,Id_Prv";
        QTest::newRow("comment_list") << "comment_list" << 4 << "Id_comment" << false
                                      << "Id_comment:A Type_comment:I Id_Sort:I Text:S255"
                                      << "SortIndex=Id_Sort,Text";
        QTest::newRow("tListArticle") << "tListArticle" << 6 << "Id_list_art" << false
                                      << "Id_list_art:A Id_Art:I NameArt:S128 Sys1:I Sys2:I Sys3:I"
                                      << "";
    }

    void tableLayout()
    {
        QFETCH(QString, table);
        QFETCH(int, count);
        QFETCH(QString, key);
        QFETCH(bool, stamped);
        QFETCH(QString, fields);
        QFETCH(QString, indexes);
        // Checks the row against itself before the database is looked at, so a slip in the written
        // list, such as a missing blank, shows up as a wrong count and not as a puzzling layout
        // difference.
        QCOMPARE(fields.split(QLatin1Char(' ')).size(), count);

        // Compares names, kinds, sizes and order in one go: a column that moved fails just as a
        // missing one does.
        QCOMPARE(actualLayout(*m_db, table), fields);
        QCOMPARE(m_db->fieldCount(table), count);
        QCOMPARE(actualIndexes(*m_db, table), indexes);

        const db::TableDef &def = datastore::dataFolderCatalogue().table(table);
        // The lookup by name must return the definition under exactly the spelling used in the
        // row, which is also the stored one that actualLayout needs.
        QCOMPARE(def.name, table);
        QCOMPARE(def.primaryKey.join(QLatin1Char(';')), key);
        QCOMPARE(def.stamped, stamped);
        // The first key field carries the table's key in the file.
        const QList<db::ColumnInfo> columns = m_db->columns(table);
        // Every column is checked, so a second key column in the file would fail too: for
        // tblScheduler ID must be marked and ParentID must not, although both belong to the
        // catalogue's key.
        for (const db::ColumnInfo &column : columns)
            QCOMPARE(column.primaryKey, column.name == def.primaryKey.first());
    }

    // Works in both directions: a table added to the catalogue and one removed from it both fail.
    // Nothing ties this list to the rows of tableLayout_data, so a new table needs an entry in
    // each.
    void catalogueHoldsExactlyTheListedTables()
    {
        QStringList names;
        for (const db::TableDef &table : datastore::dataFolderCatalogue().tables())
            names.append(table.name);
        // Both lists are sorted, so the order of the catalogue does not matter, while a name held
        // twice would still make the lists differ.
        names.sort();
        QStringList expected = {"Family",      "Money",  "Curs",       "NOpM",     "NOp",
                                "NOpClient",   "Schet",  "Split",      "Dolg",     "Receipt",
                                "Period",      "Budget", "BudgetM",    "b_lim",    "tblScheduler",
                                "shedulerres", "tPrv",   "tPrvDetail", "tPrvList", "comment_list",
                                "tListArticle"};
        expected.sort();
        QCOMPARE(names, expected);
    }

    // The spellings vary in letter case and in having a ".db" ending or not, and each must lead to
    // the one canonical name.
    void resolvesSpellings_data()
    {
        QTest::addColumn<QString>("spelling");
        QTest::addColumn<QString>("canonical");
        QTest::newRow("NOpM.db") << "NOpM.db"
                                 << "NOpM";
        QTest::newRow("NopM.DB") << "NopM.DB"
                                 << "NOpM";
        QTest::newRow("nopm") << "nopm"
                              << "NOpM";
        QTest::newRow("shedulerres") << "shedulerres"
                                     << "shedulerres";
        QTest::newRow("NOP.db") << "NOP.db"
                                << "NOp";
        QTest::newRow("NopClient.db") << "NopClient.db"
                                      << "NOpClient";
        QTest::newRow("Schet.DB") << "Schet.DB"
                                  << "Schet";
        QTest::newRow("tblScheduler.DB") << "tblScheduler.DB"
                                         << "tblScheduler";
        QTest::newRow("BudgetM") << "BudgetM"
                                 << "BudgetM";
        QTest::newRow("B_LIM.db") << "B_LIM.db"
                                  << "b_lim";
        QTest::newRow("Curs.DB") << "Curs.DB"
                                 << "Curs";
    }

    void resolvesSpellings()
    {
        QFETCH(QString, spelling);
        QFETCH(QString, canonical);
        QCOMPARE(datastore::dataFolderCatalogue().resolve(spelling), canonical);
        // The spelling is passed on unresolved, so this shows that the database object accepts it
        // as well, and not only the catalogue.
        QVERIFY(m_db->tableExists(spelling));
    }

    void unknownTableIsAnError()
    {
        const db::Catalogue &catalogue = datastore::dataFolderCatalogue();
        // Two ways to ask for an unknown name: resolve() throws, while tryResolve() reports the
        // failure through its return value and lets the caller go on.
        QVERIFY_THROWS_EXCEPTION(db::UnknownTableError, catalogue.resolve(QStringLiteral("NoSuchTable.db")));
        QVERIFY(!catalogue.tryResolve(QStringLiteral("NoSuchTable.db")));
        // The database list is no table of a data folder.
        QVERIFY(!catalogue.tryResolve(QStringLiteral("baselist.db")));
    }

    void baseListLayout()
    {
        QTemporaryDir dir;
        // Declared after dir and therefore destroyed before it, so the database is closed by the
        // time the folder is removed.
        auto list = db::Database::openFile(dir.filePath(QStringLiteral("baselist.sqlite")),
                                           datastore::baseListCatalogue());
        // Created under the spelling with ".db" but read back below as "baselist", which the
        // case-sensitive lookup in actualLayout finds only if the canonical name was stored.
        list->createTable(QStringLiteral("baselist.db"));
        QCOMPARE(actualLayout(*list, QStringLiteral("baselist")),
                 QStringLiteral("Id_base:A Name_base:S128 Path_base:S255 Def:I Tag1:I Tag2:I Tag3:I"));
        // No secondary index is expected. QString compares a null text as equal to an empty one,
        // so QString() matches the empty join.
        QCOMPARE(actualIndexes(*list, QStringLiteral("baselist")), QString());
        QCOMPARE(datastore::baseListCatalogue().table(QStringLiteral("BASELIST")).primaryKey,
                 QStringList{QStringLiteral("Id_base")});
    }
};

LEDGORA_TEST(TestSchemaCatalogue)
#include "tst_schemacatalogue.moc"
