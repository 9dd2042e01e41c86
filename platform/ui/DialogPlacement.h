#pragma once
// Dialogs open centred on the window they belong to. Qt centres a dialog on
// its parent's window; a dialog asked for by another dialog that is not on
// screen yet (the article chooser that "Новая позиция" opens before the
// position dialog appears) would be centred on that hidden window, which
// still sits at the screen's top-left corner. The application-wide filter
// centres such a dialog on the nearest shown window up its chain of parents.
class QCoreApplication;
class QWidget;

namespace ui {

// Installs the filter once; later calls do nothing.
void installDialogCentring(QCoreApplication &app);
// The shown window a dialog is centred on: its parent's window when shown,
// else the first shown window further up; null when none is shown.
QWidget *shownOwnerWindow(const QWidget &dialog);

} // namespace ui
