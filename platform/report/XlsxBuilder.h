#pragma once
// Writes a small .xlsx workbook from code: the templates we ship are made by
// it at build time, and tests make their fixtures with it. Texts are written
// as inline strings, so "{{...}}" placeholders go in as they are.
#include <QList>
#include <QMap>
#include <QString>

namespace report {

class XlsxBuilder {
public:
    // The fixed cell styles every built workbook has.
    enum Style {
        Plain = 0,
        Bold,
        Date,       // dd.mm.yyyy
        Number,     // # ##0.00
        DateTime,   // dd.mm.yyyy hh:mm
        Header,     // bold on gray, thin border
        NumberBold, // # ##0.00, bold
        Title,      // bold, larger
        Integer,    // 0
    };

    // Answers the new sheet's index (from 0).
    int addSheet(const QString &name);
    // Rows and columns count from 1.
    void setText(int sheet, int row, int column, const QString &text, Style style = Plain);
    void setNumber(int sheet, int row, int column, double value, Style style = Number);
    // A formula without its leading "=".
    void setFormula(int sheet, int row, int column, const QString &formula, Style style = Number);
    void setColumnWidth(int sheet, int column, double width);
    void merge(int sheet, int row1, int column1, int row2, int column2);
    // A workbook-wide name over a rectangle of a sheet.
    void defineName(const QString &name, int sheet, int row1, int column1, int row2, int column2);

    // Throws ReportError when the file cannot be written.
    void save(const QString &path) const;

private:
    struct Cell {
        enum Kind { Text, Number, Formula } kind = Text;
        QString text;
        double number = 0;
        Style style = Plain;
    };
    struct Sheet {
        QString name;
        QMap<int, QMap<int, Cell>> rows;
        QMap<int, double> widths;
        QList<QString> merges;
    };
    struct Name {
        QString name;
        QString ref;
    };
    // The parts of save(): one sheet's XML, its rows, the workbook's names.
    static QByteArray sheetXml(const Sheet &sheet);
    static void appendSheetRows(QByteArray &xml, const Sheet &sheet);
    void appendDefinedNames(QByteArray &workbook) const;

    QList<Sheet> m_sheets;
    QList<Name> m_names;
};

} // namespace report
