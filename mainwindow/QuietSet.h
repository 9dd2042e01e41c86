#pragma once
// Values the main window sets from code must not start refreshes of their
// own: the widget's signals are held while `set` runs.
#include <QSignalBlocker>

template <typename W, typename F> void quietly(W *widget, F &&set)
{
    const QSignalBlocker block(widget);
    set();
}
