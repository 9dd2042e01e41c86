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
