/*
 * Prints paged content to a printer or PDF, or shows it in a preview, with an optional footer of
 * date and page number. The content comes from a PageSource; an HTML document is wrapped in one.
 * The order matters: setUp fixes the paper and margins, layout divides the content for that
 * printer and stores the body height and page count, and paintPage relies on both. print runs
 * layout and the painting, while printToPdf adds setUp and a check of the file.
 */
#include "DocumentPrinter.h"

#include "PageSource.h"
#include "PreviewDialog.h"
#include "ReportData.h"
#include "TextDocumentPages.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>

namespace report {

QString documentStyleSheet()
{
    return QStringLiteral("table { border-collapse: collapse; border-color: #808080; border-style: solid; }\n"
                          "th { background-color: #d9d9d9; }\n"
                          "td.group { background-color: #e4e4e4; font-weight: bold; }\n"
                          "p.title { font-size: 13pt; font-weight: bold; }\n");
}

void setDocumentHtml(QTextDocument &document, const QString &html)
{
    // The style sheet has to be in place first, because QTextDocument applies it while it parses
    // the HTML.
    document.setDefaultStyleSheet(documentStyleSheet());
    document.setHtml(html);
}

DocumentPrinter::DocumentPrinter(const QTextDocument &document, const PageSetup &setup)
    : m_source(std::make_shared<TextDocumentPages>(document)), m_setup(setup)
{
}

DocumentPrinter::DocumentPrinter(std::shared_ptr<PageSource> source, const PageSetup &setup)
    : m_source(std::move(source)), m_setup(setup)
{
}

DocumentPrinter::~DocumentPrinter() = default;

QString DocumentPrinter::pageText(int page, int count)
{
    return QStringLiteral("Страница %1 из %2").arg(page).arg(count);
}

// Takes the first text that is not empty: the preview's own caption, the document name, then a
// general title.
QString DocumentPrinter::previewCaption() const
{
    return !m_setup.previewCaption.isEmpty() ? m_setup.previewCaption
           : m_setup.documentName.isEmpty() ? QStringLiteral("Предварительный просмотр")
                                            : m_setup.documentName;
}

// print does not call this, so whoever passes a printer to print must have set it up before. A
// later change of paper or margins would alter the page rectangle that layout measures.
void DocumentPrinter::setUp(QPrinter &printer) const
{
    printer.setPageLayout(
        QPageLayout(m_setup.pageSize, m_setup.orientation, m_setup.marginsMm, QPageLayout::Millimeter));
    if (!m_setup.documentName.isEmpty())
        printer.setDocName(m_setup.documentName);
}

namespace {

double footerHeight(const PageSetup &setup, const QPrinter &printer)
{
    // Millimetres to printer pixels, at 25.4 mm to the inch: 5 mm at 1200 dpi is about 236 pixels.
    // Without a footer the body gets the whole page.
    return setup.footer ? setup.footerMm * printer.logicalDpiY() / 25.4 : 0;
}

} // namespace

int DocumentPrinter::layout(QPrinter &printer) const
{
    // Laid out in the printer's own resolution, so fonts and the page
    // breaks match what is printed.
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    const QSizeF body(page.width(), page.height() - footerHeight(m_setup, printer));
    m_bodyHeight = body.height();
    // At least one page is counted, so empty content still prints a page and 0 remains free to
    // mean failure in print.
    m_count = std::max(1, m_source->layout(&printer, body));
    return m_count;
}

// Paints the page with the zero-based `index`; layout must have run for the same printer. The body
// is clipped so that it cannot run into the footer, and save and restore keep the source's painter
// settings away from the footer.
void DocumentPrinter::paintPage(QPainter &painter, QPrinter &printer, int index) const
{
    painter.save();
    painter.setClipRect(QRectF(0, 0, printer.pageRect(QPrinter::DevicePixel).width(), m_bodyHeight));
    m_source->paintPage(painter, index);
    painter.restore();
    if (!m_setup.footer)
        return;
    painter.save();
    QFont footerFont;
    footerFont.setPointSizeF(8);
    // Binding the font to the printer makes its 8 points come out at the printer's resolution
    // rather than the screen's.
    painter.setFont(QFont(footerFont, &printer));
    painter.setPen(Qt::black);
    const QDateTime now = QDateTime::currentDateTime();
    const QString date =
        now.toString(m_setup.footerTime ? QStringLiteral("dd.MM.yyyy, HH:mm") : QStringLiteral("dd.MM.yyyy"));
    const QRectF band(0, m_bodyHeight, printer.pageRect(QPrinter::DevicePixel).width(),
                      footerHeight(m_setup, printer));
    painter.drawText(band, Qt::AlignLeft | Qt::AlignBottom, date);
    // Page numbers are shown from 1. A custom format receives the page number in its
    // lowest-numbered placeholder and the count in the next.
    painter.drawText(band, Qt::AlignRight | Qt::AlignBottom,
                     m_setup.pageFormat.isEmpty() ? pageText(index + 1, m_count)
                                                  : m_setup.pageFormat.arg(index + 1).arg(m_count));
    painter.restore();
}

// Returns the number of pages in the whole document, even when only a range is printed, or 0 when
// painting could not start.
int DocumentPrinter::print(QPrinter &printer) const
{
    const int count = layout(printer);
    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    int from = 1, to = count;
    // Printer ranges count from 1, and 0 means not set. For a document of 5 pages a range of 3 to
    // 10 prints 3 to 5, and a missing end means the last page.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min(count, printer.toPage() > 0 ? printer.toPage() : count);
    }
    for (int p = from; p <= to; ++p) {
        // Starting the painter already opens the first page, so a new one is asked for only
        // between pages.
        if (p > from)
            printer.newPage();
        paintPage(painter, printer, p - 1);
    }
    // Finishes the output before returning, so that printToPdf can look for the file.
    painter.end();
    return count;
}

int DocumentPrinter::printToPdf(const QString &path) const
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    setUp(printer);
    const int pages = print(printer);
    // Both signs of failure are needed: the painter may not start, or it may start and yet leave
    // no file at the path.
    if (pages == 0 || !QFileInfo::exists(path))
        throw ReportError(QStringLiteral("Не удалось записать файл:\n[%1]").arg(path));
    return pages;
}

void DocumentPrinter::preview(QWidget *parent, const PreviewRunner &run) const
{
    PreviewDialog dialog(*this, parent);
    // A caller can supply `run` to drive the dialog itself. The dialog is a local object and
    // refers to this printer, so it must not be used after `run` returns.
    if (run)
        run(dialog);
    else
        dialog.exec();
}

} // namespace report
