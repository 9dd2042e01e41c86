/*
 * Supplies the about box with its version text, support mail link and picture file, without
 * touching a widget.
 */
#include "uAboutRules.h"

#include <QDir>
#include <QImageReader>
#include <QUrlQuery>

namespace aboutrules {

QString versionText(const QString &applicationVersion)
{
    const QString trimmed = applicationVersion.trimmed();
    // A version of blanks alone counts as none.
    return trimmed.isEmpty() ? QStringLiteral("xxxxxxxxx") : trimmed;
}

QString supportAddress()
{
    return QStringLiteral("support@ledgora.org");
}

QUrl supportMailUrl()
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // A mailto link has no host, so the address goes in the path.
    url.setPath(supportAddress());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Ледгора (professional)"));
    url.setQuery(query);
    return url;
}

QImage loadLogo(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("logo.jpg"));
    if (!QFileInfo::exists(path))
        return {};
    // A damaged file must not keep the box from opening: it shows the
    // built-in picture instead.
    QImageReader reader(path);
    // The content decides, so a PNG named "logo.jpg" loads too. A failed read gives a null image.
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

} // namespace aboutrules
