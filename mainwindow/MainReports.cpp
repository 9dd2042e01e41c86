/*
 * Builds the main window's report menus and carries out their commands: workbook reports, the
 * short report, the HTML export of a grid and the grid previews. buildMenus wires the actions to
 * the methods below and adds one item per user workbook, then attachPrints hands print hooks to
 * the budget, the credit calculator and the postings tab. The workbook reports pass through
 * runWorkbook, which gives each a data object to fill with standard parameters and one table. The
 * journal reports take their rows from journalRows, so they follow the grid's view, and their
 * period and filters from the window's view context.
 */
#include "MainReports.h"
#include "DateTexts.h"

#include "AppPaths.h"
#include "DataModule.h"
#include "Dataset.h"
#include "DatasetModel.h"
#include "DocumentPrinter.h"
#include "DocumentTemplate.h"
#include "Field.h"
#include "GridPrinter.h"
#include "GroupingProxyModel.h"
#include "JournalGrid.h"
#include "Languageconst.h"
#include "Main.h"
#include "MainActions.h"
#include "MainFilterStrip.h"
#include "MainPlanner.h"
#include "Messages.h"
#include "PostingsTab.h"
#include "ProgressUnit.h"
#include "ReportOutput.h"
#include "ReportRules.h"
#include "SQLModule.h"
#include "SafeFile.h"
#include "SelectReportUnit.h"
#include "Servis.h"
#include "TemplatePages.h"
#include "TextDocumentPages.h"
#include "TreeComboBox.h"
#include "WorkbookReport.h"
#include "XlsxTemplate.h"
#include "uBudjet.h"
#include "ufmCreditCalc.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QTableWidget>
#include <QTextDocument>
#include <QTreeView>

#include <optional>

using mainrules::MainTab;

namespace {

// The commands of the report menus, in order; the classic menu has no grid print.
const char *const ReportCommands[] = {"aPrintGrid",   "aPrint",        "aGridToExcel",  "aToExcel",
                                      "aReportSplit", "aRepAccount",   "aListTranzact", "aRepDays",
                                      "aRepClient",   "aSplitToExcel", "aPrintPD4"};

} // namespace

// Turns the mark columns into words for a print or an HTML export. The callback answers nullopt
// for a column that holds no mark and for a null model. It keeps the bare pointers it was given,
// so it must not be used after the models are gone.
report::CellText MainReports::journalMarkCells(const ui::DatasetModel *model,
                                               const ui::GroupingProxyModel *proxy)
{
    return [model, proxy](const QModelIndex &index) -> std::optional<QString> {
        const db::Field *field = model ? model->fieldAt(index.column()) : nullptr;
        if (!field ||
            (field->name() != QLatin1String("PLAN_IND") && field->name() != QLatin1String("Image_Type")))
            return std::nullopt;
        // A negative source row means the line stands for no single record, as a group line does.
        // It gets an empty text, so that no mark is worked out from a group's value.
        if (proxy && proxy->sourceRowOf(index) < 0)
            return QString();
        // EditRole gives the stored number behind the mark. toInt turns a null or non-numeric
        // value into 0, so such a cell gets the text for mark 0.
        return JournalGrid::markText(field->name(), index.data(Qt::EditRole).toInt());
    };
}

// Names the mark columns for prints and exports. A title is given only while the label still
// equals the field name: PLAN_IND labelled "PLAN_IND" becomes "Состояние", but the same field
// under another label gets nullopt. The model pointer must outlive the callback.
report::HeaderText MainReports::journalMarkHeaders(const ui::DatasetModel *model)
{
    return [model](int column) -> std::optional<QString> {
        const db::Field *field = model ? model->fieldAt(column) : nullptr;
        // A label of its own (set by a tab or a layout) stands.
        if (!field || field->displayLabel() != field->name())
            return std::nullopt;
        if (field->name() == QLatin1String("PLAN_IND"))
            return QStringLiteral("Состояние");
        if (field->name() == QLatin1String("Image_Type"))
            return QStringLiteral("Тип");
        if (field->name() == QLatin1String("ImageType"))
            return QStringLiteral("Метка");
        return std::nullopt;
    };
}

namespace {

QString shortToday()
{
    return ShortDateText(QDate::currentDate());
}

void writeGridHtmlShowingProgress(QIODevice &file, const QAbstractItemModel &model, const QList<int> &columns,
                                  const report::CellText &cellText, const report::HeaderText &headerText)
{
    // A long grid is written piece by piece under the progress window; the
    // window keeps painting between pieces, and takes no clicks meanwhile. A
    // short one (a month of the journal) is written before a window could
    // be seen, and shows none.
    constexpr int QuietPieces = 64;
    ProgressWindow progress(TProgressFormUsers::defaultCaption());
    const ProgressReport shown = progress.report();
    int pieces = 0;
    report::writeGridHtml(file, model, columns, QString(), cellText, headerText,
                          [&shown, &pieces](int done, int total) {
                              // The counter goes up before the test, so calls 1 to 63 return at
                              // once and the 64th is the first to report. Since done and total are
                              // passed through unchanged, the window starts at the true position
                              // and not at zero.
                              if (++pieces < QuietPieces)
                                  return;
                              shown(done, total);
                              // Paint and timer events are handled here while the model is still
                              // being read. User input stays queued, because a click handled now
                              // could start a second command or change the grid halfway through
                              // the file.
                              QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                          });
}

// The grid's receipt lines are switched off while it is exported and
// switched back afterwards, also when the export fails.
class SplitLinesOff {
public:
    // m_was is true only for a real grid whose lines are shown, so neither body needs a null check
    // of its own. A grid that already had its lines off is left alone at both ends. The grid must
    // outlive this object.
    explicit SplitLinesOff(JournalGrid *grid) : m_grid(grid), m_was(grid && grid->splitLinesShown())
    {
        if (m_was)
            m_grid->setSplitLinesShown(false);
    }
    ~SplitLinesOff()
    {
        if (m_was)
            m_grid->setSplitLinesShown(true);
    }

private:
    JournalGrid *m_grid;
    bool m_was;
};

} // namespace

// The window becomes the QObject parent, and m_main refers to the same window, so this object must
// not be used once the window is being torn down.
MainReports::MainReports(TfmMain &main, TDM &dm) : QObject(&main), m_main(main), m_dm(dm) {}

// Needs the window's actions, its menu bar and the journal grid's popup menu to exist already. Run
// it once per window: a second call would append the commands again, add another NReport_P and
// repeat the workbook items. The menus share the QAction objects, so a change of state or tooltip
// on one shows in all of them.
void MainReports::buildMenus()
{
    MainActions &a = m_main.actions();
    a.action(QStringLiteral("aPrint"))->setToolTip(QStringLiteral("Печать отчета по платежам"));
    a.action(QStringLiteral("aToExcel"))->setToolTip(tx::lg_aToExcel_Hint());
    a.action(QStringLiteral("aReportSplit"))
        ->setToolTip(QStringLiteral("Сводный отчет по составу платежей в Excel"));
    a.action(QStringLiteral("aRepDays"))->setToolTip(QStringLiteral("Остатки по дням (отчет в Excel)"));
    a.wire(QStringLiteral("aPrintGrid"), [this] { aPrintGridExecute(); });
    a.wire(QStringLiteral("aPRN_MAIN"), [this] { aPRN_MAINExecute(); });
    a.wire(QStringLiteral("aPrint"), [this] { aPrintExecute(); });
    a.wire(QStringLiteral("aGridToExcel"), [this] { aGridToExcelExecute(); });
    a.wire(QStringLiteral("aToExcel"), [this] { aToExcelExecute(); });
    a.wire(QStringLiteral("aReportSplit"), [this] { aReportSplitExecute(); });
    a.wire(QStringLiteral("aListTranzact"), [this] { aListTranzactExecute(); });

    // Looked up by object name, so it is null when the menu bar holds no such menu. The loops
    // below skip a null menu, and the commands then appear in the others only.
    QMenu *classic = m_main.menuBar()->findChild<QMenu *>(QStringLiteral("tmReport"));
    JournalGrid *journal = m_main.journalGrid();
    NReport_P = new QMenu(QStringLiteral("Печать"), journal);
    NReport_P->setObjectName(QStringLiteral("NReport_P"));
    NReport_P->menuAction()->setToolTip(QStringLiteral("Печать отчета по платежам"));
    journal->pmGrid->insertMenu(journal->NpmGridTools->menuAction(), NReport_P);
    for (QMenu *menu : {m_main.NReport, NReport_P, classic}) {
        if (!menu)
            continue;
        for (const char *name : ReportCommands) {
            if (menu == classic && QByteArray(name) == "aPrintGrid")
                continue;
            menu->addAction(a.action(QString::fromLatin1(name)));
        }
        menu->addSeparator();
    }

    // One item per workbook of "My Report"; the item keeps the workbook's
    // path, so a "&" or a second dot in the name cannot lose it.
    const QString folder = AppPaths::homeFile(QStringLiteral("My Report"));
    // Creates the folder on first use, so that the user has a place to put workbooks, and does
    // nothing when it is there. The listing is taken once, in name order; a workbook added later
    // gets its item only when the menus are built again.
    QDir().mkpath(folder);
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.xlsx")}, QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        QString caption = reportrules::MyReportCaption(file.fileName());
        // A single "&" in an action's text marks the shortcut letter and is not shown. Doubling it
        // keeps it visible: "R&D" is stored as "R&&D" and reads "R&D" in the menu.
        auto *item = new QAction(caption.replace(QLatin1Char('&'), QStringLiteral("&&")), this);
        item->setData(file.absoluteFilePath());
        item->setIcon(QIcon::fromTheme(QStringLiteral("x-office-spreadsheet")));
        const QString path = file.absoluteFilePath();
        connect(item, &QAction::triggered, this, [this, path] { MyReportExec(path); });
        for (QMenu *menu : {m_main.NReport, NReport_P, classic}) {
            if (menu)
                menu->addAction(item);
        }
        m_myReports << item;
    }

    attachPrints();
}

// The one place that decides between current and deal rates for the journal. Both the period
// balances and the transaction log ask it, so the opening and closing sums of a report are
// converted by the same rule as its lines.
reportrules::RateRule MainReports::journalRateRule() const
{
    return m_dm.JournalAtTodaysRates() ? reportrules::RateRule::Current : reportrules::RateRule::Deal;
}

// The result is a snapshot of row numbers in the order of the grid's proxy. It is good only until
// the journal is read, sorted or filtered anew, so take it close to its use.
QList<int> MainReports::journalRows() const
{
    return reportrules::RowsInViewOrder(*m_main.journalGrid()->proxy());
}

void MainReports::addStandard(report::ReportData &data, bool longTitles, bool balances) const
{
    addStandardTitled(data, longTitles ? &reportrules::LongTitles : &reportrules::ShortTitles, balances);
}

// Fills the parameters the reports have in common. Currency and account names are the texts shown
// in the filter strip, while the period and the account of the balances come from the view
// context, so both must describe the same selection when this runs. The caller picks the title
// builder. Balances are worked out from the database only on request, as the split and short
// reports do without them.
void MainReports::addStandardTitled(
    report::ReportData &data,
    const std::function<reportrules::Titles(const reportrules::TitleInput &)> &titles, bool balances) const
{
    const ViewContext &view = m_main.context().view;
    reportrules::TitleInput input;
    input.currencyText = m_main.filterStrip()->ComboBoxValuta2->currentText();
    input.familyName = CurrentFamilyName;
    input.today = QDate::currentDate();
    input.start = view.DateEdit1;
    input.end = view.DateEdit2;
    reportrules::StandardValues values;
    values.titles = titles(input);
    values.currencyText = input.currencyText;
    values.start = view.DateEdit1;
    values.end = view.DateEdit2;
    values.accountName = m_main.filterStrip()->shList->currentText();
    reportrules::SetStandardParameters(data, values);
    if (balances)
        reportrules::SetBalances(
            data, reportrules::PeriodBalancesOf(m_dm.database(), view.accountFilterId, view.DateEdit1,
                                                view.DateEdit2, m_dm.WorkCurrencyRate, journalRateRule()));
}

// Common path of the workbook reports. The lambda holds fill by reference and the result goes to a
// local, so workbook::run has to finish its work before it returns.
void MainReports::runWorkbook(const QString &question, const QString &templatePath,
                              const QList<report::XlsxBand> &bands, int progressMaximum,
                              const std::function<void(report::ReportData &, std::function<void(int)>)> &fill,
                              const std::function<bool()> &ready)
{
    QString written;
    workbook::run(
        question, templatePath, bands,
        [&fill](report::ReportData &data, const workbook::Progress &progress) {
            // The defaults go in before fill, so that a parameter the report does not set still
            // has a value and the ones it does set come last.
            reportrules::SetStandardDefaults(data);
            fill(data, progress);
            return true;
        },
        workbook::Steps{ready, progressMaximum}, &written);
    // The path stays empty when no workbook was written, and m_lastReport then keeps the previous
    // report's path.
    if (!written.isEmpty())
        m_lastReport = written;
}

void MainReports::aToExcelExecute()
{
    const QString path = workbook::templatePath(tx::lg_LedgoraNameReport());
    // journalRows is called inside the lambda, so the rows are those of the grid at the moment the
    // data is filled and not when the command was chosen.
    runWorkbook(tx::lg_aToExcelExecute(), path, {{QStringLiteral("SourceRange"), QStringLiteral("A")}}, -1,
                [this, path](report::ReportData &data, auto) {
                    addStandard(data, true, true);
                    // Only the fields the workbook names: a journal row has
                    // some sixty, the workbook shows a quarter of them.
                    reportrules::JournalTable(data, QStringLiteral("A"), m_dm, journalRows(),
                                              report::xlsxTemplateFields(path, QStringLiteral("A")));
                });
}

// Runs one workbook of the user's folder over the journal's rows. The path comes from the menu
// item, and the same file serves as the template and as the list of fields to load, so a field the
// workbook does not name is not put into the table.
void MainReports::MyReportExec(const QString &templatePath)
{
    runWorkbook(tx::joinLines(tx::lg_WarnComplRepExcel(), tx::lg_WarnRepExcel()), templatePath,
                {{QStringLiteral("SourceRange"), QStringLiteral("A")}}, -1,
                [this, templatePath](report::ReportData &data, auto) {
                    addStandard(data, false, true);
                    reportrules::JournalTable(data, QStringLiteral("A"), m_dm, journalRows(),
                                              report::xlsxTemplateFields(templatePath, QStringLiteral("A")));
                });
}

// Reports on receipt lines from a query of its own instead of the journal's rows. The view's
// period and filters are therefore turned into query parameters and conditions here; a new filter
// in the view has no effect on this report until it is added below.
void MainReports::aReportSplitExecute()
{
    const QString path = workbook::templatePath(tx::lg_LedgoraNameSplit());
    runWorkbook(tx::lg_aToExcelExecute(), path, {{QStringLiteral("SourceRange"), QStringLiteral("A")}}, -1,
                [this](report::ReportData &data, auto) {
                    const ViewContext &view = m_main.context().view;
                    db::Query &q = SQLM->qSplit();
                    // The query object belongs to SQLM and may still be open from an earlier run.
                    // It is closed first, so that the new parameters and macros apply to a fresh
                    // read.
                    q.close();
                    q.setParam(QStringLiteral("D1"), QDateTime(view.DateEdit1, QTime(0, 0)));
                    // D2 is the midnight after the last day. For 1 to 31 March, D1 is 1 March 0:00
                    // and D2 is 1 April 0:00, so an operation at 18:00 on 31 March still lies
                    // before D2.
                    q.setParam(QStringLiteral("D2"), QDateTime(view.DateEdit2.addDays(1), QTime(0, 0)));
                    // Without a debtsIncluded hook D is 1, the same as when the hook answers true.
                    q.setParam(QStringLiteral("D"), (!debtsIncluded || debtsIncluded()) ? 1 : 0);
                    // The account, client and project filters, in this order;
                    // the article filter does not apply to receipt lines.
                    QString condition = QStringLiteral("0=0");
                    // An ID of 0 or less means no filter. The condition starts as "0=0", so each
                    // part can be added with a leading AND, and with no filter at all it is still
                    // valid SQL. The parentheses keep an OR inside a subtree condition from
                    // reaching the parts beside it.
                    if (view.accountFilterId > 0)
                        condition += QStringLiteral(" AND (") +
                                     m_main.AccountSubtreeCondition(QStringLiteral("\"Nopm\".\"Schet\""),
                                                                    view.accountFilterId) +
                                     QLatin1Char(')');
                    if (view.filterClientId > 0)
                        condition += QStringLiteral(" AND (") +
                                     m_main.ClientSubtreeCondition(QStringLiteral("\"Nopm\".\"CLIENT\""),
                                                                   view.filterClientId) +
                                     QLatin1Char(')');
                    if (view.projectFilterId > 0)
                        condition += QStringLiteral(" AND (") +
                                     m_main.ProjectSubtreeCondition(QStringLiteral("\"Nopm\".\"SysTag1\""),
                                                                    view.projectFilterId) +
                                     QLatin1Char(')');
                    // Macros are replaced in the SQL text itself, unlike the parameters above, so
                    // they have to be set before the query is opened.
                    q.setMacro(QStringLiteral("SCH"), condition);
                    q.setMacro(QStringLiteral("M"), QStringLiteral("0=0"));
                    q.open();
                    QList<int> rows(q.recordCount());
                    // The query has no view with an order of its own, so its rows are taken as
                    // read: three records give 0, 1, 2.
                    for (int i = 0; i < rows.size(); ++i)
                        rows[i] = i;
                    addStandard(data, true, false);
                    reportrules::DatasetTable(data, QStringLiteral("A"), q, rows);
                });
}

void MainReports::aListTranzactExecute()
{
    // Taken before the workbook runs, unlike in the other journal reports, because the row count
    // is also the progress maximum. The lambda copies the list, so the count and the rows written
    // belong together.
    const QList<int> rows = journalRows();
    const QString path = workbook::templatePath(QStringLiteral("Журнал"));
    runWorkbook(tx::joinLines(tx::lg_WarnComplRepExcel(), tx::lg_WarnRepExcel()), path,
                {{QStringLiteral("SourceRange"), QStringLiteral("A")},
                 {QStringLiteral("Pivot_SourceRange"), QStringLiteral("A")}},
                int(rows.size()), [this, rows](report::ReportData &data, std::function<void(int)> progress) {
                    addStandard(data, false, true);
                    reportrules::TransactionLogTable(data, QStringLiteral("A"), *m_dm.Query1, rows,
                                                     m_dm.database(), m_main.context().view.accountFilterId,
                                                     m_dm.WorkCurrencyRate, progress, journalRateRule(),
                                                     &m_dm);
                });
}

void MainReports::aPrintExecute()
{
    printShortReport(journalRows());
}

// Asks for the kind of report, checks that its template exists, then fills the parameters and
// opens the preview. Leaving the dialog or lacking the template ends it before any journal data is
// read. The row numbers must stay valid while the preview is open, since pages may read their rows
// only when painted.
void MainReports::printShortReport(const QList<int> &rows)
{
    TSaveCursor busy;
    TfmSelectReport dialog(&m_main);
    const int result = selectReportRunner ? selectReportRunner(dialog) : dialog.exec();
    if (result != QDialog::Accepted)
        return;
    // The second entry of the dialog, index 1, means deal rates. The flag picks the template and
    // also the way the sums are worked out, so the two must stay in step.
    const bool dealRates = dialog.itemIndex() == 1;
    const QString path = reportrules::DocumentTemplatePath(
        AppPaths::home(), dealRates ? tx::lg_TemplateQRepFile2() : tx::lg_TemplateQRepFile1());
    if (!QFileInfo::exists(path)) {
        msg::error(workbook::missingTemplateMessage(path));
        return;
    }
    try {
        // Shared ownership, because the page source built from this data may need it for as long
        // as the preview paints pages.
        auto data = std::make_shared<report::ReportData>();
        reportrules::SetStandardDefaults(*data);
        addStandard(*data, false, false);
        data->setParameter(QStringLiteral("Заголовок"), m_main.windowTitle());
        data->setParameter(QStringLiteral("Сумма_Валюта"),
                           m_main.filterStrip()->ComboBoxValuta2->currentText());
        data->setParameter(QStringLiteral("Рабочий курс"), m_dm.WorkCurrencyRate);
        report::PageSetup setup;
        setup.documentName = QStringLiteral("Краткий отчет");
        report::DocumentPrinter(shortReportPages(report::readDocumentTemplate(path), data, rows, dealRates),
                                setup)
            .preview(&m_main, m_main.previewRunner);
    } catch (const report::ReportError &error) {
        msg::error(error.message());
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
    }
}

// Chooses between two ways to make the pages. A template that splitTableTemplate can divide is
// paged from the band, reading rows on demand; for any other the whole table is loaded and one
// text document laid out. The totals are set before either, so both show the same sums.
std::shared_ptr<report::PageSource>
MainReports::shortReportPages(const QString &html, const std::shared_ptr<report::ReportData> &data,
                              const QList<int> &rows, bool dealRates)
{
    const QSet<QString> named = report::documentTemplateFields(html, QStringLiteral("A"));
    // A template of one table band: its rows are read from the journal as
    // the pages that show them are painted; only the totals read them all.
    reportrules::ShortReportTotals(*data, m_dm, rows, dealRates, m_dm.WorkCurrencyRate);
    auto band =
        std::make_shared<reportrules::ShortReportBand>(m_dm, rows, dealRates, m_dm.WorkCurrencyRate, named);
    // The band's fields outside the band read as empty, as with its rows at hand.
    data->addTable(QStringLiteral("A"), band->columns());
    // The columns of A are declared before this call, as the template is split against the data.
    // An empty answer means the template does not fit the band, and the code goes on to the full
    // document.
    if (const auto split = report::splitTableTemplate(html, *data, *band))
        return report::templatePages(*split, band);
    // Now the rows themselves are needed, so table A is filled in full, again limited to the
    // fields the template names.
    reportrules::ShortReportTable(*data, QStringLiteral("A"), m_dm, rows, dealRates, m_dm.WorkCurrencyRate,
                                  named);
    QTextDocument document;
    report::setDocumentHtml(document, report::fillDocumentTemplate(html, *data));
    return std::make_shared<report::TextDocumentPages>(document);
}

// Saves the projects grid when its tab is in front and its hook yields a grid, otherwise the
// journal grid, whichever tab is active. The columns are those visible in that view.
void MainReports::aGridToExcelExecute()
{
    QString path = htmlFileChooser
                       ? htmlFileChooser()
                       : QFileDialog::getSaveFileName(&m_main, QString(), QStringLiteral("document"),
                                                      QStringLiteral("Файлы  (*.html)"));
    if (path.isEmpty())
        return;
    // Appends the suffix unless it is already there in some letter case: "a.HTML" stays, "a"
    // becomes "a.html" and "a.htm" becomes "a.htm.html".
    if (QFileInfo(path).suffix().compare(QLatin1String("html"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".html");
    const bool projects = m_main.activeTab() == MainTab::Projects && projectsGrid && projectsGrid();
    QTreeView *view = projects ? projectsGrid() : m_main.journalGrid()->view();
    // The projects grid has no receipt lines to hide, and the null pointer makes this guard do
    // nothing. For the journal it must come before the model is read and last until the file is
    // done.
    SplitLinesOff linesOff(projects ? nullptr : m_main.journalGrid());
    const ui::DatasetModel *source = qobject_cast<const ui::DatasetModel *>(
        projects && projectsProxy ? projectsProxy()->sourceModel() : m_main.journalGrid()->model());
    const ui::GroupingProxyModel *proxy =
        projects ? (projectsProxy ? projectsProxy() : nullptr) : m_main.journalGrid()->proxy();
    try {
        safefile::SafeFile file(path);
        if (const QAbstractItemModel *model = view->model())
            writeGridHtmlShowingProgress(file, *model, report::visibleColumns(*view),
                                         journalMarkCells(source, proxy), journalMarkHeaders(source));
        // Reached only after the whole grid was written, so an exception on the way skips the
        // commit.
        file.commit();
    } catch (const safefile::FileWriteError &error) {
        msg::error(error.message());
    }
}

// The postings tab has its own grid and page setup, so it is dealt with first. In every other case
// the journal grid is printed, even if another page is in front; aPRN_MAINExecute is the one that
// chooses by tab.
void MainReports::aPrintGridExecute()
{
    if (m_main.activeTab() == MainTab::Postings && m_main.postingsTab()) {
        printPostings();
        return;
    }
    JournalGrid *journal = m_main.journalGrid();
    report::previewGrid(*journal->view(), QStringLiteral("Печать: ") + shortToday(),
                        QStringLiteral("Сводная таблица"), &m_main,
                        journalMarkCells(journal->model(), journal->proxy()),
                        journalMarkHeaders(journal->model()), m_main.previewRunner);
}

void MainReports::printPostings()
{
    const QTableView *grid = m_main.postingsTab()->cxGridPrv;
    report::previewTable(*grid, QStringLiteral("Печать: ") + shortToday(),
                         report::gridPageSetup(QStringLiteral("Журнал проводок"),
                                               int(report::visibleColumns(*grid->horizontalHeader()).size())),
                         &m_main, {}, {}, m_main.previewRunner);
}

void MainReports::attachPrints()
{
    // The budget's positions, the credit calculator's schedule and the
    // postings grid print as the grids they are.
    // Their previews run like the window's own while the window lives.
    const auto previewRunner = [main = QPointer<TfmMain>(&m_main)] {
        // The hooks below are static and can be called after the window has gone. The QPointer is
        // null by then, and an empty runner is returned. The runner is fetched at each print, so
        // one set on the window later is still used.
        return main ? main->previewRunner : report::DocumentPrinter::PreviewRunner();
    };
    // Being static, the hook serves every budget window, and a later assignment replaces it. It
    // captures only the runner lookup and not this object, so it does not depend on the object's
    // lifetime.
    TfmBudjet::PrintHook = [previewRunner](QTreeView *view, const QString &title) {
        report::PageSetup setup = report::gridPageSetup(QStringLiteral("Печать бюджета"),
                                                        int(report::visibleColumns(*view).size()));
        setup.previewCaption = QStringLiteral("Бюджет - предпросмотр");
        report::previewGrid(*view, title, setup, view->window(), {}, {}, previewRunner());
    };
    TfmCreditCalc::PrintHook = [previewRunner](TfmCreditCalc &calculator) {
        report::PageSetup setup = report::gridPageSetup(QStringLiteral("Кредитный калькулятор"), 0);
        setup.footerTime = true;
        setup.pageFormat = QStringLiteral("Стр. %1 из %2");
        report::previewTable(*calculator.cxGrid1, credit::printTitle(QDate::currentDate()), setup,
                             &calculator, {}, {}, previewRunner());
    };
    if (PostingsTab *postings = m_main.postingsTab()) {
        postings->aPrintGrid->setEnabled(true);
        // With this object as the context, Qt drops the connection when it is destroyed, so the
        // action cannot call into a dead object.
        connect(postings->aPrintGrid, &QAction::triggered, this, [this] { printPostings(); });
    }
}

// Sends the general print command to the page in front. The charts and projects pages plug in
// their own functions, and an empty one means that nothing is printed.
void MainReports::aPRN_MAINExecute()
{
    auto run = [](const std::function<void()> &command) {
        if (command)
            command();
    };
    switch (m_main.activeTab()) {
    case MainTab::Budget:
        break; // the budget page routes this command to its own print
    case MainTab::Charts:
        run(chartsPrint);
        break;
    case MainTab::Projects:
        run(projectsPrint);
        break;
    case MainTab::Income:
    case MainTab::Expense:
    case MainTab::Summary:
        aPrintGridExecute();
        break;
    case MainTab::Planning: {
        MainPlanner &planner = m_main.planner();
        // The planning tab has two kinds of page. The classic one shows the journal grid and
        // prints as such; for the others the planner's own print action is triggered, so its
        // handler stays the single way to print them.
        if (planner.cxPageControlPlan->currentWidget() == planner.cxTabSheetClassicPlan)
            aPrintGridExecute();
        else
            planner.aPlannerPrint->trigger();
        break;
    }
    default:
        break; // the postings tab and the rest have no print of their own here
    }
}
