/*
 * Drives the real TfmMain through its four selector buttons and checks what a choice does to the
 * filter ids in ViewContext, to the journal's rows and to the refresh count. init() builds small
 * trees of accounts, articles, clients and projects, four operations that tell their branches
 * apart, and a window whose selectorRunner answers the dialogs. A test sets choice and calls
 * press(); the runner records the dialog, accepts or rejects it, and the window applies the
 * result. Journal rows are compared as sorted ids, so their order plays no part. Tests that need
 * another user behaviour replace the runner after init() has installed its own.
 */
#include "DirectoryWindow.h"
#include "Main.h"
#include "MainFilterStrip.h"
#include "MainPeriodFilters.h"
#include "MainRefresh.h"
#include "NOpUnit.h"
#include "TestRegistry.h"
#include "helper_mainfixture.h"
#include "uSelectDolg.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QToolButton>
#include <QtTest>

// The "..." buttons of the filter strip: each opens its selector with
// folders allowed and filters the journal by the chosen row and its subtree.
// The dialogs are driven through the window's selector runner, which focuses
// a row and presses the dialog's own OK, so the dialogs' rules stay real.
class TestFilterSelectors : public QObject {
    Q_OBJECT
private:
    // The window is built on the fixture's data module and on an ini path inside iniDir, so it is
    // declared last and is destroyed first.
    std::unique_ptr<MainFixture> f;
    std::unique_ptr<QTemporaryDir> iniDir;
    std::unique_ptr<TfmMain> window;
    // Maps the names a to d to the keys addOperation() returned, so the expected lists do not
    // depend on generated ids.
    QHash<QString, qint64> operations;

    int choice = 0; // the row the scripted user picks; 0: Cancel
    // Class names of the dialogs the runner was given, in order. Comparing the whole list also
    // shows that a button opened one dialog and not two.
    QStringList shown;
    QStringList captions;
    // The folder switch of the last dialog, read by the runner before it chooses anything.
    bool foldersAllowed = false;

    // Collects the journal's keys by moving the dataset's current row, which is left on the last
    // row. A test that depends on the current row has to locate it again after this call.
    QList<qint64> journalIds()
    {
        QList<qint64> ids;
        db::Table &journal = *f->dm().Query1;
        for (int row = 0; row < journal.recordCount(); ++row) {
            journal.setCurrentRow(row);
            ids << journal.fieldByName(QStringLiteral("ID_NOP_M")).asInt64();
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Turns operation names into sorted keys for comparison with journalIds(). A name missing from
    // the hash yields 0, so a misspelt expectation shows up as a difference instead of being
    // dropped.
    QList<qint64> idsOf(const QStringList &names) const
    {
        QList<qint64> ids;
        for (const QString &name : names)
            ids << operations.value(name);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Gives the filter id that belongs to a button; a name other than the first three falls
    // through to the client. For accounts it reads accountFilterId, because filterAccountId holds
    // -1 when a folder is chosen and could not be compared with the folder's key.
    int filterOf(const QString &button) const
    {
        const ViewContext &v = window->view();
        if (button == QLatin1String("shSelect"))
            return v.accountFilterId;
        if (button == QLatin1String("nopSelect"))
            return v.articleFilterId;
        if (button == QLatin1String("prSelect"))
            return v.projectFilterId;
        return v.filterClientId;
    }

    // Finds the button by object name and clicks it. The click is handled synchronously, so the
    // runner has finished when this returns and the test can look at the result at once. A failed
    // check here leaves press() but not its caller.
    void press(const QString &button)
    {
        auto *tool = window->filterStrip()->findChild<QToolButton *>(button);
        QVERIFY2(tool, qPrintable(button));
        QCOMPARE(tool->toolTip(), QStringLiteral("Выбрать"));
        tool->click();
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<MainFixture>();
        iniDir = std::make_unique<QTemporaryDir>();
        // Accounts: folder 2 holds 1 and the dollar account 3; 4 stands alone.
        f->addAccount(3, QStringLiteral("Валютный"), false, 2, 2, 0);
        f->addAccount(4, QStringLiteral("Отдельный"), false, 0, 1, 0);
        // Articles: folder 20 -> 21 and folder 22 -> 23.
        f->addArticle(20, true, 1);
        f->addArticle(21, false, 20);
        // Folder 22 lies inside folder 20, which puts article 23 two levels below 20. Choosing 20
        // therefore has to walk the subtree: direct children alone would give operation a and miss
        // b and d.
        f->addArticle(22, true, 20);
        f->addArticle(23, false, 22);
        // Clients: folder 30 -> 31, 32.
        struct TreeRow {
            // One node of a tree, used for both clients and projects; parent 0 is the top level.
            // The inserts below write a folder as 'F' and a leaf as 'T'.
            int id;
            bool folder;
            int parent;
        };
        for (const TreeRow &row : {TreeRow{30, true, 0}, TreeRow{31, false, 30}, TreeRow{32, false, 30}})
            f->exec(QStringLiteral("INSERT INTO \"NOpClient\" (\"ID_CLIENT_NOP\", \"Name\", \"ISFOLDER\", "
                                   "\"ID_PARENT\", \"SysTag1\") VALUES (?, ?, ?, ?, 0)"),
                    {row.id, QStringLiteral("клиент %1").arg(row.id),
                     row.folder ? QStringLiteral("F") : QStringLiteral("T"), row.parent});
        // Projects: folder 50 -> 51; 52 at the top.
        for (const TreeRow &row : {TreeRow{50, true, 0}, TreeRow{51, false, 50}, TreeRow{52, false, 0}})
            f->exec(QStringLiteral("INSERT INTO \"Dolg\" (\"Id_Dolg\", \"Dolg_Text_Thema\", \"ISFOLDER\", "
                                   "\"ID_PARENT\", \"Dolg_State\", \"Dolg_id_Currency\") VALUES (?, ?, ?, ?, "
                                   "'0', 1)"),
                    {row.id, QStringLiteral("проект %1").arg(row.id),
                     row.folder ? QStringLiteral("F") : QStringLiteral("T"), row.parent});
        // One second past midnight today, because the window opens with its own period and the
        // check at the end of init() needs the four operations inside it.
        const QDateTime today(QDate::currentDate(), QTime(0, 0, 1));
        //                                          account        article client project
        operations[QStringLiteral("a")] = f->addOperation(1, 0, 10, 1, today, 0, 21, 31, 51);
        // b is the one operation on account 3, on client 32 and on project 52, so a filter on any
        // of these leaves it alone in the journal.
        operations[QStringLiteral("b")] = f->addOperation(3, 0, 20, 2, today, 0, 23, 32, 52);
        // c lies outside the folders 2, 20, 30 and 50, so it must vanish under every filter of the
        // data table. A filter that was not applied would show it.
        operations[QStringLiteral("c")] = f->addOperation(4, 0, 30, 1, today, 0, 5, 1, 0);
        // d shares account 1 and project 51 with a but differs in article and client, which lets
        // those two filters separate the pair.
        operations[QStringLiteral("d")] = f->addOperation(1, 0, 40, 1, today, 0, 23, 1, 51);
        // The clients and projects were inserted by plain SQL, so the data module rereads its
        // tables before a window is built on them.
        f->reloadAll();

        window = std::make_unique<TfmMain>(
            f->dm(), MainOptions{false, false, iniDir->filePath(QStringLiteral("Ledgora.ini"))});
        // QtTest runs every test and data row on the same object, so what the previous run
        // recorded has to be cleared here.
        choice = 0;
        shown.clear();
        captions.clear();
        foldersAllowed = false;
        // Takes the place of the dialog's modal loop. The account, article and client selectors
        // arrive as DirectoryWindow and the project selector as TfmSelectDolg, so two branches
        // cover the four buttons.
        window->filters().selectorRunner = [this](QDialog &dialog) {
            shown << QString::fromLatin1(dialog.metaObject()->className());
            captions << dialog.windowTitle();
            if (auto *directory = qobject_cast<DirectoryWindow *>(&dialog)) {
                foldersAllowed = directory->AllowFolderSelect == 1;
                // When the row cannot be focused, OK is not pressed and the dialog falls through
                // to the rejection below. A wrong key thus looks like Cancel and fails on the
                // unchanged filter.
                if (choice > 0 && directory->focusKey(choice))
                    directory->SelectExecute();
            } else if (auto *projects = qobject_cast<TfmSelectDolg *>(&dialog)) {
                foldersAllowed = projects->AllowFolders;
                if (choice > 0 && projects->focusKey(choice))
                    projects->btnOKClick();
            }
            // Covers both a choice of 0 and a row the dialog refused on OK: the caller receives an
            // explicit Rejected in either case.
            if (dialog.result() != QDialog::Accepted)
                dialog.reject();
            return dialog.result();
        };
        // Start from the whole journal (the default account is filtered at start).
        window->filters().shClearClick();
        // The starting point of every test: with the account filter cleared, the four operations
        // are visible, so a shorter list later is the work of the filter under test.
        QCOMPARE(journalIds(), idsOf({"a", "b", "c", "d"}));
    }

    void cleanup()
    {
        // The window goes before the data module it works on, and the folder of its ini file goes
        // last, when nothing can write there any more.
        window.reset();
        f.reset();
        iniDir.reset();
    }

    // Each row names the button, the dialog class it must open, the key to choose and the
    // operations that must remain. Leaf and folder keys are paired to compare one node with its
    // subtree.
    void selectorFiltersTheJournal_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("account") << "shSelect"
                                 << "TfmSchet" << 3 << QStringList{"b"};
        // Folder 2 holds accounts 1 and 3: a and d lie on 1 and b on 3, while c on account 4 drops
        // out.
        QTest::newRow("account folder") << "shSelect"
                                        << "TfmSchet" << 2 << QStringList{"a", "b", "d"};
        QTest::newRow("article") << "nopSelect"
                                 << "TfmNOp" << 21 << QStringList{"a"};
        QTest::newRow("article folder") << "nopSelect"
                                        << "TfmNOp" << 20 << QStringList{"a", "b", "d"};
        // Folder 22 contains article 23 alone, which gives b and d; a has article 21, a sibling of
        // the folder, and must not appear.
        QTest::newRow("article inner folder") << "nopSelect"
                                              << "TfmNOp" << 22 << QStringList{"b", "d"};
        QTest::newRow("project") << "prSelect"
                                 << "TfmSelectDolg" << 52 << QStringList{"b"};
        QTest::newRow("project folder") << "prSelect"
                                        << "TfmSelectDolg" << 50 << QStringList{"a", "d"};
        QTest::newRow("client") << "clSelect"
                                << "TfmNOpClient" << 31 << QStringList{"a"};
        QTest::newRow("client folder") << "clSelect"
                                       << "TfmNOpClient" << 30 << QStringList{"a", "b"};
    }

    void selectorFiltersTheJournal()
    {
        QFETCH(QString, button);
        QFETCH(QString, dialog);
        QFETCH(int, key);
        QFETCH(QStringList, expected);

        // Taken before the click, so that the comparison with before + 1 proves a choice reads the
        // journal once and not once for each part of the filter it sets.
        const int before = window->refresher().refreshCount();
        choice = key;
        press(button);
        QCOMPARE(shown, QStringList{dialog});
        QVERIFY(foldersAllowed);
        // The view keeps the chosen key itself, for a folder too; the widening to its subtree
        // shows in the journal's rows compared next.
        QCOMPARE(filterOf(button), key);
        QCOMPARE(journalIds(), idsOf(expected));
        QCOMPARE(window->refresher().refreshCount(), before + 1);
        if (button == QLatin1String("nopSelect")) {
            QCOMPARE(captions, QStringList{QStringLiteral("Выберите статью или группу статей")});
            // The selector's filtering of the article table ends with it.
            QVERIFY(!f->dm().Table_NOP->isFiltered());
        }
    }

    // The quick-days list drops 12 rows at a time; "5 дн." chosen in it
    // starts the period five days before its end.
    void quickDaysList()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QComboBox *days = window->filterStrip()->cbDays;
        QTest::mouseClick(days, Qt::LeftButton);
        QAbstractItemView *list = days->view();
        // The popup may become visible only after events have been processed, so the condition is
        // polled instead of being tested once.
        QTRY_VERIFY(list->isVisible());
        const int rowHeight = list->sizeHintForRow(0);
        QVERIFY(rowHeight > 0);
        // The limit is written in row heights to hold for any font; the two extra pixels leave
        // room for rounding or a border.
        QVERIFY(list->viewport()->height() <= 12 * rowHeight + 2);
        // Counted from the entry that is current when the list opens. Inserting an entry between
        // that one and "5 дн." changes the number of steps.
        for (int step = 0; step < 6; ++step)
            QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(days->currentText(), QStringLiteral("5 дн."));
        QCOMPARE(window->view().DateEdit1, window->view().DateEdit2.addDays(-5));
    }

    void accountChoiceSetsTheCurrency()
    {
        // Translates a position in the currency box into a currency id. With no position selected
        // value() gives 0, which matches none of the ids expected below.
        const QList<int> &currencies = window->view().CurrencyIds;
        QComboBox *panelCurrency = window->filterStrip()->ComboBoxValuta2;
        QCOMPARE(currencies.value(panelCurrency->currentIndex()), 1);

        choice = 3; // the dollar account
        press(QStringLiteral("shSelect"));
        // A single account sets the account for new operations and, with it, the currency: account
        // 3 was created in currency 2, and the panel and the data module must both follow.
        QCOMPARE(window->view().filterAccountId, 3);
        QCOMPARE(window->view().filterCurrencyId, 2);
        QCOMPARE(currencies.value(panelCurrency->currentIndex()), 2);
        QCOMPARE(f->dm().WorkCurrencyID, 2);

        // A folder: no single account for new operations, base currency;
        // the panel keeps the currency the user had.
        choice = 2;
        press(QStringLiteral("shSelect"));
        QCOMPARE(window->view().accountFilterId, 2);
        QCOMPARE(window->view().filterAccountId, -1);
        QCOMPARE(window->view().filterCurrencyId, 1);
        QCOMPARE(currencies.value(panelCurrency->currentIndex()), 2);
    }

    // The refreshes column records a difference between the buttons: the article and project
    // selectors refresh the journal even after Cancel, the account and client selectors do not.
    void cancelChangesNoFilter_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("refreshes");
        QTest::newRow("account") << "shSelect" << false;
        QTest::newRow("article") << "nopSelect" << true;
        QTest::newRow("project") << "prSelect" << true;
        QTest::newRow("client") << "clSelect" << false;
    }

    void cancelChangesNoFilter()
    {
        QFETCH(QString, button);
        QFETCH(bool, refreshes);
        // Four filters that b alone satisfies together: account 3, article 23 inside folder 22,
        // project 52 and client 32. Losing any of the ids on Cancel is caught by the comparisons
        // below.
        window->filters().setAccountFilter(3);
        window->filters().setArticleFilter(22);
        window->filters().setProjectFilter(52);
        window->filters().setClientFilter(32);
        QCOMPARE(journalIds(), idsOf({"b"}));
        // A copy and not a reference, since the view changes with the window and a reference would
        // compare the new state with itself.
        const ViewContext before = window->view();
        const QString articleCondition = window->context().ArticleCondition;
        const int refreshCount = window->refresher().refreshCount();

        choice = 0;
        press(button);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(window->view().accountFilterId, before.accountFilterId);
        QCOMPARE(window->view().filterAccountId, before.filterAccountId);
        QCOMPARE(window->view().articleFilterId, before.articleFilterId);
        QCOMPARE(window->view().projectFilterId, before.projectFilterId);
        QCOMPARE(window->view().filterClientId, before.filterClientId);
        QCOMPARE(window->context().ArticleCondition, articleCondition);
        QCOMPARE(window->refresher().refreshCount(), refreshCount + (refreshes ? 1 : 0));
        QCOMPARE(journalIds(), idsOf({"b"}));
    }

    void foldersAreRefusedWhereTheDialogSaysSo()
    {
        // The selectors allow folders; the dialog itself still decides, so a
        // runner that pressed OK on a row the dialog refuses changes nothing.
        window->filters().selectorRunner = [](QDialog &dialog) {
            auto *projects = qobject_cast<TfmSelectDolg *>(&dialog);
            // Takes back the permission the button has just given. Row 50 is a folder, so OK
            // leaves the dialog unaccepted and the runner rejects it.
            projects->AllowFolders = false;
            projects->focusKey(50);
            projects->btnOKClick();
            if (dialog.result() != QDialog::Accepted)
                dialog.reject();
            return dialog.result();
        };
        press(QStringLiteral("prSelect"));
        // 0 stands for no project filter, the state init() left behind.
        QCOMPARE(window->view().projectFilterId, 0);
        QCOMPARE(journalIds(), idsOf({"a", "b", "c", "d"}));
    }

    void articlesPanelChoosesWithoutADialog()
    {
        QVERIFY(f->dm().SafeLocate(f->dm().Table_NOP.get(), QStringLiteral("ID_NOP"), 22));
        const int before = window->refresher().refreshCount();
        // Called without a sender, the handler takes the current row of Table_NOP, located one
        // line earlier, instead of opening the selector.
        window->filters().nopSelectClick(nullptr);
        QVERIFY(shown.isEmpty());
        QCOMPARE(window->view().articleFilterId, 22);
        // The condition names the folder's own key as well as the article inside it, so an
        // operation booked on the folder itself would match too.
        QCOMPARE(window->context().ArticleCondition, QStringLiteral("(\"ID_NOP\" IN (22,23))"));
        QCOMPARE(journalIds(), idsOf({"b", "d"}));
        QCOMPARE(window->refresher().refreshCount(), before + 1);
    }

    // The user adds an article in the selector and chooses it: the filter is
    // the new article, though the articles panel reads its tables anew when
    // the directory closes; the directory remembers it for the next time.
    void anArticleAddedInTheSelectorIsTheChoice()
    {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->filters().selectorRunner = [](QDialog &dialog) {
            auto &directory = static_cast<DirectoryWindow &>(dialog);
            dialog.show();
            // Reports a plain cancel when the dialog does not appear or row 21 is missing. The
            // test then fails on the article that was not added.
            if (!QTest::qWaitForWindowExposed(&dialog) || !directory.focusKey(21))
                return int(QDialog::Rejected);
            // Article 21 is focused at this moment, so the new article becomes its sibling; that
            // is why its parent is compared with 20 below.
            directory.DataSetInsert1->trigger(); // "Добавить статью", named as it comes
            directory.Select->trigger();         // "Выбрать"
            return dialog.result();
        };
        press(QStringLiteral("nopSelect"));
        const int added =
            f->scalar(QStringLiteral("SELECT \"ID_NOP\" FROM \"NOp\" WHERE \"DESCR\" = 'Новая статья'"))
                .toInt();
        // 23 is the highest article key made by init(). A query that found no row converts to 0
        // and fails here too.
        QVERIFY(added > 23);
        QCOMPARE(f->scalar(QStringLiteral("SELECT \"ID_PARENT\" FROM \"NOp\" WHERE \"ID_NOP\" = ?"), {added})
                     .toInt(),
                 20);
        QCOMPARE(window->view().articleFilterId, added);
        // No operation uses the new article yet, so an empty journal is the proof that the filter
        // took the new key and not the focused row's.
        QVERIFY(journalIds().isEmpty());
        // A second directory, built with no user action, starts from the remembered key.
        TfmNOp again(f->dm());
        QCOMPARE(again.DBTreeTag, added);
    }

    void ledgerProjectSelectorIsInstalled()
    {
        // The hook is a static member that outlives a window. The old window is destroyed and the
        // hook emptied first, so that a hook found afterwards can come only from the new window.
        window.reset();
        TfmNOp::SelectProjectHook = nullptr;
        window = std::make_unique<TfmMain>(
            f->dm(), MainOptions{false, false, iniDir->filePath(QStringLiteral("Ledgora.ini"))});
        QVERIFY(bool(TfmNOp::SelectProjectHook));
        // Starts as true, so the final check fails if the runner is not called at all.
        bool allowed = true;
        window->filters().selectorRunner = [&](QDialog &dialog) {
            auto &selector = static_cast<TfmSelectDolg &>(dialog);
            allowed = selector.AllowFolders;
            selector.focusKey(51);
            selector.btnOKClick();
            return selector.result();
        };
        const std::optional<int> project = TfmNOp::SelectProjectHook(window.get());
        QCOMPARE(project, std::optional<int>(51));
        // The ledger needs a single project for a row, so this use of the dialog forbids the
        // folders that the filter buttons allow.
        QVERIFY(!allowed);
    }
};

LEDGORA_TEST(TestFilterSelectors)
#include "tst_filterselectors.moc"
