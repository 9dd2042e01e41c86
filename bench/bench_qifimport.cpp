// A QIF statement of 10,000 transactions (two accounts, a few hundred
// payees and categories, some splits) read and imported into a book of
// 1,000,000 operations, then imported again, when every row is skipped as
// known. Beside it, the bare work the import must do: the same number of
// rows written by one prepared insert in one transaction. Target: reading
// and importing under 1 s.
//
// Flags: --transactions N (default 10000), --book N (operations of the
// book imported into, default 1000000; 0: the first data folder alone).
#include "DataModule.h"
#include "FirstDataFolder.h"
#include "Importqifbcb.h"
#include "JournalBenchData.h"
#include "uBufImport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

using namespace benchdata;

namespace {

// The statement: two accounts, a few hundred payees and categories, a split every 25th row.
QString qifStatement(int transactions)
{
    QString text = QStringLiteral("!Account\nNТекущий счет\nTBank\n^\n!Type:Bank\n");
    for (int i = 0; i < transactions; ++i) {
        if (i == transactions / 2)
            text += QStringLiteral("!Account\nNКарта\nTCCard\n^\n!Type:CCard\n");
        const QDate day = QDate(2020, 1, 1).addDays(i / 7);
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

// The bare work: as many rows written by one prepared insert in one
// transaction (undone afterwards, so the book stays as imported).
double timeBareInsert(TDM &dm, const QList<exchange::ImportRow> &rows)
{
    QElapsedTimer timer;
    timer.start();
    {
        db::Database &database = dm.database();
        db::Transaction transaction(database);
        detail::Insert insert(database, "INSERT INTO \"NOpM\" (\"ID_NOP\", \"Schet\", \"CLIENT\", \"IN\", "
                                        "\"OUT\", \"Valuta\", \"Curs\", \"MEMO\", \"UIN\", \"DATE_M\") "
                                        "VALUES (?, ?, ?, ?, ?, 1, 1, ?, ?, ?)");
        for (const exchange::ImportRow &row : rows) {
            insert.integer(1, 3).integer(2, 1).integer(3, 1).real(4, row.incom).real(5, row.expense);
            insert.text(6, detail::utf8(row.memo)).text(7, detail::utf8(row.opId));
            insert.text(8, detail::momentText(row.date.date().toJulianDay(), 0));
            insert.step();
        }
    }
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    return runInOwnHome(argc, argv, [argc, argv](QApplication &, const QString &root) {
        int transactions = 10'000;
        int book = 1'000'000;
        for (int i = 1; i + 1 < argc; ++i) {
            if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--transactions"))
                transactions = QString::fromLocal8Bit(argv[i + 1]).toInt();
            if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--book"))
                book = QString::fromLocal8Bit(argv[i + 1]).toInt();
        }
        const QString text = qifStatement(transactions);
        const QString qif = QDir(root).filePath(QStringLiteral("bench.qif"));
        {
            QFile file(qif);
            file.open(QIODevice::WriteOnly);
            file.write(text.toUtf8());
        }
        const QString data = QDir(root).filePath(QStringLiteral("data"));
        if (book > 0)
            printGenerated(generateJournal(data, {book, QDate(2005, 1, 1), QDate(2024, 12, 31), 42}));
        else
            datastore::buildFirstDataFolder(data, datastore::FolderContents::Complete);
        TDM dm;
        openBook(dm, data);

        QElapsedTimer timer;
        timer.start();
        const QList<exchange::ImportRow> rows = exchange::ParseQifFile(qif);
        const double parseMs = timer.nsecsElapsed() / 1e6;
        timer.restart();
        exchange::ImportService::Outcome first;
        {
            exchange::ImportService service(dm);
            first = service.importTableRows(rows, true);
        }
        const double importMs = timer.nsecsElapsed() / 1e6;
        timer.restart();
        exchange::ImportService::Outcome second;
        {
            exchange::ImportService service(dm);
            second = service.importTableRows(exchange::ParseQifFile(qif), true);
        }
        const double againMs = timer.nsecsElapsed() / 1e6;

        const double bareMs = timeBareInsert(dm, rows);
        std::printf("QIF file: %lld bytes, %lld rows\n", static_cast<long long>(QFile(qif).size()),
                    static_cast<long long>(rows.size()));
        std::printf("parse: %.0f ms\n", parseMs);
        std::printf("import: %.0f ms (%d imported%s%s)\n", importMs, first.imported,
                    first.error.isEmpty() ? "" : ", error: ", qPrintable(first.error));
        std::printf("bare insert loop of the same rows: %.0f ms\n", bareMs);
        std::printf("parse + import: %.0f ms, %.1fx the bare loop (target < 1000 ms)\n", parseMs + importMs,
                    (parseMs + importMs) / std::max(bareMs, 1.0));
        std::printf("second run, parse + skip: %.0f ms (%d skipped, %d imported)\n", againMs, second.skipped,
                    second.imported);
        dm.disconnect();
        return 0;
    });
}
