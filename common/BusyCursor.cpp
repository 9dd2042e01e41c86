/*
 * Keeps the live tickets in a list and brings Qt's override cursor into line with it after each
 * acquire and release. When the last ticket goes, the waiting idle steps are handed to the event
 * loop. The registry is shared by the whole program and has no lock, so calls must stay on one
 * thread.
 */
#include "BusyCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct Ticket {
    quint64 id;
    Qt::CursorShape shape;
};

struct Registry {
    std::vector<Ticket> live;
    // Starts at 1, which leaves 0 free to mean "no ticket".
    quint64 nextId = 1;
    bool overrideSet = false; // whether we pushed an override cursor
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> idleSteps;
};

Registry &registry()
{
    static Registry r;
    return r;
}

void runWhenIdle()
{
    Registry &r = registry();
    // Taking the list out empties the registry, so a step is posted once.
    auto steps = std::exchange(r.idleSteps, {});
    for (auto &[context, step] : steps) {
        if (context)
            QTimer::singleShot(0, context.data(), std::move(step));
    }
}

bool haveGui()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

void applyCursor()
{
    Registry &r = registry();
    // Without a GUI application the tickets are still counted, but no cursor is touched.
    if (!haveGui())
        return;
    if (r.live.empty()) {
        if (r.overrideSet) {
            QGuiApplication::restoreOverrideCursor();
            r.overrideSet = false;
        }
        return;
    }
    // The back is the newest ticket: with A then B live, releasing A keeps B's shape, and
    // releasing B returns to A's.
    const QCursor cursor(r.live.back().shape);
    if (r.overrideSet) {
        QGuiApplication::changeOverrideCursor(cursor);
    } else {
        QGuiApplication::setOverrideCursor(cursor);
        r.overrideSet = true;
    }
}

} // namespace

quint64 BusyCursor::acquire(Qt::CursorShape shape)
{
    Registry &r = registry();
    const quint64 id = r.nextId++;
    r.live.push_back({id, shape});
    applyCursor();
    return id;
}

void BusyCursor::release(quint64 ticket)
{
    if (ticket == 0)
        return;
    Registry &r = registry();
    const auto it =
        std::find_if(r.live.begin(), r.live.end(), [ticket](const Ticket &t) { return t.id == ticket; });
    if (it == r.live.end())
        return;
    r.live.erase(it);
    applyCursor();
    if (r.live.empty() && !r.idleSteps.empty())
        runWhenIdle();
}

void BusyCursor::whenIdle(QObject *context, std::function<void()> step)
{
    Registry &r = registry();
    r.idleSteps.emplace_back(context, std::move(step));
    if (r.live.empty())
        runWhenIdle();
}

bool BusyCursor::isBusy()
{
    return !registry().live.empty();
}

int BusyCursor::depth()
{
    return int(registry().live.size());
}
