#pragma once
// A wait that keeps the program alive: the work (a download that may hang on
// a network that never answers) runs on a thread of its own while the
// interface goes on painting, and a small window shows the text, a running
// bar and the button "Отмена". The window is modal, so no other command
// starts meanwhile.
//
//     std::atomic<bool> cancelled{false};
//     runInBackground(QStringLiteral("Соединение с сервером..."), cancelled,
//                     [&] { document = download.fetch(source, day); });
//
// The work must touch no window and no dataset: it only computes or fetches.
// "Отмена" (or closing the window) sets `cancelled`; the work checks it (a
// transfer through its progress check) and ends soon after. The call returns
// once the work has ended and rethrows what the work threw.
//
// A job that knows how far it is (a backup, a restore) gives its progress to
// the bar, and may begin with steps that must stay on the window's thread
// (a copy through the window's own connection), taken a few at a time with
// the window live between them:
//
//     BackgroundJob job;
//     job.text = QStringLiteral("Создание архива...");
//     job.step = [&](double &share) { share = copy.fraction() * 0.2; return copy.step(); };
//     job.work = [&](const BackgroundProgress &progress) { pack(progress, cancelled); };
//     runInBackground(job, cancelled);
//
// "Отмена" during the steps ends them there and the work does not start.
#include <QDialog>
#include <QString>
#include <atomic>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

class TfmBackgroundWait : public QDialog {
    Q_OBJECT
public:
    explicit TfmBackgroundWait(QWidget *parent = nullptr);

    QLabel *LabelTitle;
    QProgressBar *Progress;
    QPushButton *btnCancel;

Q_SIGNALS:
    void cancelRequested();

public Q_SLOTS:
    // Closing the window asks to stop; it closes when the work has ended.
    void reject() override;
};

void runInBackground(const QString &text, std::atomic<bool> &cancelled, const std::function<void()> &work);

// The work's progress, 0.0 to 1.0, from any thread: the bar follows it (it
// runs without an end until the first report).
using BackgroundProgress = std::function<void(double fraction)>;

struct BackgroundJob {
    QString text;
    // Optional: steps on the window's thread before the work; each answers
    // true once the steps are done and sets its share of the bar.
    std::function<bool(double &share)> step;
    std::function<void(const BackgroundProgress &progress)> work;
};

void runInBackground(const BackgroundJob &job, std::atomic<bool> &cancelled);
