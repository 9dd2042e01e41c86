#pragma once
// What a window runs first in its destructor. Qt deletes a widget's children
// only in the base destructors, after the window's own part is gone; until
// then the children (views, their models and selection models, actions) and
// long-lived sources still signal into the window's handlers, which would
// run on a half-destroyed object.
#include <QObject>
#include <initializer_list>

class QWidget;

namespace ui {

// Every connection into `owner` from its descendants and from `sources`
// (null entries are skipped) is cut; connections among the children stay.
void disconnectFrom(QObject *owner, std::initializer_list<QObject *> sources = {});

// Cuts the connections as disconnectFrom does, then deletes the owner's
// child widgets while the owner is still whole: what they call back on their
// way out (a model's providers, a view's last layout) finds every member of
// the owner alive.
void releaseChildren(QWidget *owner, std::initializer_list<QObject *> sources = {});

} // namespace ui
