// Build-time generator of the installation's first data folder: writes
// <folder>/ledgora.sqlite with the settings row, the currencies, the core
// tables and every secondary table with its seed rows.
#include "Database.h"
#include "FirstDataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: make_first_data <data folder>\n");
        return 2;
    }
    const QString folder = args.at(1);
    // The previous output of this generator, by its exact name only.
    QFile::remove(QDir(folder).filePath(QLatin1String(db::Database::FileName)));
    try {
        datastore::buildFirstDataFolder(folder);
    } catch (const db::DbError &error) {
        std::fprintf(stderr, "make_first_data: %s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
