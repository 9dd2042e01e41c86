#pragma once
// Prints pages (a QTextDocument, or any PageSource) with the program's page
// settings: the page size and margins, and a footer on every page with the
// print date on the left and "Страница i из n" on the right. The same
// painting serves the preview dialog, the printer and PDF files; only the
// pages asked for are painted.
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <functional>
#include <memory>

class QPainter;
class QPrinter;
class QTextDocument;
class QWidget;

namespace report {

class PageSource;
class PreviewDialog;

// The look every printed document shares: ruled tables in thin grey with
// shaded header cells, shaded group rows (class "group"), and the "title"
// paragraph. Templates and grid prints carry no style of their own, so the
// look is changed here once.
QString documentStyleSheet();
// Gives the document that look, then the HTML.
void setDocumentHtml(QTextDocument &document, const QString &html);

struct PageSetup {
    QPageSize pageSize = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF marginsMm{12.7, 12.7, 12.7, 12.7};
    double footerMm = 6.35; // the footer's band inside the bottom margin area
    bool footer = true;
    // The footer's left text: the date, and the time after it when set.
    bool footerTime = false;
    // The footer's page text with %1 the page and %2 the count; empty:
    // "Страница %1 из %2".
    QString pageFormat;
    QString documentName;   // the print job's name
    QString previewCaption; // the preview window's caption; empty: the job's name
};

class DocumentPrinter {
public:
    // Takes a copy of the document's content; the original is not changed.
    DocumentPrinter(const QTextDocument &document, const PageSetup &setup = {});
    DocumentPrinter(std::shared_ptr<PageSource> source, const PageSetup &setup = {});
    ~DocumentPrinter();

    // Gives the printer the page size, orientation, margins and job name.
    void setUp(QPrinter &printer) const;
    // Lays the pages out for the printer's page less the footer band.
    // Answers the page count.
    int layout(QPrinter &printer) const;
    // Paints the 0-based page of the last layout and its footer, the
    // painter's origin at the page's printable top-left corner.
    void paintPage(QPainter &painter, QPrinter &printer, int index) const;
    // Lays the pages out for the printer's page and paints every page (or
    // the printer's page range only). Answers the number of pages.
    int print(QPrinter &printer) const;
    // Writes a PDF file; throws ReportError when it cannot be written.
    int printToPdf(const QString &path) const;
    // Runs the modal preview dialog; empty: exec(). A window with print
    // commands keeps one, so that a test looks at the dialog and closes it
    // instead of waiting for a user.
    using PreviewRunner = std::function<void(PreviewDialog &)>;
    // Shows the print preview through `run`; its print button prints.
    void preview(QWidget *parent, const PreviewRunner &run = {}) const;

    const PageSetup &setup() const { return m_setup; }
    const std::shared_ptr<PageSource> &source() const { return m_source; }
    // The preview window's caption.
    QString previewCaption() const;

    // "Страница i из n"
    static QString pageText(int page, int count);

private:
    std::shared_ptr<PageSource> m_source;
    PageSetup m_setup;
    // What the last layout gave: the body's height and the page count.
    mutable double m_bodyHeight = 0;
    mutable int m_count = 1;
};

} // namespace report
