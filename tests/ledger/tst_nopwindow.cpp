// The article directory window, offscreen, on a real data folder: the
// selector protocol, the hidden service articles, deleting with its
// refusals, the insert commands, drag and drop, the finder and the close.
#include "NOpClientUnit.h"
#include "NOpUnit.h"
#include "ScriptedPrompt.h"
#include "Table.h"
#include "TestRegistry.h"
#include "Typing.h"
#include "helper_directories.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

namespace {

// Reads the shared table's cursor, not the tree's focus. Tests compare it with focusedKey() or an
// expected id to see that the two move together.
int currentArticle(DirectoryFixture &f)
{
    return f.dm().Table_NOP->fieldByName(QStringLiteral("ID_NOP")).asInt();
}

// Looks through the open table, so a row that the window filters out counts as absent here,
// although a direct SELECT would still find it.
bool tableHas(db::Table &table, int id)
{
    return table.lookup(QStringLiteral("ID_NOP"), id, QStringLiteral("ID_NOP")).isValid();
}

} // namespace

// Drives TfmNOp through its public actions, tree and finder, then checks the outcome in up to
// three places: the window, the shared Table_NOP cursor and the database. Most slots add their
// articles through the fixture, call reopen(), and only then build the window on f.dm(). The
// window borrows that data module and changes its state while open, such as the row filter and
// autoEdit, so some tests close or destroy it before checking that the state came back. Where
// messages matter, a ScriptedPrompt answers them and counts them.
class TestNOpWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Folder choice depends on AllowFolderSelect, while an article can be chosen with the flag
    // off.
    void selectorHandsBackTheCurrentRow_data()
    {
        QTest::addColumn<bool>("allowFolders");
        QTest::addColumn<bool>("chooseFolder");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("article") << false << false << true;
        QTest::newRow("folder refused") << false << true << false;
        QTest::newRow("folder allowed") << true << true << true;
    }
    void selectorHandsBackTheCurrentRow()
    {
        QFETCH(bool, allowFolders);
        QFETCH(bool, chooseFolder);
        QFETCH(bool, accepted);
        DirectoryFixture f;
        const int food = f.addArticle(QStringLiteral("Еда"), 3, true);
        const int bread = f.addArticle(QStringLiteral("Хлеб"), food, false);
        f.reopen();
        // Stands in for message boxes; the count of 0 at the end shows that a refused folder is
        // ignored silently.
        ui::ScriptedPrompt prompt;
        TfmNOp window(f.dm());
        window.AllowFolderSelect = allowFolders ? 1 : 0;
        window.show();
        const int wanted = chooseFolder ? food : bread;
        QVERIFY(window.focusKey(wanted));
        // The command's enabled state follows the focused row, so it must agree with what the
        // double click does below.
        QCOMPARE(window.Select->isEnabled(), accepted);
        // A double click in the tree chooses like the Select command.
        const QModelIndex index = window.treeModel()->indexOfKey(wanted);
        const QPoint centre = window.DBTree->visualRect(index).center();
        // Qt's item views act on a double click only for the index that was pressed last, so a
        // plain click goes first.
        QTest::mouseClick(window.DBTree->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(window.DBTree->viewport(), Qt::LeftButton, {}, centre);
        QCOMPARE(window.result() == QDialog::Accepted, accepted);
        // A refused choice leaves the window open for another try.
        QCOMPARE(window.isVisible(), !accepted);
        // Callers find the chosen article through the table cursor, which must stand on the wanted
        // row.
        QCOMPARE(currentArticle(f), wanted);
        QCOMPARE(prompt.count(), 0);
    }

    // The article and client choosers, opened at the editor's small size,
    // show every command on a bar: "Выбрать" hid behind the bar's "»".
    void chooserCommandsAllStandOnBars_data()
    {
        QTest::addColumn<bool>("clients");
        QTest::newRow("articles") << false;
        QTest::newRow("clients") << true;
    }
    void chooserCommandsAllStandOnBars()
    {
        QFETCH(bool, clients);
        DirectoryFixture f;
        // Declared after the fixture, so it is destroyed first, while the data module it uses
        // still exists.
        std::unique_ptr<DirectoryWindow> window;
        if (clients)
            window = std::make_unique<TfmNOpClient>(f.dm());
        else
            window = std::make_unique<TfmNOp>(f.dm());
        // Small enough letters that the commands fit the test's screen.
        QFont small = window->font();
        small.setPixelSize(8);
        window->setFont(small);
        window->resize(300, 400);
        window->show();
        // Toolbars settle their layout once the window is shown, so visibility is checked after
        // exposure.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(window->Select->isVisible());
        for (QToolBar *bar : window->toolBarRows()) {
            for (QAction *action : bar->actions()) {
                // An action that falls behind the overflow button still reports itself visible;
                // only its widget on the bar is hidden. That is why both are asked.
                if (action->isVisible())
                    QVERIFY2(bar->widgetForAction(action)->isVisible(), qPrintable(action->text()));
            }
        }
    }

    // Follows one browse session from opening to the next opening: the preset row is focused,
    // hidden articles vanish from the shared table and return, and the last row is kept.
    void presetRowServiceArticlesAndClose()
    {
        DirectoryFixture f;
        const int hidden = f.addArticle(QStringLiteral("Служебная скрытая"), 5, false, -1);
        const int bread = f.addArticle(QStringLiteral("Хлеб"), 3, false);
        f.reopen();
        // Proves that the hidden article is in the table beforehand, so its absence inside the
        // block is the window's doing.
        QVERIFY(tableHas(*f.dm().Table_NOP, hidden));
        int refreshes = 0;
        {
            // The inner scope destroys the window before the checks that follow, so they see the
            // shared table as the rest of the program would.
            TfmNOp window(f.dm());
            connect(&window, &TfmNOp::articlesChanged, this, [&] { ++refreshes; });
            // Set before show(), which is when the tree moves to this row.
            window.DBTreeTag = bread;
            QVERIFY(!tableHas(*f.dm().Table_NOP, hidden)); // hidden while the directory is open
            window.show();
            QCOMPARE(currentArticle(f), bread);
            QCOMPARE(window.focusedKey(), bread);
            window.ActionClose->trigger();
            QCOMPARE(window.result(), int(QDialog::Rejected));
        }
        QVERIFY(tableHas(*f.dm().Table_NOP, hidden)); // the filter is off again
        QCOMPARE(currentArticle(f), bread);
        QCOMPARE(refreshes, 0); // only browsed: the articles panel needs no refresh
        // The focused row is remembered for the next time.
        TfmNOp again(f.dm());
        QCOMPARE(again.DBTreeTag, bread);
    }

    // With Select hidden the window serves for maintaining articles, and Enter changes meaning: it
    // switches editing on instead of choosing.
    void enterWithoutSelectAllowsEditing()
    {
        DirectoryFixture f;
        // The data source is shared through the data module, so its setting is noted before the
        // window exists and compared after it is gone.
        const bool autoEditBefore = f.dm().DS_NOP->autoEdit();
        {
            TfmNOp window(f.dm());
            window.Select->setVisible(false);
            window.show();
            // Opening the window alone must leave editing off, so that a stray key does not change
            // an article.
            QVERIFY(!f.dm().DS_NOP->autoEdit());
            QVERIFY(window.focusKey(3));
            QTest::keyClick(window.DBTree, Qt::Key_Return);
            QVERIFY(window.isVisible()); // never a choice without Select
            QVERIFY(f.dm().DS_NOP->autoEdit());
            QVERIFY(window.DataSetEdit1->isVisible() == false);
            // Switching autoEdit on is not enough by itself; the model must also report the cell
            // as editable for the tree to open an editor.
            QVERIFY(window.treeModel()->flags(window.treeModel()->indexOfKey(3)) & Qt::ItemIsEditable);
            window.close();
        }
        // Editing was this window's own: the data source is as it was.
        QCOMPARE(f.dm().DS_NOP->autoEdit(), autoEditBefore);
    }

    // Tab out of the "Сумма" cell saves the amount typed and opens the cell
    // below; left with Enter untouched, the empty amount there stays empty
    // (it was stored as 0). The amount reads in the program's money form,
    // right aligned as the journal's amounts.
    void tabFromTheAmountLeavesTheNextOneEmpty()
    {
        DirectoryFixture f;
        const int milk = f.addArticle(QStringLiteral("Молоко"), 3, false);
        const int bread = f.addArticle(QStringLiteral("Хлеб"), 3, false);
        f.reopen();
        TfmNOp window(f.dm());
        window.Select->setVisible(false);
        window.show();
        // Keyboard focus is needed for the in-place editor, so the window has to be exposed first.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.focusKey(milk));
        QTest::keyClick(window.DBTree, Qt::Key_Return); // allows editing
        // Column 2 of the tree holds the amount.
        const QModelIndex amount = window.treeModel()->indexOfKey(milk).siblingAtColumn(2);
        QVERIFY(window.treeModel()->flags(amount) & Qt::ItemIsEditable);
        window.DBTree->setCurrentIndex(amount); // the cell, as the arrows reach it
        QTest::keyClick(window.DBTree, Qt::Key_F2);
        QWidget *editor = QApplication::focusWidget();
        // Makes sure that the focused widget is the cell's editor; otherwise the text would go to
        // some other widget.
        QVERIFY(editor && window.DBTree->isAncestorOf(editor));
        testsupport::typeText(editor, QStringLiteral("12345.5"));
        QTest::keyClick(editor, Qt::Key_Tab);
        // Lets pending events run, after which the first editor is finished with and the focus is
        // looked up anew.
        QApplication::processEvents();
        editor = QApplication::focusWidget();
        QVERIFY(editor && window.DBTree->isAncestorOf(editor));
        // Tab goes down within the amount column, not to the next column of the same article.
        QCOMPARE(window.DBTree->currentIndex(), window.treeModel()->indexOfKey(bread).siblingAtColumn(2));
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        // Asks the database directly, since the tree shows an empty cell in either case of
        // interest only by its own formatting.
        const auto stored = [&f](int article) {
            return f.scalar(QStringLiteral("SELECT \"DefSumm\" FROM \"NOp\" WHERE \"ID_NOP\" = ?"),
                            {article});
        };
        QCOMPARE(stored(milk).toDouble(), 12345.5);
        // An amount of 0 and no amount are different values, so the test asks for NULL; the stored
        // value is printed on failure.
        QVERIFY2(stored(bread).isNull(), qPrintable(stored(bread).toString()));
        const QModelIndex shown = window.treeModel()->indexOfKey(milk).siblingAtColumn(2);
        // The amount 12345.5 reads as 12 345,50: a no-break space between thousands, a decimal
        // comma and two decimals.
        QCOMPARE(shown.data().toString(), QStringLiteral("12") + QChar(0x00A0) + QStringLiteral("345,50"));
        QCOMPARE(shown.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
        QCOMPARE(window.treeModel()->indexOfKey(bread).siblingAtColumn(2).data().toString(), QString());
        window.close();
    }

    // The answers column has one entry per expected message. Root and transfers are refused at
    // once, so one OK is enough; a used article or a filled folder gets the question first and the
    // refusal after it, hence two.
    void deleteRefusesAndDeletes_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QList<int>>("answers"); // ui::PromptButton values
        QTest::addColumn<QString>("lastText");
        QTest::addColumn<bool>("deleted");
        const int ok = int(ui::PromptButton::Ok), cancel = int(ui::PromptButton::Cancel);
        QTest::newRow("root") << "root" << QList<int>{ok} << "Корневой каталог удалить нельзя..." << false;
        QTest::newRow("transfers") << "transfers" << QList<int>{ok}
                                   << "Это служебная запись (ПЕРЕВОДЫ СРЕДСТВ), удалить ее нельзя..."
                                   << false;
        QTest::newRow("used") << "used" << QList<int>{ok, ok}
                              << "Данная запись участвует в документообороте и не может быть удалена!"
                              << false;
        QTest::newRow("folder with a hidden article")
            << "folder" << QList<int>{ok, ok} << "Папка не пустая! Удаление невозможно!" << false;
        // Here the question is the last message, whether it is confirmed or not; just the deleted
        // column differs between these two rows.
        QTest::newRow("free, answered Cancel")
            << "free" << QList<int>{cancel} << "ВНИМАНИЕ! Удалить статью: Соль ?" << false;
        QTest::newRow("free, answered OK")
            << "free" << QList<int>{ok} << "ВНИМАНИЕ! Удалить статью: Соль ?" << true;
    }
    void deleteRefusesAndDeletes()
    {
        QFETCH(QString, which);
        QFETCH(QList<int>, answers);
        QFETCH(QString, lastText);
        QFETCH(bool, deleted);
        DirectoryFixture f;
        int id = f.addArticle(QStringLiteral("Соль"), 3, false);
        if (which == QLatin1String("root"))
            id = 1;
        else if (which == QLatin1String("transfers"))
            id = 4;
        else if (which == QLatin1String("folder")) {
            id = f.addArticle(QStringLiteral("Папка"), 3, true);
            // The tree does not show this child, so the folder looks empty in the window and the
            // refusal text is the user's only hint.
            f.addArticle(QStringLiteral("Скрытая"), id, false, -1);
        } else if (which == QLatin1String("used")) {
            DirectoryFixture::Operation op;
            op.article = id;
            // A planned operation is enough to count as use.
            op.plan = 1;
            op.out = 5;
            f.addOperation(op);
        }
        f.reopen();
        ui::ScriptedPrompt prompt;
        // Answers are queued before the command runs, because it asks while trigger() is still
        // executing.
        for (int answer : answers)
            prompt.answer(ui::PromptButton(answer));
        TfmNOp window(f.dm());
        window.Select->setVisible(false);
        window.show();
        QVERIFY(window.focusKey(id));
        window.DataSetDelete1->trigger();
        QCOMPARE(prompt.count(), answers.size());
        QCOMPARE(prompt.last().text, lastText);
        // A message beyond the queued answers would be counted here, so the test notices an extra
        // question.
        QCOMPARE(prompt.unscripted(), 0);
        QCOMPARE(!f.scalar(QStringLiteral("SELECT 1 FROM NOp WHERE ID_NOP = ?"), {id}).isValid(), deleted);
        // The value is 1 in every row, also after a refusal or Cancel, so it does not tell whether
        // a record was deleted.
        QCOMPARE(window.TreeChanged, 1);
    }

    // The new row's parent depends on the focused row, and an insert moves the focus to the new
    // row. That is why the test focuses its starting row again before each command.
    void insertCommandsPlaceTheNewRow()
    {
        DirectoryFixture f;
        const int food = f.addArticle(QStringLiteral("Еда"), 3, true);
        const int bread = f.addArticle(QStringLiteral("Хлеб"), food, false);
        f.reopen();
        int refreshes = 0;
        TfmNOp window(f.dm());
        connect(&window, &TfmNOp::articlesChanged, this, [&] { ++refreshes; });
        window.show();
        // Works because the insert leaves the table's cursor on the new row.
        auto parentOfNew = [&] { return f.dm().Table_NOP->fieldByName(QStringLiteral("ID_PARENT")).asInt(); };
        QVERIFY(window.focusKey(bread));
        window.DataSetInsert1->trigger(); // beside the focused article
        QCOMPARE(f.dm().Table_NOP->value(QStringLiteral("DESCR")).toString(), QStringLiteral("Новая статья"));
        // Despite the column's name, "T" is what a plain article carries here.
        QCOMPARE(f.dm().Table_NOP->value(QStringLiteral("ISFOLDER")).toString(), QStringLiteral("T"));
        QCOMPARE(parentOfNew(), food);
        QVERIFY(window.focusKey(food));
        window.DataSetInsert1->trigger(); // inside the focused folder
        QCOMPARE(parentOfNew(), food);
        QVERIFY(window.focusKey(food));
        window.InsertSubFolder->trigger();
        QCOMPARE(f.dm().Table_NOP->value(QStringLiteral("DESCR")).toString(), QStringLiteral("Новая группа"));
        QCOMPARE(parentOfNew(), food);
        const int sub = currentArticle(f);
        QCOMPARE(window.focusedKey(), sub); // the tree follows the new row
        QVERIFY(window.focusKey(food));
        window.InsertFolder->trigger(); // beside the focused folder
        QCOMPARE(parentOfNew(), 3);
        // Bread, the two new articles and the subfolder make 4; the folder added last went under 3
        // and is not counted.
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM NOp WHERE ID_PARENT = ?"), {food}).toInt(), 4);
        window.close();
        // Four inserts lead to a single refresh signal, in contrast to the browsing test, which
        // expects none.
        QCOMPARE(refreshes, 1);
    }

    // Asks the window's own dropRefusal first and then moveNode with the same pairs, dragged key
    // before target, so a drop that is refused must also leave the database alone.
    void dragsOnlyOntoFoldersOutsideTheOwnBranch()
    {
        DirectoryFixture f;
        const int food = f.addArticle(QStringLiteral("Еда"), 3, true);
        const int fruit = f.addArticle(QStringLiteral("Фрукты"), food, true);
        const int apple = f.addArticle(QStringLiteral("Яблоко"), fruit, false);
        const int bread = f.addArticle(QStringLiteral("Хлеб"), food, false);
        f.reopen();
        TfmNOp window(f.dm());
        window.show();
        QCOMPARE(window.dropRefusal(food, fruit), dir::DropRefusal::OwnBranch);
        QCOMPARE(window.dropRefusal(apple, bread), dir::DropRefusal::OntoItem);
        QVERIFY(!window.moveNode(food, fruit));
        QVERIFY(!window.moveNode(apple, bread));
        QCOMPARE(dir::parentOf(f.database(), dir::articleTable(), food), 3);
        QCOMPARE(dir::parentOf(f.database(), dir::articleTable(), apple), fruit);
        // The allowed move has to reach both the record's parent and the tree model, which is
        // checked by comparing parent indexes.
        QVERIFY(window.moveNode(apple, 2));
        QCOMPARE(dir::parentOf(f.database(), dir::articleTable(), apple), 2);
        QCOMPARE(window.treeModel()->parent(window.treeModel()->indexOfKey(apple)),
                 window.treeModel()->indexOfKey(2));
    }

    // Search results include the hidden article, but the window's table filters it out, so there
    // is no row to move to.
    void finderSeesHiddenArticlesButMovesOnlyToVisibleOnes()
    {
        DirectoryFixture f;
        const int hidden = f.addArticle(QStringLiteral("Скрытый хлеб"), 5, false, -1);
        const int bread = f.addArticle(QStringLiteral("Белый ХЛЕБ"), 3, false);
        f.reopen();
        TfmNOp window(f.dm());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The box is there to type into at the window's own size.
        QVERIFY(window.Finder->isVisible());
        QVERIFY(!window.FinderResults->isVisible());
        // Typed as keystrokes, since the result list is expected to open while the user types.
        testsupport::typeText(window.Finder, QStringLiteral("хлеб"));
        QVERIFY(window.FinderResults->isVisible());
        db::Table &found = window.finderTable();
        QCOMPARE(found.recordCount(), 2);
        // The rows are told apart by id, so the test does not depend on the order of the results.
        int hiddenRow = -1, breadRow = -1;
        for (int row = 0; row < found.recordCount(); ++row) {
            const int id = found.valueAt(row, found.fieldByName(QStringLiteral("ID_NOP")).index()).toInt();
            (id == hidden ? hiddenRow : breadRow) = row;
        }
        QVERIFY(window.FinderLocate(breadRow, false));
        QCOMPARE(currentArticle(f), bread);
        // A failed locate returns false and leaves the cursor where the previous one put it, on
        // the bread article.
        QVERIFY(!window.FinderLocate(hiddenRow, false));
        QCOMPARE(currentArticle(f), bread);
        // A lone space counts as no search text and closes the result list.
        window.Finder->setText(QStringLiteral(" "));
        QVERIFY(!window.FinderResults->isVisible());
    }
};

LEDGORA_TEST(TestNOpWindow)
#include "tst_nopwindow.moc"
