#include "XlsxTemplate.h"

#include "XlsxPackage.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace report {

using xlsx::XmlNode;

QString columnName(int column)
{
    QString name;
    while (column > 0) {
        const int rest = (column - 1) % 26;
        name.prepend(QChar(u'A' + rest));
        column = (column - 1) / 26;
    }
    return name;
}

int columnNumber(const QString &letters)
{
    if (letters.isEmpty() || letters.size() > 3)
        return 0;
    int number = 0;
    for (const QChar c : letters) {
        if (c < u'A' || c > u'Z')
            return 0;
        number = number * 26 + (c.unicode() - u'A' + 1);
    }
    return number;
}

namespace {

const QString MainPart = QStringLiteral("xl/workbook.xml");
const QString WorkbookRels = QStringLiteral("xl/_rels/workbook.xml.rels");
const QString ContentTypes = QStringLiteral("[Content_Types].xml");
const QString SharedStringsPart = QStringLiteral("xl/sharedStrings.xml");

} // namespace

bool parseCellRef(QStringView text, int &column, int &row)
{
    static const QRegularExpression pattern(QStringLiteral("^\\$?([A-Z]{1,3})\\$?([0-9]+)$"));
    const QRegularExpressionMatch m = pattern.match(text.toString());
    if (!m.hasMatch())
        return false;
    column = columnNumber(m.captured(1));
    row = m.captured(2).toInt();
    return column > 0 && row > 0;
}

namespace {

// One rectangular area "Sheet!$A$5:$H$5" of a defined name.
struct Area {
    QString sheet;
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
};

QString quoteSheet(const QString &sheet)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.]*$"));
    if (plain.match(sheet).hasMatch())
        return sheet;
    QString quoted = sheet;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

std::optional<Area> parseArea(const QString &text)
{
    const int bang = int(text.lastIndexOf(QLatin1Char('!')));
    if (bang <= 0)
        return std::nullopt;
    Area area;
    QString sheet = text.left(bang);
    if (sheet.startsWith(QLatin1Char('\'')) && sheet.endsWith(QLatin1Char('\'')) && sheet.size() >= 2)
        sheet = sheet.mid(1, sheet.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    area.sheet = sheet;
    const QString range = text.mid(bang + 1);
    const QStringList corners = range.split(QLatin1Char(':'));
    if (corners.size() > 2 || !parseCellRef(corners.first(), area.c1, area.r1))
        return std::nullopt;
    if (corners.size() == 2) {
        if (!parseCellRef(corners.last(), area.c2, area.r2))
            return std::nullopt;
    } else {
        area.c2 = area.c1;
        area.r2 = area.r1;
    }
    if (area.r2 < area.r1)
        std::swap(area.r1, area.r2);
    if (area.c2 < area.c1)
        std::swap(area.c1, area.c2);
    return area;
}

QString areaText(const Area &area)
{
    const QString first = QStringLiteral("$%1$%2").arg(columnName(area.c1)).arg(area.r1);
    const QString last = QStringLiteral("$%1$%2").arg(columnName(area.c2)).arg(area.r2);
    return quoteSheet(area.sheet) + QLatin1Char('!') +
           (first == last ? first : first + QLatin1Char(':') + last);
}

enum class Role { Single, Start, End };

// A placeholder "{{Name}}" or "{{Alias.Field}}", resolved against the data
// once per template cell.
struct Placeholder {
    QString text; // as written, kept when the name is unknown
    QString alias;
    QString name;
    const ReportTable *table = nullptr;
    int column = -1;
    bool known = false;
    QVariant parameter; // a parameter's value, looked up once
};

struct TextPart {
    QString literal;
    int placeholder = -1;
};

// A formula split into literal text and cell references of this sheet.
struct FormulaPart {
    QString literal;
    bool isRef = false;
    QString column; // with its "$" when absolute
    bool rowAbsolute = false;
    int row = 0;
    Role role = Role::Single;
};

struct TemplateCell {
    enum Kind { Copy, Formula, Value, Text } kind = Copy;
    QByteArray column; // "B"
    // The cell stands right after the one before it in its row (or in the
    // first column), so spreadsheet programs place it without its reference;
    // leaving "r" out of millions of cells makes the sheet a quarter smaller.
    bool follows = false;
    QByteArray rest;  // Copy: everything after r="..."
    QByteArray style; // generated cells: ' s="3"' or empty
    QList<FormulaPart> formula;
    QList<Placeholder> placeholders;
    QList<TextPart> parts;
};

struct TemplateRow {
    int row = 0;
    QByteArray attributes; // without r and spans
    QList<TemplateCell> cells;
};

struct Band {
    QString name;
    const ReportTable *table = nullptr;
    QString tableName;
    int r1 = 0, r2 = 0;
    int parent = -1;
    QList<int> children;
    int outFirst = 0;
    int emitted = 0;
};

struct Local {
    int row, min, max;
};

struct Frame {
    QString alias;
    const ReportTable *table = nullptr;
    int dataRow = -1; // -1: a blank copy of a band without rows
    int parent = -1;
    QVarLengthArray<Local, 4> local;
};

struct Planned {
    int templateRow; // index into the sheet's rows
    int out;
    int frame;
};

struct MergeArea {
    int c1, r1, c2, r2;
};

// The workbook's strings: the template's own entries kept as they are, new
// texts appended once each.
class SharedStrings {
public:
    void load(const QByteArray &bytes)
    {
        m_root = xlsx::parseXml(bytes, SharedStringsPart);
        for (const auto &si : m_root->children) {
            if (si->name != QLatin1String("si"))
                continue;
            QString text;
            collect(*si, text);
            m_texts << text;
        }
        m_templateCount = int(m_texts.size());
    }
    bool present() const { return bool(m_root); }
    QString text(int index) const { return m_texts.value(index); }
    int add(const QString &text)
    {
        const auto found = m_added.constFind(text);
        if (found != m_added.constEnd())
            return *found;
        const int index = int(m_texts.size());
        m_texts << text;
        m_added.insert(text, index);
        return index;
    }
    // The same for a text at `value` in the table's cells. A second band
    // over the same rows (the pivot copy of a list) takes the index kept
    // with the cell, without any look-up; a text equal to the one above it
    // in its column (days, months, types of a sorted journal) skips the hash.
    int addCell(const ReportTable &table, const QVariant *value, const QString &text)
    {
        const size_t width = size_t(table.columns().size());
        if (&table != m_memoTable) {
            m_memoTable = &table;
            m_memo = &m_cellIndex[&table];
            if (!m_memo->indices) {
                // Zeroed here at once, in huge pages where the system has
                // them: memory the system zeroes lazily is first read (the
                // check below) and then written, and each such page costs a
                // second fault that stops every core of the process.
                m_memo->size = size_t(table.rowCount()) * width;
                const size_t bytes = m_memo->size * sizeof(int);
                m_memo->indices.reset(static_cast<int *>(std::malloc(std::max<size_t>(bytes, 1))));
                if (m_memo->indices) {
                    adviseLargeBuffer(m_memo->indices.get(), qsizetype(bytes));
                    std::memset(m_memo->indices.get(), 0, bytes);
                } else {
                    m_memo->size = 0; // no memory to spare: every text is looked up
                }
                // Room for a text per row (a memo, say) at once, not grown
                // and hashed again step by step.
                m_added.reserve(m_added.size() + table.rowCount());
            }
            m_above.assign(width, {QString(), -1});
        }
        const quintptr first = quintptr(table.rowValues(0));
        const size_t at = size_t((quintptr(value) - first) / sizeof(QVariant));
        if (quintptr(value) < first || at >= m_memo->size)
            return add(text);
        int &slot = m_memo->indices[at];
        if (slot > 0)
            return slot - 1;
        std::pair<QString, int> &above = m_above[at % width];
        if (above.second < 0 || above.first != text)
            above = {text, text.isDetached() ? add(text) : addShared(text)};
        slot = above.second + 1;
        return above.second;
    }
    // A text that many cells hold as one string in memory (a name looked up
    // once for every row that names it): found by where its characters lie,
    // without hashing them. The cells keep their strings alive while the
    // workbook is written, so an address stands for one text throughout.
    int addShared(const QString &text)
    {
        const auto found = m_sharedAt.constFind(text.constData());
        if (found != m_sharedAt.constEnd() && found->first == text.size())
            return found->second;
        const int index = add(text);
        m_sharedAt.insert(text.constData(), {text.size(), index});
        return index;
    }

    QByteArray write() const
    {
        QByteArray out("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst "
                       "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"");
        out += QByteArray::number(m_texts.size());
        out += "\" uniqueCount=\"";
        out += QByteArray::number(m_texts.size());
        out += "\">";
        if (m_root) {
            for (const auto &si : m_root->children) {
                if (si->name == QLatin1String("si"))
                    xlsx::appendNode(out, *si);
            }
        }
        for (int i = m_templateCount; i < m_texts.size(); ++i) {
            out += "<si><t xml:space=\"preserve\">";
            xlsx::appendEscaped(out, m_texts.at(i));
            out += "</t></si>";
        }
        out += "</sst>";
        return out;
    }

private:
    static void collect(const XmlNode &node, QString &text)
    {
        if (node.name == QLatin1String("t"))
            text += node.text;
        else if (node.name == QLatin1String("rPh"))
            return; // phonetic hints are not part of the text
        for (const auto &child : node.children)
            collect(*child, text);
    }

    std::shared_ptr<XmlNode> m_root;
    QStringList m_texts;
    QHash<QString, int> m_added;
    QHash<const QChar *, std::pair<qsizetype, int>> m_sharedAt; // characters -> size, index
    // A table's cells: the index of the text in each, plus one; 0 while
    // the cell has not been written.
    struct Memo {
        struct Free {
            void operator()(int *indices) const { std::free(indices); }
        };
        std::unique_ptr<int[], Free> indices;
        size_t size = 0;
    };
    std::unordered_map<const ReportTable *, Memo> m_cellIndex;
    const ReportTable *m_memoTable = nullptr;
    Memo *m_memo = nullptr;
    std::vector<std::pair<QString, int>> m_above; // per column of the memo's table
    int m_templateCount = 0;
};

QList<Placeholder> findPlaceholders(const QString &text, const ReportData &data, QList<TextPart> &parts)
{
    static const QRegularExpression pattern(QStringLiteral("\\{\\{\\s*([^{}]+?)\\s*\\}\\}"));
    QList<Placeholder> found;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() > last)
            parts.append({text.mid(last, m.capturedStart() - last), -1});
        Placeholder p;
        p.text = m.captured(0);
        const QString name = m.captured(1);
        const int dot = int(name.indexOf(QLatin1Char('.')));
        if (dot > 0) {
            p.alias = name.left(dot);
            p.name = name.mid(dot + 1);
            p.table = data.table(p.alias);
            p.column = p.table ? p.table->columnIndex(p.name) : -1;
            p.known = p.column >= 0;
        } else {
            p.name = name;
            p.known = data.hasParameter(name);
            p.parameter = data.parameter(name);
        }
        parts.append({QString(), int(found.size())});
        found << p;
        last = m.capturedEnd();
    }
    if (last < text.size())
        parts.append({text.mid(last), -1});
    return found;
}

// The walk of splitFormula over one formula: the parts found so far and
// the literal text gathered since the last reference.
struct FormulaSplitter {
    FormulaSplitter(const QString &formula, const QString &sheet) : formula(formula), sheet(sheet) {}

    const QString &formula;
    const QString &sheet;
    qsizetype n = formula.size();
    qsizetype i = 0;
    QString literal;
    QList<FormulaPart> parts;

    void flush()
    {
        if (!literal.isEmpty()) {
            FormulaPart part;
            part.literal = literal;
            parts.append(part);
            literal.clear();
        }
    }

    // After "Name!": another sheet's reference (and a range's end) is
    // copied as it is.
    void afterSheetName(const QString &name)
    {
        if (name == sheet)
            return;
        while (i < n && (formula.at(i).isLetterOrNumber() || formula.at(i) == u'$' || formula.at(i) == u':'))
            literal += formula.at(i++);
    }

    bool stringLiteral()
    {
        if (formula.at(i) != u'"')
            return false;
        const qsizetype end = formula.indexOf(u'"', i + 1);
        const qsizetype stop = end < 0 ? n : end + 1;
        literal += formula.mid(i, stop - i);
        i = stop;
        return true;
    }

    // A sheet-qualified reference: 'Name'!A1.
    bool quotedSheet()
    {
        if (formula.at(i) != u'\'')
            return false;
        const qsizetype end = formula.indexOf(u'\'', i + 1);
        if (end <= 0 || end + 1 >= n || formula.at(end + 1) != u'!')
            return false;
        QString name = formula.mid(i + 1, end - i - 1);
        name.replace(QStringLiteral("''"), QStringLiteral("'"));
        literal += formula.mid(i, end + 2 - i);
        i = end + 2;
        afterSheetName(name);
        return true;
    }

    bool reference()
    {
        static const QRegularExpression pattern(
            QStringLiteral("(?<![A-Za-z0-9_.!$])(\\$?[A-Z]{1,3})(\\$?)([0-9]+)(?![A-Za-z0-9_(!])"));
        const QRegularExpressionMatch m = pattern.match(formula, i, QRegularExpression::NormalMatch,
                                                        QRegularExpression::AnchorAtOffsetMatchOption);
        if (!m.hasMatch())
            return false;
        // An unquoted sheet name just before: "Sheet2!B4".
        flush();
        FormulaPart ref;
        ref.isRef = true;
        ref.column = m.captured(1);
        ref.rowAbsolute = !m.captured(2).isEmpty();
        ref.row = m.captured(3).toInt();
        const bool rangeEnd = !parts.isEmpty() && parts.last().isRef == false &&
                              parts.last().literal.endsWith(QLatin1Char(':'));
        const bool previousIsRef = parts.size() >= 2 && parts.at(parts.size() - 2).isRef &&
                                   parts.last().literal == QLatin1String(":");
        if (rangeEnd && previousIsRef) {
            ref.role = Role::End;
            parts[parts.size() - 2].role = Role::Start;
        }
        parts.append(ref);
        i = m.capturedEnd();
        return true;
    }

    // A word (function or name, possibly a sheet name before "!").
    bool word()
    {
        const QChar c = formula.at(i);
        if (!c.isLetter() && c != u'_')
            return false;
        qsizetype end = i;
        while (end < n &&
               (formula.at(end).isLetterOrNumber() || formula.at(end) == u'_' || formula.at(end) == u'.'))
            ++end;
        literal += formula.mid(i, end - i);
        if (end < n && formula.at(end) == u'!') {
            const QString name = formula.mid(i, end - i);
            literal += u'!';
            i = end + 1;
            afterSheetName(name);
            return true;
        }
        i = end;
        return true;
    }
};

// Splits a formula into literals and the references of this sheet; text in
// quotes, function names and references to other sheets stay literal.
QList<FormulaPart> splitFormula(const QString &formula, const QString &sheet)
{
    FormulaSplitter split(formula, sheet);
    while (split.i < split.n) {
        if (split.stringLiteral() || split.quotedSheet() || split.reference() || split.word())
            continue;
        split.literal += formula.at(split.i);
        ++split.i;
    }
    split.flush();
    return std::move(split.parts);
}

QByteArray attributesExcept(const QXmlStreamAttributes &attributes, std::initializer_list<const char *> skip)
{
    QByteArray out;
    for (const QXmlStreamAttribute &a : attributes) {
        const QString name = a.qualifiedName().toString();
        bool skipped = false;
        for (const char *s : skip)
            skipped = skipped || name == QLatin1String(s);
        if (skipped)
            continue;
        out += ' ';
        out += name.toUtf8();
        out += "=\"";
        xlsx::appendEscaped(out, a.value().toString());
        out += '"';
    }
    return out;
}

// The sheet's XML as it is written: a byte buffer that appends without the
// checks of QByteArray's general insert, since a large report writes
// millions of small pieces, and hands each full piece to the compressor, so
// the sheet is compressed on other cores while it is written and never
// lies whole in memory.
class SheetBuffer {
public:
    explicit SheetBuffer(xlsx::DeflateStream &sink) : m_sink(sink)
    {
        take(QByteArray(Capacity, Qt::Uninitialized));
    }

    void append(const char *data, qsizetype size)
    {
        char *at = reserve(size);
        std::memcpy(at, data, size_t(size));
        m_used += size;
    }
    void append(const QByteArray &bytes) { append(bytes.constData(), bytes.size()); }
    template <qsizetype N> void append(const char (&literal)[N]) { append(literal, N - 1); }
    void append(char c)
    {
        *reserve(1) = c;
        ++m_used;
    }
    template <typename Number> void appendNumber(Number number)
    {
        char *at = reserve(32);
        const std::to_chars_result r = std::to_chars(at, at + 32, number);
        m_used += r.ptr - at;
    }
    // Appends the text as escaped UTF-8.
    void appendEscaped(const QString &text)
    {
        QByteArray piece;
        xlsx::appendEscaped(piece, text);
        append(piece);
    }

    // Hands the piece over once it is full; called between rows.
    void pass()
    {
        if (m_used < xlsx::DeflateStream::PieceSize)
            return;
        m_bytes.truncate(m_used);
        m_sink.write(std::exchange(m_bytes, QByteArray()));
        take(m_sink.spare(Capacity));
    }
    xlsx::Deflated finish()
    {
        m_bytes.truncate(m_used);
        m_sink.write(std::exchange(m_bytes, QByteArray()));
        take(QByteArray());
        return m_sink.finish();
    }

private:
    void take(QByteArray bytes)
    {
        m_bytes = std::move(bytes);
        m_data = m_bytes.data();
        m_capacity = m_bytes.size();
        m_used = 0;
    }

    // A piece with room for the row that fills it.
    static constexpr qsizetype Capacity = xlsx::DeflateStream::PieceSize + (qsizetype(64) << 10);

    char *reserve(qsizetype size)
    {
        if (m_used + size > m_capacity) [[unlikely]]
            grow(size);
        return m_data + m_used;
    }
    // Out of line, so the appends that fit inline to a few moves.
    Q_NEVER_INLINE void grow(qsizetype size)
    {
        m_bytes.resize(std::max(m_bytes.size() * 2, m_used + size));
        m_data = m_bytes.data();
        m_capacity = m_bytes.size();
    }

    xlsx::DeflateStream &m_sink;
    QByteArray m_bytes;
    char *m_data = nullptr; // m_bytes's, kept apart from its detach checks
    qsizetype m_capacity = 0;
    qsizetype m_used = 0;
};

class SheetFiller {
public:
    SheetFiller(const QString &sheetName, const ReportData &data, SharedStrings &strings,
                const std::atomic<bool> *cancelled)
        : m_sheet(sheetName), m_data(data), m_strings(strings), m_cancelled(cancelled)
    {
    }

    void addBand(const Band &band) { m_bands.push_back(band); }
    bool hasBands() const { return !m_bands.empty(); }

    // The filled sheet, compressed for the zip.
    xlsx::Deflated fill(const QByteArray &xml, const QString &partName)
    {
        std::shared_ptr<XmlNode> root = xlsx::parseXml(xml, partName);
        XmlNode *sheetData = root->child(QStringLiteral("sheetData"));
        if (!sheetData)
            throw ReportError(QStringLiteral("Книга Excel повреждена (%1)").arg(partName));
        readRows(*sheetData);
        nestBands();
        // Master and detail rows are matched by their values as the rows are
        // laid out: those tables are read whole first. Any other band's rows
        // are written as they arrive.
        for (const Band &band : m_bands) {
            const DetailLink *link = m_data.detailLink(band.tableName);
            if (link && band.table)
                band.table->waitForAllRows();
            if (const ReportTable *master = link ? m_data.table(link->master) : nullptr)
                master->waitForAllRows();
        }
        plan();
        xlsx::DeflateStream stream;
        SheetBuffer out(stream);
        out.append("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<");
        out.append(root->name.toUtf8());
        out.append(attributesExcept(root->attributes, {}));
        out.append('>');
        for (const auto &child : root->children) {
            const QString &name = child->name;
            if (name == QLatin1String("dimension"))
                continue; // optional; the old size would be wrong
            if (name == QLatin1String("sheetData")) {
                writeRows(out);
                continue;
            }
            QByteArray piece;
            if (name == QLatin1String("mergeCells"))
                writeMerges(piece, *child);
            else
                xlsx::appendNode(piece, *child);
            out.append(piece);
        }
        out.append("</");
        out.append(root->name.toUtf8());
        out.append('>');
        return out.finish();
    }

    // The row a reference to template row `row` becomes outside any band.
    int mapRow(int row, Role role) const
    {
        int delta = 0;
        for (const int b : m_topBands) {
            const Band &band = m_bands[size_t(b)];
            if (row > band.r2) {
                delta += band.emitted - (band.r2 - band.r1 + 1);
                continue;
            }
            if (row >= band.r1) {
                // A range's start takes the first copy of any band row from
                // it down, its end the last copy of any band row up to it, so
                // a range over the band covers every copy and its details.
                std::optional<int> mapped;
                const int from = role == Role::End ? band.r1 : row;
                const int to = role == Role::End ? row : band.r2;
                for (int r = from; r <= to; ++r) {
                    const auto found = m_global.constFind(r);
                    if (found == m_global.constEnd())
                        continue;
                    if (role == Role::End)
                        mapped = std::max(mapped.value_or(found->second), found->second);
                    else if (!mapped || role == Role::Start)
                        mapped = std::min(mapped.value_or(found->first), found->first);
                    if (role == Role::Single && r == row)
                        return found->first;
                }
                if (mapped)
                    return *mapped;
                return role == Role::End ? band.outFirst + std::max(band.emitted, 1) - 1 : band.outFirst;
            }
            break;
        }
        return row + delta;
    }

    // A defined name's rows: a band's own name spans exactly its copies
    // (for a detail band, from the first detail row to the last); any other
    // area maps its corners.
    std::pair<int, int> mapArea(int r1, int r2) const
    {
        for (const Band &band : m_bands) {
            if (band.r1 != r1 || band.r2 != r2)
                continue;
            std::optional<std::pair<int, int>> span;
            for (int r = r1; r <= r2; ++r) {
                const auto found = m_global.constFind(r);
                if (found == m_global.constEnd())
                    continue;
                span = span ? std::pair{std::min(span->first, found->first),
                                        std::max(span->second, found->second)}
                            : *found;
            }
            if (span)
                return *span;
        }
        return {mapRow(r1, Role::Start), mapRow(r2, Role::End)};
    }

private:
    void readRows(const XmlNode &sheetData)
    {
        int previousRow = 0;
        for (const auto &rowNode : sheetData.children) {
            if (rowNode->name != QLatin1String("row"))
                continue;
            TemplateRow row;
            row.row = rowNode->attribute(QStringLiteral("r")).toInt();
            if (row.row <= 0)
                row.row = previousRow + 1;
            previousRow = row.row;
            row.attributes = attributesExcept(rowNode->attributes, {"r", "spans"});
            int previousColumn = 0;
            for (const auto &cellNode : rowNode->children) {
                if (cellNode->name != QLatin1String("c"))
                    continue;
                int column = 0, r = 0;
                if (!parseCellRef(cellNode->attribute(QStringLiteral("r")), column, r))
                    column = previousColumn + 1;
                row.cells.append(readCell(*cellNode, column));
                row.cells.last().follows = column == previousColumn + 1;
                previousColumn = column;
            }
            m_rowIndex.insert(row.row, int(m_rows.size()));
            m_rows.push_back(std::move(row));
        }
    }

    TemplateCell readCell(const XmlNode &node, int column)
    {
        TemplateCell cell;
        cell.column = columnName(column).toLatin1();
        const QString s = node.attribute(QStringLiteral("s"));
        if (!s.isEmpty())
            cell.style = " s=\"" + s.toLatin1() + '"';
        if (const XmlNode *f = node.child(QStringLiteral("f")); f && !f->text.isEmpty()) {
            cell.kind = TemplateCell::Formula;
            cell.formula = splitFormula(f->text, m_sheet);
            return cell;
        }
        const QString type = node.attribute(QStringLiteral("t"));
        QString text;
        if (type == QLatin1String("s")) {
            if (const XmlNode *v = node.child(QStringLiteral("v")))
                text = m_strings.text(v->text.toInt());
        } else if (type == QLatin1String("inlineStr")) {
            if (const XmlNode *is = node.child(QStringLiteral("is"))) {
                for (const auto &part : is->children) {
                    if (part->name == QLatin1String("t"))
                        text += part->text;
                    else if (const XmlNode *t = part->child(QStringLiteral("t")))
                        text += t->text;
                }
            }
        }
        if (text.contains(QLatin1String("{{"))) {
            QList<TextPart> parts;
            cell.placeholders = findPlaceholders(text, m_data, parts);
            if (!cell.placeholders.isEmpty()) {
                const bool single = parts.size() == 1 && parts.first().placeholder == 0;
                cell.kind = single ? TemplateCell::Value : TemplateCell::Text;
                cell.parts = parts;
                return cell;
            }
        }
        cell.kind = TemplateCell::Copy;
        cell.rest = attributesExcept(node.attributes, {"r"});
        if (node.children.isEmpty() && node.text.isEmpty()) {
            cell.rest += "/>";
        } else {
            cell.rest += '>';
            for (const auto &child : node.children)
                xlsx::appendNode(cell.rest, *child);
            cell.rest += "</c>";
        }
        return cell;
    }

    void nestBands()
    {
        // A band inside another band's rows is its detail; the innermost
        // enclosing band is its master.
        for (size_t i = 0; i < m_bands.size(); ++i) {
            int best = -1;
            for (size_t j = 0; j < m_bands.size(); ++j) {
                if (i == j)
                    continue;
                const Band &outer = m_bands[j];
                const Band &inner = m_bands[i];
                const bool inside =
                    outer.r1 <= inner.r1 && inner.r2 <= outer.r2 && outer.r2 - outer.r1 > inner.r2 - inner.r1;
                if (inside &&
                    (best < 0 || m_bands[size_t(best)].r2 - m_bands[size_t(best)].r1 > outer.r2 - outer.r1))
                    best = int(j);
            }
            m_bands[i].parent = best;
        }
        for (size_t i = 0; i < m_bands.size(); ++i) {
            if (m_bands[i].parent >= 0)
                m_bands[size_t(m_bands[i].parent)].children << int(i);
            else
                m_topBands << int(i);
        }
        auto byRow = [this](int a, int b) { return m_bands[size_t(a)].r1 < m_bands[size_t(b)].r1; };
        std::sort(m_topBands.begin(), m_topBands.end(), byRow);
        for (Band &band : m_bands)
            std::sort(band.children.begin(), band.children.end(), byRow);
        // Overlapping top bands cannot both repeat: keep the first.
        for (int i = 1; i < m_topBands.size(); ++i) {
            if (m_bands[size_t(m_topBands[i])].r1 <= m_bands[size_t(m_topBands[i - 1])].r2)
                m_topBands.removeAt(i--);
        }
    }

    void registerRow(int templateRow, int out, int frame)
    {
        for (int f = frame; f >= 0; f = m_frames[size_t(f)].parent) {
            auto &local = m_frames[size_t(f)].local;
            bool found = false;
            for (Local &entry : local) {
                if (entry.row == templateRow) {
                    entry.min = std::min(entry.min, out);
                    entry.max = std::max(entry.max, out);
                    found = true;
                    break;
                }
            }
            if (!found)
                local.append({templateRow, out, out});
        }
        auto it = m_global.find(templateRow);
        if (it == m_global.end())
            m_global.insert(templateRow, {out, out});
        else
            it->second = std::max(it->second, out);
        const auto row = m_rowIndex.constFind(templateRow);
        if (row != m_rowIndex.constEnd())
            m_plan.push_back({*row, out, frame});
    }

    // Lays out one band below `parentFrame` from output row `out`; answers
    // the rows it used.
    int planBand(int b, int parentFrame, int out)
    {
        const Band &band = m_bands[size_t(b)];
        QList<int> rows;
        if (band.table) {
            if (parentFrame >= 0) {
                const Frame &master = m_frames[size_t(parentFrame)];
                const DetailLink *link = m_data.detailLink(band.tableName);
                if (link && link->master == master.alias)
                    rows = master.dataRow >= 0 ? m_data.detailRows(band.tableName, master.dataRow)
                                               : QList<int>{};
                else
                    rows = m_data.detailRows(band.tableName, 0);
            } else {
                rows.resize(band.table->rowCount());
                for (int i = 0; i < rows.size(); ++i)
                    rows[i] = i;
            }
        }
        if (rows.isEmpty()) {
            if (parentFrame >= 0)
                return 0;
            rows << -1; // the band's rows once, with empty fields
        }
        const int start = out;
        for (const int dataRow : std::as_const(rows)) {
            m_frames.push_back({band.tableName, band.table, dataRow, parentFrame, {}});
            const int frame = int(m_frames.size()) - 1;
            int row = band.r1;
            int nextChild = 0;
            while (row <= band.r2) {
                if (nextChild < band.children.size() && m_bands[size_t(band.children[nextChild])].r1 == row) {
                    const int child = band.children[nextChild++];
                    out += planBand(child, frame, out);
                    row = m_bands[size_t(child)].r2 + 1;
                    continue;
                }
                registerRow(row, out, frame);
                ++out;
                ++row;
            }
        }
        return out - start;
    }

    void plan()
    {
        int delta = 0;
        int nextBand = 0;
        for (size_t i = 0; i < m_rows.size();) {
            const int row = m_rows[i].row;
            if (nextBand < m_topBands.size() && m_bands[size_t(m_topBands[nextBand])].r1 <= row) {
                Band &band = m_bands[size_t(m_topBands[nextBand++])];
                band.outFirst = band.r1 + delta;
                band.emitted = planBand(m_topBands[nextBand - 1], -1, band.outFirst);
                delta += band.emitted - (band.r2 - band.r1 + 1);
                while (i < m_rows.size() && m_rows[i].row <= band.r2)
                    ++i;
                continue;
            }
            m_plan.push_back({int(i), row + delta, -1});
            ++i;
        }
        // Bands below the last written row (their rows hold nothing).
        while (nextBand < m_topBands.size()) {
            Band &band = m_bands[size_t(m_topBands[nextBand++])];
            band.outFirst = band.r1 + delta;
            band.emitted = planBand(m_topBands[nextBand - 1], -1, band.outFirst);
            delta += band.emitted - (band.r2 - band.r1 + 1);
        }
        std::stable_sort(m_plan.begin(), m_plan.end(),
                         [](const Planned &a, const Planned &b) { return a.out < b.out; });
    }

    int resolveRow(int row, Role role, int frame) const
    {
        for (int f = frame; f >= 0; f = m_frames[size_t(f)].parent) {
            for (const Local &entry : m_frames[size_t(f)].local) {
                if (entry.row == row)
                    return role == Role::End ? entry.max : entry.min;
            }
        }
        return mapRow(row, role);
    }

    // The value of a placeholder in a frame, without copying it; null when
    // there is none (a blank band copy, an unknown alias).
    const QVariant *resolve(const Placeholder &p, int frame) const
    {
        if (p.alias.isEmpty())
            return &p.parameter;
        // A known field's placeholder holds its row set: the frames are
        // matched by it, not by comparing names in every cell.
        for (int f = frame; f >= 0; f = m_frames[size_t(f)].parent) {
            const Frame &fr = m_frames[size_t(f)];
            if (p.table ? fr.table != p.table : fr.alias != p.alias)
                continue;
            if (fr.dataRow < 0 || p.column < 0)
                return nullptr;
            return fr.table->rowValues(fr.dataRow) + p.column;
        }
        return nullptr;
    }

    // Opens a cell: '<c r="B12"', or '<c' where the cell follows its
    // neighbour.
    static void openCellRef(SheetBuffer &out, const TemplateCell &cell, const QByteArray &row)
    {
        if (cell.follows) {
            out.append("<c");
            return;
        }
        out.append("<c r=\"");
        out.append(cell.column);
        out.append(row);
        out.append('"');
    }
    // The same with the cell's style: '<c r="B12" s="3"'.
    static void openCell(SheetBuffer &out, const TemplateCell &cell, const QByteArray &row)
    {
        openCellRef(out, cell, row);
        out.append(cell.style);
    }

    void writeText(SheetBuffer &out, const TemplateCell &cell, const QByteArray &row, const QString &text)
    {
        openCell(out, cell, row);
        if (text.isEmpty()) {
            out.append("/>");
            return;
        }
        out.append(" t=\"s\"><v>");
        out.appendNumber(m_strings.add(text));
        out.append("</v></c>");
    }

    // `table`: the row set `value` lies in (null for a parameter).
    void writeValue(SheetBuffer &out, const TemplateCell &cell, const QByteArray &row, const QVariant *value,
                    const ReportTable *table)
    {
        if (!value || !value->isValid() || value->isNull()) {
            openCell(out, cell, row);
            out.append("/>");
            return;
        }
        double number = 0;
        switch (value->typeId()) {
        case QMetaType::QString: {
            const QString &text = *static_cast<const QString *>(value->constData());
            if (!table) {
                writeText(out, cell, row, text);
                return;
            }
            openCell(out, cell, row);
            if (text.isEmpty()) {
                out.append("/>");
                return;
            }
            out.append(" t=\"s\"><v>");
            out.appendNumber(m_strings.addCell(*table, value, text));
            out.append("</v></c>");
            return;
        }
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
            openCell(out, cell, row);
            out.append("><v>");
            out.appendNumber(value->toLongLong());
            out.append("</v></c>");
            return;
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::ULongLong:
            number = value->toDouble();
            break;
        case QMetaType::Bool:
            number = value->toBool() ? 1 : 0;
            break;
        case QMetaType::QDate: {
            const QDate date = value->toDate();
            if (!date.isValid()) {
                writeText(out, cell, row, QString());
                return;
            }
            number = serialDate(date);
            break;
        }
        case QMetaType::QDateTime: {
            const QDateTime moment = value->toDateTime();
            if (!moment.isValid()) {
                writeText(out, cell, row, QString());
                return;
            }
            number = serialDate(moment);
            break;
        }
        default:
            writeText(out, cell, row, valueText(*value));
            return;
        }
        openCell(out, cell, row);
        out.append("><v>");
        out.appendNumber(number);
        out.append("</v></c>");
    }

    void writeRows(SheetBuffer &out)
    {
        out.append("<sheetData>");
        QString text;
        QByteArray number;
        for (const Planned &p : m_plan) {
            const TemplateRow &row = m_rows[size_t(p.templateRow)];
            for (int f = p.frame; f >= 0; f = m_frames[size_t(f)].parent) {
                const Frame &frame = m_frames[size_t(f)];
                if (frame.table && frame.dataRow >= 0)
                    frame.table->waitForRow(frame.dataRow);
            }
            number.setNum(p.out);
            out.append("<row r=\"");
            out.append(number);
            out.append('"');
            out.append(row.attributes);
            if (row.cells.isEmpty()) {
                out.append("/>");
                continue;
            }
            out.append('>');
            for (const TemplateCell &cell : row.cells) {
                switch (cell.kind) {
                case TemplateCell::Copy:
                    openCellRef(out, cell, number);
                    out.append(cell.rest);
                    break;
                case TemplateCell::Formula: {
                    text.clear();
                    for (const FormulaPart &part : cell.formula) {
                        if (!part.isRef) {
                            text += part.literal;
                            continue;
                        }
                        text += part.column;
                        if (part.rowAbsolute)
                            text += QLatin1Char('$');
                        text += QString::number(resolveRow(part.row, part.role, p.frame));
                    }
                    openCell(out, cell, number);
                    out.append("><f>");
                    out.appendEscaped(text);
                    out.append("</f></c>");
                    break;
                }
                case TemplateCell::Value: {
                    const Placeholder &ph = cell.placeholders.first();
                    if (ph.known) {
                        writeValue(out, cell, number, resolve(ph, p.frame),
                                   ph.alias.isEmpty() ? nullptr : ph.table);
                    } else {
                        writeText(out, cell, number, ph.text);
                    }
                    break;
                }
                case TemplateCell::Text: {
                    text.clear();
                    for (const TextPart &part : cell.parts) {
                        if (part.placeholder < 0) {
                            text += part.literal;
                            continue;
                        }
                        const Placeholder &ph = cell.placeholders.at(part.placeholder);
                        if (!ph.known) {
                            text += ph.text;
                        } else if (const QVariant *value = resolve(ph, p.frame)) {
                            text += valueText(*value);
                        }
                    }
                    writeText(out, cell, number, text);
                    break;
                }
                }
            }
            out.append("</row>");
            out.pass();
            if (m_cancelled && m_cancelled->load(std::memory_order_relaxed)) [[unlikely]]
                throw ReportCancelled();
        }
        out.append("</sheetData>");
    }

    void writeMerges(QByteArray &out, const XmlNode &mergeCells)
    {
        QList<MergeArea> result;
        for (const XmlNode *merge : mergeCells.childrenNamed(QStringLiteral("mergeCell"))) {
            const std::optional<Area> area =
                parseArea(QStringLiteral("x!") + merge->attribute(QStringLiteral("ref")));
            if (!area)
                continue;
            int band = -1;
            for (size_t b = 0; b < m_bands.size(); ++b) {
                const Band &candidate = m_bands[b];
                if (candidate.r1 <= area->r1 && area->r2 <= candidate.r2 &&
                    (band < 0 ||
                     candidate.r2 - candidate.r1 < m_bands[size_t(band)].r2 - m_bands[size_t(band)].r1))
                    band = int(b);
            }
            if (band < 0) {
                result.append(
                    {area->c1, mapRow(area->r1, Role::Start), area->c2, mapRow(area->r2, Role::End)});
                continue;
            }
            // A merge inside a band is repeated with every copy of its rows.
            const auto first = m_rowIndex.constFind(area->r1);
            for (const Planned &p : m_plan) {
                if (first == m_rowIndex.constEnd() || p.templateRow != *first || p.frame < 0)
                    continue;
                result.append({area->c1, p.out, area->c2, resolveRow(area->r2, Role::End, p.frame)});
            }
        }
        if (result.isEmpty())
            return;
        out += "<mergeCells count=\"";
        out += QByteArray::number(result.size());
        out += "\">";
        for (const MergeArea &m : result) {
            out += "<mergeCell ref=\"";
            out += (columnName(m.c1) + QString::number(m.r1) + QLatin1Char(':') + columnName(m.c2) +
                    QString::number(m.r2))
                       .toLatin1();
            out += "\"/>";
        }
        out += "</mergeCells>";
    }

    QString m_sheet;
    const ReportData &m_data;
    SharedStrings &m_strings;
    const std::atomic<bool> *m_cancelled;
    std::vector<TemplateRow> m_rows;
    QHash<int, int> m_rowIndex;
    std::vector<Band> m_bands;
    QList<int> m_topBands;
    std::deque<Frame> m_frames;
    std::vector<Planned> m_plan;
    QHash<int, std::pair<int, int>> m_global;
};

QString resolveTarget(const QString &target)
{
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    QString path = QStringLiteral("xl/") + target;
    // "xl/../x" never occurs in a sane workbook; keep what we have.
    return path;
}

struct SheetPart {
    QString name;
    QString part;
};

// The workbook's sheets by name, with their parts (those the package holds).
QList<SheetPart> sheetParts(const xlsx::Package &package, const XmlNode &workbook, const XmlNode &rels)
{
    QHash<QString, QString> targets;
    for (const XmlNode *rel : rels.childrenNamed(QStringLiteral("Relationship")))
        targets.insert(rel->attribute(QStringLiteral("Id")),
                       resolveTarget(rel->attribute(QStringLiteral("Target"))));
    QList<SheetPart> sheets;
    if (const XmlNode *list = workbook.child(QStringLiteral("sheets"))) {
        for (const XmlNode *sheet : list->childrenNamed(QStringLiteral("sheet"))) {
            const QString part = targets.value(sheet->attribute(QStringLiteral("r:id")));
            if (package.contains(part))
                sheets.append({sheet->attribute(QStringLiteral("name")), part});
        }
    }
    return sheets;
}

// Fills one sheet's bands and moves every defined name on it with its rows.
void fillSheet(xlsx::Package &package, const SheetPart &sheet, const ReportData &data,
               const QList<XlsxBand> &bands, const QList<XmlNode *> &names, SharedStrings &strings,
               const std::atomic<bool> *cancelled)
{
    SheetFiller filler(sheet.name, data, strings, cancelled);
    for (const XlsxBand &binding : bands) {
        for (const XmlNode *name : names) {
            if (name->attribute(QStringLiteral("name")) != binding.rangeName)
                continue;
            const std::optional<Area> area = parseArea(name->text.trimmed());
            if (!area || area->sheet != sheet.name)
                continue;
            Band band;
            band.name = binding.rangeName;
            band.tableName = binding.table;
            band.table = data.table(binding.table);
            band.r1 = area->r1;
            band.r2 = area->r2;
            filler.addBand(band);
        }
    }
    package.setMember(sheet.part, filler.fill(package.member(sheet.part), sheet.part));
    // Every defined name on this sheet follows its rows.
    for (XmlNode *name : names) {
        std::optional<Area> area = parseArea(name->text.trimmed());
        if (!area || area->sheet != sheet.name)
            continue;
        std::tie(area->r1, area->r2) = filler.mapArea(area->r1, area->r2);
        name->text = areaText(*area);
    }
}

// The strings part is made when the template had none: the workbook's
// relations and the content types name it.
void registerSharedStrings(XmlNode &rels, XmlNode &types)
{
    XmlNode &rel = rels.append(QStringLiteral("Relationship"));
    rel.setAttribute(QStringLiteral("Id"), QStringLiteral("rIdLedgoraStrings"));
    rel.setAttribute(
        QStringLiteral("Type"),
        QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings"));
    rel.setAttribute(QStringLiteral("Target"), QStringLiteral("sharedStrings.xml"));
    XmlNode &type = types.append(QStringLiteral("Override"));
    type.setAttribute(QStringLiteral("PartName"), QStringLiteral("/xl/sharedStrings.xml"));
    type.setAttribute(
        QStringLiteral("ContentType"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"));
}

// The calculation chain lists cells that moved: drop it and have the
// formulas computed when the workbook opens.
void recalculateOnLoad(xlsx::Package &package, XmlNode &workbook, XmlNode &rels, XmlNode &types)
{
    package.removeMember(QStringLiteral("xl/calcChain.xml"));
    rels.children.removeIf([](const std::shared_ptr<XmlNode> &node) {
        return node->attribute(QStringLiteral("Target")).endsWith(QLatin1String("calcChain.xml"));
    });
    types.children.removeIf([](const std::shared_ptr<XmlNode> &node) {
        return node->attribute(QStringLiteral("PartName")).endsWith(QLatin1String("calcChain.xml"));
    });
    XmlNode *calc = workbook.child(QStringLiteral("calcPr"));
    if (!calc) {
        // calcPr follows definedNames (or sheets) in the workbook's order.
        auto calcNode = std::make_shared<XmlNode>();
        calcNode->name = QStringLiteral("calcPr");
        qsizetype at = workbook.children.size();
        for (qsizetype i = 0; i < workbook.children.size(); ++i) {
            const QString &n = workbook.children.at(i)->name;
            if (n == QLatin1String("definedNames") || n == QLatin1String("sheets") ||
                n == QLatin1String("externalReferences") || n == QLatin1String("functionGroups"))
                at = i + 1;
        }
        workbook.children.insert(at, calcNode);
        calc = calcNode.get();
    }
    calc->setAttribute(QStringLiteral("fullCalcOnLoad"), QStringLiteral("1"));
}

} // namespace

QSet<QString> xlsxTemplateFields(const QString &templatePath, const QString &table)
{
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    const QRegularExpression placeholder(QStringLiteral("\\{\\{\\s*") + QRegularExpression::escape(table) +
                                         QStringLiteral("\\.([^{}]+?)\\s*\\}\\}"));
    const xlsx::Package package = xlsx::Package::read(templatePath);
    QSet<QString> fields;
    for (const QString &name : package.names()) {
        if (!name.startsWith(QLatin1String("xl/")) || !name.endsWith(QLatin1String(".xml")))
            continue;
        // The texts with every tag taken out: a placeholder split over runs
        // of formatted text joins up again.
        const QString text = QString::fromUtf8(package.member(name)).remove(tags);
        auto it = placeholder.globalMatch(text);
        while (it.hasNext())
            fields.insert(it.next().captured(1));
    }
    return fields;
}

void fillXlsxTemplate(const QString &templatePath, const ReportData &data, const QList<XlsxBand> &bands,
                      const QString &outputPath, const std::atomic<bool> *cancelled)
{
    xlsx::Package package = xlsx::Package::read(templatePath);
    std::shared_ptr<XmlNode> workbook = xlsx::parseXml(package.member(MainPart), MainPart);
    std::shared_ptr<XmlNode> rels = xlsx::parseXml(package.member(WorkbookRels), WorkbookRels);
    std::shared_ptr<XmlNode> types = xlsx::parseXml(package.member(ContentTypes), ContentTypes);

    SharedStrings strings;
    if (package.contains(SharedStringsPart))
        strings.load(package.member(SharedStringsPart));

    const QList<SheetPart> sheets = sheetParts(package, *workbook, *rels);
    XmlNode *definedNames = workbook->child(QStringLiteral("definedNames"));
    const QList<XmlNode *> names =
        definedNames ? definedNames->childrenNamed(QStringLiteral("definedName")) : QList<XmlNode *>{};
    for (const SheetPart &sheet : sheets)
        fillSheet(package, sheet, data, bands, names, strings, cancelled);

    package.setMember(SharedStringsPart, strings.write());
    if (!strings.present())
        registerSharedStrings(*rels, *types);
    recalculateOnLoad(package, *workbook, *rels, *types);

    package.setMember(MainPart, xlsx::writeXml(*workbook));
    package.setMember(WorkbookRels, xlsx::writeXml(*rels));
    package.setMember(ContentTypes, xlsx::writeXml(*types));
    // Rows still being filled are written only once the filler says they
    // are final.
    for (const QString &name : data.tableNames())
        data.table(name)->waitForAllRows();
    if (cancelled && cancelled->load())
        throw ReportCancelled();
    package.write(outputPath);
}

} // namespace report
