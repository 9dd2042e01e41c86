#include "Table.h"

#include <sqlite3.h>

namespace db {

namespace {

bool isText(FieldType type)
{
    return type == FieldType::String || type == FieldType::Memo;
}

} // namespace

Table::Table(Database &database, const QString &tableName)
    : m_database(database), m_definition(database.catalogue().table(tableName))
{
    setName(m_definition.name);
    defineDataFields(m_definition.fields);
    setIndexName(QString());
}

Table::~Table()
{
    m_statements.clear();
}

void Table::setOrder(const QStringList &fields, bool descending, bool noCase)
{
    m_orderKeys.clear();
    for (const QString &name : fields) {
        const Field &field = fieldByName(name);
        m_orderKeys.push_back({field.index(), descending, noCase && isText(field.type())});
    }
    m_orderFields = fields;
    m_orderDescending = descending;
    m_orderNoCase = noCase;
    if (isActive())
        refresh();
}

void Table::setIndexName(const QString &indexName)
{
    if (indexName.isEmpty()) {
        m_indexName.clear();
        setOrder(m_definition.primaryKey, false, true);
        return;
    }
    for (const IndexDef &index : m_definition.indexes) {
        if (index.name.compare(indexName, Qt::CaseInsensitive) == 0) {
            m_indexName = index.name;
            setOrder(index.fields, index.descending, index.caseInsensitive);
            return;
        }
    }
    throw DbError(QStringLiteral("Индекс %1 не найден в таблице %2").arg(indexName, m_definition.name));
}

void Table::setIndexFieldNames(const QString &fields)
{
    m_indexName.clear();
    setOrder(splitFieldList(fields), false, true);
}

QString Table::selectSql() const
{
    QString sql = QStringLiteral("SELECT rowid");
    for (int i = 0; i < dataFieldCount(); ++i)
        sql += QLatin1String(", ") + quoteIdentifier(field(i).name());
    sql += QLatin1String(" FROM ") + quoteIdentifier(m_definition.name);
    QStringList conditions;
    const QStringList links = detailLinkFields();
    for (qsizetype i = 0; i < links.size(); ++i)
        conditions.append(quoteIdentifier(links[i]) + QStringLiteral(" = :link_%1").arg(i));
    const QString filter = filterSql();
    if (!filter.isEmpty())
        conditions.append(QLatin1Char('(') + filter + QLatin1Char(')'));
    if (!conditions.isEmpty()) {
        sql += QLatin1String(" WHERE ") + conditions.join(QLatin1String(" AND "));
        if (pinsRow())
            sql += QLatin1String(" OR rowid = :pinned_row");
    }
    return sql + QLatin1String(" ORDER BY ") + orderClause();
}

QString Table::orderClause() const
{
    QStringList order;
    for (const OrderKey &key : m_orderKeys) {
        QString part = quoteIdentifier(field(key.column).name());
        if (key.noCase)
            part += QLatin1String(" COLLATE ru_nocase");
        if (key.descending)
            part += QLatin1String(" DESC");
        order.append(part);
    }
    // Rows of equal keys keep the order of their row ids, here and in memory.
    order.append(QStringLiteral("rowid"));
    return order.join(QLatin1String(", "));
}

void Table::prepareFields()
{
    if (!m_database.tableExists(m_definition.name))
        throw DbError(QStringLiteral("Таблица %1 не найдена").arg(m_definition.name));
}

void Table::fetchRows()
{
    if (hasMasterLink() && linkedKey().isEmpty())
        return; // no master row, no detail rows
    Statement statement(m_database, selectSql());
    NamedParams params = filterParams();
    const QVariantList &key = linkedKey();
    for (qsizetype i = 0; i < key.size(); ++i)
        params.insert(QStringLiteral("link_%1").arg(i), key[i]);
    if (pinsRow())
        params.insert(QStringLiteral("pinned_row"), m_pinnedId);
    bindNamed(statement, params);

    sqlite3_stmt *handle = statement.handle();
    const int columns = dataFieldCount();
    while (statement.step()) {
        const int slot = m_store.acquire();
        m_store.ids[size_t(slot)] = sqlite3_column_int64(handle, 0);
        QVariant *cells = m_store.row(slot);
        for (int column = 0; column < columns; ++column)
            readColumn(handle, column + 1, cells[column]);
        if (!acceptFetched(slot)) {
            m_store.release(slot);
            continue;
        }
        m_rows.push_back(slot);
    }
}

void Table::setSeekOutsideFilter(bool seek)
{
    if (seek && hasMasterLink())
        throw DbError(QStringLiteral("Набор данных %1 подчинён главному: поиск вне фильтра невозможен")
                          .arg(displayName()));
    m_seeking = seek;
    if (!seek)
        m_pinnedId = 0;
}

bool Table::pinsRow() const
{
    return m_seeking && m_pinnedId > 0 && !hasMasterLink();
}

QString Table::seekSql(const QString &what, const QList<int> &columns, const QVariantList &wanted,
                       bool caseSensitive) const
{
    QStringList conditions;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const Field &column = field(columns[i]);
        QString condition = quoteIdentifier(column.name());
        if (!wanted[i].isValid()) {
            condition += QLatin1String(" IS NULL");
        } else {
            condition += QStringLiteral(" = ?");
            if (!caseSensitive && isText(column.type()))
                condition += QLatin1String(" COLLATE ru_nocase");
        }
        conditions.append(condition);
    }
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT 1")
        .arg(what, quoteIdentifier(m_definition.name), conditions.join(QLatin1String(" AND ")),
             orderClause());
}

qint64 Table::seekKey(const QList<int> &columns, const QVariantList &wanted, bool caseSensitive) const
{
    if (!isActive() || hasMasterLink())
        return 0;
    Statement statement(m_database, seekSql(QStringLiteral("rowid"), columns, wanted, caseSensitive));
    int position = 1;
    for (const QVariant &value : wanted) {
        if (value.isValid())
            statement.bind(position++, value);
    }
    return statement.step() ? statement.int64(0) : 0;
}

std::optional<QVariantList> Table::seekValues(const QList<int> &columns, const QVariantList &wanted,
                                              bool caseSensitive, const QList<int> &resultColumns) const
{
    if (!isActive() || hasMasterLink() || resultColumns.isEmpty())
        return std::nullopt;
    QStringList names;
    for (int column : resultColumns)
        names.append(quoteIdentifier(field(column).name()));
    Statement statement(m_database, seekSql(names.join(QLatin1String(", ")), columns, wanted, caseSensitive));
    int position = 1;
    for (const QVariant &value : wanted) {
        if (value.isValid())
            statement.bind(position++, value);
    }
    if (!statement.step())
        return std::nullopt;
    QVariantList values;
    for (qsizetype i = 0; i < resultColumns.size(); ++i) {
        QVariant value;
        readColumn(statement.handle(), int(i), value);
        values.append(value);
    }
    return values;
}

void Table::releaseResources()
{
    m_statements.clear();
}

Statement &Table::cached(const QString &sql)
{
    auto it = m_statements.find(sql);
    if (it == m_statements.end())
        it = m_statements.emplace(sql, std::make_unique<Statement>(m_database, sql)).first;
    it->second->reset();
    return *it->second;
}

qint64 Table::writeInsert(std::vector<QVariant> &buffer)
{
    // Every data field is written, except an empty counter that the engine fills.
    int autoIncColumn = -1;
    for (int column = 0; column < dataFieldCount(); ++column) {
        if (field(column).type() == FieldType::AutoInc && !buffer[size_t(column)].isValid())
            autoIncColumn = column;
    }
    QString &sql = autoIncColumn >= 0 ? m_insertWithoutCounter : m_insertAll;
    if (sql.isEmpty()) {
        QStringList names;
        QStringList marks;
        for (int column = 0; column < dataFieldCount(); ++column) {
            if (column == autoIncColumn)
                continue;
            names.append(quoteIdentifier(field(column).name()));
            marks.append(QStringLiteral("?"));
        }
        const QString table = quoteIdentifier(m_definition.name);
        sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                              : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    }
    Statement &statement = cached(sql);
    int position = 1;
    for (int column = 0; column < dataFieldCount(); ++column) {
        if (column != autoIncColumn)
            statement.bind(position++, buffer[size_t(column)]);
    }
    statement.step();
    statement.reset();
    const qint64 id = m_database.lastInsertId();
    if (autoIncColumn >= 0)
        buffer[size_t(autoIncColumn)] = QVariant(id); // the new key is in the row before afterPost runs
    return id;
}

void Table::writeUpdate(qint64 id, const std::vector<QVariant> &buffer, const std::vector<int> &columns)
{
    if (columns.empty())
        return;
    QStringList sets;
    for (int column : columns)
        sets.append(quoteIdentifier(field(column).name()) + QLatin1String("=?"));
    Statement &statement = cached(QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?")
                                      .arg(quoteIdentifier(m_definition.name), sets.join(QLatin1Char(','))));
    int position = 1;
    for (int column : columns)
        statement.bind(position++, buffer[size_t(column)]);
    statement.bind(position, QVariant(id));
    statement.step();
    statement.reset();
    if (m_database.changes() == 0)
        throw DbError(QStringLiteral("Запись таблицы %1 не найдена: её удалили").arg(m_definition.name));
}

void Table::writeDelete(qint64 id)
{
    Statement &statement =
        cached(QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(quoteIdentifier(m_definition.name)));
    statement.bind(1, QVariant(id));
    statement.step();
    statement.reset();
}

} // namespace db
