#pragma once
// A small file system of its own, for tests of a full or a read-only disk: a
// tmpfs mounted on a temporary folder and unmounted when the object goes.
// Mounting needs the right to mount; where it is missing isMounted() answers
// false and the test skips.
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isMounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Mounts the same file system again, read-only or writable; its files stay.
    bool setReadOnly(bool readOnly);
    // Takes every free byte with a ballast file, so the next write fails for
    // want of space; release() gives the space back.
    void fill();
    void release();

private:
    QTemporaryDir m_dir;
    qint64 m_bytes;
    bool m_mounted = false;
};

} // namespace testsupport
