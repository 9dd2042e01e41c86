// The grids' tree view takes removed rows out of the rows it has laid out:
// what it then shows, row by row and where, is what a tree laying out every
// row again shows, and it laid out nothing again.
#include "GridTreeView.h"
#include "GroupingProxyModel.h"
#include "TestRegistry.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>
#include <QtWidgets/private/qtreeview_p.h>

namespace {

struct Shown {
    QString text;
    QRect rect;
    bool operator==(const Shown &other) const { return text == other.text && rect == other.rect; }
};

// The rows a view shows from the top, each with where it stands.
QList<Shown> shownRows(const QTreeView &view)
{
    QList<Shown> rows;
    for (QModelIndex index = view.model()->index(0, 0); index.isValid(); index = view.indexBelow(index))
        rows.append({index.data().toString(), view.visualRect(index)});
    return rows;
}

QString describe(const QList<Shown> &rows)
{
    QStringList parts;
    for (const Shown &row : rows)
        parts << QStringLiteral("%1@%2").arg(row.text).arg(row.rect.top());
    return parts.join(QLatin1Char(' '));
}

struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

QTreeViewPrivate &treeOf(QTreeView &view)
{
    return *static_cast<QTreeViewPrivate *>(QObjectPrivate::get(&view));
}

// The rows a tree has laid out, every field of each.
QStringList laidOut(QTreeView &view)
{
    QStringList items;
    for (const QTreeViewItem &item : treeOf(view).viewItems)
        items << QStringLiteral("%1/%2 under %3 level %4 total %5 height %6 %7%8%9%10")
                     .arg(item.index.row())
                     .arg(item.index.internalId())
                     .arg(item.parentItem)
                     .arg(item.level)
                     .arg(item.total)
                     .arg(item.height)
                     .arg(item.expanded ? 'E' : '-')
                     .arg(item.spanning ? 'S' : '-')
                     .arg(item.hasChildren ? 'C' : '-')
                     .arg(item.hasMoreSiblings ? 'M' : '-');
    return items;
}

// A grouping proxy that counts how often a view asks its rows' flags.
class CountingProxy : public ui::GroupingProxyModel {
public:
    mutable int flagsAsked = 0;
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        ++flagsAsked;
        return ui::GroupingProxyModel::flags(index);
    }
};

// Counts the view's calls for model indexes and parents.
struct CountingModel : QStandardItemModel {
    mutable int calls = 0;
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override
    {
        ++calls;
        return QStandardItemModel::index(row, column, parent);
    }
    QModelIndex parent(const QModelIndex &child) const override
    {
        ++calls;
        return QStandardItemModel::parent(child);
    }
    using QObject::parent;
};

QStringList selectedTexts(const QItemSelectionModel &selection)
{
    QStringList texts;
    for (const QModelIndex &index : selection.selectedIndexes()) {
        if (index.column() == 0)
            texts << index.data().toString();
    }
    texts.sort();
    return texts;
}

} // namespace

class TestGridTreeView : public QObject {
    Q_OBJECT

    // "a", "b" (open: "b1", "b2" (open: "b2x", "b2y"), "b3"), "c" (closed:
    // "c1", "c2"), "d", "e".
    static void fill(QStandardItemModel &model)
    {
        for (const char *top : {"a", "b", "c", "d", "e"})
            model.appendRow(new QStandardItem(QString::fromLatin1(top)));
        QStandardItem *b = model.item(1);
        for (const char *child : {"b1", "b2", "b3"})
            b->appendRow(new QStandardItem(QString::fromLatin1(child)));
        for (const char *child : {"b2x", "b2y"})
            b->child(1)->appendRow(new QStandardItem(QString::fromLatin1(child)));
        for (const char *child : {"c1", "c2"})
            model.item(2)->appendRow(new QStandardItem(QString::fromLatin1(child)));
    }
    static QModelIndex at(const QStandardItemModel &model, const QString &path)
    {
        QModelIndex index;
        for (const QString &step : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
            index = model.index(step.toInt(), 0, index);
        return index;
    }
    static void show(QTreeView &view, QStandardItemModel &model)
    {
        view.setUniformRowHeights(true);
        view.resize(300, 400);
        view.setModel(&model);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
    // "b" and "b2" open.
    static void prepare(ui::GridTreeView &view, QStandardItemModel &model)
    {
        show(view, model);
        view.expand(at(model, QStringLiteral("1")));
        view.expand(at(model, QStringLiteral("1/1")));
    }
    // A plain tree laid out afresh, with the same groups open.
    static void prepareLike(QTreeView &fresh, const QTreeView &view, QStandardItemModel &model)
    {
        show(fresh, model);
        std::function<void(const QModelIndex &)> open = [&](const QModelIndex &parent) {
            for (int row = 0; row < model.rowCount(parent); ++row) {
                const QModelIndex index = model.index(row, 0, parent);
                if (view.isExpanded(index))
                    fresh.expand(index);
                open(index);
            }
        };
        open(QModelIndex());
    }

private Q_SLOTS:
    void removedRowsLeaveTheRestAsAFullLayoutShowsIt_data()
    {
        QTest::addColumn<QString>("parent"); // row numbers from the top, "/"-separated
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::newRow("first top row") << QString() << 0 << 0;
        QTest::newRow("an open group with its open inner group") << QString() << 1 << 1;
        QTest::newRow("the last top rows") << QString() << 3 << 4;
        QTest::newRow("the first row of an open group") << QStringLiteral("1") << 0 << 0;
        QTest::newRow("an open inner group") << QStringLiteral("1") << 1 << 1;
        QTest::newRow("the last row of an open group") << QStringLiteral("1") << 2 << 2;
        QTest::newRow("every row of an open group") << QStringLiteral("1") << 0 << 2;
        QTest::newRow("the last row of an open inner group") << QStringLiteral("1/1") << 1 << 1;
        QTest::newRow("rows of a closed group") << QStringLiteral("2") << 0 << 1;
    }
    void removedRowsLeaveTheRestAsAFullLayoutShowsIt()
    {
        QFETCH(QString, parent);
        QFETCH(int, start);
        QFETCH(int, end);
        QStandardItemModel model;
        fill(model);
        ui::GridTreeView view;
        prepare(view, model);
        view.setCurrentIndex(model.index(4, 0));
        QVERIFY(!shownRows(view).isEmpty()); // laid out before the removal
        const int layouts = view.fullLayoutCount();

        model.removeRows(start, end - start + 1, at(model, parent));

        const QList<Shown> shown = shownRows(view);
        QCOMPARE(view.fullLayoutCount(), layouts);
        QTreeView fresh;
        prepareLike(fresh, view, model);
        QCOMPARE(describe(shown), describe(shownRows(fresh)));
        QCOMPARE(view.verticalScrollBar()->maximum(), fresh.verticalScrollBar()->maximum());
        // A group closed afterwards takes exactly its own rows away.
        for (int row = 0; row < model.rowCount(); ++row) {
            view.collapse(model.index(row, 0));
            fresh.collapse(model.index(row, 0));
        }
        QCOMPARE(describe(shownRows(view)), describe(shownRows(fresh)));
    }

    void aRowInsertedJoinsTheRestAsAFullLayoutPutsIt_data()
    {
        QTest::addColumn<QString>("parent"); // row numbers from the top, "/"-separated
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("count"); // one row is put in place; more, laid out as Qt does
        QTest::newRow("first top row") << QString() << 0 << 1;
        QTest::newRow("after an open group") << QString() << 2 << 1;
        QTest::newRow("last top row") << QString() << 5 << 1;
        QTest::newRow("first row of an open group") << QStringLiteral("1") << 0 << 1;
        QTest::newRow("after an open inner group") << QStringLiteral("1") << 2 << 1;
        QTest::newRow("last row of an open group") << QStringLiteral("1") << 3 << 1;
        QTest::newRow("into an open inner group") << QStringLiteral("1/1") << 1 << 1;
        QTest::newRow("into a closed group") << QStringLiteral("2") << 1 << 1;
        QTest::newRow("two rows into an open group") << QStringLiteral("1") << 1 << 2;
    }
    void aRowInsertedJoinsTheRestAsAFullLayoutPutsIt()
    {
        QFETCH(QString, parent);
        QFETCH(int, row);
        QFETCH(int, count);
        QStandardItemModel model;
        fill(model);
        ui::GridTreeView view;
        prepare(view, model);
        view.setCurrentIndex(model.index(4, 0));
        QVERIFY(!shownRows(view).isEmpty()); // laid out before the insertion
        const int layouts = view.fullLayoutCount();

        QStandardItem *owner =
            parent.isEmpty() ? model.invisibleRootItem() : model.itemFromIndex(at(model, parent));
        QList<QStandardItem *> added;
        for (int i = 0; i < count; ++i)
            added.append(new QStandardItem(QStringLiteral("новая %1").arg(i)));
        owner->insertRows(row, added);

        const QList<Shown> shown = shownRows(view);
        QCOMPARE(view.fullLayoutCount() == layouts, count == 1);
        QTreeView fresh;
        prepareLike(fresh, view, model);
        QCOMPARE(describe(shown), describe(shownRows(fresh)));
        QCOMPARE(view.verticalScrollBar()->maximum(), fresh.verticalScrollBar()->maximum());
        QCOMPARE(view.currentIndex(), model.index(parent.isEmpty() && row <= 4 ? 4 + count : 4, 0));
        // Groups closed afterwards take exactly their own rows away.
        for (int top = 0; top < model.rowCount(); ++top) {
            view.collapse(model.index(top, 0));
            fresh.collapse(model.index(top, 0));
        }
        QCOMPARE(describe(shownRows(view)), describe(shownRows(fresh)));
    }

    // A changed row on the screen is painted again; one off the screen is
    // not, and shows its new text once scrolled to.
    void changedRowsOnTheScreenArePaintedAgain()
    {
        QStandardItemModel model;
        fill(model);
        ui::GridTreeView view;
        prepare(view, model);
        view.resize(300, view.sizeHintForRow(0) * 4);
        PaintCounter counter;
        view.viewport()->installEventFilter(&counter);
        QTRY_VERIFY(counter.paints > 0);
        counter.paints = 0;
        model.item(0)->setText(QStringLiteral("новое"));
        QTRY_VERIFY(counter.paints > 0);

        QStandardItem *last = model.item(4);
        QVERIFY(!view.viewport()->rect().intersects(view.visualRect(last->index())));
        last->setText(QStringLiteral("последняя"));
        view.scrollTo(last->index());
        QCOMPARE(view.indexAt(view.visualRect(last->index()).center()).data().toString(),
                 QStringLiteral("последняя"));
    }

    // Over a proxy with nothing grouped the rows are laid out exactly as
    // Qt lays them out, without asking any row for its flags; grouped, with
    // detail rows or with hidden rows, Qt lays them out itself.
    void flatRowsAreLaidOutAsQtLaysThemOut_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("asksNoFlags");
        QTest::newRow("flat") << QStringLiteral("flat") << true;
        QTest::newRow("flat, a row spanned") << QStringLiteral("spanned") << true;
        QTest::newRow("flat, rows removed before") << QStringLiteral("removed") << true;
        QTest::newRow("flat, more rows than laid out before") << QStringLiteral("grown") << true;
        QTest::newRow("flat, no rows") << QStringLiteral("empty") << true;
        QTest::newRow("a row hidden") << QStringLiteral("hidden") << false;
        QTest::newRow("grouped") << QStringLiteral("grouped") << false;
        QTest::newRow("detail rows") << QStringLiteral("details") << false;
    }
    void flatRowsAreLaidOutAsQtLaysThemOut()
    {
        QFETCH(QString, shape);
        QFETCH(bool, asksNoFlags);
        QStandardItemModel source;
        const int rows = shape == QLatin1String("empty") ? 0 : 300;
        for (int row = 0; row < rows; ++row)
            source.appendRow({new QStandardItem(QString::number(row % 7)),
                              new QStandardItem(QStringLiteral("r%1").arg(row))});
        CountingProxy proxy;
        proxy.setSourceModel(&source);
        if (shape == QLatin1String("grouped"))
            proxy.setGroupColumns({0});
        if (shape == QLatin1String("details")) {
            proxy.setDetailProvider(
                {[](int row) { return row % 2; }, [](int, int, int, int) { return QVariant(); }});
            proxy.setDetailsShown(true);
        }
        ui::GridTreeView view;
        QTreeView qt;
        for (QTreeView *tree : {static_cast<QTreeView *>(&view), &qt}) {
            show(*tree, source);
            tree->setModel(&proxy);
            if (shape == QLatin1String("spanned"))
                tree->setFirstColumnSpanned(3, QModelIndex(), true);
            if (shape == QLatin1String("hidden"))
                tree->setRowHidden(4, QModelIndex(), true);
            tree->expand(proxy.index(1, 0));
        }
        if (shape == QLatin1String("removed"))
            source.removeRows(10, 5);
        if (shape == QLatin1String("grown")) {
            view.doItemsLayout();
            for (int row = rows; row < 4 * rows; ++row)
                source.appendRow({new QStandardItem(QString::number(row % 7)),
                                  new QStandardItem(QStringLiteral("r%1").arg(row))});
        }
        proxy.flagsAsked = 0;
        view.doItemsLayout();
        QCOMPARE(proxy.flagsAsked == 0, asksNoFlags);
        qt.doItemsLayout();
        QCOMPARE(laidOut(view), laidOut(qt));
        QCOMPARE(treeOf(view).defaultItemHeight, treeOf(qt).defaultItemHeight);
        QCOMPARE(view.verticalScrollBar()->maximum(), qt.verticalScrollBar()->maximum());
        QCOMPARE(view.grab().toImage(), qt.grab().toImage());
    }

    // A group whose rows have none under them opens as Qt's tree opens it,
    // without asking its rows for their flags; any other goes Qt's way.
    void aGroupOfLeavesOpensAsQtOpensIt_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("asksNoFlags");
        QTest::newRow("one level") << QStringLiteral("one") << true;
        QTest::newRow("inner group of an open outer one") << QStringLiteral("inner") << true;
        QTest::newRow("with group footers") << QStringLiteral("footers") << true;
        QTest::newRow("a row of it spanned") << QStringLiteral("spanned") << true;
        QTest::newRow("outer group") << QStringLiteral("outer") << false;
        QTest::newRow("detail rows") << QStringLiteral("details") << false;
        QTest::newRow("a layout pending: only noted") << QStringLiteral("pending") << true;
    }
    void aGroupOfLeavesOpensAsQtOpensIt()
    {
        QFETCH(QString, shape);
        QFETCH(bool, asksNoFlags);
        QStandardItemModel source;
        for (int row = 0; row < 60; ++row)
            source.appendRow({new QStandardItem(QString::number(row % 3)),
                              new QStandardItem(QString::number(row % 2)),
                              new QStandardItem(QStringLiteral("r%1").arg(row))});
        CountingProxy proxy;
        proxy.setSourceModel(&source);
        const bool twoLevels = shape == QLatin1String("inner") || shape == QLatin1String("outer");
        proxy.setGroupColumns(twoLevels ? QList<int>{0, 1} : QList<int>{0});
        proxy.setGroupFooterSummaries({{1, ui::SummaryKind::Sum}});
        proxy.setGroupFootersShown(shape == QLatin1String("footers"));
        if (shape == QLatin1String("details")) {
            proxy.setDetailProvider(
                {[](int row) { return row % 2; }, [](int, int, int, int) { return QVariant(); }});
            proxy.setDetailsShown(true);
        }
        const auto outer = [&proxy] { return proxy.index(1, 0); };
        const auto opened = [&] {
            return shape == QLatin1String("inner") ? proxy.index(1, 0, outer()) : outer();
        };
        ui::GridTreeView view;
        QTreeView qt;
        for (QTreeView *tree : {static_cast<QTreeView *>(&view), &qt}) {
            show(*tree, source);
            tree->setModel(&proxy);
            if (shape == QLatin1String("inner"))
                tree->expand(outer());
            if (shape == QLatin1String("spanned"))
                tree->setFirstColumnSpanned(2, opened(), true);
            tree->doItemsLayout();
        }
        if (shape == QLatin1String("pending"))
            proxy.sort(2); // both trees lay out again later
        const QModelIndex group = opened();
        QSignalSpy signalled(&view, &QTreeView::expanded);
        proxy.flagsAsked = 0;
        view.setGroupExpanded(group, true);
        // The group's own flags, not its rows'.
        QCOMPARE(proxy.flagsAsked < proxy.rowCount(group), asksNoFlags);
        qt.setExpanded(group, true);
        QCOMPARE(signalled.count(), 1);
        QVERIFY(view.isExpanded(group));
        for (QTreeView *tree : {static_cast<QTreeView *>(&view), &qt})
            tree->visualRect(group); // the layout pending done
        QCOMPARE(laidOut(view), laidOut(qt));
        QCOMPARE(view.verticalScrollBar()->maximum(), qt.verticalScrollBar()->maximum());
        QCOMPARE(view.grab().toImage(), qt.grab().toImage());
        view.setGroupExpanded(group, false);
        qt.setExpanded(group, false);
        QCOMPARE(laidOut(view), laidOut(qt));
    }

    // A flat grid's row is looked for at its own place first: a stale copy
    // of it nearer where Qt's search starts is not the one found.
    void aFlatRowIsFoundAtItsOwnPlace()
    {
        QStandardItemModel source;
        for (int row = 0; row < 300; ++row)
            source.appendRow(new QStandardItem(QString::number(row)));
        ui::GroupingProxyModel proxy;
        proxy.setSourceModel(&source);
        ui::GridTreeView view;
        show(view, source);
        view.setModel(&proxy);
        const QModelIndex last = proxy.index(299, 0);
        const QRect shown = view.visualRect(last);
        QTreeViewPrivate &tree = treeOf(view);
        tree.viewItems[1].index = last;
        tree.lastViewedItem = 0;
        QCOMPARE(view.visualRect(last), shown);
    }

    // Ctrl+A selects every row shown, as a plain tree does (the rows of a
    // closed group stay out), without going through the rows one by one,
    // neither to select them nor to paint the header over them.
    void selectAllTakesEveryShownRowAtOnce()
    {
        CountingModel model;
        model.setColumnCount(3);
        fill(model);
        // Rows of three columns under every group, as in a grid.
        for (QStandardItem *group : {model.item(1), model.item(1)->child(1), model.item(2)})
            group->setColumnCount(3);
        for (int row = 0; row < 5000; ++row)
            model.appendRow(
                {new QStandardItem(QStringLiteral("r%1").arg(row)), new QStandardItem, new QStandardItem});
        ui::GridTreeView view;
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        prepare(view, model);
        view.setCurrentIndex(model.index(0, 0));
        QCoreApplication::processEvents();
        model.calls = 0;
        QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
        view.header()->grab();
        QVERIFY2(model.calls < 1000, qPrintable(QString::number(model.calls)));

        QTreeView plain;
        plain.setSelectionMode(QAbstractItemView::ExtendedSelection);
        plain.setSelectionBehavior(QAbstractItemView::SelectRows);
        prepareLike(plain, view, model);
        plain.selectAll();
        const QStringList every = selectedTexts(*plain.selectionModel());
        QCOMPARE(every.size(), 5000 + 10);
        QVERIFY(every.contains(QStringLiteral("b2x")) && !every.contains(QStringLiteral("c1")));
        QCOMPARE(selectedTexts(*view.selectionModel()), every);
    }

    // The highlighted row is kept in sight when rows move under it, but a
    // journal just grouped keeps its groups closed: the row's group is not
    // opened to show it.
    void groupingLeavesTheCurrentRowsGroupClosed()
    {
        QStandardItemModel source;
        for (int row = 0; row < 60; ++row)
            source.appendRow(
                {new QStandardItem(QString::number(row)), new QStandardItem(QString::number(row % 3))});
        ui::GroupingProxyModel proxy;
        proxy.setSourceModel(&source);
        ui::GridTreeView view;
        show(view, source);
        view.setModel(&proxy);
        view.setCurrentIndex(proxy.index(1, 0));
        QVERIFY(view.viewport()->rect().intersects(view.visualRect(view.currentIndex())));
        proxy.setGroupColumns({1});
        QCoreApplication::processEvents();
        QCOMPARE(proxy.rowCount(), 3);
        for (int group = 0; group < proxy.rowCount(); ++group)
            QVERIFY(!view.isExpanded(proxy.index(group, 0)));
    }

    // Rows removed while a full layout is pending anyway leave it to that.
    void removalBeforeTheLayoutWaitsForIt()
    {
        QStandardItemModel model;
        fill(model);
        ui::GridTreeView view;
        prepare(view, model);
        model.appendRow(new QStandardItem(QStringLiteral("f"))); // Qt lays out again later
        model.removeRows(0, 1);
        QTreeView fresh;
        prepareLike(fresh, view, model);
        QCOMPARE(describe(shownRows(view)), describe(shownRows(fresh)));
    }
};

LEDGORA_TEST(TestGridTreeView)
#include "tst_gridtreeview.moc"
