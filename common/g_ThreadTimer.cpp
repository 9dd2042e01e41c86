/*
 * Re-arms a single-shot timer by hand: tick emits OnTimer, and only then does arm start the next
 * wait.
 */
#include "g_ThreadTimer.h"

#include <QtDebug>
#include <exception>

TGThreadTimer::TGThreadTimer(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TGThreadTimer::tick);
    arm();
}

void TGThreadTimer::arm()
{
    if (m_enabled)
        m_timer.start(m_interval);
}

void TGThreadTimer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled)
        arm();
    else
        m_timer.stop();
}

void TGThreadTimer::setInterval(int milliseconds)
{
    m_interval = qMax(0, milliseconds);
}

void TGThreadTimer::tick()
{
    try {
        Q_EMIT OnTimer(this);
    } catch (const std::exception &e) {
        // A failing handler must not stop the timer.
        qWarning("timer handler failed: %s", e.what());
    }
    // The handler may have called setEnabled(false); arm checks the flag, so the timer then stays
    // stopped.
    arm();
}
