/*
 * Collects sheets, cells and names in memory and turns them into the XML parts of a workbook when
 * save() is called. The set and merge calls only record into the Sheet that addSheet() made, so a
 * sheet must be added before anything refers to its index. save() then runs sheetXml() and
 * appendSheetRows() for each sheet, adds the defined names, and hands all parts to a Package that
 * writes the archive. Cell styles are indexes into one fixed style sheet, shared by all workbooks
 * built here.
 */
#include "XlsxBuilder.h"

#include "ReportData.h"
#include "XlsxPackage.h"
#include "XlsxTemplate.h"

#include <QLocale>

namespace report {

namespace {

// MainNs is the default namespace of the sheet and workbook parts. RelNs is bound to the prefix r,
// which the r:id attributes in the workbook's sheet list need.
const char *const MainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char *const RelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Takes the row first, though the reference puts the column first: ref(3, 2) gives "B3".
QString ref(int row, int column)
{
    return columnName(column) + QString::number(row);
}

// A sheet name as a formula reference needs it: in apostrophes, with an apostrophe inside doubled,
// so Tom's becomes 'Tom''s'. Quoting every name spares a check for blanks and other special
// characters.
QString quoted(const QString &sheet)
{
    QString name = sheet;
    name.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + name + QLatin1Char('\'');
}

// The order of the cellXfs entries must match the Style enum, because a cell stores the enum's
// value as its index here: Header is 5, so it takes the sixth xf. A new style needs an xf at the
// same position and a higher count. The first two fills are reserved by the format, so the gray of
// Header is fill 2. Number format ids below 164 are built in, which is why the custom date and
// time format takes 164.
const char *const Styles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"dd.mm.yyyy hh:mm\"/></numFmts>"
    "<fonts count=\"3\">"
    "<font><sz val=\"10\"/><name val=\"Arial\"/><family val=\"2\"/><charset val=\"204\"/></font>"
    "<font><b/><sz val=\"10\"/><name val=\"Arial\"/><family val=\"2\"/><charset val=\"204\"/></font>"
    "<font><b/><sz val=\"13\"/><name val=\"Arial\"/><family val=\"2\"/><charset val=\"204\"/></font>"
    "</fonts>"
    "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill>"
    "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFD9D9D9\"/><bgColor "
    "indexed=\"64\"/></patternFill></fill>"
    "</fills>"
    "<borders count=\"2\"><border><left/><right/><top/><bottom/><diagonal/></border>"
    "<border><left style=\"thin\"/><right style=\"thin\"/><top style=\"thin\"/><bottom "
    "style=\"thin\"/><diagonal/></border>"
    "</borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"9\">"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
    "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"4\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"2\" borderId=\"1\" xfId=\"0\" applyFont=\"1\" applyFill=\"1\" "
    "applyBorder=\"1\" applyAlignment=\"1\"><alignment horizontal=\"center\" vertical=\"center\" "
    "wrapText=\"1\"/></xf>"
    "<xf numFmtId=\"4\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" "
    "applyFont=\"1\"/>"
    "<xf numFmtId=\"0\" fontId=\"2\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
    "<xf numFmtId=\"1\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "</cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

} // namespace

// The index stays valid because sheets are only appended. It is one less than the number the sheet
// gets in the file: index 0 is saved as sheet1.xml.
int XlsxBuilder::addSheet(const QString &name)
{
    m_sheets.append({name, {}, {}, {}});
    return int(m_sheets.size()) - 1;
}

// Replaces whatever the cell held, style included. The row and its map are created on first use,
// so cells may be set in any order and untouched ones take no space.
void XlsxBuilder::setText(int sheet, int row, int column, const QString &text, Style style)
{
    Cell cell;
    cell.text = text;
    cell.style = style;
    m_sheets[sheet].rows[row][column] = cell;
}

void XlsxBuilder::setNumber(int sheet, int row, int column, double value, Style style)
{
    Cell cell;
    cell.kind = Cell::Number;
    cell.number = value;
    cell.style = style;
    m_sheets[sheet].rows[row][column] = cell;
}

// Only the formula is kept, with no result beside it. The spreadsheet program works the value out
// on opening, as save() asks it to.
void XlsxBuilder::setFormula(int sheet, int row, int column, const QString &formula, Style style)
{
    Cell cell;
    cell.kind = Cell::Formula;
    cell.text = formula;
    cell.style = style;
    m_sheets[sheet].rows[row][column] = cell;
}

// Setting a width again replaces the earlier one. Columns never given a width get no entry and
// keep the program's default.
void XlsxBuilder::setColumnWidth(int sheet, int column, double width)
{
    m_sheets[sheet].widths[column] = width;
}

// Records only the range, as "A1:C2" for rows 1 to 2 and columns 1 to 3. Cells inside it are left
// as they are. The first corner should be the top left one, since the corners are written in the
// order given.
void XlsxBuilder::merge(int sheet, int row1, int column1, int row2, int column2)
{
    m_sheets[sheet].merges << ref(row1, column1) + QLatin1Char(':') + ref(row2, column2);
}

// The sheet's name is read right here, so the sheet must already exist. Rows 2 to 5 and columns 1
// to 3 of a sheet Data give 'Data'!$A$2:$C$5.
void XlsxBuilder::defineName(const QString &name, int sheet, int row1, int column1, int row2, int column2)
{
    // The dollar signs make the address absolute. Without them a defined name would shift with the
    // cell that uses it.
    const QString first = QStringLiteral("$%1$%2").arg(columnName(column1)).arg(row1);
    const QString last = QStringLiteral("$%1$%2").arg(columnName(column2)).arg(row2);
    m_names.append(
        {name, quoted(m_sheets.at(sheet).name) + QLatin1Char('!') + first + QLatin1Char(':') + last});
}

// The schema fixes the order of the elements: cols, sheetData, mergeCells, pageMargins. A new
// element has to go in at its proper place, or spreadsheet programs may report the file as
// damaged.
QByteArray XlsxBuilder::sheetXml(const Sheet &sheet)
{
    QByteArray xml("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"");
    xml += MainNs;
    xml += "\" xmlns:r=\"";
    xml += RelNs;
    xml += "\">";
    // An empty cols element is not valid, so it is left out when no width was set. The same holds
    // for mergeCells below, while sheetData is required even without rows.
    if (!sheet.widths.isEmpty()) {
        xml += "<cols>";
        for (auto it = sheet.widths.constBegin(); it != sheet.widths.constEnd(); ++it) {
            // Each column gets an entry of its own, so min and max are the same number. The map's
            // keys give them in ascending order, as the format wants.
            const QByteArray c = QByteArray::number(it.key());
            xml += "<col min=\"" + c + "\" max=\"" + c + "\" width=\"" + QByteArray::number(it.value()) +
                   "\" customWidth=\"1\"/>";
        }
        xml += "</cols>";
    }
    xml += "<sheetData>";
    appendSheetRows(xml, sheet);
    xml += "</sheetData>";
    if (!sheet.merges.isEmpty()) {
        xml += "<mergeCells count=\"" + QByteArray::number(sheet.merges.size()) + "\">";
        for (const QString &m : sheet.merges)
            xml += "<mergeCell ref=\"" + m.toLatin1() + "\"/>";
        xml += "</mergeCells>";
    }
    xml += "<pageMargins left=\"0.5\" right=\"0.5\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
           "footer=\"0.3\"/>";
    xml += "</worksheet>";
    return xml;
}

// Rows and the cells in them must be in ascending order in the file. The nested QMaps give that
// order whatever order the cells were set in.
void XlsxBuilder::appendSheetRows(QByteArray &xml, const Sheet &sheet)
{
    for (auto row = sheet.rows.constBegin(); row != sheet.rows.constEnd(); ++row) {
        xml += "<row r=\"" + QByteArray::number(row.key()) + "\">";
        for (auto c = row->constBegin(); c != row->constEnd(); ++c) {
            xml += "<c r=\"" + ref(row.key(), c.key()).toLatin1() + '"';
            // A cell without the s attribute uses style 0, which is Plain, so leaving it out
            // changes nothing and keeps the file smaller.
            if (c->style != Plain)
                xml += " s=\"" + QByteArray::number(int(c->style)) + '"';
            // The opening c tag is still unclosed at this point: each case finishes its
            // attributes, writes the content and closes the cell.
            switch (c->kind) {
            case Cell::Text:
                // An inline string keeps the text in the cell itself, so no shared strings part is
                // needed. The space attribute keeps blanks at the start and end of the text.
                xml += " t=\"inlineStr\"><is><t xml:space=\"preserve\">";
                xlsx::appendEscaped(xml, c->text);
                xml += "</t></is></c>";
                break;
            case Cell::Number:
                // The shortest form that reads back as the same double: 0.1 is written as 0.1, not
                // with a tail of digits. QByteArray::number always uses a point, whatever the
                // locale.
                xml +=
                    "><v>" + QByteArray::number(c->number, 'g', QLocale::FloatingPointShortest) + "</v></c>";
                break;
            case Cell::Formula:
                xml += "><f>";
                xlsx::appendEscaped(xml, c->text);
                xml += "</f></c>";
                break;
            }
        }
        xml += "</row>";
    }
}

// Must be called between the sheets and calcPr, the place the schema gives definedNames. Without
// names nothing is written, as the element may not be empty.
void XlsxBuilder::appendDefinedNames(QByteArray &workbook) const
{
    if (!m_names.isEmpty()) {
        workbook += "<definedNames>";
        for (const Name &name : m_names) {
            workbook += "<definedName name=\"";
            xlsx::appendEscaped(workbook, name.name);
            workbook += "\">";
            // The reference holds a sheet name, which may contain an ampersand, so it needs
            // escaping just as the name does.
            xlsx::appendEscaped(workbook, name.ref);
            workbook += "</definedName>";
        }
        workbook += "</definedNames>";
    }
}

// Builds the content types, the workbook and its relationships side by side, since each sheet must
// appear in all three under matching names. It changes nothing in the builder, so it can be called
// again after more cells are set.
void XlsxBuilder::save(const QString &path) const
{
    xlsx::Package package;
    QByteArray types(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>");
    QByteArray workbook("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<workbook xmlns=\"");
    workbook += MainNs;
    workbook += "\" xmlns:r=\"";
    workbook += RelNs;
    workbook += "\"><sheets>";
    // The styles relationship has a word in its id, so it cannot clash with the numbered ids of
    // the sheets.
    QByteArray rels("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"rIdStyles\" "
                    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                    "Target=\"styles.xml\"/>");
    for (int i = 0; i < m_sheets.size(); ++i) {
        const Sheet &sheet = m_sheets.at(i);
        // One number ties a sheet's entries together: the first sheet has sheetId 1, relationship
        // rId1 and the part sheet1.xml. If one of them differed, the workbook would point at the
        // wrong part or at none.
        const QByteArray n = QByteArray::number(i + 1);
        types +=
            "<Override PartName=\"/xl/worksheets/sheet" + n +
            ".xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
        workbook += "<sheet name=\"";
        xlsx::appendEscaped(workbook, sheet.name);
        workbook += "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                "Target=\"worksheets/sheet" +
                n + ".xml\"/>";

        package.setMember(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), sheetXml(sheet));
    }
    workbook += "</sheets>";
    appendDefinedNames(workbook);
    // Formula cells are saved without values, so the program is told to calculate everything when
    // it opens the file.
    workbook += "<calcPr fullCalcOnLoad=\"1\"/></workbook>";
    types += "</Types>";
    rels += "</Relationships>";
    package.setMember(QStringLiteral("[Content_Types].xml"), types);
    package.setMember(
        QStringLiteral("_rels/.rels"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"xl/workbook.xml\"/></Relationships>");
    package.setMember(QStringLiteral("xl/workbook.xml"), workbook);
    package.setMember(QStringLiteral("xl/_rels/workbook.xml.rels"), rels);
    package.setMember(QStringLiteral("xl/styles.xml"), Styles);
    package.write(path);
}

} // namespace report
