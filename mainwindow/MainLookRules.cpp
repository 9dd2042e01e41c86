/*
 * Holds the look's decisions as plain functions and fixed tables, so they can be worked out
 * without a window. Sizes and captions are computed from the arguments alone, with no shared state
 * that changes. The picture table is the central piece: it ties each skin file to the button,
 * command or mark it replaces, and the list of file names a skin may hold is derived from it. The
 * two text tables pair object or command names with language keys. A renamed button, command or
 * menu therefore has to be renamed in these tables too.
 */
#include "MainLookRules.h"

namespace lookrules {

ToolbarSizes toolbarSizes(int p5)
{
    // The test is for exactly 1, so 0, 2 or a negative setting gives the large buttons. In both
    // sets the bar is 3 higher than its buttons (39 and 42, 57 and 60), so change the two
    // together.
    if (p5 == 1)
        return {39, 42, 16};
    // The same numbers as the defaults in ToolbarSizes; keep both places in step.
    return {57, 60, 32};
}

QString skinMenuCaption(const QString &fileName)
{
    // Only the last dot counts, so "Blue.v2.skn" becomes "Blue.v2.skin". With no dot, or one only
    // at the very start, the whole name is kept and ".skin" is added.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot > 0 ? fileName.left(dot) : fileName) + QStringLiteral(".skin");
}

// The way back from skinMenuCaption for names ending in ".skn". The mark at the front must go
// before doubled ones are halved: "&&Blue.skin" loses one "&" and gives "&Blue.skn", while the
// other order would halve first and then drop the "&" that belongs to the name. A single "&"
// further inside is left alone.
QString skinArchiveName(const QString &caption)
{
    QString name = caption;
    if (name.startsWith(QLatin1Char('&')))
        name.remove(0, 1);
    // A menu may also have doubled a literal "&".
    name.replace(QStringLiteral("&&"), QStringLiteral("&"));
    // A caption without an extension still yields an archive name: "Blue" gives "Blue.skn".
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot > 0 ? name.left(dot) : name) + QStringLiteral(".skn");
}

QString markBaseName(int index)
{
    // Two is a minimum width, padded with zeros: 5 gives "i05", 50 gives "i50", 123 gives "i123".
    return QStringLiteral("i%1").arg(index, 2, 10, QLatin1Char('0'));
}

const QList<SkinPicture> &skinPictures()
{
    // Built by the lambda on the first call and kept until the program ends, so callers may hold
    // on to the reference.
    static const QList<SkinPicture> pictures = [] {
        QList<SkinPicture> list;
        struct Button {
            const char *file;
            const char *button;
        };
        // The large tool bar's glyphs and the filter strip's selector buttons.
        static const Button buttons[] = {
            {"btn_File", "btFile"},
            {"btn_New", "PanelTop/Insert"},
            {"btn_Edit", "PanelTop/Edit"},
            {"btn_Delete", "PanelTop/Delete"},
            {"btn_Trans", "PanelTop/Move"},
            {"btn_Account", "PanelTop/Schet"},
            {"btn_Article", "PanelTop/Plateg"},
            {"btn_Clients", "PanelTop/Client"},
            {"btn_Curr", "PanelTop/Money"},
            {"btn_Reports", "PanelTop/aToExcel"},
            {"btn_Calc", "PanelTop/aCalc"},
            {"btn_Archive", "btnArcive"},
            {"btn_Exit", "PanelTop/Exit"},
            {"btn_Prov", "PanelTop/aProvide"},
            {"btn_ProvNew", "PanelTop/aProvideNew"},
            {"btn16_Account", "shSelect"},
            {"btn16_Article", "nopSelect"},
            {"btn16_Clients", "clSelect"},
        };
        // These entries leave index at its default of -1, as a button is found by its name alone.
        for (const Button &b : buttons)
            list.append({QString::fromLatin1(b.file), SkinTarget::ToolButton, QString::fromLatin1(b.button)});
        struct Menu {
            const char *suffix;
            const char *command;
            int index;
        };
        // The file suffix and the command often differ ("Trans" is for "Move", "Curr" for
        // "Money"), which is why both are spelled out. The index is the image's number, not the
        // row's position, so rows can be reordered without renumbering.
        static const Menu menus[] = {
            {"New", "Insert", 0},      {"Edit", "Edit", 1},      {"Delete", "Delete", 2},
            {"Trans", "Move", 3},      {"Article", "Plateg", 4}, {"Account", "Schet", 6},
            {"Clients", "Client", 44}, {"Curr", "Money", 29},    {"Exit", "Exit", 10},
            {"Calc", "aCalc", 42},
        };
        // Each row gives two entries with the same command and index: "New" yields "m_New" for
        // MenuImage and "m16_New" for MenuImageSmall.
        for (const Menu &m : menus) {
            const QString suffix = QString::fromLatin1(m.suffix);
            list.append({QStringLiteral("m_") + suffix, SkinTarget::MenuImage, QString::fromLatin1(m.command),
                         m.index});
            list.append({QStringLiteral("m16_") + suffix, SkinTarget::MenuImageSmall,
                         QString::fromLatin1(m.command), m.index});
        }
        // The upper bound is included, which makes 51 marks. They carry no name; the index alone
        // identifies them.
        for (int n = 0; n <= 50; ++n)
            list.append({markBaseName(n), SkinTarget::Mark, QString(), n});
        return list;
    }();
    return pictures;
}

QStringList skinFileNames()
{
    // Taken from the picture table, so a picture added there is accepted from an archive without a
    // change here. For each base name ".bmp" comes before ".png", and the style sheet is last.
    QStringList names;
    for (const SkinPicture &picture : skinPictures())
        names << picture.baseName + QStringLiteral(".bmp") << picture.baseName + QStringLiteral(".png");
    names << QString::fromLatin1(SkinStyleSheet);
    return names;
}

const QList<CommandTexts> &commandTexts()
{
    // The keys are written out rather than built from the command, because they do not always
    // match: "ActionRestoreOfArchive" uses "lg_aRestoreOfArchive_Caption". The rows hold plain
    // pointers to string literals, so an entry must not point to a temporary string.
    static const QList<CommandTexts> texts = {
        {"Insert", "lg_Insert_Caption", "lg_Insert_Hint"},
        {"Edit", "lg_Edit_Caption", "lg_Edit_Hint"},
        {"Delete", "lg_Delete_Caption", "lg_Delete_Hint"},
        {"Move", "lg_Move_Caption", "lg_Move_Hint"},
        {"Schet", "lg_Schet_Caption", "lg_Schet_Hint"},
        {"Client", "lg_Client_Caption", "lg_Client_Hint"},
        {"Plateg", "lg_Plateg_Caption", "lg_Plateg_Hint"},
        {"Money", "lg_Money_Caption", "lg_Money_Hint"},
        {"Exit", "lg_Exit_Caption", "lg_Exit_Hint"},
        {"RunDiagramm", "lg_RunDiagramm_Caption", "lg_RunDiagramm_Hint"},
        {"ActionCUBE", "lg_ActionCUBE_Caption", "lg_ActionCUBE_Hint"},
        {"ActionPASS", "lg_ActionPASS_Caption", "lg_ActionPASS_Hint"},
        {"ActionTOOLS", "lg_ActionTOOLS_Caption", "lg_ActionTOOLS_Hint"},
        {"aToExcel", "lg_aToExcel_Caption", "lg_aToExcel_Hint"},
        {"aGridToExcel", "lg_aGridToExcel_Caption", "lg_aGridToExcel_Hint"},
        {"ActionCopyInArchiv", "lg_ActionCopyInArchiv_Caption", "lg_ActionCopyInArchiv_Hint"},
        {"ActionRestoreOfArchive", "lg_aRestoreOfArchive_Caption", "lg_aRestoreOfArchive_Hint"},
        {"aInfo", "lg_aInfo_Caption", "lg_aInfo_Hint"},
        {"aPrint", "lg_aPrint_Caption", "lg_aPrint_Hint"},
        {"aDeleteEndRec", "lg_aDeleteEndRec_Caption", "lg_aDeleteEndRec_Hint"},
        {"aGetCurrencyFromInet", "lg_aGetCurrencyFromInet_Caption", "lg_aGetCurrencyFromInet_Hint"},
        {"aGridDefalt", "lg_aGridDefalt_Caption", "lg_aGridDefalt_Hint"},
        {"aGridTools", "lg_aGridTools_Caption", "lg_aGridTools_Hint"},
        {"aGridToolsClear", "lg_aGridToolsClear_Caption", "lg_aGridToolsClear_Hint"},
        {"AChangeDir", "lg_AChangeDir_Caption", "lg_AChangeDir_Hint"},
        {"aCreareBase", "lg_aCreareBase_Caption", "lg_aCreareBase_Hint"},
        {"aHelp", "lg_aHelp_Caption", "lg_aHelp_Hint"},
        {"aCalc", "lg_aCalc_Caption", "lg_aCalc_Hint"},
        {"aBaseManager", "lg_aBaseManager_Caption", "lg_aBaseManager_Hint"},
        {"aRemaiderWindow", "lg_aRemaiderWindow_Caption", "lg_aRemaiderWindow_Hint"},
        {"NewEveint", "lg_NewEveint_Caption", "lg_NewEveint_Hint"},
        // Texts of its own: a second entry under the key above cannot be told
        // apart from the first in a language file.
        {"NewEventFullDay", "lg_NewEventFullDay_Caption", "lg_NewEventFullDay_Hint"},
        {"NewRepeatEvent", "lg_NewRepeatEvent_Caption", "lg_NewRepeatEvent_Hint"},
        {"NewRepeatPay", "lg_NewRepeatPay_Caption", "lg_NewRepeatPay_Hint"},
        {"EventToDay", "lg_EventToDay_Caption", "lg_EventToDay_Hint"},
        {"aSelectLanguage", "lg_aSelectLanguage_Caption", "lg_aSelectLanguage_Hint"},
    };
    return texts;
}

const QList<MenuTexts> &menuTexts()
{
    // One key may serve several menus: "NReport_P", "NReport" and "tmReport" share a caption, so a
    // changed text shows in each of them. The first column must equal the object name given where
    // the menu is built, such as "NDict" or "NArchive" in buildFileMenu.
    static const QList<MenuTexts> texts = {
        {"NGridToFile", "lg_NSaveToolsGrid_Caption"},
        {"NSaveToolsGrid", "lg_NSaveToolsGrid_Caption"},
        {"NGridRestoreFromFile", "lg_NToolsGridChange_Caption"},
        {"NToolsGridChange", "lg_NToolsGridChange_Caption"},
        {"NpmGridTools", "lg_NToolsGrid_Caption"},
        {"NGridSettings", "lg_NToolsGrid_Caption"},
        {"NReport_P", "lg_NReport_Caption"},
        {"NReport", "lg_NReport_Caption"},
        {"tmReport", "lg_NReport_Caption"},
        {"NHelp", "lg_NHelp_Caption"},
        {"NDiary", "lg_NOutlook_Caption"},
        {"NDict", "lg_NDict_Caption"},
        {"NDataBase", "lg_NDataBase_Caption"},
        {"NOperation", "lg_NOperation_Caption"},
        {"NArchive", "lg_NArchive_Caption"},
    };
    return texts;
}

QString fileMenuCaption(const QString &programName, bool classic)
{
    // The leading space is part of the result in both cases: a program named "X" gives " X" in the
    // classic interface and " X (professional)" otherwise.
    return QStringLiteral(" ") + programName + (classic ? QString() : QStringLiteral(" (professional)"));
}

} // namespace lookrules
