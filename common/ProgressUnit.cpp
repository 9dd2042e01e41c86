/*
 * Shows a bar with a caption while a counted command runs. Each TPauseProgress constructor first
 * finishes the window's caption or button and then calls start(), which takes the wait cursor,
 * sets the range and shows the window. Positions are clamped by ProgressRules before they reach
 * the bar. ProgressWindow puts the same window behind a callback for code that should not know
 * about windows.
 */
#include "ProgressUnit.h"

#include "BusyCursor.h"
#include "PauseUnit.h"

#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TProgressFormUsers::TProgressFormUsers(QWidget *parent)
    : QWidget(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(defaultCaption());
    setFixedSize(330, 44);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(ProgressBar);
}

TPauseProgress::TPauseProgress(int maximum) : m_window(std::make_unique<TProgressFormUsers>())
{
    start(maximum);
}

TPauseProgress::TPauseProgress(int maximum, const QString &text)
    : m_window(std::make_unique<TProgressFormUsers>())
{
    SetCaption(text);
    start(maximum);
}

// `cancelled` is written without a null check and must stay alive as long as the window can be
// clicked. A click arrives only when the command lets events through, and the command has to read
// the flag itself to stop.
TPauseProgress::TPauseProgress(int maximum, std::atomic<bool> *cancelled)
    : m_window(std::make_unique<TProgressFormUsers>())
{
    auto *button = new QPushButton(QStringLiteral("Отмена"), m_window.get());
    button->setObjectName(QStringLiteral("btnCancel"));
    m_window->layout()->addWidget(button);
    m_window->layout()->setAlignment(button, Qt::AlignRight);
    m_window->setFixedSize(330, 80);
    m_window->btnCancel = button;
    m_window->setWindowModality(Qt::ApplicationModal);
    QObject::connect(button, &QPushButton::clicked, m_window.get(), [cancelled, button] {
        cancelled->store(true);
        button->setEnabled(false);
    });
    start(maximum);
}

void TPauseProgress::start(int maximum)
{
    m_cursorTicket = BusyCursor::acquire(Qt::WaitCursor);
    m_maximum = maximum;
    m_window->ProgressBar->setValue(0);
    // A maximum of 0 or less becomes the range 0 to 1, because Qt draws the range 0 to 0 as an
    // endless busy bar.
    m_window->ProgressBar->setRange(0, ProgressRules::barMaximum(maximum));
    m_window->ProgressBar->setValue(0);
    showBusyWindowNow(m_window.get());
}

TPauseProgress::~TPauseProgress()
{
    BusyCursor::release(m_cursorTicket);
    if (m_window)
        m_window->close();
}

void TPauseProgress::SetPosition(int position)
{
    // With a maximum of 200, position 250 gives 200 and -1 gives 0; with a maximum of 0, position
    // 3 gives 1.
    const int value = ProgressRules::barValue(position, m_maximum);
    if (value == m_window->ProgressBar->value())
        return;
    // The command keeps the event loop busy, and the bar paints itself at
    // once whenever the step shows (a pixel or its percent); painting it for
    // every row of a long import is wasted work.
    m_window->ProgressBar->setValue(value);
}

void TPauseProgress::SetCaption(const QString &text)
{
    m_window->setWindowTitle(text);
}

void TPauseProgress::Hide()
{
    BusyCursor::release(m_cursorTicket);
    m_cursorTicket = 0;
    m_window->hide();
}

// The returned function holds a pointer to this object, which must outlive it. The total of the
// first call sets the range; later totals are ignored.
ProgressReport ProgressWindow::report()
{
    return [this](int position, int total) {
        if (!m_progress)
            m_progress = std::make_unique<TPauseProgress>(total, m_caption);
        m_progress->SetPosition(position);
    };
}
