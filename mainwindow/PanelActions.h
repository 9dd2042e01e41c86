#pragma once
// Commands of the main window's panels (articles panel, projects tab): a
// named action with its caption, hint and theme icon, owned by `owner`.
#include <QAction>
#include <QIcon>
#include <QWidget>

inline QAction *panelAction(QObject *owner, const char *name, const QString &caption,
                            const QString &hint = QString(), const char *icon = nullptr)
{
    auto *action = new QAction(caption, owner);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(hint.isEmpty() ? caption : hint);
    if (icon)
        action->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
    if (auto *widget = qobject_cast<QWidget *>(owner))
        widget->addAction(action);
    return action;
}

inline QAction *panelSeparator(QObject *owner)
{
    auto *line = new QAction(owner);
    line->setSeparator(true);
    return line;
}
