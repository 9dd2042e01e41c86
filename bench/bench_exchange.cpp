// The exchange buffer on a data folder of 100,000 operations: every
// operation added to an empty sending buffer (closure over transfers and
// postings, identifiers for the rows that have none, the rows, their receipt
// lines and the directory copies), then the buffer packed into a ".chng"
// file, then that file checked and unpacked into a receiving folder. Target:
// adding and saving together under 10 s.
//
// Flags: --operations N (default 100000).
#include "Database.h"
#include "JournalBenchData.h"
#include "SchemaCatalogue.h"
#include "uBufRules.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

using namespace benchdata;

int main(int argc, char **argv)
{
    return runInOwnHome(argc, argv, [argc, argv](QApplication &, const QString &root) {
        int operations = 100'000;
        for (int i = 1; i + 1 < argc; ++i) {
            if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--operations"))
                operations = QString::fromLocal8Bit(argv[i + 1]).toInt();
        }
        const QString data = QDir(root).filePath(QStringLiteral("data"));
        QDir().mkpath(data);
        JournalShape shape;
        shape.operations = operations;
        shape.first = QDate(2010, 1, 1);
        shape.last = QDate(2026, 12, 31);
        printGenerated(generateJournal(data, shape));

        auto main = std::make_unique<db::Database>(data, datastore::dataFolderCatalogue());
        // Half the rows without an identifier, so the add writes them back.
        main->exec(QStringLiteral("UPDATE \"NOpM\" SET \"UIN\" = NULL WHERE \"ID_NOP_M\" % 2 = 0"));
        QList<qint64> ids;
        {
            db::Statement read(*main, QStringLiteral("SELECT \"ID_NOP_M\" FROM \"NOpM\""));
            while (read.step())
                ids << read.int64(0);
        }
        const QString outbox = QDir(root).filePath(QStringLiteral("OutBox"));
        const QString inbox = QDir(root).filePath(QStringLiteral("InBox"));
        QDir().mkpath(inbox);
        const QString file = QDir(root).filePath(QStringLiteral("bench.chng"));

        QElapsedTimer timer;
        timer.start();
        exchange::AddOutcome outcome;
        {
            auto buffer = exchange::CreateEmptyBuffer(outbox);
            outcome = exchange::AddOperationsToBuffer(*main, *buffer, ids);
        }
        const double addMs = timer.nsecsElapsed() / 1e6;
        timer.restart();
        exchange::SaveExchangeFile(outbox, file);
        const double saveMs = timer.nsecsElapsed() / 1e6;
        timer.restart();
        exchange::LoadExchangeFile(file, inbox);
        const double loadMs = timer.nsecsElapsed() / 1e6;

        std::printf("add to buffer: %d operations (%d new identifiers) in %.0f ms\n",
                    int(outcome.operations.size()), outcome.newUins, addMs);
        std::printf("save .chng: %.1f MB buffer -> %.1f MB file in %.0f ms\n",
                    QFileInfo(QDir(outbox).filePath(exchange::BufferFileName())).size() / 1e6,
                    QFileInfo(file).size() / 1e6, saveMs);
        std::printf("load .chng (checked, unpacked): %.0f ms\n", loadMs);
        std::printf("add + save: %.2f s (target < 10 s): %s\n", (addMs + saveMs) / 1000,
                    addMs + saveMs < 10'000 ? "met" : "MISSED");
        return 0;
    });
}
