#pragma once
// What a printed document is to the printer and the preview: something that
// lays itself out into pages of a given body size and paints any one of
// them on demand. The preview paints only the pages it shows, and a print
// of a page range paints only those, so a long document costs what is seen.
#include <QSizeF>

class QPaintDevice;
class QPainter;

namespace report {

class PageSource {
public:
    virtual ~PageSource() = default;
    // Lays the pages out for a body of that size in that device's dots
    // (fonts measured on the device). Answers the page count, at least 1.
    virtual int layout(QPaintDevice *device, const QSizeF &body) = 0;
    // Paints the 0-based page of the last layout with the painter's origin
    // at the body's top-left corner.
    virtual void paintPage(QPainter &painter, int index) = 0;
};

} // namespace report
