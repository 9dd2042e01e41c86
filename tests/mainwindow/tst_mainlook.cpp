// The main window's look: a picture for every command, the tool-bar sizes
// from the settings row, skins (pictures, masks, marks, the style sheet, and
// archives with misnamed and hostile members), the interface texts from a
// language file, and the commands of the password, language and help.
#include "AppPaths.h"
#include "DataModule.h"
#include "HomeLinks.h"
#include "IconRegistry.h"
#include "LangSelectUnit.h"
#include "Languageconst.h"
#include "Main.h"
#include "MainActions.h"
#include "MainLaunchers.h"
#include "MainLook.h"
#include "MainLookRules.h"
#include "PasswordHash.h"
#include "PasswordUnit.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "UrlOpener.h"
#include "helper_mainfixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <zip.h>

namespace {

// One member of a test archive. The name goes into the zip as given, path parts included, and data
// must stay alive until the archive is closed.
struct LookMember {
    QString name;
    QByteArray data;
};

// A skin archive made with libzip directly, so it may hold the members our
// own writer refuses to make.
bool buildLookZip(const QString &path, const QList<LookMember> &members)
{
    int code = 0;
    // ZIP_TRUNCATE drops what an existing file held, so the archive contains just the members
    // passed in.
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        return false;
    for (const LookMember &m : members) {
        // The last argument 0 leaves the buffer with the caller. libzip reads it when the archive
        // is closed, not here, so members has to outlive zip_close.
        zip_source_t *source = zip_source_buffer(za, m.data.constData(), zip_uint64_t(m.data.size()), 0);
        // After a successful add the archive owns the source. After a failed one it still belongs
        // to this function, which frees it and then discards the archive without writing it.
        if (zip_file_add(za, m.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(za);
            return false;
        }
    }
    // The file is written at this point, so a full disk or a bad path may show up only in this
    // result.
    return zip_close(za) == 0;
}

// A picture file: `colour` everywhere, and a magenta left half when asked.
QByteArray picture(const char *format, const QColor &colour, bool magentaHalf = false, int side = 16)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(colour);
    // At the default side of 16, columns 0 to 7 become magenta and 8 to 15 keep the colour. Tests
    // therefore probe x = 3 for the masked half and x = 12 for the kept one. RGB32 has no alpha,
    // so transparency seen later must come from the loader.
    if (magentaHalf)
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side / 2; ++x)
                image.setPixelColor(x, y, QColor(255, 0, 255));
    QByteArray bytes;
    // Saving to a buffer gives no file suffix to go by, so the format has to be named to
    // QImage::save.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Renders the icon in its normal state and converts it to one fixed format, so two results can be
// compared as whole images and the alpha of a pixel can be read.
QImage shown(const QIcon &icon, int side = 16)
{
    return icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Writes UTF-8, which the Cyrillic texts need, and replaces earlier content. The file is closed on
// return, so the caller may load it at once. A failed QVERIFY leaves only this helper, not the
// test that called it.
void writeText(const QString &path, const QString &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

// Walks the menu depth first. A submenu's own title action is listed before its items: a menu of
// A, a separator and a submenu B holding C gives A, B, C. Titles of submenus are thus held to the
// same checks as commands.
QList<QAction *> menuCommands(QMenu *menu)
{
    QList<QAction *> all;
    for (QAction *item : menu->actions()) {
        if (item->isSeparator())
            continue;
        all << item;
        if (item->menu())
            all << menuCommands(item->menu());
    }
    return all;
}

} // namespace

// Tests what MainLook and the launchers do to a real main window. Each test gets a new fixture and
// directory from init(), but the icon registry, the application's style sheet, the language
// strings and the skin folder are shared by the whole process, so init() and cleanup() bring them
// back between tests. Settings, skin archives and language files are mostly prepared before the
// window is built; changes made later need an explicit call such as BuildSkinMenu() or
// ApplyInterfaceTexts().
class TestMainLook : public QObject {
    Q_OBJECT

    std::unique_ptr<MainFixture> f;
    // Holds the ini path and the language files of one test. Skins are not kept here: MainLook
    // decides where their folder is.
    std::unique_ptr<QTemporaryDir> dir;
    QString ini() const { return dir->filePath(QStringLiteral("Ledgora.ini")); }
    QString skin(const QString &name) const { return QDir(MainLook::skinFolder()).filePath(name); }

    // Changes one field of the settings table and makes the data module read it again. The field
    // name is pasted into the statement, because an identifier cannot be bound, while the value is
    // bound. There is no WHERE, so each row of the table is changed.
    void setSettings(const QString &field, const QVariant &value)
    {
        f->exec(QStringLiteral("UPDATE \"Family\" SET \"%1\" = ?").arg(field), {value});
        f->reloadAll();
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<MainFixture>();
        dir = std::make_unique<QTemporaryDir>();
        // Archives and extracted pictures are real files that outlast a test. Left in place they
        // would add items to the next test's skin menu and break its counts.
        QDir(MainLook::skinFolder()).removeRecursively();
        // Several tests compare with Russian texts without loading a file, so strings from another
        // test's language file must not linger.
        LoadLanguageStrings(QString());
    }
    void cleanup()
    {
        // These three settings belong to the process, not to the window, and would change the
        // pictures and texts the next test sees. Windows are locals of the tests and are already
        // gone, so the fixture they used can be released after this.
        ui::icons().clearReplacements();
        qApp->setStyleSheet(QString());
        LoadLanguageStrings(QString());
        f.reset();
        dir.reset();
    }

    void everyCommandHasAPicture()
    {
        TfmMain window(f->dm(), {false, false, ini()});
        wireLedgerCommands(window, f->dm());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QList<QAction *> commands = menuCommands(window.FileMenu);
        // The window menu's titles are words; their items have pictures.
        for (QAction *menu : window.menuBar()->actions())
            commands << menuCommands(menu->menu());
        // The small tool bar's list may contain separators, which menuCommands() has already left
        // out for the menus; the loop below therefore tests for them again.
        commands << window.look().PanelTopSmall->actions();
        // Keeps the loop from passing on a nearly empty list. A command found in several places is
        // counted each time.
        QVERIFY(commands.size() > 100);
        for (QAction *command : std::as_const(commands)) {
            if (!command->isSeparator())
                QVERIFY2(!command->icon().isNull(),
                         qPrintable(command->objectName() + " " + command->text()));
        }
        int buttons = 0;
        for (QToolButton *button : window.look().PanelTop->findChildren<QToolButton *>()) {
            if (button->objectName().isEmpty())
                continue; // the bar's own extension button
            QVERIFY2(!button->icon().isNull(), qPrintable(button->objectName()));
            ++buttons;
        }
        // The exact number shows that the loop really met the named buttons and that none was lost
        // or added.
        QCOMPARE(buttons, 16);
        // The numbered pictures of the journal and the trees.
        for (auto [list, count] :
             {std::pair{ui::PictureList::Marks, 51}, std::pair{ui::PictureList::Accounts, 20},
              std::pair{ui::PictureList::Clients, 15}, std::pair{ui::PictureList::OperationKind, 6},
              std::pair{ui::PictureList::ProjectState, 9}}) {
            // Valid numbers run from 0 to count - 1, and a number outside gives a null picture.
            // For Marks, with 51 pictures, 0 to 50 must exist while 51 and -1 must be null.
            QCOMPARE(ui::IconRegistry::count(list), count);
            for (int i = 0; i < count; ++i)
                QVERIFY(!ui::icons().picture(list, i).isNull());
            QVERIFY(ui::icons().picture(list, count).isNull());
            QVERIFY(ui::icons().picture(list, -1).isNull());
        }
    }

    void toolBarFollowsTheSettingsRow_data()
    {
        QTest::addColumn<int>("p5");
        QTest::addColumn<int>("tagSys1");
        QTest::addColumn<int>("bar");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("icon");
        QTest::addColumn<bool>("greyed");
        // Only P5 = 1 selects the small size; 0 and 2 both give the large one. In either size the
        // bar is 3 pixels higher than its buttons: 42 against 39, and 60 against 57.
        QTest::newRow("small buttons") << 1 << 0 << 42 << 39 << 16 << true;
        QTest::newRow("large buttons") << 0 << 0 << 60 << 57 << 32 << true;
        QTest::newRow("any other value") << 2 << 0 << 60 << 57 << 32 << true;
        QTest::newRow("never greyed") << 0 << 1 << 60 << 57 << 32 << false;
    }
    void toolBarFollowsTheSettingsRow()
    {
        QFETCH(int, p5);
        QFETCH(int, tagSys1);
        // Both fields are stored before the window is built, since the test makes no later call to
        // apply them.
        setSettings(QStringLiteral("P5"), p5);
        setSettings(QStringLiteral("TagSys1"), tagSys1);
        TfmMain window(f->dm(), {false, false, ini()});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        MainLook &look = window.look();
        // QTEST compares with the named column of the current data row, so these columns need no
        // QFETCH.
        QTEST(look.PanelTop->height(), "bar");
        QTEST(look.PanelTop->iconSize().width(), "icon");
        QToolButton *insert = look.toolButton(QStringLiteral("Insert"));
        QVERIFY(insert);
        QTEST(insert->height(), "button");
        // An inactive command's button keeps its colours only with TagSys1 = 1.
        const QIcon glyph = insert->icon();
        // Renders the icon in normal and disabled mode at the same size and format. Equal images
        // mean that disabling the button changes nothing the user sees; the result must therefore
        // be the opposite of greyed.
        const bool same =
            shown(glyph, 32) ==
            glyph.pixmap(32, 32, QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
        QFETCH(bool, greyed);
        QCOMPARE(same, !greyed);
    }

    // Goes from the large tool bar to the classic menu and back. In the first state PanelTop is
    // shown and the menu bar hidden, in the second the reverse, and the file menu's title loses or
    // regains "(professional)".
    void interfaceSwitch()
    {
        TfmMain window(f->dm(), {false, false, ini()});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        MainLook &look = window.look();
        QVERIFY(look.PanelTop->isVisible());
        QVERIFY(!window.menuBar()->isVisible());
        QCOMPARE(window.FileMenu->title(), QStringLiteral(" Ледгора (professional)"));
        // Classic without the small tool bar: the menu alone.
        look.aToolBarVisible->setChecked(false);
        // setChecked() does not count as a click, so the handler is called by hand on the next
        // line.
        look.checkSizeImage->setChecked(true);
        look.checkSizeImageClick();
        QVERIFY(!look.PanelTop->isVisible());
        QVERIFY(!look.PanelTopSmall->isVisible());
        QVERIFY(window.menuBar()->isVisible());
        QCOMPARE(window.FileMenu->title(), QStringLiteral(" Ледгора"));
        // The window menu holds the commands of the file menu, the settings
        // and the password change among them.
        QList<QAction *> classic;
        // Gathers one level only: the direct items of each top menu. A command moved into a
        // submenu would not be found by the check below.
        for (QAction *top : window.menuBar()->actions())
            if (top->menu())
                classic << top->menu()->actions();
        // contains() compares pointers, so the menu must hold the very action the registry
        // returns. Its enabled state and texts are then shared by both places.
        for (const char *name : {"ActionTOOLS", "ActionPASS", "aGetCurrencyFromInet"})
            QVERIFY2(classic.contains(window.actions().action(QString::fromLatin1(name))), name);
        // The action was unchecked above, so triggering it checks it and runs what is connected to
        // it, which setChecked() on its own did not show.
        look.aToolBarVisible->trigger();
        QVERIFY(look.PanelTopSmall->isVisible());
        look.NRestoreInterface->trigger();
        QVERIFY(!look.checkSizeImage->isChecked());
        QVERIFY(look.PanelTop->isVisible());
        QVERIFY(!look.PanelTopSmall->isVisible());
        QVERIFY(!window.menuBar()->isVisible());
    }

    void skinNames()
    {
        QCOMPARE(lookrules::skinMenuCaption(QStringLiteral("Blue.skn")), QStringLiteral("Blue.skin"));
        QCOMPARE(lookrules::skinArchiveName(QStringLiteral("Blue.skin")), QStringLiteral("Blue.skn"));
        // Menu texts can carry the mnemonic mark "&"; it has to go before the caption can name a
        // file.
        QCOMPARE(lookrules::skinArchiveName(QStringLiteral("&Blue.skin")), QStringLiteral("Blue.skn"));
        // The number is padded to two digits: 5 gives "i05" and 50 gives "i50". The list of
        // accepted file names follows the same rule, hence "i05.bmp" is in it and "i5.bmp" is not.
        QCOMPARE(lookrules::markBaseName(5), QStringLiteral("i05"));
        QCOMPARE(lookrules::markBaseName(50), QStringLiteral("i50"));
        const QStringList names = lookrules::skinFileNames();
        QVERIFY(names.contains(QStringLiteral("i05.bmp")));
        QVERIFY(!names.contains(QStringLiteral("i5.bmp")));
        QVERIFY(names.contains(QStringLiteral("btn_New.png")));
        QVERIFY(names.contains(QStringLiteral("style.qss")));
    }

    void skinReplacesPicturesAndIgnoresTheRest()
    {
        // libzip creates the archive file but not its folder, and init() has just removed that
        // folder.
        QVERIFY(QDir().mkpath(MainLook::skinFolder()));
        const QByteArray sheet = "QToolBar#PanelTop { background-image: url(skin:btn_New.bmp); }";
        // Four of the eight members have accepted names: btn_New.bmp, m16_Edit.png, i05.bmp and
        // style.qss. The others are a mark without its leading zero, a text file, a name that
        // climbs out of the folder and an absolute path.
        QVERIFY(buildLookZip(skin(QStringLiteral("Blue.skn")),
                             {{QStringLiteral("btn_New.bmp"), picture("BMP", Qt::red, true)},
                              {QStringLiteral("m16_Edit.png"), picture("PNG", Qt::green)},
                              {QStringLiteral("i05.bmp"), picture("BMP", Qt::blue)},
                              {QStringLiteral("i7.bmp"), picture("BMP", Qt::yellow)},
                              {QStringLiteral("readme.txt"), "not a picture"},
                              {QStringLiteral("../evil.bmp"), picture("BMP", Qt::black)},
                              {QStringLiteral("/tmp/ledgora-absolute.bmp"), picture("BMP", Qt::black)},
                              {QStringLiteral("style.qss"), sheet}}));
        // Built after the archive exists, because the skin menu is expected to list it without a
        // call to BuildSkinMenu().
        TfmMain window(f->dm(), {false, false, ini()});
        MainLook &look = window.look();
        QMenu *menu = window.FileMenu->findChild<QMenu *>(QStringLiteral("NSkin"));
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Blue.skin"));
        // Taken before the skin is chosen, as the yellow "i7.bmp" has to leave this picture
        // unchanged.
        const QImage defaultMark7 = shown(ui::icons().picture(ui::PictureList::Marks, 7));

        ui::ScriptedPrompt prompt;
        // Goes through the menu item as a user would. The prompt counts messages, so unusable
        // members must be passed over without telling the user.
        menu->actions().first()->trigger();
        QCOMPARE(prompt.count(), 0);

        // The tool-bar glyph, with its magenta half transparent.
        const QImage glyph = shown(look.toolButton(QStringLiteral("Insert"))->icon());
        // btn_New is the tool bar's picture for the Insert command. x = 12 lies in the red half
        // and x = 3 in the magenta one, which must have become fully transparent.
        QCOMPARE(glyph.pixelColor(12, 8), QColor(Qt::red));
        QCOMPARE(glyph.pixelColor(3, 8).alpha(), 0);
        // The menu keeps its own picture; the small menu image replaces it.
        QVERIFY(shown(window.actions()[QStringLiteral("Insert")]->icon()).pixelColor(12, 8) !=
                QColor(Qt::red));
        QCOMPARE(shown(window.actions()[QStringLiteral("Edit")]->icon()).pixelColor(8, 8), QColor(Qt::green));
        // Marks: i05 is mark 5; "i7" is not a name a mark is read from.
        QCOMPARE(shown(ui::icons().picture(ui::PictureList::Marks, 5)).pixelColor(8, 8), QColor(Qt::blue));
        QCOMPARE(shown(ui::icons().picture(ui::PictureList::Marks, 7)), defaultMark7);
        // The sheet, with its pictures found through "skin:".
        QCOMPARE(qApp->styleSheet(), QString::fromUtf8(sheet));
        // Qt resolves the "skin:" prefix only if a search path is registered for it. Without that
        // the sheet would be set but its url() pictures would not load.
        QVERIFY(QFile::exists(QStringLiteral("skin:btn_New.bmp")));
        // Nothing but the expected names was written, and nowhere else.
        QStringList active = QDir(MainLook::activeSkinFolder()).entryList(QDir::Files | QDir::Hidden);
        // Sorted again because the order of entryList() can depend on the locale. Hidden files are
        // listed too, so a leftover temporary file with a dot name would be noticed.
        active.sort();
        QCOMPARE(active, QStringList({"btn_New.bmp", "i05.bmp", "m16_Edit.png", "style.qss"}));
        // "../evil.bmp" would land one folder above the place of extraction, so likely parents are
        // checked as well as the absolute path itself.
        QVERIFY(!QFile::exists(skin(QStringLiteral("evil.bmp"))));
        QVERIFY(!QFile::exists(QDir(AppPaths::home()).filePath(QStringLiteral("evil.bmp"))));
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/ledgora-absolute.bmp")));

        // A second skin replaces the first one's set: what it lacks is the
        // default again, and a skin without a sheet removes the sheet.
        QVERIFY(buildLookZip(skin(QStringLiteral("Plain.skn")),
                             {{QStringLiteral("i06.bmp"), picture("BMP", Qt::cyan)}}));
        // The second archive was added after the window was built, so the menu has to be built
        // again to know it.
        look.BuildSkinMenu();
        look.SetSkin(QStringLiteral("&Plain.skin"));
        // The first skin's four files must be gone from the folder; otherwise its red button and
        // blue mark would still be found.
        QCOMPARE(QDir(MainLook::activeSkinFolder()).entryList(QDir::Files), QStringList({"i06.bmp"}));
        QVERIFY(shown(look.toolButton(QStringLiteral("Insert"))->icon()).pixelColor(12, 8) !=
                QColor(Qt::red));
        QVERIFY(shown(ui::icons().picture(ui::PictureList::Marks, 5)).pixelColor(8, 8) != QColor(Qt::blue));
        QCOMPARE(shown(ui::icons().picture(ui::PictureList::Marks, 6)).pixelColor(8, 8), QColor(Qt::cyan));
        QVERIFY(qApp->styleSheet().isEmpty());

        // An item whose archive went away reloads what is active.
        QVERIFY(QFile::remove(skin(QStringLiteral("Plain.skn"))));
        // With the archive gone there is nothing to extract, so the files already in the active
        // folder stay in use: mark 6 is still cyan, and no message appears.
        look.SetSkin(QStringLiteral("Plain.skin"));
        QCOMPARE(shown(ui::icons().picture(ui::PictureList::Marks, 6)).pixelColor(8, 8), QColor(Qt::cyan));
        QCOMPARE(prompt.count(), 0);
    }

    // The themes shipped with the program are read by the program's own
    // reader: choosing each one from "Темы" puts its sheet in place.
    void shippedSkinsAreTaken()
    {
        const QDir shipped(QDir(AppPaths::shareDir()).filePath(QStringLiteral("Skin")));
        const QStringList archives = shipped.entryList({QStringLiteral("*.skn")}, QDir::Files);
        // An empty folder would make the loops below pass without testing a theme.
        QVERIFY(!archives.isEmpty());
        QVERIFY(QDir().mkpath(MainLook::skinFolder()));
        // QFile::copy does not overwrite; it succeeds here because init() emptied the skin folder.
        for (const QString &name : archives)
            QVERIFY(QFile::copy(shipped.filePath(name), skin(name)));
        TfmMain window(f->dm(), {false, false, ini()});
        QMenu *menu = window.FileMenu->findChild<QMenu *>(QStringLiteral("NSkin"));
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), archives.size());
        ui::ScriptedPrompt prompt;
        for (QAction *item : menu->actions()) {
            // Cleared before each choice, so the sheet of the previous theme cannot stand in for
            // one that failed to load.
            qApp->setStyleSheet(QString());
            item->trigger();
            QCOMPARE(prompt.count(), 0);
            // Each shipped theme leaves just its sheet in the active folder, which also shows that
            // the previous theme's files do not pile up.
            QCOMPARE(QDir(MainLook::activeSkinFolder()).entryList(QDir::Files), QStringList{"style.qss"});
            QVERIFY2(!qApp->styleSheet().isEmpty(), qPrintable(item->text()));
        }
    }

    // "Active" turned into a link to another folder: choosing a skin neither
    // deletes nor writes anything there, and says why.
    void skinIsNotSetThroughALink()
    {
        QVERIFY(QDir().mkpath(MainLook::skinFolder()));
        QVERIFY(buildLookZip(skin(QStringLiteral("Blue.skn")),
                             {{QStringLiteral("btn_Edit.png"), picture("PNG", Qt::green)}}));
        const QString elsewhere = dir->filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(elsewhere));
        // Both names are ones a skin may contain. Clearing or extracting through the link would
        // therefore hit these files, whereas files with other names might survive by chance.
        writeText(QDir(elsewhere).filePath(QStringLiteral("style.qss")), QStringLiteral("mine"));
        writeText(QDir(elsewhere).filePath(QStringLiteral("btn_New.png")), QStringLiteral("mine too"));
        // A link can be created only where nothing exists yet, so the real folder is removed
        // first.
        QDir(MainLook::activeSkinFolder()).removeRecursively();
        QVERIFY(QFile::link(elsewhere, MainLook::activeSkinFolder()));
        TfmMain window(f->dm(), {false, false, ini()});
        ui::ScriptedPrompt prompt;
        window.look().SetSkin(QStringLiteral("Blue.skin"));
        QCOMPARE(prompt.count(), 1);
        // The message must include the refusal text for this very folder, so the user learns which
        // path is the trouble.
        QVERIFY(prompt.last().text.contains(homelinks::refusalText(MainLook::activeSkinFolder())));
        QStringList left = QDir(elsewhere).entryList(QDir::Files | QDir::Hidden);
        left.sort();
        // Both old files are still present, and btn_Edit.png from the archive is not among them.
        // This compares names, not contents.
        QCOMPARE(left, QStringList({"btn_New.png", "style.qss"}));
        // Removes the link itself, not the folder it points to, so the next test does not start
        // with a linked skin folder.
        QVERIFY(QFile::remove(MainLook::activeSkinFolder()));
    }

    void languageFileSetsEveryCommandText()
    {
        TfmMain window(f->dm(), {false, false, ini()});
        // Defaults first: the file lacks the keys.
        const QString empty = dir->filePath(QStringLiteral("Empty.lng"));
        writeText(empty, QStringLiteral("[LANGUAGE]\n"));
        // Loading replaces only the strings. ApplyInterfaceTexts() then copies them to actions,
        // menus and tabs, so the two calls are needed in this order.
        LoadLanguageStrings(empty);
        window.look().ApplyInterfaceTexts();
        QCOMPARE(window.actions()[QStringLiteral("Insert")]->text(), QStringLiteral("Добавить"));
        QCOMPARE(window.actions()[QStringLiteral("Insert")]->toolTip(),
                 QStringLiteral("Добавить платеж (доход или расход)"));
        // Every command keeps the built-in texts of its keys.
        QHash<QString, QString> defaults;
        for (const tx::Entry &entry : tx::entries())
            defaults.insert(QString::fromLatin1(entry.key), QString::fromUtf8(entry.defaultText));
        for (const lookrules::CommandTexts &entry : lookrules::commandTexts()) {
            QAction *action = window.findChild<QAction *>(QString::fromLatin1(entry.command));
            QVERIFY2(action, entry.command);
            // value() returns an empty string for an unknown key, so a hint key missing from the
            // entries fails here unless the tool tip is empty too.
            QCOMPARE(action->toolTip(), defaults.value(QString::fromLatin1(entry.hintKey)));
        }
        QCOMPARE(window.findChild<QAction *>(QStringLiteral("NewEventFullDay"))->text(),
                 QStringLiteral("Новое событие на весь день"));
        QCOMPARE(window.look().btFile->text(), QStringLiteral("Файл"));

        QString text = QStringLiteral("[LANGUAGE]\n");
        // Gives each command texts made from its own name: for Insert the caption becomes "C
        // Insert" and the hint "H Insert". If two commands had their keys swapped, the comparison
        // below would show it.
        for (const lookrules::CommandTexts &entry : lookrules::commandTexts())
            text += QString::fromLatin1(entry.captionKey) + QStringLiteral("=C ") + entry.command +
                    QStringLiteral("\n") + QString::fromLatin1(entry.hintKey) + QStringLiteral("=H ") +
                    entry.command + QStringLiteral("\n");
        text += QStringLiteral("lg_btFile_Caption=File\nlg_NReport_Caption=Reports\nlg_LedgoraName=Ledgora\n"
                               "lg_titleSheet1=Income\nlg_NDataBase_Caption=Databases\n"
                               "lg_NOperation_Caption=Operations\nlg_NOutlook_Caption=Diary\n");
        const QString file = dir->filePath(QStringLiteral("Test.lng"));
        writeText(file, text);
        LoadLanguageStrings(file);
        window.look().ApplyInterfaceTexts();
        for (const lookrules::CommandTexts &entry : lookrules::commandTexts()) {
            // The registry is asked first. Some listed commands may not be in it, and those are
            // looked for by object name in the window's tree.
            QAction *action = window.actions()[QString::fromLatin1(entry.command)];
            if (!action)
                action = window.findChild<QAction *>(QString::fromLatin1(entry.command));
            QVERIFY2(action, entry.command);
            const QString name = QString::fromLatin1(entry.command);
            // The rates command names its source once the settings row is read.
            if (name != QLatin1String("aGetCurrencyFromInet"))
                QCOMPARE(action->text(), QStringLiteral("C ") + name);
            QCOMPARE(action->toolTip(), QStringLiteral("H ") + name);
        }
        QCOMPARE(window.look().btFile->text(), QStringLiteral("File"));
        QCOMPARE(window.FileMenu->findChild<QMenu *>(QStringLiteral("NReport"))->title(),
                 QStringLiteral("Reports"));
        // The file menu's submenus take their texts by name.
        for (auto [menu, title] : {std::pair{"NDataBase", "Databases"}, std::pair{"NOperation", "Operations"},
                                   std::pair{"NDiary", "Diary"}}) {
            QMenu *found = window.FileMenu->findChild<QMenu *>(QString::fromLatin1(menu));
            QVERIFY2(found, menu);
            QCOMPARE(found->title(), QString::fromLatin1(title));
        }
        QCOMPARE(window.FileMenu->title(), QStringLiteral(" Ledgora (professional)"));
        // The tab adds two spaces on each side of the loaded text.
        QCOMPARE(window.PageControl1->tabText(0), QStringLiteral("  Income  "));
    }

    void partnerSwitches_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<bool>("bank");
        QTest::addColumn<bool>("partner");
        QTest::addColumn<QString>("caption");
        QTest::newRow("defaults") << "" << false << false << "Ledgora >> ";
        // Only a capital Y switches the partner on; a small y gives the same result as no key at
        // all.
        QTest::newRow("lower-case y") << "partner_ImportActive=y\n" << false << false << "Ledgora >> ";
        QTest::newRow("partner") << "partner_ImportActive=Y\nlg_ReclamaUrl=https://example.ru/\n"
                                    "lg_ReclamaCaption=Партнер\n"
                                 << true << true << "Ледгора Орви >> ";
    }
    void partnerSwitches()
    {
        QFETCH(QString, lines);
        const QString file = dir->filePath(QStringLiteral("Partner.lng"));
        writeText(file, QStringLiteral("[LANGUAGE]\n") + lines);
        // Loaded before the window is built, so construction, wiring and the two update calls
        // below all see the same strings.
        LoadLanguageStrings(file);
        TfmMain window(f->dm(), {false, false, ini()});
        wireLedgerCommands(window, f->dm());
        // The empty handler is attached in each row alike, so a difference in the enabled state
        // between rows comes from the language file.
        window.actions().wire(QStringLiteral("aBankImportsXML"), [] {});
        window.look().ApplyInterfaceTexts();
        window.updateCaption();
        QAction *bank = window.actions()[QStringLiteral("aBankImportsXML")];
        QTEST(bank->isVisible(), "bank");
        QTEST(bank->isEnabled(), "bank");
        // The command's text follows the partner's name even in the rows where the command is
        // hidden.
        QCOMPARE(bank->text(), tx::partner_NameUrl());
        QTEST(window.actions()[QStringLiteral("aPartners")]->isVisible(), "partner");
        QFETCH(QString, caption);
        // Only the start is compared, as the rest of the title is not this test's concern.
        QVERIFY2(window.windowTitle().startsWith(caption), qPrintable(window.windowTitle()));
    }

    void passwordChange()
    {
        TfmMain window(f->dm(), {false, false, ini()});
        // What the user would type. The hook captures these by reference, so each block below sets
        // them before triggering the command.
        QString current, first, second;
        int asked = 0;
        launchers::Runners runners;
        // Stands in for the user in both password dialogs and tells them apart by qobject_cast.
        // accept() runs the dialog's own checks and result() reports what it decided, so a refused
        // password comes back as a refusal. An unexpected dialog is cancelled.
        runners.runDialog = [&](QDialog &dialog) {
            ++asked;
            if (auto *check = qobject_cast<TPasswordDlg *>(&dialog)) {
                check->passwordEdit()->setText(current);
                check->accept();
                return check->result();
            }
            if (auto *change = qobject_cast<TChangePassForm *>(&dialog)) {
                change->firstEdit()->setText(first);
                change->secondEdit()->setText(second);
                change->accept();
                return change->result();
            }
            return int(QDialog::Rejected);
        };
        wireLedgerCommands(window, f->dm(), runners);
        auto stored = [&] {
            // Reads the table afresh on each call, so the checks see what was really stored and
            // not a value held by the window.
            return f->scalar(QStringLiteral("SELECT \"Password\" FROM \"Family\"")).toString();
        };
        QAction *command = window.actions()[QStringLiteral("ActionPASS")];

        // A new password: asked for without showing it, stored as Argon2id.
        {
            ui::ScriptedPrompt prompt;
            prompt.answer(ui::PromptButton::Yes);
            first = second = QStringLiteral("секрет");
            command->trigger();
            // One dialog only: with no password stored yet, the current one is not asked for and
            // the change dialog opens at once.
            QCOMPARE(asked, 1);
            QCOMPARE(prompt.count(), 1);
            QVERIFY(!prompt.last().text.contains(QStringLiteral("секрет")));
            QVERIFY(stored().startsWith(QStringLiteral("$a2$")));
            QVERIFY(PasswordHash::verify(QStringLiteral("секрет"), stored()));
        }
        // A wrong current password changes nothing.
        {
            // Each block has its own prompt, so its count starts at zero and no unused answer
            // carries over from the block before.
            ui::ScriptedPrompt prompt;
            prompt.answer(ui::PromptButton::Ok);
            const QString before = stored();
            current = QStringLiteral("не тот");
            // Differs from the stored password, so a change made in spite of the wrong current one
            // would alter the stored text.
            first = second = QStringLiteral("другой");
            command->trigger();
            QCOMPARE(stored(), before);
            QCOMPARE(prompt.count(), 1); // "Пароль не верен!"
        }
        // The right one, then an empty new password: removed without a question.
        {
            ui::ScriptedPrompt prompt;
            current = QStringLiteral("секрет");
            // Two empty fields agree with each other and mean that no password is wanted.
            first = second = QString();
            command->trigger();
            QCOMPARE(prompt.count(), 0);
            QVERIFY(stored().isEmpty());
            QVERIFY(PasswordHash::isNone(stored()));
        }
    }

    void helpOpensTheShippedFileOrAsks()
    {
        TfmMain window(f->dm(), {false, false, ini()});
        QList<QUrl> opened;
        launchers::Runners runners;
        runners.openHelpFile = [&](const QUrl &url) {
            opened << url;
            return true;
        };
        wireLedgerCommands(window, f->dm(), runners);
        QList<QUrl> web;
        // The handler is shared by the process and refers to this test's local list. The previous
        // one is kept so that it can be put back at the end.
        const UrlOpener::Handler previous = UrlOpener::setHandler([&](const QUrl &url) {
            web << url;
            return true;
        });
        ui::ScriptedPrompt prompt;
        // The shipped help.
        window.actions()[QStringLiteral("aHelp")]->trigger();
        QCOMPARE(opened.size(), 1);
        QVERIFY(opened.first().isLocalFile());
        // Help goes to openHelpFile as a local file address, apart from the web list, which
        // UrlOpener fills.
        QVERIFY(opened.first().toLocalFile().endsWith(QStringLiteral("/help.htm")));
        QCOMPARE(prompt.count(), 0);

        // No program opens it: said, with the file's path.
        launchers::Runners without;
        without.openHelpFile = [](const QUrl &) { return false; };
        // Called directly with another set of runners, because the wired command has the
        // successful one. The empty path selects the shipped file: the message below must name the
        // same path that was opened above.
        launchers::aHelpExecute(window, {}, without);
        QCOMPARE(prompt.count(), 1);
        QCOMPARE(prompt.last().text, UrlOpener::noOpenerText(opened.first().toLocalFile()));
        QVERIFY(prompt.last().text.contains(QStringLiteral("/help.htm]")));
        prompt.clear();
        // Nor one for a web address: the user reads the address.
        UrlOpener::setHandler([](const QUrl &) { return false; });
        window.actions()[QStringLiteral("aSupport")]->trigger();
        QCOMPARE(prompt.count(), 1);
        QVERIFY(prompt.last().text.contains(tx::lg_UrlLedgoraSupport()));
        prompt.clear();
        // Recording is switched on again; web is still empty, since neither refusing handler added
        // to it.
        UrlOpener::setHandler([&](const QUrl &url) {
            web << url;
            return true;
        });

        // Without the file the online help is offered; No does nothing more.
        prompt.answer(ui::PromptButton::No).answer(ui::PromptButton::Yes);
        // Answers are used in the order given: this call takes No and must open nothing, the next
        // takes Yes and must open the online help once.
        launchers::aHelpExecute(window, dir->filePath(QStringLiteral("missing.htm")));
        QVERIFY(web.isEmpty());
        launchers::aHelpExecute(window, dir->filePath(QStringLiteral("missing.htm")));
        QCOMPARE(prompt.count(), 2);
        QVERIFY(prompt.last().text.startsWith(tx::lg_HelpNotExist()));
        QCOMPARE(web, QList<QUrl>({QUrl(tx::lg_HelpUrl())}));
        // Addresses from a language file open only as web or mail addresses.
        const QString file = dir->filePath(QStringLiteral("Links.lng"));
        writeText(file, QStringLiteral("[LANGUAGE]\nlg_UrlLedgora=file:///etc/passwd\n"
                                       "lg_UrlLedgoraSupport=https://example.ru/support\n"));
        // No texts are applied and nothing is wired again afterwards, so the commands must read
        // their addresses at the moment they are triggered.
        LoadLanguageStrings(file);
        web.clear();
        prompt.answer(ui::PromptButton::Ok);
        // The prompt was not cleared after the two questions above, so the refusal is counted from
        // here.
        const int before = prompt.count();
        // This address has the file: scheme: it must not reach the handler, and the user gets one
        // message instead.
        window.actions()[QStringLiteral("aUrlLedgora")]->trigger();
        QVERIFY(web.isEmpty());
        QCOMPARE(prompt.count(), before + 1);
        // The https address from the same file is passed on unchanged, so the refusal depends on
        // the address and not on its coming from a language file.
        window.actions()[QStringLiteral("aSupport")]->trigger();
        QCOMPARE(web, QList<QUrl>({QUrl(QStringLiteral("https://example.ru/support"))}));
        UrlOpener::setHandler(previous);
    }

    void cashCounterIsKept()
    {
        TfmMain window(f->dm(), {false, false, ini()});
        wireLedgerCommands(window, f->dm());
        window.actions()[QStringLiteral("aCassa")]->trigger();
        // The second trigger must bring back the same dialog. It is searched for by object name
        // among the window's children, so a second counter would make the number 2.
        window.actions()[QStringLiteral("aCassa")]->trigger();
        const QList<QDialog *> counters = window.findChildren<QDialog *>(QStringLiteral("fmCASSA"));
        QCOMPARE(counters.size(), 1);
        QVERIFY(counters.first()->isVisible());
        // A modal counter would block the main window; this one has to stay open beside it while
        // the user works.
        QVERIFY(!counters.first()->isModal());
    }
};

LEDGORA_TEST(TestMainLook)
#include "tst_mainlook.moc"
