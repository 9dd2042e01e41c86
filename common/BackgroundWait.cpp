/*
 * Runs a job behind a modal dialog. The text overload wraps its callable in a BackgroundJob; the
 * job overload takes the optional steps on the calling thread, then starts a worker and waits in a
 * nested event loop. The dialog turns a click into a signal that raises the caller's flag, and
 * progress travels back to the bar as queued calls.
 */
#include "BackgroundWait.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <memory>

TfmBackgroundWait::TfmBackgroundWait(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("fmBackgroundWait"));
    setWindowTitle(QApplication::applicationDisplayName());
    setWindowModality(Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(this);
    LabelTitle = new QLabel(this);
    LabelTitle->setMinimumWidth(300);
    layout->addWidget(LabelTitle);
    Progress = new QProgressBar(this);
    Progress->setRange(0, 0); // how long the other side takes is not known
    Progress->setTextVisible(false);
    layout->addWidget(Progress);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnCancel, &QPushButton::clicked, this, &TfmBackgroundWait::reject);
}

void TfmBackgroundWait::reject()
{
    // The disabled button doubles as the mark that a stop was already asked for, so a second close
    // emits nothing. QDialog::reject is not called, which keeps the window up until
    // runInBackground hides it.
    if (!btnCancel->isEnabled())
        return;
    btnCancel->setEnabled(false);
    LabelTitle->setText(QStringLiteral("Отмена..."));
    Q_EMIT cancelRequested();
}

void runInBackground(const QString &text, std::atomic<bool> &cancelled, const std::function<void()> &work)
{
    BackgroundJob job;
    job.text = text;
    job.work = [&work](const BackgroundProgress &) { work(); };
    runInBackground(job, cancelled);
}

namespace {

// The bar in whole percents: a report that does not move it is not posted.
class BarFollower {
public:
    explicit BarFollower(QProgressBar *bar) : m_bar(bar) {}
    void show(double fraction)
    {
        const int percent = std::clamp(int(fraction * 100.0), 0, 100);
        // The exchange is atomic because reports may come from the worker. Starting from -1, even
        // a first report of 0 is posted; 0.256 after 0.251 is 25 again and is dropped.
        if (m_shown.exchange(percent) == percent)
            return;
        QMetaObject::invokeMethod(
            m_bar,
            [bar = m_bar, percent] {
                // A fixed range ends the endless animation. The bar is the context of the queued
                // call, so calls still pending when it is destroyed are dropped.
                bar->setRange(0, 100);
                bar->setValue(percent);
            },
            Qt::QueuedConnection);
    }

private:
    QProgressBar *m_bar;
    std::atomic<int> m_shown{-1};
};

} // namespace

void runInBackground(const BackgroundJob &job, std::atomic<bool> &cancelled)
{
    TfmBackgroundWait window(QApplication::activeWindow());
    window.LabelTitle->setText(job.text);
    QObject::connect(&window, &TfmBackgroundWait::cancelRequested, [&cancelled] { cancelled = true; });
    BarFollower bar(window.Progress);
    const BackgroundProgress progress = [&bar](double fraction) { bar.show(fraction); };
    window.show();
    if (job.step) {
        double share = 0;
        // The flag is tested first, so no step is taken after a cancel.
        while (!cancelled && !job.step(share)) {
            progress(share);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        if (cancelled) {
            window.hide();
            return;
        }
        progress(share);
    }
    // An exception must not leave the thread function, so it is carried over and rethrown on the
    // calling thread.
    std::exception_ptr failure;
    std::unique_ptr<QThread> thread(QThread::create([&job, &progress, &failure] {
        try {
            job.work(progress);
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    // Emitted on the worker, delivered here: a finish before exec() still ends it.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    loop.exec();
    // The finished signal precedes the real end of the thread; waiting comes before the failure is
    // read and the locals used by the worker go away.
    thread->wait();
    window.hide();
    if (failure)
        std::rethrow_exception(failure);
}
