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
    Cancelled,       // the user stopped it: nothing written, nothing said
    Written,
};

// What a long fill reports as it goes: the count of rows done.
using Progress = std::function<void(int done)>;

// The steps a report may add to the procedure.
struct Steps {
    // Runs after the question; answers false to end there, having said why.
    std::function<bool()> ready;
    // A progress window up to this count in place of the wait window (below
    // 0: the wait window). It has a button "Отмена": the fill stops at its
    // next report of progress, the writing at its next row, and no file is
    // left. The workbook is written on a thread of its own meanwhile, so
    // the window stays live.
    int progressMaximum = -1;
};

// Asks `question` (Yes/No), runs `steps.ready`, shows the wait (or progress)
// window, checks the template, lets `fill` put the figures into the report
// (answering false when there is nothing to build), writes "<template>
// <date time>.xlsx" into the reports folder and opens it. A failure of
// `fill` or of the writing is shown once; the window is gone before any
// message. `written` gets the file's path.
Outcome run(const QString &question, const QString &templatePath, const QList<report::XlsxBand> &bands,
            const std::function<bool(report::ReportData &, const Progress &)> &fill, const Steps &steps,
            QString *written = nullptr);
// The same without steps of its own, for a fill that reports no progress.
Outcome run(const QString &question, const QString &templatePath, const QList<report::XlsxBand> &bands,
            const std::function<bool(report::ReportData &)> &fill, QString *written = nullptr);

} // namespace workbook
