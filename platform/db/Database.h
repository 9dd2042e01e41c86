#pragma once
// One open data folder: the SQLite file "ledgora.sqlite" in it, held
// exclusively (engine lock plus a lock file, so a second program gets a clear
// "in use" error). Statements take bound parameters only; table names of any
// spelling resolve through the catalogue.
#include "Catalogue.h"
#include "ChangeSet.h"
#include "DbError.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <array>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_backup;
class QLockFile;

namespace db {

class Database;

class SideConnection; // SideRead.h

// Parameters of a statement: by position (?1, ?2 / plain ?) or by name
// (":name" keys without the colon). Dates bind as "yyyy-MM-dd", date-times as
// "yyyy-MM-dd HH:mm:ss", bools as 0/1, an invalid QVariant as NULL.
using Params = QVariantList;
using NamedParams = QVariantMap;

// A prepared statement. step() returns true while a row is available.
class Statement {
public:
    Statement(Database &db, const QString &sql);
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind(int position, const QVariant &value);        // 1-based
    void bind(const QString &name, const QVariant &value); // ":name" or "name"
    // As bind() of the same value in a QVariant, without the variant: for
    // statements run once per row of a large import.
    void bindInteger(int position, qint64 value);
    void bindReal(int position, double value);
    void bindText(int position, const QString &value);
    void bindAll(const Params &params);
    void bindAll(const NamedParams &params);
    bool step();
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    QVariant value(int column) const; // NULL -> invalid QVariant
    qint64 int64(int column) const;
    double real(int column) const;
    QString text(int column) const;
    bool isNull(int column) const;
    sqlite3_stmt *handle() const { return m_stmt; }
    // The tables of the book the statement reads (not the temporary ones).
    const QStringList &tablesRead() const { return m_reads; }

private:
    Database *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    QString m_sql;
    bool m_writesBook = false; // writes more than the connection's temporary tables
    bool m_changesLayout = false;
    QStringList m_reads;
    QStringList m_written;
    quint64 m_rowsReportedAtStart = 0;
    // The UTF-8 of the texts bindText bound, by position: the engine reads
    // them where they lie instead of copying each one, so each is kept
    // until its position is bound again or the statement goes.
    std::vector<QByteArray> m_boundTexts;
};

struct ColumnInfo {
    QString name;
    QString declaredType;
    bool primaryKey = false;
};

struct OpenOptions {
    bool create = true;    // create the file when the folder has none
    bool exclusive = true; // lock file + locking_mode=EXCLUSIVE
};

class Database {
public:
    static constexpr const char *FileName = "ledgora.sqlite";

    using Options = OpenOptions;

    // Opens <folder>/ledgora.sqlite. Throws FolderInUseError when another
    // process holds the folder, DbError for anything else.
    Database(const QString &folder, const Catalogue &catalogue, Options options);
    Database(const QString &folder, const Catalogue &catalogue);
    // Opens a file by its own path (database list, buffer databases, tests).
    static std::unique_ptr<Database> openFile(const QString &filePath, const Catalogue &catalogue,
                                              Options options = OpenOptions());
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    QString folder() const { return m_folder; }
    QString filePath() const { return m_filePath; }
    const Catalogue &catalogue() const { return *m_catalogue; }
    sqlite3 *handle() const { return m_handle; }

    QString resolveTable(const QString &spelling) const { return m_catalogue->resolve(spelling); }

    void exec(const QString &sql); // one or more statements, no parameters
    void exec(const QString &sql, const Params &params);
    void exec(const QString &sql, const NamedParams &params);
    QVariant scalar(const QString &sql, const Params &params = {});
    qint64 lastInsertId() const;
    int changes() const;
    // Rows written through this connection since it opened: a cheap way to
    // know whether anything was written since a reader last looked.
    qint64 totalChanges() const;

    bool tableExists(const QString &spelling) const;
    // Number of fields of a table; throws DbError when the table is missing.
    int fieldCount(const QString &spelling) const;
    QList<ColumnInfo> columns(const QString &spelling) const;
    QStringList indexNames(const QString &spelling) const; // secondary (named) indexes

    // Creates a table of the catalogue (or the given definition) with its
    // indexes. Fails when the table exists.
    void createTable(const TableDef &table);
    void createTable(const QString &spelling) { createTable(m_catalogue->table(spelling)); }
    void createIndexes(const TableDef &table);
    void dropTable(const QString &spelling);

    // A consistent copy of the open database into another file (replaced).
    void snapshotTo(const QString &targetFile);

    // Transactions nest: the outermost is BEGIN/COMMIT, inner ones savepoints.
    int transactionDepth() const { return m_depth; }

    // A reader that has rows of this connection still to read (a dataset
    // reading on demand) is told before anything but the connection's
    // temporary tables is written, and before a transaction begins or ends,
    // and is forgotten then: it lets go of its statement and reads no more
    // of the book as it was, so its rows never mix the book before a write
    // with the book after it.
    void addPendingReader(const void *owner, std::function<void()> finish);
    void removePendingReader(const void *owner);
    void finishPendingReaders();

    // ---- what was written, for the readers that show it
    // Every write to a table of the book raises that table's version, and a
    // rollback raises it again: a reader that noted the versions of the
    // tables it read when it loaded is behind exactly when they moved since.
    quint64 tableVersion(const QString &table) const;
    quint64 versionOf(const QStringList &tables) const; // their sum (versions only grow)
    // Commits that wrote anything, since the connection opened.
    quint64 commitCount() const { return m_commitCount; }
    // Told after each such commit, outside any transaction, with what it
    // changed. The listener must not write through this connection.
    void setChangeListener(std::function<void(const ChangeSet &)> listener)
    {
        m_changeListener = std::move(listener);
    }

    // While one lives, the rows written are not noted one by one: each
    // statement's tables count as changed whole. For a pass that rewrites
    // most rows of a large table, where a note per row cost more than the
    // write itself.
    class WholeTableWrites {
    public:
        explicit WholeTableWrites(Database &db) : m_db(db) { ++m_db.m_wholeTableWrites; }
        ~WholeTableWrites() { --m_db.m_wholeTableWrites; }
        WholeTableWrites(const WholeTableWrites &) = delete;
        WholeTableWrites &operator=(const WholeTableWrites &) = delete;

    private:
        Database &m_db;
    };

    [[noreturn]] void throwError(const QString &context) const;

    static QVariant toSqlValue(const QVariant &value);

private:
    friend class Statement;
    friend class Transaction;
    friend struct DatabaseHooks;
    friend class SideRead;
    // What the engine said about the statement being prepared.
    struct PrepareNotes {
        bool writes = false; // anything but the connection's temporary tables
        bool layout = false; // tables created, dropped or altered
        QStringList reads;
        QStringList written;
    };
    void rowWritten(const char *table, qint64 id);
    // After a writing statement ran: tables it wrote whose rows the engine
    // did not report (a delete of every row) count whole.
    void statementWrote(const QStringList &tables, bool layout, quint64 rowsReportedAtStart);
    void rolledBack();
    void revertedToSavepoint();
    void publishIfCommitted();
    void bump(const QString &lowerTable) { ++m_versions[lowerTable]; }

    Database(const QString &folder, const Catalogue &catalogue, Options options, const QString &filePath);
    void open(const QString &filePath, Options options);
    void configure(Options options);

    QString m_folder;
    QString m_filePath;
    const Catalogue *m_catalogue;
    sqlite3 *m_handle = nullptr;
    std::unique_ptr<QLockFile> m_lock;
    int m_depth = 0;
    // The savepoints' own statements ("SAVEPOINT sp_2", "RELEASE sp_2",
    // "ROLLBACK TO sp_2"), by depth, prepared once: an import opens and
    // releases a savepoint for every row.
    enum class SavepointStep { Open, Release, RollBackTo };
    std::vector<std::array<std::unique_ptr<Statement>, 3>> m_savepoints;
    void savepoint(int depth, SavepointStep step);
    std::vector<std::pair<const void *, std::function<void()>>> m_pendingReaders;
    PrepareNotes m_prepared;
    ChangeSet m_pending; // written in the transaction that is still open
    QHash<QString, quint64> m_versions;
    // Starts above every version an earlier connection of this run could
    // give: a reader kept across a restore or a folder switch (the journal's
    // columns) is never taken for fresh because the new book's count of
    // writes met the old one's.
    quint64 m_layoutVersion = firstVersionOfConnection();
    static quint64 firstVersionOfConnection();
    quint64 m_commitCount = 0;
    quint64 m_rowsReported = 0;
    int m_wholeTableWrites = 0; // WholeTableWrites alive
    // The keys of the last tables the hook named: a write with a trigger
    // names two tables in turn, row after row.
    struct HookTable {
        QByteArray name;
        QString key;
    };
    std::array<HookTable, 4> m_hookTables;
    size_t m_nextHookTable = 0;
    const QString &hookKey(const char *table);
    std::function<void(const ChangeSet &)> m_changeListener;
    // Its lock held for good: nothing but this connection writes the file
    // while it is open, which a side read counts on.
    bool m_exclusive = false;
    std::unique_ptr<SideConnection> m_side;
};

// A consistent copy of an open database into a new file, made a few pages at
// a time through the database's own connection (and on its thread), so that
// the caller can keep its window live between the steps. Writes of that
// connection between steps reach the copy too. The file is written under a
// temporary name and renamed when whole; a copy dropped half-way (the object
// destroyed, a failure) leaves nothing behind. It is a scratch copy for its
// taker to read at once (a backup packs it): it is not synced to the disk.
class StepCopy {
public:
    // Throws DbError when the target cannot be made or a transaction is open.
    StepCopy(Database &source, QString targetFile);
    ~StepCopy();
    StepCopy(const StepCopy &) = delete;
    StepCopy &operator=(const StepCopy &) = delete;

    // Copies the next `pages` pages; true once the copy is whole and in
    // place under the target name. Throws DbError.
    bool step(int pages = 1024);
    // The share of the pages copied, 0.0 to 1.0.
    double fraction() const;

private:
    void drop();

    Database &m_source;
    QString m_target;
    QString m_temporary;
    sqlite3 *m_handle = nullptr;
    sqlite3_backup *m_backup = nullptr;
    bool m_done = false;
};

// One user action = one transaction. Rolls back in the destructor unless
// commit() ran. Nested guards become savepoints of the outer transaction.
class Transaction {
public:
    explicit Transaction(Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();
    void rollback();

private:
    Database &m_db;
    int m_level = 0; // the savepoint's depth; 0 for the outermost transaction
    bool m_done = false;
};

// Text forms used for dates in the store.
QString dateToSql(const QDate &date);
QString dateTimeToSql(const QDateTime &dateTime);
QDate dateFromSql(const QString &text);         // also accepts a date-time text
QDateTime dateTimeFromSql(const QString &text); // also accepts a date text

} // namespace db
