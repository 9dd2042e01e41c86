#pragma once
// The rules of the FTP upload dialog without its widgets: which fields count
// as missing, the texts it shows while sending, and the remote name it
// proposes.
#include <QString>

namespace ftprules {

// A text that sorts before "." (an empty one, one that starts with a blank
// or a sign such as "-") counts as not filled in.
bool isMissing(const QString &text);

// The message for the first missing field of host, user and remote name, in
// that order; "" when all three are there.
QString missingFieldMessage(const QString &host, const QString &user, const QString &remoteName);

// The text without trailing "/" or "\" (a host or folder typed with one).
QString withoutTrailingDelimiter(QString text);

// The remote name when the dialog opens: the remembered one while
// "Сохранять имя файла" is ticked or the archive does not exist, else the
// archive's own file name.
QString proposedRemoteName(bool keepRememberedName, const QString &remembered, const QString &archivePath);

// "N bytes из M", and the share sent as a whole percent (cut, 0 to 100).
QString bytesText(qint64 sent, qint64 total);
int percentSent(qint64 sent, qint64 total);

// The key the password is kept under in the desktop's secret store.
QString secretKey(const QString &host, int port, const QString &user);

} // namespace ftprules
