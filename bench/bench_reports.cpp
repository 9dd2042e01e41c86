// The transaction log and the summary report over a journal of 100,000
// operations written to .xlsx: the real data module and main window, the
// journal showing every row, each command run as the menu runs it (the
// question answered, the workbook written, its opening skipped). Target:
// under 3 s each.
#include "DataModule.h"
#include "GroupingProxyModel.h"
#include "JournalBenchData.h"
#include "JournalGrid.h"
#include "Main.h"
#include "MainActions.h"
#include "MainPeriodFilters.h"
#include "MainReports.h"
#include "ReportData.h"
#include "ReportOutput.h"
#include "ReportRules.h"
#include "SQLModule.h"
#include "ScriptedPrompt.h"
#include "WorkbookReport.h"
#include "XlsxTemplate.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFileInfo>

#include <ctime>

namespace {

constexpr int OperationCount = 100000;
constexpr double TargetMs = 3000;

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

int run(QApplication &, const QString &root)
{
    const QString folder = QDir(root).filePath(QStringLiteral("data"));
    benchdata::printGenerated(
        benchdata::generateJournal(folder, {OperationCount, QDate(2020, 1, 1), QDate(2024, 12, 31), 42}));
    TSQLM sqlm;
    TDM dm;
    benchdata::openBook(dm, folder);
    QString written;
    report::openFileHook = [&written](const QString &path) {
        written = path;
        return true;
    };
    {
        TfmMain window(dm,
                       MainOptions{false, false, QDir(root).filePath(QStringLiteral("home/Ledgora.ini"))});
        window.show();
        QCoreApplication::processEvents();
        window.filters().shClearClick();
        window.view().DateEdit1 = QDate(2020, 1, 1);
        window.view().DateEdit2 = QDate(2024, 12, 31);
        window.FilterChange(nullptr);
        QCoreApplication::processEvents();
        const int rows = dm.Query1->recordCount();
        std::printf("journal: %d rows shown\n", rows);

        // The parts of the transaction log, then the whole command.
        QElapsedTimer timer;
        timer.start();
        double cpu = cpuMs();
        const QList<int> order = reportrules::RowsInViewOrder(*window.journalGrid()->proxy());
        const double orderMs = msSince(timer);
        timer.restart();
        cpu = cpuMs();
        report::ReportData data;
        reportrules::TransactionLogTable(data, QStringLiteral("A"), *dm.Query1, order, dm.database(), 0, 1.0);
        const double tableMs = msSince(timer);
        const double tableCpu = cpuMs() - cpu;
        // The workbook alone, from the rows just built, as the command
        // writes it (both bands over the log's rows).
        const QString logFile = QDir(root).filePath(QStringLiteral("log.xlsx"));
        timer.restart();
        cpu = cpuMs();
        report::fillXlsxTemplate(workbook::templatePath(QStringLiteral("Журнал")), data,
                                 {{QStringLiteral("SourceRange"), QStringLiteral("A")},
                                  {QStringLiteral("Pivot_SourceRange"), QStringLiteral("A")}},
                                 logFile);
        const double fillMs = msSince(timer);
        std::printf("transaction log parts: rows in view order %.0f ms, %d log rows with balances %.0f ms "
                    "(processor %.0f ms), the workbook from them %.0f ms (processor %.0f ms, %.1f MB)\n",
                    orderMs, int(order.size()), tableMs, tableCpu, fillMs, cpuMs() - cpu,
                    double(QFileInfo(logFile).size()) / 1e6);

        const struct {
            const char *name;
            const char *action;
        } commands[] = {{"transaction log (aListTranzact)", "aListTranzact"},
                        {"summary report (aToExcel)", "aToExcel"}};
        for (const auto &command : commands) {
            ui::ScriptedPrompt prompt;
            prompt.answer(ui::PromptButton::Yes);
            written.clear();
            timer.restart();
            cpu = cpuMs();
            window.actions().action(QString::fromLatin1(command.action))->trigger();
            const double ms = msSince(timer);
            std::printf("%s: %.0f ms (processor %.0f ms), %.1f MB written to %s; target < %.0f ms: %s\n",
                        command.name, ms, cpuMs() - cpu, double(QFileInfo(written).size()) / 1e6,
                        qPrintable(QFileInfo(written).fileName()), TargetMs,
                        ms < TargetMs && !written.isEmpty() ? "MET" : "NOT MET");
        }
    }
    report::openFileHook = nullptr;
    dm.disconnect();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return benchdata::runInOwnHome(argc, argv,
                                   [](QApplication &app, const QString &root) { return run(app, root); });
}
