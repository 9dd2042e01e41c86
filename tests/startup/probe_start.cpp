// The program's start up to its application object, run in a process of its
// own: prints "waiting" while the embedded browser's shared OpenGL context
// is put off, "made" when something made one as the application started.
#include "ProcessStart.h"
#include "WebEngineGraphics.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    prepareProcessBeforeApplication();
    QApplication app(argc, argv);
    std::printf("%s\n", webgraphics::sharedContextWaiting() ? "waiting" : "made");
    return 0;
}
