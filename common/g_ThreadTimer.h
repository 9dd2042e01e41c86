#pragma once
// A repeating timer whose next wait starts only after the handler returns, so
// ticks come one interval plus the handler's running time apart. A new
// interval applies from the next wait; the running one keeps its time-out.
// Enabled false holds the ticks. Every tick runs on the interface thread (the
// program's own ticks all touch the interface), so no worker thread is used;
// Priority and UseSynchronize are kept as settings only.
#include <QObject>
#include <QThread>
#include <QTimer>

class TGThreadTimer : public QObject {
    Q_OBJECT
public:
    explicit TGThreadTimer(QObject *parent = nullptr);

    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int Interval() const { return m_interval; }
    void setInterval(int milliseconds);
    QThread::Priority Priority() const { return m_priority; }
    void setPriority(QThread::Priority priority) { m_priority = priority; }
    bool UseSynchronize() const { return m_useSynchronize; }
    void setUseSynchronize(bool on) { m_useSynchronize = on; }

    // The time-out of the wait now running (the interval it was armed with).
    int runningWait() const { return m_timer.interval(); }
    bool isWaiting() const { return m_timer.isActive(); }

Q_SIGNALS:
    void OnTimer(TGThreadTimer *sender);

private:
    void tick();
    void arm();

    QTimer m_timer;
    bool m_enabled = true;
    int m_interval = 1000;
    QThread::Priority m_priority = QThread::NormalPriority;
    bool m_useSynchronize = true;
};
