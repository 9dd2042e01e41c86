// The program's heap takes huge pages where the system gives them on
// request: the launcher starts it with glibc told so, and what the program
// then starts sees the user's own GLIBC_TUNABLES.
#include "HeapPages.h"
#include "TestRegistry.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestStartHeap : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tunablesForTheHeap_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("current");  // "-" for unset
        QTest::addColumn<QString>("expected"); // "-" for none
        const QString onRequest = QStringLiteral("always [madvise] never");
        QTest::newRow("on request, unset") << onRequest << "-"
                                           << "glibc.malloc.hugetlb=1";
        QTest::newRow("on request, empty") << onRequest << ""
                                           << "glibc.malloc.hugetlb=1";
        QTest::newRow("on request, the user's kept") << onRequest << "glibc.malloc.arena_max=2"
                                                     << "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1";
        QTest::newRow("the user said") << onRequest << "glibc.malloc.hugetlb=0"
                                       << "-";
        QTest::newRow("always") << "[always] madvise never"
                                << "-"
                                << "-";
        QTest::newRow("never") << "always madvise [never]"
                               << "-"
                               << "-";
        QTest::newRow("no such file") << ""
                                      << "-"
                                      << "-";
    }

    void tunablesForTheHeap()
    {
        QFETCH(QString, mode);
        QFETCH(QString, current);
        QFETCH(QString, expected);
        const QByteArray now = current.toUtf8();
        const std::optional<std::string> tunables = heappages::tunablesFor(
            current == QLatin1String("-") ? nullptr : now.constData(), mode.toStdString());
        QCOMPARE(tunables ? QString::fromStdString(*tunables) : QStringLiteral("-"), expected);
    }

    // The real start: the launcher, copied beside a probe named as it
    // expects, starts the probe, whose heap's fresh block is marked for huge
    // pages and which sees GLIBC_TUNABLES as the user gave it.
    void launcherStartsWithHugePageHeap_data()
    {
        QTest::addColumn<QString>("given"); // "-" for unset
        QTest::newRow("unset") << "-";
        QTest::newRow("the user's own") << "glibc.malloc.arena_max=4";
    }

    void launcherStartsWithHugePageHeap()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the sanitizer's heap is not glibc's");
#endif
        QFile enabled(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
        if (!enabled.open(QIODevice::ReadOnly) || !enabled.readLine().contains("[madvise]"))
            QSKIP("this system gives no huge pages on request");
        QFETCH(QString, given);
        QTemporaryDir folder;
        const QString launcher = launcherBeside(folder, true);
        QVERIFY(!launcher.isEmpty());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("GLIBC_TUNABLES"));
        if (given != QLatin1String("-"))
            environment.insert(QStringLiteral("GLIBC_TUNABLES"), given);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(launcher, {QStringLiteral("heap")});
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitCode(), 0);
        const QString seen = given == QLatin1String("-") ? QStringLiteral("unset") : given;
        QCOMPARE(
            QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            QStringList({seen, QStringLiteral("huge")}));
    }

    // With no program beside it, the launcher says so and fails.
    void launcherWithoutProgramFails()
    {
        QTemporaryDir folder;
        const QString launcher = launcherBeside(folder, false);
        QVERIFY(!launcher.isEmpty());
        QProcess process;
        process.start(launcher, {});
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitCode(), 127);
        QVERIFY(process.readAllStandardError().contains("probe.bin"));
    }

private:
    // A copy of the launcher named "probe" in `folder`, with the start probe
    // beside it as "probe.bin" when `withProgram`; empty when not made.
    static QString launcherBeside(const QTemporaryDir &folder, bool withProgram)
    {
        const QString launcher = folder.filePath(QStringLiteral("probe"));
        if (!QFile::copy(qEnvironmentVariable("LEDGORA_LAUNCHER"), launcher) ||
            !QFile::setPermissions(launcher, QFile::ReadOwner | QFile::ExeOwner))
            return {};
        if (withProgram && !QFile::link(qEnvironmentVariable("LEDGORA_START_PROBE"),
                                        folder.filePath(QStringLiteral("probe.bin"))))
            return {};
        return launcher;
    }
};

LEDGORA_TEST(TestStartHeap)
#include "tst_startheap.moc"
