#pragma once
// Registers a QtTest class with the folder's test executable. Each tst_*.cpp
// holds one class and ends with LEDGORA_TEST(ClassName); CTest runs the
// executable once per file with "--unit tst_file".
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace testsupport {

struct RegisteredTest {
    QString unit; // file stem, e.g. "tst_inifile"
    std::function<std::unique_ptr<QObject>()> make;
};

std::vector<RegisteredTest> &registry();

struct Registrar {
    Registrar(const char *file, std::function<std::unique_ptr<QObject>()> make);
};

} // namespace testsupport

#define LEDGORA_TEST(Class)                                                                                  \
    static const testsupport::Registrar ledgoraTestRegistrar_##Class(                                        \
        __FILE__, [] { return std::unique_ptr<QObject>(new Class); });
