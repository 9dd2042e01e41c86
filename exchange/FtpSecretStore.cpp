/*
 * Keeps secrets in the desktop's keychain behind one process-wide store object, created on first
 * use unless another was put in its place. Reading and writing each build a keychain job and wait
 * for it in a local event loop. Once an answer suggests that no store is there, later calls return
 * at once without asking.
 */
#include "FtpSecretStore.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace {

const QString Service = QStringLiteral("Ledgora FTP");

std::unique_ptr<FtpSecretStore> &current()
{
    static std::unique_ptr<FtpSecretStore> store;
    return store;
}

// Runs a job to its end; its answer comes through the event loop.
QKeychain::Error runJob(QKeychain::Job &job)
{
    // The job is a local of the caller, and its error and text are read after it has finished, so
    // it must not delete itself.
    job.setAutoDelete(false);
    // A store that is not there must not be replaced by a file in the clear.
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return job.error();
}

// OtherError counts as missing too, while "entry not found" does not and leaves the store in use.
bool storeMissing(QKeychain::Error error)
{
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented ||
           error == QKeychain::OtherError;
}

} // namespace

FtpSecretStore &FtpSecretStore::instance()
{
    if (!current())
        current() = std::make_unique<KeychainSecretStore>();
    return *current();
}

void FtpSecretStore::replace(std::unique_ptr<FtpSecretStore> store)
{
    current() = std::move(store);
}

std::optional<QString> KeychainSecretStore::read(const QString &key)
{
    if (m_unavailable)
        return std::nullopt;
    QKeychain::ReadPasswordJob job(Service);
    job.setKey(key);
    const QKeychain::Error error = runJob(job);
    if (error == QKeychain::NoError)
        return job.textData();
    if (storeMissing(error))
        m_unavailable = true;
    return std::nullopt;
}

bool KeychainSecretStore::write(const QString &key, const QString &secret)
{
    if (m_unavailable)
        return false;
    QKeychain::WritePasswordJob job(Service);
    job.setKey(key);
    job.setTextData(secret);
    const QKeychain::Error error = runJob(job);
    if (storeMissing(error))
        m_unavailable = true;
    return error == QKeychain::NoError;
}
