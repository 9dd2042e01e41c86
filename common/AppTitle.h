#pragma once
// The application's own title (the name the desktop shows for the program as
// a whole). Kept apart from Qt's application display name, which Qt would
// append to every window title.
#include <QString>

void SetApplicationTitle(const QString &title);
QString ApplicationTitle();
