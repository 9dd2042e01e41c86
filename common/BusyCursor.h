#pragma once
// One owner of the application's override cursor for every busy guard
// (TSaveCursor, TPause, TPauseProgress). Qt's override cursor is a stack:
// guards that each pushed and popped it would pop each other's entry when
// they end out of order, or twice after Hide() and the destructor. Here each
// guard holds a ticket; the override cursor is set once while any ticket is
// live, shows the shape of the newest live ticket, and is removed exactly when
// the last ticket is released, whatever the order.
//
// Use the guards rather than QGuiApplication::setOverrideCursor directly.
#include <QPointer>
#include <Qt>
#include <QtGlobal>
#include <functional>

class BusyCursor {
public:
    // Registers a busy scope with the given cursor shape; returns its ticket.
    static quint64 acquire(Qt::CursorShape shape = Qt::WaitCursor);
    // Ends the scope of the ticket. Releasing a ticket twice, or ticket 0, does nothing.
    static void release(quint64 ticket);
    // True while any guard holds the busy cursor; timers that would open a
    // window of their own (the reminder) wait until the command is done.
    static bool isBusy();
    static int depth();
    // Runs `step` from the event loop once no guard is live any more (at
    // once when none is), unless `context` is gone by then.
    static void whenIdle(QObject *context, std::function<void()> step);
};
