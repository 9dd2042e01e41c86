#pragma once
// The main window's default look: which picture each command, button and
// menu shows. The pictures come from the one icon registry (ui::icons()), so
// a skin that replaces one is seen everywhere at once.
#include <QString>

class MainActions;
class QMenu;
class QMenuBar;
class QToolBar;

namespace mainicons {

// Registers the default pictures of the window's commands, buttons and
// menus in the icon registry (once per run; later calls do nothing).
void defineDefaults();

// Binds every command to its picture.
void bindCommands(MainActions &actions);

// Gives every item of the menu and its submenus a picture: its own when its
// name has one, else the menu's item picture (`itemPicture`, e.g. a report
// template's) or a plain one; and again each time the menu opens, so items
// added later are covered too.
void attachMenu(QMenu *menu, const QString &itemPicture = QString());
void attachMenuBar(QMenuBar *bar);
// The same for the commands a tool bar shows.
void attachToolBar(QToolBar *bar);

} // namespace mainicons
