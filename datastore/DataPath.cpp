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

} // namespace datastore
