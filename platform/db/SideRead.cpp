#include "SideRead.h"

#include "Collation.h"
#include "Database.h"

#include <QUrl>
#include <sqlite3.h>

namespace db {

namespace {

// The connection, or nothing when it cannot read; in `kept` what must be
// closed once the thread ends (a connection that failed to open too: closing
// a file the program holds a lock on would give the lock up, so nothing of
// it is closed before the book's connection).
sqlite3 *openBeside(const QString &filePath, sqlite3 *&kept)
{
    const QByteArray uri = "file:" + QUrl::toPercentEncoding(filePath, "/") + "?mode=ro&nolock=1";
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(uri.constData(), &kept, flags, nullptr) != SQLITE_OK)
        return nullptr;
    sqlite3_db_config(kept, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(kept, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    registerUnicodeFunctions(kept);
    return kept;
}

} // namespace

SideConnection::SideConnection(const QString &filePath) : m_thread([this, filePath] { serve(filePath); }) {}

SideConnection::~SideConnection()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

std::future<bool> SideConnection::post(SideRead::Work work)
{
    std::packaged_task<bool(sqlite3 *)> task([work = std::move(work)](sqlite3 *connection) {
        if (!connection)
            return false;
        // A connection that holds its lock for good does not mark the file
        // changed on each write: pages kept from an earlier read may be
        // old, so none are kept.
        sqlite3_db_release_memory(connection);
        try {
            return work(connection);
        } catch (...) {
            return false;
        }
    });
    std::future<bool> done = task.get_future();
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_task = std::move(task);
        m_posted = true;
    }
    m_wake.notify_one();
    return done;
}

void SideConnection::serve(const QString &filePath)
{
    // The book's connection holds its lock for good: this one takes none.
    // Its reads stay sound because the book is written only between side
    // reads, through that connection, and never while a transaction is
    // open on it.
    sqlite3 *kept = nullptr;
    sqlite3 *connection = openBeside(filePath, kept);
    for (;;) {
        std::packaged_task<bool(sqlite3 *)> task;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_posted || m_stop; });
            if (m_stop)
                break;
            task = std::move(m_task);
            m_posted = false;
        }
        task(connection);
    }
    sqlite3_close_v2(kept);
}

bool SideRead::readableBeside(const Database &database)
{
    sqlite3 *handle = database.handle();
    const char *file = handle ? sqlite3_db_filename(handle, "main") : nullptr;
    return sqlite3_threadsafe() != 0 && database.m_exclusive && file && *file &&
           database.transactionDepth() == 0 && sqlite3_get_autocommit(handle) != 0;
}

SideRead::SideRead(Database &database, Work work) : m_database(database)
{
    if (!readableBeside(database))
        return;
    std::unique_ptr<SideConnection> &side = database.m_side;
    try {
        if (!side)
            side = std::make_unique<SideConnection>(
                QString::fromUtf8(sqlite3_db_filename(database.handle(), "main")));
    } catch (const std::system_error &) {
        return; // no thread to be had: the caller reads alone
    }
    if (side->busy)
        return;
    side->busy = true;
    m_done = side->post(std::move(work));
}

SideRead::~SideRead()
{
    finish();
}

bool SideRead::finish()
{
    if (!m_done.valid())
        return false;
    const bool done = m_done.get();
    m_database.m_side->busy = false;
    return done;
}

SideStatement::SideStatement(sqlite3 *connection, const QString &sql)
{
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(connection, text.constData(), int(text.size()), &m_statement, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
}

SideStatement::~SideStatement()
{
    sqlite3_finalize(m_statement);
}

bool SideStatement::step()
{
    if (!m_statement || m_done)
        return false;
    const int rc = sqlite3_step(m_statement);
    m_done = rc == SQLITE_DONE;
    if (rc != SQLITE_ROW && !m_done)
        sqlite3_finalize(std::exchange(m_statement, nullptr)); // a fault: done() stays false
    return rc == SQLITE_ROW;
}

} // namespace db
