#include "GridPrinter.h"

#include <QTableView>

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTextDocument>
#include <QTreeView>
#include <QUrl>

namespace report {

namespace {

// A cell that shows only a picture prints the picture, when the caller
// collects them (a document can hold them; an HTML file cannot).
QString pictureOf(const QModelIndex &cell, QList<QImage> *pictures)
{
    if (!pictures)
        return {};
    const QVariant decoration = cell.data(Qt::DecorationRole);
    QImage image;
    if (decoration.canConvert<QIcon>() && !decoration.value<QIcon>().isNull())
        image = decoration.value<QIcon>().pixmap(16, 16).toImage();
    else if (decoration.canConvert<QPixmap>())
        image = decoration.value<QPixmap>().toImage();
    if (image.isNull())
        return {};
    pictures->append(image);
    return QStringLiteral("<img src=\"cellpicture:%1\" width=\"16\" height=\"16\">")
        .arg(pictures->size() - 1);
}

void appendRows(const QAbstractItemModel &model, const QModelIndex &parent, const QList<int> &columns,
                int depth, const CellText &cellText, QString &html, QList<QImage> *pictures)
{
    const int rows = model.rowCount(parent);
    for (int r = 0; r < rows; ++r) {
        const QModelIndex first = model.index(r, 0, parent);
        const bool hasChildren = model.hasChildren(first);
        // A group row shows one caption and nothing in the other columns
        // (the caption may sit in a column that is not printed).
        QString text;
        int filled = 0;
        for (int c = 0; hasChildren && c < model.columnCount(parent) && filled < 2; ++c) {
            const QString cellText = model.index(r, c, parent).data(Qt::DisplayRole).toString();
            if (!cellText.isEmpty()) {
                text = cellText;
                ++filled;
            }
        }
        if (hasChildren && filled <= 1) {
            html += QStringLiteral(
                        "<tr><td class=\"group\" colspan=\"%1\" style=\"padding-left:%2px\">%3</td></tr>")
                        .arg(columns.size())
                        .arg(4 + depth * 12)
                        .arg(text.toHtmlEscaped());
        } else {
            html += QStringLiteral("<tr>");
            for (int i = 0; i < columns.size(); ++i) {
                const QModelIndex cell = model.index(r, columns.at(i), parent);
                std::optional<QString> shown = cellText ? cellText(cell) : std::nullopt;
                const QString text = shown ? *shown : cell.data(Qt::DisplayRole).toString();
                const QString picture = shown || !text.isEmpty() ? QString() : pictureOf(cell, pictures);
                const int alignment = cell.data(Qt::TextAlignmentRole).toInt();
                QString attributes;
                if (alignment & Qt::AlignRight)
                    attributes += QStringLiteral(" align=\"right\"");
                else if (alignment & Qt::AlignHCenter)
                    attributes += QStringLiteral(" align=\"center\"");
                if (i == 0 && depth > 0)
                    attributes += QStringLiteral(" style=\"padding-left:%1px\"").arg(4 + depth * 12);
                html += QStringLiteral("<td%1>%2</td>")
                            .arg(attributes, picture.isEmpty() ? text.toHtmlEscaped() : picture);
            }
            html += QStringLiteral("</tr>");
        }
        if (hasChildren)
            appendRows(model, first, columns, depth + 1, cellText, html, pictures);
    }
}

} // namespace

namespace {

QString gridHtml(const QAbstractItemModel &model, const QList<int> &columns, const QString &title,
                 const CellText &cellText, const HeaderText &headerText, QList<QImage> *pictures)
{
    // The style block travels with the HTML, so a saved grid looks in a
    // browser as it prints.
    QString html = QStringLiteral("<html><head><style>") + documentStyleSheet() +
                   QStringLiteral("</style></head><body>");
    if (!title.isEmpty())
        html += QStringLiteral("<p><b>%1</b></p>").arg(title.toHtmlEscaped());
    html +=
        QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\"><thead><tr>");
    for (const int c : columns) {
        const std::optional<QString> own = headerText ? headerText(c) : std::nullopt;
        const QString caption = own ? *own : model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        html += QStringLiteral("<th>%1</th>").arg(caption.toHtmlEscaped());
    }
    html += QStringLiteral("</tr></thead><tbody>");
    appendRows(model, QModelIndex(), columns, 0, cellText, html, pictures);
    html += QStringLiteral("</tbody></table></body></html>");
    return html;
}

} // namespace

QString gridHtml(const QAbstractItemModel &model, const QList<int> &columns, const QString &title,
                 const CellText &cellText, const HeaderText &headerText)
{
    return gridHtml(model, columns, title, cellText, headerText, nullptr);
}

QList<int> visibleColumns(const QTreeView &view)
{
    return visibleColumns(*view.header());
}

QList<int> visibleColumns(const QHeaderView &header)
{
    QList<int> columns;
    for (int visual = 0; visual < header.count(); ++visual) {
        const int logical = header.logicalIndex(visual);
        if (!header.isSectionHidden(logical))
            columns << logical;
    }
    return columns;
}

std::unique_ptr<QTextDocument> gridDocument(const QAbstractItemModel &model, const QList<int> &columns,
                                            const QString &title, const CellText &cellText,
                                            const HeaderText &headerText)
{
    auto document = std::make_unique<QTextDocument>();
    QFont font = document->defaultFont();
    font.setPointSizeF(8);
    document->setDefaultFont(font);
    QList<QImage> pictures;
    const QString html = gridHtml(model, columns, title, cellText, headerText, &pictures);
    for (int i = 0; i < pictures.size(); ++i)
        document->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("cellpicture:%1").arg(i)),
                              pictures.at(i));
    setDocumentHtml(*document, html);
    return document;
}

namespace {

// A view without a model prints an empty page.
std::unique_ptr<QTextDocument> modelDocument(const QAbstractItemModel *model, const QList<int> &columns,
                                             const QString &title, const CellText &cellText,
                                             const HeaderText &headerText)
{
    return model ? gridDocument(*model, columns, title, cellText, headerText)
                 : std::make_unique<QTextDocument>();
}

} // namespace

std::unique_ptr<QTextDocument> gridDocument(const QTreeView &view, const QString &title,
                                            const CellText &cellText, const HeaderText &headerText)
{
    return modelDocument(view.model(), visibleColumns(view), title, cellText, headerText);
}

void previewTable(const QTableView &view, const QString &title, const PageSetup &setup, QWidget *parent,
                  const CellText &cellText, const HeaderText &headerText,
                  const DocumentPrinter::PreviewRunner &run)
{
    const std::unique_ptr<QTextDocument> document =
        modelDocument(view.model(), visibleColumns(*view.horizontalHeader()), title, cellText, headerText);
    DocumentPrinter(*document, setup).preview(parent, run);
}

PageSetup gridPageSetup(const QString &documentName, int columnCount)
{
    PageSetup setup;
    setup.documentName = documentName;
    setup.orientation = columnCount > 8 ? QPageLayout::Landscape : QPageLayout::Portrait;
    return setup;
}

void previewGrid(const QTreeView &view, const QString &title, const QString &documentName, QWidget *parent,
                 const CellText &cellText, const HeaderText &headerText,
                 const DocumentPrinter::PreviewRunner &run)
{
    previewGrid(view, title, gridPageSetup(documentName, int(visibleColumns(view).size())), parent, cellText,
                headerText, run);
}

void previewGrid(const QTreeView &view, const QString &title, const PageSetup &setup, QWidget *parent,
                 const CellText &cellText, const HeaderText &headerText,
                 const DocumentPrinter::PreviewRunner &run)
{
    const std::unique_ptr<QTextDocument> document = gridDocument(view, title, cellText, headerText);
    DocumentPrinter(*document, setup).preview(parent, run);
}

} // namespace report
