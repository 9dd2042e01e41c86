#pragma once
// Zip archives of backups, exchange files and skins, over libzip.
//
// Archives hold flat files only: each member is stored under a bare file name.
// Every archive we read is treated as hostile: extraction takes only the names
// the caller expects, builds every output path from those names (never from
// the member's own name), refuses the whole archive when any member is unsafe,
// and unpacks into a staging folder that replaces the target files only after
// everything has been read and checked. A refused or failed extraction leaves
// the target folder exactly as it was.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace archive {

class ZipError : public std::runtime_error {
public:
    explicit ZipError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Thrown when the caller asked a write or an extraction to stop: what it
// had written so far is gone.
class Cancelled : public std::exception {
public:
    const char *what() const noexcept override { return "cancelled"; }
};

// Asked between chunks of a write or an extraction, from the thread doing
// it: true stops it (Cancelled).
using CancelCheck = std::function<bool()>;

// Called with the share of the work done, from 0.0 to 1.0, rising; the last
// call is 1.0. It runs on the calling thread, in the middle of the operation.
using ProgressCallback = std::function<void(double fraction)>;

// One file to store: the bare name it gets in the archive and the file it is
// read from.
struct ZipSource {
    QString nameInArchive;
    QString sourcePath;
};

// Writes a new archive (deflate, level 6) holding the given
// files; each member is one deflate stream compressed in blocks on several
// threads (see DeflateBlocks.h), an ordinary zip to every reader. The archive is built under a temporary name
// beside the target, read back in full (every member's checksum), and only then renamed over archivePath, so
// an existing file of that name survives any failure. Throws ZipError: empty list, a name that is not a bare
// file name, two names that differ only in case, a missing source, or any write failure; throws Cancelled
// when `cancelled` answered true (the temporary file is gone too).
void writeZip(const QString &archivePath, const QList<ZipSource> &files,
              const ProgressCallback &progress = {}, const CancelCheck &cancelled = {});

struct ZipEntry {
    QString name; // as stored (UTF-8, or guessed from the legacy code page)
    qint64 size = 0;
    qint64 compressedSize = 0;
    QDateTime modified;
    bool isDirectory = false;
    bool isSymlink = false;
    bool isEncrypted = false;
};

// The members of an archive, in archive order. Throws ZipError when the file
// is missing, unreadable or not a consistent zip archive.
QList<ZipEntry> listZip(const QString &archivePath);

struct ExtractOptions {
    // The bare file names to take out of the archive, matched against the
    // members without regard to case. The output file gets this spelling.
    QStringList expectedNames;
    // Names (a subset of expectedNames) without which the archive is refused.
    QStringList requiredNames;
    // Caps on one extracted member and on all extracted members together.
    // Callers set what fits the file they expect; these fit none of ours
    // badly.
    qint64 maxEntrySize = qint64(512) << 20;
    qint64 maxTotalSize = qint64(512) << 20;
    // Cap on how many times larger than stored a member may unpack. Deflate
    // reaches about 1000 on runs of zeros (the stuff of zip bombs); the files
    // we pack stay far below 100. Members unpacking to no more than
    // RatioExemptSize are not held to it: a small, mostly empty database
    // may well compress better.
    double maxRatio = 100.0;
    static constexpr qint64 RatioExemptSize = qint64(8) << 20;
    // When true, expected names that the archive does not hold are removed
    // from the target too, so the target ends up with exactly the archive's
    // set (nothing else in the folder is touched). When false they stay.
    bool removeStaleExpected = false;
    // When true, a member with an unsafe name ("..", absolute, a drive) or a
    // link is left out like any unexpected member instead of refusing the
    // archive: for archives where one bad member must not spoil the rest
    // (skins). Output paths come from the expected names either way.
    bool skipUnsafeMembers = false;
    // Runs on the staging folder once every member is unpacked and before the
    // target is touched; it throws to refuse the archive.
    std::function<void(const QString &stagingFolder)> verify;
    ProgressCallback progress;
    // Asked between chunks: true stops the extraction (Cancelled), the
    // target untouched.
    CancelCheck cancelled;
};

struct ExtractResult {
    QStringList extracted; // expected names written into the target
    QStringList removed;   // stale expected names removed from the target
    QStringList skipped;   // archive members that were not expected (left out)
};

// Unpacks the expected members of archivePath into targetFolder (which must
// exist), replacing files of the same names (compared without regard to case).
// Refuses the whole archive, with a ZipError naming the member, when any
// member has "..", an absolute name or a drive, is a symbolic link (unless
// skipUnsafeMembers), when an
// expected name occurs twice, when an extracted member is encrypted, larger
// than the caps, unpacks beyond the ratio cap or fails its checksum, or when a
// required name is missing.
ExtractResult extractZip(const QString &archivePath, const QString &targetFolder,
                         const ExtractOptions &options);

// Whether one member breaks the caps of `options` (its size, its ratio to
// what is stored, and the total with the `totalBefore` bytes of the members
// taken before it): the refusal's words, or an empty text when it fits. Every
// reader of archives holds members to it, whether it unpacks to disk or not.
QString limitBreach(const QString &name, qint64 size, qint64 compressedSize, qint64 totalBefore,
                    const ExtractOptions &options);

// Removes the staging folders that an extraction into `folder` left behind
// when the process was killed during it (hidden folders named ".unzip-"
// followed by six characters, never a link). Call it only while nothing can
// be extracting there. Answers how many were removed.
int removeLeftoverStaging(const QString &folder);

// True for a bare file name that is safe to store or to extract: not empty,
// not "." or "..", no slash, backslash, colon or control character.
bool isFlatFileName(const QString &name);

} // namespace archive
