#pragma once
// How wide the columns of a printed table are: each as wide as what it
// prints (its caption and its widest cell), and when that is more than the
// page, the columns give up width in turn so that numbers and dates stay
// whole: the captions first (wrapped onto two lines), then free text (down
// to its caption), then free text down to a few letters and the numbers'
// captions to their cells (captions cut), and last everything alike (a
// number then painted smaller, never cut).
#include <QString>
#include <QStringList>
#include <vector>

class QFontMetricsF;

namespace report {

struct ColumnNeed {
    double content = 0;         // the widest cell, its padding included
    double caption = 0;         // the caption on one line, padding included
    double captionTwoLines = 0; // the caption's wider line when wrapped at its best blank
    bool text = true;           // free text, which may be cut; otherwise a number or date
};

// The widths of the columns for a body `body` wide; a text column goes no
// narrower than `textFloor` before the last step. Adds up to `body`: width
// left over goes to the text columns (to all when none is text).
std::vector<double> fitColumns(const std::vector<ColumnNeed> &needs, double body, double textFloor);

// Whether a printed text is a number, an amount or a date (digits with
// signs, blanks, separators and a percent sign): such a text is never cut.
bool looksNumeric(const QString &text);

// The font's widest digit: a number or date with it in place of each of
// its digits is the widest that number's or date's shape can print.
QChar widestDigit(const QFontMetricsF &metrics);
// The text with each digit replaced by `digit`.
QString withDigit(QString text, QChar digit);

// The caption's wider line when wrapped onto two lines at the blank that
// makes it narrowest (the whole caption when it has no blank).
double twoLineWidth(const QString &caption, const QFontMetricsF &metrics);

// The caption as at most `lines` lines of `width`: words wrapped at
// blanks, the last line cut with "…" when the rest does not fit.
QStringList captionLines(const QString &caption, const QFontMetricsF &metrics, double width, int lines);

} // namespace report
