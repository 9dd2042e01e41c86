/*
 * Turns a prompt request into an exception and shows it through UiPrompt, with OK as its only
 * button.
 */
#include "Refusal.h"

namespace ui {

// m_what is filled from the member because the parameter has been moved from; keeping the bytes
// lets what() return a lasting pointer.
Refusal::Refusal(PromptRequest request) : m_request(std::move(request)), m_what(m_request.text.toUtf8())
{
    m_request.buttons = PromptButton::Ok;
}

Refusal::Refusal(PromptIcon icon, const QString &caption, const QString &text)
    : Refusal(PromptRequest{icon, caption, text, PromptButton::Ok, PromptButton::NoButton})
{
}

void Refusal::show() const
{
    UiPrompt::show(m_request);
}

bool showIfRefusal(const std::exception &error)
{
    const auto *refusal = dynamic_cast<const Refusal *>(&error);
    if (refusal)
        refusal->show();
    return refusal != nullptr;
}

bool showRefusal(const std::optional<Refusal> &refusal)
{
    if (refusal)
        refusal->show();
    return refusal.has_value();
}

} // namespace ui
