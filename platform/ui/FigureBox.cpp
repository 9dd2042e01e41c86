#include "FigureBox.h"

#include <QLineEdit>
#include <QStyle>

#include <algorithm>

namespace ui {

namespace {

const char *const DesignedWidth = "figureBoxDesignedWidth";

} // namespace

void showFigure(QLineEdit *box, const QString &text)
{
    if (!box)
        return;
    QVariant designed = box->property(DesignedWidth);
    if (!designed.isValid()) {
        designed = box->minimumWidth();
        box->setProperty(DesignedWidth, designed);
    }
    // The text's advance, the line edit's own 2-pixel margins on each side,
    // the text and contents margins and the frame, with a little to spare
    // for a style sheet's border.
    const QMargins textMargins = box->textMargins();
    const QMargins contents = box->contentsMargins();
    const int frame = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box);
    const int needed = box->fontMetrics().horizontalAdvance(text) + 4 + textMargins.left() +
                       textMargins.right() + contents.left() + contents.right() + 2 * frame + 6;
    box->setMinimumWidth(std::max(designed.toInt(), needed));
    box->setText(text);
    box->setCursorPosition(0);
    box->setToolTip(text);
}

} // namespace ui
