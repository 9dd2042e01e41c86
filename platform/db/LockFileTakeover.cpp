#include "LockFileTakeover.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLockFile>

namespace db {

namespace {

// Between creating its lock file and locking it, a starting owner holds it
// for a moment without the kernel's lock; a file younger than this may be
// such a one and is left alone.
constexpr qint64 UnreadableLockGraceMs = 2000;

} // namespace

bool tryLockOrTakeOver(QLockFile &lock)
{
    lock.setStaleLockTime(0);
    if (lock.tryLock(0))
        return true;
    if (lock.error() != QLockFile::LockFailedError)
        return false;
    qint64 pid = 0;
    QString host;
    QString application;
    // A readable lock whose process has gone Qt has already removed above;
    // one it kept belongs to a live process (or another machine).
    if (lock.getLockInfo(&pid, &host, &application))
        return false;
    const QDateTime written = QFileInfo(lock.fileName()).lastModified();
    const qint64 age =
        written.isValid() ? written.msecsTo(QDateTime::currentDateTime()) : UnreadableLockGraceMs;
    if (age >= 0 && age < UnreadableLockGraceMs)
        return false;
    // A live owner holds the kernel's lock on the file, and then this refuses.
    if (!lock.removeStaleLockFile())
        return false;
    return lock.tryLock(0);
}

} // namespace db
