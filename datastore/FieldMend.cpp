/*
 * Compares each table present in the database with its catalogue definition and rebuilds those
 * that lack a field, copying the rows over. A failed table is noted and the loop goes on, while
 * file damage ends the whole run.
 */
#include "FieldMend.h"

#include "Database.h"
#include "TableIndexes.h"

#include <QSet>
#include <sqlite3.h>

namespace datastore {

namespace {

bool isDamaged(const db::DbError &error)
{
    // The low byte of an extended SQLite code is its primary code: SQLITE_CORRUPT_INDEX is 779,
    // and 779 & 0xff gives 11, SQLITE_CORRUPT.
    const int primary = error.code() & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

} // namespace

FieldMendResult mendMissingFields(db::Database &database)
{
    FieldMendResult result;
    for (const db::TableDef &def : database.catalogue().tables()) {
        if (!database.tableExists(def.name))
            continue;
        QSet<QString> present;
        // SQLite ignores letter case in column names, so a field that differs only in case is not
        // missing.
        for (const db::ColumnInfo &column : database.columns(def.name))
            present.insert(column.name.toCaseFolded());
        QStringList kept;
        QStringList missing;
        for (const db::FieldDef &field : def.fields) {
            if (present.contains(field.name.toCaseFolded()))
                kept << db::quoteIdentifier(field.name);
            else
                missing << def.name + u"."_qs + field.name;
        }
        if (missing.isEmpty())
            continue;
        // The old table steps aside under a name of ours, the catalogue's
        // table takes its place with its indexes, and the rows move over with
        // their keys.
        try {
            const QString table = db::quoteIdentifier(def.name);
            const QString old = db::quoteIdentifier(u"ledgora_repair_"_qs + def.name);
            const QString columns = kept.join(u", "_qs);
            db::Transaction transaction(database);
            // Index names are unique across a SQLite schema and follow a renamed table, so the old
            // ones must go before createTable makes the new set.
            TableIndexes::dropNamed(database, def.name);
            database.exec(u"ALTER TABLE "_qs + table + u" RENAME TO "_qs + old);
            database.createTable(def);
            // The missing fields are not named here, so they take the new table's defaults.
            database.exec(u"INSERT INTO "_qs + table + u" ("_qs + columns + u") SELECT "_qs + columns +
                          u" FROM "_qs + old);
            database.exec(u"DROP TABLE "_qs + old);
            transaction.commit();
            // Reached only after the commit, so a table that was rolled back is never reported as
            // mended.
            result.mended << missing;
        } catch (const db::DbError &error) {
            if (isDamaged(error))
                throw;
            result.unmended << def.name + u" ("_qs + error.message() + u")"_qs;
        }
    }
    return result;
}

} // namespace datastore
