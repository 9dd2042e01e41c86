#include "TableIndexes.h"

#include "Database.h"

#include <QList>
#include <QRegularExpression>
#include <QSet>

namespace datastore::TableIndexes {

void dropNamed(db::Database &db, const QString &table)
{
    for (const QString &name : db.indexNames(table)) {
        if (name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            continue;
        db.exec(u"DROP INDEX IF EXISTS "_qs + db::quoteIdentifier(name));
    }
}

int createMissing(db::Database &db, const QString &table)
{
    const db::TableDef &def = db.catalogue().table(table);
    QSet<QString> present;
    for (const db::ColumnInfo &column : db.columns(def.name))
        present.insert(column.name.toLower());
    const QStringList existing = db.indexNames(def.name);
    int created = 0;
    for (const db::IndexDef &index : def.indexes) {
        bool complete = true;
        for (const QString &field : index.fields)
            complete = complete && present.contains(field.toLower());
        if (!complete || existing.contains(db::indexSqlName(def, index), Qt::CaseInsensitive))
            continue;
        db.exec(db::createIndexSql(def, index));
        ++created;
    }
    return created;
}

int createMissingEverywhere(db::Database &db)
{
    int created = 0;
    for (const db::TableDef &def : db.catalogue().tables()) {
        if (db.tableExists(def.name))
            created += createMissing(db, def.name);
    }
    return created;
}

int rebuildWithoutOwnCollation(db::Database &db)
{
    static const QRegularExpression collation(QStringLiteral(R"(\s+COLLATE\s+["'`\[]?ru_nocase["'`\]]?)"),
                                              QRegularExpression::CaseInsensitiveOption);
    struct Index {
        QString name;
        QString sql;
    };
    QList<Index> collated;
    {
        db::Statement query(
            db, QStringLiteral("SELECT \"name\", \"sql\" FROM \"sqlite_master\" "
                               "WHERE \"type\" = 'index' AND instr(lower(\"sql\"), 'ru_nocase') > 0"));
        while (query.step())
            collated.append({query.text(0), query.text(1)});
    }
    for (const Index &index : collated) {
        QString plain = index.sql;
        plain.replace(collation, QString());
        db.exec(u"DROP INDEX "_qs + db::quoteIdentifier(index.name));
        db.exec(plain);
    }
    return int(collated.size());
}

} // namespace datastore::TableIndexes
