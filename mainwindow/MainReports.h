#pragma once
// The main window's reports and printing: the three report menus (the file
// menu's "Отчеты", the grid's "Печать", the classic menu's "Отчеты") with
// one item per workbook of "My Report"; the workbook reports (summary,
// receipt lines, user templates, transaction log) filled from templates and
// opened with the desktop's spreadsheet program; the short report as a
// printable document; the grid's HTML export; the grid's print preview and
// the print wizard by tab. The figures come from ReportRules.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "GridPrinter.h"
#include "ReportRules.h"

class QAction;
class QMenu;
class QTreeView;
class TDM;
class TfmMain;
class TfmSelectReport;
namespace report {
class PageSource;
class ReportData;
struct PageSetup;
struct XlsxBand;
} // namespace report
namespace ui {
class DatasetModel;
class GroupingProxyModel;
} // namespace ui

class MainReports : public QObject {
    Q_OBJECT
public:
    MainReports(TfmMain &main, TDM &dm);

    // Fills the report menus and wires the commands; the "My Report"
    // folder is made when missing and read once.
    void buildMenus();
    QMenu *NReport_P = nullptr; // the grid's "Печать"
    // The items of "My Report"; each keeps its workbook's path as data.
    QList<QAction *> myReportItems() const { return m_myReports; }

    void aToExcelExecute();
    void aReportSplitExecute();
    void MyReportExec(const QString &templatePath);
    void aListTranzactExecute();
    void aPrintExecute();
    // The short report (options dialog, then the preview) over journal rows
    // given in the order to print them.
    void printShortReport(const QList<int> &rows);
    void aGridToExcelExecute();
    void aPrintGridExecute();
    void aPRN_MAINExecute();

    // The workbook the last report wrote (empty before any).
    QString lastReport() const { return m_lastReport; }

    // Replaceable parts: the options dialog's modal run, the HTML save
    // dialog (answers the chosen path, empty when cancelled), the charts'
    // debts box (unset: ticked).
    std::function<int(TfmSelectReport &)> selectReportRunner;
    std::function<QString()> htmlFileChooser;
    std::function<bool()> debtsIncluded;
    // The grids and print commands of tabs built elsewhere; unset ones do
    // nothing (a grid unset: the journal's).
    std::function<QTreeView *()> projectsGrid;
    std::function<ui::GroupingProxyModel *()> projectsProxy;
    std::function<void()> chartsPrint;
    std::function<void()> projectsPrint;

    // The common procedure of a workbook report: the question, `ready`
    // (answers false to end there, having said why), the wait (or progress)
    // window, the template check, the filling, the opening.
    void runWorkbook(const QString &question, const QString &templatePath,
                     const QList<report::XlsxBand> &bands, int progressMaximum,
                     const std::function<void(report::ReportData &, std::function<void(int)>)> &fill,
                     const std::function<bool()> &ready = {});
    // What a print of a grid over the journal shows for its mark columns:
    // the marks the grid paints, and readable captions where a column has
    // only its field's name.
    static report::CellText journalMarkCells(const ui::DatasetModel *model,
                                             const ui::GroupingProxyModel *proxy);
    static report::HeaderText journalMarkHeaders(const ui::DatasetModel *model);

    // The standard parameters of the journal's period, account and report
    // currency under the titles given, with the period balances when asked.
    void addStandardTitled(report::ReportData &data,
                           const std::function<reportrules::Titles(const reportrules::TitleInput &)> &titles,
                           bool balances) const;

private:
    void attachPrints();
    void printPostings();
    void addStandard(report::ReportData &data, bool longTitles, bool balances) const;
    QList<int> journalRows() const;
    // The short report's pages from its template, over journal rows.
    std::shared_ptr<report::PageSource> shortReportPages(const QString &html,
                                                         const std::shared_ptr<report::ReportData> &data,
                                                         const QList<int> &rows, bool dealRates);
    // The rule the journal's rows follow, so the figures above and beside
    // them follow it too.
    reportrules::RateRule journalRateRule() const;

    TfmMain &m_main;
    TDM &m_dm;
    QList<QAction *> m_myReports;
    QString m_lastReport;
};
