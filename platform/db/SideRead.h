#pragma once
// A read of the book on a connection of its own, in a thread of its own,
// while the interface thread reads another part of it: a pass over a large
// table split in two takes the time of its larger half.
#include <QString>

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

class Database;

class SideRead {
public:
    // The work, on the side connection (read-only, the program's own
    // collation and functions on it); true when it ran to its end.
    using Work = std::function<bool(sqlite3 *connection)>;

    // Starts `work` when another connection sees the book as `database`
    // does: its file on disk and held by it alone, no transaction open on
    // it, and the side connection free. Until finish() the caller writes
    // nothing through `database`.
    SideRead(Database &database, Work work);
    ~SideRead(); // waits for the work
    SideRead(const SideRead &) = delete;
    SideRead &operator=(const SideRead &) = delete;

    bool started() const { return m_done.valid(); }
    // Waits for the work: true when it started and ran to its end.
    bool finish();

private:
    static bool readableBeside(const Database &database);

    Database &m_database;
    std::future<bool> m_done;
};

// A statement of a side read's work, on its connection.
class SideStatement {
public:
    SideStatement(sqlite3 *connection, const QString &sql);
    ~SideStatement();
    SideStatement(const SideStatement &) = delete;
    SideStatement &operator=(const SideStatement &) = delete;

    sqlite3_stmt *handle() const { return m_statement; }
    // True while a row is there.
    bool step();
    // Whether it was prepared and stepped to its end without a fault.
    bool done() const { return m_done; }

private:
    sqlite3_stmt *m_statement = nullptr;
    bool m_done = false;
};

// The read-only connection beside a book's and the thread that reads on
// it, for SideRead: made at the book's first side read and kept (the
// thread's memory stays at hand for the next), ended after the book's own
// connection has closed.
class SideConnection {
public:
    explicit SideConnection(const QString &filePath);
    ~SideConnection();
    SideConnection(const SideConnection &) = delete;
    SideConnection &operator=(const SideConnection &) = delete;

    // Runs `work` on the side thread; false there when the connection
    // could not be opened.
    std::future<bool> post(SideRead::Work work);
    bool busy = false; // a side read runs on it (told by the book's thread)

private:
    void serve(const QString &filePath);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::packaged_task<bool(sqlite3 *)> m_task;
    bool m_posted = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace db
