/*
 * Builds the window's menus: the drop-down file menu, the classic menu bar, the tray menu and the
 * period menu. Commands are listed by name and looked up in MainActions, so the menus share the
 * same action objects and a change to an action shows wherever it appears. The name lists at the
 * top feed both the file menu and the classic bar, which keeps the two interfaces alike. Submenus
 * get object names because other code finds them that way to set texts or add items. The period
 * menu differs in that it creates its own actions and reports the choice through a callback.
 */
#include "MainMenus.h"

#include "MainActions.h"

#include <QMenu>
#include <QMenuBar>

namespace mainmenus {

namespace {

// Adds the commands in list order. "-" stands for a separator and is tested first, so it is never
// looked up as a command. A name for which MainActions returns null is skipped without a message,
// so a misspelt name shows up only as a missing item. The menu does not take ownership of the
// actions, which is what lets one action sit in several menus.
void addAll(QMenu *menu, MainActions &actions, const QStringList &names)
{
    for (const QString &name : names) {
        if (name == QLatin1String("-"))
            menu->addSeparator();
        else if (QAction *a = actions.action(name))
            menu->addAction(a);
    }
}

// Used by both buildFileMenu and buildClassicMenu, as are the lists below: an edit here changes
// both interfaces, and the order is the order on screen.
const QStringList Operations{QStringLiteral("Insert"),    QStringLiteral("Edit"),
                             QStringLiteral("Move"),      QStringLiteral("aProvideNew"),
                             QStringLiteral("DoubleRec"), QStringLiteral("aCopyToCB"),
                             QStringLiteral("Delete"),    QStringLiteral("aDeleteEndRec"),
                             QStringLiteral("aSaveData"), QStringLiteral("aBankImportsXML")};
const QStringList Databases{QStringLiteral("aCreareBase"), QStringLiteral("aClearDataBase"),
                            QStringLiteral("AChangeDir"), QStringLiteral("aBaseManager")};
const QStringList ViewItems{QStringLiteral("aFindPanel"),   QStringLiteral("aAccDetail"),
                            QStringLiteral("aPanelStatey"), QStringLiteral("aChengData"),
                            QStringLiteral("aMSAgent"),     QStringLiteral("aSelectAgent")};
const QStringList Common{
    QStringLiteral("Schet"), QStringLiteral("Plateg"),      QStringLiteral("Client"),
    QStringLiteral("Money"), QStringLiteral("aProvide"),    QStringLiteral("aRemaiderWindow"),
    QStringLiteral("aCalc"), QStringLiteral("aCreditCalc"), QStringLiteral("aCassa")};
// "aSaveData" is also in Operations, so the same action appears under both submenus.
const QStringList Backups{QStringLiteral("ActionCopyInArchiv"), QStringLiteral("ActionRestoreOfArchive"),
                          QStringLiteral("aToFTP"), QStringLiteral("aSaveData")};
const QStringList Help{QStringLiteral("aPartners"), QStringLiteral("aUrlLedgora"),
                       QStringLiteral("aSupport"),  QStringLiteral("aSelectLanguage"),
                       QStringLiteral("aHelp"),     QStringLiteral("aInfo")};

// Hands its argument back so that a submenu can be created, named and filled in a single
// expression.
QMenu *named(QMenu *menu, const char *name)
{
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

} // namespace

QMenu *buildFileMenu(MainActions &actions, QWidget *parent)
{
    // The parent owns the menu and deletes it; with a null parent that falls to the caller.
    // Submenus made by addMenu belong to this menu.
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("FileMenu"));
    addAll(named(menu->addMenu(QStringLiteral("Операции")), "NOperation"), actions, Operations);
    QMenu *bases = menu->addMenu(QStringLiteral("База данных"));
    bases->setObjectName(QStringLiteral("NDataBase"));
    addAll(bases, actions, Databases);
    // Goes straight into the top level. Items appear in the order they are added, so moving this
    // call moves the command among the submenus.
    addAll(menu, actions, {QStringLiteral("aGetCurrencyFromInet")});
    // The look's own items (skins, the interface switch) join "Вид" later.
    QMenu *view = named(menu->addMenu(QStringLiteral("Вид")), "NView");
    // Created empty and ahead of the view commands, so that it stays first in "Вид" whatever is
    // put into it later.
    named(view->addMenu(QStringLiteral("Темы")), "NSkin");
    addAll(view, actions, ViewItems);
    addAll(named(menu->addMenu(QStringLiteral("Общие данные")), "NDict"), actions, Common);
    addAll(named(menu->addMenu(QStringLiteral("Резервные копии")), "NArchive"), actions, Backups);
    QMenu *grid = menu->addMenu(QStringLiteral("Настройки таблиц"));
    grid->setObjectName(QStringLiteral("NGridSettings"));
    addAll(grid, actions,
           {QStringLiteral("NAutoSaveGrid"), QStringLiteral("NSaveFilter"), QStringLiteral("NClearFilter"),
            QStringLiteral("ActionCUBE")});
    // Left without items here; the object name is the handle by which it can be found and filled,
    // and by which menuTexts gives it a caption.
    menu->addMenu(QStringLiteral("Отчеты"))->setObjectName(QStringLiteral("NReport"));
    addAll(menu, actions,
           {QStringLiteral("ActionPASS"), QStringLiteral("ActionTOOLS"), QStringLiteral("aPartners")});
    addAll(named(menu->addMenu(QStringLiteral("Помощь")), "NHelp"), actions, Help);
    // The window's title bar has no room of ours for the tray button.
    addAll(menu, actions, {QStringLiteral("trayGotoTray"), QStringLiteral("Exit")});
    return menu;
}

// Fills a bar that the caller supplies and keeps. Nothing is cleared first, so a second call on
// the same bar would add every menu again. The "tm" names differ from the file menu's "N" names,
// so a search by object name can tell the two sets apart when both exist. Unlike the file menu,
// the bar has no submenu for table settings.
void buildClassicMenu(MainActions &actions, QMenuBar *bar)
{
    bar->setObjectName(QStringLiteral("tmMainMenu"));
    // The separators split the menu into three groups: saving, then currency rates with the two
    // settings commands, then tray and exit.
    addAll(named(bar->addMenu(QStringLiteral("  Файл  ")), "tmFile"), actions,
           {QStringLiteral("aSaveData"), QStringLiteral("NSaveDate1"), QStringLiteral("-"),
            QStringLiteral("aGetCurrencyFromInet"), QStringLiteral("ActionPASS"),
            QStringLiteral("ActionTOOLS"), QStringLiteral("-"), QStringLiteral("trayGotoTray"),
            QStringLiteral("Exit")});
    addAll(named(bar->addMenu(QStringLiteral("Операции")), "tmOperation"), actions, Operations);
    addAll(named(bar->addMenu(QStringLiteral("Общие данные")), "tmDict"), actions, Common);
    QMenu *view = named(bar->addMenu(QStringLiteral("Вид")), "tmView");
    named(view->addMenu(QStringLiteral("Темы")), "tmSkin");
    addAll(view, actions, ViewItems);
    addAll(named(bar->addMenu(QStringLiteral("Резервные копии")), "tmArchive"), actions, Backups);
    bar->addMenu(QStringLiteral("Отчеты"))->setObjectName(QStringLiteral("tmReport"));
    addAll(named(bar->addMenu(QStringLiteral("Базы данных")), "tmDataBase"), actions, Databases);
    addAll(named(bar->addMenu(QStringLiteral("Помощь")), "tmHelp"), actions, Help);
}

QMenu *buildTrayMenu(MainActions &actions, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("trayPM"));
    addAll(menu, actions, {QStringLiteral("trayRestoreFrom"), QStringLiteral("aWinRemember")});
    // A place kept for a reminder between the window commands and closing. It has no text yet, so
    // it is hidden to avoid a blank row; whoever uses it must find it by name, set a text and show
    // it.
    QAction *reminder = menu->addAction(QString());
    reminder->setObjectName(QStringLiteral("NReminder"));
    reminder->setVisible(false);
    menu->addSeparator();
    addAll(menu, actions, {QStringLiteral("aClose")});
    return menu;
}

// The callback must hold a callable, since it is invoked without a check when an item is chosen.
// Nothing is called while the menu is being built.
QMenu *buildPeriodMenu(MainActions &actions, QWidget *parent,
                       const std::function<void(const mainrules::PeriodItem &)> &choose)
{
    using mainrules::PeriodItem;
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("PopupMenuPeriod"));
    // The inner lambda captures the callback and the item by value, because both parameters are
    // gone by the time an item is clicked. Passing the menu as context ends the connections when
    // the menu is deleted. The outer lambda captures by reference, which is fine as it is used
    // only inside this function.
    auto add = [&](QMenu *target, const QString &caption, PeriodItem item, const QString &name) {
        QAction *a = target->addAction(caption);
        a->setObjectName(name);
        QObject::connect(a, &QAction::triggered, menu, [choose, item] { choose(item); });
    };
    // The second value is 0 for periods that need no number; months and quarters below use it for
    // their own.
    add(menu, QStringLiteral("Эта неделя"), {PeriodItem::ThisWeek, 0}, QStringLiteral("pX"));
    add(menu, QStringLiteral("Этот месяц"), {PeriodItem::ThisMonth, 0}, QStringLiteral("p2"));
    add(menu, QStringLiteral("Этот квартал"), {PeriodItem::ThisQuarter, 0}, QStringLiteral("p3"));
    add(menu, QStringLiteral("С начала года"), {PeriodItem::YearToDate, 0}, QStringLiteral("p1"));
    add(menu, QStringLiteral("Прошлый год"), {PeriodItem::LastYear, 0}, QStringLiteral("p4"));
    static const char *const months[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                         "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    QMenu *monthMenu = menu->addMenu(QStringLiteral("Месяц"));
    // Months count from 1 while the array starts at 0: m = 3 takes months[2], "Март", passes
    // {Month, 3} and names the action "m3".
    for (int m = 1; m <= 12; ++m)
        add(monthMenu, QString::fromUtf8(months[m - 1]), {PeriodItem::Month, m},
            QStringLiteral("m%1").arg(m));
    static const char *const quarters[] = {"I   квартал", "II  квартал", "III квартал", "IV квартал"};
    QMenu *quarterMenu = menu->addMenu(QStringLiteral("Квартал"));
    // The same scheme with numbers 1 to 4: q = 2 shows "II  квартал", passes {Quarter, 2} and is
    // named "I2".
    for (int q = 1; q <= 4; ++q)
        add(quarterMenu, QString::fromUtf8(quarters[q - 1]), {PeriodItem::Quarter, q},
            QStringLiteral("I%1").arg(q));
    menu->addSeparator();
    // This one is a shared action, so it does not go through the callback; it is left out if the
    // lookup returns null.
    if (QAction *all = actions.action(QStringLiteral("NAll")))
        menu->addAction(all);
    // The period strip's own options: re-reading the selector boxes and
    // keeping the period start for the next run.
    menu->addSeparator();
    addAll(menu, actions, {QStringLiteral("btRefresh"), QStringLiteral("NSaveDate1")});
    return menu;
}

} // namespace mainmenus
