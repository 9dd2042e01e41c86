/*
 * Gives each kind of message its caption from the text table and its icon, and passes them to
 * ui::UiPrompt. Captions are looked up at each call, so a box opened after a language reload has
 * the new words. The questions all go through ask, while the refusals are just built and returned,
 * with nothing shown.
 */
#include "Messages.h"

#include "Languageconst.h"

namespace msg {

void error(const QString &text)
{
    ui::UiPrompt::show(PromptIcon::Error, tx::err_txt(), text);
}

void info(const QString &text)
{
    ui::UiPrompt::show(PromptIcon::Information, tx::inf_txt(), text);
}

void warning(const QString &text)
{
    ui::UiPrompt::show(PromptIcon::Warning, tx::wrn_txt(), text);
}

void forbidden(const QString &text)
{
    ui::UiPrompt::show(PromptIcon::Error, tx::wrn_stop_txt(), text);
}

ui::Refusal infoRefusal(const QString &text)
{
    return ui::Refusal(PromptIcon::Information, tx::inf_txt(), text);
}

ui::Refusal forbiddenRefusal(const QString &text)
{
    return ui::Refusal(PromptIcon::Error, tx::wrn_stop_txt(), text);
}

PromptButton yesNo(const QString &text, PromptButton defaultButton)
{
    return ask(tx::wrn_txt(), PromptIcon::Question, text, PromptButton::Yes | PromptButton::No,
               defaultButton);
}

PromptButton yesNoCancel(const QString &text, PromptButton defaultButton)
{
    return ask(tx::wrn_txt(), PromptIcon::Question, text,
               PromptButton::Yes | PromptButton::No | PromptButton::Cancel, defaultButton);
}

PromptButton okCancel(const QString &text, PromptButton defaultButton)
{
    return ask(tx::wrn_txt(), PromptIcon::Question, text, PromptButton::Ok | PromptButton::Cancel,
               defaultButton);
}

bool confirmed(const QString &text)
{
    // yesNo is called without a button, so Yes is the default one here; an answer other than Yes
    // counts as a refusal.
    return yesNo(text) == PromptButton::Yes;
}

PromptButton ask(const QString &caption, PromptIcon icon, const QString &text, PromptButtons buttons,
                 PromptButton defaultButton)
{
    // show takes the icon before the caption, the reverse of ask.
    return ui::UiPrompt::show(icon, caption, text, buttons, defaultButton);
}

} // namespace msg
