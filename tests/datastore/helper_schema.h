#pragma once
// Reading a data file back for the schema tests: column lists, rows as text
// and a full dump (schema and every row) to compare runs.
#include <QString>
#include <QStringList>

namespace db {
class Database;
}

namespace schematest {

// "name TYPE" per column, in the table's order.
QStringList columnList(db::Database &db, const QString &table);
// The same for the catalogue's current layout of the table.
QStringList catalogueColumnList(db::Database &db, const QString &table);
// Each row of a query as its values joined by "|"; NULL shows as "NULL".
QStringList rows(db::Database &db, const QString &sql);
// Every object's SQL and every row of every table, in a stable order.
QString dump(db::Database &db);
// One table's columns, indexes and rows.
QString dumpTable(db::Database &db, const QString &table);

} // namespace schematest
