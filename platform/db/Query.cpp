/*
 * Turns an SQL text into a dataset in two passes over the same final text: one prepares it to
 * derive the fields, the other binds parameters, steps through the result and keeps the accepted
 * rows in the store. Macros and the filter change the text itself, so they act when it is next
 * prepared, while parameters are bound just before rows are read. The write hooks all end in the
 * same exception.
 */
#include "Query.h"

#include "SqlText.h"

#include <sqlite3.h>

namespace db {

Query::Query(Database &database, const QString &sql) : m_database(database), m_sql(sql)
{
    setName(QStringLiteral("Query"));
}

Query::~Query() = default;

void Query::setSql(const QString &sql)
{
    close();
    m_sql = sql;
}

void Query::setParam(const QString &name, const QVariant &value)
{
    m_params.insert(name.startsWith(QLatin1Char(':')) ? name.mid(1) : name, value);
}

QVariant Query::param(const QString &name) const
{
    return m_params.value(name.startsWith(QLatin1Char(':')) ? name.mid(1) : name);
}

void Query::setMacro(const QString &name, const QString &fragment)
{
    for (auto &macro : m_macros) {
        if (macro.first.compare(name, Qt::CaseInsensitive) == 0) {
            macro.second = fragment;
            return;
        }
    }
    m_macros.append({name, fragment});
}

QString Query::macro(const QString &name) const
{
    for (const auto &macro : m_macros) {
        if (macro.first.compare(name, Qt::CaseInsensitive) == 0)
            return macro.second;
    }
    return {};
}

QString Query::expandedSql() const
{
    return expandMacros(m_sql, m_macros);
}

QString Query::finalSql() const
{
    const QString filter = filterSql();
    if (filter.isEmpty())
        return expandedSql();
    // Both texts go in through one arg call, so a "%1" or "%2" inside the query's own SQL is not
    // taken for a place to fill.
    return QStringLiteral("SELECT * FROM (%1) WHERE (%2)").arg(expandedSql(), filter);
}

void Query::prepareFields()
{
    if (hasMasterLink())
        throw DbError(QStringLiteral("Запрос %1 не может быть подчинённым набором").arg(displayName()));
    // Preparing is enough to learn the columns: no row is read and no parameter is bound here.
    Statement statement(m_database, finalSql());
    sqlite3_stmt *handle = statement.handle();
    QList<FieldDef> fields;
    std::vector<bool> untyped;
    for (int column = 0; column < sqlite3_column_count(handle); ++column) {
        const QString name = QString::fromUtf8(sqlite3_column_name(handle, column));
        const char *declared = sqlite3_column_decltype(handle, column);
        if (declared) {
            fields.append(fieldFromDeclared(name, QString::fromUtf8(declared)));
            untyped.push_back(false);
        } else {
            // SQLite declares no type for an expression such as SUM(X), so Float is provisional
            // and the untyped flag marks it as such.
            fields.append(FieldDef{name, FieldType::Float, 0});
            untyped.push_back(true);
        }
    }
    defineDataFields(fields, untyped);
}

void Query::fetchRows()
{
    Statement statement(m_database, finalSql());
    // A copy, so the filter's values never enter the query's own parameters; on an equal name the
    // filter's value wins for this read.
    NamedParams params = m_params;
    const NamedParams filter = filterParams();
    for (auto it = filter.begin(); it != filter.end(); ++it)
        params.insert(it.key(), it.value());
    bindNamed(statement, params);
    m_tablesRead = statement.tablesRead();
    sqlite3_stmt *handle = statement.handle();
    const int columns = std::min(dataFieldCount(), sqlite3_column_count(handle));
    qint64 serial = 0;
    while (statement.step()) {
        const int slot = m_store.acquire();
        // The serial counts result rows, rejected ones included: if the second of three is
        // filtered out, the ids are 1 and 3. The rejected slot goes back to the store for reuse.
        m_store.ids[size_t(slot)] = ++serial;
        m_store.fetch(slot, handle, 0, columns);
        if (!acceptFetched(slot)) {
            m_store.release(slot);
            continue;
        }
        m_rows.push_back(slot);
    }
}

QVariantList Query::keyOfSlot(int slot) const
{
    QVariantList key;
    for (const QString &name : m_keyFields) {
        const Field *field = findField(name);
        // A key field missing from the result is skipped, which makes the key shorter; with no key
        // fields it is empty.
        if (field)
            key.append(m_store.value(slot, field->index()));
    }
    return key;
}

void Query::refuseWrite() const
{
    throw DbError(QStringLiteral("Набор данных %1 только для чтения").arg(displayName()));
}

qint64 Query::writeInsert(std::vector<QVariant> &)
{
    refuseWrite();
}

void Query::writeUpdate(qint64, const std::vector<QVariant> &, const std::vector<int> &)
{
    refuseWrite();
}

void Query::writeDelete(qint64)
{
    refuseWrite();
}

} // namespace db
