#pragma once
// The message box a prompt request shows on screen: caption, icon, text, its
// buttons in a fixed order, default and escape button; not yet shown.
#include "UiPrompt.h"

#include <memory>

class QMessageBox;
class QWidget;

namespace ui {

std::unique_ptr<QMessageBox> makeMessageBox(const PromptRequest &request, QWidget *parent);

} // namespace ui
