/*
 * Swaps itself in as UiPrompt's backend and answers boxes in the order their answers were queued.
 */
#include "ScriptedPrompt.h"

#include <QtDebug>

namespace ui {

ScriptedPrompt::ScriptedPrompt() : m_previous(UiPrompt::setBackend(this)) {}

ScriptedPrompt::~ScriptedPrompt()
{
    // Puts back the backend found at construction, so nested instances must end in reverse order.
    UiPrompt::setBackend(m_previous);
}

ScriptedPrompt &ScriptedPrompt::answer(PromptButton button)
{
    m_answers.append(button);
    return *this;
}

PromptButton ScriptedPrompt::ask(const PromptRequest &request)
{
    // Recorded before answering, so unscripted requests are listed too.
    m_requests.append(request);
    if (!m_answers.isEmpty())
        return m_answers.takeFirst();
    ++m_unscripted;
    qWarning("ScriptedPrompt: unscripted box, answering its default button: [%s] %s",
             qPrintable(request.caption), qPrintable(request.text));
    return request.effectiveDefault();
}

void ScriptedPrompt::clear()
{
    m_answers.clear();
    m_requests.clear();
    m_unscripted = 0;
}

} // namespace ui
