/*
 * Adds the tables a database lacks, built from the catalogue's definitions, and leaves existing
 * ones as they are. Creating the projects table also writes starting rows: service articles into
 * "NOp" and project groups into "Dolg". These rows pass through a RowAppender, by default
 * appendWithNewRowDefaults, which lays the given values over the new-row defaults, stamps the row
 * where the table asks for it and hands it to insertRow. The seeding functions open their own
 * transactions, so they work alone as well as inside the one of createProjectsIfMissing.
 */
#include "CreateMissingTables.h"

#include "Database.h"
#include "SchemaCatalogue.h"
#include "ServiceArticles.h"

#include <QDate>
#include <QDateTime>
#include <QUuid>

namespace datastore {

namespace {

// One row of the service article tree: a folder, or a deal article that goes
// into the folder written before it.
struct ServiceArticle {
    const char *name;
    int code; // "SysTag1"
    int sign; // "SysTag2": 1 money comes in, -1 goes out, 0 neither
    bool folder;
};

// In each of these arrays the folder must come first, because the articles after it take its key
// as their parent. The sign follows the money: borrowing is 1, repaying is -1, and a write-off
// moves none, so it is 0.
constexpr ServiceArticle DebtArticles[] = {
    {"Долги", service::DebtFolder, 0, true},
    {"Мы Берем в долг!", service::WeBorrow, 1, false},
    {"Мы Возвращаем долг!", service::WeRepay, -1, false},
    {"Даем в долг!", service::WeLend, -1, false},
    {"Возврат долга!", service::DebtReturned, 1, false},
    {"Списание долга!", service::DebtWrittenOff, 0, false},
};

constexpr ServiceArticle BusinessArticles[] = {
    {"Бизнес", service::BusinessFolder, 0, true},
    {"Вклад в дело!", service::Investment, -1, false},
    {"Прибыль от дела!", service::BusinessProfit, 1, false},
    {"Списать средства!", service::FundsWrittenOff, 0, false},
};

constexpr ServiceArticle InterestArticles[] = {
    {"Проценты", service::InterestFolder, 0, true},
    {"Платим проценты!", service::WePayInterest, -1, false},
    {"Получаем проценты!", service::WeReceiveInterest, 1, false},
};

struct ProjectGroup {
    const char *name;
    bool folder;
    int type; // "Dolg_Type": 0 debt, 1 business
};

// An entry that is not a folder belongs to the nearest folder above it, so the order carries the
// tree: "Компьютер" goes under "Бизнес" and "Бытовая техника" under "Кредиты".
constexpr ProjectGroup ProjectGroups[] = {
    {"Долги", true, 0},  {"Друг", false, 0},      {"Родители", false, 0}, {"Коллега по работе", false, 0},
    {"Бизнес", true, 1}, {"Компьютер", false, 1}, {"Кредиты", true, 0},   {"Бытовая техника", false, 0},
};

// The values of "ISFOLDER": "F" marks a folder and "T" an item, so they must not be read as false
// and true.
const QString Folder = QStringLiteral("F");
const QString Item = QStringLiteral("T");

RowAppender appenderOrDefault(const RowAppender &append)
{
    // Callers may pass an empty function; it is replaced here, at the seeding functions, and
    // merely handed through by the ones above them.
    return append ? append : RowAppender(&appendWithNewRowDefaults);
}

qint64 existingServiceArticle(db::Database &db, int code)
{
    // Searches by code and not by name, so a renamed article still counts as present. Where
    // several rows share a code the lowest key wins; 0 means that there is none.
    const QVariant key = db.scalar(
        QStringLiteral("SELECT \"ID_NOP\" FROM \"NOp\" WHERE \"SysTag1\" = ? ORDER BY \"ID_NOP\" LIMIT 1"),
        {code});
    return key.isValid() ? key.toLongLong() : 0;
}

// Adds only the rows whose code is not in "NOp" yet, so it can be repeated without making
// duplicates. Taking the array by reference lets the compiler deduce N, so groups of different
// lengths share this code.
template <std::size_t N>
void seedServiceGroup(db::Database &db, const RowAppender &append, const ServiceArticle (&rows)[N])
{
    qint64 folderKey = 0;
    for (const ServiceArticle &row : rows) {
        const qint64 existing = existingServiceArticle(db, row.code);
        if (existing > 0) {
            // An existing folder is not written again, but its key is still needed: if the folder
            // has key 40 and only one article is missing, that article is added with parent 40.
            // Existing articles are neither moved nor changed.
            if (row.folder)
                folderKey = existing;
            continue;
        }
        // The folders sit under the root article folder at once; the schema
        // upgrade's data fixes would move them there anyway.
        const qint64 parent = row.folder ? RootArticleId : folderKey;
        const qint64 key = append(db, QStringLiteral("NOp"),
                                  {{QStringLiteral("ID_PARENT"), parent},
                                   {QStringLiteral("VisibleIND"), -1},
                                   {QStringLiteral("SysTag1"), row.code},
                                   {QStringLiteral("SysTag2"), row.sign},
                                   {QStringLiteral("DESCR"), QString::fromUtf8(row.name)},
                                   {QStringLiteral("ISFOLDER"), row.folder ? Folder : Item}});
        if (row.folder)
            folderKey = key;
    }
}

} // namespace

// Builds the row in layers: the table's defaults, then the caller's values, then the stamp. Tables
// other than the two named here get no defaults, only the stamp if their definition asks for one.
qint64 appendWithNewRowDefaults(db::Database &db, const QString &table, const QVariantMap &values)
{
    const db::TableDef &def = db.catalogue().table(table);
    QVariantMap row;
    // The data module's new-row rules for these two tables; they run before
    // the caller's values, which win.
    if (def.name == QLatin1String("NOp")) {
        row.insert(QStringLiteral("tColor"), WindowColour);
        row.insert(QStringLiteral("tColorFont"), WindowTextColour);
    } else if (def.name == QLatin1String("Dolg")) {
        row.insert(QStringLiteral("ID_PARENT"), 0);
        row.insert(QStringLiteral("Dolg_State"), QStringLiteral("0"));
        row.insert(QStringLiteral("ImageIndex"), 0);
        row.insert(QStringLiteral("Dolg_Type"), 0);
        row.insert(QStringLiteral("Dolg_id_Currency"), 1);
        row.insert(QStringLiteral("Dolg_Cur_Rate"), 1.0);
        row.insert(QStringLiteral("Dolg_Date_Start"), QDate::currentDate());
        // The balance that saving a project computes: a new one has no operations.
        row.insert(QStringLiteral("SUM_Value"), 0.0);
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Field names ignore case: a caller's spelling replaces the default.
        const db::FieldDef *field = def.field(it.key());
        // A name the catalogue does not know is kept as given, so that insertRow refuses it and
        // the value is not silently lost.
        row.insert(field ? field->name : it.key(), it.value());
    }
    // A GUID given by the caller survives, while "LastModif" is overwritten with the current time
    // even if the caller set it.
    if (def.stamped) {
        if (row.value(QStringLiteral("GUID")).toString().isEmpty())
            row.insert(QStringLiteral("GUID"), QUuid::createUuid().toString(QUuid::WithBraces));
        row.insert(QStringLiteral("LastModif"), QDateTime::currentDateTime());
    }

    return insertRow(db, def.name, row);
}

// Writes exactly the given values, without defaults or stamps. The map must not be empty, since
// SQLite accepts no INSERT with an empty column list.
qint64 insertRow(db::Database &db, const QString &table, const QVariantMap &values)
{
    const db::TableDef &def = db.catalogue().table(table);
    QStringList columns;
    QStringList marks;
    db::Params params;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const db::FieldDef *field = def.field(it.key());
        // An unknown field stops the insert before any SQL runs. Names cannot be bound as
        // parameters, so they are taken from the catalogue and quoted, while the values are bound.
        if (!field)
            throw db::DbError(QStringLiteral("В таблице %1 нет поля %2").arg(def.name, it.key()));
        columns.append(db::quoteIdentifier(field->name));
        marks.append(QStringLiteral("?"));
        params.append(it.value());
    }
    db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(db::quoteIdentifier(def.name), columns.join(QLatin1String(", ")),
                     marks.join(QLatin1String(", "))),
            params);
    // Must be read straight after the insert, because another insert on the same connection would
    // replace it.
    return db.lastInsertId();
}

// Answers true only when this call created the table, which lets createStep tell whether it
// changed anything.
bool createTableIfMissing(db::Database &db, const QString &table)
{
    if (db.tableExists(table))
        return false;
    db.createTable(table);
    return true;
}

namespace {

// Creates each missing table of a step, all of them or none.
bool createStep(db::Database &db, const QStringList &tables)
{
    db::Transaction transaction(db);
    bool created = false;
    // The call stands to the left of || so that it runs for every table. The other way round, the
    // first table created would make the rest be skipped.
    for (const QString &table : tables)
        created = createTableIfMissing(db, table) || created;
    transaction.commit();
    return created;
}

} // namespace

bool createCommentListIfMissing(db::Database &db)
{
    return createStep(db, {QStringLiteral("comment_list")});
}

// An existing postings table keeps its rows even when the scenario tables are
// missing: operations refer to its keys.
bool createPostingTablesIfMissing(db::Database &db)
{
    return createStep(db, {QStringLiteral("tPrvList"), QStringLiteral("tPrv"), QStringLiteral("tPrvDetail")});
}

bool createSplitIfMissing(db::Database &db)
{
    return createStep(db, {QStringLiteral("Split")});
}

bool createProjectsIfMissing(db::Database &db, const RowAppender &append)
{
    if (db.tableExists(QStringLiteral("Dolg")))
        return false;
    // The table and its starting rows are committed together. If the table could remain without
    // them, the next call would find "Dolg", return at the check above and never seed it.
    db::Transaction transaction(db);
    db.createTable(QStringLiteral("Dolg"));
    // Reads and writes "NOp", so that table must already exist; articles it already holds are
    // skipped.
    seedServiceArticles(db, append);
    seedProjectGroups(db, append);
    transaction.commit();
    return true;
}

bool createPeriodIfMissing(db::Database &db)
{
    return createStep(db, {QStringLiteral("Period")});
}

bool createReceiptIfMissing(db::Database &db)
{
    return createStep(db, {QStringLiteral("Receipt")});
}

// An existing "BudgetM" is kept when only "Budget" is missing.
bool createBudgetTablesIfMissing(db::Database &db)
{
    return createStep(db, {QStringLiteral("BudgetM"), QStringLiteral("Budget")});
}

bool createBudgetPositionsIfMissing(db::Database &db)
{
    return createStep(db, {QStringLiteral("b_lim")});
}

bool createSchedulerResourcesIfMissing(db::Database &db)
{
    return createStep(db, {QStringLiteral("shedulerres")});
}

bool createSchedulerIfMissing(db::Database &db)
{
    return createStep(db, {QStringLiteral("tblScheduler")});
}

bool createArticleListIfMissing(db::Database &db)
{
    return createStep(db, {QStringLiteral("tListArticle")});
}

QStringList createMissingTables(db::Database &db, const RowAppender &append)
{
    // The list of missing names is taken before anything is created, as it is the return value. It
    // is built apart from the calls below, so a newly added table has to be entered in both
    // places.
    QStringList tables = secondaryTableNames();
    tables.append(QStringLiteral("tListArticle"));
    QStringList missing;
    for (const QString &table : tables) {
        if (!db.tableExists(table))
            missing.append(table);
    }
    // Each step commits on its own: unless the caller holds an outer transaction, a failure keeps
    // the tables of the earlier steps, and a repeated call goes on with those still missing.
    createCommentListIfMissing(db);
    createPostingTablesIfMissing(db);
    createSplitIfMissing(db);
    createProjectsIfMissing(db, append);
    createPeriodIfMissing(db);
    createReceiptIfMissing(db);
    createBudgetTablesIfMissing(db);
    createBudgetPositionsIfMissing(db);
    createSchedulerResourcesIfMissing(db);
    createSchedulerIfMissing(db);
    createArticleListIfMissing(db);
    return missing;
}

void seedServiceArticles(db::Database &db, const RowAppender &append)
{
    const RowAppender appender = appenderOrDefault(append);
    // Holds the three groups together, so a failure in the last one also takes back the articles
    // of the first two.
    db::Transaction transaction(db);
    seedServiceGroup(db, appender, DebtArticles);
    seedServiceGroup(db, appender, BusinessArticles);
    seedServiceGroup(db, appender, InterestArticles);
    transaction.commit();
}

// Adds the interest group alone; where seedServiceArticles has already run it finds the codes
// present and adds nothing.
void seedInterestArticles(db::Database &db, const RowAppender &append)
{
    const RowAppender appender = appenderOrDefault(append);
    db::Transaction transaction(db);
    seedServiceGroup(db, appender, InterestArticles);
    transaction.commit();
}

// Unlike the service articles, these rows are not looked up first: each call appends all eight
// again, so it belongs only after "Dolg" has been newly created.
void seedProjectGroups(db::Database &db, const RowAppender &append)
{
    const RowAppender appender = appenderOrDefault(append);
    db::Transaction transaction(db);
    qint64 folderKey = 0;
    for (const ProjectGroup &group : ProjectGroups) {
        const qint64 key = appender(db, QStringLiteral("Dolg"),
                                    {{QStringLiteral("ISFOLDER"), group.folder ? Folder : Item},
                                     {QStringLiteral("Dolg_Text_Thema"), QString::fromUtf8(group.name)},
                                     {QStringLiteral("ID_PARENT"), group.folder ? 0 : folderKey},
                                     {QStringLiteral("Dolg_Type"), group.type}});
        // Later items hang under this key until the next folder. If keys run from 1, "Долги" is 1
        // and its three items get parent 1; "Бизнес" is 5, so "Компьютер" gets parent 5.
        if (group.folder)
            folderKey = key;
    }
    transaction.commit();
}

} // namespace datastore
