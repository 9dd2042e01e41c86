#pragma once
// The rules of the main window's look, without widgets: tool-bar sizes from
// the settings row, the skin files and where each of their pictures goes,
// the caption and hint keys of the commands, and the switches that the
// language file sets.
#include <QList>
#include <QString>
#include <QStringList>

namespace lookrules {

// ---- tool bars
struct ToolbarSizes {
    int button = 57; // height of the large tool bar's buttons
    int bar = 60;    // height of the large tool bar
    int icon = 32;   // picture size on its buttons
};
// "P5" = 1 asks for small buttons; any other value gives the large ones.
ToolbarSizes toolbarSizes(int p5);
// "TagSys1" = 1 keeps inactive tool-bar buttons in their colours.
inline bool greyInactive(int tagSys1)
{
    return tagSys1 != 1;
}
// The small tool bar's and the menus' picture size.
constexpr int SmallIcon = 16;

// ---- skins
// "Blue.skn" is offered as "Blue.skin".
QString skinMenuCaption(const QString &fileName);
// The archive a menu caption stands for: an accelerator mark the menu put in
// is dropped, the extension becomes ".skn" ("&Blue.skin" -> "Blue.skn").
QString skinArchiveName(const QString &caption);

enum class SkinTarget { ToolButton, MenuImage, MenuImageSmall, Mark };
struct SkinPicture {
    QString baseName; // without the extension: "btn_New", "m16_Calc", "i05"
    SkinTarget target;
    QString name;   // ToolButton: the button; MenuImage(Small): the command
    int index = -1; // MenuImage(Small): the image index; Mark: the mark
};
// Every picture a skin may hold, in the order they are read: the tool-bar
// glyphs, the menu images, then the marks i00 to i50.
const QList<SkinPicture> &skinPictures();
// The picture file names a skin may hold (each base name as ".bmp" and
// ".png") and its style sheet: nothing else is taken out of a skin archive.
QStringList skinFileNames();
constexpr const char *SkinStyleSheet = "style.qss";
// The name mark n is read from: "i" and n with at least two digits.
QString markBaseName(int index);

// ---- texts
struct CommandTexts {
    const char *command;
    const char *captionKey;
    const char *hintKey;
};
// The commands whose caption and hint come from the language file.
const QList<CommandTexts> &commandTexts();
struct MenuTexts {
    const char *menu; // object name of the menu (or its item)
    const char *captionKey;
};
const QList<MenuTexts> &menuTexts();

// The drop-down file menu's banner: the program's name, and "(professional)"
// in the default interface.
QString fileMenuCaption(const QString &programName, bool classic);
// The partner link is offered only when the language file names an address.
inline bool partnerLinkShown(const QString &reclamaUrl)
{
    return reclamaUrl != QLatin1String("?");
}
// The bank-statement import is offered only for "partner_ImportActive" "Y".
inline bool bankImportShown(const QString &partnerImportActive)
{
    return partnerImportActive == QLatin1String("Y");
}

} // namespace lookrules
