/*
 * Registers pairs of lambdas that turn widget state into text and back, so the state store needs
 * to know no widget. Switches are kept as "1" or "0", sizes and indexes as decimal numbers, and
 * the active page by its object name. The lambdas hold plain pointers and run later, when the
 * store saves or restores, so the window's parts must still exist then.
 */
#include "MainStoredProperties.h"

#include "AccountPanel.h"
#include "FindPanel.h"
#include "JournalGrid.h"
#include "Main.h"
#include "MainActions.h"
#include "MainFilterStrip.h"
#include "MainStateStore.h"
#include "QuietSet.h"
#include "TreeComboBox.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QTabWidget>
#include <QToolButton>

void registerMainProperties(TfmMain &window, MainStateStore &store)
{
    MainActions &actions = window.actions();
    MainFilterStrip *strip = window.filterStrip();
    JournalGrid *journal = window.journalGrid();
    FindPanel *findPanel = window.findPanel();
    AccountPanel *panel = window.accountPanel();
    QTabWidget *pages = window.PageControl1;
    QTabWidget *buffer = window.cxPageControlBUF;
    // Looks the action up once, at registration, and gives both lambdas the pointer by value;
    // "aFindPanel" is stored as "aFindPanel_Checked". Text other than "1" unchecks.
    auto checked = [&](const char *actionName) {
        QAction *action = actions.action(QString::fromLatin1(actionName));
        store.addProperty(
            QString::fromLatin1(actionName) + QStringLiteral("_Checked"),
            [action] { return action->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); },
            [action](const QString &v) { action->setChecked(v == QLatin1String("1")); });
    };
    checked("NSaveDate1");
    checked("aFindPanel");
    store.addProperty(
        QStringLiteral("NSpilitInGrid_Checked"),
        [=] { return journal->NSpilitInGrid->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); },
        [=](const QString &v) { journal->NSpilitInGrid->setChecked(v == QLatin1String("1")); });
    store.addProperty(
        QStringLiteral("dxBoxFind_ItemIndex"), [=] { return QString::number(findPanel->kind()); },
        [=](const QString &v) {
            // toInt() gives 0 for text that is no number, so such text picks the first kind. With
            // three entries 0 to 2 pass, while -1 or 3 leave the kind alone.
            const int kind = v.toInt();
            if (kind >= 0 && kind < findPanel->dxBoxFind->count())
                findPanel->setKind(kind);
        });
    store.addProperty(
        QStringLiteral("btnAcInfo_Down"),
        [=] { return strip->btnAcInfo->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); },
        [=](const QString &v) {
            quietly(strip->btnAcInfo, [&] { strip->btnAcInfo->setChecked(v == "1"); });
        });
    store.addProperty(
        QStringLiteral("CheckBox_CalcTansact_Checked"),
        [=] { return panel->CheckBox_CalcTansact->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); },
        [=](const QString &v) { panel->CheckBox_CalcTansact->setChecked(v == QLatin1String("1")); });
    store.addProperty(
        QStringLiteral("cxPageControlBUF_Height"), [=] { return QString::number(buffer->height()); },
        [=](const QString &v) {
            // Only the height changes, at the width of the moment; zero, a negative number or
            // unreadable text is ignored.
            if (v.toInt() > 0)
                buffer->resize(buffer->width(), v.toInt());
        });
    for (auto [key, box] : {std::pair{"shList", strip->shList}, std::pair{"nopList", strip->nopList},
                            std::pair{"prList", strip->prList}, std::pair{"clList", strip->clList}}) {
        // The setters outlive the loop, so each keeps its own copy of the pointer. The key is used
        // up at once: "shList" gives "shList_DropDownRows".
        ui::TreeComboBox *lookup = box;
        store.addProperty(
            QString::fromLatin1(key) + QStringLiteral("_DropDownRows"),
            [lookup] { return QString::number(lookup->dropDownRows()); },
            [lookup](const QString &v) { lookup->setDropDownRows(v.toInt()); });
        store.addProperty(
            QString::fromLatin1(key) + QStringLiteral("_DropDownWidth"),
            [lookup] { return QString::number(lookup->dropDownWidth()); },
            [lookup](const QString &v) { lookup->setDropDownWidth(v.toInt()); });
    }
    store.addProperty(
        QStringLiteral("PageControl1_ActivePage"),
        [=] { return pages->currentWidget() ? pages->currentWidget()->objectName() : QString(); },
        [=](const QString &v) {
            // findChild() searches all descendants, so the name may hit a widget inside a page;
            // indexOf() then answers -1, which counts as not visible, and the page stays. A hidden
            // tab is refused by the same test.
            if (auto *page = pages->findChild<QWidget *>(v);
                page && pages->isTabVisible(pages->indexOf(page)))
                quietly(pages, [&] { pages->setCurrentWidget(page); });
        });
}
