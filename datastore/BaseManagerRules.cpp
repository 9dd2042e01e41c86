/*
 * Keeps a small SQLite list of data folders and the related settings in the ini file. Construction
 * opens, creates or replaces the list file, then opens the table on it and selects the remembered
 * entry; the other methods work on that table's current row. Settings go through one ini object,
 * which is reloaded before each write. After close() the readers give empty answers, while table()
 * throws.
 */
#include "BaseManagerRules.h"

#include "DataPath.h"

#include "Database.h"
#include "SchemaCatalogue.h"
#include "Table.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString TableName = QStringLiteral("baselist");
const QString IdField = QStringLiteral("Id_base");
const QString NameField = QStringLiteral("Name_base");
const QString PathField = QStringLiteral("Path_base");

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The files SQLite keeps beside a database; a hot journal left beside a new
// list would be rolled back into it, so they travel with the list.
const char *const Companions[] = {"-journal", "-wal", "-shm"};

// "baselist.damaged-2024-05-01.sqlite", then "-2", "-3" ... when taken.
QString setAsideName(const QString &file)
{
    // For "baselist.sqlite" the stem part is "baselist" and the suffix "sqlite", so the date goes
    // between them and the extension is kept.
    const QFileInfo info(file);
    const QString stem = info.completeBaseName() + QLatin1String(".damaged-") +
                         QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString suffix = QLatin1Char('.') + info.suffix();
    auto taken = [](const QString &candidate) {
        if (QFileInfo::exists(candidate))
            return true;
        // The companions are renamed to the same new name later, and QFile::rename refuses an
        // existing target, so a leftover "-wal" alone also makes a name taken.
        for (const char *companion : Companions)
            if (QFileInfo::exists(candidate + QLatin1String(companion)))
                return true;
        return false;
    };
    QString candidate = info.dir().filePath(stem + suffix);
    for (int n = 2; taken(candidate); ++n)
        candidate = info.dir().filePath(stem + QLatin1Char('-') + QString::number(n) + suffix);
    return candidate;
}

// Why an opened file cannot serve as the list; empty when it can. An empty
// file (no tables at all) is usable: the list table is made in it.
QString unusableReason(db::Database &database)
{
    // quick_check answers the single word "ok" for a sound file; any other text describes the
    // damage and is passed on as the reason.
    const QString check = database.scalar(QStringLiteral("PRAGMA quick_check")).toString();
    if (check != QLatin1String("ok"))
        return check;
    const qint64 tables =
        database
            .scalar(QStringLiteral(
                "SELECT count(*) FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'"))
            .toLongLong();
    if (tables == 0)
        return {};
    // Tables exist but not this one, so the file belongs to something else and must not be given a
    // list table.
    if (!database.tableExists(TableName))
        return QStringLiteral("no list table");
    const QList<db::FieldDef> &expected = database.catalogue().table(TableName).fields;
    const QList<db::ColumnInfo> columns = database.columns(TableName);
    // The sizes are compared first so that the loop below can index both lists with the same i.
    // Names must match in order, ignoring case; types are not compared.
    if (columns.size() != expected.size())
        return QStringLiteral("list table of another layout");
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(expected[i].name, Qt::CaseInsensitive) != 0)
            return QStringLiteral("list table of another layout");
    return {};
}

// A non-empty file that does not start like an SQLite database. Such a file
// is set aside before the engine opens it: the engine would otherwise discard
// the log files it finds beside it.
bool isForeignFile(const QString &file)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return false; // let the engine report why
    const QByteArray head = input.read(16);
    // The signature is 15 characters plus a zero byte, hence the explicit length 16. A file of 5
    // bytes counts as foreign, while an empty one goes on to the engine and can become a new list.
    return !head.isEmpty() && head != QByteArray("SQLite format 3", 16);
}

} // namespace

BaseManagerRules::BaseManagerRules(const QString &home)
    : m_home(home), m_settings(QDir(home).filePath(QStringLiteral("Ledgora.ini")))
{
    // The order matters: the table needs the open database, and selecting the default needs the
    // open table. openList() either leaves m_database set or throws.
    openList();
    m_table = std::make_unique<db::Table>(*m_database, TableName);
    m_table->setName(QStringLiteral("tblBase"));
    m_table->open();
    selectDefault();
}

// Defined here because the header only declares Database and Table, and unique_ptr needs the full
// types to delete them. Members go in reverse order, so the table is destroyed before its
// database.
BaseManagerRules::~BaseManagerRules() = default;

QString BaseManagerRules::listFile() const
{
    return QDir(m_home).filePath(QLatin1String(ListFileName));
}

// Ends in one of three ways: the existing file is open, a new list has been made, or BaseListError
// is thrown. A file that proves unusable keeps its data under another name before the new list
// takes its place.
void BaseManagerRules::openList()
{
    QDir().mkpath(m_home);
    const QString file = listFile();
    if (!QFileInfo::exists(file)) {
        createList(file);
        return;
    }
    QString reason;
    if (isForeignFile(file)) {
        setAside(file, QStringLiteral("not a database"));
        createList(file);
        return;
    }
    try {
        m_database = db::Database::openFile(file, datastore::baseListCatalogue());
        reason = unusableReason(*m_database);
        if (reason.isEmpty()) {
            if (!m_database->tableExists(TableName)) {
                // The file has no tables. This handle must be let go first, because createList()
                // opens the same file again.
                m_database.reset();
                createList(file);
            }
            return;
        }
    } catch (const db::FolderInUseError &error) {
        // Our own lock file is held: another Ledgora works with this list
        // right now. Setting it aside would not free the name, and the other
        // program still needs it.
        if (error.code() == 0)
            throw BaseListError(text("Список баз данных используется другой программой:\n") +
                                QDir::toNativeSeparators(file));
        // Any other code means the lock is not held by another copy of this program, so the file
        // is treated like one that cannot be opened.
        reason = error.message();
    } catch (const db::DbError &error) {
        reason = error.message();
    }
    // A file that opened but failed the check is still held here; the handle has to go before the
    // rename, which Windows refuses for an open file.
    m_database.reset();
    setAside(file, reason);
    createList(file);
}

void BaseManagerRules::setAside(const QString &file, const QString &reason)
{
    const QString target = setAsideName(file);
    // The two-argument arg() fills both places in one pass, so a "%2" inside the reason text would
    // stay as it is.
    if (!QFile::rename(file, target))
        throw BaseListError(text("Список баз данных не открывается (%1) и не может быть переименован:\n%2")
                                .arg(reason, QDir::toNativeSeparators(file)));
    for (const char *companion : Companions) {
        const QString from = file + QLatin1String(companion);
        if (QFileInfo::exists(from) && !QFile::rename(from, target + QLatin1String(companion)))
            throw BaseListError(text("Служебный файл списка баз данных не может быть переименован:\n") +
                                QDir::toNativeSeparators(from));
    }
    // Set only when the list and its companions have all moved, since the window reads this name
    // to tell the user where the old list went.
    m_setAsideFile = target;
}

void BaseManagerRules::createList(const QString &file)
{
    // The first entry is the folder the program used so far.
    QString firstPath =
        m_settings.readString(QLatin1String(Section), QString::fromUtf8(KeyDataDir)).trimmed();
    // With no folder in the settings, the entry points to DATA under the home: home "/srv/ledgora"
    // gives "/srv/ledgora/DATA". The folder itself is not created.
    if (firstPath.isEmpty())
        firstPath = QDir::toNativeSeparators(QDir(m_home).filePath(QStringLiteral("DATA")));
    try {
        m_database = db::Database::openFile(file, datastore::baseListCatalogue());
        // The table and its first row are committed together, so a successful run never leaves a
        // list without an entry.
        db::Transaction transaction(*m_database);
        m_database->createTable(TableName);
        m_database->exec(
            QStringLiteral("INSERT INTO \"baselist\" (\"Name_base\", \"Path_base\") VALUES (?, ?)"),
            {text("Основная база"), firstPath});
        transaction.commit();
    } catch (const db::DbError &error) {
        m_database.reset();
        throw BaseListError(text("Не удалось создать список баз данных %1:\n%2")
                                .arg(QDir::toNativeSeparators(file), error.message()));
    }
}

void BaseManagerRules::selectDefault()
{
    bool ok = false;
    const qint64 id =
        m_settings.readString(QLatin1String(Section), QLatin1String(KeyBaseDef)).trimmed().toLongLong(&ok);
    // Empty or non-numeric text clears ok and skips the search. A number whose entry was deleted
    // is not found, and the first row is used as well.
    if (!ok || !m_table->locate(IdField, id))
        m_table->first();
}

db::Table &BaseManagerRules::table() const
{
    if (!m_table)
        throw BaseListError(text("Список баз данных закрыт."));
    return *m_table;
}

bool BaseManagerRules::hasCurrent() const
{
    return m_table && m_table->isActive() && !m_table->isEmpty();
}

int BaseManagerRules::entryCount() const
{
    return m_table && m_table->isActive() ? m_table->recordCount() : 0;
}

qint64 BaseManagerRules::currentId() const
{
    return hasCurrent() ? m_table->value(IdField).toLongLong() : 0;
}

QString BaseManagerRules::currentName() const
{
    return hasCurrent() ? m_table->value(NameField).toString() : QString();
}

QString BaseManagerRules::currentPath() const
{
    return hasCurrent() ? m_table->value(PathField).toString() : QString();
}

bool BaseManagerRules::showAtStart() const
{
    // The comparison is exact, without trimming or ignoring case, and an absent or unknown value
    // therefore means the manager is not shown.
    return m_settings.readString(QLatin1String(Section), QString::fromUtf8(KeyStartMode)) ==
           QString::fromUtf8(StartModeManager);
}

void BaseManagerRules::setShowAtStart(bool show)
{
    writeSetting(QString::fromUtf8(KeyStartMode),
                 QString::fromUtf8(show ? StartModeManager : StartModeNormal));
}

void BaseManagerRules::writeSetting(const QString &key, const QString &value)
{
    // Other parts of the program write the same file: start from what is on
    // disk, so their keys survive.
    m_settings.reload();
    m_settings.writeString(QLatin1String(Section), key, value);
    m_settings.save();
}

void BaseManagerRules::addEntry(const QString &name, const QString &path)
{
    db::Table &list = table();
    list.append();
    writeEntry(name, path);
}

bool BaseManagerRules::keepFolder(const QString &name, const QString &path)
{
    // Turns an entry into a comparable folder name. An existing folder gets its canonical path,
    // with links resolved; a missing one gets only a cleaned absolute path. With home
    // "/srv/ledgora", both "DATA" and "DATA\" become "/srv/ledgora/DATA".
    const auto folderOf = [this](const QString &entry) {
        // The namespace version is named on purpose: the class's own function of the same name
        // throws for an empty path, and one blank entry would then stop the whole comparison.
        QString folder = datastore::NormalizeDataPath(entry);
        folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (folder.isEmpty())
            return QString();
        const QFileInfo info(QDir(m_home).absoluteFilePath(folder));
        const QString canonical = info.canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
    };
    const QString wanted = folderOf(path);
    if (wanted.isEmpty())
        return false;
    db::Table &list = table();
    const int pathColumn = list.fieldByName(PathField).index();
    for (int row = 0; row < list.recordCount(); ++row) {
        // Rows are read by number, so the search does not need to move the current entry. A blank
        // entry gives an empty name and cannot equal the wanted one.
        if (folderOf(list.valueAt(row, pathColumn).toString()) == wanted)
            return false;
    }
    // The path is stored as it was given, apart from its separators; the canonical form serves the
    // comparison only.
    addEntry(name, QDir::toNativeSeparators(path));
    return true;
}

void BaseManagerRules::editEntry(const QString &name, const QString &path)
{
    if (!hasCurrent())
        return;
    m_table->edit();
    writeEntry(name, path);
}

// Expects the table to be in append or edit mode already, which addEntry() and editEntry() arrange
// just before the call.
void BaseManagerRules::writeEntry(const QString &name, const QString &path)
{
    // A failed save leaves the list as it was, not half-edited.
    try {
        m_table->setValue(NameField, name);
        m_table->setValue(PathField, path);
        m_table->post();
    } catch (...) {
        // Cancelling ends the append or edit begun by the caller; the error then goes on, so the
        // window can show it.
        m_table->cancel();
        throw;
    }
}

bool BaseManagerRules::deleteCurrent()
{
    // A closed list counts as 0 entries, so this test also keeps the deletion from reaching a null
    // table.
    if (entryCount() <= 1)
        return false;
    m_table->deleteRecord();
    return true;
}

QString BaseManagerRules::chosenPath() const
{
    // The stored text stays as typed; only this result is normalized.
    return NormalizeDataPath(currentPath());
}

void BaseManagerRules::rememberChoice(bool showAtStart)
{
    // One reload and one save cover both keys, so they reach the file together. The list must
    // still be open, as currentId() answers 0 after close() and that would be stored as the
    // default.
    m_settings.reload();
    m_settings.writeString(QLatin1String(Section), QLatin1String(KeyBaseDef), QString::number(currentId()));
    m_settings.writeString(QLatin1String(Section), QString::fromUtf8(KeyStartMode),
                           QString::fromUtf8(showAtStart ? StartModeManager : StartModeNormal));
    m_settings.save();
}

void BaseManagerRules::close()
{
    if (m_table && m_table->isActive())
        m_table->close();
    // The table works on the database, so it goes first. A second call finds both pointers empty
    // and does nothing.
    m_table.reset();
    m_database.reset();
}

QString BaseManagerRules::NormalizeDataPath(const QString &path)
{
    const QString result = datastore::NormalizeDataPath(path);
    if (result.isEmpty())
        throw BaseListError(text("Не указан путь к данным!"));
    return result;
}

bool BaseManagerRules::folderHoldsData(const QString &path, const QString &home)
{
    QString folder = datastore::NormalizeDataPath(path);
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (folder.isEmpty())
        return false;
    // An absolute path passes through absoluteFilePath() unchanged; "DATA" becomes the folder DATA
    // under the home.
    return datastore::folderHoldsData(QDir(home).absoluteFilePath(folder));
}

QString BaseManagerRules::noDataMessage(const QString &path)
{
    // Joined rather than filled in with arg(), so a "%1" in the typed path is shown literally.
    return text(" Не найдены данные!\n[") + path +
           text("]\n Обычно данные расположены: <Директория инсталляции>\\DATA.");
}

QString BaseManagerRules::setAsideMessage(const QString &setAsideFile)
{
    return text("Список баз данных не удалось открыть (он повреждён или занят другой программой).\n"
                "Он сохранён под именем:\n%1\nСоздан новый список.")
        .arg(QDir::toNativeSeparators(setAsideFile));
}
