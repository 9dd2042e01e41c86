#pragma once
// Where the FTP dialog keeps the password: the desktop's secret store
// (Secret Service or KWallet, through QtKeychain), never the ini file. Where
// no store answers, nothing is kept and the password is asked for each time.
#include <QString>
#include <memory>
#include <optional>

class FtpSecretStore {
public:
    virtual ~FtpSecretStore() = default;
    // The kept secret; nothing when none is kept or no store answers.
    virtual std::optional<QString> read(const QString &key) = 0;
    // Answers whether the secret is now kept.
    virtual bool write(const QString &key, const QString &secret) = 0;
    // False once the store was found missing: nothing can be kept this run.
    virtual bool available() const { return true; }

    // The store of this run: the desktop's, unless replaced (tests).
    static FtpSecretStore &instance();
    static void replace(std::unique_ptr<FtpSecretStore> store);
};

// The desktop's store through QtKeychain. Each call waits for the store's
// answer; after one "no store available" it is not asked again this run.
class KeychainSecretStore : public FtpSecretStore {
public:
    std::optional<QString> read(const QString &key) override;
    bool write(const QString &key, const QString &secret) override;
    bool available() const override { return !m_unavailable; }

private:
    bool m_unavailable = false;
};
