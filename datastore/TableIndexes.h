#pragma once
// The secondary indexes of one table, kept to the catalogue's set. Shared by
// the schema upgrade (which rebuilds a table's indexes around a re-created
// field, and the indexes of older versions) and the repair (which rebuilds
// every table's set).
#include "ProgressUnit.h"

#include <QString>

namespace db {
class Database;
}

namespace datastore::TableIndexes {

// Drops every named index of the table (the engine's own key indexes stay).
void dropNamed(db::Database &db, const QString &table);

// Creates each catalogue index of the table that it lacks and whose fields the
// table already has; an older layout gets the others when the upgrade adds
// their fields. Answers how many indexes were created.
int createMissing(db::Database &db, const QString &table);

// createMissing for every catalogue table the file has; `progress` hears of
// each index made. Answers how many indexes were created.
int createMissingEverywhere(db::Database &db, const ProgressReport &progress = {});

// Rebuilds, without it, every index whose stored definition names the
// program's own collation "ru_nocase" (folders made by earlier versions had
// them), so that any SQLite program can read the file. The caller holds the
// transaction. Answers how many indexes were rebuilt.
int rebuildWithoutOwnCollation(db::Database &db);

} // namespace datastore::TableIndexes
