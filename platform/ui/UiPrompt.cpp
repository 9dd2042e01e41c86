/*
 * Turns a prompt request into an answer through whichever backend is installed, or a modal message
 * box when none is. Every show call ends in the backend's ask. The default backend builds the box
 * with makeMessageBox, runs it and maps the result back to a PromptButton. The request itself
 * works out its default and escape buttons, so the box and the answer given without a screen
 * follow the same rules.
 */
#include "UiPrompt.h"
#include "MessageBoxFactory.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <cstdio>

namespace ui {

namespace {

// Buttons are added, and a last-resort default is sought, in this order. A button left out here
// would never be shown.
constexpr PromptButton kOrder[] = {PromptButton::Ok,     PromptButton::Yes,   PromptButton::No,
                                   PromptButton::Cancel, PromptButton::Abort, PromptButton::Retry,
                                   PromptButton::Ignore};

QMessageBox::StandardButton toStandard(PromptButton button)
{
    switch (button) {
    case PromptButton::Ok:
        return QMessageBox::Ok;
    case PromptButton::Cancel:
        return QMessageBox::Cancel;
    case PromptButton::Yes:
        return QMessageBox::Yes;
    case PromptButton::No:
        return QMessageBox::No;
    case PromptButton::Abort:
        return QMessageBox::Abort;
    case PromptButton::Retry:
        return QMessageBox::Retry;
    case PromptButton::Ignore:
        return QMessageBox::Ignore;
    case PromptButton::NoButton:
        break;
    }
    return QMessageBox::NoButton;
}

QMessageBox::Icon toIcon(PromptIcon icon)
{
    switch (icon) {
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::Warning:
        return QMessageBox::Warning;
    case PromptIcon::Error:
        return QMessageBox::Critical;
    case PromptIcon::Question:
        return QMessageBox::Question;
    case PromptIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Widgets need a QApplication, so a plain core or GUI application, or none at all, counts as
// having no screen too.
bool screenless()
{
    const QString platform = QGuiApplication::platformName();
    return !qobject_cast<QApplication *>(QCoreApplication::instance()) ||
           platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

class MessageBoxBackend : public PromptBackend {
public:
    PromptButton ask(const PromptRequest &request) override
    {
        if (screenless()) {
            // Nobody could answer a modal box here; waiting would hang the run.
            std::fprintf(stderr, "UiPrompt: no prompt script, answering the default button: [%s] %s\n",
                         qPrintable(request.caption), qPrintable(request.text));
            return request.effectiveDefault();
        }
        const std::unique_ptr<QMessageBox> box = makeMessageBox(request, QApplication::activeWindow());
        const int result = box->exec();
        for (PromptButton button : kOrder) {
            if (result == toStandard(button))
                return button;
        }
        // Reached when the result matches no known button; it then counts as closing the box.
        return request.escapeButton();
    }
};

MessageBoxBackend &messageBoxBackend()
{
    static MessageBoxBackend instance;
    return instance;
}

// Returns a reference so that setBackend can assign through it; null stands for the message-box
// backend.
PromptBackend *&current()
{
    static PromptBackend *installed = nullptr;
    return installed;
}

} // namespace

std::unique_ptr<QMessageBox> makeMessageBox(const PromptRequest &request, QWidget *parent)
{
    auto box = std::make_unique<QMessageBox>(toIcon(request.icon), request.caption, request.text,
                                             QMessageBox::NoButton, parent);
    for (PromptButton button : kOrder) {
        if (request.buttons.testFlag(button))
            box->addButton(toStandard(button));
    }
    // An empty set still gets Ok, the same button that effectiveDefault and escapeButton fall back
    // to.
    if (box->buttons().isEmpty())
        box->addButton(QMessageBox::Ok);
    box->setDefaultButton(toStandard(request.effectiveDefault()));
    // Must follow the adding of buttons: button() finds only those already in the box.
    box->setEscapeButton(box->button(toStandard(request.escapeButton())));
    return box;
}

// A default that is not among the buttons is passed over: Yes and No with Cancel as default gives
// Yes. No with Abort has no preferred button, so kOrder decides and gives No.
PromptButton PromptRequest::effectiveDefault() const
{
    if (defaultButton != PromptButton::NoButton && buttons.testFlag(defaultButton))
        return defaultButton;
    for (PromptButton preferred : {PromptButton::Ok, PromptButton::Yes, PromptButton::Retry}) {
        if (buttons.testFlag(preferred))
            return preferred;
    }
    for (PromptButton button : kOrder) {
        if (buttons.testFlag(button))
            return button;
    }
    return PromptButton::Ok;
}

// May differ from the default: Abort, Retry and Ignore give Abort here but Retry as default.
PromptButton PromptRequest::escapeButton() const
{
    for (PromptButton button :
         {PromptButton::Cancel, PromptButton::No, PromptButton::Abort, PromptButton::Ok}) {
        if (buttons.testFlag(button))
            return button;
    }
    return effectiveDefault();
}

PromptButton UiPrompt::show(PromptIcon icon, const QString &caption, const QString &text,
                            PromptButtons buttons, PromptButton defaultButton)
{
    return show(PromptRequest{icon, caption, text, buttons, defaultButton});
}

PromptButton UiPrompt::show(const PromptRequest &request)
{
    return backend()->ask(request);
}

// Returns null when none was installed, so passing the result back later restores the earlier
// state. The backend must outlive its installation.
PromptBackend *UiPrompt::setBackend(PromptBackend *backend)
{
    PromptBackend *previous = current();
    current() = backend;
    return previous;
}

PromptBackend *UiPrompt::backend()
{
    return current() ? current() : &messageBoxBackend();
}

} // namespace ui
