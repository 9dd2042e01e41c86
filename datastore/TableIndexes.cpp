/*
 * Compares the stored indexes of a table with the catalogue's and makes those that are absent or
 * differ. wanted() just reads and collects, and create() then drops and builds, so the total is
 * known before the first index is made and progress can be told against it. The other two
 * functions work from what the file holds and do not consult the catalogue. No function here opens
 * a transaction of its own.
 */
#include "TableIndexes.h"

#include "Database.h"

#include <QList>
#include <QRegularExpression>
#include <QSet>

namespace datastore::TableIndexes {

void dropNamed(db::Database &db, const QString &table)
{
    for (const QString &name : db.indexNames(table)) {
        // SQLite makes these indexes for PRIMARY KEY and UNIQUE constraints and refuses to drop
        // them, so the statement would fail.
        if (name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            continue;
        db.exec(u"DROP INDEX IF EXISTS "_qs + db::quoteIdentifier(name));
    }
}

namespace {

// Whether the stored index holds the catalogue's fields, in its order and
// direction, and its uniqueness.
bool storedAsDefined(db::Database &db, const QString &table, const QString &name, const db::IndexDef &index)
{
    db::Statement unique(
        db, u"SELECT \"unique\", \"partial\" FROM pragma_index_list(?) WHERE name = ? COLLATE NOCASE"_qs);
    unique.bind(1, table);
    unique.bind(2, name);
    // No row counts as a difference. The partial mark has to agree both ways: a stored condition
    // the catalogue lacks differs as much as a missing one.
    if (!unique.step() || (unique.int64(0) != 0) != index.unique ||
        (unique.int64(1) != 0) != !index.where.isEmpty())
        return false;
    // The rows a partial index holds: its condition as this program wrote it.
    if (!index.where.isEmpty() &&
        !db.scalar(u"SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ? COLLATE NOCASE"_qs,
                   {name})
             .toString()
             .endsWith(u" WHERE "_qs + index.where))
        return false;
    db::Statement columns(
        db, u"SELECT name, desc, coll FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno"_qs);
    columns.bind(1, name);
    qsizetype position = 0;
    while (columns.step()) {
        // The position test comes first because it guards the access to index.fields behind it.
        if (position >= index.fields.size() ||
            columns.text(0).compare(index.fields[position], Qt::CaseInsensitive) != 0 ||
            (columns.int64(1) != 0) != index.descending ||
            (columns.text(2).compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) == 0) != index.asciiNoCase)
            return false;
        ++position;
    }
    // A stored index that ends early differs too: two matching columns against three fields leave
    // position at 2.
    return position == index.fields.size();
}

} // namespace

namespace {

// A catalogue index the table lacks (or holds in another shape, `stored`).
struct Wanted {
    // Both pointers lead into the catalogue, which has to outlive the list.
    const db::TableDef *table;
    const db::IndexDef *index;
    bool stored;
};

QList<Wanted> wanted(db::Database &db, const QString &table)
{
    const db::TableDef &def = db.catalogue().table(table);
    QSet<QString> present;
    for (const db::ColumnInfo &column : db.columns(def.name))
        present.insert(column.name.toLower());
    const QStringList existing = db.indexNames(def.name);
    QList<Wanted> missing;
    for (const db::IndexDef &index : def.indexes) {
        bool complete = true;
        // CREATE INDEX fails on a column the table does not have, so one absent field rules the
        // index out.
        for (const QString &field : index.fields)
            complete = complete && present.contains(field.toLower());
        if (!complete)
            continue;
        const QString name = db::indexSqlName(def, index);
        const bool stored = existing.contains(name, Qt::CaseInsensitive);
        if (!stored || !storedAsDefined(db, def.name, name, index))
            missing.append({&def, &index, stored});
    }
    return missing;
}

void create(db::Database &db, const Wanted &index)
{
    // The catalogue widened the index (a query it now covers): the stored one
    // is made again under the same name.
    if (index.stored)
        db.exec(u"DROP INDEX "_qs + db::quoteIdentifier(db::indexSqlName(*index.table, *index.index)));
    db.exec(db::createIndexSql(*index.table, *index.index));
}

} // namespace

int createMissing(db::Database &db, const QString &table)
{
    const QList<Wanted> missing = wanted(db, table);
    for (const Wanted &index : missing)
        create(db, index);
    // Indexes made again because of their shape are counted too.
    return int(missing.size());
}

int createMissingEverywhere(db::Database &db, const ProgressReport &progress)
{
    QList<Wanted> missing;
    for (const db::TableDef &def : db.catalogue().tables()) {
        if (db.tableExists(def.name))
            missing += wanted(db, def.name);
    }
    // An index over a large book takes a second or two: the bar moves after
    // each.
    for (qsizetype i = 0; i < missing.size(); ++i) {
        create(db, missing[i]);
        if (progress)
            progress(int(i + 1), int(missing.size()));
    }
    return int(missing.size());
}

int rebuildWithoutOwnCollation(db::Database &db)
{
    // The blank before the clause goes with it, and the name may stand in any of SQLite's quotes:
    // "DESCR" COLLATE ru_nocase, "ID" becomes "DESCR", "ID".
    static const QRegularExpression collation(QStringLiteral(R"(\s+COLLATE\s+["'`\[]?ru_nocase["'`\]]?)"),
                                              QRegularExpression::CaseInsensitiveOption);
    struct Index {
        QString name;
        QString sql;
    };
    QList<Index> collated;
    {
        // All rows are copied out and the statement ends with this block, since SQLite does not
        // drop an index while a query is still being read. Automatic indexes have a NULL sql and
        // do not match.
        db::Statement query(
            db, QStringLiteral("SELECT \"name\", \"sql\" FROM \"sqlite_master\" "
                               "WHERE \"type\" = 'index' AND instr(lower(\"sql\"), 'ru_nocase') > 0"));
        while (query.step())
            collated.append({query.text(0), query.text(1)});
    }
    for (const Index &index : collated) {
        QString plain = index.sql;
        plain.replace(collation, QString());
        // The old index goes first because the new statement creates one of the same name.
        db.exec(u"DROP INDEX "_qs + db::quoteIdentifier(index.name));
        db.exec(plain);
    }
    return int(collated.size());
}

} // namespace datastore::TableIndexes
