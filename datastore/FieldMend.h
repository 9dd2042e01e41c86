#pragma once
// The last step of a repair: after the schema upgrade has brought every older
// layout up to date, a table that still lacks a field of the catalogue is
// damaged (a field dropped by another tool, a half-done change), and no
// start could open it. Such a table is rebuilt in the catalogue's layout with
// every row and every value of the fields it has.
#include <QStringList>

namespace db {
class Database;
}

namespace datastore {

struct FieldMendResult {
    QStringList mended;   // the fields added, "Table.Field"
    QStringList unmended; // the tables that could not be rebuilt, with the reason
};

// Each table rebuilt in a transaction of its own: all of it or nothing. A
// damaged file (the engine's corruption codes) passes to the caller as
// db::DbError. Needs the database to itself (no open statements).
FieldMendResult mendMissingFields(db::Database &database);

} // namespace datastore
