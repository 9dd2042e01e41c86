#pragma once
// Reaching a window's commands where the user reaches them, for window
// tests: the button by its caption, the menu item by its path. A command
// that is not shown, greyed or not wired fails the test here, where calling
// its handler would pass.
#include <QString>
#include <QStringList>

class QAbstractButton;
class QAction;
class QWidget;

namespace testsupport {

// The shown button under `window` whose caption (or, for a tool button, its
// action's caption) is `text`, with any "&" and padding blanks left out;
// nullptr when none.
QAbstractButton *shownButton(QWidget *window, const QString &text);

// Clicks that button with the mouse. False, and no click, when it is not
// shown or greyed. Not for a button that drops a menu down: pick its item.
bool click(QWidget *window, const QString &text);

// Clicks the shown tab captioned `text` in one of the window's tab bars.
// False when there is none or it is greyed.
bool clickTab(QWidget *window, const QString &text);

// The item at `path` in the window's menus: the first step names a menu the
// window shows at its top (of its menu bar, a tool bar's drop-down menu, or
// a button that drops a menu down), each further step an item of the menu
// before; only shown items count. nullptr when the path leads nowhere.
QAction *menuItem(QWidget *window, const QStringList &path);

// Picks that item. False, and nothing triggered, when it is missing or
// greyed.
bool pick(QWidget *window, const QStringList &path);

} // namespace testsupport
