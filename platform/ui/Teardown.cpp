#include "Teardown.h"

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

} // namespace ui
