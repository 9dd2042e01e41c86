#pragma once
// One running program per home: the first instance holds a lock file in the
// home and listens for a nudge; a second one nudges it (the first brings its
// window to the front) and then steps back.
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString &home, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this is the only instance. Otherwise the running one has
    // been asked to show itself.
    bool isFirst() const { return m_first; }
    // Not first because the lock file could not be written at all (a full
    // disk, no write rights), not because another copy runs.
    bool lockUnwritable() const { return m_lockUnwritable; }
    QString lockFilePath() const;

Q_SIGNALS:
    // Another start was attempted: bring the main window to the front.
    void activationRequested();

private:
    QString serverName() const;

    QString m_home;
    bool m_first = false;
    bool m_lockUnwritable = false;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
