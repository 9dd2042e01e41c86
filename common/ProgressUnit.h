#pragma once
// The progress window of longer commands that count their items:
//
//     TPauseProgress progress(rows, QStringLiteral("Импорт данных..."));
//     for (int i = 0; i < rows; ++i) { ...; progress.SetPosition(i + 1); }
#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

class QProgressBar;
class QPushButton;

// The bar's value for a position against a maximum: positions above the
// maximum show a full bar, below 0 an empty one. A maximum of 0 or less has
// nothing to count: the bar is empty until a position above 0 fills it.
struct ProgressRules {
    static int barMaximum(int maximum) { return maximum > 0 ? maximum : 1; }
    static int barValue(int position, int maximum)
    {
        const int top = barMaximum(maximum);
        if (maximum <= 0)
            return position > 0 ? top : 0;
        return position < 0 ? 0 : (position > top ? top : position);
    }
};

// A small window with a caption and a bar, no close box.
class TProgressFormUsers : public QWidget {
    Q_OBJECT
public:
    explicit TProgressFormUsers(QWidget *parent = nullptr);
    static QString defaultCaption() { return QStringLiteral("Обработка данных"); }

    QProgressBar *ProgressBar;
    QPushButton *btnCancel = nullptr; // only where the command can stop
};

class TPauseProgress {
public:
    // Sets the wait cursor and shows the progress window at 0 of `maximum`,
    // captioned "Обработка данных".
    explicit TPauseProgress(int maximum);
    // The same with the given caption.
    TPauseProgress(int maximum, const QString &text);
    // With a button "Отмена" that sets `cancelled`: the window is modal
    // then, so while the command lets events through only it takes clicks.
    TPauseProgress(int maximum, std::atomic<bool> *cancelled);
    // Restores the cursor and closes the window.
    ~TPauseProgress();
    TPauseProgress(const TPauseProgress &) = delete;
    TPauseProgress &operator=(const TPauseProgress &) = delete;

    // Moves the bar; a position above the maximum shows a full bar.
    void SetPosition(int position);
    void SetCaption(const QString &text);
    // Restores the cursor and hides the window before a concluding message.
    void Hide();

    TProgressFormUsers *window() const { return m_window.get(); }

private:
    void start(int maximum);

    std::unique_ptr<TProgressFormUsers> m_window;
    quint64 m_cursorTicket = 0;
    int m_maximum = 0;
};

// How a long write in a lower layer says how far it is, without a window of
// its own: `position` of `total` items done (0 at the start).
using ProgressReport = std::function<void(int position, int total)>;

// The command's side of a ProgressReport: the progress window with the given
// caption appears at the first report and closes with this object.
//
//     ProgressWindow progress(QStringLiteral("Создание GUID..."));
//     dm.MakeMissingGuids(progress.report());
class ProgressWindow {
public:
    explicit ProgressWindow(const QString &caption) : m_caption(caption) {}
    ProgressWindow(const ProgressWindow &) = delete;
    ProgressWindow &operator=(const ProgressWindow &) = delete;

    ProgressReport report();

private:
    QString m_caption;
    std::unique_ptr<TPauseProgress> m_progress;
};
