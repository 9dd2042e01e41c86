// The client directory and its rules, offscreen, on a real data folder:
// the protected and used clients, a deleted group's clients, the selector
// with and without folders, new rows with their order number and details.
#include "DirectoryRules.h"
#include "Languageconst.h"
#include "NOpClientUnit.h"
#include "ScriptedPrompt.h"
#include "Table.h"
#include "TestRegistry.h"
#include "helper_directories.h"

#include <QAction>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

// Exercises the client directory at two levels: the delete rule called directly on the database,
// and the window driven through its actions, keys and mouse. Each test builds its own
// DirectoryFixture, so no rows carry over between data rows. Where rows are added for a window,
// they go in first, then the fixture is reopened, then the window is built. Results are checked on
// the window or its tree and, where something is written, in the database through f.scalar().
class TestNOpClientWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected refusal travels as an int, so the column and the comparison need no support for
    // the enum type.
    void deleteRefusal_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("refusal");
        QTest::newRow("client 1") << "first" << int(dir::DeleteRefusal::Protected);
        QTest::newRow("actual operation") << "actual" << int(dir::DeleteRefusal::InUse);
        QTest::newRow("planned operation") << "planned" << int(dir::DeleteRefusal::InUse);
        QTest::newRow("free client") << "free" << int(dir::DeleteRefusal::None);
    }
    void deleteRefusal()
    {
        QFETCH(QString, which);
        QFETCH(int, refusal);
        DirectoryFixture f;
        int id = f.addClient(QStringLiteral("Петя"), 2, false);
        if (which == QLatin1String("first"))
            id = 1;
        // The two rows differ only in op.plan, so a planned operation must block deletion just as
        // an actual one does. For "free" the client is left without operations.
        if (which == QLatin1String("actual") || which == QLatin1String("planned")) {
            DirectoryFixture::Operation op;
            op.client = id;
            op.in = 3;
            op.plan = which == QLatin1String("planned") ? 1 : 0;
            f.addOperation(op);
        }
        QCOMPARE(int(dir::deleteRefusal(f.database(), id, dir::deletePolicy(dir::NamedDirectory::Clients))),
                 refusal);
    }

    void windowDeletes_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("lastText");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("client 1") << "first" << tx::wrn_stop_txt() << int(ui::PromptIcon::Warning)
                                  << "Эта запись не может быть удалена!" << false;
        QTest::newRow("used") << "used" << tx::wrn_stop_txt() << int(ui::PromptIcon::Error)
                              << "Данная запись участвует в документообороте и не может быть удалена!"
                              << false;
        QTest::newRow("group")
            << "group" << tx::wrn_txt() << int(ui::PromptIcon::Question)
            << "ВНИМАНИЕ! Удалить группу клиентов: Друзья?\nВложенные объекты НЕ УДАЛЯЮТСЯ." << true;
    }
    // The client and its group exist in every row; "which" decides whether the group, the client
    // or client 1 is deleted. Only "used" gives the client an operation.
    void windowDeletes()
    {
        QFETCH(QString, which);
        QFETCH(QString, caption);
        QFETCH(int, icon);
        QFETCH(QString, lastText);
        QFETCH(bool, deleted);
        DirectoryFixture f;
        const int group = f.addClient(QStringLiteral("Друзья"), 2, true, 5);
        const int petya = f.addClient(QStringLiteral("Петя"), group, false, 6);
        int id = which == QLatin1String("group") ? group : petya;
        if (which == QLatin1String("first"))
            id = 1;
        if (which == QLatin1String("used")) {
            DirectoryFixture::Operation op;
            op.client = petya;
            op.out = 3;
            f.addOperation(op);
        }
        f.reopen();
        ui::ScriptedPrompt prompt;
        // Answers are queued before the action that asks. The checks below read only the last
        // prompt, so they hold whether one or two are shown.
        prompt.answer(ui::PromptButton::Ok).answer(ui::PromptButton::Ok);
        TfmNOpClient window(f.dm());
        window.show();
        // The delete action takes no key and works on the focused row, so a failed focus must end
        // the test here.
        QVERIFY(window.focusKey(id));
        window.DataSetDelete1->trigger();
        QCOMPARE(prompt.last().caption, caption);
        QCOMPARE(int(prompt.last().icon), icon);
        QCOMPARE(prompt.last().text, lastText);
        // A missing row makes the scalar invalid. For "first" the row stays, the value is valid,
        // and the negation gives false, equal to the expected "deleted".
        QCOMPARE(!f.scalar(QStringLiteral("SELECT 1 FROM NOpClient WHERE ID_CLIENT_NOP = ?"), {id}).isValid(),
                 deleted);
        // Removing the group lifts its client to the top level: parent 0 in the table and no
        // parent index in the tree. The tree is checked without reopening, so the window has to
        // bring it up to date itself.
        if (deleted) {
            QCOMPARE(dir::parentOf(f.database(), dir::clientTable(), petya), 0);
            QVERIFY(!window.treeModel()->indexOfKey(petya).parent().isValid());
        }
    }

    void selectorWithAndWithoutFolders_data()
    {
        QTest::addColumn<bool>("allowFolders");
        QTest::newRow("folders refused") << false;
        QTest::newRow("folders allowed") << true;
    }
    void selectorWithAndWithoutFolders()
    {
        QFETCH(bool, allowFolders);
        DirectoryFixture f;
        TfmNOpClient window(f.dm());
        window.AllowFolderSelect = allowFolders;
        // The preset row is set before show(), which is when the window focuses it. Row 2 is a
        // folder, so the same key press is accepted or refused by AllowFolderSelect alone.
        window.DBTreeTag = 2;
        window.show();
        QCOMPARE(window.focusedKey(), 2);
        QTest::keyClick(window.DBTree, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(window.result() == QDialog::Accepted, allowFolders);
        QCOMPARE(window.isVisible(), !allowFolders);
        // The caller reads the choice from the shared client table, which must stand on the chosen
        // row once the window has closed.
        if (allowFolders)
            QCOMPARE(f.dm().Table_NOP_Client->fieldByName(QStringLiteral("ID_CLIENT_NOP")).asInt(), 2);
    }

    void newClientsTakeTheNextNumberAndShowTheirDetails()
    {
        DirectoryFixture f;
        f.addClient(QStringLiteral("Петя"), 2, false, 7);
        f.reopen();
        TfmNOpClient window(f.dm());
        window.DBTreeTag = 0; // no preset row, so no re-sort at show
        window.dxRecInfo->setChecked(true);
        window.show();
        QVERIFY(window.Details->isVisible());
        QVERIFY(window.focusKey(1));
        window.DataSetInsert1->trigger();
        // After the insert the table's current row is the new one. Петя holds number 7, so it gets
        // 8, and its parent is folder 2 although client 1 was focused.
        db::Table &clients = *f.dm().Table_NOP_Client;
        QCOMPARE(clients.value(QStringLiteral("Name")).toString(), QStringLiteral("Новый клиент"));
        QCOMPARE(clients.fieldByName(QStringLiteral("SysTag1")).asInt(), 8);
        QCOMPARE(clients.fieldByName(QStringLiteral("ID_PARENT")).asInt(), 2);
        // The tree shows no bare order number: every column has its caption.
        const QAbstractItemModel &tree = *window.DBTree->model();
        for (int column = 0; column < tree.columnCount(); ++column)
            QVERIFY(!tree.headerData(column, Qt::Horizontal).toString().isEmpty());
        auto *fio = window.Details->findChild<QLineEdit *>(QStringLiteral("FIO"));
        QVERIFY(fio);
        typeText(fio, QStringLiteral("Иванов Пётр"));
        window.DataSetPost1->trigger();
        // The key is read after the post, then used to confirm the name in the database itself.
        const int added = clients.fieldByName(QStringLiteral("ID_CLIENT_NOP")).asInt();
        QCOMPARE(
            f.scalar(QStringLiteral("SELECT FIO FROM NOpClient WHERE ID_CLIENT_NOP = ?"), {added}).toString(),
            QStringLiteral("Иванов Пётр"));
        window.close();
        // This window is never shown: the toggle must already be restored when the constructor
        // returns.
        TfmNOpClient again(f.dm());
        QVERIFY(again.dxRecInfo->isChecked()); // the details toggle is remembered
    }

    // What the user types into the details shows in the tree as soon as he
    // leaves the box, before the row is saved, and is what is saved.
    void treeShowsTheDetailsBeingTyped()
    {
        DirectoryFixture f;
        const int petya = f.addClient(QStringLiteral("Петя"), 2, false, 7);
        f.reopen();
        TfmNOpClient window(f.dm());
        window.DBTreeTag = 0;
        window.dxRecInfo->setChecked(true);
        window.show();
        // Leaving a box is a focus change, and focus moves only in an active window, so being
        // exposed is not enough.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(window.focusKey(petya));
        window.DataSetEdit1->trigger(); // "Разрешить изменения"
        auto *name = window.Details->findChild<QLineEdit *>(QStringLiteral("Name"));
        auto *note = window.Details->findChild<QLineEdit *>(QStringLiteral("Prim"));
        QVERIFY(name && note);
        // Both boxes are clicked below without another page change, so the page holding them must
        // be in front.
        window.Details->setCurrentWidget(name->parentWidget());
        const DirectoryTreeModel &tree = *window.treeModel();
        // A plain index is good only while the rows stay put; after the post the row is looked up
        // afresh.
        const QModelIndex node = tree.indexOfKey(petya);
        // The view repaints the rows it is told of.
        QStringList repainted;
        connect(&tree, &QAbstractItemModel::dataChanged, this,
                [&](const QModelIndex &from, const QModelIndex &to) {
                    // A change is reported as a block of rows under one parent. With the client at
                    // row 3, a block of rows 2 to 5 counts and one of 4 to 5 does not. The texts
                    // are taken at that moment, as a view would draw them.
                    if (from.parent() == node.parent() && from.row() <= node.row() && node.row() <= to.row())
                        for (int column = from.column(); column <= to.column(); ++column)
                            repainted << node.siblingAtColumn(column).data().toString();
                });
        QTest::mouseClick(name, Qt::LeftButton);
        // The click may put the cursor inside the name; End makes the surname follow "Петя".
        QTest::keyClick(name, Qt::Key_End);
        typeText(name, QStringLiteral(" Сидоров"));
        QTest::mouseClick(note, Qt::LeftButton);
        typeText(note, QStringLiteral("сосед"));
        // Going back to the name is what makes the user leave the note, so "сосед" reaches the
        // tree too.
        QTest::mouseClick(name, Qt::LeftButton);
        // Still editing means nothing has been posted, so the repainted texts came from the
        // unsaved row.
        QVERIFY(f.dm().Table_NOP_Client->isEditing());
        QVERIFY(repainted.contains(QStringLiteral("Петя Сидоров")));
        QVERIFY(repainted.contains(QStringLiteral("сосед")));
        window.DataSetPost1->trigger();
        QCOMPARE(f.scalar(QStringLiteral("SELECT Name || '/' || Prim FROM NOpClient WHERE ID_CLIENT_NOP = ?"),
                          {petya})
                     .toString(),
                 QStringLiteral("Петя Сидоров/сосед"));
        QCOMPARE(tree.indexOfKey(petya).data().toString(), QStringLiteral("Петя Сидоров"));
    }
};

// The .moc include below is needed because the Q_OBJECT class is declared in a .cpp file, not in a
// header.
LEDGORA_TEST(TestNOpClientWindow)
#include "tst_nopclientwindow.moc"
