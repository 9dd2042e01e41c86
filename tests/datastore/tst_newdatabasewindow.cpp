// The new-database wizard offscreen on a real data folder: the main path
// switches the program to the new folder, the open folder is refused before
// any question, a "Cancel" at the data question leaves everything, and the
// balance box forces the lists it needs.
#include "AppPaths.h"
#include "DataFolderFixture.h"
#include "DataModule.h"
#include "NewDataBaseUnit.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "Typing.h"
#include "helper_databaseadmin.h"
#include "helper_datamodule.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

// Each test builds its own data module fixture and a dialog over it, types a folder into the path
// field and clicks OK, then reads the outcome from the dialog, the recorded prompts and the
// module's data path. The prompt answers are queued before the click, because the questions are
// asked and answered while the click is being handled. The balance test asks nothing and only
// toggles check boxes. In every test the dialog is declared after the fixture whose module it
// uses, so it is destroyed first.
class TestNewDataBaseWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void createSwitchesToTheNewFolder()
    {
        // Declared before the fixture so that it is removed last: by the end of the test the
        // module's data path points inside it.
        QTemporaryDir base;
        DataModuleFixture f;
        ui::ScriptedPrompt prompt;
        TfmNewDataBase dialog(f.dm());
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Новая база данных"));
        QCOMPARE(dialog.DirectoryEdit1->text(),
                 QDir(AppPaths::home()).filePath(QStringLiteral("Новые данные")));
        QVERIFY(dialog.GroupBox1->isHidden());

        // Only the path is formed here and no folder is made, so the question about existing data
        // does not come up and one answer is enough.
        const QString target = base.filePath(QStringLiteral("Новые данные"));
        testsupport::typeOver(dialog.DirectoryEdit1, target);
        prompt.answer(ui::PromptButton::Ok);
        QTest::mouseClick(dialog.btOk, Qt::LeftButton);

        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(prompt.count(), 1);
        QCOMPARE(prompt.last().text, QStringLiteral(" Внимание! Приступить к созданию данных? "));
        QCOMPARE(dialog.SourceFolder, f.folder());
        // The dialog keeps its target with a closing slash, while the module's data path below is
        // the same folder without one.
        QCOMPARE(dialog.TargetFolder, target + QLatin1Char('/'));
        QCOMPARE(f.dm().DataPath, target);
        QVERIFY(f.dm().Table_FirmInfo->isActive());
        QCOMPARE(dialog.ProgressBar1->value(), dialog.ProgressBar1->maximum());
    }

    void openFolderIsRefused()
    {
        DataModuleFixture f;
        const QStringList before = dumpDatabase(f.database());
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Ok);
        TfmNewDataBase dialog(f.dm());
        dialog.show();
        // The added slash makes the text differ from the open folder's path, so a plain comparison
        // of strings would let it through.
        testsupport::typeOver(dialog.DirectoryEdit1, f.folder() + QStringLiteral("/"));
        QTest::mouseClick(dialog.btOk, Qt::LeftButton);
        QCOMPARE(prompt.count(), 1); // no question: the refusal comes first
        QCOMPARE(prompt.last().text,
                 QStringLiteral(" Путь не должен совпадать с открытыми данными!..\n Попробуйте снова..."));
        QVERIFY(dialog.isVisible());
        QCOMPARE(f.dm().DataPath, f.folder());
    }

    void cancelAtTheDataQuestion()
    {
        QTemporaryDir base;
        DataModuleFixture f;
        const QString target = base.filePath(QStringLiteral("Старые"));
        fixtures::makeDataFolder(target);
        QFile file(target + QStringLiteral("/ledgora.sqlite"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray old = file.readAll();
        // The same QFile is opened again after the click; opening it while still open would fail,
        // and the new opening reads from the start.
        file.close();

        ui::ScriptedPrompt prompt;
        // The first answer agrees to begin, the second declines at the data found in the folder.
        prompt.answer(ui::PromptButton::Ok).answer(ui::PromptButton::Cancel);
        TfmNewDataBase dialog(f.dm());
        dialog.show();
        testsupport::typeOver(dialog.DirectoryEdit1, target);
        QTest::mouseClick(dialog.btOk, Qt::LeftButton);
        QCOMPARE(prompt.count(), 2);
        QVERIFY(prompt.last().text.startsWith(QStringLiteral("В выбранной директории найдены данные!")));
        QVERIFY(dialog.isVisible());
        QCOMPARE(f.dm().DataPath, f.folder());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
    }

    void balanceBoxForcesTheLists()
    {
        DataModuleFixture f;
        TfmNewDataBase dialog(f.dm());
        dialog.show();
        // Cleared first, so that finding it checked after the click proves the balance box set it.
        dialog.cxCheckBox1->setChecked(false);
        dialog.cxCheckBox4->click();
        QVERIFY(dialog.GroupBox1->isVisible());
        QVERIFY(dialog.cxCheckBox1->isChecked() && !dialog.cxCheckBox1->isEnabled());
        QVERIFY(dialog.cxCheckBox2->isChecked() && !dialog.cxCheckBox2->isEnabled());
        QVERIFY(dialog.options().carryBalances);
        dialog.cxCheckBox4->click();
        QVERIFY(dialog.GroupBox1->isHidden());
        // Releasing the balance box unlocks this one but leaves it checked; the cleared state from
        // before is not brought back.
        QVERIFY(dialog.cxCheckBox1->isChecked() && dialog.cxCheckBox1->isEnabled());
        QVERIFY(dialog.cxCheckBox2->isEnabled());
    }
};

LEDGORA_TEST(TestNewDataBaseWindow)
#include "tst_newdatabasewindow.moc"
