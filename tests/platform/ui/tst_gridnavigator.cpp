// The navigator bar and the row indicator: moving through the visible rows
// of a tree (open groups included), bookmarks that outlive a reload, a bar
// that outlives its view, and the editing buttons acting on a real table
// with the indicator showing the dataset's state.
#include "DataSource.h"
#include "Database.h"
#include "DatasetFixtures.h"
#include "DatasetModel.h"
#include "GridNavigator.h"
#include "GroupingProxyModel.h"
#include "ScriptedPrompt.h"
#include "Table.h"
#include "TestRegistry.h"

#include <QAction>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

using ui::GridNavigator;
using ui::NavigatorButton;
using ui::RowIndicator;

// Each test drives the bar through trigger() or a button's click and then reads the outcome from
// the view, the table or the enabled state of the buttons. The first two tests use item models and
// tree views for moving about; the last runs a database table through a data source and a model,
// with the row indicator beside the bar.
class TestGridNavigator : public QObject {
    Q_OBJECT

    // "a", "b" (open, with "b1", "b2"), "c".
    static void fill(QStandardItemModel &model)
    {
        // Drops the old items, so indexes taken earlier no longer lead to a row, and a view
        // forgets which groups were open.
        model.clear();
        for (const char *name : {"a", "b", "c"})
            model.appendRow(new QStandardItem(QString::fromLatin1(name)));
        model.item(1)->appendRow(new QStandardItem(QStringLiteral("b1")));
        model.item(1)->appendRow(new QStandardItem(QStringLiteral("b2")));
    }

    // With nothing current the index is invalid and the text comes out empty.
    static QString currentText(const QTreeView &view) { return view.currentIndex().data().toString(); }

    static bool enabled(const GridNavigator &bar, NavigatorButton button)
    {
        // Ask only for buttons the bar was made with: button() gives null for the others.
        return bar.button(button)->isEnabled();
    }

private Q_SLOTS:
    void movesThroughVisibleRowsAndKeepsBookmarks()
    {
        QStandardItemModel model;
        fill(model);
        QTreeView view;
        view.setModel(&model);
        // The visible rows are now a, b, b1, b2, c; without this the walk below would go from b
        // straight to c.
        view.expand(model.index(1, 0));
        // Tall enough for the five rows, so that one page step reaches either end.
        view.resize(300, 400);
        view.show();
        GridNavigator bar(
            &view, GridNavigator::movingButtons() +
                       QList<NavigatorButton>{NavigatorButton::SaveBookmark, NavigatorButton::GotoBookmark});
        QCOMPARE(bar.button(NavigatorButton::Insert), nullptr);
        QCOMPARE(bar.button(NavigatorButton::First)->toolTip(), QString("Первая запись"));
        QCOMPARE(bar.button(NavigatorButton::GotoBookmark)->toolTip(), QString("Перейти к закладке"));
        QVERIFY(!bar.button(NavigatorButton::Last)->icon().isNull());

        // Nothing current yet: the bar starts from the first row.
        QVERIFY(!enabled(bar, NavigatorButton::GotoBookmark));
        bar.trigger(NavigatorButton::Next);
        QCOMPARE(currentText(view), QString("a"));
        QVERIFY(!enabled(bar, NavigatorButton::First));
        QVERIFY(!enabled(bar, NavigatorButton::Prior));
        QVERIFY(enabled(bar, NavigatorButton::Last));

        // An open group's children come right after it, before its next sibling.
        const QStringList walk = {"b", "b1", "b2", "c"};
        for (const QString &expected : walk) {
            bar.trigger(NavigatorButton::Next);
            QCOMPARE(currentText(view), expected);
        }
        // On the last visible row there is nothing further down, so both forward moves are off.
        QVERIFY(!enabled(bar, NavigatorButton::Next));
        QVERIFY(!enabled(bar, NavigatorButton::NextPage));
        bar.trigger(NavigatorButton::Prior);
        QCOMPARE(currentText(view), QString("b2"));
        bar.trigger(NavigatorButton::First);
        QCOMPARE(currentText(view), QString("a"));
        bar.trigger(NavigatorButton::NextPage);
        QCOMPARE(currentText(view), QString("c")); // the page is longer than the rows
        bar.trigger(NavigatorButton::PriorPage);
        QCOMPARE(currentText(view), QString("a"));

        // The last row is the last child of an open last row; closed rows hide theirs.
        model.item(2)->appendRow(new QStandardItem(QStringLiteral("c1")));
        // The new child is under a closed row, so c still counts as the last.
        bar.trigger(NavigatorButton::Last);
        QCOMPARE(currentText(view), QString("c"));
        view.expand(model.index(2, 0));
        // The current row did not move; opening c alone gave it a row below, and the bar has to
        // notice.
        QVERIFY(enabled(bar, NavigatorButton::Last));
        bar.trigger(NavigatorButton::Last);
        QCOMPARE(currentText(view), QString("c1"));

        // A bookmark by key finds its row after the rows were made anew.
        bar.setBookmarkKeys([](const QModelIndex &index) { return index.data(); },
                            [&model](const QVariant &key) {
                                // The recursive flag is needed for b1, which is a child; without
                                // it only top rows are searched.
                                const QList<QStandardItem *> found =
                                    model.findItems(key.toString(), Qt::MatchExactly | Qt::MatchRecursive);
                                // An invalid index tells the bar that the bookmarked row is not
                                // there.
                                return found.isEmpty() ? QModelIndex() : found.first()->index();
                            });
        bar.trigger(NavigatorButton::First);
        bar.trigger(NavigatorButton::Next);
        bar.trigger(NavigatorButton::Next);
        QCOMPARE(currentText(view), QString("b1"));
        bar.trigger(NavigatorButton::SaveBookmark);
        QVERIFY(enabled(bar, NavigatorButton::GotoBookmark));
        // The items are new, so an index kept from before would be of no use: only the key can
        // lead back to b1.
        fill(model);
        view.expand(model.index(1, 0));
        // Puts the current row elsewhere first, so that reaching b1 is the bookmark's doing.
        bar.trigger(NavigatorButton::First);
        bar.trigger(NavigatorButton::GotoBookmark);
        QCOMPARE(currentText(view), QString("b1"));

        // An empty grid moves nowhere.
        model.clear();
        for (NavigatorButton button : GridNavigator::movingButtons())
            QVERIFY(!enabled(bar, button));
    }

    void stopsFollowingAViewThatGoes()
    {
        // The grid's models are its children, as in the windows: the
        // grouping proxy resets when its source goes, while the view is
        // being destroyed.
        auto *view = new QTreeView;
        // Created before the proxy because QObject deletes children in the order they were added:
        // the source goes first, while the proxy still listens to it.
        auto *source = new QStandardItemModel(view);
        for (const char *name : {"a", "b", "c"})
            source->appendRow(new QStandardItem(QString::fromLatin1(name)));
        auto *proxy = new ui::GroupingProxyModel(view);
        proxy->setSourceModel(source);
        view->setModel(proxy);
        GridNavigator bar(view, GridNavigator::movingButtons());
        bar.trigger(NavigatorButton::Next);
        // Shows that the bar was following the view beforehand; otherwise the disabled buttons
        // below would prove nothing.
        QVERIFY(enabled(bar, NavigatorButton::Last));
        delete view;
        for (NavigatorButton button : GridNavigator::movingButtons())
            QVERIFY(!enabled(bar, button));

        // A model that outlives its view changes later: the bar no longer hears it.
        QStandardItemModel outliving;
        // Declared outside the view and without a parent, the model remains after the view is
        // deleted and can still send signals.
        fill(outliving);
        auto *other = new QTreeView;
        other->setModel(&outliving);
        GridNavigator second(other, GridNavigator::movingButtons());
        QVERIFY(enabled(second, NavigatorButton::Last));
        delete other;
        QVERIFY(!enabled(second, NavigatorButton::Last));
        // Clearing and refilling makes the model announce changes, which would reach the bar if it
        // were still connected.
        fill(outliving);
        // Without a view the trigger has to do nothing, and the buttons stay off although the
        // model has rows again.
        second.trigger(NavigatorButton::Last);
        for (NavigatorButton button : GridNavigator::movingButtons())
            QVERIFY(!enabled(second, button));
    }

    void editsTheDatasetAndTheIndicatorShowsItsState()
    {
        // Declared first so that it is destroyed last, after the table and the database in it are
        // closed.
        QTemporaryDir dir;
        auto database = fixtures::makeDatasetDatabase(dir.path());
        fixtures::insertRow(*database, "NOpM", {"OUT", "MEMO", "DATE_M"},
                            {20, "хлеб", "2008-02-01 10:30:00"});
        fixtures::insertRow(*database, "NOpM", {"OUT", "MEMO", "DATE_M"},
                            {30, "молоко", "2008-02-02 10:30:00"});
        db::Table table(*database, "NOpM");
        db::DataSource source(&table);
        ui::DatasetModel model(&source);
        QTableView view;
        view.setModel(&model);
        // Ties the view's current row to the table's: the test picks a row in the view to edit,
        // and later finds the inserted record through view.currentIndex().
        model.followCurrentRow(&view);
        const QList<NavigatorButton> editing = {NavigatorButton::Insert, NavigatorButton::Delete,
                                                NavigatorButton::Edit,   NavigatorButton::Post,
                                                NavigatorButton::Cancel, NavigatorButton::Refresh};
        GridNavigator bar(&view, editing);
        RowIndicator indicator(&view);
        indicator.setDataSource(&source);
        for (NavigatorButton button : editing)
            QVERIFY(!enabled(bar, button)); // no data source yet
        // The table is still closed at this point, so the bar must learn of its opening through
        // the source.
        bar.setDataSource(&source);
        table.open();
        QVERIFY(enabled(bar, NavigatorButton::Insert));
        QVERIFY(enabled(bar, NavigatorButton::Edit));
        // There is nothing to post while browsing; the button comes on once an edit begins.
        QVERIFY(!enabled(bar, NavigatorButton::Post));
        view.setCurrentIndex(model.index(0, 0));
        // The current cell is in column 0 but column 3 is asked: the mark belongs to the whole
        // row.
        QCOMPARE(indicator.markOf(model.index(0, 3)), RowIndicator::Mark::Current);
        QCOMPARE(indicator.markOf(model.index(1, 0)), RowIndicator::Mark::None);

        bar.trigger(NavigatorButton::Edit);
        QCOMPARE(table.state(), db::DatasetState::Edit);
        QCOMPARE(indicator.markOf(view.currentIndex()), RowIndicator::Mark::Edit);
        QVERIFY(enabled(bar, NavigatorButton::Post));
        // Deleting is off until the edit is posted or cancelled.
        QVERIFY(!enabled(bar, NavigatorButton::Delete));
        // Set on the table directly, standing in for an editor in the view.
        table.setValue("MEMO", "батон");
        bar.trigger(NavigatorButton::Post);
        QCOMPARE(table.state(), db::DatasetState::Browse);

        bar.trigger(NavigatorButton::Insert);
        QCOMPARE(table.state(), db::DatasetState::Insert);
        QCOMPARE(indicator.markOf(view.currentIndex()), RowIndicator::Mark::Insert);
        // Cancelling drops the new row, so the count is back to the two inserted at the start.
        bar.trigger(NavigatorButton::Cancel);
        QCOMPARE(table.state(), db::DatasetState::Browse);
        QCOMPARE(table.recordCount(), 2);

        {
            // Delete asks first; "Нет" keeps the row.
            ui::ScriptedPrompt prompt;
            // The answers are used in order, one for each question: the first Delete gets No and
            // leaves two rows, the second gets Yes and leaves one.
            prompt.answer(ui::PromptButton::No).answer(ui::PromptButton::Yes);
            bar.trigger(NavigatorButton::Delete);
            QCOMPARE(table.recordCount(), 2);
            bar.trigger(NavigatorButton::Delete);
            QCOMPARE(table.recordCount(), 1);
            QCOMPARE(prompt.last().text, QString("Удалить запись?"));
        }

        // The window's own command takes the button over.
        QAction remove;
        int removed = 0;
        connect(&remove, &QAction::triggered, this, [&removed] { ++removed; });
        // From here the button is enabled as the action is, whatever state the dataset is in; the
        // two checks below switch only the action.
        bar.setCommand(NavigatorButton::Delete, &remove);
        remove.setEnabled(false);
        QVERIFY(!enabled(bar, NavigatorButton::Delete));
        remove.setEnabled(true);
        QVERIFY(enabled(bar, NavigatorButton::Delete));
        // A real click, not trigger(), to show that the button itself runs the action.
        bar.button(NavigatorButton::Delete)->click();
        QCOMPARE(removed, 1);
        // The table keeps its row: the action ran in place of the bar's own delete, not in
        // addition to it.
        QCOMPARE(table.recordCount(), 1);
    }
};

LEDGORA_TEST(TestGridNavigator)
#include "tst_gridnavigator.moc"
