#include "InputRefusal.h"

#include <QAbstractSpinBox>
#include <QColor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QToolTip>
#include <algorithm>

namespace ui {

namespace {

// A key that puts a character into the text, as opposed to one that erases,
// moves, commits or is a shortcut.
bool typesText(const QKeyEvent &key)
{
    return !key.text().isEmpty() && key.text().at(0).isPrint() &&
           !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// The reason shown last, for whoever asks what shows.
QPointer<QLabel> lastReason;

} // namespace

void clearRefusal(QWidget *box)
{
    if (!box)
        return;
    for (QObject *child : box->children()) {
        if (auto *refusal = dynamic_cast<InputRefusal *>(child); refusal && refusal->wasSeen())
            refusal->setRefused(false);
    }
}

void refuseTyping(QWidget *box, const QString &reason)
{
    if (!box)
        return;
    for (QObject *child : box->children()) {
        if (auto *refusal = dynamic_cast<InputRefusal *>(child))
            refusal->refuse(reason);
    }
}

void InputRefusal::refuse(const QString &reason)
{
    m_reasonOnce = reason;
    setRefused(true);
    m_reasonOnce.clear();
}

QWidget *InputRefusal::reasonShown()
{
    return lastReason && lastReason->isVisible() ? lastReason.data() : nullptr;
}

InputRefusal::~InputRefusal()
{
    hideReason();
}

void InputRefusal::hideReason()
{
    if (m_reason)
        m_reason->hide();
}

void InputRefusal::showReason(const QString &hint)
{
    // It looks like a tool tip, but it is a child of the box's window that
    // lets the mouse through: a tool tip under the box lay over the button
    // below (a dialog's "OK"), and the first click on that button only
    // closed the tip.
    QWidget *window = m_field.window();
    if (!m_reason || m_reason->parentWidget() != window) {
        delete m_reason;
        m_reason = new QLabel(window);
        m_reason->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_reason->setPalette(QToolTip::palette());
        m_reason->setFont(QToolTip::font());
        m_reason->setForegroundRole(QPalette::ToolTipText);
        m_reason->setBackgroundRole(QPalette::ToolTipBase);
        m_reason->setAutoFillBackground(true);
        m_reason->setFrameStyle(QFrame::Box | QFrame::Plain);
        m_reason->setMargin(2);
    }
    m_reason->setText(hint);
    m_reason->adjustSize();
    // Under the box, or over it where the window ends below; within the
    // window's width.
    const QPoint top = m_field.mapTo(window, QPoint(0, 0));
    int y = top.y() + m_field.height();
    if (y + m_reason->height() > window->height())
        y = std::max(0, top.y() - m_reason->height());
    const int x = std::max(0, std::min(top.x(), window->width() - m_reason->width()));
    m_reason->move(x, y);
    m_reason->raise();
    m_reason->show();
    lastReason = m_reason;
}

InputRefusal::InputRefusal(QAbstractSpinBox &box, QLineEdit &field, std::function<QString()> hint)
    : QObject(&box), m_box(box), m_field(field), m_hint(std::move(hint))
{
    connect(&field, &QLineEdit::inputRejected, this, [this] {
        m_holding = true;
        setRefused(true);
    });
    connect(&field, &QLineEdit::textEdited, this, [this] { setRefused(false); });
    // The box forwards the keys it gets to its field without the field's
    // filters, and a test may send them to the field itself: both are watched.
    box.installEventFilter(this);
    field.installEventFilter(this);
}

void InputRefusal::setRefused(bool refused)
{
    if (!refused)
        m_holding = false;
    if (!refused && !m_refused)
        return;
    const bool shown = m_refused;
    m_refused = refused;
    if (refused) {
        const QString hint = m_reasonOnce.isEmpty() ? m_hint() : m_reasonOnce;
        if (!shown)
            m_ownToolTip = m_box.toolTip();
        QPalette red = m_field.palette();
        red.setColor(QPalette::Base, QColor(255, 200, 200));
        m_field.setPalette(red);
        m_box.setToolTip(hint);
        // A key that does nothing must say why where the user looks, not only
        // when the mouse rests on the box.
        // Under a box that has the focus only: one refusing as the focus
        // leaves keeps its red and its hint, and its window may be closing.
        m_seen = m_field.isVisible() && (m_field.hasFocus() || m_box.hasFocus());
        if (m_seen)
            showReason(hint);
    } else {
        m_field.setPalette(QPalette());
        hideReason();
        m_box.setToolTip(m_ownToolTip);
    }
}

bool InputRefusal::eventFilter(QObject *watched, QEvent *event)
{
    Q_UNUSED(watched);
    switch (event->type()) {
    case QEvent::KeyPress:
        if (m_holding && typesText(*static_cast<QKeyEvent *>(event))) {
            setRefused(true); // the reason again, where the user looks
            return true;
        }
        m_holding = false;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::FocusIn:
        m_holding = false;
        break;
    case QEvent::FocusOut:
    case QEvent::Hide:
        // The reason stays the box's hint; under it, it goes with the focus.
        m_holding = false;
        hideReason();
        break;
    default:
        break;
    }
    return false;
}

} // namespace ui
