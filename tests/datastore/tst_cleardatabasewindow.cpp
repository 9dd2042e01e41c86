// The clearing wizard offscreen on a real data folder: the main path with its
// question and closing notice, a missing date, a "No", "Все" and the backup
// button.
#include "ClearDataBaseUnit.h"
#include "DataModule.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "helper_databaseadmin.h"
#include "helper_datamodule.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

namespace {

struct WindowLedger {
    DataModuleFixture f{false};
    CountingMainServices main;
    WindowLedger()
    {
        // Seeding comes before OpenAllDataSets, so the opened datasets already hold the seeded
        // rows.
        seedClearingLedger(f);
        if (!f.dm().OpenAllDataSets())
            qFatal("datasets");
        f.dm().main = &main;
    }
    // Counts the rows in the database itself, planned operations included.
    int operations() { return f.scalar(QStringLiteral("SELECT count(*) FROM \"NOpM\"")).toInt(); }
};

} // namespace

class TestClearDataBaseWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clearBeforeADate()
    {
        WindowLedger ledger;
        ui::ScriptedPrompt prompt;
        TfmClearDataBase dialog(ledger.f.dm());
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Мастер очистки базы данных"));
        // The starting state: clear before a date, carry the balances, keep the planned
        // operations, and no date filled in, so the user has to enter one.
        QVERIFY(dialog.rbBeforeDate->isChecked());
        QVERIFY(dialog.cxCheckBox2->isChecked());
        QVERIFY(!dialog.cxCheckBox3->isChecked());
        QVERIFY(!dialog.clearingDate().isValid());

        dialog.setClearingDate(ClearingDate);
        // The answers are used in order: Yes for the question, then Ok for the closing notice.
        prompt.answer(ui::PromptButton::Yes).answer(ui::PromptButton::Ok);
        QTest::mouseClick(dialog.btOk, Qt::LeftButton);

        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(prompt.count(), 2);
        QCOMPARE(prompt.requests().at(0).text,
                 QStringLiteral("Данная операция необратима! Очистить данные?"));
        QCOMPARE(prompt.last().text, QStringLiteral("Данные успешно очищены!"));
        QCOMPARE(ledger.operations(), 2); // the planned one and the one on the date
        // The opening balance takes in what was cleared: 100 + 50 − 20 = 130. The 7 booked on the
        // clearing date stays an operation and is not carried.
        QCOMPARE(ledger.f.scalar(QStringLiteral("SELECT \"Remainder\" FROM \"Schet\" WHERE \"ID\" = 1"))
                     .toDouble(),
                 130.0);
        // One successful clearing asks the main services for exactly one save, with the notice
        // flag set.
        QCOMPARE(ledger.main.saves, 1);
        QVERIFY(ledger.main.lastWithNotice);
    }

    // Both rows end after a single box: a missing date is reported before the question is asked,
    // and a "No" stops the run before anything is written.
    void refusalsChangeNothing_data()
    {
        QTest::addColumn<bool>("withDate");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no date") << false << QStringLiteral("Введите дату очистки данных.");
        QTest::newRow("No at the question")
            << true << QStringLiteral("Данная операция необратима! Очистить данные?");
    }

    void refusalsChangeNothing()
    {
        QFETCH(bool, withDate);
        QFETCH(QString, shown);
        WindowLedger ledger;
        // The dump is taken before the dialog is built, so the comparison also covers whatever
        // opening the dialog might write.
        const QStringList before = dumpDatabase(ledger.f.database());
        ui::ScriptedPrompt prompt;
        // The box without a date is a plain notice, closed with Ok; with a date the question comes
        // up and gets No.
        prompt.answer(withDate ? ui::PromptButton::No : ui::PromptButton::Ok);
        TfmClearDataBase dialog(ledger.f.dm());
        dialog.show();
        if (withDate)
            dialog.setClearingDate(ClearingDate);
        QTest::mouseClick(dialog.btOk, Qt::LeftButton);
        QCOMPARE(prompt.count(), 1);
        QCOMPARE(prompt.last().text, shown);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dumpDatabase(ledger.f.database()), before);
        QCOMPARE(ledger.main.saves, 0);
    }

    void clearEverything()
    {
        WindowLedger ledger;
        ui::ScriptedPrompt prompt;
        TfmClearDataBase dialog(ledger.f.dm());
        dialog.show();
        // A real click, so that the dialog's own handler runs and hides the date field.
        dialog.rbAll->click();
        QVERIFY(dialog.cxDateEdit1->isHidden());
        // Planned operations are kept by default, so without this tick the count below would not
        // reach 0.
        dialog.cxCheckBox3->setChecked(true);
        prompt.answer(ui::PromptButton::Yes).answer(ui::PromptButton::Ok);
        QTest::mouseClick(dialog.btOk, Qt::LeftButton);
        // The day after the latest operation, which was on 25 March 2009; clearing before that day
        // covers it as well. The dialog still returns this date after the run, when there are no
        // operations left to work it out from.
        QCOMPARE(dialog.clearingDate(), QDate(2009, 3, 26));
        QCOMPARE(ledger.operations(), 0);
        // Now the last operation is carried too: 100 + 50 − 20 + 7 = 137, against 130 when
        // clearing before the date.
        QCOMPARE(ledger.f.scalar(QStringLiteral("SELECT \"Remainder\" FROM \"Schet\" WHERE \"ID\" = 1"))
                     .toDouble(),
                 137.0);
        // Going back to the other choice must bring the date field back.
        dialog.rbBeforeDate->click();
        QVERIFY(!dialog.cxDateEdit1->isHidden());
    }

    void backupButton()
    {
        WindowLedger ledger;
        ui::ScriptedPrompt prompt;
        TfmClearDataBase dialog(ledger.f.dm());
        dialog.show();
        QTest::mouseClick(dialog.SpeedButton1, Qt::LeftButton);
        QCOMPARE(ledger.main.backups, 1);
        // The backup is requested as an interactive one, and the dialog adds no box of its own.
        QVERIFY(ledger.main.lastInteractive);
        QCOMPARE(prompt.count(), 0);
    }
};

LEDGORA_TEST(TestClearDataBaseWindow)
#include "tst_cleardatabasewindow.moc"
