// The transaction log and the summary report over a journal of 100,000
// operations written to .xlsx: the real data module and main window, the
// journal showing every row, each command run as the menu runs it (the
// question answered, the workbook written, its opening skipped), beside a
// bare export of the same rows: the journal's statement read straight into
// a table as wide as the log and written by the same workbook writer. Mark:
// under 1.5 s and 250 MB each (the peak of the process's resident memory
// during the command, above what it held before).
#include "DataModule.h"
#include "Field.h"
#include "GroupingProxyModel.h"
#include "JournalBenchData.h"
#include "JournalGrid.h"
#include "JournalRows.h"
#include "Main.h"
#include "MainActions.h"
#include "MainPeriodFilters.h"
#include "MainReports.h"
#include "PreviewDialog.h"
#include "ReportData.h"
#include "ReportOutput.h"
#include "ReportRules.h"
#include "SQLModule.h"
#include "ScriptedPrompt.h"
#include "SelectReportUnit.h"
#include "Table.h"
#include "WorkbookReport.h"
#include "XlsxTemplate.h"
#include "uRepAcc.h"

#include <QAction>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>

#include <QFile>

#include <ctime>

namespace {

constexpr int OperationCount = 100000;
constexpr double TargetMs = 1500;
constexpr double TargetMb = 250;

// A figure of /proc/self/status in MB: "VmHWM" the resident memory's peak
// since the last resetPeak(), "VmRSS" what is resident now.
double statusMb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

double peakMb()
{
    return statusMb("VmHWM:");
}

// Starts a new peak from what is resident now; answers that.
double resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
    return statusMb("VmRSS:");
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The process's processor time: on a shared, busy machine the wall clock
// says more about the neighbours than about the report.
double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// With LEDGORA_BENCH_KEEP naming a folder, each written workbook is kept
// there as <command>.xlsx (or .html), to be compared between versions.
void keepCopy(const QString &written, const char *command)
{
    if (written.isEmpty() || !qEnvironmentVariableIsSet("LEDGORA_BENCH_KEEP"))
        return;
    const QString kept =
        QDir(qEnvironmentVariable("LEDGORA_BENCH_KEEP"))
            .filePath(QString::fromLatin1(command) + QLatin1Char('.') + QFileInfo(written).suffix());
    QFile::remove(kept);
    QFile::copy(written, kept);
}

// A book open in the data module as the program opens it, with the
// workbooks the commands write caught in `written` instead of opened.
struct OpenBook {
    explicit OpenBook(const QString &folder)
    {
        benchdata::openBook(dm, folder);
        report::openFileHook = [this](const QString &path) {
            written = path;
            return true;
        };
    }
    ~OpenBook()
    {
        report::openFileHook = nullptr;
        dm.disconnect();
    }
    OpenBook(const OpenBook &) = delete;
    OpenBook &operator=(const OpenBook &) = delete;

    TSQLM sqlm;
    TDM dm;
    QString written;
};

// The main window showing every account over the period.
void showPeriod(TfmMain &window, const QDate &start, const QDate &end)
{
    window.show();
    QCoreApplication::processEvents();
    window.filters().shClearClick();
    window.view().DateEdit1 = start;
    window.view().DateEdit2 = end;
    window.FilterChange(nullptr);
    QCoreApplication::processEvents();
}

// The short report's pass over every row: its totals, read as its command
// reads them (the rows' cells wait for their pages).
void timeShortReportTotals(TfmMain &window, TDM &dm)
{
    const double before = resetPeak();
    QElapsedTimer timer;
    timer.start();
    const double cpu = cpuMs();
    report::ReportData data;
    const QList<int> rows = reportrules::RowsInViewOrder(*window.journalGrid()->proxy());
    reportrules::ShortReportTotals(data, dm, rows, false, dm.WorkCurrencyRate);
    std::printf("short report totals over %d rows: %.0f ms (processor %.0f ms), peak +%.0f MB\n",
                int(rows.size()), msSince(timer), cpuMs() - cpu, peakMb() - before);
}

// A preview ("Краткий отчет", "Печать таблицы") shows its first page as its
// window opens, then turns to the last page and is closed.
void timePreview(report::PreviewDialog &dialog)
{
    QElapsedTimer timer;
    timer.start();
    const double cpu = cpuMs();
    dialog.show();
    QCoreApplication::processEvents();
    std::printf("  preview of %d pages: first page shown %.0f ms (processor %.0f ms)", dialog.pageCount(),
                msSince(timer), cpuMs() - cpu);
    timer.restart();
    const double lastCpu = cpuMs();
    dialog.setCurrentPage(dialog.pageCount() - 1);
    QCoreApplication::processEvents();
    std::printf(", last page %.0f ms (processor %.0f ms)\n", msSince(timer), cpuMs() - lastCpu);
    dialog.reject();
}

// One report command run as its menu runs it ("MyReport": the first workbook
// of "My Report" in the menu).
void runReportCommand(TfmMain &window, TDM &dm, const char *command, const QDate &start, const QDate &end)
{
    if (QByteArray(command) == "aRepAccount") {
        TfmRepAcc accounts(dm, &window);
        accounts.DateEdit1->setDate(start);
        accounts.DateEdit2->setDate(end);
        accounts.SelectAll(true);
        accounts.btOkClick();
    } else if (QByteArray(command) == "MyReport") {
        for (QAction *item : window.NReport->actions()) {
            if (item->data().toString().endsWith(QLatin1String(".xlsx"))) {
                item->trigger();
                break;
            }
        }
    } else {
        window.actions().action(QString::fromLatin1(command))->trigger();
    }
}

// One period of a book the user names (LEDGORA_BENCH_BOOK: a data folder
// of one's own, written to; LEDGORA_BENCH_PERIOD: "yyyy-MM-dd:yyyy-MM-dd"):
// each workbook report of that period and the two print previews, run as
// their menu runs them. A report should cost what it writes, not what the
// book holds.
int runPeriod(const QString &folder, const QString &period)
{
    const QStringList days = period.split(QLatin1Char(':'));
    const QDate start = QDate::fromString(days.value(0), Qt::ISODate);
    const QDate end = QDate::fromString(days.value(1), Qt::ISODate);
    if (!start.isValid() || !end.isValid()) {
        std::printf("LEDGORA_BENCH_PERIOD: yyyy-MM-dd:yyyy-MM-dd\n");
        return 1;
    }
    OpenBook book(folder);
    TDM &dm = book.dm;
    QString &written = book.written;
    {
        TfmMain window(
            dm,
            MainOptions{false, false,
                        QDir(qEnvironmentVariable("LEDGORA_HOME")).filePath(QStringLiteral("Ledgora.ini"))});
        showPeriod(window, start, end);
        std::printf("book %s, period %s: %d rows in the journal, deal rates: %s\n", qPrintable(folder),
                    qPrintable(period), dm.Query1->recordCount(), dm.JournalAtTodaysRates() ? "no" : "yes");
        timeShortReportTotals(window, dm);
        const char *const commands[] = {"aListTranzact", "aToExcel", "aRepDays",   "aRepClient",
                                        "aRepAccount",   "aPrint",   "aPrintGrid", "aGridToExcel",
                                        "aReportSplit",  "MyReport"};
        window.previewRunner = timePreview;
        // The short report's question is answered with the current rate.
        window.reports().selectReportRunner = [](TfmSelectReport &) { return int(QDialog::Accepted); };
        // "Сохранить в HTML" writes the journal as shown beside the book's home.
        const QString htmlPath =
            QDir(qEnvironmentVariable("LEDGORA_HOME")).filePath(QStringLiteral("journal.html"));
        window.reports().htmlFileChooser = [&written, htmlPath] {
            written = htmlPath;
            return htmlPath;
        };
        // LEDGORA_BENCH_COMMANDS: some of them only, by name, "aRepDays,aRepClient".
        const QStringList only =
            qEnvironmentVariable("LEDGORA_BENCH_COMMANDS").split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const char *command : commands) {
            if (!only.isEmpty() && !only.contains(QLatin1String(command)))
                continue;
            ui::ScriptedPrompt prompt;
            prompt.answer(ui::PromptButton::Yes);
            written.clear();
            const double before = resetPeak();
            QElapsedTimer timer;
            timer.start();
            const double cpu = cpuMs();
            runReportCommand(window, dm, command, start, end);
            std::printf("%s: %.0f ms (processor %.0f ms), peak +%.0f MB, %.2f MB written\n", command,
                        msSince(timer), cpuMs() - cpu, peakMb() - before,
                        double(QFileInfo(written).size()) / 1e6);
            keepCopy(written, command);
        }
    }
    return 0;
}

int run(QApplication &, const QString &root)
{
    if (qEnvironmentVariableIsSet("LEDGORA_BENCH_BOOK"))
        return runPeriod(qEnvironmentVariable("LEDGORA_BENCH_BOOK"),
                         qEnvironmentVariable("LEDGORA_BENCH_PERIOD"));
    const QString folder = QDir(root).filePath(QStringLiteral("data"));
    benchdata::printGenerated(
        benchdata::generateJournal(folder, {OperationCount, QDate(2020, 1, 1), QDate(2024, 12, 31), 42}));
    // The book beside the workbooks kept, for runs of one period of it.
    if (qEnvironmentVariableIsSet("LEDGORA_BENCH_KEEP"))
        QFile::copy(
            QDir(folder).filePath(QStringLiteral("ledgora.sqlite")),
            QDir(qEnvironmentVariable("LEDGORA_BENCH_KEEP")).filePath(QStringLiteral("ledgora.sqlite")));
    OpenBook book(folder);
    TDM &dm = book.dm;
    QString &written = book.written;
    {
        TfmMain window(dm,
                       MainOptions{false, false, QDir(root).filePath(QStringLiteral("home/Ledgora.ini"))});
        showPeriod(window, QDate(2020, 1, 1), QDate(2024, 12, 31));
        const int rows = dm.Query1->recordCount();
        std::printf("journal: %d rows shown\n", rows);

        // The bare export: the journal's rows as the engine gives them,
        // written into the log's template as wide as the log.
        const QList<report::XlsxBand> logBands{{QStringLiteral("SourceRange"), QStringLiteral("A")},
                                               {QStringLiteral("Pivot_SourceRange"), QStringLiteral("A")}};
        QElapsedTimer timer;
        double before = resetPeak();
        timer.start();
        double cpu = cpuMs();
        {
            report::ReportData data;
            const QStringList columns = reportrules::TransactionLogColumns();
            report::ReportTable &table = data.addTable(QStringLiteral("A"), columns);
            table.reserve(rows);
            // Numbers and the moment only: the floor under any report of
            // these rows, with no name looked up and no text made.
            db::Statement statement(
                dm.database(),
                QStringLiteral("SELECT \"ID_NOP_M\", \"DATE_M\", \"IN\", \"OUT\", \"ID_NOP\", "
                               "\"CLIENT\", \"Schet\", \"SysTag1\", \"Valuta\", \"PLAN_IND\" ") +
                    dm.Query1->fromWhereSql() + QStringLiteral(" ORDER BY \"DATE_M\", rowid"));
            db::Dataset::bindNamed(statement, dm.Query1->selectParams());
            while (statement.step()) {
                QVariant *values = table.appendRow();
                for (int i = 0; i < columns.size(); ++i) {
                    const int column = i % 10;
                    values[i] = column == 1 ? QVariant(db::Field::storedDateTime(statement.text(1)))
                                            : QVariant(statement.real(column));
                }
            }
            report::fillXlsxTemplate(workbook::templatePath(QStringLiteral("Журнал")), data, logBands,
                                     QDir(root).filePath(QStringLiteral("bare.xlsx")));
        }
        const double bareMs = msSince(timer);
        std::printf("bare export: %.0f ms (processor %.0f ms), peak +%.0f MB\n", bareMs, cpuMs() - cpu,
                    peakMb() - before);

        // The parts of the transaction log, then the whole command.
        before = resetPeak();
        timer.restart();
        cpu = cpuMs();
        const QList<int> order = reportrules::RowsInViewOrder(*window.journalGrid()->proxy());
        const double orderMs = msSince(timer);
        // The journal's fields the log is made of, read in one statement
        // with nothing made of them.
        timer.restart();
        QList<int> logFields;
        for (const char *name :
             {"ID_NOP_M",        "IN",          "PLAN_IND",    "DATE_M",      "ID_NOP",
              "NOpGroupText",    "NOpText",     "txtGroup_PR", "txtDolg",     "txtGroup_CL",
              "ClientName_copy", "txtGroup_SH", "SchetText",   "txtDayWeek",  "fMonth",
              "fYear",           "MEMO",        "txtPrv",      "IN_Currency", "OUT_Currency"})
            logFields << dm.Query1->fieldByName(QString::fromLatin1(name)).index();
        int readRows = 0;
        JournalRows(dm, logFields).read([&readRows](int, const QVariant *) { ++readRows; });
        const double readMs = msSince(timer);
        timer.restart();
        cpu = cpuMs();
        report::ReportData data;
        reportrules::TransactionLogTable(data, QStringLiteral("A"), *dm.Query1, order, dm.database(), 0, 1.0,
                                         {}, reportrules::RateRule::Current, &dm);
        const double tableMs = msSince(timer);
        const double tableCpu = cpuMs() - cpu;
        // The workbook alone, from the rows just built, as the command
        // writes it (both bands over the log's rows).
        const QString logFile = QDir(root).filePath(QStringLiteral("log.xlsx"));
        timer.restart();
        cpu = cpuMs();
        report::fillXlsxTemplate(workbook::templatePath(QStringLiteral("Журнал")), data, logBands, logFile);
        const double fillMs = msSince(timer);
        std::printf("transaction log parts: rows in view order %.0f ms, the journal's %d rows read %.0f ms, "
                    "%d log rows with balances %.0f ms "
                    "(processor %.0f ms), the workbook from them %.0f ms (processor %.0f ms, %.1f MB); "
                    "peak +%.0f MB\n",
                    orderMs, readRows, readMs, int(order.size()), tableMs, tableCpu, fillMs, cpuMs() - cpu,
                    double(QFileInfo(logFile).size()) / 1e6, peakMb() - before);
        data = report::ReportData();

        const struct {
            const char *name;
            const char *action;
        } commands[] = {{"transaction log (aListTranzact)", "aListTranzact"},
                        {"summary report (aToExcel)", "aToExcel"}};
        for (const auto &command : commands) {
            ui::ScriptedPrompt prompt;
            prompt.answer(ui::PromptButton::Yes);
            written.clear();
            before = resetPeak();
            timer.restart();
            cpu = cpuMs();
            window.actions().action(QString::fromLatin1(command.action))->trigger();
            const double ms = msSince(timer);
            const double mb = peakMb() - before;
            std::printf("%s: %.0f ms (processor %.0f ms, %.1fx the bare export), peak +%.0f MB, %.1f MB "
                        "written to %s; mark < %.0f ms and < %.0f MB: %s\n",
                        command.name, ms, cpuMs() - cpu, ms / bareMs, mb,
                        double(QFileInfo(written).size()) / 1e6, qPrintable(QFileInfo(written).fileName()),
                        TargetMs, TargetMb,
                        ms < TargetMs && mb < TargetMb && !written.isEmpty() ? "MET" : "NOT MET");
            keepCopy(written, command.action);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return benchdata::runInOwnHome(argc, argv,
                                   [](QApplication &app, const QString &root) { return run(app, root); });
}
