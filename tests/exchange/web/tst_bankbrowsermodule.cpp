// The internet-bank window takes its browser from the module beside the
// executable, as the program does: Qt WebEngine is mapped only once the
// window opens, and the engine finds the shared OpenGL context set before
// the application, not one it would make as a plugin. (Headless, that
// context cannot be made; the engine then draws without OpenGL.)
#include "BankBrowserLoader.h"
#include "TestRegistry.h"
#include "ueOrviLoagXML.h"

#include <QFile>
#include <QOpenGLContext>
#include <QtTest>

namespace {

bool mapped(const QString &name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name.toLocal8Bit());
}

QStringList engineWarnings;

void keepEngineWarnings(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message.contains(QLatin1String("initialized from a plugin")))
        engineWarnings << message;
}

} // namespace

class TestBankBrowserModule : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theWindowLoadsTheEngineWhenItOpens()
    {
        QVERIFY(!mapped(QStringLiteral("libQt6WebEngine")));
        const QtMessageHandler previous = qInstallMessageHandler(keepEngineWarnings);
        {
            TfmeOrviWWW window(nullptr, QUrl(QStringLiteral("about:blank")));
            QVERIFY(window.WebBrowser);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QVERIFY(window.WebBrowser->isVisible());
            QCOMPARE(window.browser().url(), QUrl());
        }
        qInstallMessageHandler(previous);
        QVERIFY2(engineWarnings.isEmpty(), qPrintable(engineWarnings.join(QLatin1Char('\n'))));
        QVERIFY(QOpenGLContext::globalShareContext());
        const QString module = QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                               QString::fromLatin1(bankbrowser::ModuleFile);
        QVERIFY(mapped(module));
        QVERIFY(mapped(QStringLiteral("libQt6WebEngineCore")));
        QString error;
        QVERIFY(bankbrowser::factory(&error));
        QVERIFY(error.isEmpty());
    }
};

LEDGORA_TEST(TestBankBrowserModule)
#include "tst_bankbrowsermodule.moc"
