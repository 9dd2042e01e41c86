#include "WebEngineGraphics.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QtGui/private/qopenglcontext_p.h>

namespace webgraphics {

namespace {

QOpenGLContext *deferred = nullptr;

// Runs as the application ends, after the engine let go of the context.
void releaseDeferred()
{
    if (qt_gl_global_share_context() == deferred)
        qt_gl_set_global_share_context(nullptr);
    delete deferred;
    deferred = nullptr;
}

} // namespace

void deferSharedContext()
{
    if (QCoreApplication::instance() || qt_gl_global_share_context())
        return;
    // The browser shares the application's GL contexts; Qt takes this only
    // before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The engine's own start-up step makes no context where one is set.
    deferred = new QOpenGLContext;
    qt_gl_set_global_share_context(deferred);
    qAddPostRoutine(releaseDeferred);
}

void makeSharedContext()
{
    if (!deferred || deferred->isValid() || qt_gl_global_share_context() != deferred)
        return;
    // Made with no application, it names no screen yet.
    deferred->setScreen(QGuiApplication::primaryScreen());
    deferred->create();
}

bool sharedContextWaiting()
{
    return deferred && qt_gl_global_share_context() == deferred && !deferred->isValid();
}

} // namespace webgraphics
