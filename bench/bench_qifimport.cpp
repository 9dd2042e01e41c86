// A QIF statement of 10,000 transactions (two accounts, a few hundred
// payees and categories, some splits) read and imported into a book of
// 1,000,000 operations, then imported again, when every row is skipped as
// known. Beside it, the bare work the import must do: the keys looked up,
// the directory rows, operations and project balances it wrote written into
// another copy of the book in one committed transaction (see
// QifBareInsert.h). Target: reading and importing under 1 s.
//
// The book is generated once into the temporary folder and kept; each run
// imports into a fresh copy of it, and the figures of several runs are
// given as their median and range.
// Flags: --transactions N (default 10000), --book N (operations of the
// book imported into, default 1000000; 0: the first data folder alone),
// --runs N (default 3), --regenerate.
#include "DataModule.h"
#include "FirstDataFolder.h"
#include "Importqifbcb.h"
#include "JournalBenchData.h"
#include "OperationTotals.h"
#include "QifBareInsert.h"
#include "QifBenchData.h"
#include "uBufImport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace benchdata;

int main(int argc, char **argv)
{
    return runInOwnHome(argc, argv, [](QApplication &app, const QString &root) {
        const QStringList arguments = app.arguments();
        auto number = [&arguments](const char *flag, int fallback) {
            const qsizetype at = arguments.indexOf(QLatin1String(flag));
            return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1).toInt() : fallback;
        };
        const int transactions = number("--transactions", 10'000);
        const int book = number("--book", 1'000'000);
        const int runs = std::max(1, number("--runs", 3));
        const QString text = qifStatement(transactions);
        const QString qif = QDir(root).filePath(QStringLiteral("bench.qif"));
        {
            QFile file(qif);
            file.open(QIODevice::WriteOnly);
            file.write(text.toUtf8());
        }
        const QString kept =
            book > 0 ? keptBook(book, arguments.contains(QStringLiteral("--regenerate"))) : QString();
        if (book > 0) {
            // Brought up to date once, as the program's first start leaves
            // it: the copies open as a book the program has opened before.
            TDM dm;
            openBook(dm, kept);
            dm.disconnect();
        }
        std::printf("QIF file: %lld bytes, %d transactions; book: %d operations\n",
                    static_cast<long long>(QFile(qif).size()), transactions, book);

        QMap<QString, std::vector<double>> figures;
        for (int run = 0; run < runs; ++run) {
            const QString data = QDir(root).filePath(QStringLiteral("data-%1").arg(run));
            if (book > 0) {
                QDir().mkpath(data);
                QFile::copy(QDir(kept).filePath(QStringLiteral("ledgora.sqlite")),
                            QDir(data).filePath(QStringLiteral("ledgora.sqlite")));
            } else {
                datastore::buildFirstDataFolder(data, datastore::FolderContents::Complete);
            }
            const QString bareData = QDir(root).filePath(QStringLiteral("bare-%1").arg(run));
            if (book > 0) {
                QDir().mkpath(bareData);
                QFile::copy(QDir(data).filePath(QStringLiteral("ledgora.sqlite")),
                            QDir(bareData).filePath(QStringLiteral("ledgora.sqlite")));
            }
            TDM dm;
            openBook(dm, data);
            // The account panel's figures, read as the main window reads them
            // after start: what they keep current is kept during the import.
            datastore::OperationTotals::of(dm.database(), nullptr);

            const LastKeys before = lastKeys(dm.database());
            QElapsedTimer timer;
            timer.start();
            const QList<exchange::ImportRow> rows = exchange::ParseQifFile(qif);
            figures[QStringLiteral("parse")].push_back(timer.nsecsElapsed() / 1e6);
            timer.restart();
            exchange::ImportService::Outcome first;
            {
                exchange::ImportService service(dm);
                first = service.importTableRows(rows, true);
            }
            figures[QStringLiteral("import")].push_back(timer.nsecsElapsed() / 1e6);
            const WrittenImport written = writtenSince(dm.database(), before);
            figures[QStringLiteral("total")].push_back(figures[QStringLiteral("parse")].back() +
                                                       figures[QStringLiteral("import")].back());
            timer.restart();
            exchange::ImportService::Outcome second;
            {
                exchange::ImportService service(dm);
                second = service.importTableRows(exchange::ParseQifFile(qif), true);
            }
            figures[QStringLiteral("again")].push_back(timer.nsecsElapsed() / 1e6);
            if (book > 0)
                figures[QStringLiteral("bare")].push_back(bareBookImport(bareData, written));
            std::printf("run %d: %lld rows, %d imported%s%s; second run %d skipped, %d imported\n", run + 1,
                        static_cast<long long>(rows.size()), first.imported,
                        first.error.isEmpty() ? "" : ", error: ", qPrintable(first.error), second.skipped,
                        second.imported);
            dm.disconnect();
            QDir(data).removeRecursively();
            QDir(bareData).removeRecursively();
        }
        auto line = [&figures](const char *caption, const char *key) {
            std::vector<double> values = figures.value(QLatin1String(key));
            std::sort(values.begin(), values.end());
            std::printf("%-40s %6.0f ms (%.0f-%.0f)\n", caption, values[values.size() / 2], values.front(),
                        values.back());
        };
        line("parse", "parse");
        line("import", "import");
        line("parse + import (target < 1000 ms)", "total");
        if (book > 0)
            line("bare import of the rows written", "bare");
        line("second run, parse + skip", "again");
        return 0;
    });
}
