/*
 * Replaces files by writing a temporary sibling, syncing it and renaming it over the old name. The
 * constructor resolves the target and opens the temporary, QIODevice::write() reaches the
 * descriptor through writeData(), and commit() must come last, because destroying an uncommitted
 * object unlinks the temporary. m_fd and m_temporary record what is still owned: at -1 and empty,
 * discard() has nothing to close or unlink. A write error stays in m_error until commit() turns it
 * into an exception. replaceWith() runs the same sync and rename for a file that is already
 * written.
 */
#include "SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace safefile {

namespace {

QString bracketed(const QString &path)
{
    return QStringLiteral("[") + QDir::toNativeSeparators(path) + QStringLiteral("]");
}

// Where a write to `path` lands: the file a link leads to, so that the link
// the user made stays a link.
QString resolvedTarget(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString canonical = info.canonicalFilePath();
        // canonicalFilePath() is empty when the link leads to nothing that exists; the path the
        // link names is used then.
        if (!canonical.isEmpty())
            return canonical;
        return info.symLinkTarget();
    }
    return info.absoluteFilePath();
}

// Calls close() even after a failed sync, so the caller must not use fd again. `error` is written
// only on failure and keeps the first one.
bool syncAndClose(int fd, int &error)
{
    bool done = true;
    // A file system without a disk behind it (a pipe, some network shares)
    // refuses fsync with EINVAL: nothing to force there.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        error = errno;
        done = false;
    }
    if (::close(fd) != 0 && done) {
        error = errno;
        done = false;
    }
    return done;
}

// A rename is durable once the folder that holds the names is synced; a
// folder that refuses it has nothing to lose.
void syncFolder(const QString &file)
{
    // Nothing is reported from here: the rename has already happened, so an exception would
    // wrongly tell the user that the old file was kept.
    const int fd = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

QString reasonText(int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("на диске нет свободного места");
#ifdef EDQUOT
    case EDQUOT:
        return QStringLiteral("исчерпана дисковая квота");
#endif
    case EFBIG:
        return QStringLiteral("превышен допустимый размер файла");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав на запись");
    case EROFS:
        return QStringLiteral("диск доступен только для чтения");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("папка не найдена");
    case EISDIR:
        return QStringLiteral("на месте файла находится папка");
    case EIO:
        return QStringLiteral("ошибка чтения или записи на диске");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("открыто слишком много файлов");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя файла");
    default:
        return QStringLiteral("системная ошибка %1").arg(error);
    }
}

QString failureText(const QString &path, int error, bool oldFileKept)
{
    QString text = QStringLiteral("Не удалось записать файл\n") + bracketed(path) + QStringLiteral(":\n") +
                   reasonText(error) + QLatin1Char('.');
    // A first write that fails has no earlier file to mention, hence the check.
    if (oldFileKept && QFileInfo::exists(path))
        text += QStringLiteral("\nПрежний файл оставлен без изменений.");
    return text;
}

SafeFile::SafeFile(QString target) : m_shown(std::move(target))
{
    m_target = resolvedTarget(m_shown);
    const QByteArray base = QFile::encodeName(m_target);
    // A fresh name of ours beside the target; the mode the process gives new
    // files, or the old file's own.
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        const QString suffix = QString::number(QRandomGenerator::global()->generate() % 0x1000000u, 16);
        m_temporary = m_target + QStringLiteral(".tmp") + suffix;
        // O_EXCL makes a taken name fail with EEXIST instead of opening that file. Only this error
        // leads to another name.
        m_fd =
            ::open(QFile::encodeName(m_temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        const int error = errno;
        m_temporary.clear();
        throw FileWriteError(failureText(m_shown, error));
    }
    struct stat old {};
    // The umask narrows the 0666 above but not fchmod(), so an old mode such as 0664 is requested
    // in full.
    if (::stat(base.constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(m_fd, old.st_mode & 07777);
    // The base device must be open too, or write() would refuse the data before reaching
    // writeData().
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

SafeFile::~SafeFile()
{
    discard();
}

void SafeFile::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.isEmpty())
        ::unlink(QFile::encodeName(m_temporary).constData());
    m_temporary.clear();
    if (isOpen())
        QIODevice::close();
}

void SafeFile::fail(int error)
{
    // `error` is a copy, so the close and unlink in discard() cannot change the reported reason
    // through errno.
    discard();
    throw FileWriteError(failureText(m_shown, error));
}

qint64 SafeFile::readData(char *, qint64)
{
    return -1;
}

qint64 SafeFile::writeData(const char *data, qint64 size)
{
    // After a failure nothing more is written, so later bytes cannot land behind a gap.
    if (m_error != 0 || m_fd < 0)
        return -1;
    qint64 written = 0;
    while (written < size) {
        // write() may take less than asked: if 4 of 10 bytes go, the next call starts at data + 4
        // with 6 left.
        const ssize_t step = ::write(m_fd, data + written, size_t(size - written));
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0) {
            // write() answers 0 for no room on some file systems.
            m_error = step < 0 ? errno : ENOSPC;
            setErrorString(reasonText(m_error));
            return -1;
        }
        written += step;
    }
    return written;
}

void SafeFile::commit()
{
    if (m_fd < 0)
        throw FileWriteError(failureText(m_shown, m_error != 0 ? m_error : EBADF));
    if (m_error != 0)
        fail(m_error);
    int error = 0;
    // The descriptor leaves the object before it is closed, so discard() inside fail() cannot
    // close the same number twice.
    const int fd = std::exchange(m_fd, -1);
    if (!syncAndClose(fd, error))
        fail(error);
    // The sync has to come first: otherwise a crash could leave the target name on data that never
    // reached the disk.
    if (std::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_target).constData()) != 0)
        fail(errno);
    m_temporary.clear();
    QIODevice::close();
    syncFolder(m_target);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    SafeFile file(path);
    // The result may go unread, since a failed write sets m_error and commit() throws on it.
    file.write(bytes);
    file.commit();
}

void replaceWith(const QString &temporary, const QString &target)
{
    const QByteArray from = QFile::encodeName(temporary);
    int error = 0;
    // Read-only is enough, as the descriptor serves only to sync what is already written.
    const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    bool done = fd >= 0;
    if (!done)
        error = errno;
    else
        done = syncAndClose(fd, error);
    if (done && std::rename(from.constData(), QFile::encodeName(resolvedTarget(target)).constData()) != 0) {
        error = errno;
        done = false;
    }
    if (!done) {
        ::unlink(from.constData());
        throw FileWriteError(failureText(target, error));
    }
    syncFolder(target);
}

} // namespace safefile
