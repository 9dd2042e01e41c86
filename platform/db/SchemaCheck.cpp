/*
 * Compares a database's tables and columns with the catalogue and reports the first one the
 * catalogue does not know. An empty result means nothing unknown was found; tables or columns that
 * the catalogue has and the database lacks are not reported. SQL failures leave as DbError instead
 * of a reason.
 */
#include "SchemaCheck.h"

#include "Catalogue.h"
#include "DbError.h"

#include <sqlite3.h>

namespace db {

namespace {

QString columnText(sqlite3_stmt *statement, int column)
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(statement, column));
}

// One statement's rows of one text column; throws DbError with the engine's code.
QStringList readColumn(sqlite3 *handle, const char *sql, const QString &argument = QString())
{
    sqlite3_stmt *statement = nullptr;
    int rc = sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        throw DbError(QString::fromUtf8(sqlite3_errmsg(handle)), sqlite3_extended_errcode(handle));
    }
    const QByteArray bound = argument.toUtf8();
    // A null argument means the SQL has no parameter. SQLITE_TRANSIENT makes SQLite copy the
    // bytes.
    if (!argument.isNull())
        sqlite3_bind_text(statement, 1, bound.constData(), int(bound.size()), SQLITE_TRANSIENT);
    QStringList values;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        values << columnText(statement, 0);
    // Finalized before the check so that the throwing path frees the statement too; the handle
    // still reports the failed step's error.
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(handle)), sqlite3_extended_errcode(handle));
    return values;
}

} // namespace

QString unknownSchemaReason(sqlite3 *handle, const Catalogue &catalogue)
{
    // The underscore is escaped because LIKE takes a bare one for any character, which would also
    // hide a table named "sqlite2".
    const QStringList tables = readColumn(
        handle, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                "ESCAPE '\\' ORDER BY rowid");
    for (const QString &name : tables) {
        if (catalogue.isDerived(name))
            continue;
        const std::optional<QString> known = catalogue.tryResolve(name);
        // Resolving is not enough: a name that resolves to a different one, letter case aside,
        // counts as unknown.
        if (!known || known->compare(name, Qt::CaseInsensitive) != 0)
            return QStringLiteral("неизвестная таблица \"%1\"").arg(name);
        const TableDef &table = catalogue.table(*known);
        const QStringList columns = readColumn(handle, "SELECT name FROM pragma_table_info(?)", name);
        for (const QString &column : columns) {
            if (table.fieldIndex(column) < 0)
                return QStringLiteral("неизвестное поле \"%1\" в таблице \"%2\"").arg(column, name);
        }
        // Each column has matched a field by now, so a surplus means that two columns matched the
        // same one.
        if (columns.size() > table.fields.size())
            return QStringLiteral("в таблице \"%1\" полей больше, чем знает программа").arg(name);
    }
    return {};
}

} // namespace db
