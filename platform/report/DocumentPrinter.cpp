#include "DocumentPrinter.h"

#include "ReportData.h"

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrintPreviewDialog>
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
    document.setDefaultStyleSheet(documentStyleSheet());
    document.setHtml(html);
}

DocumentPrinter::DocumentPrinter(const QTextDocument &document, const PageSetup &setup)
    : m_document(document.clone()), m_setup(setup)
{
}

DocumentPrinter::~DocumentPrinter() = default;

QString DocumentPrinter::pageText(int page, int count)
{
    return QStringLiteral("Страница %1 из %2").arg(page).arg(count);
}

void DocumentPrinter::setUp(QPrinter &printer) const
{
    printer.setPageLayout(
        QPageLayout(m_setup.pageSize, m_setup.orientation, m_setup.marginsMm, QPageLayout::Millimeter));
    if (!m_setup.documentName.isEmpty())
        printer.setDocName(m_setup.documentName);
}

int DocumentPrinter::print(QPrinter &printer) const
{
    // Lay the copy out in the printer's own resolution, so fonts and the
    // page breaks match what is printed.
    std::unique_ptr<QTextDocument> doc(m_document->clone());
    doc->documentLayout()->setPaintDevice(&printer);
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    const double dotsPerMm = printer.logicalDpiY() / 25.4;
    const double footer = m_setup.footer ? m_setup.footerMm * dotsPerMm : 0;
    const QSizeF body(page.width(), page.height() - footer);
    doc->setPageSize(body);
    const int count = std::max(1, doc->pageCount());

    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    int from = 1, to = count;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min(count, printer.toPage() > 0 ? printer.toPage() : count);
    }
    QFont footerFont = doc->defaultFont();
    footerFont.setPointSizeF(8);
    const QDateTime now = QDateTime::currentDateTime();
    const QString date =
        now.toString(m_setup.footerTime ? QStringLiteral("dd.MM.yyyy, HH:mm") : QStringLiteral("dd.MM.yyyy"));
    for (int p = from; p <= to; ++p) {
        if (p > from)
            printer.newPage();
        painter.save();
        const QRectF clip(0, (p - 1) * body.height(), body.width(), body.height());
        painter.translate(0, -clip.top());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        context.palette.setColor(QPalette::Text, Qt::black);
        painter.setClipRect(clip);
        doc->documentLayout()->draw(&painter, context);
        painter.restore();
        if (m_setup.footer) {
            painter.save();
            painter.setFont(QFont(footerFont, &printer));
            const QRectF band(0, body.height(), body.width(), footer);
            painter.drawText(band, Qt::AlignLeft | Qt::AlignBottom, date);
            painter.drawText(band, Qt::AlignRight | Qt::AlignBottom,
                             m_setup.pageFormat.isEmpty() ? pageText(p, count)
                                                          : m_setup.pageFormat.arg(p).arg(count));
            painter.restore();
        }
    }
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
    if (pages == 0 || !QFileInfo::exists(path))
        throw ReportError(QStringLiteral("Не удалось записать файл:\n[%1]").arg(path));
    return pages;
}

void DocumentPrinter::preview(QWidget *parent, const PreviewRunner &run) const
{
    QPrinter printer(QPrinter::HighResolution);
    setUp(printer);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(!m_setup.previewCaption.isEmpty() ? m_setup.previewCaption
                          : m_setup.documentName.isEmpty() ? QStringLiteral("Предварительный просмотр")
                                                           : m_setup.documentName);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [this](QPrinter *target) { print(*target); });
    if (run)
        run(dialog);
    else
        dialog.exec();
}

} // namespace report
