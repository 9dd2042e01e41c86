#include "AppPaths.h"

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ledgora"));
    try {
        const QString home = AppPaths::ensureHome();
        std::printf("Ledgora: home %s\n", qPrintable(QDir::toNativeSeparators(home)));
        std::printf("Ledgora: data %s\n", qPrintable(QDir::toNativeSeparators(AppPaths::defaultDataDir())));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "Ledgora: %s\n", error.what());
        return -1;
    }
    return 0;
}
