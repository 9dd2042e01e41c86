#pragma once
// Colours as data folders and settings files store them (grid styles, settings):
// 0x00BBGGRR for a plain colour (255 is red, 8421504 grey), and
// 0x80000000 | index for a system colour (clBtnFace, clInfoBk ...), which
// follows the desktop's palette here.
#include <QColor>
#include <QPalette>
#include <QtGlobal>

namespace tcolor {
// Names of the stored numbers that the program's own code uses.
constexpr quint32 clBlack = 0x000000;
constexpr quint32 clMaroon = 0x000080;
constexpr quint32 clGreen = 0x008000;
constexpr quint32 clNavy = 0x800000;
constexpr quint32 clGray = 0x808080;
constexpr quint32 clSilver = 0xC0C0C0;
constexpr quint32 clRed = 0x0000FF;
constexpr quint32 clBlue = 0xFF0000;
constexpr quint32 clWhite = 0xFFFFFF;
constexpr quint32 clScrollBar = 0x80000000;
constexpr quint32 clBackground = 0x80000001;
constexpr quint32 clActiveCaption = 0x80000002;
constexpr quint32 clInactiveCaption = 0x80000003;
constexpr quint32 clMenu = 0x80000004;
constexpr quint32 clWindow = 0x80000005;
constexpr quint32 clWindowFrame = 0x80000006;
constexpr quint32 clMenuText = 0x80000007;
constexpr quint32 clWindowText = 0x80000008;
constexpr quint32 clCaptionText = 0x80000009;
constexpr quint32 clActiveBorder = 0x8000000A;
constexpr quint32 clInactiveBorder = 0x8000000B;
constexpr quint32 clAppWorkSpace = 0x8000000C;
constexpr quint32 clHighlight = 0x8000000D;
constexpr quint32 clHighlightText = 0x8000000E;
constexpr quint32 clBtnFace = 0x8000000F;
constexpr quint32 clBtnShadow = 0x80000010;
constexpr quint32 clGrayText = 0x80000011;
constexpr quint32 clBtnText = 0x80000012;
constexpr quint32 clInactiveCaptionText = 0x80000013;
constexpr quint32 clBtnHighlight = 0x80000014;
constexpr quint32 cl3DDkShadow = 0x80000015;
constexpr quint32 cl3DLight = 0x80000016;
constexpr quint32 clInfoText = 0x80000017;
constexpr quint32 clInfoBk = 0x80000018;
constexpr quint32 clHotLight = 0x8000001A;
constexpr quint32 clGradientActiveCaption = 0x8000001B;
constexpr quint32 clGradientInactiveCaption = 0x8000001C;
constexpr quint32 clMenuHighlight = 0x8000001D;
constexpr quint32 clMenuBar = 0x8000001E;
constexpr quint32 clNone = 0x1FFFFFFF;
constexpr quint32 clDefault = 0x20000000;
} // namespace tcolor

// The colour of a stored number. System colours come from `palette` (the
// closest role); clNone is transparent; clDefault and an unknown system
// colour give an invalid QColor, meaning "keep the widget's own colour".
// The number may arrive as a signed integer (system colours are negative).
QColor toQColor(qint64 tcolor, const QPalette &palette);
// The same against the application's palette.
QColor toQColor(qint64 tcolor);
// The stored number of a plain colour (alpha dropped).
quint32 toTColor(const QColor &color);
