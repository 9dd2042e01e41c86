// Packs one theme of mainwindow/skins/ into its .skn archive, with the
// program's own zip writer: the theme menu reads the archive back with the
// program's strict reader, which refuses the local headers some archivers
// write. Usage: make_skin ARCHIVE FILE...
// Each file is stored under its bare name.
#include "ZipArchive.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: make_skin ARCHIVE FILE...\n");
        return 2;
    }
    QList<archive::ZipSource> files;
    for (const QString &path : arguments.mid(2))
        files.append({QFileInfo(path).fileName(), path});
    try {
        archive::writeZip(arguments.at(1), files);
    } catch (const archive::ZipError &error) {
        std::fprintf(stderr, "make_skin: %s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
