// The menu bar: one button per top-level menu item, following the menu,
// hiding the window's own menu line, greyed while its window is inactive.
#include "TestRegistry.h"
#include "g_MenuBar.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>

namespace {

// Puts a TGMenuBar into real main windows and compares its buttons with the QMenuBar passed to
// setMenu. captions() reduces the buttons to their texts, so one comparison covers count, order
// and wording. The slots change the menu after setMenu and expect the buttons to follow without
// another call, try both orders of setMenu and setAutoHideMenu, and move activation between two
// windows, which needs a platform that can activate them.
QStringList captions(const TGMenuBar &bar)
{
    QStringList result;
    for (int i = 0; i < bar.buttonCount(); ++i)
        result << bar.button(i)->text();
    return result;
}

} // namespace

class TestMenuBar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void buttonsFollowTheMenu()
    {
        QMainWindow window;
        QMenuBar *menu = window.menuBar();
        menu->addMenu(QStringLiteral("Файл"))->addAction(QStringLiteral("Выход"));
        QMenu *edit = menu->addMenu(QStringLiteral("Правка"));
        // The window is the parent and deletes the bar, so the test does not.
        auto *bar = new TGMenuBar(&window);
        window.addToolBar(bar);

        bar->setMenu(menu);
        QCOMPARE(captions(*bar), (QStringList{"Файл", "Правка"}));
        QCOMPARE(bar->button(1)->defaultAction()->menu(), edit);
        QCOMPARE(bar->button(1)->popupMode(), QToolButton::InstantPopup);

        QToolButton *kept = bar->button(1);
        menu->addMenu(QStringLiteral("Справка"));
        QCOMPARE(captions(*bar), (QStringList{"Файл", "Правка", "Справка"}));
        QCOMPARE(bar->button(1), kept);

        // Removing an item takes the first button away; the others move up.
        menu->removeAction(menu->actions().at(1));
        QCOMPARE(captions(*bar), (QStringList{"Файл", "Справка"}));
        // The kept button showed "Правка" and now shows "Файл": a button belongs to a position,
        // not to a menu item, so nobody may store one as the button of a given menu.
        QCOMPARE(bar->button(0), kept);

        menu->actions().at(0)->setText(QStringLiteral("Документ"));
        QCOMPARE(bar->button(0)->text(), QStringLiteral("Документ"));

        bar->setMenu(nullptr);
        QCOMPARE(bar->buttonCount(), 0);
    }

    void autoHideMenu()
    {
        QMainWindow window;
        window.menuBar()->addMenu(QStringLiteral("Файл"));
        auto *bar = new TGMenuBar(&window);
        window.addToolBar(bar);
        window.show();
        QVERIFY(window.menuBar()->isVisible());

        bar->setMenu(window.menuBar());
        // Nothing has set the flag yet, so hiding is on by default and setMenu alone hides the
        // menu line.
        QVERIFY(bar->AutoHideMenu());
        QVERIFY(!window.menuBar()->isVisible());

        // Switching the flag off does not bring back a menu line that is already hidden.
        bar->setAutoHideMenu(false);
        QVERIFY(!window.menuBar()->isVisible());

        QMainWindow other;
        other.menuBar()->addMenu(QStringLiteral("Файл"));
        other.show();
        auto *visibleBar = new TGMenuBar(&other);
        visibleBar->setAutoHideMenu(false);
        visibleBar->setMenu(other.menuBar());
        QVERIFY(other.menuBar()->isVisible());
        // In the opposite order the flag takes effect at once, without another setMenu.
        visibleBar->setAutoHideMenu(true);
        QVERIFY(!other.menuBar()->isVisible());
    }

    void captionsGreyWhileTheWindowIsInactive()
    {
        const QPalette menuLook = QApplication::palette("QMenuBar");
        const QColor active = menuLook.color(QPalette::Active, QPalette::ButtonText);
        const QColor grey = menuLook.color(QPalette::Disabled, QPalette::ButtonText);
        // If the style used one colour for both states, the comparisons below would prove nothing.
        QVERIFY(active != grey);

        QMainWindow window;
        window.menuBar()->addMenu(QStringLiteral("Файл"));
        auto *bar = new TGMenuBar(&window);
        window.addToolBar(bar);
        bar->setMenu(window.menuBar());
        QCOMPARE(bar->captionColor(), active); // not shown yet: the menu colour

        window.show();
        window.activateWindow();
        // Activation comes back from the window system later, so the colour is read after the
        // wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(bar->captionColor(), active);

        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QCOMPARE(bar->captionColor(), grey);
        QCOMPARE(bar->button(0)->palette().color(QPalette::ButtonText), grey);

        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(bar->captionColor(), active);
    }
};

LEDGORA_TEST(TestMenuBar)
#include "tst_g_menubar.moc"
