/*
 * Turns a zipped workbook into lookup tables keyed by sheet name: cells, last rows and merged
 * ranges, plus the defined names. The shared strings and the relation targets are loaded first,
 * because a sheet's cells may hold only an index into the strings and its workbook entry only a
 * relation id. The sheets are then parsed one after another in workbook order, which is also the
 * order of the sheet names. Errors thrown while unzipping or parsing pass straight to the caller,
 * so no partly filled book is returned.
 */
#include "XlsxReader.h"

#include "ReportData.h"
#include "XlsxPackage.h"
#include "XlsxTemplate.h"

namespace report {

namespace {

// Recurses to the "t" leaves and joins their text in document order, so two formatted runs "Ab"
// and "cd" give "Abcd". An "rPh" child is skipped with its whole subtree: it holds a phonetic
// hint, not cell text.
QString textOf(const xlsx::XmlNode &node)
{
    if (node.name == QLatin1String("t"))
        return node.text;
    QString text;
    for (const auto &child : node.children) {
        if (child->name != QLatin1String("rPh"))
            text += textOf(*child);
    }
    return text;
}

} // namespace

XlsxBook XlsxBook::read(const QString &path)
{
    const xlsx::Package package = xlsx::Package::read(path);
    XlsxBook book;
    QStringList strings;
    if (package.contains(QStringLiteral("xl/sharedStrings.xml"))) {
        const auto sst =
            xlsx::parseXml(package.member(QStringLiteral("xl/sharedStrings.xml")), QStringLiteral("sst"));
        for (const xlsx::XmlNode *si : sst->childrenNamed(QStringLiteral("si")))
            strings << textOf(*si);
    }
    const auto rels =
        xlsx::parseXml(package.member(QStringLiteral("xl/_rels/workbook.xml.rels")), QStringLiteral("rels"));
    QHash<QString, QString> targets;
    for (const xlsx::XmlNode *rel : rels->childrenNamed(QStringLiteral("Relationship"))) {
        QString target = rel->attribute(QStringLiteral("Target"));
        // Zip member names have no leading slash, and a relative target counts from the workbook's
        // folder: "/xl/a.xml" and "a.xml" both become "xl/a.xml".
        target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
        targets.insert(rel->attribute(QStringLiteral("Id")), target);
    }
    const auto workbook =
        xlsx::parseXml(package.member(QStringLiteral("xl/workbook.xml")), QStringLiteral("workbook"));
    if (const xlsx::XmlNode *names = workbook->child(QStringLiteral("definedNames"))) {
        for (const xlsx::XmlNode *name : names->childrenNamed(QStringLiteral("definedName")))
            book.m_names.insert(name->attribute(QStringLiteral("name")), name->text);
    }
    const xlsx::XmlNode *sheets = workbook->child(QStringLiteral("sheets"));
    for (const xlsx::XmlNode *sheet :
         sheets ? sheets->childrenNamed(QStringLiteral("sheet")) : QList<xlsx::XmlNode *>{}) {
        const QString name = sheet->attribute(QStringLiteral("name"));
        const QString part = targets.value(sheet->attribute(QStringLiteral("r:id")));
        book.m_order << name;
        const auto xml = xlsx::parseXml(package.member(part), part);
        // Nothing else is inserted into m_cells during this pass, so the reference stays valid.
        QHash<QString, XlsxCellValue> &cells = book.m_cells[name];
        if (const xlsx::XmlNode *data = xml->child(QStringLiteral("sheetData"))) {
            // A row or cell without its reference follows the one before it.
            int rowNumber = 0;
            for (const xlsx::XmlNode *row : data->childrenNamed(QStringLiteral("row"))) {
                const int stated = row->attribute(QStringLiteral("r")).toInt();
                // A missing "r" reads as 0: after row 5, a row without a number becomes 6.
                rowNumber = stated > 0 ? stated : rowNumber + 1;
                int column = 0;
                for (const xlsx::XmlNode *c : row->childrenNamed(QStringLiteral("c"))) {
                    QString ref = c->attribute(QStringLiteral("r"));
                    int refColumn = 0, refRow = rowNumber;
                    if (parseCellRef(ref, refColumn, refRow)) {
                        column = refColumn;
                    } else {
                        // A failed parse may already have overwritten refRow, so it is set back.
                        // After B5, a cell without a reference becomes C5.
                        refRow = rowNumber;
                        ++column;
                        ref = columnName(column) + QString::number(rowNumber);
                    }
                    XlsxCellValue value;
                    value.style = c->attribute(QStringLiteral("s")).toInt();
                    const QString type = c->attribute(QStringLiteral("t"));
                    if (const xlsx::XmlNode *f = c->child(QStringLiteral("f")))
                        value.formula = f->text;
                    const xlsx::XmlNode *v = c->child(QStringLiteral("v"));
                    if (type == QLatin1String("s") && v) {
                        // An index outside the list gives an empty text.
                        value.text = strings.value(v->text.toInt());
                    } else if (type == QLatin1String("inlineStr")) {
                        if (const xlsx::XmlNode *is = c->child(QStringLiteral("is")))
                            value.text = textOf(*is);
                    } else if (v) {
                        value.text = v->text;
                        if (type.isEmpty() || type == QLatin1String("n")) {
                            // A failed conversion leaves isNumber false; the text stays as
                            // written. Booleans, errors and formula strings don't come here and
                            // are kept as text only.
                            value.number = v->text.toDouble(&value.isNumber);
                        }
                    }
                    cells.insert(ref, value);
                    // Takes the maximum, since rows may be stated out of order and a cell's own
                    // reference outranks its row's number.
                    book.m_lastRow[name] = std::max(book.m_lastRow.value(name), refRow);
                }
            }
        }
        if (const xlsx::XmlNode *merges = xml->child(QStringLiteral("mergeCells"))) {
            for (const xlsx::XmlNode *m : merges->childrenNamed(QStringLiteral("mergeCell")))
                book.m_merges[name] << m->attribute(QStringLiteral("ref"));
        }
    }
    return book;
}

} // namespace report
