#pragma once
// How a typed-input box says that it refused the last key or text: its
// field turns light red and the reason shows at once under it (and stays as
// the box's hint), until the next accepted key or value gives back its own
// look and hint.
#include <QColor>
#include <QLineEdit>
#include <QPalette>
#include <QString>
#include <QToolTip>

namespace ui {

// May be called again while refused, with a new reason.
inline void showInputRefusal(QWidget &box, QLineEdit &field, bool refused, const QString &hint,
                             QString &ownToolTip)
{
    const char *const mark = "inputRefused";
    const bool shown = box.property(mark).toBool();
    if (refused) {
        if (!shown)
            ownToolTip = box.toolTip();
        box.setProperty(mark, true);
        QPalette red = field.palette();
        red.setColor(QPalette::Base, QColor(255, 200, 200));
        field.setPalette(red);
        box.setToolTip(hint);
        // A key that does nothing must say why where the user looks, not only
        // when the mouse rests on the box.
        if (field.isVisible())
            QToolTip::showText(field.mapToGlobal(QPoint(0, field.height())), hint, &field);
    } else {
        box.setProperty(mark, false);
        field.setPalette(QPalette());
        if (shown && QToolTip::isVisible() && QToolTip::text() == box.toolTip())
            QToolTip::hideText();
        box.setToolTip(ownToolTip);
    }
}

} // namespace ui
