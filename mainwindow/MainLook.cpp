/*
 * Builds the main window's two interfaces and switches between them: large buttons with a file
 * button (PanelTop), or the classic menu bar with a small tool bar (PanelTopSmall). The check
 * state of checkSizeImage is the one record of which is in use, and checkSizeImageClick() turns it
 * into visible and hidden parts. The constructor creates the actions, bars and buttons;
 * attachMenus() gives the menus their pictures once they exist. A skin travels from its archive
 * into the active folder and from there into ui::icons(), whose change signal redraws the glyph
 * buttons. ApplyInterfaceTexts() can be repeated whenever the language changes.
 */
#include "MainLook.h"

#include "AppPaths.h"
#include "DataModule.h"
#include "DatabaseFiles.h"
#include "HomeLinks.h"
#include "IconRegistry.h"
#include "Languageconst.h"
#include "Main.h"
#include "MainActions.h"
#include "MainIcons.h"
#include "MainLookRules.h"
#include "MainTray.h"
#include "Messages.h"
#include "Servis.h"
#include "ZipArchive.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

namespace {

// A tool-bar button that runs a command but shows a picture of its own (a
// skin may give the tool bar other glyphs than the menus), and that may keep
// its colours while the command is inactive.
class GlyphButton : public QToolButton {
public:
    GlyphButton(const QString &picture, QWidget *parent) : QToolButton(parent), m_picture(picture)
    {
        // A skin change reaches the button through this signal, so the code that loads skins need
        // not know the buttons.
        connect(&ui::icons(), &ui::IconRegistry::changed, this, &GlyphButton::showPicture);
    }

    void setKeepColours(bool keep)
    {
        m_keepColours = keep;
        showPicture();
    }

    // Normally Qt derives the grey look of an inactive button from the icon. To keep the colours,
    // a second icon is built that carries the same pixmap for the normal and the disabled state.
    void showPicture()
    {
        const QIcon picture = ui::icons().icon(m_picture);
        if (!m_keepColours) {
            setIcon(picture);
            return;
        }
        // The disabled look is the normal picture.
        QIcon colourful;
        // QIcon does not enlarge a pixmap beyond its own size, so one small pixmap would stay
        // small on a bar with larger icons. Several sides are stored to suit the sizes the bar can
        // be set to.
        for (const int side : {16, 22, 24, 32, 48}) {
            const QPixmap pixmap = picture.pixmap(side, side);
            colourful.addPixmap(pixmap, QIcon::Normal);
            colourful.addPixmap(pixmap, QIcon::Disabled);
        }
        setIcon(colourful);
    }

protected:
    void actionEvent(QActionEvent *event) override
    {
        // The base class goes first because it copies the command's icon onto the button when the
        // action changes, for instance when it is enabled. Drawing the glyph before that call
        // would be undone by it.
        QToolButton::actionEvent(event);
        // The command's own icon must not replace the tool bar's glyph.
        if (event->type() == QEvent::ActionChanged || event->type() == QEvent::ActionAdded)
            showPicture();
    }

private:
    // The key in the icon registry: "PanelTop/Insert" for a command's button, the bare name such
    // as "btFile" for a menu button.
    QString m_picture;
    bool m_keepColours = false;
};

// "|" stands for a separator; the other entries must be names of commands in MainActions, because
// addCommand() uses the action it gets straight away. The file button, the archive button and
// "Exit" are added around this list by the constructor.
const char *const LargeBar[] = {"Insert", "Edit",   "Delete", "Move",  "|", "aProvideNew", "aProvide", "|",
                                "Schet",  "Plateg", "Client", "Money", "|", "aToExcel",    "aCalc"};
// The same notation, but these commands are added as plain actions, so Qt makes the buttons and
// they show the command's own icon instead of a separate glyph.
const char *const SmallBar[] = {"Insert", "Edit",     "Delete", "Move",  "|",           "Schet",
                                "Plateg", "Client",   "Money",  "|",     "aProvideNew", "aProvide",
                                "|",      "aToExcel", "aPrint", "aCalc", "|",           "ActionCopyInArchiv",
                                "|",      "Exit"};

// A tool bar that stays where the window puts it.
QToolBar *fixedBar(TfmMain &window, const QString &name)
{
    QToolBar *bar = window.addToolBar(name);
    bar->setObjectName(name);
    bar->setMovable(false);
    bar->setFloatable(false);
    // Hides the bar's entry in the main window's list of tool bars. Together with the blocked
    // context menu this keeps the user from hiding a bar behind the back of checkSizeImageClick().
    bar->toggleViewAction()->setVisible(false);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    return bar;
}

} // namespace

// Needs the window's menu bar and state store, and the commands in `actions`, to exist already.
// The window is the QObject parent and deletes this object, which keeps plain references to all
// three arguments.
MainLook::MainLook(TfmMain &window, TDM &dm, MainActions &actions)
    : QObject(&window), m_window(window), m_dm(dm), m_actions(actions)
{
    setObjectName(QStringLiteral("MainLook"));
    mainicons::defineDefaults();
    mainicons::bindCommands(actions);

    checkSizeImage = new QAction(QStringLiteral("Классический интерфейс"), &window);
    checkSizeImage->setObjectName(QStringLiteral("checkSizeImage"));
    checkSizeImage->setCheckable(true);
    aToolBarVisible = new QAction(QStringLiteral("Панель инструментов"), &window);
    aToolBarVisible->setObjectName(QStringLiteral("aToolBarVisible"));
    aToolBarVisible->setCheckable(true);
    aToolBarVisible->setChecked(true);
    NRestoreInterface = new QAction(QStringLiteral("Интерфейс - Ледгора"), &window);
    NRestoreInterface->setObjectName(QStringLiteral("NRestoreInterface"));
    for (QAction *a : {checkSizeImage, aToolBarVisible, NRestoreInterface})
        ui::bindIcon(a, a->objectName());
    // triggered comes from the user's choice and not from setChecked(). Code that sets a check
    // mark itself, such as NRestoreInterfaceClick() or the restoring of the saved state, therefore
    // has to apply the change separately.
    connect(checkSizeImage, &QAction::triggered, this, [this] { checkSizeImageClick(); });
    connect(NRestoreInterface, &QAction::triggered, this, [this] { NRestoreInterfaceClick(); });
    connect(aToolBarVisible, &QAction::triggered, this, [this] { aToolBarVisibleExecute(); });

    MenuLoaded = new QAction(QStringLiteral("MenuLoaded"), &window);
    MenuLoaded->setObjectName(QStringLiteral("MenuLoaded"));
    MenuLoaded->setShortcut(QKeySequence(Qt::Key_F9));
    // The action is in no menu or bar; adding it to the window is what makes F9 work.
    window.addAction(MenuLoaded);
    connect(MenuLoaded, &QAction::triggered, this, [this] { MenuLoadedExecute(); });

    pmRAR = new QMenu(&window);
    pmRAR->setObjectName(QStringLiteral("pmRAR"));
    for (const char *name : {"ActionCopyInArchiv", "ActionRestoreOfArchive", "aToFTP"})
        pmRAR->addAction(actions.action(QString::fromLatin1(name)));
    mainicons::attachMenu(pmRAR);

    if (QMenu *view =
            window.FileMenu ? window.FileMenu->findChild<QMenu *>(QStringLiteral("NView")) : nullptr)
        view->insertAction(view->actions().value(1), checkSizeImage);
    if (QMenu *view = window.menuBar()->findChild<QMenu *>(QStringLiteral("tmView"))) {
        // The two actions take positions 1 and 2, and the separator goes before what is then item
        // 3: A, B, C becomes A, aToolBarVisible, NRestoreInterface, separator, B, C.
        view->insertActions(view->actions().value(1), {aToolBarVisible, NRestoreInterface});
        view->insertSeparator(view->actions().value(3));
    }

    PanelTop = fixedBar(window, QStringLiteral("PanelTop"));
    btFile = addMenuButton(QStringLiteral("btFile"), window.FileMenu);
    btFile->setText(QStringLiteral("Файл"));
    btFile->setToolTip(QStringLiteral("Быстрый вызов меню (F9)"));
    PanelTop->addSeparator();
    for (const char *name : LargeBar) {
        if (*name == '|')
            PanelTop->addSeparator();
        else
            addCommand(QString::fromLatin1(name));
    }
    PanelTop->addSeparator();
    btnArcive = addMenuButton(QStringLiteral("btnArcive"), pmRAR);
    btnArcive->setText(QStringLiteral("Архивы"));
    btnArcive->setToolTip(QStringLiteral("Резервное копирование данных"));
    PanelTop->addSeparator();
    addCommand(QStringLiteral("Exit"));

    window.addToolBarBreak();
    PanelTopSmall = fixedBar(window, QStringLiteral("PanelTopSmall"));
    PanelTopSmall->setIconSize(QSize(lookrules::SmallIcon, lookrules::SmallIcon));
    PanelTopSmall->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const char *name : SmallBar) {
        if (*name == '|')
            PanelTopSmall->addSeparator();
        else
            PanelTopSmall->addAction(actions.action(QString::fromLatin1(name)));
    }
    // Matches the unchecked checkSizeImage: the window starts with the large bar.
    PanelTopSmall->setVisible(false);

    // Both interfaces remember their state with the window.
    auto stored = [&window](QAction *action) {
        // The key is the action's name with a suffix, such as "checkSizeImage_Checked", so
        // renaming the action loses the saved choice. On reading, a value other than "1" means
        // unchecked. Only the check mark is restored; the bars follow at the next
        // checkSizeImageClick().
        window.stateStore().addProperty(
            action->objectName() + QStringLiteral("_Checked"),
            [action] { return action->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); },
            [action](const QString &v) { action->setChecked(v == QLatin1String("1")); });
    };
    stored(checkSizeImage);
    stored(aToolBarVisible);
}

// Call it when the menus have been built, since a name that is not found is skipped. The item
// pictures are set before the menus are attached: attaching fills a menu at once, and an item that
// is bound keeps its first picture.
void MainLook::attachMenus()
{
    auto menu = [this](const char *name) -> QMenu * {
        // The file menu is searched first, then the menu bar, then the whole window, so a menu
        // under the file menu wins over one of the same name elsewhere.
        QMenu *found = m_window.FileMenu->findChild<QMenu *>(QString::fromLatin1(name));
        if (!found)
            found = m_window.menuBar()->findChild<QMenu *>(QString::fromLatin1(name));
        if (!found)
            found = m_window.findChild<QMenu *>(QString::fromLatin1(name));
        return found;
    };
    // Items made from files take their menu's picture.
    for (const char *name : {"NReport", "NReport_P", "tmReport"})
        if (QMenu *m = menu(name))
            m->setProperty("ledgoraItemPicture", QStringLiteral("ReportItem"));
    for (const char *name : {"NSkin", "tmSkin"})
        if (QMenu *m = menu(name))
            m->setProperty("ledgoraItemPicture", QStringLiteral("SkinItem"));
    if (QMenu *m = menu("NDataBase"))
        m->setProperty("ledgoraItemPicture", QStringLiteral("BaseItem"));
    mainicons::attachMenu(m_window.FileMenu);
    mainicons::attachMenuBar(m_window.menuBar());
    // The constructor has attached this menu already; the second call just fills it again and adds
    // no second connection.
    mainicons::attachMenu(pmRAR);
    for (QMenu *other : m_window.findChildren<QMenu *>()) {
        if (other->objectName() == QLatin1String("trayPM"))
            mainicons::attachMenu(other);
    }
    // PanelTop is left out because its buttons are widgets that draw their own glyphs.
    mainicons::attachToolBar(PanelTopSmall);
}

// Builds one large button and ties it to the command in two ways: the default action supplies
// text, clicks and the enabled state, and the connection below carries over visibility.
QToolButton *MainLook::addCommand(const QString &command)
{
    QAction *action = m_actions.action(command);
    // Two similar names with different jobs: for "Insert", "PanelTop/Insert" is the picture's key
    // and "PanelTop_Insert" the object name that toolButton() searches for.
    auto *button = new GlyphButton(QStringLiteral("PanelTop/") + command, PanelTop);
    button->setObjectName(QStringLiteral("PanelTop_") + command);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    // A tool bar shows and hides an embedded widget through the action addWidget() returns.
    // Calling setVisible() on the button itself would not work reliably, so the returned action is
    // kept and switched.
    QAction *slot = PanelTop->addWidget(button);
    // The button is offered exactly while its command is.
    slot->setVisible(action->isVisible());
    connect(action, &QAction::changed, slot, [slot, action] { slot->setVisible(action->isVisible()); });
    // setDefaultAction() has put the command's icon on the button, so the glyph is drawn again at
    // the end.
    button->showPicture();
    return button;
}

// Unlike a command's button it has no default action, so the caller sets text and tooltip. The
// name serves both as object name and as picture key.
QToolButton *MainLook::addMenuButton(const QString &name, QMenu *menu)
{
    auto *button = new GlyphButton(name, PanelTop);
    button->setObjectName(name);
    button->setMenu(menu);
    // A click opens the menu directly, as the button has no command of its own to run.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->showPicture();
    PanelTop->addWidget(button);
    return button;
}

// Returns null for a command without a button on the large bar. The menu buttons carry bare names
// without the "PanelTop_" prefix and are not found here.
QToolButton *MainLook::toolButton(const QString &command) const
{
    return PanelTop->findChild<QToolButton *>(QStringLiteral("PanelTop_") + command);
}

bool MainLook::classic() const
{
    return checkSizeImage->isChecked();
}

// Brings sizes and inactive colours in line with the settings; it has to be called again after
// they change, as the settings command does. Both bars get the colour rule, but the sizes apply to
// the large one alone.
void MainLook::ApplyToolbarLook()
{
    // Without a settingsInt function both values count as 0, so the bar can be laid out before
    // settings are available.
    const int p5 = settingsInt ? settingsInt(QStringLiteral("P5")) : 0;
    const int tagSys1 = settingsInt ? settingsInt(QStringLiteral("TagSys1")) : 0;
    const lookrules::ToolbarSizes sizes = lookrules::toolbarSizes(p5);
    const bool grey = lookrules::greyInactive(tagSys1);
    PanelTop->setIconSize(QSize(sizes.icon, sizes.icon));
    for (QToolButton *button : PanelTop->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
        // Qt puts tool buttons of its own on a bar, such as the arrow for items that do not fit,
        // and these must keep their size. GlyphButton has no Q_OBJECT, so qobject_cast could not
        // tell it apart.
        if (auto *glyph = dynamic_cast<GlyphButton *>(button)) {
            glyph->setFixedHeight(sizes.button);
            glyph->setKeepColours(!grey);
        }
    }
    for (QToolButton *button : PanelTopSmall->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly)) {
        // Qt's own arrow button has no default action and is passed over by both branches.
        if (QAction *action = button->defaultAction(); action && !grey) {
            const QIcon picture = action->icon();
            QIcon colourful;
            const QPixmap pixmap = picture.pixmap(lookrules::SmallIcon, lookrules::SmallIcon);
            colourful.addPixmap(pixmap, QIcon::Normal);
            colourful.addPixmap(pixmap, QIcon::Disabled);
            // The icon is set on the button and not on the action, so menus that show the same
            // command keep their usual grey look.
            button->setIcon(colourful);
        } else if (action) {
            button->setIcon(action->icon());
        }
    }
    PanelTop->setFixedHeight(sizes.bar);
}

// Makes the visible parts agree with the check mark and may be repeated freely. In each branch the
// bar that goes is hidden before the other appears, so the two never take up room together. In the
// classic interface the small bar also depends on the user's aToolBarVisible choice.
void MainLook::checkSizeImageClick()
{
    const bool isClassic = classic();
    if (isClassic) {
        PanelTop->setVisible(false);
        PanelTopSmall->setVisible(aToolBarVisible->isChecked());
        m_window.menuBar()->setVisible(true);
    } else {
        PanelTopSmall->setVisible(false);
        PanelTop->setVisible(true);
        m_window.menuBar()->setVisible(false);
    }
    if (m_window.FileMenu)
        m_window.FileMenu->setTitle(lookrules::fileMenuCaption(tx::lg_LedgoraName(), isClassic));
}

void MainLook::NRestoreInterfaceClick()
{
    // setChecked() does not emit triggered, so the switch is called by hand.
    checkSizeImage->setChecked(false);
    checkSizeImageClick();
}

void MainLook::MenuLoadedExecute()
{
    // The file button is hidden along with its bar in the classic interface. showMenu() returns
    // when the menu closes, popup() at once.
    if (btFile->isVisible()) {
        btFile->showMenu();
        return;
    }
    // The classic interface has no file button: the menu drops at the
    // window's top left.
    m_window.FileMenu->popup(m_window.mapToGlobal(m_window.rect().topLeft()));
}

// Outside the classic interface the small bar stays hidden; the check mark is merely kept and
// takes effect at the next switch to it.
void MainLook::aToolBarVisibleExecute()
{
    PanelTopSmall->setVisible(classic() && aToolBarVisible->isChecked());
}

// ------------------------------------------------------------------ skins

QString MainLook::skinFolder()
{
    return AppPaths::homeFile(QStringLiteral("Skin"));
}

QString MainLook::activeSkinFolder()
{
    // A folder of unpacked pictures inside the skin folder. BuildSkinMenu() lists files only, so
    // it never turns up there as a skin.
    return QDir(skinFolder()).filePath(QStringLiteral("Active"));
}

// Fills the skin menus anew from the *.skn files in name order. The items get no picture here; a
// menu attached through attachMenus() supplies it when it opens.
void MainLook::BuildSkinMenu()
{
    QList<QMenu *> menus;
    for (const char *name : {"NSkin", "tmSkin"}) {
        QMenu *menu = m_window.FileMenu->findChild<QMenu *>(QString::fromLatin1(name));
        if (!menu)
            menu = m_window.menuBar()->findChild<QMenu *>(QString::fromLatin1(name));
        if (menu) {
            // Clearing removes the items of the previous build, so repeated calls do not double
            // them. It happens before the folder is checked, which leaves the menus empty when
            // there is no folder.
            menu->clear();
            menus << menu;
        }
    }
    // Without the folder there is nothing to offer.
    if (!QDir().mkpath(skinFolder()))
        return;
    const QStringList files =
        QDir(skinFolder()).entryList({QStringLiteral("*.skn")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        const QString caption = lookrules::skinMenuCaption(file);
        for (QMenu *menu : menus) {
            // A literal "&" in a file name must not become an accelerator.
            QAction *item = menu->addAction(QString(caption).replace(QLatin1Char('&'), QStringLiteral("&&")));
            item->setObjectName(QStringLiteral("skin_") + caption);
            // The untouched caption is captured, not the menu text with "&" doubled, because
            // SetSkin() derives the archive's file name from it. A skin "Black & White" is added
            // as "Black && White", appears with one "&", and is still found.
            connect(item, &QAction::triggered, this, [this, caption] { SetSkin(caption); });
        }
    }
}

// Unpacks the chosen skin into the active folder and then loads that folder. A link in the path or
// a folder that cannot be created ends the call before a picture is touched.
void MainLook::SetSkin(const QString &caption)
{
    const TSaveCursor busy;
    const QString active = activeSkinFolder();
    // The active skin's pictures are replaced and removed there: never in a
    // folder a link points at.
    const QString link = homelinks::firstLink(active);
    if (!link.isEmpty()) {
        msg::error(QStringLiteral("Не удалось установить тему ") + caption + QStringLiteral(":\n") +
                   homelinks::refusalText(link));
        return;
    }
    if (!QDir().mkpath(active))
        return;
    const QString archivePath = QDir(skinFolder()).filePath(lookrules::skinArchiveName(caption));
    // When the archive does not exist, nothing is unpacked and the pictures already in the active
    // folder are loaded again.
    if (QFileInfo::exists(archivePath)) {
        archive::ExtractOptions options;
        options.expectedNames = lookrules::skinFileNames();
        // The new skin's set replaces the old one's: pictures the new skin
        // lacks fall back to the default look, not to the previous skin.
        options.removeStaleExpected = true;
        options.skipUnsafeMembers = true;
        // Shifting by 20 multiplies by 1048576: 8388608 bytes (8 MiB) for one entry and 67108864
        // bytes (64 MiB) for the whole archive.
        options.maxEntrySize = qint64(8) << 20;
        options.maxTotalSize = qint64(64) << 20;
        try {
            archive::extractZip(archivePath, active, options);
        } catch (const archive::ZipError &error) {
            // The active skin stays as it was.
            msg::error(QStringLiteral("Не удалось установить тему ") + caption + QStringLiteral(":\n") +
                       error.message());
        }
    }
    // Runs after a failed unpacking too, so the registry reflects what the folder really holds.
    LoadSkinBitmaps();
}

// Rebuilds all replacements from the active folder. A picture that is missing or cannot be read is
// skipped, and the default look shows in its place.
void MainLook::LoadSkinBitmaps()
{
    const QDir active(activeSkinFolder());
    auto pictureFile = [&](const QString &baseName) {
        // The order matters when a skin has both files: the .bmp is taken and the .png ignored.
        for (const char *extension : {".bmp", ".png"}) {
            const QString path = active.filePath(baseName + QString::fromLatin1(extension));
            if (QFileInfo(path).isFile())
                return path;
        }
        return QString();
    };
    ui::IconRegistry &registry = ui::icons();
    // Lives until the function returns, so clearing and all the replacements below fall into the
    // same batch.
    const ui::IconRegistry::Batch batch(registry);
    // Comes before loading, or pictures of the previous skin that the new one lacks would remain.
    registry.clearReplacements();
    QHash<QString, QIcon> menuImages; // both sizes of a command's menu image in one icon
    for (const lookrules::SkinPicture &picture : lookrules::skinPictures()) {
        const QString path = pictureFile(picture.baseName);
        if (path.isEmpty())
            continue;
        const QIcon icon = ui::loadMaskedPicture(path);
        if (icon.isNull())
            continue;
        switch (picture.target) {
        case lookrules::SkinTarget::ToolButton:
            registry.replace(picture.name, icon);
            break;
        case lookrules::SkinTarget::MenuImage:
        case lookrules::SkinTarget::MenuImageSmall: {
            // The first picture of a name creates an empty icon in the map, and the other size of
            // that name is added to the same icon.
            QIcon &combined = menuImages[picture.name];
            for (const QSize &size : icon.availableSizes())
                combined.addPixmap(icon.pixmap(size));
            break;
        }
        case lookrules::SkinTarget::Mark:
            // Marks are addressed by their index in a list and not by a command's name.
            registry.replace(ui::PictureList::Marks, picture.index, icon);
            break;
        }
    }
    // Done after the loop, because only then have both sizes of each command been collected.
    for (auto it = menuImages.cbegin(); it != menuImages.cend(); ++it)
        registry.replace(it.key(), it.value());

    // The style sheet names its pictures "skin:<file>".
    const QString sheetPath = active.filePath(QString::fromLatin1(lookrules::SkinStyleSheet));
    QFile sheet(sheetPath);
    if (QFileInfo(sheetPath).isFile() && sheet.open(QIODevice::ReadOnly)) {
        // Set before the sheet is applied, since Qt resolves "skin:" against these search paths
        // when it reads the pictures.
        QDir::setSearchPaths(QStringLiteral("skin"), {active.absolutePath()});
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
        // Remembers that the current sheet came from a skin. A skin without a sheet then clears
        // only that one, and a style sheet set by other code is left in place.
        m_sheetApplied = true;
    } else if (m_sheetApplied) {
        qApp->setStyleSheet(QString());
        m_sheetApplied = false;
    }
}

// ------------------------------------------------------------------ texts

void MainLook::setTitle(const char *objectName, const QString &text)
{
    // The name is tried as a menu first and as an action last, since a menu takes a title and an
    // action a text. A name that matches nothing is passed over.
    const QString name = QString::fromLatin1(objectName);
    if (auto *menu = m_window.findChild<QMenu *>(name)) {
        menu->setTitle(text);
        return;
    }
    if (auto *menu = m_window.menuBar()->findChild<QMenu *>(name)) {
        menu->setTitle(text);
        return;
    }
    if (QAction *action = m_window.findChild<QAction *>(name))
        action->setText(text);
}

// Reads every text afresh, so it can be called again after a language has been loaded, and it
// skips widgets that are not built yet. The rates caption comes after the command texts so that
// the general caption does not overwrite it, and the partner link is set last.
void MainLook::ApplyInterfaceTexts()
{
    // 1. The program's name: the tray shows it.
    m_window.tray().setToolTip(tx::lg_LedgoraName());
    // 6. The journal tabs.
    QTabWidget *tabs = m_window.PageControl1;
    auto tab = [&](const char *name, const QString &caption) {
        if (QWidget *page = tabs->findChild<QWidget *>(QString::fromLatin1(name)))
            tabs->setTabText(tabs->indexOf(page), caption);
    };
    tab("TabSheet1", QStringLiteral("  ") + tx::lg_titleSheet1() + QStringLiteral("  "));
    tab("TabSheet2", QStringLiteral("  ") + tx::lg_titleSheet2() + QStringLiteral("  "));
    tab("TabSheetPlan", QStringLiteral(" ") + tx::lg_titleSheet3() + QStringLiteral(" "));
    tab("TabSheet3", tx::lg_titleSheet4());
    // 7. The charts, where they are built: their tabs, labels and series.
    for (auto [name, text] :
         {std::pair{"TabSheet5", tx::lg_titleDiagrIn()}, std::pair{"TabSheet6", tx::lg_titleDiagrOut()},
          std::pair{"TabSheet7", tx::lg_titleDiagrProfit()}}) {
        // QTabWidget keeps its pages in an inner stacked widget, so the tab widget is the page's
        // grandparent. The cast yields null if the page sits elsewhere, and the title is then left
        // alone.
        if (QWidget *page = m_window.findChild<QWidget *>(QString::fromLatin1(name)))
            if (auto *owner = qobject_cast<QTabWidget *>(
                    page->parentWidget() ? page->parentWidget()->parentWidget() : nullptr))
                owner->setTabText(owner->indexOf(page), text);
    }
    for (auto [name, text] :
         {std::pair{"Label4", tx::lg_titleDiagrIn()}, std::pair{"Label26", tx::lg_titleDiagrOut()},
          std::pair{"el2x", tx::lg_titleDiagrProfit()}, std::pair{"SeriesIn", tx::lg_titleDiagrIn()},
          std::pair{"Series2", tx::lg_titleDiagrIn()}, std::pair{"Series1", tx::lg_titleDiagrOut()},
          std::pair{"SeriesOut", tx::lg_titleDiagrOut()}, std::pair{"Series3", tx::lg_titleDiagrProfit()}}) {
        if (QObject *object = m_window.findChild<QObject *>(QString::fromLatin1(name))) {
            // Labels carry "text", chart series "name". The check is needed because setProperty()
            // with an undeclared name would merely create a dynamic property and change nothing on
            // the screen.
            if (object->metaObject()->indexOfProperty("text") >= 0)
                object->setProperty("text", text);
            else if (object->metaObject()->indexOfProperty("name") >= 0)
                object->setProperty("name", text);
        }
    }
    // 8. and 15. The bank-statement import: the partner's name, offered only
    // when the language file switches it on.
    if (QAction *bank = m_actions.action(QStringLiteral("aBankImportsXML"))) {
        bank->setText(tx::partner_NameUrl());
        bank->setToolTip(tx::partner_NameUrl());
        const bool shown = lookrules::bankImportShown(tx::partner_ImportActive());
        // With the import switched on, a wired command is visible and enabled. One that is not
        // wired is disabled, and also hidden if it carries HiddenUntilWired. With the import
        // switched off it is hidden and disabled in either case.
        const bool wired = bank->property(MainActions::Wired).toBool();
        bank->setProperty(MainActions::NotOffered, !shown);
        bank->setVisible(shown && (wired || !bank->property(MainActions::HiddenUntilWired).toBool()));
        bank->setEnabled(shown && wired);
    }
    // 9. The commands.
    for (const lookrules::CommandTexts &entry : lookrules::commandTexts()) {
        // Commands are looked up in MainActions first; actions that belong to the window directly,
        // like those the constructor creates, are found by the second search.
        QAction *action = m_actions.action(QString::fromLatin1(entry.command));
        if (!action)
            action = m_window.findChild<QAction *>(QString::fromLatin1(entry.command));
        if (!action)
            continue;
        action->setText(tx::text(QString::fromLatin1(entry.captionKey)));
        // A tool button shows the icon text, which Qt derives with a trailing
        // "..." cut ("Рассчитать ..."): such a caption is given whole. Other
        // captions keep deriving it, so a later change of the text shows.
        action->setIconText(action->text().endsWith(QLatin1String("...")) ? action->text() : QString());
        action->setToolTip(tx::text(QString::fromLatin1(entry.hintKey)));
        action->setStatusTip(action->toolTip());
    }
    // The rates command names the source the settings row chooses, once it
    // can be read.
    if (m_window.databaseFiles())
        m_window.databaseFiles()->updateRatesCaption();
    // 10. The tool bar's menu buttons.
    btnArcive->setText(tx::lg_btnArcive_Caption());
    btnArcive->setToolTip(tx::lg_btnArcive_Hint());
    btFile->setText(tx::lg_btFile_Caption());
    btFile->setToolTip(tx::lg_btFile_Hint());
    // 11. The menus.
    for (const lookrules::MenuTexts &entry : lookrules::menuTexts())
        setTitle(entry.menu, tx::text(QString::fromLatin1(entry.captionKey)));
    // 12. The file menu's banner.
    m_window.FileMenu->setTitle(lookrules::fileMenuCaption(tx::lg_LedgoraName(), classic()));
    // 4. and 13. The journal's amount formats and field labels.
    if (m_dm.isConnected() && m_dm.Table_Money && m_dm.Table_Money->isActive())
        m_dm.SetJournalTexts();
    // 14. The partner link: only with an address of the partner's.
    if (QAction *partners = m_actions.action(QStringLiteral("aPartners"))) {
        const bool shown = lookrules::partnerLinkShown(tx::lg_ReclamaUrl());
        // The fixed text replaces the caption of an earlier language file when the current one has
        // no partner address; the action is hidden then.
        partners->setText(shown ? tx::lg_ReclamaCaption() : QStringLiteral("Партнерская ссылка"));
        partners->setVisible(shown);
    }
}
