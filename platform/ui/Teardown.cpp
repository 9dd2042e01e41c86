#include "Teardown.h"

#include <QPointer>
#include <QWidget>

namespace ui {

void disconnectFrom(QObject *owner, std::initializer_list<QObject *> sources)
{
    for (QObject *child : owner->findChildren<QObject *>())
        child->disconnect(owner);
    for (QObject *source : sources) {
        if (source)
            source->disconnect(owner);
    }
}

void releaseChildren(QWidget *owner, std::initializer_list<QObject *> sources)
{
    disconnectFrom(owner, sources);
    // A child may delete another on its way out: each is looked at again.
    QList<QPointer<QWidget>> children;
    for (QWidget *child : owner->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        children.append(child);
    for (const QPointer<QWidget> &child : children)
        delete child.data();
}

} // namespace ui
