// The program puts the browser's shared OpenGL context off before its
// application exists; these tests start the same way, before their
// application, so the browser module loads into them as into the program.
#include "WebEngineGraphics.h"

#include <QtGlobal>

namespace {

void startAsTheProgramDoes()
{
    webgraphics::deferSharedContext();
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(startAsTheProgramDoes)
