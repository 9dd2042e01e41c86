#pragma once
// A temporary home folder for one test: sets LEDGORA_HOME for its lifetime and
// restores the previous value afterwards.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class TestHome {
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome &) = delete;
    TestHome &operator=(const TestHome &) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

// The source tree's resources/ folder (shipped files), for tests that read them.
QString sourceResources();

} // namespace testsupport
