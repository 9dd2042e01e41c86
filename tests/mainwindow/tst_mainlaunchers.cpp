#include "Main.h"
#include "MainActions.h"
#include "MainLaunchers.h"
#include "TestRegistry.h"
#include "helper_mainfixture.h"
#include "uCalc.h"

#include <QAction>
#include <QTemporaryDir>
#include <QtTest>

class TestMainLaunchers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void commandsOfBuiltWindowsAreEnabled_data()
    {
        QTest::addColumn<QString>("command");
        for (const char *name :
             {"Plateg", "Schet", "Client", "Money", "aCalc", "aCassa", "aGetCurrencyFromInet", "ActionTOOLS",
              "aCreareBase", "aClearDataBase", "ActionPASS", "aSelectLanguage", "aInfo"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void commandsOfBuiltWindowsAreEnabled()
    {
        QFETCH(QString, command);
        MainFixture fixture;
        QTemporaryDir dir;
        TfmMain window(fixture.dm(), {false, false, dir.filePath(QStringLiteral("Ledgora.ini"))});
        QVERIFY(window.actions()[command]);
        QVERIFY(!window.actions()[command]->isEnabled());
        wireLedgerCommands(window, fixture.dm());
        QVERIFY(window.actions()[command]->isEnabled());
    }

    void calculatorStaysBesideTheWindow()
    {
        MainFixture fixture;
        QTemporaryDir dir;
        TfmMain window(fixture.dm(), {false, false, dir.filePath(QStringLiteral("Ledgora.ini"))});
        wireLedgerCommands(window, fixture.dm());
        window.actions()[QStringLiteral("aCalc")]->trigger();
        window.actions()[QStringLiteral("aCalc")]->trigger(); // the same window again, not a second one
        QCOMPARE(window.findChildren<TfmCalc *>().size(), 1);
        QVERIFY(window.findChildren<TfmCalc *>().first()->isVisible());
    }
};

LEDGORA_TEST(TestMainLaunchers)
#include "tst_mainlaunchers.moc"
