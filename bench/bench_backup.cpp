// The backup of a data folder of 1,000,000 operations (and of 100,000),
// beside "zip -6" of the same database file: the whole backup as the command
// runs it (snapshot through SQLite, its integrity check, the zip written and
// read back), then its parts one by one. The database is open, as it is when
// the program makes its backups. Target: at most the time of zip -6.
//
// Flags: --runs N (backups per size, default 3), --only N (one size),
// --book FILE (back up a copy of this book instead of generating one; with
// --only, e.g. the book bench_bookscale keeps in the temporary folder).
#include "DatabaseFilesRules.h"
#include "HeapPages.h"
#include "JournalBenchData.h"
#include "SchemaCatalogue.h"
#include "Servis.h"
#include "ZipArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace benchdata;

namespace {

constexpr double TargetRatio = 1.0;

double msSince(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// What the runs of one size measured, one entry per run.
struct BackupTimes {
    QList<double> zipTimes, backupTimes, snapshotTimes, checkTimes, zipWriteTimes, packTimes, longestSteps;
};

// Generates the book (or copies the given one) into the folder's database file.
bool prepareBook(const QString &folder, const QString &file, int operations, const QString &book)
{
    JournalShape shape;
    shape.operations = operations;
    shape.first = QDate(2006, 1, 1);
    shape.last = QDate(2025, 12, 31);
    if (book.isEmpty()) {
        const Generated generated = generateJournal(folder, shape);
        std::printf("%d operations: database %.1f MB (generated in %.1f s)\n", generated.operations,
                    QFileInfo(file).size() / 1e6, generated.seconds);
    } else {
        if (!QFile::copy(book, file)) {
            std::printf("cannot copy %s\n", qPrintable(book));
            return false;
        }
        std::printf("%s: database %.1f MB\n", qPrintable(book), QFileInfo(file).size() / 1e6);
    }
    return true;
}

void timeZip(const QTemporaryDir &dir, const QString &zipProgram, const QString &file, BackupTimes &times)
{
    const QString target = dir.filePath(QStringLiteral("plain.zip"));
    QFile::remove(target);
    QElapsedTimer timer;
    timer.start();
    // The file is read while our connection holds it; zip only reads.
    QProcess::execute(zipProgram,
                      {QStringLiteral("-6"), QStringLiteral("-q"), QStringLiteral("-j"), target, file});
    times.zipTimes << msSince(timer);
}

void timeBackupParts(const QTemporaryDir &dir, db::Database &database, BackupTimes &times)
{
    const QString archive = dir.filePath(QStringLiteral("backup.ldg"));
    QElapsedTimer timer;
    timer.start();
    dbfiles::writeBackup(database, archive);
    times.backupTimes << msSince(timer);

    const QString snapshot = dir.filePath(QStringLiteral("snapshot.sqlite"));
    timer.restart();
    {
        // As the command copies it: a step at a time on the window's
        // thread; the longest step is how long the window waits at most.
        db::StepCopy copy(database, snapshot);
        QElapsedTimer step;
        double longest = 0;
        for (bool done = false; !done;) {
            step.restart();
            done = copy.step(256);
            longest = std::max(longest, msSince(step));
        }
        times.longestSteps << longest;
    }
    times.snapshotTimes << msSince(timer);
    timer.restart();
    dbfiles::checkDatabaseFile(snapshot, datastore::dataFolderCatalogue(), dbfiles::CheckDepth::Quick);
    times.checkTimes << msSince(timer);
    timer.restart();
    // The write reports up to 0.9 while it packs; the read-back follows.
    double packed = 0;
    archive::writeZip(dir.filePath(QStringLiteral("parts.ldg")),
                      {{QStringLiteral("ledgora.sqlite"), snapshot}}, [&](double fraction) {
                          if (fraction >= 0.9 && packed == 0)
                              packed = msSince(timer);
                      });
    times.zipWriteTimes << msSince(timer);
    times.packTimes << packed;
    QFile::remove(snapshot);
}

void printTimes(const BackupTimes &times, const QString &zipProgram, const QTemporaryDir &dir)
{
    const double zipMs = median(times.zipTimes);
    const double backupMs = median(times.backupTimes);
    std::printf("  zip -6 of the file:        %9.0f ms%s\n", zipMs,
                zipProgram.isEmpty() ? " (zip not found)" : "");
    std::printf("  backup (whole command):    %9.0f ms", backupMs);
    if (zipMs > 0)
        std::printf("  = %.2fx zip -6 (target <= %.1fx) %s", backupMs / zipMs, TargetRatio,
                    backupMs / zipMs <= TargetRatio ? "met" : "MISSED");
    std::printf("\n    snapshot (page copy):    %9.0f ms, its longest step on the window's thread %.1f ms\n",
                median(times.snapshotTimes), median(times.longestSteps));
    std::printf("    quick check:             %9.0f ms\n", median(times.checkTimes));
    std::printf("    zip written, read back:  %9.0f ms (packed in %.0f ms)\n", median(times.zipWriteTimes),
                median(times.packTimes));
    std::printf("  archive %.1f MB\n", QFileInfo(dir.filePath(QStringLiteral("backup.ldg"))).size() / 1e6);
}

void benchSize(int operations, int runs, const QString &book)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(QStringLiteral("ledgora.sqlite"));
    if (!prepareBook(folder, file, operations, book))
        return;

    BackupTimes times;
    const QString zipProgram = QStandardPaths::findExecutable(QStringLiteral("zip"));
    db::Database database(folder, datastore::dataFolderCatalogue());
    for (int run = 0; run < runs; ++run) {
        if (!zipProgram.isEmpty())
            timeZip(dir, zipProgram, file, times);
        timeBackupParts(dir, database, times);
    }
    printTimes(times, zipProgram, dir);
}

} // namespace

int main(int argc, char **argv)
{
    heappages::restartWithHugePages(argv);
    PinLocalTimeZone();
    KeepLargeBlocksForReuse();
    QCoreApplication app(argc, argv);
    int runs = 3;
    int only = 0;
    QString book;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--runs"))
            runs = std::max(1, args.at(i + 1).toInt());
        if (args.at(i) == QLatin1String("--only"))
            only = args.at(i + 1).toInt();
        if (args.at(i) == QLatin1String("--book"))
            book = args.at(i + 1);
    }
    for (const int size : {100'000, 1'000'000}) {
        if (only == 0 || only == size)
            benchSize(size, runs, only == size ? book : QString());
    }
    return 0;
}
