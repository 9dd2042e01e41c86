#pragma once
// Document templates: a small HTML subset (what QTextDocument shows:
// headings, paragraphs, tables with <thead>, bold, colours) with the same
// placeholders as the workbooks:
//   {{Name}}            a parameter
//   {{A.Field}}         a field of the current row of band A
//   {{#A}} ... {{/A}}   band A: the text between repeats once per row of A;
//                       a band inside another is its detail (the detail rows
//                       of the enclosing row, ReportData::linkDetail)
//   {{A.Field|2}}       a number with two decimals ("1 234,50");
//   {{A.DATE_M|dd.MM}}  a date in that format
// Every value is HTML-escaped: a comment holding markup stays text. An
// unknown name stays as written, so a template's author sees the mistake.
#include "ReportData.h"

#include <QSet>
#include <QString>

namespace report {

// Throws ReportError for a band opened and not closed (or the reverse).
QString fillDocumentTemplate(const QString &html, const ReportData &data);

// A value as a placeholder with that format shows it (before escaping).
QString templateValueText(const QVariant &value, const QString &format);

// The fields of row set `alias` the template names ("{{A.MEMO}}" gives
// "MEMO"): a report reads those only.
QSet<QString> documentTemplateFields(const QString &html, const QString &alias);

// Reads a template file (UTF-8); throws ReportError when it cannot be read.
QString readDocumentTemplate(const QString &path);

} // namespace report
