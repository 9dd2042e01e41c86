#pragma once
// What a window runs first in its destructor. Qt deletes a widget's children
// only in the base destructors, after the window's own part is gone; until
// then the children (views, their models and selection models, actions) and
// long-lived sources still signal into the window's handlers, which would
// run on a half-destroyed object.
#include <QObject>
#include <initializer_list>

namespace ui {

// Every connection into `owner` from its descendants and from `sources`
// (null entries are skipped) is cut; connections among the children stay.
void disconnectFrom(QObject *owner, std::initializer_list<QObject *> sources = {});

} // namespace ui
