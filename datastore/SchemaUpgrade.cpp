#include "SchemaUpgrade.h"

#include "AppPaths.h"
#include "Database.h"
#include "FirstDataFolder.h"
#include "OperationSums.h"
#include "SchemaCatalogue.h"
#include "ServiceArticles.h"
#include "TableIndexes.h"

#include <QDir>
#include <algorithm>
#include <limits>

namespace datastore {

namespace {

QString q(const QString &identifier)
{
    return db::quoteIdentifier(identifier);
}

} // namespace

struct SchemaUpgrade::Step {
    bool exactly; // true: the table has exactly `count` fields; false: fewer than `count`
    int count;
    std::function<void()> apply;
};

SchemaUpgrade::SchemaUpgrade(db::Database &db, RowAppender append)
    : m_db(db), m_append(append ? std::move(append) : RowAppender(&appendWithNewRowDefaults))
{
}

void SchemaUpgrade::run()
{
    m_clientTreeUpgraded = false;
    m_accountTreeUpgraded = false;
    {
        // Earlier versions stored indexes under the program's own collation,
        // which left the file unreadable for every other SQLite program.
        db::Transaction transaction(m_db);
        TableIndexes::rebuildWithoutOwnCollation(m_db);
        transaction.commit();
    }
    createCommentListIfMissing(m_db);
    createPostingTablesIfMissing(m_db);
    tPrvListSteps();
    moneySteps();
    familySteps();
    nopSteps();
    clientSteps();
    schetSteps();
    // The sums' triggers name fields of the operations, which the engine
    // then refuses to drop or rebuild: they go before the operations'
    // steps and come back, filled anew, at the end.
    // Sums of an earlier shape go too: a data fix below makes this
    // version's update trigger again, which writes fields they lack.
    if ((m_db.tableExists(u"NOpM"_qs) &&
         m_db.fieldCount(u"NOpM"_qs) < int(m_db.catalogue().table(u"NOpM"_qs).fields.size())) ||
        OperationSums::outdated(m_db))
        OperationSums::drop(m_db);
    nopmSteps();
    createSplitIfMissing(m_db);
    splitSteps();
    createProjectsIfMissing(m_db, m_append);
    dolgSteps();
    createPeriodIfMissing(m_db);
    createReceiptIfMissing(m_db);
    createBudgetTablesIfMissing(m_db);
    createBudgetPositionsIfMissing(m_db);
    budgetLimitSteps();
    // A planner table made below is counted only at the next run: its reminder
    // step needs the table as it stood before this one.
    if (m_db.tableExists(QStringLiteral("tblScheduler")))
        schedulerSteps();
    createSchedulerResourcesIfMissing(m_db);
    createSchedulerIfMissing(m_db);
    dataFixes();
    // A run that failed between a tree step and its completion left the rows
    // without parents; that state alone asks for the completion.
    m_clientTreeUpgraded = m_clientTreeUpgraded || treeLacksParents(u"NOpClient"_qs);
    m_accountTreeUpgraded = m_accountTreeUpgraded || treeLacksParents(u"Schet"_qs);
    if (m_clientTreeUpgraded)
        completeClientTree();
    if (m_accountTreeUpgraded)
        completeAccountTree();
    // The rows the completions just wrote (the new folders, accounts that only
    // now are items) get their fixes in this run, not at the next connection,
    // so that a folder is current after one run.
    if (m_clientTreeUpgraded || m_accountTreeUpgraded)
        dataFixes();
    {
        // An index the catalogue gained since the folder was made: the
        // queries that read whole tables count on it.
        db::Transaction transaction(m_db);
        TableIndexes::createMissingEverywhere(m_db, m_progress);
        transaction.commit();
    }
    OperationSums::ensure(m_db, m_progress);
}

void SchemaUpgrade::runSteps(const QString &table, const QList<Step> &steps)
{
    for (const Step &step : steps) {
        // Read the count afresh: the step before may just have changed it.
        const int fields = m_db.fieldCount(table);
        if (step.exactly ? fields != step.count : fields >= step.count)
            continue;
        db::Transaction transaction(m_db);
        step.apply();
        transaction.commit();
    }
}

// --- the field-count steps ---------------------------------------------------

void SchemaUpgrade::tPrvListSteps()
{
    const QString t = QStringLiteral("tPrvList");
    runSteps(t, {
                    {false, 11,
                     [&] {
                         addFields(t, {"PrvPlan", "PrvTag1", "PrvTag2", "PrvTag3"});
                         exec(u"UPDATE \"tPrvList\" SET \"PrvPlan\" = 0"_qs);
                     }},
                });
}

void SchemaUpgrade::moneySteps()
{
    const QString t = QStringLiteral("Money");
    runSteps(t, {
                    {false, 4, [&] { addFields(t, {"CurCurs"}); }},
                    {true, 4,
                     [&] {
                         addFields(t, {"GUID", "LastModif"});
                     }},
                    {true, 6,
                     [&] {
                         addFields(t, {"CC", "CC1", "CC2", "CC3"});
                     }},
                });
}

void SchemaUpgrade::familySteps()
{
    const QString t = QStringLiteral("Family");
    runSteps(t, {
                    {false, 7,
                     [&] {
                         addFields(t, {"UpdateIntenet", "DefSys1", "DefSys2", "DefSys3", "TagSys1", "TagSys2",
                                       "TagSys3"});
                         exec(u"UPDATE \"Family\" SET \"UpdateIntenet\" = 0"_qs);
                     }},
                    {false, 14,
                     [&] {
                         addFields(t, {"PATH_Autosave", "A1", "A2", "A3"});
                         exec(u"UPDATE \"Family\" SET \"A1\" = 'Autosave'"_qs);
                         // The backups go to the home's AutoSave folder: the program's
                         // own folder is not writable once installed. A folder that
                         // cannot be made now is made by the backup itself later.
                         const QString autoSave = AppPaths::autoSaveDir();
                         QDir().mkpath(autoSave);
                         exec(u"UPDATE \"Family\" SET \"PATH_Autosave\" = ?"_qs, {autoSave});
                     }},
                    {false, 18,
                     [&] {
                         addFields(t, {"P0", "P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9"});
                         exec(u"UPDATE \"Family\" SET \"P1\" = 0"_qs);
                     }},
                    {true, 27,
                     [&] {
                         addFields(t, {"BankCheck", "LabelCurr", "BankScript", "BankMaket"});
                         exec(u"UPDATE \"Family\" SET \"BankCheck\" = 0"_qs);
                         exec(u"UPDATE \"Family\" SET \"LabelCurr\" = 'RUR'"_qs);
                         exec(u"UPDATE \"Family\" SET \"BankScript\" = ?"_qs,
                              {QString::fromLatin1(CentralBankRatesAddress)});
                     }},
                    {true, 31,
                     [&] {
                         addFields(t, {"ProxyName", "ProxyBypass", "ProxyInd"});
                     }},
                    {true, 34,
                     [&] {
                         addFields(t, {"GUID", "LastModif"});
                     }},
                    {true, 36, [&] { addFields(t, {"VER"}); }},
                });
}

void SchemaUpgrade::nopSteps()
{
    const QString t = QStringLiteral("NOp");
    runSteps(t, {
                    {false, 6,
                     [&] {
                         addFields(t, {"VisibleIND", "SysTag1", "SysTag2", "SysTag3"});
                     }},
                    {true, 9, [&] { addFields(t, {"DefSumm"}); }},
                    {true, 10,
                     [&] {
                         addFields(t, {"tColor", "tColorFont"});
                         exec(u"UPDATE \"NOp\" SET \"tColor\" = ?, \"tColorFont\" = ?"_qs,
                              {WindowColour, WindowTextColour});
                     }},
                    {true, 12,
                     [&] {
                         addFields(t, {"SelectInd", "Tag1", "Tag2", "Tag3"});
                         exec(u"UPDATE \"NOp\" SET \"SelectInd\" = 0"_qs);
                     }},
                    {true, 16,
                     [&] {
                         addFields(t, {"GUID", "LastModif"});
                     }},
                    {true, 18, [&] { recreateTextField(t, "DESCR", "DESCR_CS"); }},
                    {true, 19, [&] { addFields(t, {"DESCR_MEMO"}); }},
                });
}

void SchemaUpgrade::clientSteps()
{
    const QString t = QStringLiteral("NOpClient");
    runSteps(t, {
                    {true, 2,
                     [&] {
                         addFields(t, {"ID_PARENT", "ISFOLDER", "img_Tree", "Adres", "Phone", "SysTag1",
                                       "fSys1", "fSys2", "fSys3", "fSys4", "fSys5"});
                         dropIndexes(t);
                         createCatalogueIndexes(t);
                         m_clientTreeUpgraded = true;
                     }},
                    {true, 13,
                     [&] {
                         addFields(t,
                                   {"GUID", "LastModif", "FIO", "INN", "PC", "BANK", "KC", "INNBANK", "BIK",
                                    "MFO", "AdresPayer", "TypePay", "WWW", "Email", "Prim", "SummDef"});
                     }},
                    {true, 29, [&] { recreateTextField(t, "Name", "Name_CS"); }},
                });
}

void SchemaUpgrade::schetSteps()
{
    const QString t = QStringLiteral("Schet");
    runSteps(t, {
                    {false, 3,
                     [&] {
                         addFields(t, {"Visible_IND", "SysTag1", "SysTag2", "SysTag3"});
                         exec(u"UPDATE \"Schet\" SET \"Visible_IND\" = 0"_qs);
                     }},
                    {true, 6,
                     [&] {
                         addFields(t, {"Remainder_Curr", "Remainder"});
                     }},
                    {true, 8,
                     [&] {
                         addFields(t, {"ID_PARENT", "ISFOLDER", "ID_Currency", "img_Tree", "sysID", "fSys1",
                                       "fSys2", "fSys3", "fSys4", "fSys5"});
                         // The tree indexes go on in their final form at once: an
                         // interim "PARENTIndex" on the sort number would only be
                         // replaced by the name step of the same run.
                         dropIndexes(t);
                         createCatalogueIndexes(t);
                         m_accountTreeUpgraded = true;
                     }},
                    {true, 18,
                     [&] {
                         addFields(t, {"GUID", "LastModif"});
                     }},
                    {true, 20, [&] { recreateTextField(t, "SchetName", "Schet_CS"); }},
                });
}

void SchemaUpgrade::nopmSteps()
{
    const QString t = QStringLiteral("NOpM");
    runSteps(t, {
                    {false, 14,
                     [&] {
                         addFields(t, {"PLAN_IND", "SysTag1", "SysTag2", "SysTag3"});
                         exec(u"UPDATE \"NOpM\" SET \"PLAN_IND\" = 0"_qs);
                         // Every account gets a sort position.
                         exec(u"UPDATE \"Schet\" SET \"SysTag1\" = -1"_qs);
                     }},
                    {true, 17, [&] { addFields(t, {"UIN"}); }},
                    {true, 18,
                     [&] {
                         recreateAsDateTime(t, {"DATE_M"}, "TD");
                         addFields(t, {"CS"});
                         createCatalogueIndexes(t);
                     }},
                    {true, 19,
                     [&] {
                         addFields(t, {"GUID", "LastModif"});
                     }},
                    {true, 21,
                     [&] {
                         addFields(t, {"id_PrvList", "Art_PrvDetail"});
                         dropIndexes(t);
                         createCatalogueIndexes(t);
                     }},
                    {true, 23,
                     [&] {
                         addFields(t, {"id_PrvDetail", "temp_PrvDetail"});
                     }},
                });
}

void SchemaUpgrade::splitSteps()
{
    const QString t = QStringLiteral("Split");
    runSteps(t, {{true, 11, [&] { addFields(t, {"GUID", "LastModif"}); }}});
}

void SchemaUpgrade::dolgSteps()
{
    const QString t = QStringLiteral("Dolg");
    runSteps(t, {
                    {false, 21,
                     [&] {
                         addFields(t, {"fPercent", "fSys1", "fSys2", "fSys3", "ExpirationDate"});
                         seedInterestArticles(m_db, m_append);
                     }},
                    {true, 25,
                     [&] {
                         // "Tag1" becomes a number field; "Tag1Temp" carries the values
                         // over and stays, as the layout keeps it.
                         addFields(t, {"Tag1Temp"});
                         exec(u"UPDATE \"Dolg\" SET \"Tag1Temp\" = CAST(\"Tag1\" AS INTEGER)"_qs);
                         dropField(t, "Tag1");
                         addFields(t, {"Tag1"});
                         exec(u"UPDATE \"Dolg\" SET \"Tag1\" = CAST(\"Tag1Temp\" AS REAL)"_qs);
                     }},
                    {true, 26,
                     [&] {
                         addFields(t, {"GUID", "LastModif"});
                     }},
                });
}

void SchemaUpgrade::budgetLimitSteps()
{
    const QString t = QStringLiteral("b_lim");
    // The older layout gets the four plan fields at its end; all access is by
    // field name, so their place does not matter.
    runSteps(t, {{true, 18, [&] {
                      addFields(t, {"B_PlanPlus", "B_PlanMinus", "B_GroupPlanPlus", "B_GroupPlanMinus"});
                  }}});
}

void SchemaUpgrade::schedulerSteps()
{
    const QString t = QStringLiteral("tblScheduler");
    runSteps(t, {{true, 35, [&] {
                      recreateAsDateTime(t, {"MyReminderTime", "MyNextRemainder"}, "TD");
                      addFields(t, {"CS"});
                  }}});
}

// --- data fixes and tree completions ----------------------------------------

void SchemaUpgrade::dataFixes()
{
    db::Transaction transaction(m_db);
    exec(u"UPDATE \"NOp\" SET \"ISFOLDER\" = 'T' "
         u"WHERE \"ISFOLDER\" IS NULL OR (\"ISFOLDER\" <> 'F' AND \"ISFOLDER\" <> 'T')"_qs);
    exec(u"UPDATE \"NOp\" SET \"tColor\" = ? WHERE \"tColor\" IS NULL"_qs, {WindowColour});
    exec(u"UPDATE \"NOp\" SET \"tColorFont\" = ? WHERE \"tColorFont\" IS NULL"_qs, {WindowTextColour});
    // Text in the colour of its background would be invisible: both get the defaults back.
    exec(u"UPDATE \"NOp\" SET \"tColor\" = ?, \"tColorFont\" = ? WHERE \"tColorFont\" = \"tColor\""_qs,
         {WindowColour, WindowTextColour});
    exec(u"UPDATE \"Schet\" SET \"ID_Currency\" = 1 WHERE \"ID_Currency\" = 0 OR \"ID_Currency\" IS NULL"_qs);
    exec(u"UPDATE \"Schet\" SET \"Remainder\" = 0 WHERE \"Remainder\" IS NULL"_qs);
    exec(u"UPDATE \"NOpClient\" SET \"ISFOLDER\" = 'S' WHERE \"ISFOLDER\" IS NULL"_qs);
    // The service folders live under the root article folder.
    exec(u"UPDATE \"NOp\" SET \"ID_PARENT\" = 1 WHERE \"ISFOLDER\" = 'F' AND \"SysTag1\" IN "_qs +
         service::folderCodesSql());
    // The opening balance's currency decides an account's currency.
    exec(
        u"UPDATE \"Schet\" SET \"Remainder_Curr\" = 1 WHERE \"Remainder_Curr\" IS NULL AND \"ISFOLDER\" <> 'F'"_qs);
    exec(u"UPDATE \"Schet\" SET \"ID_Currency\" = \"Remainder_Curr\" WHERE \"ISFOLDER\" <> 'F'"_qs);
    exec(
        u"UPDATE \"Schet\" SET \"ID_Currency\" = 1 WHERE \"ID_Currency\" IS NULL AND \"ISFOLDER\" <> 'F'"_qs);
    exec(u"UPDATE \"Schet\" SET \"Visible_IND\" = 0 WHERE \"Visible_IND\" IS NULL"_qs);
    exec(u"UPDATE \"Schet\" SET \"SysTag1\" = 0 WHERE \"SysTag1\" IS NULL"_qs);
    transaction.commit();
    // Operations without a project or with an empty amount: in steps of
    // their own, as a book made elsewhere may have a million of them.
    fixOperationsWithoutProject();
    fixEmptyAmounts();
}

namespace {

// Rows an operation fix writes in one transaction: a step's rollback journal
// stays some twenty megabytes, and the bar moves after each.
constexpr qint64 OperationFixStep = 100'000;
// Above this many rows to fix, the indexes that hold the written fields are
// made anew in one sorted pass rather than moved entry by entry at scattered
// places.
constexpr qint64 OperationFixRebuildsIndexes = 20'000;

} // namespace

void SchemaUpgrade::fixOperationsWithoutProject()
{
    fixOperations({u"user_version"_qs,
                   u"(\"SysTag1\" = 0 OR \"SysTag1\" IS NULL)"_qs,
                   u"\"SysTag1\" = -1"_qs,
                   {u"ProjectIndex"_qs}});
}

void SchemaUpgrade::fixEmptyAmounts()
{
    // An earlier save stored an unused amount empty: a sum of "IN" - "OUT"
    // read NULL for such a row. The file keeps its own mark for this fix, so
    // that a book whose projects were fixed long ago is still looked at once.
    fixOperations(
        {u"application_id"_qs,
         u"(\"IN\" IS NULL OR \"OUT\" IS NULL)"_qs,
         u"\"IN\" = IFNULL(\"IN\", 0), \"OUT\" = IFNULL(\"OUT\", 0)"_qs,
         {u"SchetIndex"_qs, u"ProjectIndex"_qs, u"ArticleIndex"_qs, u"ClientIndex"_qs, u"ReminderIndex"_qs},
         true});
}

void SchemaUpgrade::fixOperations(const OperationFix &fix)
{
    // The operations table is the one that grows with the years: a scan of
    // every row at every start would cost more and more. Keys only grow, so
    // only the rows added since the last fix are looked at, a range of the
    // key; the file keeps the last key fixed in the fix's pragma (no other
    // use of it here). A table whose keys fell below that mark was emptied or
    // renumbered, and is looked at whole again.
    const qint64 fixedUpTo = m_db.scalar(u"PRAGMA "_qs + fix.markPragma).toLongLong();
    const qint64 lastKey = m_db.scalar(u"SELECT IFNULL(MAX(\"ID_NOP_M\"), 0) FROM \"NOpM\""_qs).toLongLong();
    const qint64 from = lastKey < fixedUpTo ? 0 : fixedUpTo;
    // A book that needs nothing writes nothing but the mark.
    const qint64 toFix =
        lastKey > from
            ? m_db.scalar(u"SELECT COUNT(*) FROM \"NOpM\" WHERE \"ID_NOP_M\" > ? AND "_qs + fix.needed,
                          {from})
                  .toLongLong()
            : 0;
    if (toFix == 0) {
        markOperationsFixed(fix, fixedUpTo, lastKey);
        return;
    }
    fixOperationsInSteps(fix, from, lastKey, toFix > OperationFixRebuildsIndexes);
}

void SchemaUpgrade::fixOperationsInSteps(const OperationFix &fix, qint64 from, qint64 lastKey,
                                         bool rebuildIndexes)
{
    const db::TableDef &table = m_db.catalogue().table(u"NOpM"_qs);
    if (rebuildIndexes) {
        for (const db::IndexDef &index : table.indexes) {
            if (fix.indexes.contains(index.name))
                exec(u"DROP INDEX IF EXISTS "_qs + q(db::indexSqlName(table, index)));
        }
    }
    // Each step keeps its rows and the mark together: a start cut short goes
    // on from the last step done, and a missing index is made at the end of
    // every run. The rows are many: the table counts as changed whole.
    db::Database::WholeTableWrites wholeTable(m_db);
    const int steps = int((lastKey - from + OperationFixStep - 1) / OperationFixStep);
    for (int step = 0; step < steps; ++step) {
        const qint64 low = from + step * OperationFixStep;
        const qint64 high = std::min(lastKey, low + OperationFixStep);
        db::Transaction transaction(m_db);
        const bool unfollowed = fix.keepsSums && OperationSums::unfollowUpdates(m_db);
        exec(u"UPDATE \"NOpM\" SET "_qs + fix.assignments +
                 u" WHERE \"ID_NOP_M\" > ? AND \"ID_NOP_M\" <= ? AND "_qs + fix.needed,
             {low, high});
        if (unfollowed)
            OperationSums::followUpdates(m_db);
        markOperationsFixed(fix, -1, high);
        transaction.commit();
        if (m_progress)
            m_progress(step + 1, steps + (rebuildIndexes ? 1 : 0));
    }
    if (rebuildIndexes) {
        db::Transaction transaction(m_db);
        TableIndexes::createMissing(m_db, table.name);
        transaction.commit();
        if (m_progress)
            m_progress(steps + 1, steps + 1);
    }
}

void SchemaUpgrade::markOperationsFixed(const OperationFix &fix, qint64 fixedUpTo, qint64 key)
{
    // The pragma takes no bound value; the number is our own.
    const qint64 mark = std::min<qint64>(key, std::numeric_limits<qint32>::max());
    if (mark != fixedUpTo)
        exec(u"PRAGMA "_qs + fix.markPragma + u" = "_qs + QString::number(mark));
}

bool SchemaUpgrade::treeLacksParents(const QString &table)
{
    // Only the tree step of an old table leaves every row without a parent:
    // rows written since always get one (0 at the top).
    const QList<db::ColumnInfo> columns = m_db.columns(table);
    if (std::none_of(columns.begin(), columns.end(), [](const db::ColumnInfo &column) {
            return column.name.compare(u"ID_PARENT"_qs, Qt::CaseInsensitive) == 0;
        }))
        return false;
    const QString name = q(table);
    return m_db
        .scalar(u"SELECT EXISTS (SELECT 1 FROM "_qs + name + u") AND NOT EXISTS (SELECT 1 FROM "_qs + name +
                u" WHERE \"ID_PARENT\" IS NOT NULL)"_qs)
        .toBool();
}

void SchemaUpgrade::completeClientTree()
{
    // The clients of an old table had no tree: they go under one new folder.
    db::Transaction transaction(m_db);
    const qint64 folder = m_append(m_db, QStringLiteral("NOpClient"),
                                   {{QStringLiteral("ID_PARENT"), 0},
                                    {QStringLiteral("Name"), QStringLiteral("Клиенты")},
                                    {QStringLiteral("ISFOLDER"), QStringLiteral("F")}});
    exec(u"UPDATE \"NOpClient\" SET \"ISFOLDER\" = 'S', \"ID_PARENT\" = ? WHERE \"ID_CLIENT_NOP\" <> ?"_qs,
         {folder, folder});
    exec(u"UPDATE \"NOpClient\" SET \"img_Tree\" = 0 WHERE \"ISFOLDER\" = 'F'"_qs);
    exec(u"UPDATE \"NOpClient\" SET \"img_Tree\" = 4 WHERE \"ISFOLDER\" <> 'F'"_qs);
    transaction.commit();
}

void SchemaUpgrade::completeAccountTree()
{
    db::Transaction transaction(m_db);
    const qint64 folder = m_append(m_db, QStringLiteral("Schet"),
                                   {{QStringLiteral("ID_PARENT"), 0},
                                    {QStringLiteral("SchetName"), QStringLiteral("Мои счета")},
                                    {QStringLiteral("ISFOLDER"), QStringLiteral("F")}});
    exec(u"UPDATE \"Schet\" SET \"ISFOLDER\" = 'S', \"ID_PARENT\" = ? WHERE \"ID\" <> ?"_qs,
         {folder, folder});
    exec(u"UPDATE \"Schet\" SET \"ID_Currency\" = 1, \"img_Tree\" = 4 WHERE \"ISFOLDER\" <> 'F'"_qs);
    exec(u"UPDATE \"Schet\" SET \"img_Tree\" = 0 WHERE \"ISFOLDER\" = 'F'"_qs);
    exec(u"UPDATE \"Schet\" SET \"sysID\" = \"ID\""_qs);
    // Folders of that age show the old style: the articles panel starts hidden.
    exec(u"UPDATE \"Family\" SET \"DefSys3\" = 1"_qs);
    exec(u"UPDATE \"NOp\" SET \"DESCR\" = 'Мои статьи' WHERE \"ID_NOP\" = 1"_qs);
    transaction.commit();
}

// --- statement helpers -------------------------------------------------------

void SchemaUpgrade::addFields(const QString &table, const QStringList &fields)
{
    const db::TableDef &def = m_db.catalogue().table(table);
    for (const QString &name : fields) {
        const db::FieldDef *field = def.field(name);
        if (!field)
            throw db::DbError(u"The catalogue has no field "_qs + name + u" in table "_qs + def.name);
        addField(def.name, *field);
    }
}

void SchemaUpgrade::addField(const QString &table, const db::FieldDef &field)
{
    // A damaged table may already hold a field that its step adds; the step
    // then adds only what is missing instead of failing the whole run.
    for (const db::ColumnInfo &column : m_db.columns(table)) {
        if (column.name.compare(field.name, Qt::CaseInsensitive) == 0)
            return;
    }
    exec(u"ALTER TABLE "_qs + q(table) + u" ADD COLUMN "_qs + q(field.name) + u" "_qs +
         db::declaredType(field));
}

void SchemaUpgrade::dropField(const QString &table, const QString &field)
{
    exec(u"ALTER TABLE "_qs + q(table) + u" DROP COLUMN "_qs + q(field));
}

void SchemaUpgrade::exec(const QString &sql)
{
    if (m_hook)
        m_hook(sql);
    m_db.exec(sql);
}

void SchemaUpgrade::exec(const QString &sql, const QVariantList &params)
{
    if (m_hook)
        m_hook(sql);
    m_db.exec(sql, params);
}

void SchemaUpgrade::recreateTextField(const QString &table, const QString &field, const QString &addedField)
{
    const db::FieldDef *def = m_db.catalogue().table(table).field(field);
    if (!def)
        throw db::DbError(u"The catalogue has no field "_qs + field + u" in table "_qs + table);
    const QString temp = field + u"_TEMP"_qs;
    // The engine refuses to drop an indexed field; the indexes come back below.
    dropIndexes(table);
    addField(table, db::FieldDef{temp, def->type, def->size});
    exec(u"UPDATE "_qs + q(table) + u" SET "_qs + q(temp) + u" = "_qs + q(field));
    dropField(table, field);
    addField(table, *def);
    exec(u"UPDATE "_qs + q(table) + u" SET "_qs + q(field) + u" = "_qs + q(temp));
    dropField(table, temp);
    addFields(table, {addedField});
    createCatalogueIndexes(table);
}

void SchemaUpgrade::recreateAsDateTime(const QString &table, const QStringList &fields,
                                       const QString &scratchPrefix)
{
    dropIndexes(table);
    QStringList scratch;
    for (int i = 0; i < fields.size(); ++i)
        scratch << (fields.size() == 1 ? scratchPrefix : scratchPrefix + QString::number(i + 1));
    for (const QString &name : scratch)
        addField(table, db::FieldDef{name, db::FieldType::DateTime, 0});
    for (int i = 0; i < fields.size(); ++i) {
        // A bare day becomes that day at midnight, so every value has the
        // date-and-time form; a value that already has its time keeps it.
        exec(u"UPDATE "_qs + q(table) + u" SET "_qs + q(scratch[i]) + u" = CASE WHEN length("_qs +
             q(fields[i]) + u") = 10 THEN "_qs + q(fields[i]) + u" || ' 00:00:00' ELSE "_qs + q(fields[i]) +
             u" END"_qs);
    }
    for (const QString &name : fields)
        dropField(table, name);
    addFields(table, fields);
    for (int i = 0; i < fields.size(); ++i)
        exec(u"UPDATE "_qs + q(table) + u" SET "_qs + q(fields[i]) + u" = "_qs + q(scratch[i]));
    for (const QString &name : scratch)
        dropField(table, name);
}

void SchemaUpgrade::dropIndexes(const QString &table)
{
    TableIndexes::dropNamed(m_db, table);
}

void SchemaUpgrade::createCatalogueIndexes(const QString &table)
{
    TableIndexes::createMissing(m_db, table);
}

} // namespace datastore
