#include "ItemViewClicks.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>

namespace ui {

namespace {

class SteadyItemClicks : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType())
            return false;
        auto *view = qobject_cast<QAbstractItemView *>(watched->parent());
        if (!view || view->viewport() != watched || !view->hasAutoScroll())
            return false;
        const auto *press = static_cast<QMouseEvent *>(event);
        if (!pressedItemWhollyShown(*view, press->position().toPoint()))
            return false;
        // The view reads the switch while it handles this press, after the
        // filter; keys and drags scroll again from the next event on.
        view->setAutoScroll(false);
        QMetaObject::invokeMethod(
            view, [view] { view->setAutoScroll(true); }, Qt::QueuedConnection);
        return false;
    }
};

} // namespace

void installSteadyItemClicks(QCoreApplication &app)
{
    static QPointer<SteadyItemClicks> installed;
    if (installed)
        return;
    installed = new SteadyItemClicks(&app);
    app.installEventFilter(installed);
}

bool pressedItemWhollyShown(const QAbstractItemView &view, const QPoint &pos)
{
    const QModelIndex index = view.indexAt(pos);
    if (!index.isValid())
        return false;
    const QRect item = view.visualRect(index);
    return !item.isEmpty() && view.viewport()->rect().contains(item);
}

} // namespace ui
