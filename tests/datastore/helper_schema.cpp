/*
 * Turns table layouts and contents into text, so that states of a database can be compared as
 * strings. rows runs a query and passes each value through render; dumpTable uses it for the
 * schema entries and the data of one table, and dump joins those results for the listed tables.
 * columnList and catalogueColumnList share one format, so the real layout can be compared directly
 * with the catalogue's.
 */
#include "helper_schema.h"

#include "Database.h"

namespace schematest {

namespace {

QString render(const db::Statement &statement, int column)
{
    if (statement.isNull(column))
        return QStringLiteral("NULL");
    const QVariant value = statement.value(column);
    // Bytes are shown in hex, since reading them as text could lose invalid sequences: the bytes
    // 0A FF give x'0aff'.
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("x'") + QString::fromLatin1(value.toByteArray().toHex()) + QLatin1Char('\'');
    return value.toString();
}

} // namespace

QStringList columnList(db::Database &db, const QString &table)
{
    QStringList result;
    for (const db::ColumnInfo &column : db.columns(table))
        result << column.name + QLatin1Char(' ') + column.declaredType;
    return result;
}

QStringList catalogueColumnList(db::Database &db, const QString &table)
{
    QStringList result;
    for (const db::FieldDef &field : db.catalogue().table(table).fields)
        result << field.name + QLatin1Char(' ') + db::declaredType(field);
    return result;
}

QStringList rows(db::Database &db, const QString &sql)
{
    db::Statement statement(db, sql);
    QStringList result;
    while (statement.step()) {
        QStringList values;
        for (int column = 0; column < statement.columnCount(); ++column)
            values << render(statement, column);
        result << values.join(QLatin1Char('|'));
    }
    return result;
}

QString dumpTable(db::Database &db, const QString &table)
{
    QStringList out;
    out << QStringLiteral("table ") + table;
    // Selecting by tbl_name also brings in the table's indexes and triggers. An automatic index
    // has no SQL and shows as NULL.
    out << rows(db, QStringLiteral(
                        "SELECT type, name, sql FROM sqlite_master WHERE tbl_name = '%1' ORDER BY type, name")
                        .arg(table));
    out << rows(db, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(db::quoteIdentifier(table)));
    return out.join(QLatin1Char('\n'));
}

QString dump(db::Database &db)
{
    QStringList out;
    // Each row has one column, so its text is the table name itself. SQLite's own tables are
    // listed too if there are some.
    for (const QString &table :
         rows(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")))
        out << dumpTable(db, table);
    return out.join(QLatin1String("\n\n"));
}

} // namespace schematest
