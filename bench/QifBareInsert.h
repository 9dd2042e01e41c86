#pragma once
// The least the engine must do for a statement's import: the very rows the
// import wrote (the same keys, dates, accounts, articles, clients and
// projects, so the same work in every index and in the kept sums) inserted
// into another copy of the book by one prepared statement in one
// transaction, committed as the import commits, with the page cache the
// import runs with.
#include "Database.h"
#include "SchemaCatalogue.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QVariantList>
#include <vector>

namespace benchdata {

// Every field but the key of the operations after `after`, as stored.
struct WrittenRows {
    QStringList fields;
    std::vector<QVariantList> rows;
};

inline WrittenRows rowsAfter(db::Database &database, qint64 after)
{
    WrittenRows written;
    for (const db::FieldDef &field : database.catalogue().table(QStringLiteral("NOpM")).fields)
        if (field.name != QLatin1String("ID_NOP_M"))
            written.fields << db::quoteIdentifier(field.name);
    db::Statement select(database, QStringLiteral("SELECT %1 FROM \"NOpM\" WHERE \"ID_NOP_M\" > ?1 "
                                                  "ORDER BY \"ID_NOP_M\"")
                                       .arg(written.fields.join(QStringLiteral(", "))));
    select.bind(1, after);
    while (select.step()) {
        QVariantList row;
        for (int c = 0; c < select.columnCount(); ++c)
            row << select.value(c);
        written.rows.push_back(row);
    }
    return written;
}

// The bare insert of `written` into the book in `folder`, in milliseconds.
inline double bareQifInsert(const QString &folder, const WrittenRows &written)
{
    db::Database database(folder, datastore::dataFolderCatalogue());
    database.exec(QStringLiteral("PRAGMA cache_size = -65536"));
    QStringList marks;
    for (qsizetype i = 1; i <= written.fields.size(); ++i)
        marks << QStringLiteral("?%1").arg(i);
    QElapsedTimer timer;
    timer.start();
    db::Transaction transaction(database);
    db::Statement insert(
        database, QStringLiteral("INSERT INTO \"NOpM\" (%1) VALUES (%2)")
                      .arg(written.fields.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    for (const QVariantList &row : written.rows) {
        insert.reset();
        for (int c = 0; c < row.size(); ++c)
            insert.bind(c + 1, row.at(c));
        insert.step();
    }
    transaction.commit();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace benchdata
