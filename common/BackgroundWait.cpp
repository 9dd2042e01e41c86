#include "BackgroundWait.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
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
    if (!btnCancel->isEnabled())
        return;
    btnCancel->setEnabled(false);
    LabelTitle->setText(QStringLiteral("Отмена..."));
    Q_EMIT cancelRequested();
}

void runInBackground(const QString &text, std::atomic<bool> &cancelled, const std::function<void()> &work)
{
    std::exception_ptr failure;
    std::unique_ptr<QThread> thread(QThread::create([&work, &failure] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    TfmBackgroundWait window(QApplication::activeWindow());
    window.LabelTitle->setText(text);
    QObject::connect(&window, &TfmBackgroundWait::cancelRequested, [&cancelled] { cancelled = true; });
    QEventLoop loop;
    // Emitted on the worker, delivered here: a finish before exec() still ends it.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    window.show();
    loop.exec();
    thread->wait();
    window.hide();
    if (failure)
        std::rethrow_exception(failure);
}
