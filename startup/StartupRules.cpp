/*
 * Turns start-up input into plain values and tidies the home folder, with no window involved. A
 * caller learns of a failure from the returned value: an empty path, or false where an
 * ini::IniError was caught.
 */
#include "StartupRules.h"

#include "DataPath.h"
#include "DatabaseFilesRules.h"
#include "IniFile.h"
#include "ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

StartupFlags parseStartupFlags(const QStringList &arguments)
{
    StartupFlags flags;
    if (arguments.isEmpty())
        return flags;
    // Lower-casing makes the switch case-insensitive, so "ToTray" sets StartInTray; an unknown
    // word leaves every flag false.
    const QString first = arguments.first().toLower();
    flags.ArchiveMode = first == QLatin1String("archiv");
    flags.ReindexOnStart = first == QLatin1String("reindex");
    flags.StartInTray = first == QLatin1String("totray");
    flags.MakeGuidsOnStart = first == QLatin1String("makguid");
    return flags;
}

QString resolveDataFolder(const QString &setting, const QString &home)
{
    const QString normalized = datastore::NormalizeDataPath(setting);
    if (normalized.isEmpty())
        return {};
    QString path = normalized;
    // On Linux a backslash is an ordinary file-name character, so it is replaced before QDir sees
    // the text: with home "/h", a normalized "DATA\old" gives "/h/DATA/old". An absolute path
    // ignores the home.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(QDir(home).absoluteFilePath(path));
}

QString languageFileFromSetting(const QString &setting, const QString &home)
{
    if (setting == QLatin1String("Russian"))
        return QDir(home).filePath(QStringLiteral("Language/Russian.lng"));
    if (!setting.isEmpty() && QFileInfo(setting).isFile())
        return setting;
    return {};
}

bool writeAppPathValue(const QString &home)
{
    try {
        ini::IniFile registry(QDir(home).filePath(QStringLiteral("registry.ini")));
        registry.writeString(QStringLiteral("Software\\Ledgora"), QStringLiteral("AppPath"),
                             QDir::toNativeSeparators(home) + QDir::separator());
        registry.save();
        return true;
    } catch (const ini::IniError &) {
        return false;
    }
}

int removeLeftoverTemporaryFolders(const QString &folder)
{
    int removed = archive::removeLeftoverStaging(folder);
    const QFileInfo restore(QDir(folder).filePath(dbfiles::RestoreJob::stagingFolderName()));
    // isDir follows a link to its target, hence the separate link test; a partly failed removal is
    // not counted.
    if (restore.isDir() && !restore.isSymLink() && QDir(restore.filePath()).removeRecursively())
        ++removed;
    return removed;
}
