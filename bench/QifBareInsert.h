#pragma once
// The least SQL a statement's import must run to leave the book as the
// import leaves it, with the page cache the import runs with:
//   - each operation's key looked up once in the book's key index (a row
//     already there is skipped, so the import must ask);
//   - the names of the accounts, clients, articles and projects read once
//     (a statement's names are found in the book before any is made);
//   - the directory rows the import made (accounts, clients, articles,
//     projects, currencies and their rates), the very rows;
//   - the very operations it wrote (the same keys, dates, accounts,
//     articles, clients and projects, so the same work in every index and in
//     the kept sums), by one prepared statement;
//   - the balance of every project the operations name, summed again from
//     its operations and written, as the project rule keeps it;
// all in one committed transaction. For a statement read from a file, also
// the import table the user reviews: a fresh copy of its template given the
// same rows and committed.
#include "BalanceRule.h"
#include "Database.h"
#include "ImportTableRules.h"
#include "SchemaCatalogue.h"
#include "SqlText.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <utility>
#include <vector>

namespace benchdata {

// Rows of one table as stored, every field (the key too).
struct TableRows {
    QString table;
    QStringList fields; // quoted
    std::vector<QVariantList> rows;
};

// The book's tables an import writes, directories before operations.
inline const QStringList &importedTables()
{
    static const QStringList tables{
        QStringLiteral("Schet"), QStringLiteral("NOpClient"), QStringLiteral("NOp"), QStringLiteral("Dolg"),
        QStringLiteral("Money"), QStringLiteral("Curs"),      QStringLiteral("NOpM")};
    return tables;
}

inline QString keyOf(db::Database &database, const QString &table)
{
    return database.catalogue().table(table).primaryKey.first();
}

// The rows of `table` whose key is above `after`, in key order.
inline TableRows rowsAfter(db::Database &database, const QString &table, qint64 after)
{
    TableRows written{table, {}, {}};
    for (const db::FieldDef &field : database.catalogue().table(table).fields)
        written.fields << db::quoteIdentifier(field.name);
    const QString key = db::quoteIdentifier(keyOf(database, table));
    db::Statement select(
        database, QStringLiteral("SELECT %1 FROM %2 WHERE %3 > ?1 ORDER BY %3")
                      .arg(written.fields.join(QStringLiteral(", ")), db::quoteIdentifier(table), key));
    select.bind(1, after);
    while (select.step()) {
        QVariantList row;
        for (int c = 0; c < select.columnCount(); ++c)
            row << select.value(c);
        written.rows.push_back(row);
    }
    return written;
}

// Each written table's last key before an import.
using LastKeys = QHash<QString, qint64>;

inline LastKeys lastKeys(db::Database &database)
{
    LastKeys last;
    for (const QString &table : importedTables())
        last.insert(table, database
                               .scalar(QStringLiteral("SELECT IFNULL(MAX(%1), 0) FROM %2")
                                           .arg(db::quoteIdentifier(keyOf(database, table)),
                                                db::quoteIdentifier(table)))
                               .toLongLong());
    return last;
}

// What the import wrote into the book after `before`.
struct WrittenImport {
    std::vector<TableRows> tables; // as importedTables()
    const TableRows &operations() const { return tables.back(); }
};

inline WrittenImport writtenSince(db::Database &database, const LastKeys &before)
{
    WrittenImport written;
    for (const QString &table : importedTables())
        written.tables.push_back(rowsAfter(database, table, before.value(table)));
    return written;
}

// The rows of the import table as the import left them.
inline TableRows importTableRows(db::Database &importDatabase)
{
    return rowsAfter(importDatabase, exchange::ImportTableName(), 0);
}

inline void insertRows(db::Database &database, const TableRows &rows)
{
    if (rows.rows.empty())
        return;
    QStringList marks;
    for (qsizetype i = 1; i <= rows.fields.size(); ++i)
        marks << QStringLiteral("?%1").arg(i);
    db::Statement insert(database,
                         QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                             .arg(db::quoteIdentifier(rows.table), rows.fields.join(QStringLiteral(", ")),
                                  marks.join(QStringLiteral(", "))));
    for (const QVariantList &row : rows.rows) {
        insert.reset();
        for (int c = 0; c < row.size(); ++c)
            insert.bind(c + 1, row.at(c));
        insert.step();
    }
}

// The bare import of `written` into the book in `folder`, in milliseconds.
inline double bareBookImport(const QString &folder, const WrittenImport &written)
{
    db::Database database(folder, datastore::dataFolderCatalogue());
    database.exec(QStringLiteral("PRAGMA cache_size = -65536"));
    const TableRows &operations = written.operations();
    const qsizetype uinAt = operations.fields.indexOf(db::quoteIdentifier(QStringLiteral("UIN")));
    const qsizetype projectAt = operations.fields.indexOf(db::quoteIdentifier(QStringLiteral("SysTag1")));
    QElapsedTimer timer;
    timer.start();
    db::Transaction transaction(database);
    for (const auto &[table, name] : {std::pair{"Schet", "SchetName"}, std::pair{"NOpClient", "Name"},
                                      std::pair{"NOp", "DESCR"}, std::pair{"Dolg", "Dolg_Text_Thema"}}) {
        const QString directory = QString::fromLatin1(table);
        db::Statement names(database, QStringLiteral("SELECT %1, %2 FROM %3")
                                          .arg(db::quoteIdentifier(keyOf(database, directory)),
                                               db::quoteIdentifier(QString::fromLatin1(name)),
                                               db::quoteIdentifier(directory)));
        while (names.step())
            ;
    }
    {
        db::Statement known(database, QStringLiteral("SELECT \"ID_NOP_M\" FROM \"NOpM\" WHERE \"UIN\" = ?1 "
                                                     "COLLATE NOCASE LIMIT 1"));
        for (const QVariantList &row : operations.rows) {
            known.reset();
            known.bind(1, row.at(uinAt));
            if (known.step())
                throw std::runtime_error("a key of the statement is in the book already");
        }
    }
    for (const TableRows &rows : written.tables)
        insertRows(database, rows);
    QSet<int> touched;
    for (const QVariantList &row : operations.rows)
        if (const int project = row.at(projectAt).toInt(); project > 0)
            touched.insert(project);
    if (!touched.isEmpty()) {
        const QList<int> projects(touched.cbegin(), touched.cend());
        QList<QPair<double, int>> balances;
        db::Statement sums(database, datastore::projectBothSumsSql(
                                         db::idInList(QStringLiteral("N.\"SysTag1\""), projects), true));
        while (sums.step())
            balances.append({sums.real(0) - sums.real(1), int(sums.int64(4))});
        db::Statement write(database,
                            QStringLiteral("UPDATE \"Dolg\" SET \"SUM_Value\" = ?1 WHERE \"Id_Dolg\" = ?2"));
        for (const auto &[balance, project] : balances) {
            write.reset();
            write.bindReal(1, balance);
            write.bindInteger(2, project);
            write.step();
        }
    }
    transaction.commit();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The bare writing of the import table: a fresh copy of the template at
// `file`, given the "opID" field and `rows`, in milliseconds.
inline double bareImportTable(const QString &file, const TableRows &rows)
{
    QElapsedTimer timer;
    timer.start();
    exchange::CopyImportTemplate(file);
    const std::unique_ptr<db::Database> database = db::Database::openFile(file, exchange::importCatalogue());
    exchange::EnsureOpIdColumn(*database);
    db::Transaction transaction(*database);
    insertRows(*database, rows);
    transaction.commit();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace benchdata
