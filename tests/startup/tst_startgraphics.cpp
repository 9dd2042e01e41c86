// The embedded browser's OpenGL context is not made while the program
// starts: the context the browser shares waits, set but not made, until the
// internet-bank window first opens (where it shows its pages as before).
#include "TestRegistry.h"

#include <QProcess>
#include <QtTest>

class TestStartGraphics : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void noBrowserContextAtStart()
    {
        const QString probe = qEnvironmentVariable("LEDGORA_START_PROBE");
        QVERIFY2(!probe.isEmpty(), "LEDGORA_START_PROBE names no program");
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.start(probe, {});
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardOutput().trimmed(), QByteArray("waiting"));
    }
};

LEDGORA_TEST(TestStartGraphics)
#include "tst_startgraphics.moc"
