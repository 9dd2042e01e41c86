#include "DataPath.h"

#include "Database.h"
#include "SchemaCatalogue.h"

#include <QDir>
#include <QFileInfo>

namespace datastore {

QString NormalizeDataPath(const QString &text)
{
    QString path = text;
    // Old settings wrote the program folder as ":."; the blanks it leaves go
    // with the trim.
    if (path.startsWith(QLatin1String(":.")))
        path.replace(0, 2, QLatin1String("  "));
    return path.trimmed();
}

bool folderHoldsData(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QString file = QDir(folder).filePath(QLatin1String(db::Database::FileName));
    if (!QFileInfo(file).isFile())
        return false;
    try {
        db::OpenOptions options;
        options.create = false;
        options.exclusive = false;
        const auto database = db::Database::openFile(file, dataFolderCatalogue(), options);
        return database->tableExists(QStringLiteral("NOpM"));
    } catch (const db::FolderInUseError &) {
        return true; // held by a running program: a data folder all the same
    } catch (const db::DbError &) {
        return false;
    }
}

bool namesBookFile(const QString &path, const QString &dataFolder)
{
    if (path.isEmpty() || dataFolder.isEmpty())
        return false;
    // Both sides as the file system resolves them, so a link, ".." or a
    // second spelling of the folder does not hide the book.
    auto resolved = [](const QString &file) {
        const QFileInfo info(file);
        if (info.exists())
            return info.canonicalFilePath();
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                                : folder + QLatin1Char('/') + info.fileName();
    };
    const QString book = resolved(QDir(dataFolder).filePath(QLatin1String(db::Database::FileName)));
    const QString target = resolved(path);
    if (target == book)
        return true;
    if (!target.startsWith(book))
        return false;
    // The engine's journals and the program's lock and kept copy; any other
    // name that merely begins like the book's is the user's.
    const QString rest = target.mid(book.size());
    for (const char *companion : {"-journal", "-wal", "-shm", ".lock", ".before-restore"}) {
        if (rest == QLatin1String(companion))
            return true;
    }
    return false;
}

} // namespace datastore
