/*
 * Free functions without stored state for an FTP upload: one test for a missing text serves the
 * three required fields in turn, and the others build the remote name, the progress figures and
 * the password's key from their arguments, the name after a look at the disk.
 */
#include "ToFTPRules.h"

#include <QFileInfo>

#include <algorithm>

namespace ftprules {

bool isMissing(const QString &text)
{
    // The comparison goes by character code, so "-host" and " host" are missing while "." itself
    // passes.
    return text < QLatin1String(".");
}

QString missingFieldMessage(const QString &host, const QString &user, const QString &remoteName)
{
    if (isMissing(host))
        return QStringLiteral("Host не определен!");
    if (isMissing(user))
        return QStringLiteral("User ID не определен!");
    if (isMissing(remoteName))
        return QStringLiteral("Имя файла архива не определено!");
    return {};
}

QString withoutTrailingDelimiter(QString text)
{
    while (text.endsWith(QLatin1Char('/')) || text.endsWith(QLatin1Char('\\')))
        text.chop(1);
    return text;
}

QString proposedRemoteName(bool keepRememberedName, const QString &remembered, const QString &archivePath)
{
    if (keepRememberedName || archivePath.isEmpty() || !QFileInfo(archivePath).isFile())
        return remembered;
    return QFileInfo(archivePath).fileName();
}

QString bytesText(qint64 sent, qint64 total)
{
    return QString::number(sent) + QStringLiteral(" bytes из ") + QString::number(total);
}

int percentSent(qint64 sent, qint64 total)
{
    if (total <= 0)
        return sent > 0 ? 100 : 0;
    // Multiplying before dividing keeps the share: 1 of 3 gives 33, not 0.
    return int(std::clamp<qint64>(sent * 100 / total, 0, 100));
}

QString secretKey(const QString &host, int port, const QString &user)
{
    return QStringLiteral("ftp://") + user + QLatin1Char('@') + host + QLatin1Char(':') +
           QString::number(port);
}

} // namespace ftprules
