#pragma once
// A QTextDocument as pages: the document is laid out at the body's size and
// cut into pages by the text layout itself (table header rows repeat).
// Receipts, charts, the planner and templates that are more than one table
// print through it.
#include "PageSource.h"

#include <memory>

class QTextDocument;

namespace report {

class TextDocumentPages : public PageSource {
public:
    // Takes a copy of the document's content; the caller's document is not
    // changed.
    explicit TextDocumentPages(const QTextDocument &document);
    ~TextDocumentPages() override;

    int layout(QPaintDevice *device, const QSizeF &body) override;
    void paintPage(QPainter &painter, int index) override;

    // The copy as laid out for the last device (the content as given, before
    // the first layout).
    const QTextDocument &document() const;

private:
    std::unique_ptr<QTextDocument> m_original;
    std::unique_ptr<QTextDocument> m_laidOut;
    const QPaintDevice *m_device = nullptr;
    int m_dpi = 0;
    QSizeF m_body;
    int m_count = 1;
};

} // namespace report
