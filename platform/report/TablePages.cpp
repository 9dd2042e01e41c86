/*
 * Turns rows served on demand into painted pages. The layout has to come before any painting: it
 * scales the pixel size and font to the device, sizes the columns from sampled rows or given
 * weights, and works out heights and page counts. The sampled texts are kept from one layout to
 * the next, while edges, heights and capacities are worked out anew. Painting only reads these
 * members: a page fetches its own rows and passes them down to the row and cell painters, with the
 * heading and trailer drawn around them. Positions are in device dots from the body's top left
 * corner.
 */
#include "TablePages.h"

#include "ColumnWidths.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QSet>
#include <QTextDocument>
#include <cmath>

namespace report {

namespace {

const QColor ruleColor(0x80, 0x80, 0x80);
const QColor headerShade(0xd9, 0xd9, 0xd9);
const QColor groupShade(0xe4, 0xe4, 0xe4);

// A document laid out at the body's width in the device's resolution;
// answers its height.
double layDocument(QTextDocument &document, QPaintDevice *device, double width)
{
    // Without the device the layout would measure its fonts for the screen, and the height would
    // not fit the device's dots.
    document.documentLayout()->setPaintDevice(device);
    document.setTextWidth(width);
    // The same width on another device would keep the old measures.
    document.markContentsDirty(0, document.characterCount());
    return document.size().height();
}

void drawDocument(QPainter &painter, const QTextDocument &document, const QRectF &clip)
{
    QAbstractTextDocumentLayout::PaintContext context;
    // The clip lets the layout skip blocks outside it; it does not cut what is drawn. The
    // palette's text colour is set because the default one follows the desktop and may be light.
    context.clip = clip;
    context.palette.setColor(QPalette::Text, Qt::black);
    document.documentLayout()->draw(&painter, context);
}

QString oneLine(QString text)
{
    for (QChar &c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    return text;
}

} // namespace

TablePages::TablePages(QList<TableColumn> columns, std::shared_ptr<const TableRows> rows)
    : m_columns(std::move(columns)), m_rows(std::move(rows))
{
    m_font.setPointSizeF(8);
}

TablePages::~TablePages() = default;

void TablePages::setHeading(std::unique_ptr<QTextDocument> heading)
{
    m_heading = std::move(heading);
}

void TablePages::setTrailer(std::unique_ptr<QTextDocument> trailer)
{
    m_trailer = std::move(trailer);
}

void TablePages::sampleColumns()
{
    // The samples hold texts and CSS pixels, nothing measured, so they serve a later layout on any
    // device. It also means that rows or a widths setting changed after the first layout are not
    // sampled again.
    if (m_sampled)
        return;
    m_sampled = true;
    const int columns = int(m_columns.size());
    m_samples.assign(size_t(columns), {});
    m_text.assign(size_t(columns), true);
    const bool told = std::all_of(m_columns.begin(), m_columns.end(),
                                  [](const TableColumn &column) { return column.text.has_value(); });
    if (m_widthsGiven && told) {
        // Nothing to measure: no row is read.
        for (int c = 0; c < columns; ++c)
            m_text[size_t(c)] = *m_columns.at(c).text;
        return;
    }
    std::vector<QSet<QString>> seen(static_cast<size_t>(columns));
    std::vector<bool> right(size_t(columns), false);
    std::vector<int> numbers(size_t(columns), 0), texts(size_t(columns), 0);
    const int count = m_rows ? m_rows->count() : 0;
    // Jumps from the first block of rows to the last one: of 250 rows it reads 0 to 99 and then
    // 150 to 249. Up to 200 rows are all read, since the two blocks would meet or overlap.
    for (int i = 0; i < count;
         i = (i + 1 == SampleRows && count > 2 * SampleRows) ? count - SampleRows : i + 1) {
        const TableRow row = m_rows->row(i);
        if (row.group)
            continue;
        // Here c is the column and at the cell; they part after a span. A first cell of span 3
        // puts the second cell in column 3.
        for (int c = 0, at = 0; at < row.cells.size() && c < columns;
             c += std::max(1, row.cells.at(at++).span)) {
            const TableCell &cell = row.cells.at(at);
            // The width of a spanning cell cannot be put down to one column, so it has no say in
            // the sizes.
            if (cell.span > 1)
                continue;
            const size_t k = size_t(c);
            // One right-aligned cell in the sample is enough to mark the column. Empty cells count
            // neither as numbers nor as texts.
            right[k] = right[k] || (cell.align & Qt::AlignRight);
            const bool numeric = looksNumeric(cell.text);
            if (!cell.text.isEmpty())
                ++(numeric ? numbers : texts)[k];
            // Numbers and dates of one shape are measured once, with the
            // widest digits.
            const SampledCell sampled{numeric ? withDigit(cell.text, u'0') : oneLine(cell.text), numeric,
                                      cell.bold, !cell.picture.isNull(),
                                      c == 0 && row.indent > 0 ? 4.0 + 12 * row.indent : 2.0};
            // The same text in the same letter at the same indent measures
            // the same.
            const QString key =
                QChar(char16_t(sampled.bold + 2 * sampled.picture + 4 * row.indent)) + sampled.text;
            // The key's first character packs the look of the cell: 1 for bold, 2 for a picture, 4
            // for each indent level. A bold text at indent 1 gets 5, so it is kept apart from the
            // same text in plain letters.
            if (!seen[k].contains(key)) {
                seen[k].insert(key);
                m_samples[k].push_back(sampled);
            }
        }
    }
    // A column's own setting wins over the sample. A column with only empty cells ends up as free
    // text, because no number was counted in it.
    for (int c = 0; c < columns; ++c) {
        const size_t k = size_t(c);
        m_text[k] = m_columns.at(c).text.value_or(!right[k] && !(numbers[k] > 0 && texts[k] == 0));
    }
}

// Width a sampled cell needs in device dots: its left pad, 2 pixels on the right and one spare dot
// for rounding. With the usual pad of 2 at 96 dpi that adds 5 dots to the text. These pads must
// match those of paintRow and paintCell, or a text that was measured to fit would be cut.
double TablePages::cellWidth(const SampledCell &cell, QChar digit, QChar boldDigit)
{
    const double pads = (cell.pad + 2) * m_px + 1;
    if (cell.picture)
        return 16 * m_px + pads;
    QFont font = m_deviceFont;
    font.setBold(cell.bold);
    ++m_measured;
    // A number's or date's widest form: another row of the same shape may
    // hold wider digits.
    return QFontMetricsF(font).horizontalAdvance(
               cell.numeric ? withDigit(cell.text, cell.bold ? boldDigit : digit) : cell.text) +
           pads;
}

// Fills the edges and the header's height for one body width. It needs the device font, pixel size
// and row height set by layout, and the samples taken before it.
void TablePages::layColumns(double width)
{
    const int columns = int(m_columns.size());
    QFont bold = m_deviceFont;
    bold.setBold(true);
    const QFontMetricsF plain(m_deviceFont), strong(bold);
    std::vector<double> widths;
    m_measured = 0;
    if (m_widthsGiven) {
        // Weights 1 and 3 in a body of 800 dots give 200 and 600. A negative weight counts as 0,
        // and if nothing is left to share by, the columns are equally wide.
        double total = 0;
        for (const TableColumn &column : std::as_const(m_columns))
            total += std::max(0.0, column.weight);
        for (const TableColumn &column : std::as_const(m_columns))
            widths.push_back(width * (total > 0 ? std::max(0.0, column.weight) / total : 1.0 / columns));
    } else {
        // Digits can differ in width, and the widest one may not be the same in bold, so each
        // letter gets its own.
        const QChar digit = widestDigit(plain), boldDigit = widestDigit(strong);
        std::vector<ColumnNeed> needs(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            ColumnNeed &need = needs[size_t(c)];
            need.text = m_text[size_t(c)];
            need.caption = strong.horizontalAdvance(m_columns.at(c).caption) + 4 * m_px + 1;
            need.captionTwoLines = twoLineWidth(m_columns.at(c).caption, strong) + 4 * m_px + 1;
            for (const SampledCell &cell : m_samples[size_t(c)])
                need.content = std::max(need.content, cellWidth(cell, digit, boldDigit));
        }
        widths = fitColumns(needs, width, plain.horizontalAdvance(QStringLiteral("0000")) + 4 * m_px);
    }
    // There is one edge more than there are columns, starting at 0. Column c lies between edges c
    // and c + 1, and the painters read the last one as the right border.
    m_edges.assign(1, 0.0);
    m_headerLines = 1;
    for (int c = 0; c < columns; ++c) {
        m_edges.push_back(m_edges.back() + widths[size_t(c)]);
        // A single caption that does not fit between its pads makes the whole header two lines
        // high.
        if (strong.horizontalAdvance(m_columns.at(c).caption) > widths[size_t(c)] - 4 * m_px)
            m_headerLines = 2;
    }
    m_headerHeight = m_headerLines == 1 ? m_rowHeight : std::ceil(2 * strong.lineSpacing() + 4 * m_px);
}

// The order of steps matters: pixel size and font give the row height, the columns give the header
// height, and the capacities need both along with the heading's height. With a body of 1000, a
// heading of 200 and header and rows of 20 each, the first page takes 39 rows and later ones 49.
// For 100 rows, 61 are left over, which makes 3 table pages.
int TablePages::layout(QPaintDevice *device, const QSizeF &body)
{
    m_body = body;
    m_px = device->logicalDpiY() / 96.0;
    m_deviceFont = QFont(m_font, device);
    m_rowHeight = std::ceil(QFontMetricsF(m_deviceFont).height() + 4 * m_px);
    sampleColumns();
    layColumns(body.width());
    m_headingHeight = m_heading ? layDocument(*m_heading, device, body.width()) : 0;
    const int rows = m_rows ? m_rows->count() : 0;
    // A tall heading may leave no room for rows on the first page; they then start on the second.
    // Later pages take at least one row, which also keeps the division below from dividing by
    // zero.
    m_firstCapacity = std::max(0, int((body.height() - m_headingHeight - m_headerHeight) / m_rowHeight));
    m_capacity = std::max(1, int((body.height() - m_headerHeight) / m_rowHeight));
    const int rest = std::max(0, rows - m_firstCapacity);
    m_tablePages = 1 + (rest + m_capacity - 1) / m_capacity;
    m_count = m_tablePages;
    if (m_trailer) {
        // The trailer starts right below the last row, so the capacities and the number of table
        // pages must be known by now.
        const auto [first, count] = pageRows(m_tablePages - 1);
        Q_UNUSED(first);
        m_trailerTop = (m_tablePages == 1 ? m_headingHeight : 0) + m_headerHeight + m_rowHeight * count;
        const double height = layDocument(*m_trailer, device, body.width());
        m_trailerOnLastPage = m_trailerTop + height <= body.height();
        if (!m_trailerOnLastPage) {
            // A trailer that does not fit below the rows is broken into pages of the body's size
            // and starts on a page of its own.
            m_trailer->setPageSize(body);
            m_count += std::max(1, m_trailer->pageCount());
        }
    }
    return m_count;
}

std::pair<int, int> TablePages::pageRows(int index) const
{
    const int rows = m_rows ? m_rows->count() : 0;
    // Pages past the table hold only the trailer and answer no rows.
    if (index < 0 || index >= m_tablePages)
        return {rows, 0};
    if (index == 0)
        return {0, std::min(rows, m_firstCapacity)};
    // With 39 rows on the first page and 49 on later ones, page index 2 starts at row 88; of 100
    // rows it gets the last 12.
    const int first = m_firstCapacity + (index - 1) * m_capacity;
    return {first, std::clamp(rows - first, 0, m_capacity)};
}

void TablePages::paintPage(QPainter &painter, int index)
{
    painter.save();
    double y = 0;
    if (index == 0 && m_heading) {
        drawDocument(painter, *m_heading, QRectF(0, 0, m_body.width(), m_headingHeight));
        y = m_headingHeight;
    }
    if (index < m_tablePages) {
        paintHeader(painter, y);
        const auto [first, count] = pageRows(index);
        for (int i = 0; i < count; ++i)
            paintRow(painter, m_rows->row(first + i), y + m_headerHeight + m_rowHeight * i);
    }
    paintTrailer(painter, index);
    painter.restore();
}

void TablePages::paintTrailer(QPainter &painter, int index) const
{
    if (!m_trailer)
        return;
    if (m_trailerOnLastPage) {
        if (index != m_tablePages - 1)
            return;
        painter.save();
        painter.translate(0, m_trailerTop);
        drawDocument(painter, *m_trailer, QRectF(0, 0, m_body.width(), m_body.height() - m_trailerTop));
        painter.restore();
        return;
    }
    if (index < m_tablePages)
        return;
    // The trailer is one tall document, of which each page shows a strip. With a body height of
    // 1000, its second page takes 1000 to 2000 and moves it up by 1000.
    const QRectF clip(0, (index - m_tablePages) * m_body.height(), m_body.width(), m_body.height());
    painter.save();
    painter.translate(0, -clip.top());
    // This clip does the cutting at the strip's edges. Intersecting keeps a clip the caller may
    // have set.
    painter.setClipRect(clip, Qt::IntersectClip);
    drawDocument(painter, *m_trailer, clip);
    painter.restore();
}

void TablePages::paintHeader(QPainter &painter, double y) const
{
    const QRectF line(0, y, m_body.width(), m_headerHeight);
    painter.fillRect(line, headerShade);
    QFont font = m_deviceFont;
    font.setBold(true);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    for (int c = 0; c < int(m_columns.size()); ++c) {
        const QRectF inner(m_edges[size_t(c)] + 2 * m_px, y,
                           m_edges[size_t(c) + 1] - m_edges[size_t(c)] - 4 * m_px, m_headerHeight);
        if (inner.width() <= 0)
            continue;
        // The pen is set again for each caption because the rule drawn after the one before left
        // it grey.
        painter.setPen(Qt::black);
        painter.drawText(
            inner, Qt::AlignHCenter | Qt::AlignVCenter,
            captionLines(m_columns.at(c).caption, metrics, inner.width(), m_headerLines).join(u'\n'));
        painter.setPen(QPen(ruleColor, m_px));
        painter.drawLine(QPointF(m_edges[size_t(c)], y), QPointF(m_edges[size_t(c)], y + m_headerHeight));
    }
    painter.setPen(QPen(ruleColor, m_px));
    painter.drawRect(line);
}

void TablePages::paintRow(QPainter &painter, const TableRow &row, double y) const
{
    const QRectF line(0, y, m_body.width(), m_rowHeight);
    if (row.group)
        painter.fillRect(line, groupShade);
    const QPen rule(ruleColor, m_px);
    if (row.group) {
        // A group row without cells gives an empty caption. The copy is made bold whatever the
        // cell says.
        TableCell caption = row.cells.value(0);
        caption.bold = true;
        paintCell(painter, caption, line, (4 + 12 * row.indent) * m_px, false);
        painter.setPen(rule);
        painter.drawRect(line);
        return;
    }
    const int columns = int(m_columns.size());
    painter.setPen(rule);
    painter.drawLine(line.topLeft(), line.topRight());
    painter.drawLine(line.bottomLeft(), line.bottomRight());
    painter.drawLine(line.topRight(), line.bottomRight());
    // A row with too few cells is filled up with empty ones, so the rules reach the right edge. A
    // span running past the last column ends there, and a span below 1 counts as 1 so that the
    // loop moves on.
    for (int c = 0, i = 0; c < columns; ++i) {
        const TableCell cell = i < row.cells.size() ? row.cells.at(i) : TableCell();
        const int end = std::min(columns, c + std::max(1, cell.span));
        const QRectF box(m_edges[c], y, m_edges[end] - m_edges[c], m_rowHeight);
        const double pad = c == 0 && row.indent > 0 ? (4 + 12 * row.indent) * m_px : 2 * m_px;
        // Only a cell in a single column that is not free text must be shown whole. A spanning
        // cell may be cut unless it looks like a number or date.
        paintCell(painter, cell, box, pad, end == c + 1 && !m_text[size_t(c)]);
        painter.setPen(rule);
        painter.drawLine(box.topLeft(), box.bottomLeft());
        c = end;
    }
}

void TablePages::paintCell(QPainter &painter, const TableCell &cell, const QRectF &box, double leftPad,
                           bool whole) const
{
    const QRectF inner = box.adjusted(leftPad, 0, -2 * m_px, 0);
    if (inner.width() <= 0)
        return;
    if (!cell.picture.isNull()) {
        // The picture is drawn into a square of 16 CSS pixels, the size cellWidth allows for it,
        // or less in a lower row.
        const double side = std::min(16 * m_px, box.height());
        double x = inner.left();
        if (cell.align & Qt::AlignRight)
            x = inner.right() - side;
        else if (cell.align & Qt::AlignHCenter)
            x = inner.center().x() - side / 2;
        painter.drawImage(QRectF(x, box.center().y() - side / 2, side, side), cell.picture);
        return;
    }
    QFont font = m_deviceFont;
    font.setBold(cell.bold);
    painter.setPen(Qt::black);
    const int flags = int(cell.align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine;
    QString text = oneLine(cell.text);
    const double width = QFontMetricsF(font).horizontalAdvance(text);
    if (width <= inner.width() || !(whole || looksNumeric(text))) {
        if (width > inner.width())
            text = QFontMetricsF(font).elidedText(text, Qt::ElideRight, inner.width(), Qt::TextSingleLine);
        painter.setFont(font);
        painter.drawText(inner, flags, text);
        return;
    }
    // A number or date is never cut: a smaller font, squeezed further if
    // the smaller letters still do not fit.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * inner.width() / width);
    else
        font.setPixelSize(std::max(1, int(font.pixelSize() * inner.width() / width)));
    // In a cell 80 dots wide, a text of 100 dots at 8 pt is set at 6.4 pt. Should it still measure
    // 84, it is squeezed to about 0.95 of its width.
    const double smaller = QFontMetricsF(font).horizontalAdvance(text);
    const double squeeze = smaller > inner.width() ? inner.width() / smaller : 1.0;
    painter.save();
    painter.setFont(font);
    // Moving to the cell's left edge first makes the squeeze start there instead of at the page's
    // edge. The box is widened by the same factor, so after scaling it fills the cell again and
    // the alignment holds.
    painter.translate(inner.left(), 0);
    painter.scale(squeeze, 1);
    painter.drawText(QRectF(0, inner.top(), inner.width() / squeeze, inner.height()), flags, text);
    painter.restore();
}

} // namespace report
