/*
 * Exercises the dialog that picks a debt or project from a tree, against a real database in a
 * temporary folder. QtTest calls init() and cleanup() around every test function and data row, so
 * each starts with the same three rows in the shared dm. The tests move the selector with
 * focusKey() or mouse events, confirm, and then read the choice back from the current row of
 * tblDolg. The last test reaches the dialog through the static TfmNOp::SelectProjectHook, which
 * outlives a single test and must be cleared again.
 */
#include "DataFolderFixture.h"
#include "DataModule.h"
#include "DataModuleFixture.h"
#include "DatasetTreeModel.h"
#include "NOpUnit.h"
#include "TestRegistry.h"
#include "uSelectDolg.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

// The project selector over a real data folder: folder 50 holds project 51,
// project 52 stands at the top.
class TestSelectDolg : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TDM> dm;

    // Confirming leaves the cursor of the shared tblDolg on the chosen row, so this is where a
    // test sees what was taken.
    int currentProject() const { return dm->tblDolg->fieldByName(QStringLiteral("Id_Dolg")).asInt(); }

private Q_SLOTS:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        fixtures::makeDataFolder(dir->path());
        dm = fixtures::connectDataModule(dir->path());
        struct Row {
            int id;
            bool folder;
            int parent;
        };
        // Parent 0 means the top level. The folder goes in before its child 51, and projects carry
        // -12.5 so that the balance column has something to show.
        for (const Row &row : {Row{50, true, 0}, Row{51, false, 50}, Row{52, false, 0}})
            dm->database().exec(
                QStringLiteral("INSERT INTO \"Dolg\" (\"Id_Dolg\", \"Dolg_Text_Thema\", \"ISFOLDER\", "
                               "\"ID_PARENT\", \"Dolg_State\", \"Dolg_id_Currency\", \"SUM_Value\") "
                               "VALUES (?, ?, ?, ?, '0', 1, ?)"),
                {row.id, QStringLiteral("проект %1").arg(row.id),
                 row.folder ? QStringLiteral("F") : QStringLiteral("T"), row.parent, row.folder ? 0 : -12.5});
        // The rows were inserted by SQL on the database, past the dataset, so tblDolg has to be
        // read again before a selector is built on it.
        dm->tblDolg->refresh();
    }

    void cleanup()
    {
        // The order matters: the connection closes first, then the module goes, and only then is
        // the folder with its files deleted.
        dm->disconnect();
        dm.reset();
        dir.reset();
    }

    void okTakesOnlyWhatIsAllowed_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("allowFolders");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("project") << 51 << false << true;
        QTest::newRow("folder refused") << 50 << false << false;
        QTest::newRow("folder allowed") << 50 << true << true;
        QTest::newRow("project, folders allowed") << 52 << true << true;
    }

    void okTakesOnlyWhatIsAllowed()
    {
        QFETCH(int, key);
        QFETCH(bool, allowFolders);
        QFETCH(bool, accepted);
        TfmSelectDolg window(*dm);
        QCOMPARE(window.windowTitle(), QStringLiteral("Выберите Долг или Бизнес проект"));
        QCOMPARE(window.btnOK->text(), QStringLiteral("Выбрать"));
        QVERIFY(window.btnOK->isDefault());
        QVERIFY(!window.AllowFolders);
        window.AllowFolders = allowFolders;
        QVERIFY(window.focusKey(key));
        QCOMPARE(window.btnOK->isEnabled(), accepted);

        QSignalSpy finished(&window, &QDialog::finished);
        // The handler is called directly, not through the button, because a disabled button would
        // swallow a click. This proves the handler itself refuses folder 50 when AllowFolders is
        // false.
        window.btnOKClick();
        QCOMPARE(finished.count(), accepted ? 1 : 0);
        if (accepted) {
            QCOMPARE(window.result(), int(QDialog::Accepted));
            QCOMPARE(currentProject(), key);
            return;
        }
        // Refused: the dialog stays open and a project is still taken.
        QVERIFY(window.focusKey(51));
        // The spy has counted 0 so far, so the total of 1 below belongs to this second attempt
        // alone.
        window.btnOKClick();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(currentProject(), 51);
    }

    void showsTheTreeAndTheBalance()
    {
        TfmSelectDolg window(*dm);
        ui::DatasetTreeModel *model = window.treeModel();
        QCOMPARE(model->columnCount(), 2);
        const QModelIndex folder = model->indexOfKey(50);
        QVERIFY(folder.isValid());
        QCOMPARE(model->data(folder).toString(), QStringLiteral("проект 50"));
        const QModelIndex child = model->indexOfKey(51);
        // Equal parents prove that 51 is nested under 50 and not merely listed beside it.
        QCOMPARE(child.parent(), folder);
        // The balance in the project's currency; a folder shows none.
        QVERIFY(model->data(child.siblingAtColumn(1)).toString().startsWith(QStringLiteral("12,50")));
        QVERIFY(model->data(folder.siblingAtColumn(1)).toString().isEmpty());
    }

    void doubleClickChoosesAndTheRowIsRemembered()
    {
        {
            TfmSelectDolg window(*dm);
            // The start row is 52, so finding 51 afterwards can only come from the double click.
            window.DBTreeTag = 52;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QCOMPARE(window.focusedKey(), 52);
            const QModelIndex project = window.treeModel()->indexOfKey(51);
            // visualRect() is in viewport coordinates, hence the clicks go to the viewport. It is
            // empty for a row inside a collapsed folder, so the check also shows that folder 50 is
            // open.
            const QRect place = window.DBTree->visualRect(project);
            QVERIFY(!place.isEmpty());
            // A double click is a click followed by the double-click event.
            QTest::mouseClick(window.DBTree->viewport(), Qt::LeftButton, {}, place.center());
            QTest::mouseDClick(window.DBTree->viewport(), Qt::LeftButton, {}, place.center());
            QCOMPARE(window.result(), int(QDialog::Accepted));
            QCOMPARE(currentProject(), 51);
        }
        // The next selector starts on the row chosen last.
        TfmSelectDolg next(*dm);
        // The first window is already destroyed here, so the remembered key must live outside it.
        QCOMPARE(next.DBTreeTag, 51);
    }

    void ledgerHookRunsTheSelector()
    {
        int pick = 50;
        // The callback stands in for running the dialog modally. It captures pick by reference, so
        // one installed hook can try 50 and then 52; a refused choice is closed with reject() and
        // comes back as nullopt.
        TfmSelectDolg::installProjectSelector(*dm, [&](TfmSelectDolg &window) {
            window.focusKey(pick);
            window.btnOKClick();
            if (window.result() != QDialog::Accepted)
                window.reject();
            return window.result();
        });
        QVERIFY(bool(TfmNOp::SelectProjectHook));
        // The ledger's windows choose projects only: the folder is refused.
        const std::optional<int> folder = TfmNOp::SelectProjectHook(nullptr);
        pick = 52;
        const std::optional<int> project = TfmNOp::SelectProjectHook(nullptr);
        // Cleared before the comparisons, because a failing QCOMPARE returns at once and would
        // leave a hook holding references to pick and this test's module.
        TfmNOp::SelectProjectHook = nullptr;
        QCOMPARE(folder, std::nullopt);
        QCOMPARE(project, std::optional<int>(52));
    }
};

// The moc include below has to follow the class, since Q_OBJECT is used inside a .cpp file.
LEDGORA_TEST(TestSelectDolg)
#include "tst_selectdolg.moc"
