/*
 * Backs a test disk with a tmpfs whose size cap sets when space runs out. The constructor keeps
 * the mount's result in m_mounted, which decides whether remounting and unmounting are tried.
 * Filling and releasing share only the ballast file's name.
 */
#include "SmallDisk.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <sys/mount.h>

namespace testsupport {

namespace {

const char *ballastName = "ballast";

QByteArray sizeOption(qint64 bytes)
{
    return "size=" + QByteArray::number(bytes);
}

} // namespace

SmallDisk::SmallDisk(qint64 bytes) : m_bytes(bytes)
{
    const QByteArray options = sizeOption(m_bytes);
    m_mounted = m_dir.isValid() && ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0,
                                           options.constData()) == 0;
}

SmallDisk::~SmallDisk()
{
    // Runs before m_dir is destroyed, so the folder is no mount point when it is removed;
    // MNT_DETACH detaches even while a file is open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

bool SmallDisk::setReadOnly(bool readOnly)
{
    if (!m_mounted)
        return false;
    const QByteArray options = sizeOption(m_bytes);
    return ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs",
                   MS_REMOUNT | (readOnly ? MS_RDONLY : 0), options.constData()) == 0;
}

void SmallDisk::fill()
{
    QFile ballast(QDir(m_dir.path()).filePath(QLatin1String(ballastName)));
    if (!ballast.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QByteArray block(4096, 'x');
    // Small blocks at the end, so not even one page of the book fits.
    while (ballast.write(block) == block.size() && ballast.flush()) {
    }
    const QByteArray byte(1, 'x');
    // Each flush() pushes QFile's buffer out, where lack of space shows.
    while (ballast.write(byte) == 1 && ballast.flush()) {
    }
}

void SmallDisk::release()
{
    QFile::remove(QDir(m_dir.path()).filePath(QLatin1String(ballastName)));
}

} // namespace testsupport
