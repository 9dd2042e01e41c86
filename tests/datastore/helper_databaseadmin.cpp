/*
 * Fills a fixture's database with a known ledger through plain SQL and turns a whole database into
 * text lines for comparison. The seeding statements run through DataModuleFixture::exec, and the
 * operations go in through addOperation, which answers the key of the row just inserted. The
 * receipt lines name operations by literal key, so the order of the inserts is part of the data.
 */
#include "helper_databaseadmin.h"

#include "Database.h"
#include "helper_datamodule.h"

#include <QDateTime>

QStringList dumpDatabase(db::Database &database)
{
    // The names are collected first, and the inner block ends the schema query before the tables
    // are read.
    QStringList tables;
    {
        db::Statement statement(database,
                                QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                               "AND name NOT LIKE 'sqlite_%' ORDER BY name"));
        while (statement.step())
            tables.append(statement.text(0));
    }
    QStringList lines;
    for (const QString &table : tables) {
        // A table name cannot be bound as a parameter, so it is quoted and put into the text.
        // Ordering by rowid keeps dumps of equal data equal line by line.
        db::Statement rows(database,
                           QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(db::quoteIdentifier(table)));
        while (rows.step()) {
            QStringList cells;
            // NULL gets its own marker so that it differs from an empty string: the cells 1, NULL
            // and '' of table T give "T|1|<null>|".
            for (int column = 0; column < rows.columnCount(); ++column)
                cells.append(rows.isNull(column) ? QStringLiteral("<null>") : rows.value(column).toString());
            lines.append(table + QLatin1Char('|') + cells.join(QLatin1Char('|')));
        }
    }
    return lines;
}

qint64 addOperation(DataModuleFixture &f, const QDateTime &date, int account, double in, double out,
                    int currency, int plan)
{
    // An amount of 0 means "no amount" and is stored as NULL, so this helper cannot write a real
    // zero.
    f.exec(QStringLiteral(
               "INSERT INTO \"NOpM\" (\"ID_NOP\", \"IN\", \"OUT\", \"Valuta\", \"Curs\", \"PLAN_IND\", "
               "\"DATE_M\", \"Schet\", \"CLIENT\", \"SysTag1\") VALUES (4, ?, ?, ?, 1, ?, ?, ?, 1, -1)"),
           {in == 0 ? QVariant() : QVariant(in), out == 0 ? QVariant() : QVariant(out), currency, plan, date,
            account});
    return f.database().lastInsertId();
}

void seedClearingLedger(DataModuleFixture &f)
{
    f.exec(QStringLiteral("INSERT INTO \"Curs\" (\"ID_Money\", \"Curs\", \"Date\") VALUES (2, 28, ?)"),
           {QDate(2009, 3, 1)});
    // Account 1 is updated, not inserted, so the folder must already hold it.
    f.exec(
        QStringLiteral("UPDATE \"Schet\" SET \"Remainder\" = 100, \"Remainder_Curr\" = 1 WHERE \"ID\" = 1"));
    const QString account =
        QStringLiteral("INSERT INTO \"Schet\" (\"ID\", \"SchetName\", \"ISFOLDER\", \"ID_PARENT\", "
                       "\"Remainder\", \"Remainder_Curr\", \"ID_Currency\", \"SysTag1\") "
                       "VALUES (?, ?, 'S', 2, ?, ?, ?, ?)");
    f.exec(account, {3, QStringLiteral("Доллары"), 10.0, 2, 2, 3});
    f.exec(account, {4, QStringLiteral("Евро"), 50.0, 3, 3, 4});

    const auto at = [](int month, int day, int hour = 0) {
        return QDateTime(QDate(2009, month, day), QTime(hour, 0));
    };
    // In an empty table the keys follow the call order, not the dates: the second call gets key 2
    // and the fifth key 5, which the receipt lines below rely on. Add new operations at the end.
    addOperation(f, at(3, 1, 10), 1, 50, 0, 1);
    addOperation(f, at(3, 5), 1, 0, 20, 1);
    addOperation(f, at(3, 10), 3, 0, 2, 2);
    addOperation(f, at(3, 20), 1, 0, 500, 1, 1);
    // This one falls at 10:00 on ClearingDate itself, so comparing by day and comparing with
    // midnight give different results.
    addOperation(f, at(3, 25, 10), 1, 7, 0, 1);
    addOperation(f, at(3, 12), 4, 10, 0, 3);

    const QString line =
        QStringLiteral("INSERT INTO \"Split\" (\"Id_NOP_M\", \"Id_NOP\", \"Pay\", \"CountPay\", "
                       "\"Descript\") VALUES (?, 4, ?, 1, ?)");
    f.exec(line, {2, 20.0, QStringLiteral("Хлеб")});
    f.exec(line, {5, 7.0, QStringLiteral("Сдача")});
    f.exec(line, {999, 3.0, QStringLiteral("Сирота")});
    f.exec(line, {QVariant(), 4.0, QStringLiteral("Без операции")});

    const QString posting =
        QStringLiteral("INSERT INTO \"tPrvList\" (\"Id_PrvList\", \"PrvDate\", \"PrvPlan\") "
                       "VALUES (?, ?, ?)");
    f.exec(posting, {1, QDateTime(QDate(2009, 3, 2), QTime(0, 0)), 0});
    f.exec(posting, {2, QDateTime(QDate(2009, 3, 3), QTime(0, 0)), 1});
    f.exec(posting, {3, QDateTime(QDate(2009, 3, 26), QTime(0, 0)), 0});
}
