/*
 * Creates the database of a new data folder and fills it with the rows the program starts from:
 * settings, currencies, and the first accounts, articles and clients. buildFirstDataFolder makes
 * the file and runs the other steps inside one outer transaction, removing the file if a step
 * fails. createReferenceTables and createCoreTables seed only the tables they have just created,
 * so rows of tables already present are not seeded twice. The settings table comes first, and its
 * default account and client are the keys that the core tables then write out.
 */
#include "FirstDataFolder.h"
#include "OperationSums.h"

#include "CreateMissingTables.h"
#include "Database.h"
#include "SchemaCatalogue.h"

#include <QDir>
#include <QFile>

namespace datastore {

namespace {

// Marks folder rows in "ISFOLDER" of the accounts, articles and clients.
const QString FolderMark = QStringLiteral("F");

// The option fields follow the codings in FirmInfoRules, where the same number can mean opposite
// things: 77 is off in "DefSys3" but on in "P5". The 0 in "TagSys2" reads as off because only
// exactly 1 counts as on. "Shet" and "Client" name the rows with key 1 that createCoreTables
// inserts.
QVariantMap settingsRow()
{
    // A fresh installation: no password, automatic backups off (the folder is
    // chosen in the settings first) and no rate download at start.
    return {
        {QStringLiteral("Family"), 1},
        {QStringLiteral("Shet"), 1},
        {QStringLiteral("Client"), 1},
        {QStringLiteral("UpdateIntenet"), 0},
        {QStringLiteral("DefSys1"), 0},
        {QStringLiteral("DefSys2"), 7},
        {QStringLiteral("DefSys3"), 77}, // articles panel shown
        {QStringLiteral("TagSys1"), 1},  // coloured panel buttons
        {QStringLiteral("TagSys2"), 0},
        {QStringLiteral("TagSys3"), 0},
        {QStringLiteral("A1"), QStringLiteral("Autosave")},
        {QStringLiteral("P0"), 0},
        {QStringLiteral("P1"), 0},
        {QStringLiteral("P2"), 0},
        {QStringLiteral("P3"), 1},  // "Этот месяц"
        {QStringLiteral("P4"), 1},  // operations carry a time of day
        {QStringLiteral("P5"), 77}, // large panel buttons with captions
        {QStringLiteral("P6"), 7},
        {QStringLiteral("P7"), 0},
        {QStringLiteral("P8"), 0},
        {QStringLiteral("P9"), 0},
        {QStringLiteral("BankCheck"), 0},
        {QStringLiteral("LabelCurr"), QString::fromLatin1(BaseCurrencyCode)},
        {QStringLiteral("BankScript"), QString::fromLatin1(CentralBankRatesAddress)},
        {QStringLiteral("ProxyInd"), 0},
    };
}

// One starter row of "Money"; the texts are UTF-8 and are converted on insertion.
struct Currency {
    int id;
    const char *code;
    const char *name;
};

// The ids are stored as keys: the starter accounts refer to 1, the rouble, in "ID_Currency".
constexpr Currency Currencies[] = {
    {1, "RUR", "Российский рубль"},
    {2, "USD", "Доллар США"},
    {3, "EUR", "Евро"},
};

} // namespace

// Creates the settings, currency and rate tables where they are missing. "Curs" is left empty, and
// a table that already exists keeps its rows.
void createReferenceTables(db::Database &db)
{
    db::Transaction transaction(db);
    if (createTableIfMissing(db, QStringLiteral("Family")))
        insertRow(db, QStringLiteral("Family"), settingsRow());
    if (createTableIfMissing(db, QStringLiteral("Money"))) {
        // With no rate history every rate reads 1 until the first download.
        for (const Currency &currency : Currencies) {
            insertRow(db, QStringLiteral("Money"),
                      {{QStringLiteral("ID"), currency.id},
                       {QStringLiteral("CODE"), QString::fromUtf8(currency.code)},
                       {QStringLiteral("DESCR"), QString::fromUtf8(currency.name)},
                       {QStringLiteral("CurCurs"), 1.0},
                       {QStringLiteral("CC"), 1.0}});
        }
    }
    createTableIfMissing(db, QStringLiteral("Curs"));
    transaction.commit();
}

void createCoreTables(db::Database &db)
{
    db::Transaction transaction(db);

    // The keys are written out: other rules rely on account 1, client 1, the
    // root article folder 1 and the transfers article 4.
    const bool hasSettings = db.tableExists(QStringLiteral("Family"));
    // Each table is judged on its own, so a database lacking only one of them gets that one seeded
    // and the others left alone.
    if (createTableIfMissing(db, QStringLiteral("Schet"))) {
        const auto account = [&db](int id, const char *name, const QString &kind, int parent, int image) {
            insertRow(db, QStringLiteral("Schet"),
                      {{QStringLiteral("ID"), id},
                       {QStringLiteral("SchetName"), QString::fromUtf8(name)},
                       {QStringLiteral("ISFOLDER"), kind},
                       {QStringLiteral("Visible_IND"), 0},
                       {QStringLiteral("ID_PARENT"), parent},
                       {QStringLiteral("img_Tree"), image},
                       // What the schema upgrade's fixes would settle anyway.
                       {QStringLiteral("Remainder_Curr"), 1},
                       {QStringLiteral("ID_Currency"), 1},
                       {QStringLiteral("Remainder"), 0.0},
                       {QStringLiteral("SysTag1"), 0}});
        };
        // The account goes in before folder 2, its parent; both rows belong to the same
        // transaction.
        account(1, "Основной счет", QStringLiteral("S"), 2, 4);
        account(2, "Мои счета", FolderMark, 0, 0);
        // An older settings row may point at an account that the new table does not have, so it is
        // set to the account just made. In a fresh folder the value is 1 already.
        if (hasSettings)
            db.exec(QStringLiteral("UPDATE \"Family\" SET \"Shet\" = 1"));
    }

    if (createTableIfMissing(db, QStringLiteral("NOp"))) {
        // A side above 0 is stored in "SysTag3", otherwise the field stays null: folder 2 gets 1,
        // folder 3 gets 77, and folder 5, which passes none, gets null.
        const auto article = [&db](int id, const char *name, const QString &kind, int parent, int side = 0) {
            insertRow(db, QStringLiteral("NOp"),
                      {{QStringLiteral("SysTag3"), side > 0 ? QVariant(side) : QVariant()},
                       {QStringLiteral("ID_NOP"), id},
                       {QStringLiteral("DESCR"), QString::fromUtf8(name)},
                       {QStringLiteral("ISFOLDER"), kind},
                       {QStringLiteral("ID_PARENT"), parent},
                       {QStringLiteral("VisibleIND"), 0},
                       {QStringLiteral("TYPE_NOP"), 0},
                       {QStringLiteral("tColor"), WindowColour},
                       {QStringLiteral("tColorFont"), WindowTextColour}});
        };
        article(RootArticleId, "Мои статьи", FolderMark, 0);
        // The articles made in these folders take their amounts on the
        // folder's side until they remember one of their own.
        article(2, "Доходы", FolderMark, RootArticleId, 1);
        article(3, "Расходы", FolderMark, RootArticleId, 77);
        // Its parent, folder 5, follows on the next line.
        article(TransferArticleId, "Перевод средств", QStringLiteral("T"), 5);
        article(5, "Служебные", FolderMark, RootArticleId);
    }

    if (createTableIfMissing(db, QStringLiteral("NOpClient"))) {
        const auto client = [&db](int id, const char *name, const QString &kind, int parent, int image) {
            insertRow(db, QStringLiteral("NOpClient"),
                      {{QStringLiteral("ID_CLIENT_NOP"), id},
                       {QStringLiteral("Name"), QString::fromUtf8(name)},
                       {QStringLiteral("ISFOLDER"), kind},
                       {QStringLiteral("ID_PARENT"), parent},
                       {QStringLiteral("img_Tree"), image}});
        };
        // As with the accounts, client 1 sits in folder 2, and the settings are pointed at it
        // below if they existed.
        client(1, "не представился", QStringLiteral("S"), 2, 4);
        client(2, "Клиенты", FolderMark, 0, 0);
        if (hasSettings)
            db.exec(QStringLiteral("UPDATE \"Family\" SET \"Client\" = 1"));
    }

    // These two tables start empty.
    createTableIfMissing(db, QStringLiteral("NOpM"));
    createTableIfMissing(db, QStringLiteral("tPrvList"));
    transaction.commit();
}

// Throws db::DbError when the folder already holds a database file or cannot be created; an
// existing file is never opened or changed.
void buildFirstDataFolder(const QString &folder, FolderContents contents)
{
    const QString filePath = QDir(folder).filePath(QLatin1String(db::Database::FileName));
    // Must come before anything is created: the clean-up below deletes filePath and may do so only
    // because this check proved the file was not there.
    if (QFile::exists(filePath))
        throw db::DbError(
            QStringLiteral("В папке уже есть данные: %1").arg(QDir::toNativeSeparators(filePath)));
    if (!QDir().mkpath(folder))
        throw db::DbError(
            QStringLiteral("Не удалось создать папку %1").arg(QDir::toNativeSeparators(folder)));
    try {
        // Declared inside the try block so that the database object is destroyed before the catch
        // clause deletes its file.
        db::Database db(folder, dataFolderCatalogue());
        db::Transaction transaction(db);
        createReferenceTables(db);
        createCoreTables(db);
        // Without Complete the folder gets only the reference and core tables, plus what
        // OperationSums::ensure sets up.
        if (contents == FolderContents::Complete)
            createMissingTables(db);
        OperationSums::ensure(db);
        transaction.commit();
    } catch (...) {
        // The file is ours (it did not exist before), so a failed build removes it.
        QFile::remove(filePath);
        // The caller receives the original error. Only the file is removed; a folder made by
        // mkpath stays.
        throw;
    }
}

} // namespace datastore
