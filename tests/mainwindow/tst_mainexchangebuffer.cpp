#include "JournalGrid.h"
#include "Main.h"
#include "MainActions.h"
#include "MainExchangeBuffer.h"
#include "ScriptedPrompt.h"
#include "Table.h"
#include "TestRegistry.h"
#include "helper_mainfixture.h"
#include "uBuf.h"

#include <QAction>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

class TestMainExchangeBuffer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void commandDocksTheBufferAndAddsTheJournalSelection()
    {
        MainFixture f;
        QTemporaryDir iniDir;
        ui::ScriptedPrompt prompt;
        const QDateTime now(QDate::currentDate(), QTime(0, 0, 1));
        const qint64 first = f.addOperation(1, 25, 0, 1, now);
        const qint64 second = f.addOperation(1, 0, 10, 1, now);
        f.addOperation(1, 0, 99, 1, now);
        TfmMain window(f.dm(), {false, false, iniDir.filePath(QStringLiteral("Ledgora.ini"))});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *panel = window.findChild<MainExchangeBuffer *>();
        QVERIFY(panel);
        QVERIFY(window.findChild<QSplitter *>(QStringLiteral("SplitterBUF")));
        QVERIFY(!panel->panelShown());

        QAction *command = window.actions().action(QStringLiteral("aChengData"));
        QVERIFY(command->isEnabled());
        command->trigger();
        QVERIFY(panel->panelShown());
        QVERIFY(command->isChecked());
        QVERIFY(panel->window());
        QCOMPARE(fmBuf, panel->window());
        QVERIFY(window.journalGrid()->multiSelect());
        QVERIFY(fmBuf->isVisibleTo(&window));

        // Two journal rows selected go into the buffer and get their identifiers.
        db::Table &journal = *f.dm().Query1;
        const int idColumn = journal.fieldByName(QStringLiteral("ID_NOP_M")).index();
        QList<int> rows;
        for (int row = 0; row < journal.recordCount(); ++row) {
            const qint64 id = journal.valueAt(row, idColumn).toLongLong();
            if (id == first || id == second)
                rows << row;
        }
        window.journalGrid()->view()->clearSelection();
        window.journalGrid()->selectRows(rows);
        QCOMPARE(panel->selectedOperationIds().size(), 2);
        fmBuf->Add_to_BufExecute();
        QCOMPARE(fmBuf->Query1()->recordCount(), 2);
        const int uinColumn = journal.fieldByName(QStringLiteral("UIN")).index();
        for (int row : rows)
            QVERIFY(journal.valueAt(row, uinColumn).toString().contains(QLatin1Char('@')));

        // "Спрятать" hides the panel; the window is kept for the run.
        TfmBuf *kept = panel->window();
        window.cxPageControlBUF->findChild<QToolButton *>(QStringLiteral("btnCloseBuf"))->click();
        QVERIFY(!panel->panelShown());
        QVERIFY(!command->isChecked());
        command->trigger();
        QCOMPARE(panel->window(), kept);
        QCOMPARE(fmBuf->Query1()->recordCount(), 2);
        QCOMPARE(prompt.unscripted(), 0);
    }
};

LEDGORA_TEST(TestMainExchangeBuffer)
#include "tst_mainexchangebuffer.moc"
