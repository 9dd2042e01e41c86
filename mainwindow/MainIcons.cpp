/*
 * Maps the object names of commands, buttons and menus to icon theme names and binds actions to
 * those pictures by name. The table is copied into ui::icons() by defineDefaults(), which the
 * binding functions run first, so callers may use them in whatever order suits. Menus are walked
 * recursively: attachMenu() calls fill(), and fill() calls attachMenu() for each submenu. What has
 * been done so far is remembered on the Qt objects themselves, in the dynamic properties
 * ledgoraIconName, ledgoraItemPicture and ledgoraIconsAttached, which is what makes repeated
 * passes harmless.
 */
#include "MainIcons.h"

#include "IconRegistry.h"
#include "MainActions.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

namespace mainicons {

namespace {

struct PictureDef {
    const char *name;
    // An initializer_list does not own its elements. The arrays behind it live as long as the
    // table because Pictures is a namespace-scope constant; a PictureDef built inside a function
    // and returned would point at a dead array.
    std::initializer_list<const char *> themeNames;
};

// Theme names in order of preference; a name that no theme has is painted
// as a badge with its first letter.
const PictureDef Pictures[] = {
    // the journal's commands
    {"Insert", {"list-add", "document-new"}},
    {"Edit", {"document-edit"}},
    {"Delete", {"edit-delete"}},
    {"Move", {"exchange-positions", "go-next"}},
    {"DoubleRec", {"edit-duplicate", "edit-copy"}},
    {"aCopyToCB", {"edit-copy"}},
    {"aDeleteEndRec", {"edit-delete-shred", "edit-delete"}},
    {"aSaveData", {"document-save"}},
    {"aBankImportsXML", {"view-bank", "document-import"}},
    {"aProvideNew", {"view-financial-transfer-reconcile", "document-new"}},
    {"aProvide", {"view-list-tree"}},
    // databases
    {"aCreareBase", {"folder-new"}},
    {"aClearDataBase", {"edit-clear"}},
    {"AChangeDir", {"document-open-folder", "folder-open"}},
    {"aBaseManager", {"server-database"}},
    {"aGetCurrencyFromInet", {"view-refresh"}},
    // view
    {"aFindPanel", {"edit-find"}},
    {"aAccDetail", {"document-properties"}},
    {"aPanelStatey", {"view-split-left-right"}},
    {"aChengData", {"document-swap", "edit-paste"}},
    {"aMSAgent", {"user-identity"}},
    {"aSelectAgent", {"user-properties"}},
    // common data
    {"Schet", {"view-financial-account"}},
    {"Plateg", {"view-financial-category"}},
    {"Client", {"system-users", "user-group-properties"}},
    {"Money", {"view-currency-list"}},
    {"aRemaiderWindow", {"appointment-reminder", "view-calendar-upcoming-events"}},
    {"aWinRemember", {"appointment-reminder", "view-calendar-upcoming-events"}},
    {"aCalc", {"accessories-calculator"}},
    {"aCreditCalc", {"view-financial-account-loan"}},
    {"aCassa", {"view-financial-account-cash"}},
    // backups
    {"ActionCopyInArchiv", {"archive-insert", "document-save-all"}},
    {"ActionRestoreOfArchive", {"archive-extract", "document-revert"}},
    {"aToFTP", {"document-send", "network-server"}},
    // grid and reports
    {"ActionCUBE", {"view-list-text"}},
    {"aToFindPanel", {"edit-find"}},
    {"RunDiagramm", {"office-chart-bar"}},
    {"aPRN_MAIN", {"document-print"}},
    {"aPrintGrid", {"document-print-preview"}},
    {"aPrint", {"office-report"}},
    {"aGridToExcel", {"text-html"}},
    {"aToExcel", {"x-office-spreadsheet"}},
    {"aReportSplit", {"view-financial-list"}},
    {"aRepAccount", {"view-statistics"}},
    {"aListTranzact", {"view-financial-list"}},
    {"aRepDays", {"view-calendar-day"}},
    {"aRepClient", {"view-process-users"}},
    {"aSplitToExcel", {"document-print-direct"}},
    {"aPrintPD4", {"document-print-frame"}},
    {"NGridToFile", {"document-save-as"}},
    {"NGridRestoreFromFile", {"document-open"}},
    {"aGridDefalt", {"document-save"}},
    {"aGridTools", {"configure"}},
    {"NSpilitInGrid", {"view-list-tree"}},
    {"aGridToolsClear", {"kt-restore-defaults", "edit-clear"}},
    // settings, help and the window
    {"ActionPASS", {"dialog-password", "lock"}},
    {"ActionTOOLS", {"configure", "preferences-system"}},
    {"aPartners", {"bookmarks", "internet-web-browser"}},
    {"aUrlLedgora", {"internet-web-browser", "globe"}},
    {"aSupport", {"help-feedback", "mail-message"}},
    {"aSelectLanguage", {"languages", "preferences-desktop-locale"}},
    {"aHelp", {"help-contents"}},
    {"aInfo", {"help-about"}},
    {"Exit", {"application-exit"}},
    {"aClose", {"application-exit"}},
    {"trayGotoTray", {"window-minimize"}},
    {"trayRestoreFrom", {"window-restore"}},
    {"aNavigateUp", {"go-previous"}},
    {"aNavigateDn", {"go-next"}},
    {"NSaveDate1", {"view-calendar"}},
    {"NAutoSaveGrid", {"document-save"}},
    {"NSaveFilter", {"view-filter"}},
    {"NClearFilter", {"edit-clear"}},
    {"btRefresh", {"view-refresh"}},
    {"NAll", {"view-calendar-list"}},
    {"aToolBarVisible", {"configure-toolbars", "view-form"}},
    {"NRestoreInterface", {"view-restore", "view-form"}},
    // the planner's commands
    {"NewEveint", {"appointment-new"}},
    {"NewEventFullDay", {"view-calendar-day"}},
    {"NewRepeatEvent", {"view-calendar-week", "view-calendar"}},
    {"NewRepeatPay", {"view-financial-account-loan", "wallet-open"}},
    {"EventToDay", {"go-jump-today", "view-calendar-day"}},
    {"Outlook1", {"document-export"}},
    {"Outlook2", {"document-import"}},
    // buttons of their own
    {"btFile", {"application-menu", "document-open"}},
    {"btnArcive", {"archive-insert", "package"}},
    {"shSelect", {"view-financial-account"}},
    {"nopSelect", {"view-financial-category"}},
    {"clSelect", {"system-users"}},
    {"prSelect", {"view-financial-account-investment"}},
    {"btRpovNew_S", {"view-list-tree"}},
    {"btRpovNew_L", {"view-financial-transfer-reconcile", "document-new"}},
    // menus
    {"NOperation", {"view-financial-list"}},
    {"NDataBase", {"server-database"}},
    {"NDataBase", {"server-database"}},
    {"NView", {"view-visible"}},
    {"tmView", {"view-visible"}},
    {"tmFile", {"document-open"}},
    {"tmOperation", {"view-financial-list"}},
    {"tmDict", {"folder-documents"}},
    {"tmArchive", {"archive-insert"}},
    {"tmDataBase", {"server-database"}},
    {"tmHelp", {"help-contents"}},
    {"pmRAR", {"archive-insert"}},
    {"checkSizeImage", {"view-form"}},
    {"NSkin", {"preferences-desktop-theme"}},
    {"tmSkin", {"preferences-desktop-theme"}},
    {"NDict", {"folder-documents"}},
    {"NArchive", {"archive-insert"}},
    {"NGridSettings", {"configure"}},
    {"NToolsGrid", {"configure"}},
    {"NpmGridTools", {"configure"}},
    {"NReport", {"office-report"}},
    {"NReport_P", {"document-print"}},
    {"tmReport", {"office-report"}},
    {"NHelp", {"help-contents"}},
    {"NDiary", {"view-calendar"}},
    {"NFileClassic", {"document-open"}},
    // items of the menus that are filled from files
    {"SkinItem", {"preferences-desktop-theme"}},
    {"ReportItem", {"x-office-spreadsheet"}},
    {"BaseItem", {"folder"}},
    {"MenuItem", {"arrow-right", "go-next"}},
};

// The name that selects an item's picture. For an item that opens a submenu, the QMenu's name wins
// over the action's: the item that opens "NSkin" yields "NSkin", which has a row in the table. The
// result is empty when neither object has a name.
QString nameOf(QAction *action)
{
    if (QMenu *sub = action->menu(); sub && !sub->objectName().isEmpty())
        return sub->objectName();
    return action->objectName();
}

// Gives each item of the menu a picture, in this order: keep a binding made earlier, else use the
// picture defined for the item's own name, else use the menu's item picture if the item has no
// icon yet. In a menu whose item picture is "SkinItem", an item named "skin_Blue" has no
// definition of its own, so it ends with "SkinItem". It runs again at each opening of the menu, so
// it must leave finished items alone.
void fill(QMenu *menu, const QString &itemPicture)
{
    for (QAction *item : menu->actions()) {
        if (item->isSeparator())
            continue;
        const QString own = nameOf(item);
        if (!item->property("ledgoraIconName").toString().isEmpty()) {
            // already bound
        } else if (!own.isEmpty() && ui::icons().isDefined(own)) {
            ui::bindIcon(item, own);
        } else if (item->icon().isNull()) {
            // An icon that other code has set is kept, since this branch needs a null icon.
            // "MenuItem" is the last resort for a menu without an item picture.
            ui::bindIcon(item, itemPicture.isEmpty() ? QStringLiteral("MenuItem") : itemPicture);
        }
        // The submenu gets its own stored item picture, not the parent's, so the entries of a
        // submenu inside a report menu do not turn into report pictures unless that submenu asks
        // for them.
        if (QMenu *sub = item->menu())
            attachMenu(sub, sub->property("ledgoraItemPicture").toString());
    }
}

} // namespace

void defineDefaults()
{
    static bool done = false;
    if (done)
        return;
    // Set before the loop, so a call that came back here while the table is being registered would
    // return at once.
    done = true;
    for (const PictureDef &def : Pictures) {
        // The order of the row is kept, as it is the order of preference: "Move" is registered
        // with "exchange-positions" first and "go-next" second.
        QStringList names;
        for (const char *theme : def.themeNames)
            names << QString::fromLatin1(theme);
        ui::icons().define(QString::fromLatin1(def.name), names);
    }
}

// The command's name doubles as its picture's name, so a new command gets a default from the table
// by adding a row under exactly that name.
void bindCommands(MainActions &actions)
{
    defineDefaults();
    for (const QString &name : actions.names())
        ui::bindIcon(actions.action(name), name);
}

// May be called repeatedly for one menu: every call updates the item picture and fills at once,
// but the signal is connected a single time. A null menu is ignored.
void attachMenu(QMenu *menu, const QString &itemPicture)
{
    if (!menu)
        return;
    defineDefaults();
    // An empty argument leaves the stored picture as it is, so a caller can set the property
    // beforehand and then call without a picture, as MainLook::attachMenus() does.
    if (!itemPicture.isEmpty())
        menu->setProperty("ledgoraItemPicture", itemPicture);
    fill(menu, menu->property("ledgoraItemPicture").toString());
    // Without this mark each further call would add another connection, and each opening would
    // fill the menu that many times.
    if (menu->property("ledgoraIconsAttached").toBool())
        return;
    menu->setProperty("ledgoraIconsAttached", true);
    // The property is read when the menu opens, not now, so an item picture changed later still
    // reaches items that are not bound yet. The menu is also the context object, which ends the
    // connection together with it.
    QObject::connect(menu, &QMenu::aboutToShow, menu,
                     [menu] { fill(menu, menu->property("ledgoraItemPicture").toString()); });
}

void attachMenuBar(QMenuBar *bar)
{
    // Only the menus behind the titles are handled; the titles on the bar get no picture here.
    for (QAction *item : bar->actions()) {
        if (QMenu *sub = item->menu())
            attachMenu(sub, sub->property("ledgoraItemPicture").toString());
    }
}

// A single pass without a fallback picture: a command whose name has no definition keeps its look,
// and a command added to the bar afterwards needs another call.
void attachToolBar(QToolBar *bar)
{
    defineDefaults();
    for (QAction *item : bar->actions()) {
        const QString own = nameOf(item);
        if (item->property("ledgoraIconName").toString().isEmpty() && ui::icons().isDefined(own))
            ui::bindIcon(item, own);
    }
}

} // namespace mainicons
