/*
 * Works out column widths for a printed table and the texts that go into them. fitColumns starts
 * from the width each column wants and, while the sum is too wide, goes through three steps:
 * floorAt sets how far each column may shrink and capTo shrinks the widest ones. It then scales
 * the result to fill the body exactly. The other functions measure and wrap captions and recognise
 * and widen numbers, with widths taken from the font metrics they are given.
 */
#include "ColumnWidths.h"

#include <QFontMetricsF>
#include <algorithm>

namespace report {

namespace {

// Narrows the columns, the widest first, to one cap, none below its floor,
// so that they add up to `body`; where even the floors are wider, each
// column comes to its floor. Answers whether they fit.
bool capTo(std::vector<double> &widths, const std::vector<double> &floors, double body)
{
    const size_t n = widths.size();
    // The table's width if each column were cut to `cap`. A floor above the present width counts
    // as that width, so no column ever grows here. Widths 100, 60, 20 with floors of 30 and a cap
    // of 70 give 70 + 60 + 20 = 150.
    const auto total = [&](double cap) {
        double sum = 0;
        for (size_t c = 0; c < n; ++c)
            sum += std::max(std::min(floors[c], widths[c]), std::min(widths[c], cap));
        return sum;
    };
    const double widest = n ? *std::max_element(widths.begin(), widths.end()) : 0;
    if (total(widest) <= body)
        return true;
    double low = 0, high = widest;
    // A cap of 0 leaves just the floors; if those are too wide, no cap can help.
    if (total(low) > body) {
        for (size_t c = 0; c < n; ++c)
            widths[c] = std::min(floors[c], widths[c]);
        return false;
    }
    // Halves the range 60 times, far below any visible difference. The total at `low` always fits
    // and the total at `high` never does, so using `low` afterwards cannot exceed the body.
    for (int i = 0; i < 60; ++i) {
        const double middle = (low + high) / 2;
        (total(middle) > body ? high : low) = middle;
    }
    for (size_t c = 0; c < n; ++c)
        widths[c] = std::max(std::min(floors[c], widths[c]), std::min(widths[c], low));
    return true;
}

// What a column keeps at each step of giving up width: first every
// caption wraps onto two lines, then free text narrows to its caption, then
// to a few letters while numbers keep only their cells' width.
double floorAt(int step, const ColumnNeed &need, double want, double textFloor)
{
    // Example with content 200, caption 90, two-line caption 50 and a text floor of 20: a text
    // column may shrink to 200, then 50, then 20. A number with content 40 and the same caption
    // goes to 50, 50, 40.
    const double wrapped = std::max(need.content, need.captionTwoLines);
    if (step == 0)
        return std::min(want, wrapped);
    if (need.text)
        return step == 1 ? std::min(want, std::max(need.captionTwoLines, textFloor))
                         : std::min(want, textFloor);
    return step == 1 ? std::min(want, wrapped) : need.content;
}

} // namespace

std::vector<double> fitColumns(const std::vector<ColumnNeed> &needs, double body, double textFloor)
{
    const size_t n = needs.size();
    std::vector<double> widths(n), wants(n), floors(n);
    for (size_t c = 0; c < n; ++c)
        widths[c] = wants[c] = std::max(needs[c].content, needs[c].caption);
    bool fits = false;
    // Widths carry over from step to step: a failed capTo leaves them at its floors, and the next
    // step narrows from there.
    for (int step = 0; step < 3 && !fits; ++step) {
        for (size_t c = 0; c < n; ++c)
            floors[c] = floorAt(step, needs[c], wants[c], textFloor);
        fits = capTo(widths, floors, body);
    }
    double sum = 0, texts = 0;
    for (size_t c = 0; c < n; ++c) {
        sum += widths[c];
        texts += needs[c].text ? widths[c] : 0;
    }
    // With no width to scale by, the columns share the body equally, which also avoids dividing by
    // zero.
    if (sum <= 0)
        return std::vector<double>(n, n ? body / double(n) : 0);
    // Too wide still: all alike. Room to spare: the texts take it.
    const bool toTexts = sum < body && texts > 0;
    const double base = toTexts ? texts : sum;
    // Spreads the difference in proportion to width. If the sum is 200 and the body 100, each
    // column is halved; if the sum is 80 and one text column is 40 wide, that column takes all 20
    // left over.
    for (size_t c = 0; c < n; ++c) {
        if (!toTexts || needs[c].text)
            widths[c] += (body - sum) * widths[c] / base;
    }
    return widths;
}

// At least one digit is required: "1 234,50 %" is numeric, while "-", an empty text and "12 kg"
// are not.
bool looksNumeric(const QString &text)
{
    bool digit = false;
    for (const QChar c : text) {
        if (c.isDigit()) {
            digit = true;
            continue;
        }
        switch (c.unicode()) {
        case u' ':
        // The two no-break spaces occur between groups of digits, and U+2212 below is the
        // typographic minus sign.
        case u'\u00a0':
        case u'\u202f':
        case u'.':
        case u',':
        case u':':
        case u'/':
        case u'-':
        case u'+':
        case u'\u2212':
        case u'%':
            continue;
        default:
            return false;
        }
    }
    return digit;
}

QChar widestDigit(const QFontMetricsF &metrics)
{
    QChar widest = u'0';
    double width = 0;
    for (char16_t d = u'0'; d <= u'9'; ++d) {
        const double w = metrics.horizontalAdvance(QChar(d));
        // A strict comparison, so '0' stays the answer in fonts whose digits are all equally wide.
        if (w > width) {
            width = w;
            widest = QChar(d);
        }
    }
    return widest;
}

QString withDigit(QString text, QChar digit)
{
    for (QChar &c : text) {
        if (c >= u'0' && c <= u'9')
            c = digit;
    }
    return text;
}

double twoLineWidth(const QString &caption, const QFontMetricsF &metrics)
{
    double best = metrics.horizontalAdvance(caption);
    // Tries each blank as the break and keeps the one whose wider half is narrowest. "Date of
    // issue" is measured as "Date" / "of issue" and as "Date of" / "issue".
    for (qsizetype at = caption.indexOf(u' '); at >= 0; at = caption.indexOf(u' ', at + 1)) {
        const double wider = std::max(metrics.horizontalAdvance(caption.left(at).trimmed()),
                                      metrics.horizontalAdvance(caption.mid(at + 1).trimmed()));
        best = std::min(best, wider);
    }
    return best;
}

QStringList captionLines(const QString &caption, const QFontMetricsF &metrics, double width, int lines)
{
    const QStringList words = caption.simplified().split(u' ', Qt::SkipEmptyParts);
    // Ends the recursion: the last allowed line, a single word, or a text that fits is returned as
    // one line, cut if necessary.
    if (lines <= 1 || words.size() < 2 || metrics.horizontalAdvance(caption) <= width)
        return {metrics.elidedText(caption, Qt::ElideRight, width)};
    QString first = words.first();
    qsizetype used = 1;
    // Takes as many words as fit. The first is taken regardless, so each call uses up at least one
    // word; if that word is too wide it is cut below.
    while (used < words.size() && metrics.horizontalAdvance(first + u' ' + words.at(used)) <= width)
        first += u' ' + words.at(used++);
    const QStringList head = {metrics.elidedText(first, Qt::ElideRight, width)};
    if (used == words.size())
        return head;
    return head + captionLines(words.mid(used).join(u' '), metrics, width, lines - 1);
}

} // namespace report
