// The list manager window, offscreen, on a real list in a temporary home:
// choosing an entry and running it, the show-at-start box, the repair box,
// adding, editing and deleting entries through the entry editor.
#include "BaseManagerRules.h"
#include "BaseManagerUnit.h"
#include "DataFolderFixture.h"
#include "EditBaseStrUnit.h"
#include "IniFile.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "Typing.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Reads through a new IniFile on each call, so a check sees what the window has written to
// Ledgora.ini. A key that was never written comes back empty, and some tests use that as the sign
// that nothing was saved.
QString storedSetting(const QString &home, const QString &key)
{
    return ini::IniFile(QDir(home).filePath(QStringLiteral("Ledgora.ini")))
        .readString(QStringLiteral("DM"), key);
}

// A home whose list holds "Основная база" (<home>/DATA, with data) and
// "Архив" (typed with a program-relative prefix and blanks).
struct Home {
    // Owns the folder and removes it on destruction. The tests declare Home before the manager, so
    // the window is gone before its files are.
    QTemporaryDir dir;
    QString path() const { return dir.path(); }
    Home()
    {
        // Only the data folder is made here; the entry that points to it comes from
        // BaseManagerRules, which starts a home without a list with one entry.
        fixtures::makeDataFolder(QDir(path()).filePath(QStringLiteral("DATA")));
        BaseManagerRules rules(path());
        // The prefix and the trailing blank are deliberate: the tests compare the path as typed
        // with the path that a run hands out.
        rules.addEntry(QStringLiteral("Архив"), QStringLiteral(":.Архив 2009 "));
    }
};

// Moves the view's current index, as a user's choice would, so the window itself has to react by
// updating the path label.
void selectRow(TfmBaseManager &manager, int row)
{
    manager.grid()->setCurrentIndex(manager.grid()->model()->index(row, 0));
}

} // namespace

// Each test creates its ScriptedPrompt before the manager, because a box can come up as early as
// the manager's constructor. Answers are queued ahead of the step that raises the box.
class TestBaseManagerWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runTakesTheChosenEntry()
    {
        Home home;
        ui::ScriptedPrompt prompt;
        TfmBaseManager manager(nullptr, home.path());
        manager.show();
        QCOMPARE(manager.windowTitle(), QStringLiteral("Запуск: Ледгора"));
        QCOMPARE(manager.btnRun->text(), QStringLiteral("Ледгора"));
        QVERIFY(manager.btnRun->isDefault());
        // The repair box starts hidden; a caller that wants to offer the repair has to show it, as
        // the next test does.
        QVERIFY(manager.cxCBReindex->isHidden());
        QCOMPARE(manager.grid()->model()->rowCount(), 2);
        // No row has been chosen yet, so this also proves that the first entry is current when the
        // window opens.
        QCOMPARE(manager.pathLabel()->text(),
                 QDir::toNativeSeparators(home.path() + QStringLiteral("/DATA")));

        selectRow(manager, 1);
        // The label shows the entry as typed, while the run below resolves it: ":.Архив 2009 "
        // loses its prefix and its trailing blank and becomes "Архив 2009".
        QCOMPARE(manager.pathLabel()->text(), QStringLiteral(":.Архив 2009 "));
        QTest::mouseClick(manager.btnRun, Qt::LeftButton);
        QCOMPARE(manager.result(), int(QDialog::Accepted));
        QCOMPARE(manager.SelectedPath, QStringLiteral("Архив 2009"));
        QCOMPARE(manager.ChosenFolder(), manager.SelectedPath);
        QVERIFY(!manager.reindexRequested());
        // Row 1 of the grid is stored as 2, so the setting must not be read back as a zero-based
        // row.
        QCOMPARE(storedSetting(home.path(), QStringLiteral("BaseDef")), QStringLiteral("2"));
        QCOMPARE(storedSetting(home.path(), QStringLiteral("Управление")), QStringLiteral("обычно"));
        QCOMPARE(prompt.count(), 0);

        // The next time the same entry comes up selected.
        TfmBaseManager again(nullptr, home.path());
        QCOMPARE(again.rules().currentName(), QStringLiteral("Архив"));
    }

    void atStartTheRepairBoxAsksForTheRepair()
    {
        Home home;
        ui::ScriptedPrompt prompt;
        TfmBaseManager manager(nullptr, home.path());
        manager.cxCBReindex->setVisible(true);
        manager.show();
        manager.cxCBReindex->setChecked(true);
        // A new home has no stored setting and the box starts unticked, so one click ticks it and
        // the run below leaves "менеджер" in the file.
        QTest::mouseClick(manager.cxCheckBox1, Qt::LeftButton);
        manager.btnRunClick();
        QCOMPARE(manager.result(), int(QDialog::Accepted));
        QVERIFY(manager.reindexRequested());
        QCOMPARE(storedSetting(home.path(), QStringLiteral("Управление")), QStringLiteral("менеджер"));
    }

    void theShowAtStartBoxIsSavedEvenOnExit()
    {
        Home home;
        ui::ScriptedPrompt prompt;
        {
            // The inner block closes the file, and so flushes it, before the manager is built and
            // reads the setting.
            QFile ini(QDir(home.path()).filePath(QStringLiteral("Ledgora.ini")));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write(QStringLiteral("[DM]\nУправление=менеджер\n").toUtf8());
        }
        TfmBaseManager manager(nullptr, home.path());
        manager.show();
        QVERIFY(manager.cxCheckBox1->isChecked());
        QTest::mouseClick(manager.cxCheckBox1, Qt::LeftButton);
        // Checked before the exit button is pressed: the click on the box saves by itself, and the
        // exit must not put the old value back.
        QCOMPARE(storedSetting(home.path(), QStringLiteral("Управление")), QStringLiteral("обычно"));
        QTest::mouseClick(manager.cxButton4, Qt::LeftButton);
        QCOMPARE(manager.result(), int(QDialog::Rejected));
        QVERIFY(manager.SelectedPath.isEmpty());
        QCOMPARE(storedSetting(home.path(), QStringLiteral("Управление")), QStringLiteral("обычно"));
        // Leaving without a run stores no chosen entry, so the key is still missing.
        QVERIFY(storedSetting(home.path(), QStringLiteral("BaseDef")).isEmpty());
    }

    void addEditAndDeleteEntries()
    {
        Home home;
        ui::ScriptedPrompt prompt;
        TfmBaseManager manager(nullptr, home.path());
        manager.show();
        const QString emptyFolder = QDir(home.path()).filePath(QStringLiteral("Новая"));
        // The folder has to exist, so that the error below is about missing data and not about a
        // missing folder.
        QDir().mkpath(emptyFolder);

        // Add: the editor starts with its defaults; a folder without data is
        // reported and the entry kept as typed.
        QString defaultName;
        // Stands in for running the editor as a dialog: the lambda fills in the fields, presses OK
        // and returns the result that the manager acts on. The answer must be queued before
        // btOkClick, since the box comes up inside that call.
        manager.runEditor = [&](TfmEditBaseStr &editor) {
            defaultName = editor.entryName();
            testsupport::typeOver(editor.pathEdit(), emptyFolder);
            prompt.answer(ui::PromptButton::Ok);
            editor.btOkClick();
            return editor.result();
        };
        QTest::mouseClick(manager.cxButton1, Qt::LeftButton);
        QCOMPARE(defaultName, QStringLiteral("Новая база"));
        // The prompt counts over the whole test and is not reset, so the later checks for 1 mean
        // that editing and deleting raised no further box.
        QCOMPARE(prompt.count(), 1);
        QCOMPARE(prompt.last().icon, ui::PromptIcon::Error);
        QCOMPARE(prompt.last().caption, QStringLiteral("Ошибка!"));
        QCOMPARE(prompt.last().text,
                 QStringLiteral(" Не найдены данные!\n[") + emptyFolder +
                     QStringLiteral("]\n Обычно данные расположены: <Директория инсталляции>\\DATA."));
        QCOMPARE(manager.grid()->model()->rowCount(), 3);
        // The new entry becomes the current one, and the edit step below relies on that because it
        // selects no row itself.
        QCOMPARE(manager.rules().currentName(), QStringLiteral("Новая база"));
        QCOMPARE(manager.pathLabel()->text(), emptyFolder);

        // Edit: the editor shows the entry; a folder with data saves quietly;
        // cancel changes nothing.
        const QString dataFolder = QDir(home.path()).filePath(QStringLiteral("DATA"));
        QString shownName;
        manager.runEditor = [&](TfmEditBaseStr &editor) {
            shownName = editor.entryName();
            testsupport::typeOver(editor.nameEdit(), QStringLiteral("Семья"));
            testsupport::typeOver(editor.pathEdit(), dataFolder);
            editor.btOkClick();
            return editor.result();
        };
        QTest::mouseClick(manager.cxButton2, Qt::LeftButton);
        QCOMPARE(shownName, QStringLiteral("Новая база"));
        QCOMPARE(prompt.count(), 1);
        // The renamed entry keeps its place as the third row.
        QCOMPARE(manager.grid()->model()->index(2, 0).data().toString(), QStringLiteral("Семья"));
        // Both fields are changed before the reject, so the checks below would notice if typed
        // text reached the list without OK.
        manager.runEditor = [](TfmEditBaseStr &editor) {
            testsupport::typeOver(editor.nameEdit(), QStringLiteral("Не то"));
            testsupport::typeOver(editor.pathEdit(), QStringLiteral("/nowhere"));
            editor.reject();
            return editor.result();
        };
        QTest::mouseClick(manager.cxButton2, Qt::LeftButton);
        QCOMPARE(manager.rules().currentName(), QStringLiteral("Семья"));
        QCOMPARE(manager.rules().currentPath(), dataFolder);

        // Delete goes without a question and leaves the folder be; the last
        // entry stays.
        QTest::mouseClick(manager.cxButton3, Qt::LeftButton);
        // The current entry "Семья" goes, 3 rows to 2. Its path is the same DATA folder that the
        // first entry uses, so deleting the files with it would break that entry too.
        QCOMPARE(manager.grid()->model()->rowCount(), 2);
        QVERIFY(QFileInfo::exists(QDir(dataFolder).filePath(QStringLiteral("ledgora.sqlite"))));
        QTest::mouseClick(manager.cxButton3, Qt::LeftButton);
        // The click before this one takes the list from 2 entries to 1; this one meets the last
        // entry and must leave it.
        QTest::mouseClick(manager.cxButton3, Qt::LeftButton);
        QCOMPARE(manager.grid()->model()->rowCount(), 1);
        QCOMPARE(prompt.count(), 1);
        QVERIFY(QFileInfo(emptyFolder).isDir());
    }

    void anEntryWithoutPathCannotBeRun()
    {
        Home home;
        ui::ScriptedPrompt prompt;
        TfmBaseManager manager(nullptr, home.path());
        manager.show();
        // Changes the current entry directly through the rules, without the editor. Once the
        // prefix and the blanks are taken off, nothing is left of the path ":.  ".
        manager.rules().editEntry(QStringLiteral("Пустая"), QStringLiteral(":.  "));
        prompt.answer(ui::PromptButton::Ok);
        manager.btnRunClick();
        // The refused run leaves the window open with no path selected and no entry stored, so the
        // user can choose another one.
        QVERIFY(manager.isVisible());
        QVERIFY(manager.SelectedPath.isEmpty());
        QCOMPARE(prompt.count(), 1);
        QCOMPARE(prompt.last().icon, ui::PromptIcon::Error);
        QVERIFY(storedSetting(home.path(), QStringLiteral("BaseDef")).isEmpty());
        manager.reject();
    }

    void aDamagedListIsReportedWithItsNewName()
    {
        // A bare folder instead of Home, whose constructor would already have created a sound
        // list.
        QTemporaryDir home;
        const QString file = QDir(home.path()).filePath(QStringLiteral("baselist.sqlite"));
        {
            QFile list(file);
            QVERIFY(list.open(QIODevice::WriteOnly));
            // These seven bytes are not a SQLite header, so the file cannot be opened as a
            // database.
            list.write("damaged");
        }
        ui::ScriptedPrompt prompt;
        // The constructor itself shows the warning, so the answer has to be waiting before the
        // manager exists.
        prompt.answer(ui::PromptButton::Ok);
        TfmBaseManager manager(nullptr, home.path());
        QCOMPARE(prompt.count(), 1);
        QCOMPARE(prompt.unscripted(), 0);
        QCOMPARE(prompt.last().icon, ui::PromptIcon::Warning);
        QVERIFY(prompt.last().text.contains(manager.rules().setAsideFile()));
        // The damaged file is set aside and a new list with a single entry takes its place.
        QCOMPARE(manager.grid()->model()->rowCount(), 1);
    }
};

LEDGORA_TEST(TestBaseManagerWindow)
#include "tst_basemanagerwindow.moc"
