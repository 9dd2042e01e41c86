/*
 * Drives the articles panel as a user would, through its bars, tree and keyboard, and checks what
 * reaches the database. init() writes a small tree of articles and only then opens the panel on
 * it. The tests focus a row by key, press a button by its caption or call the panel's method, and
 * read the result back with plain SQL, at times also through the data module's shared table.
 * Questions and warnings go to a scripted prompt, which has to exist before the action that raises
 * them. Insert and move rules are also checked directly, apart from the panel.
 */
#include "ArticlesPanel.h"
#include "ArticlesPanelRules.h"
#include "BandHeader.h"
#include "Commands.h"
#include "DataModule.h"
#include "DatasetTreeModel.h"
#include "Languageconst.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "TreeDragView.h"
#include "TreeMoveRules.h"
#include "helper_mainfixture.h"
#include "helper_treeinsert.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QToolBar>
#include <QTreeView>
#include <QtTest>

using articlespanel::DeleteVerdict;
using articlespanel::FocusedNode;
using articlespanel::InsertCommand;

// The articles panel over a real data folder: root 1 holds folder 10 with
// article 211 (used by an operation) and article 212 (unused), folder 220 with
// folder 221 inside it; article 230 stands at the top level without a parent.
class TestArticlesPanel : public QObject {
    Q_OBJECT
private:
    // The panel works on the fixture's data module. Members are destroyed in reverse order, so
    // keeping `f` declared first lets the panel go before the data it uses.
    std::unique_ptr<MainFixture> f;
    std::unique_ptr<ArticlesPanel> panel;

    // Reads the stored row rather than the tree, so a name changed on screen alone would not pass.
    QString nameOf(int id)
    {
        return f->scalar(QStringLiteral("SELECT \"DESCR\" FROM \"NOp\" WHERE \"ID_NOP\" = ?"), {id})
            .toString();
    }
    // An empty parent converts to 0, the same number that stands for the top level.
    int parentOf(int id)
    {
        return f->scalar(QStringLiteral("SELECT \"ID_PARENT\" FROM \"NOp\" WHERE \"ID_NOP\" = ?"), {id})
            .toInt();
    }
    // Takes whichever hidden folder the query returns first, so a test must not depend on which
    // one it is. The answer is 0 when there is none.
    int hiddenArticle()
    {
        return f
            ->scalar(QStringLiteral("SELECT \"ID_NOP\" FROM \"NOp\" WHERE \"VisibleIND\" = -1 AND "
                                    "\"ISFOLDER\" = 'T' LIMIT 1"))
            .toInt();
    }

    // A button of the panel's bars, clicked; false when not shown or greyed.
    bool press(const char *caption) { return testsupport::click(panel.get(), QString::fromUtf8(caption)); }

private Q_SLOTS:
    // The rows are written before openTables(), so the panel finds them on its first read. The
    // single operation, an expense of 100, is what makes article 211 a used one. Waiting for the
    // window matters because later steps send real clicks to visible widgets.
    void init()
    {
        f = std::make_unique<MainFixture>();
        f->addArticle(210, true, 1);
        f->addArticle(211, false, 210);
        f->addArticle(212, false, 210);
        f->addArticle(220, true, 1);
        f->addArticle(221, true, 220);
        f->addArticle(230, false, 0);
        f->addOperation(1, 0, 100, 1, QDateTime(QDate(2026, 3, 1), QTime(9, 0)), 0, 211);
        panel = std::make_unique<ArticlesPanel>(f->dm());
        QVERIFY(panel->openTables());
        panel->resize(800, 600);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    }

    // The panel goes first, while the data module it was built on still exists.
    void cleanup()
    {
        panel.reset();
        f.reset();
    }

    // Each row gives the command, then the focused node (present, id, parent, folder), then the
    // expected outcome (inserts, new parent, new row is a folder). Where nothing is inserted, the
    // last two values are fillers that the check does not compare.
    void insertTarget_data()
    {
        treeinsert::addInsertTargetColumns();
        const int folder = int(InsertCommand::Folder);
        const int sub = int(InsertCommand::SubFolder);
        const int article = int(InsertCommand::Article);
        // The root has parent 0, so a folder beside it would stand at the top level; it goes
        // inside the root instead. Folder 210 below has parent 1, so there the new folder becomes
        // its neighbour under 1.
        QTest::newRow("folder on the root: inside it")
            << folder << true << 1 << 0 << true << true << 1 << true;
        QTest::newRow("folder on a folder: beside it")
            << folder << true << 210 << 1 << true << true << 1 << true;
        QTest::newRow("folder on an article: beside it")
            << folder << true << 211 << 210 << false << true << 210 << true;
        QTest::newRow("subfolder on a folder") << sub << true << 210 << 1 << true << true << 210 << true;
        QTest::newRow("subfolder on the root") << sub << true << 1 << 0 << true << true << 1 << true;
        QTest::newRow("subfolder on an article: beside it")
            << sub << true << 211 << 210 << false << true << 210 << true;
        // A folder takes the new article in, so the parent is 210 itself. With article 211 focused
        // the parent is also 210, this time taken from the article's own parent.
        QTest::newRow("article on a folder: inside it")
            << article << true << 210 << 1 << true << true << 210 << false;
        QTest::newRow("article on an article: beside it")
            << article << true << 211 << 210 << false << true << 210 << false;
        // Neither folder command finds a parent: they stop after one hand-over.
        QTest::newRow("folder, nothing focused") << folder << false << 0 << 0 << false << false << 0 << false;
        QTest::newRow("subfolder, nothing focused") << sub << false << 0 << 0 << false << false << 0 << false;
        QTest::newRow("folder on a parentless article")
            << folder << true << 230 << 0 << false << false << 0 << false;
        QTest::newRow("subfolder on a parentless article")
            << sub << true << 230 << 0 << false << false << 0 << false;
        QTest::newRow("article, nothing focused")
            << article << false << 0 << 0 << false << false << 0 << false;
        // Article 230 is focused but has parent 0, so there is no folder to put a neighbour into,
        // just as when nothing is focused.
        QTest::newRow("article on a parentless article")
            << article << true << 230 << 0 << false << false << 0 << false;
    }

    // Tests the rule alone: the table holds commands as plain numbers, which are turned back into
    // the enum here, and the panel takes no part.
    void insertTarget()
    {
        treeinsert::checkInsertTarget([](int command, const FocusedNode &node) {
            return articlespanel::ResolveInsert(InsertCommand(command), node);
        });
    }

    // Article 211 cannot hold a folder, so the new one lands beside it, under 210. The insert also
    // switches editing on by itself, which is why no permission is pressed first.
    void insertCommandsWriteTheRow()
    {
        QVERIFY(panel->focusArticle(211));
        QVERIFY(!panel->editingAllowed());
        QVERIFY(press("Вложенная папка"));
        QVERIFY(panel->editingAllowed());
        QVERIFY(!panel->aEditNop->isVisible());
        const int id = panel->currentArticle();
        // 230 is the highest key init() writes, so a greater one shows that the focus moved to a
        // newly added row.
        QVERIFY(id > 230);
        QCOMPARE(nameOf(id), tx::lg_NewGroup());
        QCOMPARE(parentOf(id), 210);
        QVERIFY(panel->IsArticleFolder(id));
        // Relies on the focus having stayed on the new folder: the article must go inside it, not
        // under 210.
        QVERIFY(press("Добавить статью"));
        const int article = panel->currentArticle();
        QCOMPARE(parentOf(article), id);
        QCOMPARE(nameOf(article), tx::lg_NewNop());
        // Every other window sees the new rows.
        QVERIFY(
            f->dm().Table_NOP->lookup(QStringLiteral("ID_NOP"), article, QStringLiteral("DESCR")).isValid());
    }

    // `asked` tells whether the confirming question comes up, and `message` is the refusal
    // expected, empty when the row is deleted. The first three rows are refused without a
    // question; 220 and 211 are refused after it. Qt Test runs this function before init(), when
    // there is no database to ask, so -1 stands for a hidden folder whose key is looked up later.
    void deletions_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("root") << 1 << false << tx::lg_DelWarnRoot() << false;
        QTest::newRow("transfers") << 4 << false << tx::lg_DelWarnMoveCash() << false;
        QTest::newRow("hidden") << -1 << false << tx::lg_DelWarnHideRec() << false;
        QTest::newRow("folder with rows") << 220 << true << tx::lg_DelFolderStop() << false;
        QTest::newRow("used article") << 211 << true << tx::lg_WarnDelStopBusy() << false;
        QTest::newRow("unused article") << 212 << true << QString() << true;
        QTest::newRow("empty folder") << 221 << true << QString() << true;
    }

    void deletions()
    {
        QFETCH(int, id);
        QFETCH(bool, asked);
        QFETCH(QString, message);
        QFETCH(bool, deleted);
        // A hidden folder is not in the tree until the service folders are shown, so the button
        // has to be pressed before the row can be focused.
        if (id == -1) {
            QVERIFY(press("Показывать папки Долги-бизнес"));
            QVERIFY(panel->btnSelectedOp->isChecked());
            id = hiddenArticle();
        }
        QVERIFY(panel->focusArticle(id));
        // An answer is queued for the question alone, so a refusal is counted as unscripted. For
        // used article 211 that makes two boxes, one of them unscripted; for unused 212 one box
        // and none unscripted; for the root one box, which is the refusal.
        ui::ScriptedPrompt prompt;
        if (asked)
            prompt.answer(ui::PromptButton::Ok);
        QVERIFY(press("Удалить статью"));
        QCOMPARE(prompt.unscripted(), message.isEmpty() ? 0 : 1);
        const int boxes = (asked ? 1 : 0) + (message.isEmpty() ? 0 : 1);
        QCOMPARE(prompt.count(), boxes);
        if (!message.isEmpty())
            QCOMPARE(prompt.last().text, message);
        const bool gone =
            f->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOp\" WHERE \"ID_NOP\" = ?"), {id}).toInt() == 0;
        QCOMPARE(gone, deleted);
    }

    // The question must name the article about to be deleted, and Cancel must leave its row as it
    // was.
    void cancelledQuestionKeepsTheRow()
    {
        QVERIFY(panel->focusArticle(212));
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::Cancel);
        QVERIFY(press("Удалить статью"));
        QCOMPARE(prompt.count(), 1);
        QVERIFY(prompt.last().text.startsWith(tx::lg_WarnDelNop()));
        QVERIFY(prompt.last().text.endsWith(QStringLiteral("статья 212 ?")));
        QCOMPARE(nameOf(212), QStringLiteral("статья 212"));
    }

    // As in the deletions, -1 is replaced by a hidden folder's key once the database exists.
    void renames_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("renamed");
        QTest::newRow("article") << 212 << true;
        QTest::newRow("transfers") << 4 << false;
        QTest::newRow("hidden") << -1 << false;
    }

    void renames()
    {
        QFETCH(int, id);
        QFETCH(bool, renamed);
        QVERIFY(press("Показывать папки Долги-бизнес"));
        QVERIFY(panel->btnSelectedOp->isChecked());
        if (id == -1)
            id = hiddenArticle();
        const QString before = nameOf(id);
        ui::ScriptedPrompt prompt;
        // Editing is switched on first, so a refusal here concerns the row itself and not the
        // missing permission.
        QVERIFY(press("Разрешить изменения"));
        QCOMPARE(panel->renameArticle(id, QStringLiteral("Новое имя")), renamed);
        QCOMPARE(nameOf(id), renamed ? QStringLiteral("Новое имя") : before);
        QCOMPARE(prompt.count(), renamed ? 0 : 1);
        // A refused rename shows one box and keeps the old name. An accepted one shows none and
        // must also be visible through the data module's shared table, not just in the database.
        if (!renamed)
            QCOMPARE(prompt.last().text, tx::lg_WarnEditServiceRec());
        else
            QCOMPARE(
                f->dm().Table_NOP->lookup(QStringLiteral("ID_NOP"), id, QStringLiteral("DESCR")).toString(),
                QStringLiteral("Новое имя"));
    }

    // Without permission the model refuses twice over: the flags do not offer editing, and
    // setData() fails even when called directly.
    void inPlaceEditingWaitsForPermission()
    {
        const QModelIndex index = panel->treeModel()->indexOfKey(212);
        QVERIFY(!(panel->treeModel()->flags(index) & Qt::ItemIsEditable));
        QVERIFY(!panel->treeModel()->setData(index, QStringLiteral("x")));
        QVERIFY(press("Разрешить изменения"));
        // The index is looked up again by key, because one taken before the button was pressed may
        // no longer be valid if the model has changed.
        QVERIFY(panel->treeModel()->setData(panel->treeModel()->indexOfKey(212), QStringLiteral("Еда")));
        QCOMPARE(nameOf(212), QStringLiteral("Еда"));
    }

    // 221 lies inside 220, so moving 220 there would cut the branch off from the root in a loop;
    // moving it into itself is refused for the same reason. Target 0 is the top level.
    void moves_data()
    {
        QTest::addColumn<int>("node");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("refusal");
        QTest::newRow("folder into another") << 220 << 210 << int(treemove::Refusal::None);
        QTest::newRow("article into a folder") << 212 << 221 << int(treemove::Refusal::None);
        QTest::newRow("folder into itself") << 220 << 220 << int(treemove::Refusal::IntoOwnBranch);
        QTest::newRow("folder into its child") << 220 << 221 << int(treemove::Refusal::IntoOwnBranch);
        QTest::newRow("root") << 1 << 210 << int(treemove::Refusal::Root);
        QTest::newRow("onto an article") << 212 << 211 << int(treemove::Refusal::NotAFolder);
        QTest::newRow("to the top") << 212 << 0 << int(treemove::Refusal::TopLevel);
    }

    // The rule is asked before the move, since it reads the tree as stored. The panel must then
    // agree with it: 220 moved to 210 changes its parent from 1 to 210, while a refused row keeps
    // the parent read beforehand.
    void moves()
    {
        QFETCH(int, node);
        QFETCH(int, target);
        QFETCH(int, refusal);
        QCOMPARE(int(treemove::CheckMove(f->database(), treemove::TreeTable::Articles, node, target)),
                 refusal);
        const int before = parentOf(node);
        ui::ScriptedPrompt prompt;
        QCOMPARE(panel->moveArticle(node, target), refusal == int(treemove::Refusal::None));
        QCOMPARE(parentOf(node), refusal == int(treemove::Refusal::None) ? target : before);
    }

    // A click on either kind of row is reported, but an operation starts from an article alone.
    // NewOperation() is called on folder 210 although its action is disabled, to show that the
    // method itself does nothing there.
    void clickFiltersAndPaysOnlyOnArticles()
    {
        QList<int> clicked;
        QList<int> paid;
        panel->articleClicked = [&](int id) { clicked << id; };
        panel->newOperation = [&](int id) { paid << id; };
        QVERIFY(panel->focusArticle(210));
        panel->DBTreeCLClick();
        QVERIFY(!panel->aNewOperation->isEnabled());
        panel->NewOperation();
        QVERIFY(panel->focusArticle(212));
        panel->DBTreeCLClick();
        QVERIFY(panel->aNewOperation->isEnabled());
        panel->NewOperation();
        QCOMPARE(clicked, (QList<int>{210, 212}));
        QCOMPARE(paid, QList<int>{212});
        QCOMPARE(panel->DBTreeCLTag, 212);
    }

    // The tree stands under its band "Структура номенклатора".
    void treeShowsItsBand()
    {
        panel->resize(300, 400);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        // The cast gives null if the tree has some other header, so the pointer is tested before
        // it is used.
        auto *band = qobject_cast<ui::BandHeader *>(panel->DBTreeCL->header());
        QVERIFY(band && band->isVisible());
        QCOMPARE(band->caption(), QStringLiteral("Структура номенклатора"));
    }

    // "Обновить" (and a directory closed, which refreshes the same way)
    // reads the tree anew: the folders the user opened stay open.
    void refreshKeepsOpenFolders()
    {
        panel->resize(300, 400);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        QTreeView *tree = panel->DBTreeCL;
        tree->collapseAll();
        // The root comes first because 210 and 220 lie under it: a row inside a closed folder has
        // no rectangle to click. The click gives the row the focus, and the Right key opens it.
        for (int folder : {1, 210, 220}) {
            const QModelIndex index = panel->treeModel()->indexOfKey(folder);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
            QTest::keyClick(tree, Qt::Key_Right);
            QVERIFY(tree->isExpanded(index));
        }
        QVERIFY(panel->focusArticle(212));
        QTest::mouseClick(panel->bottomBar->widgetForAction(panel->aRefreshNOP), Qt::LeftButton);
        // The refresh may replace the model's rows, so each index is found again by key. Folder
        // 221 was left closed and must not be opened by the refresh either.
        for (int folder : {1, 210, 220})
            QVERIFY2(tree->isExpanded(panel->treeModel()->indexOfKey(folder)), qPrintable(nameOf(folder)));
        QVERIFY(!tree->isExpanded(panel->treeModel()->indexOfKey(221))); // never opened
        QCOMPARE(panel->currentArticle(), 212);
    }

    // A double click on an article pays by it; the click before it, on the
    // selected article, must not open the name for editing behind the
    // operation editor: the keys typed after the editor closed renamed the
    // article.
    void doubleClickPaysWithoutRenaming()
    {
        panel->resize(300, 400);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
        // Editing has to be allowed, or the name could not be changed in any case and the test
        // would prove nothing.
        panel->aEditNop->trigger(); // "Разрешить изменения"
        QTreeView *tree = panel->DBTreeCL;
        QVERIFY(panel->focusArticle(212));
        QList<int> paid;
        // Stands in for the operation editor. qWait() keeps events running, so an edit that the
        // view had delayed until the double-click time was over would open during this wait.
        panel->newOperation = [&](int id) {
            paid << id;
            // The operation editor's own loop runs past the double-click time.
            QTest::qWait(QApplication::doubleClickInterval() + 100);
        };
        const QPoint at = tree->visualRect(panel->treeModel()->indexOfKey(212)).center();
        // Article 212 is already the current row, and a click on a selected row is what can start
        // the delayed editing of its name.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        // A second wait, for an edit timer that might still be running after the handler has
        // returned.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        QCOMPARE(paid, QList<int>{212});
        QVERIFY(!tree->findChild<QLineEdit *>()); // no name editor open
        // The keys go to whatever holds the focus, which would be the name editor had one opened,
        // and Return would then store the typed text. With no focused widget they go to the tree.
        QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : tree,
                         QStringLiteral("zz"));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : tree, Qt::Key_Return);
        QCOMPARE(nameOf(212), QStringLiteral("статья 212"));
    }

    // Article 212 is in the tree both with and without the service folders, so switching them on
    // and off again must leave it current each time.
    void serviceFoldersKeepTheFocus()
    {
        const int hidden = hiddenArticle();
        QVERIFY(!panel->treeModel()->indexOfKey(hidden).isValid());
        QVERIFY(panel->focusArticle(212));
        QVERIFY(press("Показывать папки Долги-бизнес"));
        QVERIFY(panel->btnSelectedOp->isChecked());
        QVERIFY(panel->treeModel()->indexOfKey(hidden).isValid());
        QCOMPARE(panel->currentArticle(), 212);
        QVERIFY(press("Показывать папки Долги-бизнес"));
        QVERIFY(!panel->btnSelectedOp->isChecked());
        QCOMPARE(panel->currentArticle(), 212);
    }
};

// The class uses Q_OBJECT inside a source file, so its moc output has to be included at the end,
// after the class is complete.
LEDGORA_TEST(TestArticlesPanel)
#include "tst_articlespanel.moc"
