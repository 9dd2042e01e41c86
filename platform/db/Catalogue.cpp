/*
 * Describes database tables and turns the descriptions into SQLite statements. A Catalogue holds
 * the table definitions and finds them by loosely spelled names; createTableSql() and
 * createIndexSql() write a definition out as SQL. declaredType() and fieldFromDeclared() are the
 * two directions between field types and declared column types and have to be changed together.
 * Names go into the SQL through quoteIdentifier().
 */
#include "Catalogue.h"

#include "DbError.h"

#include <QRegularExpression>

namespace db {

namespace {

// " NOpM.DB " becomes "nopm". Stored names are only case-folded when compared, so a definition has
// to be added without the ".db" ending.
QString canonicalSpelling(const QString &spelling)
{
    QString name = spelling.trimmed();
    if (name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        name.chop(3);
    return name.toCaseFolded();
}

} // namespace

int TableDef::fieldIndex(const QString &name) const
{
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

const FieldDef *TableDef::field(const QString &name) const
{
    // The pointer leads into this definition's own list, so it must not be kept beyond a change to
    // the fields.
    const int index = fieldIndex(name);
    return index < 0 ? nullptr : &fields[index];
}

QStringList splitFieldList(const QString &list)
{
    QStringList names;
    // "ID; Name;" gives "ID" and "Name"; empty parts are dropped, so an empty string gives an
    // empty list.
    for (const QString &part : list.split(QLatin1Char(';'))) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

QString declaredType(const FieldDef &field)
{
    // The names ending in TEXT give those columns text affinity in SQLite, where a plain DATE or
    // TIMESTAMP would get numeric affinity. AutoInc shares INTEGER with Integer because SQLite
    // accepts AUTOINCREMENT only on an INTEGER PRIMARY KEY.
    switch (field.type) {
    case FieldType::AutoInc:
    case FieldType::Integer:
        return QStringLiteral("INTEGER");
    case FieldType::Float:
        return QStringLiteral("FLOAT");
    case FieldType::Boolean:
        return QStringLiteral("BOOLEAN");
    case FieldType::Date:
        return QStringLiteral("DATETEXT");
    case FieldType::DateTime:
        return QStringLiteral("TIMESTAMPTEXT");
    case FieldType::String:
        return QStringLiteral("VARCHAR(%1)").arg(field.size);
    case FieldType::Memo:
        return QStringLiteral("MEMOTEXT(%1)").arg(field.size);
    case FieldType::Blob:
        return QStringLiteral("BLOB");
    }
    return QStringLiteral("INTEGER");
}

FieldDef fieldFromDeclared(const QString &name, const QString &declared)
{
    static const QRegularExpression sized(QStringLiteral("^\\s*(\\w+)\\s*(?:\\(\\s*(\\d+)\\s*\\))?\\s*$"));
    FieldDef field;
    field.name = name;
    // "VARCHAR(40)" splits into VARCHAR and 40, and a type without a size gets 0. INTEGER reads
    // back as Integer, so a caller must recognise a counter field by other means. An unlisted type
    // keeps FieldDef's initial type.
    const auto match = sized.match(declared);
    const QString kind = match.hasMatch() ? match.captured(1).toUpper() : declared.toUpper();
    const int size = match.hasMatch() ? match.captured(2).toInt() : 0;
    if (kind == QLatin1String("INTEGER") || kind == QLatin1String("INT"))
        field.type = FieldType::Integer;
    else if (kind == QLatin1String("FLOAT") || kind == QLatin1String("REAL") ||
             kind == QLatin1String("NUMERIC") || kind == QLatin1String("DOUBLE"))
        field.type = FieldType::Float;
    else if (kind == QLatin1String("BOOLEAN"))
        field.type = FieldType::Boolean;
    else if (kind == QLatin1String("DATETEXT") || kind == QLatin1String("DATE"))
        field.type = FieldType::Date;
    else if (kind == QLatin1String("TIMESTAMPTEXT") || kind == QLatin1String("TIMESTAMP") ||
             kind == QLatin1String("DATETIME"))
        field.type = FieldType::DateTime;
    else if (kind == QLatin1String("VARCHAR") || kind == QLatin1String("CHAR") ||
             kind == QLatin1String("TEXT"))
        field.type = FieldType::String;
    else if (kind == QLatin1String("MEMOTEXT") || kind == QLatin1String("MEMO"))
        field.type = FieldType::Memo;
    else if (kind == QLatin1String("BLOB"))
        field.type = FieldType::Blob;
    field.size = size;
    return field;
}

void Catalogue::add(TableDef table)
{
    // Appending can move the stored definitions, so a reference from table() should be taken only
    // after the last add(). Duplicates are not refused; the first one added is the one found.
    m_tables.append(std::move(table));
}

std::optional<QString> Catalogue::tryResolve(const QString &spelling) const
{
    const QString wanted = canonicalSpelling(spelling);
    for (const TableDef &table : m_tables) {
        if (table.name.toCaseFolded() == wanted)
            return table.name;
    }
    return std::nullopt;
}

QString Catalogue::resolve(const QString &spelling) const
{
    if (auto name = tryResolve(spelling))
        return *name;
    throw UnknownTableError(QStringLiteral("Неизвестная таблица: %1").arg(spelling));
}

const TableDef &Catalogue::table(const QString &spelling) const
{
    const QString name = resolve(spelling);
    // resolve() answers the stored spelling, so an exact comparison is enough here.
    for (const TableDef &table : m_tables) {
        if (table.name == name)
            return table;
    }
    throw UnknownTableError(QStringLiteral("Неизвестная таблица: %1").arg(spelling));
}

QString quoteIdentifier(const QString &name)
{
    QString escaped = name;
    // Doubling an inner quote keeps it part of the name: a"b becomes "a""b".
    escaped.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString createTableSql(const TableDef &table)
{
    QStringList columns;
    bool autoIncKey = false;
    for (const FieldDef &field : table.fields) {
        QString column = quoteIdentifier(field.name) + QLatin1Char(' ') + declaredType(field);
        if (field.type == FieldType::AutoInc) {
            // SQLite cannot combine AUTOINCREMENT with a composite key; the
            // counter field alone is unique anyway, so it carries the key.
            column += QLatin1String(" PRIMARY KEY AUTOINCREMENT");
            // Keeps out the table-level key below, since SQLite allows one PRIMARY KEY per table.
            // For the same reason a definition may have at most one AutoInc field.
            autoIncKey = true;
        }
        columns.append(column);
    }
    if (!autoIncKey && !table.primaryKey.isEmpty()) {
        QStringList keys;
        for (const QString &key : table.primaryKey)
            keys.append(quoteIdentifier(key));
        columns.append(QStringLiteral("PRIMARY KEY (%1)").arg(keys.join(QLatin1String(", "))));
    }
    // Both texts go in with a single arg() call, so a "%2" inside a table name is not taken for a
    // placeholder.
    return QStringLiteral("CREATE TABLE %1 (%2)")
        .arg(quoteIdentifier(table.name), columns.join(QLatin1String(", ")));
}

QString indexSqlName(const TableDef &table, const IndexDef &index)
{
    // SQLite index names are unique across the whole database, not per table, hence the table's
    // name in front. The dot makes quoting necessary.
    return table.name + QLatin1Char('.') + index.name;
}

QString createIndexSql(const TableDef &table, const IndexDef &index)
{
    QStringList parts;
    for (const QString &name : index.fields) {
        QString part = quoteIdentifier(name);
        // SQLite expects COLLATE before DESC. NOCASE folds only ASCII letters, so Cyrillic text
        // still differs by case in such an index.
        if (index.asciiNoCase)
            part += QLatin1String(" COLLATE NOCASE");
        if (index.descending)
            part += QLatin1String(" DESC");
        parts.append(part);
    }
    // index.where goes in as it stands, so it must already be a valid SQL condition; when empty,
    // the index covers the whole table.
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)%5")
        .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(),
             quoteIdentifier(indexSqlName(table, index)), quoteIdentifier(table.name),
             parts.join(QLatin1String(", ")),
             index.where.isEmpty() ? QString() : QLatin1String(" WHERE ") + index.where);
}

} // namespace db
