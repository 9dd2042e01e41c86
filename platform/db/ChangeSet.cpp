#include "ChangeSet.h"

namespace db {

bool ChangeSet::touchesAny(const QStringList &tables) const
{
    if (m_everything)
        return true;
    for (const QString &table : tables) {
        if (touches(table))
            return true;
    }
    return false;
}

bool ChangeSet::touchesRow(const QString &table, qint64 id) const
{
    if (m_everything)
        return true;
    const auto found = m_tables.constFind(table.toLower());
    return found != m_tables.cend() && (found->all || found->ids.contains(id));
}

std::optional<QSet<qint64>> ChangeSet::rowsOf(const QString &table) const
{
    if (m_everything)
        return std::nullopt;
    const auto found = m_tables.constFind(table.toLower());
    if (found == m_tables.cend())
        return QSet<qint64>();
    if (found->all)
        return std::nullopt;
    return found->ids;
}

void ChangeSet::addRow(const QString &table, qint64 id)
{
    // Called for every row a statement writes: no new key text when the
    // name is already in lower case.
    Rows &rows = m_tables[table.isLower() ? table : table.toLower()];
    if (rows.all)
        return;
    rows.ids.insert(id);
    if (rows.ids.size() > RowLimit) {
        rows.ids.clear();
        rows.all = true;
    }
}

void ChangeSet::addTable(const QString &table)
{
    Rows &rows = m_tables[table.toLower()];
    rows.ids.clear();
    rows.all = true;
}

void ChangeSet::merge(const ChangeSet &other)
{
    m_everything = m_everything || other.m_everything;
    for (auto it = other.m_tables.cbegin(); it != other.m_tables.cend(); ++it) {
        if (it->all) {
            addTable(it.key());
            continue;
        }
        for (qint64 id : it->ids)
            addRow(it.key(), id);
    }
}

void ChangeSet::clear()
{
    m_tables.clear();
    m_everything = false;
}

} // namespace db
