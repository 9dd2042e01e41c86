/*
 * Builds the data tables and text pieces that a printed receipt is filled from. Each table
 * function registers its columns in the ReportData under an alias, adds the rows it finds and
 * returns a reference to the table held there. The columns are registered even when no row exists.
 * The text functions only format their arguments and need no database.
 */
#include "ReceiptReportRules.h"

#include "Database.h"
#include "Dataset.h"
#include "Field.h"
#include "Languageconst.h"
#include "Servis.h"

#include <cmath>
#include <cstdlib>

namespace receiptrules {

report::ReportTable &RecordTable(report::ReportData &data, const QString &alias, const db::Dataset &set,
                                 int row)
{
    QStringList columns;
    for (int i = 0; i < set.fieldCount(); ++i)
        columns << set.field(i).name();
    report::ReportTable &table = data.addTable(alias, columns);
    // A negative row means the current record. An empty set has none, unless a first record is
    // just being entered, which still counts as one.
    if (row < 0 && set.isEmpty() && !set.isEditing())
        return table;
    QVariantList values;
    for (int i = 0; i < set.fieldCount(); ++i)
        values << (row < 0 ? set.field(i).value() : set.valueAt(row, i));
    table.appendRow(std::move(values));
    return table;
}

// One row per Split line of the operation. text_Pay joins the parent's name and the item's own, as
// in "Food >> Bread", cut to 68 characters; the left joins keep lines whose item is gone. A null
// price or count makes the product 0, and Id_Split settles ties in the order.
report::ReportTable &ReceiptLinesTable(report::ReportData &data, const QString &alias, db::Database &database,
                                       qint64 operationId)
{
    report::ReportTable &table = data.addTable(
        alias, {QStringLiteral("Id_NOP_M"), QStringLiteral("Pay"), QStringLiteral("text_Pay"),
                QStringLiteral("CountPay"), QStringLiteral("Pay_and_Kol"), QStringLiteral("Descript")});
    db::Statement lines(
        database,
        QStringLiteral("SELECT S.\"Id_NOP_M\", S.\"Pay\", substr(IFNULL(P.\"DESCR\", '') || ' >> ' || "
                       "IFNULL(A.\"DESCR\", ''), 1, 68) AS \"text_Pay\", S.\"CountPay\", "
                       "IFNULL(S.\"Pay\", 0) * IFNULL(S.\"CountPay\", 0), S.\"Descript\" FROM \"Split\" S "
                       "LEFT JOIN \"NOp\" A ON A.\"ID_NOP\" = S.\"Id_NOP\" "
                       "LEFT JOIN \"NOp\" P ON P.\"ID_NOP\" = A.\"ID_PARENT\" "
                       "WHERE S.\"Id_NOP_M\" = :Id_NOP_M "
                       "ORDER BY \"text_Pay\" COLLATE ru_nocase, S.\"CountPay\", S.\"Id_Split\""));
    lines.bind(QStringLiteral("Id_NOP_M"), operationId);
    while (lines.step())
        table.appendRow(
            {lines.int64(0), lines.value(1), lines.text(2), lines.value(3), lines.real(4), lines.text(5)});
    return table;
}

report::ReportTable &ClientTable(report::ReportData &data, const QString &alias, db::Database &database,
                                 qint64 clientId)
{
    db::Statement client(database,
                         QStringLiteral("SELECT * FROM \"NOpClient\" WHERE \"ID_CLIENT_NOP\" = :ID"));
    client.bind(QStringLiteral("ID"), clientId);
    // Column names come from the prepared statement, before any step, so an unknown client still
    // gives a table with columns and no row.
    QStringList columns;
    for (int c = 0; c < client.columnCount(); ++c)
        columns << client.columnName(c);
    report::ReportTable &table = data.addTable(alias, columns);
    if (client.step()) {
        QVariantList values;
        for (int c = 0; c < client.columnCount(); ++c)
            values << client.value(c);
        table.appendRow(std::move(values));
    }
    return table;
}

QString SumText(double amount)
{
    // Whole kopecks first: 10.29 is 1028.99999... kopecks as a double.
    const qint64 kopecks = std::llround(amount * 100.0);
    // The sign is kept apart because -0.07 has 0 whole roubles and would lose its minus: -7
    // kopecks become "-", 0 and 07. The kopecks are padded to two digits.
    const qint64 whole = std::llabs(kopecks);
    return QStringLiteral("%1%2 руб. %3 коп.")
        .arg(kopecks < 0 ? QStringLiteral("-") : QString())
        .arg(whole / 100)
        .arg(whole % 100, 2, 10, QLatin1Char('0'));
}

QString BankText(const QString &innBank, const QString &bik, const QString &mfo)
{
    // Empty arguments leave their labels in place.
    return QStringLiteral("ИНН банка ") + innBank + QStringLiteral(", БИК ") + bik +
           QStringLiteral(", код МФО ") + mfo;
}

QString ReceiptTitle(const QString &familyName, const QDate &today)
{
    const QString title = NameBetween(QStringLiteral(" ["), familyName, QStringLiteral("]")) +
                          QLatin1Char(' ') + tx::lg_Del() + QLatin1Char(' ') + LongDateText(today);
    // Without a family name the title starts at "от".
    return familyName.trimmed().isEmpty() ? title.trimmed() : title;
}

} // namespace receiptrules
