#pragma once
// What the about box shows, apart from its widgets: the version text, the
// support mail address and the picture that replaces the built-in one.
#include <QImage>
#include <QString>
#include <QUrl>

namespace aboutrules {

// The program's version as the build gave it, or "xxxxxxxxx" when it has none.
QString versionText(const QString &applicationVersion);
// A new mail to the support address with the subject "Ледгора (professional)".
QUrl supportMailUrl();
// The support mail address.
QString supportAddress();
// "logo.jpg" in the given folder, when it is there and readable as a picture;
// a null image otherwise (the box keeps its built-in picture).
QImage loadLogo(const QString &folder);

} // namespace aboutrules
