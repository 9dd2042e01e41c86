/*
 * Works a window the way a user does, by the captions on show. The finders answer null and the
 * doers false when nothing visible bears the text, and the doers also refuse a disabled target.
 * Only the window's captions are cleaned before comparing, so callers pass text without "&" or
 * outer blanks.
 */
#include "Commands.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace testsupport {

namespace {

// What the user reads: without the mnemonic's "&" and the blanks that pad
// some captions (the main window's tabs).
QString caption(QString text)
{
    return text.remove(QLatin1Char('&')).trimmed();
}

// The action among `actions` that the user sees as `text`.
QAction *shownAction(const QList<QAction *> &actions, const QString &text)
{
    // A disabled action is still answered; callers that act on it check that themselves.
    for (QAction *action : actions)
        if (action->isVisible() && !action->isSeparator() && caption(action->text()) == text)
            return action;
    return nullptr;
}

} // namespace

QAbstractButton *shownButton(QWidget *window, const QString &text)
{
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (!button->isVisible())
            continue;
        const auto *tool = qobject_cast<QToolButton *>(button);
        // A tool button shows its default action's iconText, which can differ from the action's
        // text, so the action is asked.
        const QString shown =
            tool && tool->defaultAction() ? caption(tool->defaultAction()->text()) : caption(button->text());
        if (shown == text)
            return button;
    }
    return nullptr;
}

bool click(QWidget *window, const QString &text)
{
    QAbstractButton *button = shownButton(window, text);
    if (!button || !button->isEnabled())
        return false;
    // Handlers run inside this call, so a dialog they open with exec() holds it until closed.
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

bool clickTab(QWidget *window, const QString &text)
{
    for (QTabBar *bar : window->findChildren<QTabBar *>()) {
        if (!bar->isVisible())
            continue;
        for (int tab = 0; tab < bar->count(); ++tab) {
            if (bar->isTabVisible(tab) && caption(bar->tabText(tab)) == text) {
                // The first tab that matches decides; a disabled one ends the search.
                if (!bar->isTabEnabled(tab))
                    return false;
                // Tabs are not widgets, so the click goes to the bar, at the tab's centre in the
                // bar's coordinates.
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
                return true;
            }
        }
    }
    return false;
}

QAction *menuItem(QWidget *window, const QStringList &path)
{
    if (path.isEmpty())
        return nullptr;
    // The menus the window shows at its top: those of a shown menu bar,
    // the drop-down menus of its shown tool bars and its shown buttons
    // that drop a menu down.
    QMenu *menu = nullptr;
    for (QMenuBar *bar : window->findChildren<QMenuBar *>())
        if (bar->isVisible())
            if (QAction *action = shownAction(bar->actions(), path.first()); action && action->menu())
                menu = action->menu();
    // An action with the right caption but no menu is passed over here.
    for (QToolBar *bar : window->findChildren<QToolBar *>())
        if (!menu && bar->isVisible())
            for (QAction *action : bar->actions())
                if (action->menu() && action->isVisible() && caption(action->text()) == path.first())
                    menu = action->menu();
    if (QAbstractButton *button = menu ? nullptr : shownButton(window, path.first())) {
        if (auto *tool = qobject_cast<QToolButton *>(button))
            menu = tool->menu();
        else if (auto *push = qobject_cast<QPushButton *>(button))
            menu = push->menu();
    }
    // A path of one entry names only a menu, not an item in it.
    if (!menu || path.size() < 2)
        return nullptr;
    QAction *current = shownAction(menu->actions(), path.at(1));
    // For {"File", "Export", "CSV"}, `current` starts at Export and this looks for CSV in its
    // menu. A missing, disabled or menuless step gives null and ends the walk, but the last item
    // may be disabled. No menu is opened, so aboutToShow is not emitted.
    for (qsizetype step = 2; current && step < path.size(); ++step)
        current = current->menu() && current->isEnabled()
                      ? shownAction(current->menu()->actions(), path.at(step))
                      : nullptr;
    return current;
}

bool pick(QWidget *window, const QStringList &path)
{
    QAction *item = menuItem(window, path);
    if (!item || !item->isEnabled())
        return false;
    item->trigger();
    return true;
}

} // namespace testsupport
