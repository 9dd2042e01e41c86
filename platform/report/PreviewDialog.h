#pragma once
// The print preview: the pages of a DocumentPrinter one under another,
// each painted only when it scrolls into view (a few painted pages are
// kept), a page box with "Страница i из n", the zoom (page width, whole
// page, 100 %) and "Печать", which asks for the printer and the page range
// and prints only those pages.
#include "DocumentPrinter.h"

#include <QDialog>
#include <QImage>
#include <QPrinter>

class QLabel;
class QSpinBox;
class QToolButton;

namespace report {

class PreviewPages;

class PreviewDialog : public QDialog {
    Q_OBJECT

public:
    enum ZoomMode { FitWidth, FitPage, ActualSize };

    PreviewDialog(const DocumentPrinter &document, QWidget *parent = nullptr);
    ~PreviewDialog() override;

    int pageCount() const { return m_count; }
    // The 0-based page at the top of the view, and a move to a page.
    int currentPage() const;
    void setCurrentPage(int index);
    void setZoomMode(ZoomMode mode);
    ZoomMode zoomMode() const { return m_zoom; }
    // The page as the preview paints it, the whole sheet `width` pixels wide.
    QImage pageImage(int index, int width) const;
    // Pages painted since the dialog opened (the view's and pageImage's).
    int paintedPages() const { return m_painted; }
    // The printer the preview lays the pages out for; "Печать" prints on it.
    QPrinter *printer() { return &m_printer; }
    const DocumentPrinter &document() const { return m_document; }
    const std::shared_ptr<PageSource> &source() const { return m_document.source(); }
    // Prints the printer's page range on it and lays the preview out again
    // for what the print dialog may have changed (paper, orientation).
    void printPages();

private:
    void relayout();
    void showCurrentPage(int index);

    const DocumentPrinter &m_document;
    QPrinter m_printer{QPrinter::HighResolution};
    int m_count = 1;
    ZoomMode m_zoom = FitWidth;
    mutable int m_painted = 0;
    PreviewPages *m_pages = nullptr;
    QSpinBox *m_pageBox = nullptr;
    QLabel *m_pageText = nullptr;
    QToolButton *m_zoomButtons[3] = {};
};

} // namespace report
