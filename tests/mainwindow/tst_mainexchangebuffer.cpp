/*
 * Drives the exchange buffer of the main window against a fixture database: docking it and adding
 * journal rows, reporting an absent browser module, and importing a bank statement file. Each test
 * creates its fixture, ini directory and scripted prompt before the window, so the window is
 * destroyed first and never outlives what it was given. The two import tests replace the panel's
 * runDialog hook, which lets them answer modal dialogs from code. Results are then read from the
 * panel, the global fmBuf, the prompt and the database.
 */
#include "JournalGrid.h"
#include "Languageconst.h"
#include "Main.h"
#include "MainActions.h"
#include "MainExchangeBuffer.h"
#include "ScriptedPrompt.h"
#include "Table.h"
#include "TestRegistry.h"
#include "helper_mainfixture.h"
#include "uBuf.h"
#include "ueOrvi.h"
#include "xmlimp_main.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QScopeGuard>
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
        // The rows carry today's date because the period is left as the window sets it, and the
        // test needs them listed in the journal.
        const QDateTime now(QDate::currentDate(), QTime(0, 0, 1));
        const qint64 first = f.addOperation(1, 25, 0, 1, now);
        const qint64 second = f.addOperation(1, 0, 10, 1, now);
        // The id of this third row is not kept: it is there so that adding two selected rows
        // differs from adding the whole journal.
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
        // The global fmBuf and the panel's window must be the same object, since the steps below
        // use both.
        QCOMPARE(fmBuf, panel->window());
        QVERIFY(window.journalGrid()->multiSelect());
        QVERIFY(fmBuf->isVisibleTo(&window));

        // Two journal rows selected go into the buffer and get their identifiers.
        db::Table &journal = *f.dm().Query1;
        const int idColumn = journal.fieldByName(QStringLiteral("ID_NOP_M")).index();
        QList<int> rows;
        // Rows are matched by id, not by position, so the test does not depend on the journal's
        // sort order.
        for (int row = 0; row < journal.recordCount(); ++row) {
            const qint64 id = journal.valueAt(row, idColumn).toLongLong();
            if (id == first || id == second)
                rows << row;
        }
        // A row that was already selected would raise the count of two checked below.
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
        // Closing from the panel's own button must also uncheck the command, otherwise the next
        // trigger would not start from the hidden state.
        window.cxPageControlBUF->findChild<QToolButton *>(QStringLiteral("btnCloseBuf"))->click();
        QVERIFY(!panel->panelShown());
        QVERIFY(!command->isChecked());
        command->trigger();
        QCOMPARE(panel->window(), kept);
        // Both rows are still in the buffer after hiding and showing, so neither step empties it.
        QCOMPARE(fmBuf->Query1()->recordCount(), 2);
        QCOMPARE(prompt.unscripted(), 0);
    }

    // This test program has no browser module beside it, as an install
    // that lost it: the download says why and opens nothing.
    void aMissingBrowserModuleIsToldAndOpensNothing()
    {
        MainFixture f;
        QTemporaryDir iniDir;
        ui::ScriptedPrompt prompt;
        // Offered to the partner bank's customers: the command is reached
        // as they reach it.
        const QString partner = tx::partner_ImportActive();
        // The setting has to be in place before the window is built, because the command is
        // checked right after construction.
        tx::set(tx::Id::partner_ImportActive, QStringLiteral("Y"));
        // The setting outlives this test, so the guard puts it back even when a failed check
        // returns early. The statement import test relies on the command being hidden again.
        const auto restore = qScopeGuard([&partner] { tx::set(tx::Id::partner_ImportActive, partner); });
        TfmMain window(f.dm(), {false, false, iniDir.filePath(QStringLiteral("Ledgora.ini"))});
        QAction &command = *window.actions().action(QStringLiteral("aBankImportsXML"));
        QVERIFY(command.isEnabled());
        auto *panel = window.findChild<MainExchangeBuffer *>();
        QStringList shown;
        // The hook stands in for running a dialog: it records the object name, picks the Internet
        // source and accepts at once. Another dialog would be accepted too, but its name would
        // break the comparison of the list below.
        panel->runDialog = [&shown](QDialog &dialog) {
            shown << dialog.objectName();
            if (auto *chooser = qobject_cast<TfmeOrvi *>(&dialog))
                chooser->setChoice(TfmeOrvi::FromInternet);
            return int(QDialog::Accepted);
        };
        // The answer is queued before the trigger because the error prompt comes up while the
        // command is still running.
        prompt.answer(ui::PromptButton::Ok);
        command.trigger();
        QCOMPARE(shown, QStringList{QStringLiteral("fmeOrvi")});
        QCOMPARE(prompt.count(), 1);
        QCOMPARE(prompt.last().icon, ui::PromptIcon::Error);
        // Only the beginning of the message is compared; the full text is printed if the check
        // fails.
        QVERIFY2(prompt.last().text.startsWith(QStringLiteral(
                     "Не удалось загрузить встроенный браузер: файл ledgora_bankbrowser.so не найден")),
                 qPrintable(prompt.last().text));
        QVERIFY(!panel->panelShown());
    }

    void bankStatementCommandImportsAChosenFile()
    {
        MainFixture f;
        QTemporaryDir iniDir;
        ui::ScriptedPrompt prompt;
        const QString file = iniDir.filePath(QStringLiteral("statement.xml"));
        {
            // The inner block closes the file, so its contents are flushed to disk before the
            // import reads them.
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(
                QString::fromUtf8(
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><history><accounts><name>Карта банка</name>"
                    "<currency>RUR</currency><initialBalance>75,25</initialBalance><operations><amount>-40</"
                    "amount>"
                    "<date>2024-05-06T10:00:00</date><operationId>B-1</operationId><payType>2</payType>"
                    "<title>Кафе</title></operations></accounts></history>")
                    .toUtf8());
        }
        TfmMain window(f.dm(), {false, false, iniDir.filePath(QStringLiteral("Ledgora.ini"))});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *panel = window.findChild<MainExchangeBuffer *>();
        // Offered to the partner bank's customers only (the setting is "N").
        QVERIFY(!window.actions().action(QStringLiteral("aBankImportsXML"))->isVisible());

        QStringList shown;
        // Two dialogs are expected in turn: the source chooser, then the statement window. The
        // second is driven by hand in the order file name, refresh, confirm, and its own result()
        // is returned because it is never executed modally. An unexpected dialog is rejected, and
        // its recorded name fails the later comparison.
        panel->runDialog = [&shown, &file](QDialog &dialog) {
            shown << dialog.objectName();
            if (auto *chooser = qobject_cast<TfmeOrvi *>(&dialog)) {
                chooser->setChoice(TfmeOrvi::FromFile);
                return int(QDialog::Accepted);
            }
            if (auto *statement = qobject_cast<TfmBankMain *>(&dialog)) {
                statement->FilenameEdit->setText(file);
                statement->btnRefreshClick();
                statement->cxButton1Click();
                return statement->result();
            }
            return int(QDialog::Rejected);
        };
        // The count is taken beforehand so that only the difference matters, whatever operations
        // the fixture already holds.
        const int before = f.dm().database().scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt();
        prompt.answer(ui::PromptButton::Ok);
        // The command has just been checked to be hidden, so its handler is called directly.
        panel->aBankImportsXMLExecute();
        QCOMPARE(shown, (QStringList{QStringLiteral("fmeOrvi"), QStringLiteral("fmBankMain")}));
        QVERIFY(panel->panelShown());
        QCOMPARE(fmBuf->cxPageControl1->currentWidget(), fmBuf->cxTabSheetImport);
        QCOMPARE(f.dm().database().scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(),
                 before + 1);
        // The stored remainder is the statement's initialBalance, with "75,25" read as 75.25. The
        // operation of -40 is not subtracted from it, which would give 35.25.
        QCOMPARE(f.dm()
                     .database()
                     .scalar(QStringLiteral("SELECT \"Remainder\" FROM \"Schet\" "
                                            "WHERE \"SchetName\" = 'Карта банка'"))
                     .toDouble(),
                 75.25);
        QCOMPARE(prompt.unscripted(), 0);
    }
};

// The moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file.
LEDGORA_TEST(TestMainExchangeBuffer)
#include "tst_mainexchangebuffer.moc"
