#pragma once
// The database's access password as it is stored in the settings row's
// "Password" field: "$a2$" + salt + "$" + Argon2id hash (base64, 49
// characters), or an empty text for "no password". The password guards the
// program, not the file.
#include <QString>

namespace PasswordHash {

// A new salted hash of the password; an empty password gives "" (none).
QString hash(const QString &password);
// True when the password matches the stored text. An empty stored text
// matches only the empty password.
bool verify(const QString &password, const QString &stored);
// True when the stored text means "no password".
bool isNone(const QString &stored);

} // namespace PasswordHash
