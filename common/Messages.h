#pragma once
// Message boxes with their captions from the interface text table. Every box
// goes through ui::UiPrompt, so tests answer them with a ui::ScriptedPrompt.
//
//     msg::error(tx::lg_ErrorPost());                        // caption err_txt
//     if (msg::yesNo(tx::lg_QConnectInet()) != ui::PromptButton::Yes) return;
#include "Refusal.h"
#include "UiPrompt.h"

#include <QString>

namespace msg {

using ui::PromptButton;
using ui::PromptButtons;
using ui::PromptIcon;

// Caption err_txt, error icon, OK.
void error(const QString &text);
// Caption inf_txt, information icon, OK.
void info(const QString &text);
// Caption wrn_txt, warning icon, OK.
void warning(const QString &text);
// Caption wrn_stop_txt (a refused action), error icon, OK.
void forbidden(const QString &text);

// The same boxes as refusals: a rule throws one instead of showing it, and
// the command that ran the rule shows it (ui::Refusal).
ui::Refusal infoRefusal(const QString &text);
ui::Refusal forbiddenRefusal(const QString &text);

// A question with the caption wrn_txt and the question icon.
PromptButton yesNo(const QString &text, PromptButton defaultButton = PromptButton::Yes);
PromptButton yesNoCancel(const QString &text, PromptButton defaultButton = PromptButton::Yes);
PromptButton okCancel(const QString &text, PromptButton defaultButton = PromptButton::Ok);
// True only when the user answers Yes.
bool confirmed(const QString &text);

// Any other combination; the caption is given as it stands (usually a text
// table entry, e.g. tx::lg_Close()).
PromptButton ask(const QString &caption, PromptIcon icon, const QString &text, PromptButtons buttons,
                 PromptButton defaultButton = PromptButton::NoButton);

} // namespace msg
