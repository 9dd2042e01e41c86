#include "TablePages.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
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
    document.documentLayout()->setPaintDevice(device);
    document.setTextWidth(width);
    // The same width on another device would keep the old measures.
    document.markContentsDirty(0, document.characterCount());
    return document.size().height();
}

void drawDocument(QPainter &painter, const QTextDocument &document, const QRectF &clip)
{
    QAbstractTextDocumentLayout::PaintContext context;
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

int TablePages::layout(QPaintDevice *device, const QSizeF &body)
{
    m_body = body;
    m_px = device->logicalDpiY() / 96.0;
    m_deviceFont = QFont(m_font, device);
    m_rowHeight = std::ceil(QFontMetricsF(m_deviceFont).height() + 4 * m_px);
    double total = 0;
    for (const TableColumn &column : std::as_const(m_columns))
        total += std::max(0.0, column.weight);
    m_edges.assign(1, 0.0);
    for (const TableColumn &column : std::as_const(m_columns))
        m_edges.push_back(m_edges.back() + body.width() * (total > 0 ? std::max(0.0, column.weight) / total
                                                                     : 1.0 / m_columns.size()));
    m_headingHeight = m_heading ? layDocument(*m_heading, device, body.width()) : 0;
    const int rows = m_rows ? m_rows->count() : 0;
    m_firstCapacity = std::max(0, int((body.height() - m_headingHeight - m_rowHeight) / m_rowHeight));
    m_capacity = std::max(1, int((body.height() - m_rowHeight) / m_rowHeight));
    const int rest = std::max(0, rows - m_firstCapacity);
    m_tablePages = 1 + (rest + m_capacity - 1) / m_capacity;
    m_count = m_tablePages;
    if (m_trailer) {
        const auto [first, count] = pageRows(m_tablePages - 1);
        Q_UNUSED(first);
        m_trailerTop = (m_tablePages == 1 ? m_headingHeight : 0) + m_rowHeight * (1 + count);
        const double height = layDocument(*m_trailer, device, body.width());
        m_trailerOnLastPage = m_trailerTop + height <= body.height();
        if (!m_trailerOnLastPage) {
            m_trailer->setPageSize(body);
            m_count += std::max(1, m_trailer->pageCount());
        }
    }
    return m_count;
}

std::pair<int, int> TablePages::pageRows(int index) const
{
    const int rows = m_rows ? m_rows->count() : 0;
    if (index < 0 || index >= m_tablePages)
        return {rows, 0};
    if (index == 0)
        return {0, std::min(rows, m_firstCapacity)};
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
        TableRow header;
        for (const TableColumn &column : std::as_const(m_columns)) {
            TableCell cell;
            cell.text = column.caption;
            cell.align = Qt::AlignHCenter;
            cell.bold = true;
            header.cells.append(cell);
        }
        paintRow(painter, header, y, true);
        const auto [first, count] = pageRows(index);
        for (int i = 0; i < count; ++i)
            paintRow(painter, m_rows->row(first + i), y + m_rowHeight * (i + 1), false);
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
    const QRectF clip(0, (index - m_tablePages) * m_body.height(), m_body.width(), m_body.height());
    painter.save();
    painter.translate(0, -clip.top());
    painter.setClipRect(clip, Qt::IntersectClip);
    drawDocument(painter, *m_trailer, clip);
    painter.restore();
}

void TablePages::paintRow(QPainter &painter, const TableRow &row, double y, bool header) const
{
    const QRectF line(0, y, m_body.width(), m_rowHeight);
    if (header || row.group)
        painter.fillRect(line, header ? headerShade : groupShade);
    const QPen rule(ruleColor, m_px);
    if (row.group) {
        TableCell caption = row.cells.value(0);
        caption.bold = true;
        paintCell(painter, caption, line, (4 + 12 * row.indent) * m_px);
        painter.setPen(rule);
        painter.drawRect(line);
        return;
    }
    const int columns = int(m_columns.size());
    painter.setPen(rule);
    painter.drawLine(line.topLeft(), line.topRight());
    painter.drawLine(line.bottomLeft(), line.bottomRight());
    painter.drawLine(line.topRight(), line.bottomRight());
    for (int c = 0, i = 0; c < columns; ++i) {
        const TableCell cell = i < row.cells.size() ? row.cells.at(i) : TableCell();
        const int end = std::min(columns, c + std::max(1, cell.span));
        const QRectF box(m_edges[c], y, m_edges[end] - m_edges[c], m_rowHeight);
        const double pad = c == 0 && row.indent > 0 ? (4 + 12 * row.indent) * m_px : 2 * m_px;
        paintCell(painter, cell, box, pad);
        painter.setPen(rule);
        painter.drawLine(box.topLeft(), box.bottomLeft());
        c = end;
    }
}

void TablePages::paintCell(QPainter &painter, const TableCell &cell, const QRectF &box, double leftPad) const
{
    const QRectF inner = box.adjusted(leftPad, 0, -2 * m_px, 0);
    if (inner.width() <= 0)
        return;
    if (!cell.picture.isNull()) {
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
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QString text =
        QFontMetricsF(font).elidedText(oneLine(cell.text), Qt::ElideRight, inner.width(), Qt::TextSingleLine);
    painter.drawText(
        inner, int(cell.align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

} // namespace report
