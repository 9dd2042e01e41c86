#include "GridPrinter.h"

#include "GroupingProxyModel.h"

#include <QTableView>

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QIODevice>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTextDocument>
#include <QTreeView>
#include <QUrl>

namespace report {

namespace {

QImage cellPicture(const QModelIndex &cell)
{
    const QVariant decoration = cell.data(Qt::DecorationRole);
    if (decoration.canConvert<QIcon>() && !decoration.value<QIcon>().isNull())
        return decoration.value<QIcon>().pixmap(16, 16).toImage();
    if (decoration.canConvert<QPixmap>())
        return decoration.value<QPixmap>().toImage();
    return {};
}

// A cell that shows only a picture prints the picture, when the caller
// collects them (a document can hold them; an HTML file cannot).
QString pictureOf(const QImage &image, QList<QImage> *pictures)
{
    if (!pictures || image.isNull())
        return {};
    pictures->append(image);
    return QStringLiteral("<img src=\"cellpicture:%1\" width=\"16\" height=\"16\">")
        .arg(pictures->size() - 1);
}

// A row with children is a group row when it shows one caption and nothing
// in the other columns (the caption may sit in a column that is not
// printed); answers its caption, or nothing for a data row with details.
std::optional<QString> groupCaption(const QAbstractItemModel &model, int row, const QModelIndex &parent)
{
    QString text;
    int filled = 0;
    for (int c = 0; c < model.columnCount(parent) && filled < 2; ++c) {
        const QString cellText = model.index(row, c, parent).data(Qt::DisplayRole).toString();
        if (!cellText.isEmpty()) {
            text = cellText;
            ++filled;
        }
    }
    if (filled > 1)
        return std::nullopt;
    return text;
}

Qt::Alignment cellAlignment(const QModelIndex &cell)
{
    const int alignment = cell.data(Qt::TextAlignmentRole).toInt();
    if (alignment & Qt::AlignRight)
        return Qt::AlignRight;
    if (alignment & Qt::AlignHCenter)
        return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

QString columnCaption(const QAbstractItemModel &model, int column, const HeaderText &headerText)
{
    const std::optional<QString> own = headerText ? headerText(column) : std::nullopt;
    return own ? *own : model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

// A data row's printed cell: the hook's text, else the model's, else its
// picture (when pictures can be printed).
TableCell printedCell(const QModelIndex &cell, const CellText &cellText, bool pictures = true)
{
    const std::optional<QString> shown = cellText ? cellText(cell) : std::nullopt;
    TableCell printed;
    printed.text = shown ? *shown : cell.data(Qt::DisplayRole).toString();
    if (pictures && !shown && printed.text.isEmpty())
        printed.picture = cellPicture(cell);
    printed.align = cellAlignment(cell);
    return printed;
}

// Where the HTML goes: kept whole in `text`, or, with a device, written to
// it in pieces as rows end, so what is held stays one piece and a row long
// whatever the number of rows.
class HtmlOut {
public:
    explicit HtmlOut(QIODevice *device = nullptr, RowsProgress progress = {})
        : m_device(device), m_progress(std::move(progress))
    {
    }

    QString text;

    // How far the walk of the top-level rows is, told with the next piece.
    void setPosition(int done, int total)
    {
        m_done = done;
        m_total = total;
    }
    // A row has ended: a full piece goes out. False once the device has
    // refused a write; the rows stop there.
    bool rowEnd()
    {
        if (!m_device || text.size() < PieceChars)
            return true;
        if (!flush())
            return false;
        if (m_progress)
            m_progress(m_done, m_total);
        return true;
    }
    bool flush()
    {
        if (!m_device || text.isEmpty())
            return true;
        const QByteArray bytes = text.toUtf8();
        text.truncate(0); // keeps the buffer for the next piece
        return m_device->write(bytes) == bytes.size();
    }

private:
    // Whole rows are cut at this many characters or soon after: big enough
    // that a write costs nothing next to the rows, small enough to be held.
    static constexpr qsizetype PieceChars = 64 * 1024;

    QIODevice *m_device;
    RowsProgress m_progress;
    int m_done = 0;
    int m_total = 0;
};

void appendDataRow(QString &html, const QAbstractItemModel &model, int r, const QModelIndex &parent,
                   const QList<int> &columns, int depth, const CellText &cellText, QList<QImage> *pictures)
{
    html += QStringLiteral("<tr>");
    for (int i = 0; i < columns.size(); ++i) {
        const TableCell cell = printedCell(model.index(r, columns.at(i), parent), cellText, pictures);
        const QString picture = pictureOf(cell.picture, pictures);
        const Qt::Alignment alignment = cell.align;
        QString attributes;
        if (alignment == Qt::AlignRight)
            attributes += QStringLiteral(" align=\"right\"");
        else if (alignment == Qt::AlignHCenter)
            attributes += QStringLiteral(" align=\"center\"");
        if (i == 0 && depth > 0)
            attributes += QStringLiteral(" style=\"padding-left:%1px\"").arg(4 + depth * 12);
        html += QStringLiteral("<td%1>%2</td>")
                    .arg(attributes, picture.isEmpty() ? cell.text.toHtmlEscaped() : picture);
    }
    html += QStringLiteral("</tr>");
}

// False when the output refused a piece.
bool appendRows(const QAbstractItemModel &model, const QModelIndex &parent, const QList<int> &columns,
                int depth, const CellText &cellText, HtmlOut &out, QList<QImage> *pictures)
{
    const int rows = model.rowCount(parent);
    for (int r = 0; r < rows; ++r) {
        const QModelIndex first = model.index(r, 0, parent);
        const bool hasChildren = model.hasChildren(first);
        const std::optional<QString> caption = hasChildren ? groupCaption(model, r, parent) : std::nullopt;
        if (caption) {
            out.text += QStringLiteral(
                            "<tr><td class=\"group\" colspan=\"%1\" style=\"padding-left:%2px\">%3</td></tr>")
                            .arg(columns.size())
                            .arg(4 + depth * 12)
                            .arg(caption->toHtmlEscaped());
        } else {
            appendDataRow(out.text, model, r, parent, columns, depth, cellText, pictures);
        }
        if (depth == 0)
            out.setPosition(r + 1, rows);
        if (!out.rowEnd())
            return false;
        if (hasChildren && !appendRows(model, first, columns, depth + 1, cellText, out, pictures))
            return false;
    }
    return true;
}

} // namespace

namespace {

bool gridHtml(HtmlOut &out, const QAbstractItemModel &model, const QList<int> &columns, const QString &title,
              const CellText &cellText, const HeaderText &headerText, QList<QImage> *pictures)
{
    // The style block travels with the HTML, so a saved grid looks in a
    // browser as it prints.
    out.text += QStringLiteral("<html><head><style>") + documentStyleSheet() +
                QStringLiteral("</style></head><body>");
    if (!title.isEmpty())
        out.text += QStringLiteral("<p><b>%1</b></p>").arg(title.toHtmlEscaped());
    out.text +=
        QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\"><thead><tr>");
    for (const int c : columns) {
        out.text += QStringLiteral("<th>%1</th>").arg(columnCaption(model, c, headerText).toHtmlEscaped());
    }
    out.text += QStringLiteral("</tr></thead><tbody>");
    if (!appendRows(model, QModelIndex(), columns, 0, cellText, out, pictures))
        return false;
    out.text += QStringLiteral("</tbody></table></body></html>");
    return out.flush();
}

QString gridHtml(const QAbstractItemModel &model, const QList<int> &columns, const QString &title,
                 const CellText &cellText, const HeaderText &headerText, QList<QImage> *pictures)
{
    HtmlOut out;
    gridHtml(out, model, columns, title, cellText, headerText, pictures);
    return out.text;
}

} // namespace

QString gridHtml(const QAbstractItemModel &model, const QList<int> &columns, const QString &title,
                 const CellText &cellText, const HeaderText &headerText)
{
    return gridHtml(model, columns, title, cellText, headerText, nullptr);
}

bool writeGridHtml(QIODevice &device, const QAbstractItemModel &model, const QList<int> &columns,
                   const QString &title, const CellText &cellText, const HeaderText &headerText,
                   const RowsProgress &progress)
{
    HtmlOut out(&device, progress);
    return gridHtml(out, model, columns, title, cellText, headerText, nullptr);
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
    const QList<int> columns = visibleColumns(*view.horizontalHeader());
    std::shared_ptr<PageSource> pages;
    if (view.model())
        pages = gridPages(*view.model(), columns, title, cellText, headerText);
    else
        pages = std::make_shared<TablePages>(QList<TableColumn>(), nullptr);
    DocumentPrinter(pages, setup).preview(parent, run);
}

namespace {

// The rows of a model in the order a tree view shows them with every level
// expanded. The tree is walked once into runs of sibling rows (a run of
// rows without children, or one row with children before its own); a
// grouped grid's data rows come as one run per group, a flat grid's as one
// run, so nothing is read of them until a page is painted.
class ModelRows : public TableRows {
public:
    ModelRows(const QAbstractItemModel &model, QList<int> columns, CellText cellText)
        : m_model(model), m_proxy(qobject_cast<const ui::GroupingProxyModel *>(&model)),
          m_columns(std::move(columns)), m_cellText(std::move(cellText))
    {
        collect(QModelIndex(), 0);
    }

    int count() const override { return m_count; }
    TableRow row(int i) const override;

private:
    struct Run {
        QModelIndex parent;
        int first = 0; // the parent's row of the run's first row
        int start = 0; // its place among the printed rows
        int depth = 0;
        bool hasChildren = false;
    };

    void add(const QModelIndex &parent, int first, int count, int depth, bool hasChildren)
    {
        if (count <= 0)
            return;
        m_runs.push_back(Run{parent, first, m_count, depth, hasChildren});
        m_count += count;
    }
    // Whether no row under the parent has children, told without asking
    // each row where the model can tell.
    bool leavesOnly(const QModelIndex &parent) const
    {
        if (m_proxy) {
            if (!parent.isValid() && m_proxy->rowsAreFlat())
                return true;
            if (!m_proxy->detailsShown())
                return m_proxy->rowKind(m_model.index(0, 0, parent)) != ui::GroupingProxyModel::GroupRow;
            return false;
        }
        return !parent.isValid() && (qobject_cast<const QAbstractTableModel *>(&m_model) ||
                                     qobject_cast<const QAbstractListModel *>(&m_model));
    }
    void collect(const QModelIndex &parent, int depth);

    const QAbstractItemModel &m_model;
    const ui::GroupingProxyModel *m_proxy;
    QList<int> m_columns;
    CellText m_cellText;
    std::vector<Run> m_runs;
    int m_count = 0;
};

void ModelRows::collect(const QModelIndex &parent, int depth)
{
    const int rows = m_model.rowCount(parent);
    if (rows == 0)
        return;
    if (leavesOnly(parent)) {
        add(parent, 0, rows, depth, false);
        return;
    }
    int leaves = 0; // rows without children not yet in a run
    for (int r = 0; r < rows; ++r) {
        const QModelIndex first = m_model.index(r, 0, parent);
        if (!m_model.hasChildren(first)) {
            ++leaves;
            continue;
        }
        add(parent, r - leaves, leaves, depth, false);
        leaves = 0;
        add(parent, r, 1, depth, true);
        collect(first, depth + 1);
    }
    add(parent, rows - leaves, leaves, depth, false);
}

TableRow ModelRows::row(int i) const
{
    const auto run = std::prev(std::upper_bound(m_runs.begin(), m_runs.end(), i,
                                                [](int place, const Run &r) { return place < r.start; }));
    const int r = run->first + (i - run->start);
    TableRow printed;
    printed.indent = run->depth;
    if (run->hasChildren) {
        if (const std::optional<QString> caption = groupCaption(m_model, r, run->parent)) {
            printed.group = true;
            TableCell cell;
            cell.text = *caption;
            printed.cells.append(cell);
            return printed;
        }
    }
    for (const int column : m_columns)
        printed.cells.append(printedCell(m_model.index(r, column, run->parent), m_cellText));
    return printed;
}

} // namespace

std::shared_ptr<const TableRows> gridRows(const QAbstractItemModel &model, const QList<int> &columns,
                                          const CellText &cellText)
{
    return std::make_shared<ModelRows>(model, columns, cellText);
}

std::shared_ptr<TablePages> gridPages(const QAbstractItemModel &model, const QList<int> &columns,
                                      const QString &title, const CellText &cellText,
                                      const HeaderText &headerText)
{
    QList<TableColumn> tableColumns;
    for (const int column : columns)
        tableColumns.append(TableColumn{columnCaption(model, column, headerText), 1, std::nullopt});
    auto pages = std::make_shared<TablePages>(tableColumns, gridRows(model, columns, cellText));
    if (!title.isEmpty()) {
        auto heading = std::make_unique<QTextDocument>();
        QFont font = heading->defaultFont();
        font.setPointSizeF(8);
        heading->setDefaultFont(font);
        setDocumentHtml(*heading, QStringLiteral("<p><b>%1</b></p>").arg(title.toHtmlEscaped()));
        pages->setHeading(std::move(heading));
    }
    return pages;
}

std::shared_ptr<TablePages> gridPages(const QTreeView &view, const QString &title, const CellText &cellText,
                                      const HeaderText &headerText)
{
    const QList<int> columns = visibleColumns(view);
    if (!view.model())
        return std::make_shared<TablePages>(QList<TableColumn>(), nullptr);
    return gridPages(*view.model(), columns, title, cellText, headerText);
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
    DocumentPrinter(gridPages(view, title, cellText, headerText), setup).preview(parent, run);
}

} // namespace report
