/*
 * Composes a caption from the cells of a font sheet into an off-screen picture and paints that
 * picture on the widget. Setters that affect the picture rebuild it at once, in the order cell
 * size, picture, widget size; paintEvent then only places it and cuts out the transparent colour.
 * The sheet and its character list may be set in either order, because no picture is made until
 * both give a usable cell size. The two timers change only the blink phase or the scroll offset
 * and ask for a repaint.
 */
#include "g_Label.h"

#include <QPainter>

TGLabel::TGLabel(QWidget *parent) : QWidget(parent)
{
    resize(25, 10);
    // Read once here; a later palette change does not alter the background, only setColor does.
    m_color = palette().color(QPalette::Window);
    m_blinkTimer.setInterval(200);
    m_scrollTimer.setInterval(200);
    connect(&m_blinkTimer, &QTimer::timeout, this, &TGLabel::BlinkStep);
    connect(&m_scrollTimer, &QTimer::timeout, this, &TGLabel::ScrollStep);
}

QColor TGLabel::transparentColor() const
{
    if (m_sheet.isNull())
        return {};
    return m_sheet.pixelColor(0, m_sheet.height() - 1);
}

QStringList TGLabel::captionLines(const QString &caption)
{
    QStringList lines;
    QString current;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        const QChar ch = caption.at(i);
        if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
            lines << current;
            current.clear();
            // CR LF and LF CR are one break.
            if (i + 1 < caption.size()) {
                const QChar next = caption.at(i + 1);
                // Only two different characters merge, so "a\r\n\nb" gives "a", "" and "b", and
                // "\n\n" stays two breaks. An empty caption gives one empty line, and a break at
                // the end adds an empty last line.
                if ((next == QLatin1Char('\r') || next == QLatin1Char('\n')) && next != ch)
                    ++i;
            }
        } else {
            current += ch;
        }
    }
    lines << current;
    return lines;
}

void TGLabel::setSheet(const QImage &sheet)
{
    m_sheet = sheet.convertToFormat(QImage::Format_ARGB32);
    CalcLetterMetrics();
    DrawInternalBitmap();
    update();
}

void TGLabel::setFontEqu(const QStringList &lines)
{
    m_fontEqu = lines;
    CalcLetterMetrics();
    DrawInternalBitmap();
    update();
}

void TGLabel::setCaption(const QString &caption)
{
    m_caption = caption;
    DrawInternalBitmap();
    update();
}

void TGLabel::setColor(const QColor &color)
{
    m_color = color;
    DrawInternalBitmap();
    update();
}

void TGLabel::setAlignment(Qt::Alignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    DrawInternalBitmap();
    update();
}

void TGLabel::setTransparent(bool on)
{
    if (on == m_transparent)
        return;
    m_transparent = on;
    setAttribute(Qt::WA_TranslucentBackground, on);
    DrawInternalBitmap();
    update();
}

void TGLabel::setAutoSize(bool on)
{
    if (on == m_autoSize)
        return;
    m_autoSize = on;
    AdjustBounds();
}

void TGLabel::setBlink(bool on)
{
    if (on == m_blink)
        return;
    m_blink = on;
    if (on) {
        m_blinkTimer.start();
    } else {
        m_blinkTimer.stop();
        // Stopping during the hidden half of a blink would otherwise leave the caption invisible.
        m_blinkPhase = false;
        update();
    }
}

void TGLabel::setScroll(bool on)
{
    if (on == m_scroll)
        return;
    m_scroll = on;
    if (on) {
        m_scrollTimer.start();
    } else {
        m_scrollTimer.stop();
        m_scrollOffset = 0;
        update();
    }
}

// The cell size is the sheet's size divided by the number of rows and by the longest row: a 160x32
// sheet with two rows of up to 16 characters has cells of 10x16. Division drops remainders, so
// spare pixels at the right and bottom belong to no cell. A size of 0 means that nothing can be
// drawn.
void TGLabel::CalcLetterMetrics()
{
    m_letterHeight = 0;
    m_letterWidth = 0;
    if (m_fontEqu.isEmpty() || m_sheet.isNull())
        return;
    m_letterHeight = m_sheet.height() / int(m_fontEqu.size());
    qsizetype longest = 0;
    for (const QString &line : m_fontEqu)
        longest = qMax(longest, line.size());
    if (longest > 0)
        m_letterWidth = m_sheet.width() / int(longest);
}

void TGLabel::DrawInternalBitmap()
{
    if (m_caption.isEmpty() || m_letterWidth == 0 || m_letterHeight == 0) {
        m_bitmap = QImage();
    } else {
        const QStringList lines = captionLines(m_caption);
        qsizetype longest = 0;
        for (const QString &line : lines)
            longest = qMax(longest, line.size());
        // One column wider than the longest line: with 10x16 cells "AB\nC" gives 30x32. The spare
        // column also keeps the width above zero when every line is empty.
        m_bitmap = QImage(int(longest + 1) * m_letterWidth, int(lines.size()) * m_letterHeight,
                          QImage::Format_ARGB32);
        m_bitmap.fill(m_transparent ? transparentColor() : m_color);
        for (int k = 0; k < lines.size(); ++k)
            DrawOneLine(m_bitmap, lines.at(k), k * m_letterHeight);
    }
    // A rebuilt picture starts its run from the left edge again.
    m_scrollOffset = 0;
    AdjustBounds();
}

// Places a line inside the picture by the alignment: in a picture 30 wide with cells of 10, "C"
// starts at 0, 20 (right) or 10 (centred). The first row that holds a character wins; a character
// in no row leaves its cell as background but still takes up its width.
void TGLabel::DrawOneLine(QImage &target, const QString &line, int y)
{
    const int lineWidth = int(line.size()) * m_letterWidth;
    int x = 0;
    if (m_alignment & Qt::AlignRight)
        x = target.width() - lineWidth;
    else if (m_alignment & Qt::AlignHCenter)
        x = (target.width() - lineWidth) / 2;
    QPainter painter(&target);
    // Cell pixels replace the background, alpha included, instead of being blended with it.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QChar ch : line) {
        for (int row = 0; row < m_fontEqu.size(); ++row) {
            const qsizetype column = m_fontEqu.at(row).indexOf(ch);
            if (column >= 0) {
                painter.drawImage(
                    QPoint(x, y), m_sheet,
                    QRect(int(column) * m_letterWidth, row * m_letterHeight, m_letterWidth, m_letterHeight));
                break;
            }
        }
        x += m_letterWidth;
    }
}

// Without a picture the width and height are 0, so an empty caption shrinks an auto-sized label to
// nothing. Turning auto size off keeps the current size.
void TGLabel::AdjustBounds()
{
    if (m_autoSize)
        resize(m_bitmap.width(), m_bitmap.height());
}

void TGLabel::BlinkStep()
{
    m_blinkPhase = !m_blinkPhase;
    update();
}

// Runs only while the picture is wider than the label, which auto size by itself prevents by
// making both equally wide. For a picture 100 wide and steps of 1 the offset goes from 0 down to
// -100, and the next step puts it at 100.
void TGLabel::ScrollStep()
{
    if (width() >= m_bitmap.width())
        return;
    m_scrollOffset -= m_scrollBy;
    if (m_scrollOffset < -m_bitmap.width())
        m_scrollOffset = m_bitmap.width(); // the text enters again from the right
    update();
}

void TGLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_transparent)
        painter.fillRect(rect(), m_color);
    if (m_blinkPhase || m_bitmap.isNull())
        return;
    int x = 0;
    // Scrolling overrides the alignment, because the offset is counted from the left edge.
    if (m_scroll || (m_alignment & Qt::AlignLeft) || !(m_alignment & (Qt::AlignRight | Qt::AlignHCenter)))
        x = m_scrollOffset;
    else if (m_alignment & Qt::AlignRight)
        x = width() - m_bitmap.width();
    else
        x = (width() - m_bitmap.width()) / 2;
    if (m_transparent) {
        // Leave out the sheet's transparent colour.
        QImage see = m_bitmap;
        const QRgb key = transparentColor().rgb();
        for (int yy = 0; yy < see.height(); ++yy) {
            // scanLine detaches the copy, so m_bitmap keeps its own pixels for the next paint.
            auto *line = reinterpret_cast<QRgb *>(see.scanLine(yy));
            // Alpha is forced to opaque on both sides, so only red, green and blue are compared.
            // The picture's background was filled with the same colour and disappears too.
            for (int xx = 0; xx < see.width(); ++xx)
                if ((line[xx] | 0xFF000000u) == (key | 0xFF000000u))
                    line[xx] = 0;
        }
        painter.drawImage(x, 0, see);
    } else {
        painter.drawImage(x, 0, m_bitmap);
    }
}
