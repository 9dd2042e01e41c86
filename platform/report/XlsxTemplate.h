#pragma once
// Fills an .xlsx template from a ReportData and writes the result.
//
// What a template may hold:
// - "{{Name}}" anywhere in a text cell: the parameter Name. A cell that holds
//   exactly one placeholder gets the value itself (a number, or a date as a
//   day number) and keeps the cell's style; text around a placeholder makes
//   the cell text.
// - Bands: a defined name of the workbook (SourceRange, DetailSource, ...)
//   names the rows of a band; the band's rows repeat once per row of its
//   table, "{{A.Field}}" giving that row's fields. A band whose rows lie
//   inside another band's is its detail: it repeats per master row with the
//   detail rows of that master (ReportData::linkDetail).
// - Rows below a band move down; formulas, merged cells and the defined
//   names follow (a range over a band grows to cover all its copies), so a
//   "=SUM(E5:E5)" under a one-row band sums every copy.
// A band whose table has no rows keeps its rows once, with empty fields. A
// detail band without rows for a master leaves nothing for it. Formulas are
// recalculated by the spreadsheet program when it opens the file.
#include "ReportData.h"

#include <QList>
#include <QSet>
#include <QString>
#include <atomic>

namespace report {

// A band: the workbook's defined name and the row set that fills it.
struct XlsxBand {
    QString rangeName;
    QString table;
};

// Reads the template, fills it and writes outputPath (atomically: an
// existing file survives a failure). Bands whose name the workbook lacks are
// skipped. Throws ReportError with a message for the user. `cancelled`,
// when given, may be set from another thread: the writing stops at the
// next row and throws ReportCancelled, leaving no file. Rows that a table
// still expects (ReportTable::expectRows) are written as they arrive, and
// the file only once the filler calls them final; abandoned rows stop the
// writing as `cancelled` does.
void fillXlsxTemplate(const QString &templatePath, const ReportData &data, const QList<XlsxBand> &bands,
                      const QString &outputPath, const std::atomic<bool> *cancelled = nullptr);

// The fields of row set `table` that the template's cells may name
// ("{{A.Field}}"): a report of many rows fills only these. Never fewer than
// the filler finds (a name split over runs of formatted text counts), at
// worst a few more.
QSet<QString> xlsxTemplateFields(const QString &templatePath, const QString &table);

// "A" for column 1, "AA" for 27; 0 for text that is no column.
QString columnName(int column);
int columnNumber(const QString &letters);
// "B12" or "$B$12" -> column 2, row 12; false for anything else.
bool parseCellRef(QStringView text, int &column, int &row);

} // namespace report
