#include "SingleInstance.h"
#include "LockFileTakeover.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

SingleInstance::SingleInstance(const QString &home, QObject *parent) : QObject(parent), m_home(home)
{
    m_lock = std::make_unique<QLockFile>(QDir(home).filePath(QStringLiteral(".ledgora-instance.lock")));
    m_first = db::tryLockOrTakeOver(*m_lock);
    // No other copy holds the lock: the file could not be written (a full
    // disk, a folder without write rights), and nobody is there to nudge.
    m_lockUnwritable = !m_first && m_lock->error() != QLockFile::LockFailedError;
    if (m_lockUnwritable)
        return;
    if (!m_first) {
        QLocalSocket socket;
        socket.connectToServer(serverName());
        if (socket.waitForConnected(1000)) {
            socket.write("activate\n");
            socket.waitForBytesWritten(1000);
        }
        return;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(serverName()); // a socket left by a crashed run
    m_server->listen(serverName());
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            Q_EMIT activationRequested();
        }
    });
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockFilePath() const
{
    return m_lock->fileName();
}

QString SingleInstance::serverName() const
{
    const QByteArray hash =
        QCryptographicHash::hash(QDir(m_home).absolutePath().toUtf8(), QCryptographicHash::Sha1);
    return QStringLiteral("ledgora-") + QString::fromLatin1(hash.toHex().left(16));
}
