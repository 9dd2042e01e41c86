#pragma once
// The buttons of a window that show neither a word nor a tool tip: an icon
// alone does not say what the button does, so every such button must name
// its command in its tool tip. Answers a description of each (its object
// name, else its parent's) for the failure message.
#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

inline QStringList silentButtons(const QWidget &window)
{
    QStringList silent;
    for (const QAbstractButton *button : window.findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(&window) || !button->text().trimmed().isEmpty() ||
            !button->toolTip().trimmed().isEmpty())
            continue;
        // The arrows that scroll a tab bar are Qt's own.
        if (button->inherits("QTabBar") ||
            (button->parentWidget() && button->parentWidget()->inherits("QTabBar")))
            continue;
        const QObject *named = button;
        while (named && named->objectName().isEmpty())
            named = named->parent();
        silent << (named ? named->objectName() : QStringLiteral("?")) + QLatin1Char('/') +
                      QString::fromLatin1(button->metaObject()->className());
    }
    return silent;
}
