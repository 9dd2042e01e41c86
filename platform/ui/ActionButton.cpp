/*
 * Builds a text-only button from an action, overwriting the icon text that the action's other
 * views share.
 */
#include "ActionButton.h"

#include <QAction>
#include <QToolButton>

namespace ui {

QToolButton *actionTextButton(QAction *action, QWidget *parent)
{
    action->setIconText(action->text());
    auto *button = new QToolButton(parent);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

} // namespace ui
