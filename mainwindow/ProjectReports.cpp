/*
 * Binds the print and export commands of the projects tab to the report layer. The constructor
 * switches on actions that ProjectDeals owns, adds one of its own, gives MainReports the tab's
 * grid, proxy and print command, and installs the receipt dialog's static print hook, which the
 * destructor takes back. The grid preview and the short report take their rows through the tab's
 * deals proxy, the workbook takes statistics rows from ProjectDeals, and the receipt document is
 * filled from the current row of tblReceipt. The main window must already have its ProjectDeals
 * and ProjectsTab when this object is built, because both are dereferenced at once.
 */
#include "ProjectReports.h"

#include "AppPaths.h"
#include "DataModule.h"
#include "Dataset.h"
#include "DatasetModel.h"
#include "DocumentPrinter.h"
#include "DocumentTemplate.h"
#include "Field.h"
#include "GridPrinter.h"
#include "GroupingProxyModel.h"
#include "Languageconst.h"
#include "Main.h"
#include "MainReports.h"
#include "Messages.h"
#include "ProjectDeals.h"
#include "ProjectRules.h"
#include "ProjectsTab.h"
#include "ReportRules.h"
#include "Servis.h"
#include "WorkbookReport.h"
#include "XlsxTemplate.h"
#include "uRaspisks.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QTextDocument>
#include <QTreeView>

#include <memory>

namespace {

// The receipt dialog's print hook, told apart from another window's by the
// reports that set it.
struct ReceiptPrint {
    // Identifies the installer: the destructor compares this pointer before it clears the hook.
    const ProjectReports *reports;
    void operator()(QWidget *owner) const { reports->printReceipt(owner); }
};

} // namespace

// The main window is the QObject parent and so deletes this object. The three references are only
// borrowed and must stay valid as long as the commands can be triggered.
ProjectReports::ProjectReports(TfmMain &main, TDM &dm, MainReports &reports)
    : QObject(&main), m_main(main), m_dm(dm), m_reports(reports)
{
    ProjectDeals &deals = *m_main.projectDeals();
    ProjectsTab &tab = *m_main.projectsTab();
    // These actions come from ProjectDeals. Besides being enabled, each loses the "not available
    // yet" ending of its tooltip, while the rest of the text stays.
    for (QAction *ready : {deals.aPrintGrid_Prj, deals.aDolgToExcel, deals.aProntDolg}) {
        ready->setEnabled(true);
        ready->setToolTip(ready->toolTip().remove(QStringLiteral(" (пока недоступно)")));
    }
    connect(deals.aPrintGrid_Prj, &QAction::triggered, this, [this] { aPrintGrid_PrjExecute(); });
    connect(deals.aProntDolg, &QAction::triggered, this, [this] { aProntDolgExecute(); });
    connect(deals.aDolgToExcel, &QAction::triggered, this, [this] { aDolgToExcelExecute(); });

    // "Сохранить в HTML" of the deals menu's "Печать" exports the deals list.
    aGridToExcelDolg =
        new QAction(QIcon::fromTheme(QStringLiteral("text-html")), QStringLiteral("Сохранить в HTML"), this);
    aGridToExcelDolg->setObjectName(QStringLiteral("aGridToExcelDolg"));
    connect(aGridToExcelDolg, &QAction::triggered, this, [this] { m_reports.aGridToExcelExecute(); });
    // The new item goes second in the first submenu found: a menu of A, B becomes A, HTML, B. With
    // fewer than two items the position is null, and Qt then appends the action.
    if (QMenu *print = deals.pm_GrigDolg->findChild<QMenu *>()) {
        const QList<QAction *> items = print->actions();
        print->insertAction(items.size() > 1 ? items.at(1) : nullptr, aGridToExcelDolg);
    }

    // Capturing the local reference binds to the tab object itself, so these callbacks stay usable
    // after the constructor returns, for as long as the tab lives. They ask for the view and proxy
    // at each call.
    m_reports.projectsGrid = [&tab] { return tab.dealsView(); };
    m_reports.projectsProxy = [&tab] { return tab.dealsProxy(); };
    m_reports.projectsPrint = [this] { aPrintGrid_PrjExecute(); };
    TfmRaspisks::PrintHook = ReceiptPrint{this};
}

ProjectReports::~ProjectReports()
{
    // The hook outlives no window that set it.
    const auto *hook = TfmRaspisks::PrintHook.target<ReceiptPrint>();
    // The target is null when the hook is empty or holds another kind of callable. The pointer
    // test keeps a hook that a later ProjectReports has installed in place of this one.
    if (hook && hook->reports == this)
        TfmRaspisks::PrintHook = nullptr;
}

void ProjectReports::aPrintGrid_PrjExecute()
{
    ProjectsTab &tab = *m_main.projectsTab();
    if (!m_dm.isConnected() || !m_dm.tblDolg->isActive() || m_dm.tblDolg->isEmpty())
        return;
    // The title names the project on the current row of tblDolg, which is why an empty table has
    // returned above.
    const QString title = m_dm.tblDolg->fieldByName(QStringLiteral("Dolg_Text_Thema")).asString() +
                          NameBetween(QStringLiteral(": ["), CurrentFamilyName, QStringLiteral("] "));
    // A4 portrait, the grid's columns fitted to the page width.
    report::PageSetup setup;
    setup.documentName = QStringLiteral("Проект");
    const auto *source = qobject_cast<const ui::DatasetModel *>(tab.dealsProxy()->sourceModel());
    report::previewGrid(*tab.dealsView(), title, setup, &m_main,
                        MainReports::journalMarkCells(source, tab.dealsProxy()),
                        MainReports::journalMarkHeaders(source), m_main.previewRunner);
}

void ProjectReports::aProntDolgExecute()
{
    // The deals are the journal's rows of the clicked subtree, in the order
    // the deals list shows them.
    m_reports.printShortReport(reportrules::RowsInViewOrder(*m_main.projectsTab()->dealsProxy()));
}

void ProjectReports::aDolgToExcelExecute()
{
    if (!m_dm.isConnected() || !m_dm.tblDolg->isActive() || m_dm.tblDolg->isEmpty())
        return;
    ProjectsTab &tab = *m_main.projectsTab();
    // completeBaseName drops the folder and only the last extension: "a.b.xls" gives "a.b".
    const QString path = workbook::templatePath(QFileInfo(tx::lg_TemplateExcetRepFile1()).completeBaseName());
    // Two callbacks share this list: the last one collects the rows and the fill callback writes
    // them out. Shared ownership keeps it alive for as long as either callback is held. The
    // collecting callback has to run first, or the table is filled from an empty list.
    auto rows = std::make_shared<QList<projectrules::StatisticsRow>>();
    m_reports.runWorkbook(
        tx::joinLines(tx::lg_WarnProjectRepExcel(), tx::lg_WarnRepExcel()), path,
        {{QStringLiteral("SourceRange"), QStringLiteral("boxDetail")}}, -1,
        [this, rows, &tab](report::ReportData &data, auto) {
            // Read when the report is filled, not when the command starts. The title callback
            // borrows this local by reference, so it must not be kept beyond this call.
            const QString tabCurrency = tab.ComboBoxValuta3->currentText();
            m_reports.addStandardTitled(
                data,
                [&tabCurrency](const reportrules::TitleInput &input) {
                    return reportrules::ProjectStatisticsTitles(input, tabCurrency);
                },
                true);
            reportrules::StatisticsTable(data, QStringLiteral("boxDetail"), *rows);
        },
        [this, rows] {
            *rows = m_main.projectDeals()->statisticsRows();
            // False tells the runner that there is nothing to report, after the user has been
            // warned.
            if (!rows->isEmpty())
                return true;
            msg::warning(tx::lg_ErrRep_NoData());
            return false;
        });
}

QString ProjectReports::receiptTemplatePath()
{
    return reportrules::DocumentTemplatePath(AppPaths::home(), QStringLiteral("Расписка.html"));
}

report::ReportData ProjectReports::receiptData(TDM &dm)
{
    report::ReportData data;
    // Without a connection or an open receipt table the result has no parameters. printReceipt
    // does not treat that as an error and still fills the template with it.
    if (!dm.isConnected() || !dm.tblReceipt->isActive())
        return data;
    db::Table &receipt = *dm.tblReceipt;
    // Every field of the receipt row is a parameter of the document.
    for (int i = 0; i < receipt.fieldCount(); ++i)
        data.setParameter(receipt.field(i).name(), receipt.field(i).value());
    // The amount in words is not a column: it is derived from Summ and the currency text, so
    // tblReceipt must keep both fields under these names.
    data.setParameter(
        QStringLiteral("Сумма_Прописью"),
        projectrules::ReceiptAmountInWords(receipt.fieldByName(QStringLiteral("Summ")).asDouble(),
                                           receipt.fieldByName(QStringLiteral("txt_Currency")).asString()));
    return data;
}

void ProjectReports::printReceipt(QWidget *owner) const
{
    const QString path = receiptTemplatePath();
    // Checked before reading, so that a missing template gets its own message naming the path.
    if (!QFileInfo::exists(path)) {
        msg::error(workbook::missingTemplateMessage(path));
        return;
    }
    try {
        QTextDocument document;
        report::setDocumentHtml(
            document, report::fillDocumentTemplate(report::readDocumentTemplate(path), receiptData(m_dm)));
        report::PageSetup setup;
        setup.documentName = QStringLiteral("Расписка");
        report::DocumentPrinter(document, setup).preview(owner, m_main.previewRunner);
    } catch (const report::ReportError &error) {
        // Report errors carry a ready QString message. Other standard exceptions go through the
        // next handler, which decodes what() as UTF-8, so neither kind leaves the print hook.
        msg::error(error.message());
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
    }
}
