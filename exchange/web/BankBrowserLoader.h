#pragma once
// Loads the browser module (BankBrowser.h) the first time the internet-bank
// window needs it. The module is looked for beside the executable, then in
// the install's library folder (../lib/ledgora from the executable's
// folder). A module once loaded stays loaded; a failed attempt is made again
// at the next call.
#include "BankBrowser.h"

#include <QString>

namespace bankbrowser {

// The module's factory, or nullptr with the reason in `error` (when given)
// if the module cannot be found or loaded. The shared OpenGL context put off
// at the start is made first: the engine takes it as its library loads.
Factory factory(QString *error = nullptr);

// As factory(), and tells the user, through an error box, why the browser
// cannot be had.
Factory factoryOrTell();

} // namespace bankbrowser
