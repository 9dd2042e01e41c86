#include "TestRegistry.h"

#include <QApplication>
#include <QFileInfo>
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
