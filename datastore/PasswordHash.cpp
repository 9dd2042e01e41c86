/*
 * Turns a password into a salted Argon2id text for storage and checks a password against such a
 * text. The text is the prefix, the salt and the digest, the last two in unpadded Base64 with a
 * '$' between them. Checking derives a digest again from the salt read back and compares the two.
 * An empty password is stored as empty text, which only an empty password matches.
 */
#include "PasswordHash.h"

#include <QByteArray>
#include <QList>
#include <sodium.h>
#include <stdexcept>

namespace PasswordHash {

namespace {

constexpr int kSaltBytes = crypto_pwhash_SALTBYTES; // 16
constexpr int kHashBytes = 16;
const char kPrefix[] = "$a2$";

void ensureSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}

// The cost limits and algorithm are not written into the stored text, so changing them here makes
// every existing hash fail to verify.
QByteArray derive(const QByteArray &password, const QByteArray &salt)
{
    QByteArray out(kHashBytes, '\0');
    if (crypto_pwhash(reinterpret_cast<unsigned char *>(out.data()), kHashBytes, password.constData(),
                      quint64(password.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                      crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("out of memory while hashing the password");
    return out;
}

QByteArray encode(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals);
}

} // namespace

QString hash(const QString &password)
{
    if (password.isEmpty())
        return {};
    ensureSodium();
    // A fresh salt each time gives the same password a different text on every call.
    QByteArray salt(kSaltBytes, '\0');
    randombytes_buf(salt.data(), size_t(salt.size()));
    const QByteArray digest = derive(password.toUtf8(), salt);
    return QString::fromLatin1(QByteArray(kPrefix) + encode(salt) + '$' + encode(digest));
}

bool isNone(const QString &stored)
{
    return stored.trimmed().isEmpty();
}

bool verify(const QString &password, const QString &stored)
{
    if (isNone(stored))
        return password.isEmpty();
    const QByteArray text = stored.trimmed().toLatin1();
    if (!text.startsWith(kPrefix))
        return false;
    // sizeof counts the closing null, so 5 - 1 = 4 characters of prefix are skipped; Base64 has no
    // '$', so exactly two parts remain.
    const QList<QByteArray> parts = text.mid(int(sizeof(kPrefix)) - 1).split('$');
    if (parts.size() != 2)
        return false;
    const QByteArray salt =
        QByteArray::fromBase64(parts[0], QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals);
    const QByteArray expected =
        QByteArray::fromBase64(parts[1], QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals);
    if (salt.size() != kSaltBytes || expected.size() != kHashBytes)
        return false;
    ensureSodium();
    const QByteArray actual = derive(password.toUtf8(), salt);
    // Compares in constant time, wherever the first difference lies.
    return sodium_memcmp(actual.constData(), expected.constData(), size_t(kHashBytes)) == 0;
}

} // namespace PasswordHash
