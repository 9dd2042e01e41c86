#pragma once
// The wait window of longer commands. A command holds a TPause for its
// duration:
//
//     TPause pause(tx::lg_LoadedData());
//     ... work ...                        // the window and the wait cursor go
//                                         // when the block ends, also on failure
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class QLabel;
class QFrame;

// A small 16-frame spinner (one frame every 166 ms).
class TPauseAnimation : public QWidget {
    Q_OBJECT
public:
    explicit TPauseAnimation(QWidget *parent = nullptr);
    int frame() const { return m_frame; }
    static constexpr int FrameCount = 16;
    static constexpr int FrameMs = 166;

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    int m_frame = 0;
    int m_timer = 0;
};

// The borderless, always-on-top wait window: a raised frame with a shadowed
// line of text and the spinner at the left.
class TfmPAUSE : public QWidget {
    Q_OBJECT
public:
    explicit TfmPAUSE(QWidget *parent = nullptr);
    static QString defaultText() { return QStringLiteral("Ждите... Обработка данных"); }

    QFrame *Bevel1;
    QLabel *LabelTitle;
    TPauseAnimation *AnimatedImage;
};

class TPause {
public:
    // Sets the wait cursor and shows the wait window with its own text.
    TPause();
    // The same with the given text.
    explicit TPause(const QString &text);
    // Restores the cursor and closes the window.
    ~TPause();
    TPause(const TPause &) = delete;
    TPause &operator=(const TPause &) = delete;

    void SetText(const QString &text);
    // Restores the cursor and hides the window before a concluding message;
    // the destructor then only frees the window.
    void Hide();

    TfmPAUSE *window() const { return m_window.get(); }

private:
    void showNow();

    std::unique_ptr<TfmPAUSE> m_window;
    quint64 m_cursorTicket = 0;
};

// Shows a top-level busy window at once, centred on the screen, without
// taking the focus or handling the user's input meanwhile.
void showBusyWindowNow(QWidget *window);
