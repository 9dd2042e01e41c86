/*
 * Builds the statement in memory from the row index alone, so equal counts give identical text
 * from run to run.
 */
#pragma once
// The QIF statement the import benchmarks read: two accounts, a few
// hundred payees and categories, a split every 25th row.
#include <QDate>
#include <QString>

namespace benchdata {

inline QString qifStatement(int transactions)
{
    QString text = QStringLiteral("!Account\nNТекущий счет\nTBank\n^\n!Type:Bank\n");
    for (int i = 0; i < transactions; ++i) {
        // The second half goes to the card: with 10 rows, 0 to 4 stay under the bank header and 5
        // to 9 follow this one.
        if (i == transactions / 2)
            text += QStringLiteral("!Account\nNКарта\nTCCard\n^\n!Type:CCard\n");
        // Seven rows share a date: row 6 is still 01.01.2020, row 7 is 02.01.2020.
        const QDate day = QDate(2020, 1, 1).addDays(i / 7);
        // Every fifth row is positive, the others negative: row 5 gives T285,05 and row 6 gives
        // T-322,06.
        text += QStringLiteral("D%1\nT%2%3,%4\nPПлательщик %5\nMПокупка %6\nLГруппа %7:Статья %8/Проект %9\n")
                    .arg(day.toString(QStringLiteral("dd.MM.yyyy")))
                    .arg(i % 5 == 0 ? QString() : QStringLiteral("-"))
                    .arg(100 + (i * 37) % 9000)
                    .arg(i % 100, 2, 10, QLatin1Char('0'))
                    .arg(i % 300)
                    .arg(i)
                    .arg(i % 10)
                    .arg(i % 50)
                    .arg(i % 20);
        if (i % 25 == 0)
            text += QStringLiteral("SГруппа 1:Статья 1\n$-1,00\nSГруппа 2:Статья 2\n$-2,00\n");
        text += QStringLiteral("^\n");
    }
    return text;
}

} // namespace benchdata
