#include "InputRefusal.h"

#include <QAbstractSpinBox>
#include <QColor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QToolTip>

namespace ui {

namespace {

// A key that puts a character into the text, as opposed to one that erases,
// moves, commits or is a shortcut.
bool typesText(const QKeyEvent &key)
{
    return !key.text().isEmpty() && key.text().at(0).isPrint() &&
           !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

} // namespace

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
        const QString hint = m_hint();
        if (!shown)
            m_ownToolTip = m_box.toolTip();
        QPalette red = m_field.palette();
        red.setColor(QPalette::Base, QColor(255, 200, 200));
        m_field.setPalette(red);
        m_box.setToolTip(hint);
        // A key that does nothing must say why where the user looks, not only
        // when the mouse rests on the box.
        if (m_field.isVisible())
            QToolTip::showText(m_field.mapToGlobal(QPoint(0, m_field.height())), hint, &m_field);
    } else {
        m_field.setPalette(QPalette());
        if (QToolTip::isVisible() && QToolTip::text() == m_box.toolTip())
            QToolTip::hideText();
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
    case QEvent::FocusOut:
        m_holding = false;
        break;
    default:
        break;
    }
    return false;
}

} // namespace ui
