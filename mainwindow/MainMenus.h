#pragma once
// The main window's menus built from its commands: the file menu that the
// large tool bar's "Файл" button drops down, the classic window menu, the
// tray menu and the period menu.
#include "MainPeriodRules.h"

#include <QList>
#include <QPair>
#include <functional>

class MainActions;
class QMenu;
class QMenuBar;
class QWidget;

namespace mainmenus {

QMenu *buildFileMenu(MainActions &actions, QWidget *parent);
void buildClassicMenu(MainActions &actions, QMenuBar *bar);
QMenu *buildTrayMenu(MainActions &actions, QWidget *parent);
// The period menu: one item per period choice, each calling `choose`; the
// "Все по счету" item is the command NAll.
QMenu *buildPeriodMenu(MainActions &actions, QWidget *parent,
                       const std::function<void(const mainrules::PeriodItem &)> &choose);

} // namespace mainmenus
