/*
 * Checks that wireLedgerCommands turns the main window's disabled commands into working ones and
 * that each tested way in opens the expected window. Each test builds a MainFixture, a temporary
 * directory for the ini path and a TfmMain on the fixture's data module, then wires the commands
 * and drives them. The fixture is declared before the window, so it is destroyed after it. Where a
 * test passes launchers::Runners, its runDialog hook receives the dialog and returns Rejected, so
 * nothing waits for a user.
 */
#include "ArticlesPanel.h"
#include "Commands.h"
#include "DataModule.h"
#include "Main.h"
#include "MainActions.h"
#include "MainLaunchers.h"
#include "MainLook.h"
#include "NOpUnit.h"
#include "TestRegistry.h"
#include "helper_mainfixture.h"
#include "uCalc.h"

#include <QAction>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

class TestMainLaunchers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void commandsOfBuiltWindowsAreEnabled_data()
    {
        QTest::addColumn<QString>("command");
        // Each string is both the row's label and the key looked up in window.actions(), so it
        // must match the registered spelling exactly.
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
        // The command must start disabled; otherwise the last check would pass even if the wiring
        // did nothing.
        QVERIFY(!window.actions()[command]->isEnabled());
        wireLedgerCommands(window, fixture.dm());
        QVERIFY(window.actions()[command]->isEnabled());
    }

    // The window's commands for the directories and settings, reached the
    // three ways the user reaches them: the key, the item of the file menu
    // and the button of the large tool bar. Each must open its own window.
    void commandsOpenTheirWindows_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("where"); // a key, a menu path, or a button's caption
        QTest::addColumn<QString>("opens");
        const auto row = [](const char *how, const QStringList &where, const char *opens) {
            // The label joins the way and the whole path, so "menu Общие данные/Счета" and "button
            // Счета" remain separate rows although both end in the same caption.
            QTest::addRow("%s %s", how, qPrintable(where.join(QLatin1Char('/'))))
                << QString::fromLatin1(how) << where << QString::fromLatin1(opens);
        };
        const QString common = QStringLiteral("Общие данные");
        row("key", {QStringLiteral("F7")}, "TfmSchet");
        row("menu", {common, QStringLiteral("Счета")}, "TfmSchet");
        row("button", {QStringLiteral("Счета")}, "TfmSchet");
        row("key", {QStringLiteral("F5")}, "TfmNOp");
        row("menu", {common, QStringLiteral("Статьи")}, "TfmNOp");
        row("button", {QStringLiteral("Статьи")}, "TfmNOp");
        row("key", {QStringLiteral("F2")}, "TfmNOpClient");
        row("menu", {common, QStringLiteral("Клиенты")}, "TfmNOpClient");
        row("key", {QStringLiteral("F12")}, "TfmMoney");
        row("menu", {common, QStringLiteral("Валюты")}, "TfmMoney");
        row("menu", {QStringLiteral("Настройки")}, "TfmFirmInfo");
        row("menu", {QStringLiteral("Помощь"), QStringLiteral("О программе...")}, "TfmAbout");
    }
    void commandsOpenTheirWindows()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, where);
        QFETCH(QString, opens);
        MainFixture fixture;
        QTemporaryDir dir;
        TfmMain window(fixture.dm(), {false, false, dir.filePath(QStringLiteral("Ledgora.ini"))});
        QStringList opened;
        launchers::Runners runners;
        // metaObject() is virtual, so className() gives the dialog's own class although it arrives
        // as a plain QDialog reference.
        runners.runDialog = [&opened](QDialog &dialog) {
            opened << QString::fromLatin1(dialog.metaObject()->className());
            return int(QDialog::Rejected);
        };
        wireLedgerCommands(window, fixture.dm(), runners);
        window.show();
        // A shortcut with Qt's default window context fires only in the active window, so the key
        // rows need more than a shown window.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        if (how == QLatin1String("key"))
            QTest::keySequence(&window, QKeySequence(where.first()));
        else if (how == QLatin1String("menu"))
            QVERIFY(testsupport::pick(&window, QStringList{QStringLiteral("Файл")} + where));
        else
            QVERIFY(testsupport::click(window.look().PanelTop, where.first()));
        // Comparing the whole list catches a command that opened nothing, the wrong window, or a
        // second one after the right one.
        QCOMPARE(opened, QStringList{opens});
    }

    void calculatorStaysBesideTheWindow()
    {
        MainFixture fixture;
        QTemporaryDir dir;
        TfmMain window(fixture.dm(), {false, false, dir.filePath(QStringLiteral("Ledgora.ini"))});
        wireLedgerCommands(window, fixture.dm());
        window.actions()[QStringLiteral("aCalc")]->trigger();
        window.actions()[QStringLiteral("aCalc")]->trigger(); // the same window again, not a second one
        // findChildren searches the window's object tree, so the calculator must be owned by the
        // window to be counted at all.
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
        // Captured by reference: the same hook first plays a directory that changed nothing, then,
        // once this is set, one that was edited.
        bool changeTree = false;
        launchers::Runners runners;
        runners.runDialog = [&](QDialog &dialog) {
            if (changeTree) {
                // The cast is unchecked and holds only while the command triggered here opens a
                // TfmNOp.
                static_cast<TfmNOp &>(dialog).DataSetEdit1Execute();
                fixture.addArticle(211, false, 210);
            }
            // The dialog ends as rejected in both runs, so the panel's refresh may not depend on
            // an accepted result.
            dialog.reject();
            return int(QDialog::Rejected);
        };
        wireLedgerCommands(window, fixture.dm(), runners);
        ArticlesPanel &panel = *window.articlesPanel();
        QVERIFY(panel.openTables());
        const auto shown = [&](int id) { return panel.table()->locate(QStringLiteral("ID_NOP"), id); };

        // Read after openTables(), so that the opening itself cannot count as a change of version.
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
