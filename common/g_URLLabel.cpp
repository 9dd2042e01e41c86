/*
 * Picks the label's font from its hover and pressed flags and turns a left press and release into
 * Click. The mouse handlers change a flag first and then call AdjustFont, which reads both flags.
 * The font setters go the same way, so a new font shows at once if its state is the current one.
 */
#include "g_URLLabel.h"

#include "UrlOpener.h"

#include <QEnterEvent>
#include <QMouseEvent>

TGURLLabel::TGURLLabel(QWidget *parent) : QLabel(parent)
{
    init();
}

TGURLLabel::TGURLLabel(const QString &caption, QWidget *parent) : QLabel(caption, parent)
{
    init();
}

void TGURLLabel::init()
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    m_font = font();
    m_hoverFont = m_font;
    m_activeFont = m_font;
}

void TGURLLabel::setLabelFont(const QFont &font)
{
    m_font = font;
    AdjustFont();
}

void TGURLLabel::setHoverFont(const QFont &font)
{
    m_hoverFont = font;
    AdjustFont();
}

void TGURLLabel::setActiveFont(const QFont &font)
{
    m_activeFont = font;
    AdjustFont();
}

void TGURLLabel::setAutoSize(bool on)
{
    m_autoSize = on;
    AdjustFont();
}

void TGURLLabel::AdjustFont()
{
    // Pressed wins over hover, as the mouse is normally over the label while the button is down.
    const QFont &wanted = m_pressed ? m_activeFont : (m_hover ? m_hoverFont : m_font);
    // setFont delivers FontChange at once, so the flag has to be up during the call; it tells
    // changeEvent that the font does not come from outside.
    m_applyingFont = true;
    QLabel::setFont(wanted);
    m_applyingFont = false;
    updateGeometry();
    if (m_autoSize)
        adjustSize();
    update();
}

void TGURLLabel::changeEvent(QEvent *event)
{
    // A font set from outside (setFont, a parent's font) becomes the label's own Font.
    if (event->type() == QEvent::FontChange && !m_applyingFont && !m_hover && !m_pressed)
        m_font = font();
    QLabel::changeEvent(event);
}

void TGURLLabel::Click()
{
    Q_EMIT OnClick();
    if (!m_command.isEmpty())
        UrlOpener::open(m_command); // a refused or failed open is not reported
}

void TGURLLabel::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    AdjustFont();
    Q_EMIT OnMouseEnter();
    QLabel::enterEvent(event);
}

void TGURLLabel::leaveEvent(QEvent *event)
{
    m_hover = false;
    AdjustFont();
    Q_EMIT OnMouseLeave();
    QLabel::leaveEvent(event);
}

void TGURLLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        AdjustFont();
    }
    QLabel::mousePressEvent(event);
}

void TGURLLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // The pressed state is cleared before Click, so OnClick handlers find the label released. A
    // release outside the label only restores the font.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    AdjustFont();
    QLabel::mouseReleaseEvent(event);
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Click();
}
