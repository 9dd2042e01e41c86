/*
 * Decides whether an HTML report template is plain enough to be painted as a table row by row, and
 * builds its pages either way. The template is cut into heading, header row, band, totals and
 * trailer; where a step meets markup it does not take, it answers nothing and the whole template
 * is filled as one text document instead. Text that depends on parameters alone is filled during
 * the split, while the band's fields are kept as column numbers. The row source joins these pieces
 * with a row's values when the page painter asks for that row, so the filled table is not built up
 * front.
 */
#include "TemplatePages.h"

#include "DocumentPrinter.h"
#include "DocumentTemplate.h"
#include "TextDocumentPages.h"

#include <QRegularExpression>
#include <QTextDocument>
#include <algorithm>

namespace report {

namespace {

// Tags may be written in either case, and a cell or row may run over several lines, which a dot
// would not match by default.
constexpr QRegularExpression::PatternOptions Loose =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;

// Runs of HTML white space as one blank, none at the ends, as a cell shows
// them; a no-break space stays.
QString collapsed(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool blank = false;
    for (const QChar c : text) {
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f') {
            // A blank is only noted here and written before the next visible character, so blanks
            // at the end are never written. Those at the start are dropped because nothing has
            // been written yet.
            blank = !out.isEmpty();
            continue;
        }
        if (blank)
            out += u' ';
        blank = false;
        out += c;
    }
    return out;
}

// The text an HTML fragment shows: tags dropped (a line break a blank),
// entities read.
QString plainText(const QString &html)
{
    static const QRegularExpression lineBreak(QStringLiteral("<br\\s*/?>"), Loose);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression entity(QStringLiteral("&(#x[0-9a-f]+|#[0-9]+|[a-z]+);"), Loose);
    QString text = html;
    // Tags go before entities are read; otherwise an escaped "&lt;b&gt;" would turn into a tag and
    // be lost instead of showing as text.
    text.replace(lineBreak, QStringLiteral(" ")).remove(tag);
    QString out;
    qsizetype at = 0;
    auto it = entity.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(at, m.capturedStart() - at);
        const QString name = m.captured(1).toLower();
        char32_t code = 0;
        if (name.startsWith(QLatin1String("#x")))
            code = name.mid(2).toUInt(nullptr, 16);
        else if (name.startsWith(u'#'))
            code = name.mid(1).toUInt();
        else
            code = name == u"amp"    ? U'&'
                   : name == u"lt"   ? U'<'
                   : name == u"gt"   ? U'>'
                   : name == u"quot" ? U'"'
                   : name == u"apos" ? U'\''
                   : name == u"nbsp" ? U'\u00a0'
                                     : 0;
        // An unknown name, a zero or a number beyond Unicode's last code point leaves the entity
        // as it was written, so "&copy;" stays "&copy;".
        if (code > 0 && code <= 0x10ffff)
            out += QString::fromUcs4(&code, 1);
        else
            out += m.captured(0);
        at = m.capturedEnd();
    }
    return out + QStringView(text).mid(at);
}

// A cell as cut from the template: its content is still HTML with the template's fields in it.
struct RawCell {
    QHash<QString, QString> attributes; // names in lower case
    QString content;
};
using RawRow = QList<RawCell>;

QHash<QString, QString> attributesOf(const QString &text)
{
    static const QRegularExpression attribute(
        QStringLiteral("([a-z-]+)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"), Loose);
    QHash<QString, QString> out;
    auto it = attribute.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Only one of the three value groups can match, for double, single or no quotes, so
        // joining them gives the value. When an attribute is repeated, the last one stays.
        out.insert(m.captured(1).toLower(), m.captured(2) + m.captured(3) + m.captured(4));
    }
    return out;
}

// The matches of `pattern` that make up `text`, nothing but blanks
// between, before and after them; nothing when anything else stands there.
std::optional<QList<QRegularExpressionMatch>> wholeMatches(const QRegularExpression &pattern,
                                                           const QString &text)
{
    // Text of nothing but blanks gives an empty list, which is not the same as no answer. Callers
    // rely on this: a table without totals is fine, one with stray text is refused.
    QList<QRegularExpressionMatch> matches;
    qsizetype at = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (!QStringView(text).mid(at, m.capturedStart() - at).trimmed().isEmpty())
            return std::nullopt;
        at = m.capturedEnd();
        matches << m;
    }
    if (!QStringView(text).mid(at).trimmed().isEmpty())
        return std::nullopt;
    return matches;
}

// The <tr> rows of a stretch of a table, nothing else in it but blanks and
// <tbody> tags; nothing when it holds anything else or a cell this split
// does not take (a row span, a table, a picture).
std::optional<QList<RawRow>> rowsOf(QString text)
{
    static const QRegularExpression body(QStringLiteral("</?tbody\\b[^>]*>"), Loose);
    static const QRegularExpression row(QStringLiteral("<tr\\b[^>]*>(.*?)</tr\\s*>"), Loose);
    static const QRegularExpression cell(QStringLiteral("<(td|th)\\b([^>]*)>(.*?)</\\1\\s*>"), Loose);
    // A row or cell tag inside a cell's content means that an earlier cell was not closed and the
    // match ran on into the next one. Such a table is refused rather than split in the wrong
    // place.
    static const QRegularExpression refused(QStringLiteral("<(table|img|tr|td|th)\\b"), Loose);
    const auto rowMatches = wholeMatches(row, text.remove(body));
    if (!rowMatches)
        return std::nullopt;
    QList<RawRow> rows;
    for (const QRegularExpressionMatch &r : *rowMatches) {
        const auto cellMatches = wholeMatches(cell, r.captured(1));
        // A row without cells is refused as well, so each row handed back has at least one.
        if (!cellMatches || cellMatches->isEmpty())
            return std::nullopt;
        RawRow raw;
        for (const QRegularExpressionMatch &c : *cellMatches) {
            RawCell rawCell{attributesOf(c.captured(2)), c.captured(3)};
            if (rawCell.attributes.contains(QStringLiteral("rowspan")) || rawCell.content.contains(refused))
                return std::nullopt;
            raw << rawCell;
        }
        rows << raw;
    }
    return rows;
}

int spanOf(const RawCell &cell)
{
    // A span that is zero, negative or not a number counts as 1.
    return std::max(1, cell.attributes.value(QStringLiteral("colspan"), QStringLiteral("1")).toInt());
}

Qt::Alignment alignOf(const RawCell &cell)
{
    // Only the align attribute is read. A cell without it is left-aligned, header cells included.
    const QString align = cell.attributes.value(QStringLiteral("align")).toLower();
    return align == u"right" ? Qt::AlignRight : align == u"center" ? Qt::AlignHCenter : Qt::AlignLeft;
}

bool boldOf(const RawCell &cell)
{
    // A table cell has one letter for all its text, so a bold tag anywhere in the content makes
    // the whole cell bold.
    static const QRegularExpression bold(QStringLiteral("<(b|strong)\\b"), Loose);
    return cell.content.contains(bold);
}

int spanSum(const RawRow &row)
{
    int sum = 0;
    for (const RawCell &cell : row)
        sum += spanOf(cell);
    return sum;
}

// A cell filled once (a caption, a total): parameters only.
TableCell filledCell(const RawCell &raw, const ReportData &data)
{
    TableCell cell;
    // The blanks are collapsed last, because filled values and dropped line breaks can bring in
    // new ones.
    cell.text = collapsed(plainText(fillDocumentTemplate(raw.content, data)));
    cell.align = alignOf(raw);
    cell.bold = boldOf(raw);
    cell.span = spanOf(raw);
    return cell;
}

// The band's cell in pieces: its literal stretches filled with the
// parameters now, the band's fields left for each row. Nothing when a
// field stands inside a tag.
std::optional<TemplateCell> bandCell(const RawCell &raw, const QString &alias, const BandSource &table,
                                     const ReportData &data)
{
    // Matches a field with an optional format after a bar. Names with # or / in them are left out,
    // so a band's opening and closing tags are not taken for fields.
    static const QRegularExpression tag(QStringLiteral("\\{\\{\\s*([^{}|#/]+?)\\s*(?:\\|([^{}]*))?\\}\\}"));
    TemplateCell cell;
    cell.align = alignOf(raw);
    cell.bold = boldOf(raw);
    cell.span = spanOf(raw);
    const QString &html = raw.content;
    QString literal;
    qsizetype at = 0;
    // Closes the literal collected so far as a piece with column -1. Its blanks are not collapsed
    // yet, since one at its end may part it from the field that follows; TemplateRows::row does
    // that on the joined text.
    const auto flush = [&] {
        if (!literal.isEmpty())
            cell.pieces.append({plainText(fillDocumentTemplate(literal, data)), -1, {}});
        literal.clear();
    };
    auto it = tag.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        literal += QStringView(html).mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
        const QString name = m.captured(1);
        // With the alias "item", the field "item.name" asks the band for its column "name". A
        // field without that prefix, or one whose column index is negative, stays in the literal
        // and is left to the parameters.
        const int column = name.startsWith(alias + u'.') ? table.columnIndex(name.mid(alias.size() + 1)) : -1;
        if (column < 0) {
            literal += m.captured(0);
            continue;
        }
        // A last "<" with no ">" after it means the field stands inside a tag, say in an
        // attribute. Tags are dropped from the painted text, so this cell cannot be split.
        if (literal.lastIndexOf(u'<') > literal.lastIndexOf(u'>'))
            return std::nullopt;
        flush();
        cell.pieces.append({QString(), column, m.captured(2).trimmed()});
    }
    literal += QStringView(html).mid(at);
    flush();
    return cell;
}

// The template's pieces in order: before the table, from the table's opening tag to the band,
// inside the band, from the band to the table's closing tag, and after the table.
struct TableParts {
    QString heading, head, band, tail, trailer;
};

// The template cut at its only table and its only band (alias set).
std::optional<TableParts> cutTemplate(const QString &html, QString &alias)
{
    static const QRegularExpression bandTag(QStringLiteral("\\{\\{\\s*([#/])\\s*([^{}|]+?)\\s*\\}\\}"));
    static const QRegularExpression tableOpen(QStringLiteral("<table\\b"), Loose);
    static const QRegularExpression tableClose(QStringLiteral("</table\\s*>"), Loose);
    QList<QRegularExpressionMatch> tags;
    auto it = bandTag.globalMatch(html);
    while (it.hasNext())
        tags << it.next();
    // There must be exactly one opening and one closing band tag, in that order and with the same
    // name, and a single table. A second band or a nested table is left to the text document.
    if (tags.size() != 2 || tags[0].captured(1) != u"#" || tags[1].captured(1) != u"/" ||
        tags[0].captured(2) != tags[1].captured(2) || html.count(tableOpen) != 1)
        return std::nullopt;
    alias = tags[0].captured(2);
    const qsizetype open = html.lastIndexOf(tableOpen, tags[0].capturedStart());
    // The search runs backwards from the band, so a table that opens after it is not found. If the
    // opening tag has no end, this gives 0, which the check below refuses. The band must also
    // start after that end and be followed by the table's closing tag.
    const qsizetype openEnd = open < 0 ? -1 : html.indexOf(u'>', open) + 1;
    const QRegularExpressionMatch close = tableClose.match(html, tags[1].capturedEnd());
    if (open < 0 || openEnd <= 0 || openEnd > tags[0].capturedStart() || !close.hasMatch())
        return std::nullopt;
    TableParts parts;
    parts.heading = html.left(open);
    parts.head = html.mid(openEnd, tags[0].capturedStart() - openEnd);
    parts.band = html.mid(tags[0].capturedEnd(), tags[1].capturedStart() - tags[0].capturedEnd());
    parts.tail = html.mid(tags[1].capturedEnd(), close.capturedStart() - tags[1].capturedEnd());
    parts.trailer = html.mid(close.capturedEnd());
    return parts;
}

// The header row of the <thead>, the only thing before the band.
std::optional<RawRow> headerRow(const QString &head)
{
    static const QRegularExpression thead(QStringLiteral("<thead\\b[^>]*>(.*?)</thead\\s*>"), Loose);
    const QRegularExpressionMatch m = thead.match(head);
    if (!m.hasMatch())
        return std::nullopt;
    // What is left once the header is cut out must split into no rows at all; blanks and tbody
    // tags may remain. A row there would print once above the band, which a repeated header cannot
    // show.
    const auto outside = rowsOf(head.left(m.capturedStart()) + head.mid(m.capturedEnd()));
    const auto inside = rowsOf(m.captured(1));
    if (!outside || !outside->isEmpty() || !inside || inside->size() != 1)
        return std::nullopt;
    return inside->first();
}

} // namespace

void ReportTableSource::values(int row, QVariant *out) const
{
    // The caller provides room for one value per column of the table; they come in the table's own
    // column order.
    const QVariant *values = m_table.rowValues(row);
    std::copy(values, values + m_table.columns().size(), out);
}

std::optional<TemplateTable> splitTableTemplate(const QString &html, const ReportData &data)
{
    QString alias;
    // This cut only serves to learn the alias; the call below cuts again. A band naming no table,
    // or one with a detail link, is not split.
    if (!cutTemplate(html, alias))
        return std::nullopt;
    const ReportTable *table = data.table(alias);
    if (!table || data.detailLink(alias))
        return std::nullopt;
    // The source is only asked for its columns here.
    return splitTableTemplate(html, data, ReportTableSource({}, *table));
}

// Splits the template against any band source. Each check that fails gives up the whole split, so
// a caller gets either a complete table or nothing.
std::optional<TemplateTable> splitTableTemplate(const QString &html, const ReportData &data,
                                                const BandSource &band)
{
    TemplateTable split;
    const auto parts = cutTemplate(html, split.alias);
    if (!parts)
        return std::nullopt;
    const auto header = headerRow(parts->head);
    const auto bandRows = rowsOf(parts->band);
    const auto totals = rowsOf(parts->tail);
    if (!header || !bandRows || bandRows->size() != 1 || !totals)
        return std::nullopt;
    // A span is at least 1, so the sum equals the number of header cells only if each takes one
    // column. The header thus fixes the columns, and the band must fill the same number.
    const int columns = int(header->size());
    if (spanSum(*header) != columns || spanSum(bandRows->first()) != columns)
        return std::nullopt;
    split.columnWidthsGiven = true;
    for (const RawCell &raw : *header) {
        const QString width = raw.attributes.value(QStringLiteral("width"));
        const double weight = QString(width).remove(u'%').trimmed().toDouble();
        // One header cell without a usable width is enough to have all columns sized by what they
        // print. "30%" gives 30, while "120px" does not read as a number and gives 0.
        split.columnWidthsGiven = split.columnWidthsGiven && weight > 0;
        split.columns.append({filledCell(raw, data).text, weight > 0 ? weight : 1, std::nullopt});
    }
    for (const RawCell &raw : bandRows->first()) {
        const auto cell = bandCell(raw, split.alias, band, data);
        if (!cell)
            return std::nullopt;
        split.band << *cell;
    }
    for (const RawRow &raw : *totals) {
        // A totals row has to cover the columns exactly, by spans if need be; otherwise its
        // amounts would stand under the wrong ones.
        if (spanSum(raw) != columns)
            return std::nullopt;
        TableRow row;
        for (const RawCell &cell : raw)
            row.cells << filledCell(cell, data);
        split.totals << row;
    }
    split.heading = fillDocumentTemplate(parts->heading, data);
    split.trailer = fillDocumentTemplate(parts->trailer, data);
    return split;
}

TemplateRows::TemplateRows(std::shared_ptr<const BandSource> band, TemplateTable split)
    : m_band(std::move(band)), m_split(std::move(split))
{
}

int TemplateRows::count() const
{
    // The totals count as ordinary rows after the band's, so they share its paging. They also fall
    // in the block sampled at the table's end, which lets a wide sum widen its column.
    return m_band->rowCount() + int(m_split.totals.size());
}

TableRow TemplateRows::row(int i) const
{
    const int bandRows = m_band->rowCount();
    // With 10 band rows, index 10 is the first totals row. An index past the last one gives an
    // empty row.
    if (i >= bandRows)
        return m_split.totals.value(i - bandRows);
    // The values are fetched anew on each call and nothing is kept, so a long table costs memory
    // only for the row in hand.
    std::vector<QVariant> values(static_cast<size_t>(m_band->columnCount()));
    m_band->values(i, values.data());
    TableRow row;
    row.cells.reserve(m_split.band.size());
    for (const TemplateCell &cell : m_split.band) {
        QString text;
        // A piece with a negative column is fixed text; any other takes that column's value, shown
        // in the piece's format.
        for (const TemplateCell::Piece &piece : cell.pieces)
            text +=
                piece.column < 0 ? piece.text : templateValueText(values[size_t(piece.column)], piece.format);
        row.cells.append({collapsed(text), cell.align, cell.bold, cell.span, {}});
    }
    return row;
}

namespace {

// A cell of free text: left-aligned, no field shown in a format (a date,
// an amount).
bool isText(const TemplateCell &cell)
{
    // A centred cell does not count as free text either. The answer decides how TablePages treats
    // the column: free text may be cut, anything else is made smaller.
    if (cell.align & (Qt::AlignRight | Qt::AlignHCenter))
        return false;
    return std::none_of(cell.pieces.begin(), cell.pieces.end(),
                        [](const TemplateCell::Piece &piece) { return !piece.format.isEmpty(); });
}

} // namespace

std::shared_ptr<PageSource> templatePages(const TemplateTable &split, std::shared_ptr<const BandSource> band)
{
    auto rows = std::make_shared<TemplateRows>(std::move(band), split);
    // Dates, amounts and the totals under them give up width last.
    QList<TableColumn> columns = split.columns;
    int column = 0;
    for (const TemplateCell &cell : split.band) {
        // Only a cell in a single column settles that column's kind. Columns under a spanning cell
        // stay unset, and TablePages tells them from its sampled rows.
        if (cell.span == 1 && column < columns.size())
            columns[column].text = isText(cell);
        column += cell.span;
    }
    auto pages = std::make_shared<TablePages>(columns, rows);
    pages->setWidthsGiven(split.columnWidthsGiven);
    auto heading = std::make_unique<QTextDocument>();
    setDocumentHtml(*heading, split.heading);
    pages->setHeading(std::move(heading));
    // A trailer of empty tags and blanks is left out, since even an empty paragraph has a height
    // and could push out an extra page.
    if (!collapsed(plainText(split.trailer)).isEmpty()) {
        auto trailer = std::make_unique<QTextDocument>();
        setDocumentHtml(*trailer, split.trailer);
        pages->setTrailer(std::move(trailer));
    }
    return pages;
}

std::shared_ptr<PageSource> templatePages(const QString &html, std::shared_ptr<const ReportData> data)
{
    // The table is looked up again by its alias and cannot be null here, because the split only
    // succeeds after finding it.
    if (const std::optional<TemplateTable> split = splitTableTemplate(html, *data))
        return templatePages(*split, std::make_shared<ReportTableSource>(data, *data->table(split->alias)));
    // The template did not split, so all of it is filled at once and laid out as rich text, band
    // rows included.
    QTextDocument document;
    setDocumentHtml(document, fillDocumentTemplate(html, *data));
    return std::make_shared<TextDocumentPages>(document);
}

} // namespace report
