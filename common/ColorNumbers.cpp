/*
 * Translates between stored 32-bit colour numbers and QColor. Reading sorts a number into special
 * values, system colours looked up through a role table in the palette, and plain colours unpacked
 * byte by byte. Writing goes one way to a plain number, so a system colour that was read and
 * written again no longer follows the palette.
 */
#include "ColorNumbers.h"

#include <QGuiApplication>

namespace {

struct SystemRole {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// The palette role closest to each system colour index; -1 marks the index
// that has no colour.
bool systemRole(int index, SystemRole &out)
{
    using G = QPalette::ColorGroup;
    using R = QPalette::ColorRole;
    // The position in the table is the system index, so entries can't be reordered or dropped;
    // index 25 keeps a NoRole entry to hold its place.
    static const SystemRole roles[] = {
        {G::Active, R::Button},            // 0 clScrollBar
        {G::Active, R::Dark},              // 1 clBackground (the desktop)
        {G::Active, R::Highlight},         // 2 clActiveCaption
        {G::Inactive, R::Highlight},       // 3 clInactiveCaption
        {G::Active, R::Window},            // 4 clMenu
        {G::Active, R::Base},              // 5 clWindow
        {G::Active, R::Shadow},            // 6 clWindowFrame
        {G::Active, R::WindowText},        // 7 clMenuText
        {G::Active, R::Text},              // 8 clWindowText
        {G::Active, R::HighlightedText},   // 9 clCaptionText
        {G::Active, R::Window},            // 10 clActiveBorder
        {G::Inactive, R::Window},          // 11 clInactiveBorder
        {G::Active, R::Mid},               // 12 clAppWorkSpace
        {G::Active, R::Highlight},         // 13 clHighlight
        {G::Active, R::HighlightedText},   // 14 clHighlightText
        {G::Active, R::Button},            // 15 clBtnFace
        {G::Active, R::Dark},              // 16 clBtnShadow
        {G::Disabled, R::Text},            // 17 clGrayText
        {G::Active, R::ButtonText},        // 18 clBtnText
        {G::Inactive, R::HighlightedText}, // 19 clInactiveCaptionText
        {G::Active, R::Light},             // 20 clBtnHighlight
        {G::Active, R::Shadow},            // 21 cl3DDkShadow
        {G::Active, R::Midlight},          // 22 cl3DLight
        {G::Active, R::ToolTipText},       // 23 clInfoText
        {G::Active, R::ToolTipBase},       // 24 clInfoBk
        {G::Active, R::NoRole},            // 25 (none)
        {G::Active, R::Link},              // 26 clHotLight
        {G::Active, R::Highlight},         // 27 clGradientActiveCaption
        {G::Inactive, R::Highlight},       // 28 clGradientInactiveCaption
        {G::Active, R::Highlight},         // 29 clMenuHighlight
        {G::Active, R::Window},            // 30 clMenuBar
    };
    // The range test has to come before the table is indexed.
    if (index < 0 || index >= int(std::size(roles)) || roles[index].role == R::NoRole)
        return false;
    out = roles[index];
    return true;
}

} // namespace

QColor toQColor(qint64 tcolor, const QPalette &palette)
{
    // Narrowing to 32 bits makes the signed and unsigned forms equal: -2147483633 becomes
    // 0x8000000F, index 15.
    const quint32 value = quint32(tcolor);
    // Tested before the high-byte check below, which would turn clNone into an invalid colour
    // instead of a transparent one.
    if (value == tcolor::clNone)
        return QColor(Qt::transparent);
    if (value == tcolor::clDefault)
        return QColor();
    if (value & 0x80000000u) {
        SystemRole role;
        // Bits 8 to 30 must be zero: 0x80000105 has index 5 in its low byte but is refused.
        if (!systemRole(int(value & 0xFFu), role) || (value & 0x7FFFFF00u) != 0)
            return QColor();
        return palette.color(role.group, role.role);
    }
    if (value & 0xFF000000u)
        return QColor(); // a palette-index colour of the old platform: none here
    // Red sits in the lowest byte: 0x000080FF gives red 255, green 128, blue 0.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

QColor toQColor(qint64 tcolor)
{
    // The application palette needs a GUI application; otherwise a default QPalette stands in.
    return toQColor(tcolor, qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                                ? QGuiApplication::palette()
                                : QPalette());
}

quint32 toTColor(const QColor &color)
{
    const QColor rgb = color.toRgb();
    // Red 255, green 128, blue 0 packs to 0x80FF, or 33023. An invalid or fully transparent black
    // colour gives 0, the same as black, so clDefault and clNone don't survive a round trip.
    return quint32(rgb.red()) | (quint32(rgb.green()) << 8) | (quint32(rgb.blue()) << 16);
}
