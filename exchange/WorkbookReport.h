#pragma once
// The one procedure of a workbook report: the question, the wait window,
// the template check, the filling, the opening of the written file with the
// desktop's spreadsheet program. The windows of the account, day and client
// reports and the receipt prints all run through it.
#include "XlsxTemplate.h"

#include <QString>
#include <functional>

namespace workbook {

// <home>/Template/<name>.xlsx
QString templatePath(const QString &name);
// The folder filled workbooks go to: <home>/Отчеты.
QString reportsFolder();
// A line break, "Отсутствует файл шаблона :", a line break and the path in
// brackets.
QString missingTemplateMessage(const QString &path);

enum class Outcome {
    Declined,        // the user answered anything but Yes
    MissingTemplate, // the message was shown, nothing written
    Nothing,         // fill answered false: nothing to build, nothing shown
    Failed,          // the failure was shown, nothing written
    Written,
};

// Asks `question` (Yes/No), shows the wait window, checks the template, lets
// `fill` put the figures into the report (answering false when there is
// nothing to build), writes "<template> <date time>.xlsx" into the reports
// folder and opens it. A failure of `fill` or of the writing is shown once;
// the wait window is gone before any message. `written` gets the file's path.
Outcome run(const QString &question, const QString &templatePath, const QList<report::XlsxBand> &bands,
            const std::function<bool(report::ReportData &)> &fill, QString *written = nullptr);

} // namespace workbook
