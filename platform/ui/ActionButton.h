#pragma once
// A tool button that shows its command's text, for the short buttons beside
// a box ("..." for a chooser).
class QAction;
class QToolButton;
class QWidget;

namespace ui {

// A text-only tool button for `action`. A tool button takes its text from
// the action's icon text, and Qt derives that from the text with a trailing
// "..." and every "&" dropped, which leaves a "..." chooser blank: the icon
// text is set to the text as it stands.
QToolButton *actionTextButton(QAction *action, QWidget *parent);

} // namespace ui
