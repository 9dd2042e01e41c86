#pragma once
// The rules behind the main window's commands on the data folder as a whole,
// without widgets: the names of backup archives, which old automatic archives
// go, writing a backup that has been read back before it counts, checking and
// swapping in a restored database, and the four recent data folders.
//
// A backup archive (".ldg") is a zip holding one member, the database file
// "ledgora.sqlite", taken as a consistent snapshot through SQLite.
#include "ZipArchive.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>

class QTemporaryDir;

namespace ini {
class IniFile;
}
namespace db {
class Catalogue;
class Database;
class StepCopy;
} // namespace db

namespace dbfiles {

// A refusal or failure of a backup or restore, in words the user can read.
class FilesError : public std::runtime_error {
public:
    explicit FilesError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// ---------------------------------------------------------------- names

inline constexpr const char *ArchiveExtension = ".ldg";

// The name the save dialog proposes: `archiveFrom` (the text "архив от") +
// the date as yyyy-MM-dd + ".ldg", no folder.
QString manualArchiveName(const QString &archiveFrom, const QDate &day);

// <folder>/<prefix><separator><yyyy-MM-dd>.ldg, `separator` being the text
// "от" as the text table gives it. A second one on the same day replaces the
// first.
QString automaticArchivePath(const QString &folder, const QString &prefix, const QString &separator,
                             const QDate &day);

// True for a file name of the automatic pattern exactly: the prefix (never
// empty), the separator, a real date as yyyy-MM-dd and ".ldg". Manual
// archives and other files never match.
bool isAutomaticArchiveName(const QString &fileName, const QString &prefix, const QString &separator);

// ---------------------------------------------------------------- retention

// One archive of the listing: its file name and its time (creation when the
// file system keeps it, else the last change; local time).
struct AFileList {
    QString name;
    QDateTime time;
};

// 1 when `a` is older than `b` (it sorts after), -1 when newer, 0 when the
// times are equal: the listing runs newest first.
int CompareArchiveDates(const AFileList &a, const AFileList &b);

// The time of a file as the listing uses it; now when it cannot be read.
QDateTime GetArchiveFileDate(const QString &path);

// How many automatic archives stay: the settings row's "P6" when above 0,
// else 7.
int archivesToKeep(int p6);

// The automatic archives of `folder` (isAutomaticArchiveName), newest first;
// equal times order by name, the later name first.
QList<AFileList> listAutomaticArchives(const QString &folder, const QString &prefix,
                                       const QString &separator);

// Deletes, by exact name, every automatic archive of `folder` past the
// `keep` newest. Runs after a new archive has been written, so the new one is
// counted among them. Answers the names deleted. An empty prefix deletes
// nothing (the pattern would no longer tell our archives from the user's).
QStringList pruneAutomaticArchives(const QString &folder, const QString &prefix, const QString &separator,
                                   int keep);

// ---------------------------------------------------------------- backup

// Progress of a backup or restore, 0.0 to 1.0.
using Progress = std::function<void(double)>;
// Asked now and then by a long step that may run on a thread of its own:
// true stops it with Cancelled, leaving nothing half-written.
using CancelCheck = archive::CancelCheck;
using Cancelled = archive::Cancelled;

// Writes a backup of the open database to `archivePath`: a snapshot through
// SQLite into a temporary folder, checked (it opens, passes the quick
// check and holds the operations table), zipped under a temporary name, read
// back in full, and only then renamed over `archivePath`. An existing file of
// that name survives any failure. Throws FilesError. The database must not
// be inside a transaction.
void writeBackup(db::Database &database, const QString &archivePath, const Progress &progress = {});

// The same backup in two parts, so the window stays live while it runs:
//
//     BackupJob job(database, archive);      // throws FilesError
//     while (!job.copyStep()) ...            // the database's thread, window live between
//     job.finish(progress, cancelled);        // any thread: throws FilesError or Cancelled
//
// The snapshot is copied through the database's own connection a few pages
// at a time; the check, the zip and its read-back touch files only. Until
// finish() has renamed the archive into place nothing is left of the job
// once it is destroyed (the snapshot's folder, the archive's temporary
// file), and an existing archive of that name stays as it was.
class BackupJob {
public:
    BackupJob(db::Database &database, QString archivePath);
    ~BackupJob();
    BackupJob(const BackupJob &) = delete;
    BackupJob &operator=(const BackupJob &) = delete;

    bool copyStep();
    double copied() const;
    void finish(const Progress &progress = {}, const CancelCheck &cancelled = {});

private:
    const db::Catalogue &m_catalogue;
    QString m_archive;
    std::unique_ptr<QTemporaryDir> m_scratch;
    std::unique_ptr<db::StepCopy> m_copy;
};

// Removes what a backup killed half-way left in `folder`: its snapshot folder
// (".ledgora-backup-" and six characters) and the archive written under a
// temporary name (".<name>.ldg.part<n>", with the packer's own suffix),
// matched by these exact patterns and never through a link. Nothing else in
// the folder is touched. Call it only while no backup is being written there
// (the program runs once). Answers how many were removed.
int removeBackupLeftovers(const QString &folder);

// The folder a backup is being written to, noted in the settings file while
// it runs (an empty folder clears the note; the caller saves the file): a
// run killed half-way left a whole copy of the book there, and a folder the
// user chose in the save dialog is known nowhere else.
void noteBackupFolder(ini::IniFile &settings, const QString &folder);
// At a start: clears what a killed backup left in the noted folder
// (removeBackupLeftovers) and the note. Answers how many were removed.
int removeNotedBackupLeftovers(ini::IniFile &settings);

// ---------------------------------------------------------------- restore

// Checks a database file before it may replace the data: it opens, passes
// the integrity check, holds the operations table, and no table of it has
// more fields than our layout gives (a newer program wrote it). Throws
// FilesError saying which. Full runs SQLite's integrity check (indexes
// against their tables too), Quick its quick check.
// With `cancelled`, the check stops with Cancelled once it answers true.
enum class CheckDepth { Full, Quick };
void checkDatabaseFile(const QString &file, const db::Catalogue &catalogue,
                       CheckDepth depth = CheckDepth::Full, const CancelCheck &cancelled = {});

// A restore in two steps, so the data stays in use until the archive has
// checked out:
//
//     RestoreJob job(archive, folder, catalogue);
//     job.prepare();          // throws FilesError or Cancelled; the folder is unchanged
//     ... close the database ...
//     job.commit();           // throws FilesError; the old file is back
//
// prepare() unpacks only "ledgora.sqlite" (hostile members refuse the whole
// archive) into the program's own staging folder inside the data folder and
// checks it. commit() swaps it in by one rename, keeping the old file under
// a second name until the new one is in place; at every moment the folder
// holds a whole database, the old or the new. Nothing else in the folder is
// touched; the staging folder goes when the job ends.
class RestoreJob {
public:
    RestoreJob(QString archivePath, QString dataFolder, const db::Catalogue &catalogue);
    ~RestoreJob();
    RestoreJob(const RestoreJob &) = delete;
    RestoreJob &operator=(const RestoreJob &) = delete;

    // Touches files only (no connection of the program): it may run on a
    // thread of its own.
    void prepare(const Progress &progress = {}, const CancelCheck &cancelled = {});
    // swapIn() and discardPrevious() at once.
    void commit();
    // The restored file takes the data file's name; the replaced one stays
    // under previousFileName() until discardPrevious() or putBack(): a book
    // that does not open after the swap can be put back. Throws FilesError.
    void swapIn();
    void putBack();
    void discardPrevious();
    // Takes the kept book of an earlier, interrupted restore as this job's
    // own, so that putBack() returns it.
    void adoptPrevious();
    // The settings row's "Password" of the unpacked book, after prepare():
    // the restored book is guarded by its own password, which is asked
    // before it takes the place of the data. Throws FilesError.
    QString stagedPassword() const;

    // Gives a file a second name (::link). A data folder on a drive without
    // hard links (FAT, exFAT, some network shares) refuses it; the replaced
    // file is then kept as a copy. Replaceable so that such a drive can be
    // tried anywhere.
    static int (*hardLink)(const char *existing, const char *second);

    // The names the program keeps in a data folder during a restore.
    static QString stagingFolderName() { return QStringLiteral(".ledgora-restore"); }
    static QString previousFileName() { return QStringLiteral("ledgora.sqlite.before-restore"); }

private:
    void removeStaging();
    void settleHotJournal();

    QString m_archive;
    QString m_folder;
    const db::Catalogue &m_catalogue;
    QString m_staged;
    bool m_hadPrevious = false;
};

// What a restore killed during its swap left in a data folder: the book it
// replaced, under RestoreJob::previousFileName().
enum class RestoreLeftover {
    None,     // nothing (or a link, which is not ours)
    SameBook, // a second name of the data file itself: the swap never happened
    OldBook,  // the replaced book beside the restored one
};
RestoreLeftover findRestoreLeftover(const QString &folder);
// Puts the kept book back in place of the data file (the folder is not
// connected). Throws FilesError; the folder is then as it was.
void putBackRestoreLeftover(const QString &folder, const db::Catalogue &catalogue);
// Removes the kept book; answers false when it could not be removed.
bool removeRestoreLeftover(const QString &folder);
// "В папке данных осталась прежняя база данных ..." with its size and time.
QString restoreLeftoverQuestion(const QString &folder);

// ---------------------------------------------------------------- rates command

// The caption of the rates-today command for the settings row's
// "BankCheck": the Central Bank of Russia for 0, the National Bank of
// Moldova otherwise.
QString ratesCommandCaption(int bankCheck);

// ---------------------------------------------------------------- recent folders

inline constexpr int RecentCount = 4;

// Two folder texts name the same folder: compared as canonical paths when
// they exist, else as cleaned absolute paths; a trailing separator does not
// count.
bool sameFolder(const QString &a, const QString &b);

// The recent list (`entries`, padded to four) after switching to `folder`
// from `previous`: unchanged when `folder` is already there; with none
// filled, entry 1 = previous and entry 2 = folder; else the folder goes after
// the highest filled entry; with all four filled the oldest drops out.
QStringList UpdateRecentBases(QStringList entries, const QString &folder, const QString &previous);

} // namespace dbfiles
