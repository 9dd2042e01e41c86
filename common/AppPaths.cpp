#include "AppPaths.h"
#include "HomeLinks.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <optional>
#include <stdexcept>

namespace {

std::optional<QString> &cachedHome()
{
    static std::optional<QString> home;
    return home;
}

QString executableDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

QString locateHome()
{
    const QString fromEnvironment = qEnvironmentVariable("LEDGORA_HOME");
    if (!fromEnvironment.isEmpty())
        return QDir(fromEnvironment).absolutePath();
    const QString exeDir = executableDir();
    if (QFileInfo::exists(QDir(exeDir).filePath(QStringLiteral("ledgora.portable"))))
        return exeDir;
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::home().filePath(QStringLiteral(".local/share"));
    return QDir(dataHome).filePath(QStringLiteral("ledgora"));
}

// A home the program has never used: none of what a run leaves there (the
// settings file, the registry value, the database list, the first data
// folder) exists yet. Only such a home is filled from the shipped files; in a
// used one a missing file stays missing, so that a data file the user lost is
// looked for at start rather than silently replaced by an empty one.
bool isNewHome(const QString &home)
{
    const QDir folder(home);
    for (const char *mark : {"Ledgora.ini", "registry.ini", "baselist.sqlite", "DATA"}) {
        if (QFileInfo::exists(folder.filePath(QLatin1String(mark))))
            return false;
    }
    return true;
}

// Copies every shipped file into a new home; never overwrites the user's own.
// A folder or file of the home that is a symbolic link refuses the whole
// fill before anything is written: the shipped files would land in the
// folder the link leads to, as with every other writing command.
void fillFromShare(const QString &home, const QString &share)
{
    if (share.isEmpty() || !QFileInfo(share).isDir())
        return;
    const QDir shareDir(share);
    QList<QPair<QString, QString>> copies; // source, target
    QDirIterator it(share, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = QDir(home).filePath(shareDir.relativeFilePath(source));
        if (const QString link = homelinks::firstLinkUnder(home, target); !link.isEmpty())
            throw std::runtime_error(homelinks::refusalText(link).toStdString());
        copies.append({source, target});
    }
    for (const auto &[source, target] : std::as_const(copies)) {
        if (QFileInfo::exists(target))
            continue;
        QDir().mkpath(QFileInfo(target).absolutePath());
        const QString temporary = target + QLatin1String(".part");
        QFile::remove(temporary);
        if (QFile::copy(source, temporary)) {
            QFile::setPermissions(temporary, QFile::permissions(temporary) | QFile::WriteOwner);
            QFile::rename(temporary, target);
        }
    }
}

} // namespace

QString AppPaths::home()
{
    if (!cachedHome())
        return ensureHome();
    return *cachedHome();
}

QString AppPaths::homeFile(const QString &relative)
{
    return QDir(home()).filePath(relative);
}

QString AppPaths::shareDir()
{
    const QString fromEnvironment = qEnvironmentVariable("LEDGORA_RESOURCES");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString besideExecutable = QDir(executableDir()).filePath(QStringLiteral("../share/ledgora"));
    if (QFileInfo(besideExecutable).isDir())
        return QDir(besideExecutable).canonicalPath();
    const QString installed = QStandardPaths::locate(
        QStandardPaths::GenericDataLocation, QStringLiteral("ledgora"), QStandardPaths::LocateDirectory);
    return installed;
}

QString AppPaths::findShipped(const QString &relative)
{
    const QString inHome = homeFile(relative);
    if (QFileInfo::exists(inHome))
        return inHome;
    const QString share = shareDir();
    if (!share.isEmpty()) {
        const QString inShare = QDir(share).filePath(relative);
        if (QFileInfo::exists(inShare))
            return inShare;
    }
    return {};
}

QString AppPaths::iniPath()
{
    return homeFile(QStringLiteral("Ledgora.ini"));
}

QString AppPaths::defaultDataDir()
{
    return homeFile(QStringLiteral("DATA"));
}

QString AppPaths::autoSaveDir()
{
    return homeFile(QStringLiteral("AutoSave"));
}

QString AppPaths::ensureHome()
{
    const QString home = locateHome();
    if (!QDir().mkpath(home))
        throw std::runtime_error(QStringLiteral("Не удалось создать папку программы %1")
                                     .arg(QDir::toNativeSeparators(home))
                                     .toStdString());
    if (isNewHome(home))
        fillFromShare(home, shareDir());
    for (const char *folder :
         {"InBox", "OutBox", "Language", "Template", "My Report", "Skin", "XMLCFG", "AutoSave"})
        QDir(home).mkpath(QLatin1String(folder));
    cachedHome() = home;
    return home;
}

void AppPaths::reset()
{
    cachedHome().reset();
}
