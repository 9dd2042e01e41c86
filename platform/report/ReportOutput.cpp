/*
 * Names a filled report after its template and the minute, stepping past names already on disk,
 * and opens a finished file through the hook if one is set, else through the desktop.
 */
#include "ReportOutput.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace report {

std::function<bool(const QString &path)> openFileHook;

QString reportOutputPath(const QString &folder, const QString &templatePath, const QDateTime &now,
                         const QString &extension)
{
    // Only the last suffix is dropped: "sales.v2.html" gives "sales.v2". The time has a hyphen
    // because Windows file names cannot hold a colon.
    const QString base = QFileInfo(templatePath).completeBaseName() + QLatin1Char(' ') +
                         now.toString(QStringLiteral("yyyy-MM-dd hh-mm"));
    const QDir dir(folder);
    QString path = dir.filePath(base + QLatin1Char('.') + extension);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(QStringLiteral("%1 (%2).%3").arg(base).arg(n).arg(extension));
    return path;
}

bool openReportFile(const QString &path)
{
    if (openFileHook)
        return openFileHook(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace report
