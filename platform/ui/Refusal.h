#pragma once
// A user action a rule will not carry out, with the box that says why. A
// rule throws it instead of opening the box itself, so rules run without a
// screen and tests read the text from the exception; the command that ran
// the rule catches it and shows it (show()), as it shows any other failure.
//
// It is a SilentAbort to the dataset layer: a save or delete it ends is
// rolled back and left as it was, with no save-error report of its own.
// Handlers that end a command quietly on a SilentAbort call
// showIfRefusal() there, so the one box still reaches the user.
#include "Dataset.h"
#include "UiPrompt.h"

#include <QByteArray>
#include <optional>

namespace ui {

class Refusal : public db::SilentAbort {
public:
    explicit Refusal(PromptRequest request);
    Refusal(PromptIcon icon, const QString &caption, const QString &text);

    const PromptRequest &request() const { return m_request; }
    QString text() const { return m_request.text; }
    const char *what() const noexcept override { return m_what.constData(); }

    // Shows the box (an OK box with the refusal's icon, caption and text).
    void show() const;

private:
    PromptRequest m_request;
    QByteArray m_what;
};

// Shows the refusal when the exception is one; answers whether it was.
bool showIfRefusal(const std::exception &error);
// Shows the refusal when there is one; answers whether there was.
bool showRefusal(const std::optional<Refusal> &refusal);

} // namespace ui
