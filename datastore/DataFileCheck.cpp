#include "DataFileCheck.h"

#include "DataModule.h"
#include "Database.h"
#include "SchemaCatalogue.h"
#include "SchemaCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QVersionNumber>

#include <sqlite3.h>

#include <memory>

namespace datastore {

namespace {

// The parts of the header that tell a file cut short from a whole one.
struct Header {
    bool sqlite = false;
    qint64 pageSize = 0;
    qint64 pageCount = 0; // 0 when the header's count is not to be trusted
};

quint32 bigEndian(const QByteArray &bytes, int offset, int size)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | quint8(bytes.at(offset + i));
    return value;
}

Header readHeader(const QString &file)
{
    Header header;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return header;
    const QByteArray bytes = in.read(100);
    if (bytes.size() < 100 || !bytes.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return header;
    header.sqlite = true;
    const quint32 size = bigEndian(bytes, 16, 2);
    header.pageSize = size == 1 ? 65536 : size;
    // The count is valid only while the change counter and the
    // version-valid-for number agree (older writers left it stale).
    if (bigEndian(bytes, 24, 4) == bigEndian(bytes, 92, 4))
        header.pageCount = bigEndian(bytes, 28, 4);
    return header;
}

struct Connection {
    sqlite3 *handle = nullptr;
    ~Connection() { sqlite3_close_v2(handle); }
};

bool damagedCode(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

QString firstValue(sqlite3 *handle, const char *sql, int &code)
{
    sqlite3_stmt *statement = nullptr;
    code = sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr);
    QString value;
    if (code == SQLITE_OK) {
        code = sqlite3_step(statement);
        if (code == SQLITE_ROW) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
            value = QString::fromUtf8(text, sqlite3_column_bytes(statement, 0));
            code = SQLITE_OK;
        } else if (code == SQLITE_DONE) {
            code = SQLITE_OK;
        } else {
            code = sqlite3_extended_errcode(handle);
        }
    } else {
        code = sqlite3_extended_errcode(handle);
    }
    sqlite3_finalize(statement);
    return value;
}

// The version the program writes into the settings row, when it is one.
QVersionNumber parsedVersion(const QString &text)
{
    qsizetype suffix = 0;
    const QVersionNumber version = QVersionNumber::fromString(text.trimmed(), &suffix);
    if (version.isNull() || suffix != text.trimmed().size())
        return {};
    return version;
}

QString versionReason(const QString &stored)
{
    const QVersionNumber ours = parsedVersion(TDM::GetVersionString());
    const QVersionNumber theirs = parsedVersion(stored);
    if (ours.isNull() || theirs.isNull() || QVersionNumber::compare(theirs, ours) <= 0)
        return {};
    return QStringLiteral("версия %1, у этой программы %2").arg(stored.trimmed(), ours.toString());
}

// The version mark and the schema, through any open handle.
QString newerReason(sqlite3 *handle)
{
    const QString schema = db::unknownSchemaReason(handle, dataFolderCatalogue());
    if (!schema.isEmpty())
        return schema;
    int code = SQLITE_OK;
    const QString stored =
        firstValue(handle, "SELECT \"VER\" FROM \"Family\" ORDER BY \"Family\" LIMIT 1", code);
    // A settings row of an old layout has no version mark yet.
    return code == SQLITE_OK ? versionReason(stored) : QString();
}

// A session that ended cleanly removed its lock file and left no journal;
// either one left behind means the program or the machine stopped mid-way.
bool endedUncleanly(const QString &file)
{
    return QFileInfo::exists(file + QLatin1String(".lock")) ||
           QFileInfo::exists(file + QLatin1String("-journal"));
}

// A session stopped while the machine kept running (killed, crashed) left
// every page it wrote whole in the system's cache, and what it had not
// committed in a journal that the next connection rolls back: only a machine
// or a disk stopped in the middle of a write spoils pages. Such a session's
// lock file names this machine and this boot; one that names neither (an
// older lock, another machine's, none at all) tells nothing.
bool stoppedOnThisBoot(const QString &file)
{
    QFile lock(file + QLatin1String(".lock"));
    if (!lock.open(QIODevice::ReadOnly))
        return false;
    // Its lines: process, program, host, machine, boot.
    const QList<QByteArray> lines = lock.read(4096).split('\n');
    const QByteArray boot = QSysInfo::bootUniqueId();
    return lines.size() > 4 && !boot.isEmpty() && lines.at(4) == boot &&
           lines.at(3) == QSysInfo::machineUniqueId();
}

// The journal of a write that a stopped machine cut short keeps a read-only
// connection from reading anything. It is rolled back as the data module's
// connection would on its first read, so that the pages are checked as they
// will be used; false when it cannot be (the file is held, or not writable).
bool rollBackJournal(const QString &file)
{
    if (!QFileInfo::exists(file + QLatin1String("-journal")))
        return false;
    Connection connection;
    const QByteArray path = QFile::encodeName(file);
    if (sqlite3_open_v2(path.constData(), &connection.handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return false;
    int code = SQLITE_OK;
    firstValue(connection.handle, "SELECT COUNT(*) FROM sqlite_master", code);
    return code == SQLITE_OK;
}

DataFileVerdict damaged(DataFileVerdict verdict, const QString &reason, bool repairable = false)
{
    verdict.state = DataFileVerdict::State::Damaged;
    verdict.reason = reason;
    verdict.repairable = repairable;
    return verdict;
}

// The tables, the version mark and, when `checkPages`, every page, through a
// read-only connection.
DataFileVerdict inspectReadable(DataFileVerdict verdict, bool checkPages)
{
    Connection connection;
    const QByteArray path = QFile::encodeName(verdict.file);
    if (sqlite3_open_v2(path.constData(), &connection.handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        verdict.state = DataFileVerdict::State::Usable; // the real connection reports why it cannot open
        return verdict;
    }
    sqlite3_extended_result_codes(connection.handle, 1);
    int code = SQLITE_OK;
    const QString operations = firstValue(
        connection.handle,
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'NOpM' COLLATE NOCASE", code);
    if (damagedCode(code))
        return damaged(verdict, QStringLiteral("не читается список таблиц"));
    if (code != SQLITE_OK) {
        // Held by a running program, or a journal to roll back first: the
        // connection that takes the folder will judge it.
        verdict.state = DataFileVerdict::State::Usable;
        return verdict;
    }
    if (operations.isEmpty())
        return verdict; // some SQLite file, but no data of ours
    try {
        const QString newer = newerReason(connection.handle);
        if (!newer.isEmpty()) {
            verdict.state = DataFileVerdict::State::Newer;
            verdict.reason = newer;
            return verdict;
        }
    } catch (const db::DbError &error) {
        if (damagedCode(error.code()))
            return damaged(verdict, QStringLiteral("не читается описание таблиц"));
        throw;
    }
    // Every page of the file: reads only, but the whole file, most of a
    // second for a large book; so only where a stop may have spoilt pages. The repair on request and the
    // backup check the whole file in any case.
    if (checkPages) {
        const QString check = firstValue(connection.handle, "PRAGMA quick_check(1)", code);
        if (damagedCode(code) || (code == SQLITE_OK && check != QLatin1String("ok")))
            return damaged(verdict, QStringLiteral("повреждены страницы файла"), true);
    }
    verdict.state = DataFileVerdict::State::Usable;
    return verdict;
}

} // namespace

QString DataFileVerdict::message() const
{
    const QString where = QStringLiteral("[") + QDir::toNativeSeparators(file) + QStringLiteral("]");
    switch (state) {
    case State::Damaged:
        return QStringLiteral("Файл данных повреждён: ") + reason + QStringLiteral(".\n") + where +
               QStringLiteral("\nФайл не изменён. ") +
               (repairable ? QStringLiteral("Выполнить восстановление базы данных?")
                           : QStringLiteral("Восстановите данные из резервной копии (архива)."));
    case State::Newer:
        return QStringLiteral("Данные записаны более новой версией программы (") + reason +
               QStringLiteral(").\n") + where +
               QStringLiteral(
                   "\nЭта версия не может с ними работать и ничего в них не изменила. Обновите программу.");
    case State::NoData:
    case State::Usable:
        break;
    }
    return {};
}

DataFileVerdict inspectDataFolder(const QString &folder)
{
    DataFileVerdict verdict;
    if (folder.isEmpty())
        return verdict;
    verdict.file = QDir(folder).filePath(QLatin1String(db::Database::FileName));
    const QFileInfo info(verdict.file);
    if (!info.isFile())
        return verdict;
    if (info.size() == 0)
        return damaged(verdict, QStringLiteral("файл пуст"));
    const Header header = readHeader(verdict.file);
    if (!header.sqlite)
        return damaged(verdict, QStringLiteral("файл не является базой данных программы"));
    if (header.pageCount > 0 && info.size() < header.pageCount * header.pageSize)
        return damaged(verdict, QStringLiteral("файл обрезан, в нём нет %1 байт из %2")
                                    .arg(header.pageCount * header.pageSize - info.size())
                                    .arg(header.pageCount * header.pageSize));
    const bool pagesAtRisk = endedUncleanly(verdict.file) && !stoppedOnThisBoot(verdict.file);
    if (pagesAtRisk)
        rollBackJournal(verdict.file);
    return inspectReadable(verdict, pagesAtRisk);
}

QString newerDataReason(db::Database &database)
{
    return newerReason(database.handle());
}

void refuseNewerData(db::Database &database)
{
    const QString reason = newerDataReason(database);
    if (reason.isEmpty())
        return;
    DataFileVerdict verdict;
    verdict.state = DataFileVerdict::State::Newer;
    verdict.file = database.filePath();
    verdict.reason = reason;
    throw NewerDataError(verdict.message());
}

} // namespace datastore
