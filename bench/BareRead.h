#pragma once
// Rows of a statement read with nothing but the engine: each column into a
// value of its own type, as any reader of the rows must. The benchmarks set
// it beside what the program's layers do with the same statement.
#include "Database.h"

#include <QString>
#include <cstdio>
#include <sqlite3.h>

namespace benchdata {

struct BareRead {
    int rows = 0;
    qint64 checksum = 0; // of every value read, so the reads cannot be optimised away
};

inline BareRead bareRead(db::Database &database, const QString &sql, const db::NamedParams &params = {})
{
    db::Statement statement(database, sql);
    statement.bindAll(params);
    sqlite3_stmt *handle = statement.handle();
    const int columns = sqlite3_column_count(handle);
    BareRead read;
    while (sqlite3_step(handle) == SQLITE_ROW) {
        ++read.rows;
        for (int column = 0; column < columns; ++column) {
            switch (sqlite3_column_type(handle, column)) {
            case SQLITE_INTEGER:
                read.checksum += sqlite3_column_int64(handle, column);
                break;
            case SQLITE_FLOAT:
                read.checksum += qint64(sqlite3_column_double(handle, column));
                break;
            case SQLITE_TEXT:
                read.checksum +=
                    QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(handle, column)),
                                      sqlite3_column_bytes(handle, column))
                        .size();
                break;
            default:
                break;
            }
        }
    }
    return read;
}

// The rows of a bare read.
inline int bareRows(db::Database &database, const QString &sql, const db::NamedParams &params = {})
{
    const BareRead read = bareRead(database, sql, params);
    if (read.checksum == 42)
        std::printf(" "); // keeps the reads from being optimised away
    return read.rows;
}

} // namespace benchdata
