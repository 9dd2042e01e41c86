#pragma once
// How a typed-input box says that it refused the last key or text: its
// field turns light red and its hint says what it takes, until the next
// accepted key or value gives back its own look and hint.
#include <QColor>
#include <QLineEdit>
#include <QPalette>
#include <QString>

namespace ui {

inline void showInputRefusal(QWidget &box, QLineEdit &field, bool refused, const QString &hint,
                             QString &ownToolTip)
{
    if (refused) {
        ownToolTip = box.toolTip();
        QPalette red = field.palette();
        red.setColor(QPalette::Base, QColor(255, 200, 200));
        field.setPalette(red);
        box.setToolTip(hint);
    } else {
        field.setPalette(QPalette());
        box.setToolTip(ownToolTip);
    }
}

} // namespace ui
