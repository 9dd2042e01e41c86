#pragma once
// A money figure in a read-only box never loses a digit or its sign: a box
// narrower than its text scrolls it and shows "9 999 999 999,00" for
// "-99 999 999 999,00" without a hint.
class QLineEdit;
class QString;

namespace ui {

// Puts `text` into `box`, widened (through its minimum width, which the
// layout honours) to show the whole figure; the box never becomes narrower
// than it was made. The whole figure is also the box's tool tip.
void showFigure(QLineEdit *box, const QString &text);

} // namespace ui
