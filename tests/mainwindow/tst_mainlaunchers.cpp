#include "ArticlesPanel.h"
#include "DataModule.h"
#include "Main.h"
#include "MainActions.h"
#include "MainLaunchers.h"
#include "NOpUnit.h"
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

    // An article added in the directory appears in the articles panel once
    // the directory closes; a directory that changed nothing leaves the
    // panel's table as it was.
    void articleDirectoryChangesReachThePanel()
    {
        MainFixture fixture;
        fixture.addArticle(210, true, 1);
        QTemporaryDir dir;
        TfmMain window(fixture.dm(), {false, false, dir.filePath(QStringLiteral("Ledgora.ini"))});
        bool changeTree = false;
        launchers::Runners runners;
        runners.runDialog = [&](QDialog &dialog) {
            if (changeTree) {
                static_cast<TfmNOp &>(dialog).DataSetEdit1Execute();
                fixture.addArticle(211, false, 210);
            }
            dialog.reject();
            return int(QDialog::Rejected);
        };
        wireLedgerCommands(window, fixture.dm(), runners);
        ArticlesPanel &panel = *window.articlesPanel();
        QVERIFY(panel.openTables());
        const auto shown = [&](int id) { return panel.table()->locate(QStringLiteral("ID_NOP"), id); };

        const quint64 read = panel.table()->dataVersion();
        window.actions()[QStringLiteral("Plateg")]->trigger();
        QCOMPARE(panel.table()->dataVersion(), read);
        changeTree = true;
        window.actions()[QStringLiteral("Plateg")]->trigger();
        QVERIFY(shown(211));
    }
};

LEDGORA_TEST(TestMainLaunchers)
#include "tst_mainlaunchers.moc"
