#pragma once
// A document template whose rows are one table band, {{#A}}<tr>...</tr>{{/A}}
// inside the template's only table, printed as table pages: the HTML before
// the table is the heading, the <thead> row gives the columns, the band's
// row the cells of each row of A, the rows after the band inside the table
// the totals, and the HTML after the table the trailer. A row's cells are
// filled only when a page holding it is painted, so a report of a million
// rows costs the pages looked at. Values stay text (a comment holding markup
// prints its markup). Any other template is laid out whole by QTextDocument.
#include "ReportData.h"
#include "TablePages.h"

#include <QSizeF>
#include <memory>
#include <optional>

namespace report {

// One cell of the band's row: its text in pieces, each literal text (the
// template's own, parameters filled) or a field of the band's row set.
struct TemplateCell {
    struct Piece {
        QString text;    // literal text
        int column = -1; // else a column of the band's row set...
        QString format;  // ...shown in this format
    };
    QList<Piece> pieces;
    Qt::Alignment align = Qt::AlignLeft;
    bool bold = false;
    int span = 1;
};

// The rows a band is filled from: named columns, a row's values read when
// asked (a report of many rows need not hold them all).
class BandSource {
public:
    virtual ~BandSource() = default;
    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    virtual int columnIndex(const QString &column) const = 0; // -1: no such column
    // Writes the row's columnCount() values.
    virtual void values(int row, QVariant *out) const = 0;
};

// A row set of a ReportData as a band's rows.
class ReportTableSource : public BandSource {
public:
    ReportTableSource(std::shared_ptr<const ReportData> data, const ReportTable &table)
        : m_data(std::move(data)), m_table(table)
    {
    }
    int rowCount() const override { return m_table.rowCount(); }
    int columnCount() const override { return int(m_table.columns().size()); }
    int columnIndex(const QString &column) const override { return m_table.columnIndex(column); }
    void values(int row, QVariant *out) const override;

private:
    std::shared_ptr<const ReportData> m_data; // keeps the table
    const ReportTable &m_table;
};

// A template split at its table band, the parameters filled.
struct TemplateTable {
    QString heading; // HTML before the table
    QString trailer; // HTML after the table
    QList<TableColumn> columns;
    bool columnWidthsGiven = false; // every column has a width attribute
    QString alias;                  // the band's row set
    QList<TemplateCell> band;
    QList<TableRow> totals;
};

// The split, or nothing when the template is not one table band (nested or
// several bands, no <thead>, a band outside a table, rows spanning rows,
// pictures): such a template is filled whole. The band's fields are the
// columns of `band`; parameters come from `data`.
std::optional<TemplateTable> splitTableTemplate(const QString &html, const ReportData &data,
                                                const BandSource &band);
// The same over the row set of `data` the band names, if it has one and
// it is no detail.
std::optional<TemplateTable> splitTableTemplate(const QString &html, const ReportData &data);

// The band's rows then the totals, each band row filled on demand.
class TemplateRows : public TableRows {
public:
    TemplateRows(std::shared_ptr<const BandSource> band, TemplateTable split);
    int count() const override;
    TableRow row(int i) const override;

private:
    std::shared_ptr<const BandSource> m_band;
    TemplateTable m_split;
};

// The table pages of a template split over `band`: columns without widths
// sized to what they print, numbers and dates kept whole.
std::shared_ptr<PageSource> templatePages(const TemplateTable &split, std::shared_ptr<const BandSource> band);
// The pages of a template filled from `data`: table pages for a table band
// over one of its row sets, otherwise the whole document.
std::shared_ptr<PageSource> templatePages(const QString &html, std::shared_ptr<const ReportData> data);

} // namespace report
