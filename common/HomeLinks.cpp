/*
 * Compares paths as cleaned absolute text, then asks the file system about one component at a
 * time, starting just below the home; the home itself is not tested for being a link.
 */
#include "HomeLinks.h"

#include "AppPaths.h"

#include <QDir>
#include <QFileInfo>

namespace homelinks {

QString firstLink(const QString &path)
{
    if (path.isEmpty())
        return {};
    return firstLinkUnder(AppPaths::home(), path);
}

QString firstLinkUnder(const QString &homeFolder, const QString &path)
{
    if (path.isEmpty())
        return {};
    const QString home = QDir::cleanPath(QFileInfo(homeFolder).absoluteFilePath());
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The slash keeps siblings out: for a home /a/led, the path /a/ledger/x does not match.
    if (!target.startsWith(home + QLatin1Char('/')))
        return {};
    QString current = home;
    const QStringList parts = target.mid(home.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        current += QLatin1Char('/') + part;
        const QFileInfo entry(current);
        // Tested before exists(), which follows a link and so reports false for one whose target
        // is gone.
        if (entry.isSymLink())
            return current;
        if (!entry.exists())
            break;
    }
    return {};
}

QString refusalText(const QString &link)
{
    return QStringLiteral("Папка или файл программы заменены символической ссылкой; запись через ссылку "
                          "запрещена:\n[") +
           QDir::toNativeSeparators(link) + QStringLiteral("]");
}

} // namespace homelinks
