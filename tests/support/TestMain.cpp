#include "TestRegistry.h"

#include "IconRegistry.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace testsupport {

std::vector<RegisteredTest> &registry()
{
    static std::vector<RegisteredTest> tests;
    return tests;
}

Registrar::Registrar(const char *file, std::function<std::unique_ptr<QObject>()> make)
{
    registry().push_back({QFileInfo(QString::fromUtf8(file)).completeBaseName(), std::move(make)});
}

// The desktop's icon themes where a desktop session finds them (the data
// folders' "icons"), and the program's theme among them: the headless
// platform looks only in Qt's resources, so a window under test showed
// captions where the user sees icons, and lists laid out without the room
// their icons take.
void useDesktopIcons()
{
    QStringList paths;
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString icons = data + QStringLiteral("/icons");
        if (QFileInfo(icons).isDir())
            paths << icons;
    }
    for (const QString &path : QIcon::themeSearchPaths()) {
        if (!paths.contains(path))
            paths << path;
    }
    QIcon::setThemeSearchPaths(paths);
    // The program's choice of theme, made as it starts.
    ui::icons();
}

} // namespace testsupport

// Runs the class registered for "--unit <stem>", or every class when no unit is
// named. Every run gets a fresh temporary home, so no test ever touches the
// user's real data.
int main(int argc, char **argv)
{
    QString unit;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--unit" && i + 1 < argc) {
            unit = QString::fromLocal8Bit(argv[++i]);
            continue;
        }
        args.push_back(argv[i]);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir home;
    qputenv("LEDGORA_HOME", home.path().toLocal8Bit());

    int qtArgc = int(args.size());
    QApplication app(qtArgc, args.data());
    testsupport::useDesktopIcons();

    int failures = 0;
    bool found = false;
    for (const auto &test : testsupport::registry()) {
        if (!unit.isEmpty() && test.unit != unit)
            continue;
        found = true;
        auto object = test.make();
        failures += QTest::qExec(object.get(), int(args.size()), args.data());
    }
    if (!found) {
        std::fprintf(stderr, "no test unit named %s\n", qPrintable(unit));
        return 2;
    }
    return failures == 0 ? 0 : 1;
}
