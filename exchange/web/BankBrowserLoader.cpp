/*
 * Finds the browser module on disk, resolves its exported factory function and keeps the pointer,
 * so later calls skip the search.
 */
#include "BankBrowserLoader.h"

#include "Messages.h"
#include "WebEngineGraphics.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace bankbrowser {

namespace {

// Beside the executable (the build tree), then the install's library folder.
QStringList moduleFolders()
{
    const QDir beside(QCoreApplication::applicationDirPath());
    // For an executable in /opt/app/bin this gives /opt/app/bin and /opt/app/lib/ledgora; the
    // first folder holding the module wins.
    return {beside.absolutePath(), QDir::cleanPath(beside.filePath(QStringLiteral("../lib/ledgora")))};
}

} // namespace

Factory factory(QString *error)
{
    static Factory loaded = nullptr;
    if (loaded)
        return loaded;
    QString path;
    for (const QString &folder : moduleFolders()) {
        const QString candidate = QDir(folder).filePath(QString::fromLatin1(ModuleFile));
        if (QFileInfo::exists(candidate)) {
            path = candidate;
            break;
        }
    }
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("файл %1 не найден (искали в %2)")
                         .arg(QString::fromLatin1(ModuleFile), moduleFolders().join(QStringLiteral(", ")));
        return nullptr;
    }
    // Must precede resolve(), which loads the library.
    webgraphics::makeSharedContext();
    // Never unloaded: the engine keeps threads and state of its own until
    // the program ends.
    QLibrary library(path);
    // Destroying the local QLibrary does not unload the module, so the pointer stays valid after
    // return. On failure `loaded` stays null and the next call searches again.
    loaded = reinterpret_cast<Factory>(library.resolve(FactorySymbol));
    if (!loaded && error)
        *error = library.errorString();
    return loaded;
}

Factory factoryOrTell()
{
    QString error;
    const Factory made = factory(&error);
    if (!made)
        msg::error(QStringLiteral("Не удалось загрузить встроенный браузер: %1").arg(error));
    return made;
}

} // namespace bankbrowser
