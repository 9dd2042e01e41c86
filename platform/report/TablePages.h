#pragma once
// A ruled table of single-line rows of one fixed height as pages: text that
// does not fit its cell is cut with "…", so the pages are worked out by
// arithmetic and a row is read only when a page holding it is painted. An
// optional heading document stands above the table on the first page, an
// optional trailing document after it; the header row (shaded) repeats on
// every page. Group rows are one shaded bold caption across the page.
#include "PageSource.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

class QTextDocument;

namespace report {

struct TableColumn {
    QString caption;
    double weight = 1; // share of the body width (of the sum of the weights)
};

struct TableCell {
    QString text;
    Qt::Alignment align = Qt::AlignLeft;
    bool bold = false;
    int span = 1;   // columns the cell takes
    QImage picture; // painted instead of the text when set
};

struct TableRow {
    QList<TableCell> cells;
    bool group = false; // shaded #e4e4e4 bold, one cell across the page
    int indent = 0;     // levels, 12 px each
};

class TableRows {
public:
    virtual ~TableRows() = default;
    virtual int count() const = 0;
    virtual TableRow row(int i) const = 0;
};

class TablePages : public PageSource {
public:
    TablePages(QList<TableColumn> columns, std::shared_ptr<const TableRows> rows);
    ~TablePages() override;

    void setHeading(std::unique_ptr<QTextDocument> heading);
    void setTrailer(std::unique_ptr<QTextDocument> trailer);
    // The cells' font; default: the application's font at 8 pt.
    void setFont(const QFont &font) { m_font = font; }

    int layout(QPaintDevice *device, const QSizeF &body) override;
    void paintPage(QPainter &painter, int index) override;

    // The table rows on a page of the last layout: the first and the count.
    std::pair<int, int> pageRows(int index) const;
    // The fixed height of a row in the last layout's device dots.
    double rowHeight() const { return m_rowHeight; }
    const QList<TableColumn> &columns() const { return m_columns; }

private:
    void paintRow(QPainter &painter, const TableRow &row, double y, bool header) const;
    void paintCell(QPainter &painter, const TableCell &cell, const QRectF &box, double leftPad) const;
    void paintTrailer(QPainter &painter, int index) const;

    QList<TableColumn> m_columns;
    std::shared_ptr<const TableRows> m_rows;
    std::unique_ptr<QTextDocument> m_heading;
    std::unique_ptr<QTextDocument> m_trailer;
    QFont m_font;
    // The last layout.
    QFont m_deviceFont;
    QSizeF m_body;
    double m_px = 1; // a CSS pixel in device dots
    double m_rowHeight = 1;
    double m_headingHeight = 0;
    std::vector<double> m_edges; // the columns' left edges and the right one
    int m_firstCapacity = 0;     // rows on the first page
    int m_capacity = 1;          // rows on each later page
    int m_tablePages = 1;
    // Where the trailer stands: on the table's last page below its rows, or
    // on pages of its own after it.
    bool m_trailerOnLastPage = true;
    double m_trailerTop = 0;
    int m_count = 1;
};

} // namespace report
