/*
 * Collects written tables and row ids under lower-case names and answers what a reader must load
 * again. A table's entry moves one way, from a set of ids to every row, until clear() drops it.
 * addRow(), addTable() and merge() all reach entries through rowsFor(), which fixes the version at
 * the first write.
 */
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

// An empty set means the table was not written, while no value means every row may have changed: a
// caller must not take one for the other.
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

std::optional<quint64> ChangeSet::versionBefore(const QString &table) const
{
    const auto found = m_tables.constFind(table.toLower());
    if (m_everything || found == m_tables.cend())
        return std::nullopt;
    return found->versionBefore;
}

// The version is stored only when the entry is made; a later one is ignored, even if the first was
// unknown.
ChangeSet::Rows &ChangeSet::rowsFor(const QString &lowerTable, std::optional<quint64> versionBefore)
{
    const auto found = m_tables.find(lowerTable);
    if (found != m_tables.end())
        return *found;
    Rows &rows = m_tables[lowerTable];
    rows.versionBefore = versionBefore;
    return rows;
}

void ChangeSet::addRow(const QString &table, qint64 id, std::optional<quint64> versionBefore)
{
    // Called for every row a statement writes: no new key text when the
    // name is already in lower case.
    Rows &rows = rowsFor(table.isLower() ? table : table.toLower(), versionBefore);
    if (rows.all)
        return;
    rows.ids.insert(id);
    // The 4097th distinct id turns the entry into the whole table; a repeated id adds nothing to
    // the count.
    if (rows.ids.size() > RowLimit) {
        rows.ids.clear();
        rows.all = true;
    }
}

void ChangeSet::addTable(const QString &table, std::optional<quint64> versionBefore)
{
    Rows &rows = rowsFor(table.toLower(), versionBefore);
    rows.ids.clear();
    rows.all = true;
}

void ChangeSet::merge(const ChangeSet &other)
{
    m_everything = m_everything || other.m_everything;
    for (auto it = other.m_tables.cbegin(); it != other.m_tables.cend(); ++it) {
        // The earlier set's version stands: this one's writes came after it.
        rowsFor(it.key(), it->versionBefore);
        if (it->all) {
            // The entry exists by now, so the version left out here cannot overwrite the one kept.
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
