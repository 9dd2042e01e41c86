#pragma once
// A prompt backend for tests: installs itself for its lifetime, records every
// request and answers from a queue of scripted buttons. A request that finds
// the queue empty is answered with its default button and counted as
// unscripted, and a warning names it, so a test sees a box it did not expect.
#include "UiPrompt.h"

#include <QList>

namespace ui {

class ScriptedPrompt : public PromptBackend {
public:
    ScriptedPrompt();
    ~ScriptedPrompt() override;
    ScriptedPrompt(const ScriptedPrompt &) = delete;
    ScriptedPrompt &operator=(const ScriptedPrompt &) = delete;

    // Queues the answer to the next request.
    ScriptedPrompt &answer(PromptButton button);

    PromptButton ask(const PromptRequest &request) override;

    const QList<PromptRequest> &requests() const { return m_requests; }
    const PromptRequest &last() const { return m_requests.constLast(); }
    int count() const { return int(m_requests.size()); }
    int unscripted() const { return m_unscripted; }
    int pendingAnswers() const { return int(m_answers.size()); }
    void clear();

private:
    PromptBackend *m_previous = nullptr;
    QList<PromptButton> m_answers;
    QList<PromptRequest> m_requests;
    int m_unscripted = 0;
};

} // namespace ui
