#pragma once
// Reads the cells of an .xlsx workbook back: what a filled report holds,
// cell by cell, as the sheet XML states it (tests and checks of our own
// output; formulas are read, not computed).
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

namespace report {

struct XlsxCellValue {
    QString text; // a text cell's text; a number's value as written
    double number = 0;
    bool isNumber = false;
    QString formula; // without "="
    int style = 0;
};

class XlsxBook {
public:
    // Throws ReportError when the file is no readable workbook.
    static XlsxBook read(const QString &path);

    QStringList sheetNames() const { return m_order; }
    // Cells of a sheet by reference ("B5").
    QHash<QString, XlsxCellValue> cells(const QString &sheet) const { return m_cells.value(sheet); }
    XlsxCellValue cell(const QString &sheet, const QString &ref) const
    {
        return m_cells.value(sheet).value(ref);
    }
    // The highest row number of a sheet that holds a cell.
    int lastRow(const QString &sheet) const { return m_lastRow.value(sheet); }
    // Defined names with their text ("'Лист'!$A$5:$H$9").
    QMap<QString, QString> definedNames() const { return m_names; }
    QStringList mergedCells(const QString &sheet) const { return m_merges.value(sheet); }

private:
    QStringList m_order;
    QHash<QString, QHash<QString, XlsxCellValue>> m_cells;
    QHash<QString, int> m_lastRow;
    QMap<QString, QString> m_names;
    QHash<QString, QStringList> m_merges;
};

} // namespace report
