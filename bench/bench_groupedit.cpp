// "Групповые обработки" on a copy of the kept book of 1,000,000 operations:
// a year's operations of account 1 ("Основной счет", 2024) read for the
// group editor (which fields they share) and then given another mark
// ("Метка" 0 -> 3), with the data module's operation rules (stamps, project
// balances), timed beside the bare work: the same rows read by one
// statement, and the same mark written by one UPDATE. Each run works on a
// fresh copy of the book. Targets: reading under 0.3 s, saving under 1 s.
// Flags: --runs N (default 3), --size N (operations of the kept book).
#include "DataModule.h"
#include "EditGroupRules.h"
#include "JournalBenchData.h"
#include "SQLModule.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

using namespace benchdata;

namespace {

constexpr double ReadTargetMs = 300.0;
constexpr double SaveTargetMs = 1000.0;

const QString YearRows = QStringLiteral(
    "FROM \"NOpM\" WHERE \"Schet\" = 1 AND \"DATE_M\" >= '2024-01-01' AND \"DATE_M\" < '2025-01-01'");

double msSince(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

struct Run {
    double read = 0;
    double save = 0;
    double bareRead = 0;
    double bareSave = 0;
    int selected = 0;
    int written = 0;
};

Run runOnce(const QString &kept, const QString &folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString file = QStringLiteral("ledgora.sqlite");
    if (!QFile::copy(QDir(kept).filePath(file), QDir(folder).filePath(file)))
        throw std::runtime_error("the kept book could not be copied");
    TSQLM sqlm; // the data module's aggregate queries, as in the program
    TDM dm;
    openBook(dm, folder);
    db::Database &db = dm.database();
    QList<qint64> ids;
    {
        db::Statement list(db, QStringLiteral("SELECT \"ID_NOP_M\" ") + YearRows +
                                   QStringLiteral(" ORDER BY \"DATE_M\" DESC"));
        while (list.step())
            ids << list.int64(0);
    }
    Run r;
    r.selected = int(ids.size());
    QElapsedTimer timer;
    timer.start();
    editgroup::GroupSelection selection = editgroup::collectRows(dm, ids, ids.first());
    r.read = msSince(timer);
    editgroup::GroupEditState state = selection.state;
    state.values.imageType = 3;
    state.change(editgroup::GroupField::ImageType);
    timer.restart();
    r.written = editgroup::applyGroupEdit(dm, selection.ids, state).written;
    r.save = msSince(timer);

    timer.restart();
    {
        db::Statement read(db, QStringLiteral("SELECT \"ID_NOP_M\", \"IsMove\", \"id_PrvList\", \"Schet\", "
                                              "\"DATE_M\", \"CLIENT\", \"SysTag1\", \"ID_NOP\", \"IN\", "
                                              "\"OUT\", \"ImageType\", \"Valuta\" ") +
                                   YearRows);
        double checksum = 0;
        while (read.step())
            checksum += read.real(8);
        if (checksum == 42)
            std::printf(" ");
    }
    r.bareRead = msSince(timer);
    timer.restart();
    {
        db::Transaction transaction(db);
        db.exec(QStringLiteral("UPDATE \"NOpM\" SET \"ImageType\" = 4 WHERE \"ID_NOP_M\" IN (SELECT "
                               "\"ID_NOP_M\" ") +
                YearRows + QStringLiteral(")"));
        transaction.commit();
    }
    r.bareSave = msSince(timer);
    dm.disconnect();
    return r;
}

int run(QApplication &app, const QString &root)
{
    const QStringList arguments = app.arguments();
    const auto value = [&](const char *flag, int fallback) {
        const qsizetype at = arguments.indexOf(QString::fromLatin1(flag));
        return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1).toInt() : fallback;
    };
    const int runs = std::max(1, value("--runs", 3));
    const QString kept = keptBook(std::max(1000, value("--size", 1'000'000)), false);
    std::vector<double> read, save, bareRead, bareSave;
    Run last;
    for (int i = 0; i < runs; ++i) {
        last = runOnce(kept, QDir(root).filePath(QStringLiteral("copy")));
        read.push_back(last.read);
        save.push_back(last.save);
        bareRead.push_back(last.bareRead);
        bareSave.push_back(last.bareSave);
    }
    std::printf("group edit of %d operations (account 1, 2024), %d written:\n", last.selected, last.written);
    std::printf(
        "  read for the editor: median %.1f ms (min %.1f) %s target %.0f ms; bare read %.1f ms (x%.1f)\n",
        median(read), minimum(read), median(read) < ReadTargetMs ? "under" : "OVER", ReadTargetMs,
        median(bareRead), median(read) / std::max(0.1, median(bareRead)));
    std::printf("  save the mark: median %.1f ms (min %.1f) %s target %.0f ms; bare UPDATE %.1f ms (x%.1f)\n",
                median(save), minimum(save), median(save) < SaveTargetMs ? "under" : "OVER", SaveTargetMs,
                median(bareSave), median(save) / std::max(0.1, median(bareSave)));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return benchdata::runInOwnHome(argc, argv,
                                   [](QApplication &app, const QString &root) { return run(app, root); });
}
