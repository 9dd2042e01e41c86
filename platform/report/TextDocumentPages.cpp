#include "TextDocumentPages.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintDevice>
#include <QPainter>
#include <QTextDocument>

namespace report {

TextDocumentPages::TextDocumentPages(const QTextDocument &document) : m_original(document.clone()) {}

TextDocumentPages::~TextDocumentPages() = default;

const QTextDocument &TextDocumentPages::document() const
{
    return m_laidOut ? *m_laidOut : *m_original;
}

int TextDocumentPages::layout(QPaintDevice *device, const QSizeF &body)
{
    // The same device and body keep the layout: the preview and a print to
    // it would otherwise lay a long document out twice.
    if (m_laidOut && device == m_device && device->logicalDpiY() == m_dpi && body == m_body)
        return m_count;
    // A fresh copy for each device, so fonts and page breaks are measured
    // in that device's own resolution.
    m_laidOut.reset(m_original->clone());
    m_laidOut->documentLayout()->setPaintDevice(device);
    m_laidOut->setPageSize(body);
    m_device = device;
    m_dpi = device->logicalDpiY();
    m_body = body;
    m_count = std::max(1, m_laidOut->pageCount());
    return m_count;
}

void TextDocumentPages::paintPage(QPainter &painter, int index)
{
    if (!m_laidOut)
        return;
    painter.save();
    const QRectF clip(0, index * m_body.height(), m_body.width(), m_body.height());
    painter.translate(0, -clip.top());
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip;
    context.palette.setColor(QPalette::Text, Qt::black);
    painter.setClipRect(clip);
    m_laidOut->documentLayout()->draw(&painter, context);
    painter.restore();
}

} // namespace report
