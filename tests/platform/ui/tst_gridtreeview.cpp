// The grids' tree view takes removed rows out of the rows it has laid out:
// what it then shows, row by row and where, is what a tree laying out every
// row again shows, and it laid out nothing again.
#include "GridTreeView.h"
#include "TestRegistry.h"

#include <QApplication>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QtTest>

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
