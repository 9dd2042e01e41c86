#pragma once
// Pictures the program paints itself, at any size, for what no icon theme
// has: the fifty coloured operation marks, letter badges ("₽", "VISA"),
// people for the client pictures and the small signs of the journal's mark
// columns. They are vector drawings, so both tool-bar sizes stay sharp.
#include <QColor>
#include <QIcon>
#include <QString>

namespace ui::painted {

enum class Shape {
    Ring,
    Disc,
    Square,
    Triangle,
    Diamond,
    Star,
    ArrowUp,
    ArrowDown,
    Plus,
    Minus,
    Check,
    Clock
};

QIcon shape(Shape shape, const QColor &colour);
// A rounded badge with a short text (one to four characters).
QIcon badge(const QString &text, const QColor &background, const QColor &foreground = Qt::white);
// One to three people side by side; `small` draws a child.
QIcon people(const QColor &colour, int count = 1, bool small = false);

// Operation mark n (0 to 50): 0 a grey ring, then ten colours in each of
// five shapes.
QIcon mark(int index);

} // namespace ui::painted
