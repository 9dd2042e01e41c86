#pragma once
// A ruled table of single-line rows of one fixed height as pages: free text
// that does not fit its cell is cut with "…", a number or date is painted
// smaller instead, so the pages are worked out by arithmetic and a row is
// read only when a page holding it is painted. The columns are as wide as
// what they print, told by the rows at both ends of the table (see
// ColumnWidths.h), unless their widths are given. An optional heading
// document stands above the table on the first page, an optional trailing
// document after it; the header row (shaded, its captions wrapped onto two
// lines where they must) repeats on every page. Group rows are one shaded
// bold caption across the page.
#include "PageSource.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTextDocument;

namespace report {

struct TableColumn {
    QString caption;
    double weight = 1; // share of the body width (of the sum of the weights) when widths are given
    // Free text, cut with "…" when too long and the first to give up width;
    // otherwise numbers or dates, never cut. Unset: a column whose sampled
    // cells are right-aligned, or all numbers or dates, is not text.
    std::optional<bool> text;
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
    // The columns share the body by their weights as given, instead of
    // being sized to what they print.
    void setWidthsGiven(bool given) { m_widthsGiven = given; }
    // Rows read at each end of the table to size the columns.
    static constexpr int SampleRows = 100;

    int layout(QPaintDevice *device, const QSizeF &body) override;
    void paintPage(QPainter &painter, int index) override;

    // The table rows on a page of the last layout: the first and the count.
    std::pair<int, int> pageRows(int index) const;
    // The fixed height of a row in the last layout's device dots.
    double rowHeight() const { return m_rowHeight; }
    const QList<TableColumn> &columns() const { return m_columns; }
    // The columns' left edges and the right one in the last layout's dots.
    const std::vector<double> &edges() const { return m_edges; }
    // Lines of the header row in the last layout: 2 when a caption wraps.
    int headerLines() const { return m_headerLines; }
    // Cell texts measured in the last layout: each text once, each shape of
    // a number or date once.
    int measuredTexts() const { return m_measured; }

private:
    struct SampledCell {
        QString text;         // a number's or date's with a 0 for each digit
        bool numeric = false; // a number or date
        bool bold = false;
        bool picture = false;
        double pad = 2; // left padding in CSS pixels
    };
    void sampleColumns();
    void layColumns(double width);
    double cellWidth(const SampledCell &cell, QChar digit, QChar boldDigit);
    void paintHeader(QPainter &painter, double y) const;
    void paintRow(QPainter &painter, const TableRow &row, double y) const;
    void paintCell(QPainter &painter, const TableCell &cell, const QRectF &box, double leftPad,
                   bool whole) const;
    void paintTrailer(QPainter &painter, int index) const;

    QList<TableColumn> m_columns;
    std::shared_ptr<const TableRows> m_rows;
    std::unique_ptr<QTextDocument> m_heading;
    std::unique_ptr<QTextDocument> m_trailer;
    QFont m_font;
    bool m_widthsGiven = false;
    bool m_sampled = false;
    std::vector<std::vector<SampledCell>> m_samples; // per column, each text once
    std::vector<bool> m_text;                        // per column: free text
    // The last layout.
    QFont m_deviceFont;
    QSizeF m_body;
    double m_px = 1; // a CSS pixel in device dots
    double m_rowHeight = 1;
    double m_headerHeight = 1;
    int m_headerLines = 1;
    int m_measured = 0;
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
