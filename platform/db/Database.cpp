#include "Database.h"
#include "LockFileTakeover.h"

#include "Collation.h"
#include "SafeFile.h"
#include "SideRead.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sqlite3.h>

namespace db {

namespace {

bool isTemporary(const char *database)
{
    return database && std::strcmp(database, "temp") == 0;
}

// Why the engine itself undid a connection's transaction (a full disk, an
// I/O error): it forgets the transaction without a word, and every write
// after that would land outside it. Kept per connection until its
// outermost guard ends.
QHash<sqlite3 *, QString> &undoneTransactions()
{
    static QHash<sqlite3 *, QString> reasons;
    return reasons;
}

QString fullDiskText(sqlite3 *handle)
{
    const char *file = handle ? sqlite3_db_filename(handle, "main") : nullptr;
    QString text =
        QStringLiteral("Недостаточно места на диске: данные не записаны. Освободите место на диске "
                       "и повторите.");
    if (file && *file)
        text += QStringLiteral("\n[") +
                QDir::toNativeSeparators(QFileInfo(QString::fromUtf8(file)).absolutePath()) +
                QStringLiteral("]");
    return text;
}

// Inside a guard, yet the engine holds no transaction: it undid it.
bool transactionUndone(const Database &db)
{
    return db.transactionDepth() > 0 && sqlite3_get_autocommit(db.handle());
}

[[noreturn]] void throwUndone(const Database &db)
{
    const QString reason = undoneTransactions().value(db.handle());
    throw DbError(reason.isEmpty() ? QStringLiteral("Изменения отменены: транзакция прервана") : reason);
}

// Once the engine has undone the transaction, nothing more runs until the
// outermost guard ends: a write now would stand alone, outside it.
// Settings of the engine itself, made before its first connection opens.
void configureEngine()
{
    static const bool configured = [] {
        // The pages a savepoint or a statement changes are kept in memory
        // up to this much before they go to a file of their own: an import
        // runs each row in a savepoint, and the engine's own limit (64 KiB)
        // sent every row's pages to that file once one row had passed it (a
        // connection holding its lock keeps the file for good). The engine
        // moves what it holds to that file in one write, and its file layer
        // writes at most 128 KiB less a byte at once: with a larger limit
        // every move failed as "database or disk is full" (a book whose
        // index was made again could no longer be opened).
        sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, 128 * 1024 - 1);
        return true;
    }();
    Q_UNUSED(configured);
}

void refuseWhenTransactionUndone(const Database &db)
{
    if (transactionUndone(db))
        throwUndone(db);
}

bool isEngineTable(const char *table)
{
    return table && std::strncmp(table, "sqlite_", 7) == 0;
}

void noteTable(QStringList &list, const char *table)
{
    if (!table || isEngineTable(table))
        return;
    const QLatin1String name(table);
    if (!list.contains(name))
        list.append(QString::fromUtf8(table));
}

} // namespace

// The engine's callbacks; they only note what they are told.
struct DatabaseHooks {
    // Told of each thing a statement being prepared will do: what it reads,
    // and whether it writes anything but the connection's temporary tables.
    static int authorize(void *self, int action, const char *first, const char *second, const char *database,
                         const char *)
    {
        Database::PrepareNotes &notes = static_cast<Database *>(self)->m_prepared;
        const bool temporary = isTemporary(database);
        switch (action) {
        case SQLITE_READ:
            if (!temporary)
                noteTable(notes.reads, first);
            break;
        case SQLITE_SELECT:
        case SQLITE_FUNCTION:
        case SQLITE_RECURSIVE:
        case SQLITE_CREATE_TEMP_INDEX:
        case SQLITE_CREATE_TEMP_TABLE:
        case SQLITE_CREATE_TEMP_TRIGGER:
        case SQLITE_CREATE_TEMP_VIEW:
        case SQLITE_DROP_TEMP_INDEX:
        case SQLITE_DROP_TEMP_TABLE:
        case SQLITE_DROP_TEMP_TRIGGER:
        case SQLITE_DROP_TEMP_VIEW:
            break;
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
            if (!temporary && !isEngineTable(first)) {
                notes.writes = true;
                noteTable(notes.written, first);
            }
            break;
        case SQLITE_CREATE_TABLE:
        case SQLITE_DROP_TABLE:
        case SQLITE_ALTER_TABLE:
            notes.writes = true;
            notes.layout = true;
            break;
        default:
            notes.writes = true;
            break;
        }
        Q_UNUSED(second);
        return SQLITE_OK;
    }

    static void rowWritten(void *self, int, const char *database, const char *table, sqlite3_int64 id)
    {
        Database *db = static_cast<Database *>(self);
        // Unreported rows make the statement's tables count whole.
        if (db->m_wholeTableWrites == 0 && !isTemporary(database) && !isEngineTable(table))
            db->rowWritten(table, id);
    }

    static void rolledBack(void *self) { static_cast<Database *>(self)->rolledBack(); }
};

namespace {

[[noreturn]] void throwFor(sqlite3 *handle, int rc, const QString &context)
{
    const int extended = handle ? sqlite3_extended_errcode(handle) : rc;
    const QString engine = (extended & 0xff) == SQLITE_FULL ? fullDiskText(handle)
                           : handle                         ? QString::fromUtf8(sqlite3_errmsg(handle))
                                                            : QString::fromUtf8(sqlite3_errstr(rc));
    const QString message = context.isEmpty() ? engine : context + QLatin1String(": ") + engine;
    // The engine may answer a failure by rolling back the whole transaction.
    if (handle && sqlite3_get_autocommit(handle) && !undoneTransactions().contains(handle))
        undoneTransactions().insert(handle, message);
    if ((extended & 0xff) == SQLITE_CONSTRAINT)
        throw ConstraintError(message, extended);
    if ((extended & 0xff) == SQLITE_BUSY || (extended & 0xff) == SQLITE_LOCKED)
        throw FolderInUseError(message, extended);
    throw DbError(message, extended);
}

} // namespace

QString dateToSql(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString dateTimeToSql(const QDateTime &dateTime)
{
    // Every written row is stamped: the digits are set by hand rather than
    // through the locale's format, for the years of four digits.
    const QDate date = dateTime.date();
    if (!dateTime.isValid() || date.year() < 1 || date.year() > 9999)
        return dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QTime time = dateTime.time();
    char text[] = "0000-00-00 00:00:00";
    auto put = [&text](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = char('0' + value % 10);
    };
    put(0, date.year(), 4);
    put(5, date.month(), 2);
    put(8, date.day(), 2);
    put(11, time.hour(), 2);
    put(14, time.minute(), 2);
    put(17, time.second(), 2);
    return QString::fromLatin1(text, 19);
}

QDate dateFromSql(const QString &text)
{
    return QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
}

namespace {

// "yyyy-MM-dd HH:mm" or "yyyy-MM-dd HH:mm:ss" (anything after the seconds
// aside) read digit by digit: an import reads one for each of its rows, and
// QDateTime::fromString is slow. Empty when the text is not exactly that or
// names no valid moment; the formats then decide as before.
std::optional<QDateTime> plainDateTime(const QString &text)
{
    static constexpr char Pattern[] = "dddd-dd-dd dd:dd:dd";
    const qsizetype length = text.size() >= 19 ? 19 : 16;
    if (text.size() < length)
        return std::nullopt;
    int numbers[6] = {};
    for (qsizetype i = 0, n = 0; i < length; ++i) {
        const char16_t ch = text.at(i).unicode();
        if (Pattern[i] != 'd') {
            if (ch != char16_t(Pattern[i]))
                return std::nullopt;
            ++n;
        } else if (ch < u'0' || ch > u'9') {
            return std::nullopt;
        } else {
            numbers[n] = numbers[n] * 10 + (ch - u'0');
        }
    }
    const QDate date(numbers[0], numbers[1], numbers[2]);
    const QTime time(numbers[3], numbers[4], numbers[5]);
    if (numbers[0] < 1 || !date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime moment(date, time);
    // A moment the clock skips (a change to summer time) goes the slow way.
    if (!moment.isValid() || moment.time() != time)
        return std::nullopt;
    return moment;
}

} // namespace

QDateTime dateTimeFromSql(const QString &text)
{
    if (text.size() > 10) {
        if (const std::optional<QDateTime> moment = plainDateTime(text))
            return *moment;
    }
    if (text.size() <= 10) {
        const QDate date = dateFromSql(text);
        return date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
    }
    QDateTime value = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!value.isValid())
        value = QDateTime::fromString(text.left(16), QStringLiteral("yyyy-MM-dd HH:mm"));
    return value;
}

QVariant Database::toSqlValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return dateToSql(value.toDate());
    case QMetaType::QDateTime:
        return dateTimeToSql(value.toDateTime());
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    default:
        return value;
    }
}

// ---------------------------------------------------------------- Statement

Statement::Statement(Database &db, const QString &sql) : m_db(&db), m_sql(sql)
{
    refuseWhenTransactionUndone(db);
    const QByteArray text = sql.toUtf8();
    db.m_prepared = {};
    const int rc = sqlite3_prepare_v2(db.handle(), text.constData(), int(text.size()), &m_stmt, nullptr);
    m_writesBook = db.m_prepared.writes;
    m_changesLayout = db.m_prepared.layout;
    m_reads = db.m_prepared.reads;
    m_written = db.m_prepared.written;
    if (rc != SQLITE_OK)
        throwFor(db.handle(), rc, QString());
}

Statement::~Statement()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

Statement::Statement(Statement &&other) noexcept
    : m_db(other.m_db), m_stmt(other.m_stmt), m_sql(other.m_sql), m_writesBook(other.m_writesBook),
      m_changesLayout(other.m_changesLayout), m_reads(other.m_reads), m_written(other.m_written),
      m_rowsReportedAtStart(other.m_rowsReportedAtStart), m_boundTexts(std::move(other.m_boundTexts))
{
    other.m_stmt = nullptr;
}

void Statement::bind(int position, const QVariant &raw)
{
    const QVariant value = Database::toSqlValue(raw);
    int rc = SQLITE_OK;
    if (!value.isValid()) {
        rc = sqlite3_bind_null(m_stmt, position);
    } else {
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::Short:
        case QMetaType::Char:
            rc = sqlite3_bind_int64(m_stmt, position, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, position, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            rc = sqlite3_bind_blob64(m_stmt, position, bytes.constData(), sqlite3_uint64(bytes.size()),
                                     SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text64(m_stmt, position, text.constData(), sqlite3_uint64(text.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        throwFor(m_db->handle(), rc, QStringLiteral("bind %1").arg(position));
}

void Statement::bindInteger(int position, qint64 value)
{
    if (const int rc = sqlite3_bind_int64(m_stmt, position, value); rc != SQLITE_OK)
        throwFor(m_db->handle(), rc, QStringLiteral("bind %1").arg(position));
}

void Statement::bindReal(int position, double value)
{
    if (const int rc = sqlite3_bind_double(m_stmt, position, value); rc != SQLITE_OK)
        throwFor(m_db->handle(), rc, QStringLiteral("bind %1").arg(position));
}

void Statement::bindText(int position, const QString &value)
{
    // Sized once: a bound text's bytes never move while it is bound.
    if (m_boundTexts.empty())
        m_boundTexts.resize(size_t(sqlite3_bind_parameter_count(m_stmt)) + 1);
    QByteArray text = value.toUtf8();
    const bool known = position > 0 && size_t(position) < m_boundTexts.size();
    const int rc = sqlite3_bind_text64(m_stmt, position, text.constData(), sqlite3_uint64(text.size()),
                                       known ? SQLITE_STATIC : SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        throwFor(m_db->handle(), rc, QStringLiteral("bind %1").arg(position));
    // The text bound here before is let go only now that the engine no
    // longer points at it.
    m_boundTexts[size_t(position)].swap(text);
}

void Statement::bind(const QString &name, const QVariant &value)
{
    const QString key = name.startsWith(QLatin1Char(':')) ? name : QLatin1Char(':') + name;
    const int position = sqlite3_bind_parameter_index(m_stmt, key.toUtf8().constData());
    if (position == 0)
        throw DbError(QStringLiteral("Нет параметра %1 в запросе").arg(key));
    bind(position, value);
}

void Statement::bindAll(const Params &params)
{
    for (int i = 0; i < params.size(); ++i)
        bind(i + 1, params[i]);
}

void Statement::bindAll(const NamedParams &params)
{
    for (auto it = params.begin(); it != params.end(); ++it)
        bind(it.key(), it.value());
}

bool Statement::step()
{
    const bool starting = !sqlite3_stmt_busy(m_stmt);
    if (m_writesBook && starting) {
        if (!m_db->m_pendingReaders.empty())
            m_db->finishPendingReaders();
        m_rowsReportedAtStart = m_db->m_rowsReported;
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (m_writesBook && (!m_written.isEmpty() || m_changesLayout))
        m_db->statementWrote(m_written, m_changesLayout, m_rowsReportedAtStart);
    m_db->publishIfCommitted();
    if (rc == SQLITE_DONE)
        return false;
    throwFor(m_db->handle(), rc, QString());
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

QVariant Statement::value(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_TEXT:
        return QVariant(text(column));
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
        return QVariant(QByteArray(data, sqlite3_column_bytes(m_stmt, column)));
    }
    default:
        return {};
    }
}

qint64 Statement::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QString Statement::text(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
}

// ----------------------------------------------------------------- Database

Database::Database(const QString &folder, const Catalogue &catalogue, Options options)
    : m_folder(QDir(folder).absolutePath()), m_catalogue(&catalogue)
{
    if (!QFileInfo(m_folder).isDir())
        throw DbError(QStringLiteral("Папка данных не найдена: %1").arg(QDir::toNativeSeparators(m_folder)));
    open(QDir(m_folder).filePath(QLatin1String(FileName)), options);
}

Database::Database(const QString &folder, const Catalogue &catalogue) : Database(folder, catalogue, Options{})
{
}

std::unique_ptr<Database> Database::openFile(const QString &filePath, const Catalogue &catalogue,
                                             Options options)
{
    std::unique_ptr<Database> db(
        new Database(QFileInfo(filePath).absolutePath(), catalogue, options, filePath));
    return db;
}

Database::Database(const QString &folder, const Catalogue &catalogue, Options options,
                   const QString &filePath)
    : m_folder(folder), m_catalogue(&catalogue)
{
    open(QFileInfo(filePath).absoluteFilePath(), options);
}

void Database::open(const QString &filePath, Options options)
{
    m_filePath = filePath;
    if (!options.create && !QFileInfo::exists(filePath))
        throw DbError(QStringLiteral("Файл данных не найден: %1").arg(QDir::toNativeSeparators(filePath)));
    if (options.exclusive) {
        // Held for the whole session; only a dead owner (or a lock file that
        // names none) frees it.
        m_lock = std::make_unique<QLockFile>(filePath + QLatin1String(".lock"));
        if (!tryLockOrTakeOver(*m_lock)) {
            // No lock file can be made where nothing can be written, nor can a
            // dead run's lock be taken over there: that is no other program's
            // doing, and the user must hear what it is.
            const bool cannotWrite = m_lock->error() == QLockFile::PermissionError ||
                                     !QFileInfo(QFileInfo(filePath).absolutePath()).isWritable();
            m_lock.reset();
            const QString folder = QDir::toNativeSeparators(QFileInfo(filePath).absolutePath());
            if (cannotWrite)
                throw DbError(
                    QStringLiteral("В папку данных нельзя записывать (она только для чтения или нет прав "
                                   "на запись): %1")
                        .arg(folder));
            throw FolderInUseError(
                QStringLiteral("Папка данных уже используется другой программой: %1").arg(folder));
        }
    }
    configureEngine();
    // One connection, used from the interface thread only.
    const int flags = SQLITE_OPEN_READWRITE | (options.create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(filePath.toUtf8().constData(), &m_handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString engine = m_handle ? QString::fromUtf8(sqlite3_errmsg(m_handle)) : QString();
        sqlite3_close_v2(m_handle);
        m_handle = nullptr;
        m_lock.reset();
        throw DbError(QStringLiteral("Ошибка открытия файла данных %1: %2")
                          .arg(QDir::toNativeSeparators(filePath), engine),
                      rc);
    }
    try {
        configure(options);
    } catch (...) {
        sqlite3_close_v2(m_handle);
        m_handle = nullptr;
        m_lock.reset();
        throw;
    }
}

void Database::configure(Options options)
{
    sqlite3_extended_result_codes(m_handle, 1);
    // A double-quoted name is always a name: with SQLite's fallback a column
    // missing from an old or damaged file would read as its own name as text.
    sqlite3_db_config(m_handle, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(m_handle, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    registerUnicodeFunctions(m_handle);
    sqlite3_set_authorizer(m_handle, DatabaseHooks::authorize, this);
    sqlite3_update_hook(m_handle, DatabaseHooks::rowWritten, this);
    sqlite3_rollback_hook(m_handle, DatabaseHooks::rolledBack, this);
    if (options.exclusive)
        exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
    m_exclusive = options.exclusive;
    exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    exec(QStringLiteral("PRAGMA synchronous=FULL"));
    exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    // Touch the schema so a damaged or foreign file fails here, at open,
    // and the exclusive lock is taken now rather than at the first write.
    scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
}

Database::~Database()
{
    m_savepoints.clear();
    if (m_handle) {
        undoneTransactions().remove(m_handle);
        sqlite3_close_v2(m_handle);
    }
    // The side connection, a member, closes after this one.
}

void Database::throwError(const QString &context) const
{
    throwFor(m_handle, sqlite3_errcode(m_handle), context);
}

void Database::exec(const QString &sql)
{
    refuseWhenTransactionUndone(*this);
    finishPendingReaders(); // transaction control and writes: readers first
    char *error = nullptr;
    m_prepared = {};
    const quint64 reported = m_rowsReported;
    const int rc = sqlite3_exec(m_handle, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (!m_prepared.written.isEmpty() || m_prepared.layout)
        statementWrote(m_prepared.written, m_prepared.layout, reported);
    publishIfCommitted();
    if (rc != SQLITE_OK) {
        sqlite3_free(error);
        throwFor(m_handle, rc, QString());
    }
}

void Database::savepoint(int depth, SavepointStep step)
{
    refuseWhenTransactionUndone(*this);
    if (m_savepoints.size() <= size_t(depth))
        m_savepoints.resize(size_t(depth) + 1);
    std::unique_ptr<Statement> &kept = m_savepoints[size_t(depth)][size_t(step)];
    if (!kept) {
        // One open savepoint per depth: the name of its depth is its own.
        static const char *const verbs[] = {"SAVEPOINT sp_", "RELEASE sp_", "ROLLBACK TO sp_"};
        kept =
            std::make_unique<Statement>(*this, QLatin1String(verbs[size_t(step)]) + QString::number(depth));
    }
    kept->reset();
    // A failed step leaves the statement reset by its next use.
    kept->step();
    kept->reset();
}

void Database::exec(const QString &sql, const Params &params)
{
    Statement statement(*this, sql);
    statement.bindAll(params);
    while (statement.step()) {
    }
}

void Database::exec(const QString &sql, const NamedParams &params)
{
    Statement statement(*this, sql);
    statement.bindAll(params);
    while (statement.step()) {
    }
}

QVariant Database::scalar(const QString &sql, const Params &params)
{
    Statement statement(*this, sql);
    statement.bindAll(params);
    return statement.step() ? statement.value(0) : QVariant();
}

qint64 Database::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_handle);
}

int Database::changes() const
{
    return sqlite3_changes(m_handle);
}

qint64 Database::totalChanges() const
{
    return sqlite3_total_changes64(m_handle);
}

bool Database::tableExists(const QString &spelling) const
{
    const QString name = resolveTable(spelling);
    auto *self = const_cast<Database *>(this);
    return self->scalar(
                   QStringLiteral(
                       "SELECT count(*) FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE"),
                   {name})
               .toInt() > 0;
}

QList<ColumnInfo> Database::columns(const QString &spelling) const
{
    const QString name = resolveTable(spelling);
    auto *self = const_cast<Database *>(this);
    Statement statement(*self, QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?)"));
    statement.bind(1, name);
    QList<ColumnInfo> result;
    while (statement.step())
        result.append({statement.text(0), statement.text(1), statement.int64(2) > 0});
    return result;
}

int Database::fieldCount(const QString &spelling) const
{
    const qsizetype count = columns(spelling).size();
    if (count == 0)
        throw DbError(QStringLiteral("Таблица %1 не найдена").arg(resolveTable(spelling)));
    return int(count);
}

QStringList Database::indexNames(const QString &spelling) const
{
    const QString name = resolveTable(spelling);
    auto *self = const_cast<Database *>(this);
    Statement statement(*self, QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND "
                                              "tbl_name=? COLLATE NOCASE AND sql IS NOT NULL ORDER BY name"));
    statement.bind(1, name);
    QStringList result;
    while (statement.step())
        result.append(statement.text(0));
    return result;
}

void Database::createTable(const TableDef &table)
{
    Transaction transaction(*this);
    exec(createTableSql(table));
    createIndexes(table);
    transaction.commit();
}

void Database::createIndexes(const TableDef &table)
{
    for (const IndexDef &index : table.indexes)
        exec(createIndexSql(table, index));
}

void Database::dropTable(const QString &spelling)
{
    exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoteIdentifier(resolveTable(spelling))));
}

namespace {

// A copy the engine could not write, in the user's words: a full disk is
// said as such, anything else with the engine's own reason.
DbError copyFailure(const QString &target, const DbError &error)
{
    const int primary = error.code() & 0xff;
    if (primary == SQLITE_FULL)
        return DbError(safefile::failureText(target, ENOSPC), error.code());
    if (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN)
        return DbError(safefile::failureText(target, EIO), error.code());
    return DbError(QStringLiteral("Не удалось записать файл %1: %2")
                       .arg(QDir::toNativeSeparators(target), error.message()),
                   error.code());
}

void placeCopy(const QString &temporary, const QString &target)
{
    try {
        safefile::replaceWith(temporary, target);
    } catch (const safefile::FileWriteError &error) {
        throw DbError(error.message());
    }
}

} // namespace

void Database::snapshotTo(const QString &targetFile)
{
    if (m_depth > 0)
        throw DbError(QStringLiteral("Копия базы невозможна во время незавершённой транзакции"));
    // Write beside the target and rename, so an old file survives a failure.
    const QString temporary = targetFile + QLatin1String(".part");
    QFile::remove(temporary);
    try {
        exec(QStringLiteral("VACUUM INTO ?"), Params{temporary});
    } catch (const DbError &error) {
        QFile::remove(temporary);
        throw copyFailure(targetFile, error);
    }
    placeCopy(temporary, targetFile);
}

StepCopy::StepCopy(Database &source, QString targetFile)
    : m_source(source), m_target(std::move(targetFile)), m_temporary(m_target + QLatin1String(".part"))
{
    if (source.transactionDepth() > 0)
        throw DbError(QStringLiteral("Копия базы невозможна во время незавершённой транзакции"));
    QFile::remove(m_temporary);
    const int rc = sqlite3_open_v2(QFile::encodeName(m_temporary).constData(), &m_handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // A scratch copy, read at once by its taker: not forced to the disk page
    // by page, and no journal of its own (a failed copy is deleted whole).
    if (rc == SQLITE_OK)
        sqlite3_exec(m_handle, "PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        m_backup = sqlite3_backup_init(m_handle, "main", source.handle(), "main");
    if (!m_backup) {
        const QString reason =
            m_handle ? QString::fromUtf8(sqlite3_errmsg(m_handle)) : QString::fromUtf8(sqlite3_errstr(rc));
        const int code = m_handle ? sqlite3_errcode(m_handle) : rc;
        drop();
        throw copyFailure(m_target, DbError(reason, code));
    }
}

StepCopy::~StepCopy()
{
    drop();
}

void StepCopy::drop()
{
    if (m_backup)
        sqlite3_backup_finish(m_backup);
    m_backup = nullptr;
    if (m_handle)
        sqlite3_close(m_handle);
    m_handle = nullptr;
    if (!m_done)
        QFile::remove(m_temporary);
}

bool StepCopy::step(int pages)
{
    if (m_done)
        return true;
    if (!m_backup)
        throw DbError(QStringLiteral("Копия базы прервана"));
    const int rc = sqlite3_backup_step(m_backup, std::max(pages, 1));
    if (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        return false;
    if (rc != SQLITE_DONE) {
        const QString reason = QString::fromUtf8(sqlite3_errstr(rc));
        drop();
        throw copyFailure(m_target, DbError(reason, rc));
    }
    sqlite3_backup_finish(m_backup);
    m_backup = nullptr;
    const int closed = sqlite3_close(m_handle);
    m_handle = nullptr;
    if (closed != SQLITE_OK) {
        drop();
        throw copyFailure(m_target, DbError(QString::fromUtf8(sqlite3_errstr(closed)), closed));
    }
    // Written beside the target and renamed, so an old file survives a failure.
    placeCopy(m_temporary, m_target);
    m_done = true;
    return true;
}

double StepCopy::fraction() const
{
    if (m_done)
        return 1.0;
    if (!m_backup)
        return 0.0;
    const int total = sqlite3_backup_pagecount(m_backup);
    return total > 0 ? double(total - sqlite3_backup_remaining(m_backup)) / double(total) : 0.0;
}

void Database::addPendingReader(const void *owner, std::function<void()> finish)
{
    removePendingReader(owner);
    m_pendingReaders.emplace_back(owner, std::move(finish));
}

void Database::removePendingReader(const void *owner)
{
    std::erase_if(m_pendingReaders, [owner](const auto &reader) { return reader.first == owner; });
}

void Database::finishPendingReaders()
{
    // Each reader is told once and forgotten; one that fails is dropped
    // as well, and its failure stops the write.
    while (!m_pendingReaders.empty()) {
        auto reader = m_pendingReaders.front();
        try {
            reader.second();
        } catch (...) {
            removePendingReader(reader.first);
            throw;
        }
        removePendingReader(reader.first);
    }
}

// ------------------------------------------------------------ changes

quint64 Database::firstVersionOfConnection()
{
    // Each connection counts in a range of its own, 2^32 writes wide.
    static std::atomic<quint64> connections{0};
    return connections.fetch_add(1, std::memory_order_relaxed) << 32;
}

quint64 Database::tableVersion(const QString &table) const
{
    return m_layoutVersion + m_versions.value(table.toLower());
}

quint64 Database::versionOf(const QStringList &tables) const
{
    quint64 sum = m_layoutVersion;
    for (const QString &table : tables)
        sum += m_versions.value(table.toLower());
    return sum;
}

void Database::rowWritten(const char *table, qint64 id)
{
    const QString &key = hookKey(table);
    ++m_rowsReported;
    m_pending.addRow(key, id, m_layoutVersion + m_versions.value(key));
    bump(key);
}

const QString &Database::hookKey(const char *table)
{
    // A statement writes its tables row after row: their keys are made once.
    for (const HookTable &known : m_hookTables)
        if (!known.name.isNull() && known.name == table)
            return known.key;
    HookTable &slot = m_hookTables[m_nextHookTable];
    m_nextHookTable = (m_nextHookTable + 1) % m_hookTables.size();
    slot = {QByteArray(table), QString::fromUtf8(table).toLower()};
    return slot.key;
}

void Database::statementWrote(const QStringList &tables, bool layout, quint64 rowsReportedAtStart)
{
    if (layout) {
        ++m_layoutVersion;
        m_pending.addEverything();
    }
    // The engine empties a whole table without telling row by row.
    if (m_rowsReported != rowsReportedAtStart || sqlite3_changes(m_handle) == 0)
        return;
    for (const QString &table : tables) {
        m_pending.addTable(table, tableVersion(table));
        bump(table.toLower());
    }
}

void Database::rolledBack()
{
    // The rows went back to what they were: whoever read them meanwhile is behind.
    if (m_pending.everything())
        ++m_layoutVersion;
    for (const QString &table : m_pending.tables())
        bump(table);
    m_pending.clear();
}

void Database::revertedToSavepoint()
{
    // What the savepoint undid stays noted: the outer transaction may still
    // commit other rows of those tables, and saying too much is harmless.
    if (m_pending.everything())
        ++m_layoutVersion;
    for (const QString &table : m_pending.tables())
        bump(table);
}

void Database::publishIfCommitted()
{
    if (m_pending.isEmpty() || !sqlite3_get_autocommit(m_handle))
        return;
    const ChangeSet committed = m_pending;
    m_pending.clear();
    ++m_commitCount;
    if (m_changeListener)
        m_changeListener(committed);
}

// -------------------------------------------------------------- Transaction

Transaction::Transaction(Database &db) : m_db(db)
{
    if (m_db.m_depth == 0) {
        undoneTransactions().remove(m_db.handle());
        m_db.exec(QStringLiteral("BEGIN"));
    } else {
        m_level = m_db.m_depth;
        m_db.savepoint(m_level, Database::SavepointStep::Open);
    }
    ++m_db.m_depth;
}

Transaction::~Transaction()
{
    if (!m_done) {
        try {
            rollback();
        } catch (...) {
            // A destructor must not throw; the engine undoes the rest itself.
        }
    }
}

void Transaction::commit()
{
    if (m_done)
        return;
    if (transactionUndone(m_db)) {
        // Nothing of it is left to keep: the caller must hear why, never
        // that it was saved.
        m_done = true;
        --m_db.m_depth;
        throwUndone(m_db);
    }
    if (m_level == 0)
        m_db.exec(QStringLiteral("COMMIT"));
    else
        m_db.savepoint(m_level, Database::SavepointStep::Release);
    m_done = true;
    --m_db.m_depth;
}

void Transaction::rollback()
{
    if (m_done)
        return;
    const bool undone = transactionUndone(m_db);
    m_done = true;
    --m_db.m_depth;
    // The engine has already undone everything down to the outermost BEGIN.
    if (undone)
        return;
    if (m_level == 0) {
        if (!sqlite3_get_autocommit(m_db.handle()))
            m_db.exec(QStringLiteral("ROLLBACK"));
    } else {
        m_db.savepoint(m_level, Database::SavepointStep::RollBackTo);
        m_db.savepoint(m_level, Database::SavepointStep::Release);
        m_db.revertedToSavepoint();
    }
}

} // namespace db
