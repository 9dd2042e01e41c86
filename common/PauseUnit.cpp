/*
 * Shows a small wait window and ties it and the wait cursor to the lifetime of a TPause object.
 * The constructor takes a cursor ticket, puts the text in place and forces the window onto the
 * screen, since the work that follows may keep the event loop from running. The destructor gives
 * the ticket back and closes the window. The spinner steps on timer events, so it turns only while
 * events are handled.
 */
#include "PauseUnit.h"

#include "BusyCursor.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>
#include <cmath>

TPauseAnimation::TPauseAnimation(QWidget *parent) : QWidget(parent)
{
    setFixedSize(32, 32);
    m_timer = startTimer(FrameMs);
}

void TPauseAnimation::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer)
        return QWidget::timerEvent(event);
    m_frame = (m_frame + 1) % FrameCount;
    update();
}

void TPauseAnimation::paintEvent(QPaintEvent *)
{
    // An hourglass-like ring of sixteen dots; the lit dot runs round.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    // In the 32-pixel square this gives 16 - 4 = 12, so a dot of radius 2.5 reaches 14.5 from the
    // centre and is not cut off at the edge.
    const double radius = qMin(width(), height()) / 2.0 - 4.0;
    for (int i = 0; i < FrameCount; ++i) {
        const double angle = 2.0 * M_PI * i / FrameCount;
        // Sine for x and minus cosine for y put dot 0 at the top and number the dots clockwise.
        const QPointF at(centre.x() + radius * std::sin(angle), centre.y() - radius * std::cos(angle));
        // Steps since dot i was lit; adding FrameCount keeps the sum from going negative. With
        // m_frame 2 and i 15 it is (2 - 15 + 16) % 16 = 3, so alpha is 255 - 42 = 213; the oldest
        // dot, age 15, still has 45.
        const int age = (m_frame - i + FrameCount) % FrameCount;
        QColor colour = palette().color(QPalette::Highlight);
        colour.setAlpha(255 - age * 14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(at, 2.5, 2.5);
    }
}

TfmPAUSE::TfmPAUSE(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(288, 45);
    setCursor(Qt::WaitCursor);

    Bevel1 = new QFrame(this);
    Bevel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Bevel1->setLineWidth(2);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(Bevel1);

    auto *inner = new QHBoxLayout(Bevel1);
    inner->setContentsMargins(8, 4, 8, 4);
    AnimatedImage = new TPauseAnimation(Bevel1);
    inner->addWidget(AnimatedImage);

    LabelTitle = new QLabel(defaultText(), Bevel1);
    LabelTitle->setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(18);
    LabelTitle->setFont(font);
    auto *shadow = new QGraphicsDropShadowEffect(LabelTitle);
    shadow->setOffset(1.5, 1.5);
    shadow->setBlurRadius(0);
    shadow->setColor(QColor(0, 0, 0, 110));
    LabelTitle->setGraphicsEffect(shadow);
    inner->addWidget(LabelTitle, 1);
}

void showBusyWindowNow(QWidget *window)
{
    if (QScreen *screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    window->show();
    // The window must be on the screen before the command blocks the event
    // loop; user input stays queued so that nothing else starts meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    window->repaint();
}

TPause::TPause() : m_window(std::make_unique<TfmPAUSE>())
{
    m_cursorTicket = BusyCursor::acquire(Qt::WaitCursor);
    showNow();
}

TPause::TPause(const QString &text) : m_window(std::make_unique<TfmPAUSE>())
{
    m_cursorTicket = BusyCursor::acquire(Qt::WaitCursor);
    // Set before the window is shown, so that its first paint already has this text.
    SetText(text);
    showNow();
}

TPause::~TPause()
{
    BusyCursor::release(m_cursorTicket);
    if (m_window)
        m_window->close();
}

void TPause::SetText(const QString &text)
{
    m_window->LabelTitle->setText(text);
    // setText only schedules a paint, which would wait for the event loop the command is holding
    // up.
    if (m_window->isVisible())
        m_window->LabelTitle->repaint();
}

void TPause::Hide()
{
    BusyCursor::release(m_cursorTicket);
    // With the ticket cleared, the destructor does not hand the same one back twice.
    m_cursorTicket = 0;
    m_window->hide();
}

void TPause::showNow()
{
    showBusyWindowNow(m_window.get());
}
