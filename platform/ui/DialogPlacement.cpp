/*
 * Catches Show events through one application-wide filter and, when a dialog's parent window is
 * hidden, moves the dialog over the nearest visible window further up its parents.
 */
#include "DialogPlacement.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>

namespace ui {

namespace {

class DialogCentring : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Runs before the dialog's own show handler, which then leaves a
        // dialog placed here where it is.
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *dialog = qobject_cast<QDialog *>(watched);
        // WA_Moved marks a position set explicitly, which is kept; a visible parent window is left
        // to Qt's own centring.
        if (!dialog || !dialog->isWindow() || dialog->testAttribute(Qt::WA_Moved) ||
            !dialog->parentWidget() || dialog->parentWidget()->window()->isVisible())
            return false;
        if (QWidget *owner = shownOwnerWindow(*dialog)) {
            QRect frame = dialog->frameGeometry();
            frame.moveCenter(owner->frameGeometry().center());
            // move() sets WA_Moved, which makes QDialog skip its own centring.
            dialog->move(frame.topLeft());
        }
        return false;
    }
};

} // namespace

void installDialogCentring(QCoreApplication &app)
{
    // Turns null when the application deletes its child filter, so a later application gets a new
    // one.
    static QPointer<DialogCentring> installed;
    if (installed)
        return;
    installed = new DialogCentring(&app);
    app.installEventFilter(installed);
}

QWidget *shownOwnerWindow(const QWidget &dialog)
{
    // Each step goes from a window to that window's own parent, passing over the widgets between.
    for (QWidget *parent = dialog.parentWidget(); parent; parent = parent->window()->parentWidget()) {
        if (parent->window()->isVisible())
            return parent->window();
    }
    return nullptr;
}

} // namespace ui
