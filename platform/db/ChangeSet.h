#pragma once
// What a committed write changed: the tables, and for each the row ids the
// engine reported. Readers decide from it what to read again; saying too
// much is harmless (a view reads once more), saying too little leaves a view
// stale, so whenever the rows are not known exactly the whole table counts.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace db {

class ChangeSet {
public:
    // Beyond this many rows of one table the ids are dropped and the whole
    // table counts: a large import is "the table changed".
    static constexpr int RowLimit = 4096;

    bool isEmpty() const { return !m_everything && m_tables.isEmpty(); }
    // Everything counts as changed (the file was replaced, the layout changed).
    bool everything() const { return m_everything; }
    // Whether the table (any spelling of its case) was written.
    bool touches(const QString &table) const { return m_everything || m_tables.contains(table.toLower()); }
    bool touchesAny(const QStringList &tables) const;
    // Whether the row may have changed: it was reported, or the rows of the
    // table are not known one by one.
    bool touchesRow(const QString &table, qint64 id) const;
    // The written tables, in lower case.
    QStringList tables() const { return m_tables.keys(); }
    // The ids of the table's rows written; none when every row counts.
    std::optional<QSet<qint64>> rowsOf(const QString &table) const;
    // The table's version (Database::tableVersion) before the first write
    // noted here; none when the table was not written or that is not known.
    // A reader that loaded the table at that version has missed no write
    // but these.
    std::optional<quint64> versionBefore(const QString &table) const;

    // `versionBefore` counts for the table's first write noted.
    void addRow(const QString &table, qint64 id, std::optional<quint64> versionBefore = std::nullopt);
    void addTable(const QString &table, std::optional<quint64> versionBefore = std::nullopt); // every row
    void addEverything() { m_everything = true; }
    void merge(const ChangeSet &other);
    void clear();

private:
    struct Rows {
        QSet<qint64> ids;
        bool all = false;
        std::optional<quint64> versionBefore;
    };
    Rows &rowsFor(const QString &lowerTable, std::optional<quint64> versionBefore);
    QHash<QString, Rows> m_tables; // by lower-case table name
    bool m_everything = false;
};

} // namespace db
