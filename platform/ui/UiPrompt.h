#pragma once
// The one way to show a message box. A command builds a request (icon,
// caption, text, buttons, default button) and gets the button the user chose.
//
// Who answers is a backend: by default a modal QMessageBox; tests install a
// ScriptedPrompt (ScriptedPrompt.h) that records every request and answers from
// a queue, so nothing ever blocks. Where no screen can show a box (the
// "offscreen" and "minimal" platforms) and no script is installed, the
// default backend does not block either: it reports the unanswered box on
// stderr and answers the default button.
#include <QFlags>
#include <QList>
#include <QString>

namespace ui {

enum class PromptIcon { None, Information, Warning, Error, Question };

enum class PromptButton {
    NoButton = 0x0,
    Ok = 0x1,
    Cancel = 0x2,
    Yes = 0x4,
    No = 0x8,
    Abort = 0x10,
    Retry = 0x20,
    Ignore = 0x40,
};
Q_DECLARE_FLAGS(PromptButtons, PromptButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(PromptButtons)

struct PromptRequest {
    PromptIcon icon = PromptIcon::None;
    QString caption;
    QString text;
    PromptButtons buttons = PromptButton::Ok;
    // The button that Enter presses; NoButton picks the first of Ok, Yes,
    // Retry, the first button shown otherwise.
    PromptButton defaultButton = PromptButton::NoButton;

    // The default button as the box shows it (never NoButton).
    PromptButton effectiveDefault() const;
    // The answer when the box is closed without a choice (Escape, the close
    // box): Cancel, else No, else Abort, else Ok, else the default.
    PromptButton escapeButton() const;
};

class PromptBackend {
public:
    virtual ~PromptBackend() = default;
    virtual PromptButton ask(const PromptRequest &request) = 0;
};

class UiPrompt {
public:
    // Shows the box and returns the button chosen.
    static PromptButton show(PromptIcon icon, const QString &caption, const QString &text,
                             PromptButtons buttons = PromptButton::Ok,
                             PromptButton defaultButton = PromptButton::NoButton);
    static PromptButton show(const PromptRequest &request);

    // Installs a backend (not owned) and returns the one it replaces;
    // nullptr goes back to the message-box backend.
    static PromptBackend *setBackend(PromptBackend *backend);
    static PromptBackend *backend();
};

} // namespace ui
