// A click on an item wholly in view leaves no delayed scroll behind: the view
// does not wake again after the click. A press on an item partly out of view
// still brings it into view, and keys still scroll the view afterwards.
#include "ItemViewClicks.h"
#include "TestRegistry.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

namespace {

class TimerCount : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            ++count;
        return false;
    }
};

} // namespace

class TestItemViewClicks : public QObject {
    Q_OBJECT

    QStandardItemModel m_model;
    QTreeView m_view;

    // Long enough for Qt's delayed scroll to have fired had it been started.
    static void waitPastDelayedScroll() { QTest::qWait(QApplication::doubleClickInterval() + 250); }

    bool whollyShown(int row) const
    {
        return m_view.viewport()->rect().contains(m_view.visualRect(m_model.index(row, 0)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        ui::installSteadyItemClicks(*QCoreApplication::instance());
        for (int row = 0; row < 200; ++row)
            m_model.appendRow(new QStandardItem(QStringLiteral("Строка %1").arg(row)));
        m_view.setModel(&m_model);
        m_view.setUniformRowHeights(true);
        m_view.resize(300, 10 * m_view.sizeHintForRow(0) + m_view.header()->height() + 7);
        m_view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_view));
    }

    void clickOnAWhollyShownItemLeavesNoWakeUp()
    {
        const QRect item = m_view.visualRect(m_model.index(3, 0));
        QVERIFY(m_view.viewport()->rect().contains(item));
        QTest::mouseClick(m_view.viewport(), Qt::LeftButton, {}, item.center());
        QCOMPARE(m_view.currentIndex().row(), 3);
        // The layout's own timers run at once; the delayed scroll would come
        // after the double-click interval.
        QTest::qWait(50);
        TimerCount timers;
        m_view.installEventFilter(&timers);
        waitPastDelayedScroll();
        m_view.removeEventFilter(&timers);
        QCOMPARE(timers.count, 0);
        QVERIFY(m_view.hasAutoScroll());

        // Keys move past the bottom and the view follows, as before.
        for (int step = 0; step < 20; ++step)
            QTest::keyClick(&m_view, Qt::Key_Down);
        QCOMPARE(m_view.currentIndex().row(), 23);
        QVERIFY(whollyShown(23));
    }

    void pressOnAPartlyShownItemStillScrollsItIntoView()
    {
        m_view.scrollToTop();
        int row = 0;
        while (whollyShown(row))
            ++row;
        QVERIFY(m_view.visualRect(m_model.index(row, 0)).intersects(m_view.viewport()->rect()));
        const QRect item = m_view.visualRect(m_model.index(row, 0));
        QTest::mouseClick(m_view.viewport(), Qt::LeftButton, {}, QPoint(item.center().x(), item.top() + 1));
        QCOMPARE(m_view.currentIndex().row(), row);
        waitPastDelayedScroll();
        QVERIFY(whollyShown(row));
    }
};

LEDGORA_TEST(TestItemViewClicks)
#include "tst_itemviewclicks.moc"
