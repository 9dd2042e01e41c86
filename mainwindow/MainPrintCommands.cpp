/*
 * Connects the print and report commands of the main window, and the print requests of four other
 * windows, to the reports. The constructor wires the actions and fills static hooks in those
 * windows that lead back into this object; the destructor clears them. Receipt and invoice go
 * through workbook::run, whose callback fills the report data from the focused journal row or, for
 * the editor, from Table1. The account, day and client reports take their period from the main
 * window's view.
 */
#include "MainPrintCommands.h"

#include "CommandBoundary.h"
#include "DataModule.h"
#include "EditNOpUnit.h"
#include "GridPrinter.h"
#include "JournalGrid.h"
#include "Languageconst.h"
#include "Main.h"
#include "MainActions.h"
#include "MainFilterRules.h"
#include "MainFilterStrip.h"
#include "NOpClientUnit.h"
#include "NOpUnit.h"
#include "ReceiptReportRules.h"
#include "Servis.h"
#include "ShetaUnit.h"
#include "Table.h"
#include "WorkbookReport.h"
#include "uPrintForm.h"
#include "uRepAcc.h"
#include "uRepDays.h"

#include <QComboBox>
#include <QDateEdit>
#include <QTreeView>

// The hooks are static and capture this, so one object at a time can serve them: a second one
// would take them over, and destroying either would clear them for both.
MainPrintCommands::MainPrintCommands(TfmMain &main, TDM &dm) : QObject(&main), m_main(main), m_dm(dm)
{
    MainActions &a = m_main.actions();
    a.wire(QStringLiteral("aSplitToExcel"), [this] { aSplitToExcelExecute(); });
    a.wire(QStringLiteral("aPrintPD4"), [this] { aPrintPD4Execute(); });
    a.wire(QStringLiteral("aRepAccount"), [this] { aRepAccountExecute(); });
    a.wire(QStringLiteral("aRepDays"), [this] { aRepDaysExecute(); });
    a.wire(QStringLiteral("aRepClient"), [this] { aRepClientExecute(); });

    TfmSchet::PrintAccountsHook = [this](QTreeView *tree, const QString &title) {
        RunCommand([&] {
            report::previewGrid(*tree, title, QStringLiteral("Счета"), tree->window(), {}, {},
                                m_main.previewRunner);
        });
    };
    TfmSchet::AccountReportHook = [this](QWidget *owner, const QDate &from, const QDate &to) {
        runAccountReport(owner, from, to);
    };
    TfmNOp::PrintArticlesHook = [this] {
        RunCommand([this] {
            TfmPrintForm form(m_dm, &m_main);
            // Passed on before the print call so that the form previews through the main window's
            // runner. The form is local and is gone when the command returns.
            form.previewRunner = m_main.previewRunner;
            form.show();
            form.ArticlePrintClick();
        });
    };
    TfmNOpClient::PrintClientsHook = [this] {
        RunCommand([this] {
            TfmPrintForm form(m_dm, &m_main);
            form.previewRunner = m_main.previewRunner;
            form.show();
            form.ClientPrintClick();
        });
    };
    // The argument true takes the receipt from the record in the editor, not from the focused
    // journal row.
    TfmEditNOp::PrintReceiptHook = [this](QWidget *) { RunCommand([this] { aSplitToExcelExecute(true); }); };
}

MainPrintCommands::~MainPrintCommands()
{
    // The stored lambdas hold this object's address, so they must not outlive it: the windows
    // could call them after it is gone.
    TfmSchet::PrintAccountsHook = nullptr;
    TfmSchet::AccountReportHook = nullptr;
    TfmNOp::PrintArticlesHook = nullptr;
    TfmNOpClient::PrintClientsHook = nullptr;
    TfmEditNOp::PrintReceiptHook = nullptr;
}

// Gives the operation ID of the focused journal row, or 0 when no operation is focused, the query
// is closed or the row lies beyond its records. journalRow receives the row number even then, so
// callers may use it only with a positive ID.
qint64 MainPrintCommands::focusedOperation(int *journalRow) const
{
    const int row = m_main.journalGrid()->focusedOperationRow();
    if (journalRow)
        *journalRow = row;
    if (row < 0 || !m_dm.Query1->isActive() || row >= m_dm.Query1->recordCount())
        return 0;
    return m_dm.Query1->valueAt(row, m_dm.Query1->fieldByName(QStringLiteral("ID_NOP_M")).index())
        .toLongLong();
}

void MainPrintCommands::aSplitToExcelExecute(bool fromEditor)
{
    db::Table &operation = *m_dm.Table1;
    int row = -1;
    // For the editor the row stays -1 and is not used. An empty ID field reads as 0 and ends the
    // command below, since the receipt lines are looked up by this ID.
    const qint64 id = fromEditor ? operation.fieldByName(QStringLiteral("ID_NOP_M")).value().toLongLong()
                                 : focusedOperation(&row);
    if (id <= 0)
        return;
    // Lines being typed belong to the printed receipt. The operation itself
    // is printed as the editor shows it and is not saved here: the editor's
    // Cancel must still be able to drop what was typed.
    if (m_dm.tSplit->isEditing())
        m_dm.tSplit->post();
    if (!fromEditor && operation.isEditing())
        operation.post();
    workbook::run(tx::lg_aToExcelRepExecute(), workbook::templatePath(tx::lg_SplitReport()),
                  {{QStringLiteral("SourceRange"), QStringLiteral("Pay")},
                   {QStringLiteral("DetailSource"), QStringLiteral("Split")}},
                  [&](report::ReportData &data) {
                      data.setParameter(QStringLiteral("Title1"),
                                        receiptrules::ReceiptTitle(CurrentFamilyName, QDate::currentDate()));
                      if (fromEditor)
                          receiptrules::RecordTable(data, QStringLiteral("Pay"), operation);
                      else
                          receiptrules::RecordTable(data, QStringLiteral("Pay"), *m_dm.Query1, row);
                      receiptrules::ReceiptLinesTable(data, QStringLiteral("Split"), m_dm.database(), id);
                      // Ties the lines to their operation by its ID. Pay and Split have to match
                      // the source names given to workbook::run above.
                      data.linkDetail(QStringLiteral("Split"), QStringLiteral("Pay"),
                                      QStringLiteral("ID_NOP_M"), QStringLiteral("Id_NOP_M"));
                      return true;
                  });
}

void MainPrintCommands::aPrintPD4Execute()
{
    int row = -1;
    const qint64 id = focusedOperation(&row);
    if (id < 1)
        return;
    db::Dataset &journal = *m_dm.Query1;
    // The row is valid in here, because focusedOperation has returned a positive ID for it.
    const auto value = [&](const char *field) {
        return journal.valueAt(row, journal.fieldByName(QString::fromLatin1(field)).index());
    };
    const qint64 client = value("CLIENT").toLongLong();
    // The invoice always speaks roubles and kopecks and prints the amount in
    // the operation's own currency: the PD-4 form is a rouble form.
    const double amount = value("IN").toDouble() + value("OUT").toDouble();
    workbook::run(tx::lg_aToExcelRepExecute(), workbook::templatePath(tx::lg_PD4Report()),
                  {{QStringLiteral("SourceRange"), QStringLiteral("Client")}}, [&](report::ReportData &data) {
                      const report::ReportTable &payee =
                          receiptrules::ClientTable(data, QStringLiteral("Client"), m_dm.database(), client);
                      // The BankText parameter below reads row 0 of the payee table, so without a
                      // client record the filling stops here with false.
                      if (payee.rowCount() < 1)
                          return false;
                      data.setParameter(QStringLiteral("Payer"), CurrentFamilyName);
                      data.setParameter(QStringLiteral("Summ"), receiptrules::SumText(amount));
                      data.setParameter(
                          QStringLiteral("BankText"),
                          receiptrules::BankText(payee.value(0, QStringLiteral("INNBANK")).toString(),
                                                 payee.value(0, QStringLiteral("BIK")).toString(),
                                                 payee.value(0, QStringLiteral("MFO")).toString()));
                      return true;
                  });
}

// Shared by the main window's command and the accounts window. A set accountReportRunner takes the
// place of the modal exec; the window is local, so the runner must have finished with it when it
// returns.
void MainPrintCommands::runAccountReport(QWidget *owner, const QDate &from, const QDate &to)
{
    RunCommand([&] {
        // A caller without a window of its own may pass null; the main window is then the parent.
        TfmRepAcc window(m_dm, owner ? owner : &m_main);
        window.DateEdit1->setDate(from);
        window.DateEdit2->setDate(to);
        if (accountReportRunner)
            accountReportRunner(window);
        else
            window.exec();
    });
    m_main.repaint();
}

void MainPrintCommands::aRepAccountExecute()
{
    runAccountReport(&m_main, m_main.view().DateEdit1, m_main.view().DateEdit2);
}

namespace {

// Built anew for each report, so it follows the view as it stands at that moment. Account and
// client filters are widened to whole subtrees, which brings in the entries below a chosen group.
// A filter ID of 0 or less leaves its list as Context creates it.
TfmRepDays::Context reportContext(TfmMain &main, TDM &dm, bool clients)
{
    const ViewContext &view = main.view();
    TfmRepDays::Context context;
    context.scope.start = view.DateEdit1;
    context.scope.end = view.DateEdit2;
    context.scope.workRate = dm.WorkCurrencyRate;
    if (view.accountFilterId > 0)
        context.scope.accounts =
            mainrules::SubtreeIds(dm.database(), mainrules::TreeKind::Account, view.accountFilterId);
    // The days report passes false here, so a client filter set in the view does not narrow it.
    if (clients && view.filterClientId > 0)
        context.scope.clients =
            mainrules::SubtreeIds(dm.database(), mainrules::TreeKind::Client, view.filterClientId);
    // The amounts are in the working currency: the title names that one.
    context.currencyText = main.filterStrip()->ComboBoxValuta2->currentText();
    return context;
}

} // namespace

void MainPrintCommands::aRepDaysExecute()
{
    // The report object is a temporary that lives until the end of this statement, so the run has
    // to be complete when RunDaysReport returns.
    TfmRepDays(m_dm.database()).RunDaysReport(reportContext(m_main, m_dm, false));
}

void MainPrintCommands::aRepClientExecute()
{
    TfmRepDays(m_dm.database()).RunClientReport(reportContext(m_main, m_dm, true));
}
