/*
 * Carries out the deal, write-off and receipt commands of the projects tab: it builds the actions,
 * puts them on the tab's bars and menus, and works on the data module's shared tables. A new deal
 * and a write-off take one path: postedProject saves the project and hands over its row,
 * appendDealRow opens and presets an unsaved row in Table1, and editDealRow shows the editor and
 * passes an accepted row to a callback. Editing, duplicating and deleting a deal go to the
 * journal's commands instead. After a deal command afterCommand replays the tree click and resets
 * the enabled states.
 */
#include "ProjectDeals.h"

#include "CommandBoundary.h"
#include "DataModule.h"
#include "EditNOpUnit.h"
#include "GridLayoutFile.h"
#include "JournalCommands.h"
#include "Languageconst.h"
#include "MainFilterRules.h"
#include "Messages.h"
#include "PanelActions.h"
#include "ProjectsTab.h"
#include "Refusal.h"
#include "Servis.h"
#include "TreeDragView.h"
#include "ViewContext.h"
#include "uRaspisks.h"
#include "uSelectOperation.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <cmath>

ProjectDeals::ProjectDeals(TDM &dm, ViewContext &view, ProjectsTab &tab, JournalCommands *journal,
                           QWidget *owner)
    : QObject(owner), m_dm(dm), m_view(view), m_tab(tab), m_journal(journal), m_owner(owner)
{
    // The three dialog steps are stored as callables, and the commands below go through them
    // rather than calling exec() themselves. This one builds a fresh editor for each request and
    // applies the request's settings before showing it.
    runEditor = [this](QWidget *parent, const EditorRequest &request) {
        TfmEditNOp editor(m_dm, parent);
        editor.setWindowTitle(request.caption);
        // A new deal passes its amount along with the article code. The write-off clears
        // presetByCode, because its amount is already in the row.
        if (request.presetByCode)
            editor.PresetArticleByTag(request.articleCode, request.presetAmount);
        else
            editor.SelectArticleByTag(request.articleCode);
        editor.PickArticleOnActivate = request.chooseArticle;
        if (request.currencyRule)
            editor.DBLookupComboBox2Click();
        return editor.exec();
    };
    runChooser = [](TfmSelectOperation &chooser) { return chooser.exec(); };
    runReceipt = [](TfmRaspisks &dialog) { return dialog.exec(); };
    buildCommands();
    connect(&m_tab, &ProjectsTab::clicked, this, [this] { updateCommands(); });
}

void ProjectDeals::buildCommands()
{
    // The order matters: the later steps use the action pointers that makeActions creates, and the
    // list given to the tab copies them.
    makeActions();
    wireActions();
    placeOnBars();
    buildMenus();
    m_tab.projectOnlyCommands = {aNewDolgEvent,    aNewDolgEventDefault, aEditDolgEvent,
                                 aDeleteDolgEvent, aCloseDolgEvent,      aProntDolg};
}

void ProjectDeals::makeActions()
{
    aNewDolgEvent =
        panelAction(this, "aNewDolgEvent", QStringLiteral("Новая сделка"), QString(), "document-new");
    aNewDolgEventDefault =
        panelAction(this, "aNewDolgEventDefault", QStringLiteral("Сделка по проекту (выбор)"),
                    QStringLiteral("Обычная Сделка по проекту\n(выбор типа платежа)"), "list-add");
    aEditDolgEvent =
        panelAction(this, "aEditDolgEvent", QStringLiteral("Изменить сделку"), QString(), "document-edit");
    aDoublePay_for_Dolg = panelAction(this, "aDoublePay_for_Dolg", QStringLiteral("Дублировать"),
                                      QStringLiteral("Дублировать сделку"), "edit-copy");
    aDeleteDolgEvent =
        panelAction(this, "aDeleteDolgEvent", QStringLiteral("Удалить сделку"), QString(), "edit-delete");
    aCloseDolgEvent = panelAction(this, "aCloseDolgEvent", QStringLiteral("Списать проект"),
                                  QStringLiteral("Списать (закрыть) проект "), "archive-insert");
    aPrintGrid_Prj =
        panelAction(this, "aPrintGrid_Prj", QStringLiteral("Печать таблицы"), QString(), "document-print");
    aDolgToExcel = panelAction(this, "aDolgToExcel", QStringLiteral("Статистика по проектам"),
                               QStringLiteral("Статистика по проектам (Excel)"), "x-office-spreadsheet");
    aPrintRaspiska = panelAction(this, "aPrintRaspiska", QStringLiteral("Печать расписки"),
                                 QStringLiteral("Мастер печати расписки"), "document-print-preview");
    aProntDolg =
        panelAction(this, "aProntDolg", QStringLiteral("Краткий отчет"), QString(), "document-preview");
    NSaveGridDef = panelAction(this, "NSaveGridDef", QStringLiteral("Сохранить настройки по умолчанию"));
    DataSetInsert3 =
        panelAction(this, "DataSetInsert3", QStringLiteral("Добавить расписку"), QString(), "list-add");
    // Ctrl+N works only while the focus is in a widget the action was added to, or in one of its
    // children, so the key stays free for other commands of the window.
    DataSetInsert3->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
    DataSetInsert3->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    DataSetDelete3 = panelAction(this, "DataSetDelete3", QStringLiteral("Удалить"), QString(), "edit-delete");
    DataSetPost3 =
        panelAction(this, "DataSetPost3", QStringLiteral("Сохранить изменения"), QString(), "document-save");
    DataSetCancel3 =
        panelAction(this, "DataSetCancel3", QStringLiteral("Отменить изменения"), QString(), "edit-undo");
    // The printed outputs wait for the document engine.
    for (QAction *waiting : {aPrintGrid_Prj, aDolgToExcel, aProntDolg}) {
        // updateCommands leaves these three actions out, so it does not enable them again.
        waiting->setEnabled(false);
        waiting->setToolTip(waiting->toolTip() + QStringLiteral(" (пока недоступно)"));
    }
}

void ProjectDeals::wireActions()
{
    connect(aNewDolgEvent, &QAction::triggered, this, [this] { aNewDolgEventExecute(); });
    connect(aNewDolgEventDefault, &QAction::triggered, this, [this] {
        // The hook is optional; without it the command only refreshes the tab.
        if (insertDeal)
            insertDeal();
        afterCommand();
    });
    connect(aEditDolgEvent, &QAction::triggered, this, [this] { aEditDolgEventExecute(); });
    connect(aDoublePay_for_Dolg, &QAction::triggered, this, [this] { aDoublePay_for_DolgExecute(); });
    connect(aDeleteDolgEvent, &QAction::triggered, this, [this] { aDeleteDolgEventExecute(); });
    connect(aCloseDolgEvent, &QAction::triggered, this, [this] { aCloseDolgEventExecute(); });
    connect(aPrintRaspiska, &QAction::triggered, this, [this] { aPrintRaspiskaExecute(); });
    connect(NSaveGridDef, &QAction::triggered, this, [this] { NSaveGridDefClick(); });
    connect(DataSetInsert3, &QAction::triggered, this, [this] {
        db::Table &receipts = *m_dm.tblReceipt;
        // A receipt needs a current project, so nothing is appended without one. If the new row is
        // still being edited when aPrintRaspiskaExecute reaches the table, that method keeps it
        // instead of opening another.
        if (receipts.isActive() && m_dm.tblDolg->isActive() && !m_dm.tblDolg->isEmpty())
            receipts.append();
        aPrintRaspiskaExecute();
    });
    connect(DataSetDelete3, &QAction::triggered, this, [this] {
        db::Table &receipts = *m_dm.tblReceipt;
        // The question stands last in the condition, so it is not asked when the table is closed
        // or has no row to delete.
        if (receipts.isActive() && !receipts.isEmpty() && msg::confirmed(QStringLiteral("Удалить запись?")))
            receipts.deleteRecord();
    });
    connect(DataSetPost3, &QAction::triggered, this, [this] {
        if (m_dm.tblReceipt->isEditing())
            m_dm.tblReceipt->post();
    });
    connect(DataSetCancel3, &QAction::triggered, this, [this] {
        if (m_dm.tblReceipt->isEditing())
            m_dm.tblReceipt->cancel();
    });
}

// The commands on the tab's bars and the card's button rows.
void ProjectDeals::placeOnBars()
{
    m_tab.eventsBar->addActions({aNewDolgEvent, aNewDolgEventDefault});
    m_tab.eventsBar->addSeparator();
    m_tab.eventsBar->addAction(aCloseDolgEvent);
    m_tab.eventsBar->addSeparator();
    m_tab.eventsBar->addActions({aEditDolgEvent, aDeleteDolgEvent});
    m_tab.eventsBar->addSeparator();
    m_tab.eventsBar->addActions({aPrintGrid_Prj, aDolgToExcel});
    m_tab.receiptsBar->addActions(
        {aPrintRaspiska, DataSetInsert3, DataSetDelete3, DataSetPost3, DataSetCancel3});
    for (QHBoxLayout *row : m_tab.cardButtonRows) {
        // The button needs a parent at once; a row whose layout is not yet on a widget falls back
        // to the page control.
        auto *button = new QToolButton(row->parentWidget() ? row->parentWidget() : m_tab.cxPageControl2);
        // The default action gives the button its text, icon and enabled state, and a click
        // triggers it.
        button->setDefaultAction(aPrintRaspiska);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // The button goes before the row's last item: with three items it takes index 2 and the
        // last one moves to 3. In an empty row the index is -1, which Qt treats as the end.
        row->insertWidget(row->count() - 1, button);
    }
    connect(m_tab.receiptsGrid, &QAbstractItemView::doubleClicked, this, [this] { aPrintRaspiskaExecute(); });
}

// The commands in the tree's menu and the deals grid's menu.
void ProjectDeals::buildMenus()
{
    // The tab's own folder and record actions are reused here, so they must exist before this
    // object is constructed.
    m_tab.DBTree->addActions({panelSeparator(this), m_tab.InsertFolder, m_tab.InsertSubFolder,
                              m_tab.DataSetInsert1, m_tab.DataSetDelete1, panelSeparator(this),
                              m_tab.DataSetEdit1, m_tab.DataSetPost1, m_tab.DataSetCancel1,
                              panelSeparator(this), aNewDolgEvent, aNewDolgEventDefault, panelSeparator(this),
                              aCloseDolgEvent, panelSeparator(this), aDolgToExcel});

    pm_GrigDolg = new QMenu(m_tab.cxGrid2);
    pm_GrigDolg->setObjectName(QStringLiteral("pm_GrigDolg"));
    pm_GrigDolg->addActions({aNewDolgEvent, aNewDolgEventDefault, aEditDolgEvent, aDoublePay_for_Dolg});
    pm_GrigDolg->addSeparator();
    pm_GrigDolg->addAction(aDeleteDolgEvent);
    pm_GrigDolg->addSeparator();
    pm_GrigDolg->addAction(aCloseDolgEvent);
    QMenu *print =
        pm_GrigDolg->addMenu(QIcon::fromTheme(QStringLiteral("document-print")), QStringLiteral("Печать"));
    print->setToolTip(QStringLiteral("Печать отчета по платежам"));
    print->addActions({aPrintGrid_Prj, aProntDolg, aPrintRaspiska, aDolgToExcel});
    pm_GrigDolg->addSeparator();
    pm_GrigDolg->addAction(NSaveGridDef);
    // The custom policy turns a menu request into a signal, which lets the enabled states be
    // refreshed just before the menu opens.
    m_tab.cxGrid2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tab.cxGrid2, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        updateCommands();
        // For a scrolling view the position is in viewport coordinates, so it is mapped from the
        // viewport and not from the grid.
        pm_GrigDolg->exec(m_tab.cxGrid2->viewport()->mapToGlobal(at));
    });
    connect(m_tab.cxGrid2, &QAbstractItemView::doubleClicked, this, [this] { aEditDolgEventExecute(); });
}

bool ProjectDeals::projectReady() const
{
    // Table1 is part of the test because new deal rows are appended there. An open project list
    // alone is enough for updateCommands, but not for creating a row.
    return m_dm.isConnected() && m_dm.tblDolg->isActive() && !m_dm.tblDolg->isEmpty() &&
           m_dm.Table1->isActive();
}

void ProjectDeals::updateCommands()
{
    // Creating and closing depend on the project list. Changing a deal depends on Query1, so a
    // project without deals still allows a new one while edit, delete and duplicate are disabled.
    const bool projects = m_dm.isConnected() && m_dm.tblDolg->isActive() && !m_dm.tblDolg->isEmpty();
    const bool deals = m_dm.isConnected() && m_dm.Query1->isActive() && !m_dm.Query1->isEmpty();
    for (QAction *action : {aNewDolgEvent, aNewDolgEventDefault, aCloseDolgEvent})
        action->setEnabled(projects);
    for (QAction *action : {aEditDolgEvent, aDeleteDolgEvent, aDoublePay_for_Dolg})
        action->setEnabled(deals);
}

void ProjectDeals::afterCommand()
{
    m_owner->repaint();
    // A hook that is not set counts as an active tab. With the hook set, the tree click is
    // replayed only while the tab is in front.
    if (!m_tab.isActiveTab || m_tab.isActiveTab())
        m_tab.TreeClick();
    // This comes last, so the states are taken from the datasets as the tree click left them.
    updateCommands();
}

// ---------------------------------------------------------------- deal rows

db::Table *ProjectDeals::postedProject()
{
    if (!projectReady())
        return nullptr;
    {
        TSaveCursor busy;
        // Pending project edits are posted first, so the new deal refers to a saved project. A
        // null result from this method means that the command must stop.
        m_tab.DataSetPost1Execute();
    }
    db::Table &project = *m_dm.tblDolg;
    // A deal belongs to a project, never to a group of them.
    if (project.fieldByName(QStringLiteral("ISFOLDER")).asString() == QLatin1String("F"))
        return nullptr;
    // This is the shared table and not a copy: a later read gives whatever row is current then.
    // Callers therefore take the values they need before the editor opens.
    return &project;
}

bool ProjectDeals::appendDealRow(const std::function<void(db::Table &row)> &preset)
{
    // On true the row is left unsaved in edit state, and the caller must go on to editDealRow. On
    // false the error has been shown and the row cancelled.
    db::Table &row = *m_dm.Table1;
    try {
        TSaveCursor busy;
        row.append();
        preset(row);
        return true;
    } catch (const std::exception &error) {
        // The append itself may have failed, in which case there is no open row to cancel.
        if (row.isEditing())
            row.cancel();
        msg::error(QString::fromUtf8(error.what()));
        return false;
    }
}

void ProjectDeals::editDealRow(const EditorRequest &request,
                               const std::function<void(db::Table &row)> &accepted)
{
    db::Table &row = *m_dm.Table1;
    RunCommand(
        [&] {
            // The callback runs inside the same RunCommand as the editor, so an error while saving
            // is handled like an error in the dialog.
            const int result = runEditor(m_owner, request);
            m_owner->repaint();
            if (result == QDialog::Accepted)
                accepted(row);
        },
        EngineText);
    // This covers a cancelled editor as well as an accepted one whose callback left the row open,
    // so no half-filled row stays in the shared table.
    if (row.isEditing())
        row.cancel();
}

// ---------------------------------------------------------------- new deal

void ProjectDeals::aNewDolgEventExecute()
{
    db::Table *posted = postedProject();
    if (!posted)
        return;
    db::Table &project = *posted;
    const auto field = [&](const char *name) -> db::Field & {
        return project.fieldByName(QString::fromLatin1(name));
    };
    const int projectId = field("Id_Dolg").asInt();
    const int type = field("Dolg_Type").asInt();
    // A project without a currency falls back to currency 1, for the rate as well as for the new
    // row.
    const int currency = field("Dolg_id_Currency").asInt() > 0 ? field("Dolg_id_Currency").asInt() : 1;
    const double rate = m_dm.GetRateOnDate(currency, QDate::currentDate());

    TfmSelectOperation chooser(m_owner);
    // Type 0 is shown as a debt and type 1 as business; another type keeps the chooser's own
    // default text.
    chooser.DealKind = type == 0 ? tx::lg_iDolg() : type == 1 ? tx::lg_iBusines() : chooser.DealKind;
    chooser.DebtSum = field("fSys1").asDouble();
    // The sum is divided by today's rate and loses its sign: a SUM_Value of -1500 at a rate of 75
    // gives -20, shown as 20.
    chooser.DebtRest = std::abs(RoundDigits(field("SUM_Value").asDouble() / rate, 3));
    chooser.InterestRate = field("Tag1").asDouble();
    // The interest due is only the starting amount. PresetAmount is read back after the chooser
    // closes, so a change made there reaches the editor.
    chooser.PresetAmount = m_tab.InterestDue;
    chooser.CurrencyCode = field("txtCurrency").asString();
    // No row is appended until the chooser is accepted, so cancelling here leaves nothing to undo.
    if (runChooser(chooser) == QDialog::Accepted) {
        const bool preset = appendDealRow([&](db::Table &row) {
            projectrules::DealPreset preset;
            preset.project = projectId;
            preset.projectAccount = int(field("fSys2").asDouble());
            preset.projectCurrency = currency;
            preset.projectRate = rate;
            preset.filterAccount = m_view.filterAccountId;
            preset.filterCurrency = m_view.filterCurrencyId;
            preset.code = chooser.OperationCode;
            preset.interest = chooser.interestResult();
            projectrules::ApplyDealPreset(m_dm, row, preset);
            // Set only after the preset has succeeded, so a failure in ApplyDealPreset does not
            // leave the project number behind. It must hold while the editor is open and is
            // cleared afterwards.
            m_dm.PresetProjectForEditor = projectId;
        });
        if (!preset) {
            afterCommand();
            return;
        }
        EditorRequest request;
        request.caption = tx::lg_RecAdd();
        request.articleCode = chooser.OperationCode;
        request.presetAmount = chooser.PresetAmount;
        // The user is asked for an article when the editor opens only for an ordinary payment;
        // other operations already determine it by their code.
        request.chooseArticle = chooser.OperationCode == selectop::OrdinaryPayment;
        editDealRow(request, [this](db::Table &row) {
            TSaveCursor busy;
            // The editor may have posted the row itself. Posting comes before the ID is read, so
            // the journal is moved to the saved record.
            if (row.isEditing())
                row.post();
            if (locateJournalRecord)
                locateJournalRecord(row.fieldByName(QStringLiteral("ID_NOP_M")).asInt());
            if (recalcAccountInfo)
                recalcAccountInfo();
        });
        // Cleared after a cancelled editor too, so the next editor does not inherit this project.
        m_dm.PresetProjectForEditor = 0;
    }
    afterCommand();
}

// ---------------------------------------------------------------- journal's commands

void ProjectDeals::aEditDolgEventExecute()
{
    // The journal may be null; edit, duplicate and delete then do no more than refresh the tab.
    if (m_journal)
        m_journal->EditExecute(m_owner);
    afterCommand();
}

void ProjectDeals::aDoublePay_for_DolgExecute()
{
    if (m_journal)
        m_journal->DoubleRecExecute(m_owner);
    afterCommand();
}

void ProjectDeals::aDeleteDolgEventExecute()
{
    if (m_journal)
        m_journal->DeleteExecute();
    afterCommand();
}

// ---------------------------------------------------------------- write-off and close

void ProjectDeals::aCloseDolgEventExecute()
{
    TSaveCursor busy;
    db::Table *posted = postedProject();
    if (!posted)
        return;
    db::Table &project = *posted;
    const auto field = [&](const char *name) -> db::Field & {
        return project.fieldByName(QString::fromLatin1(name));
    };
    // The name is read now because the closing question is asked only after the editor, when the
    // table may have moved on.
    const QString name = field("Dolg_Text_Thema").asString();
    const projectrules::WriteOff off =
        projectrules::WriteOffFor(field("Dolg_Type").asInt(), field("SUM_Value").asDouble(),
                                  field("Dolg_id_Currency").asInt(), field("rate_currency").asDouble());
    const bool preset = appendDealRow([&](db::Table &row) {
        // The account is preset only when the view is filtered by one; otherwise the field is left
        // as the append made it.
        if (m_view.filterAccountId > 0)
            row.setValue(QStringLiteral("Schet"), m_view.filterAccountId);
        row.setValue(QStringLiteral("SysTag1"), field("Id_Dolg").asInt());
        row.setValue(QStringLiteral("Valuta"), off.currency);
        row.setValue(QStringLiteral("Curs"), off.rate);
        // Only a positive amount is written: with out at 500 and in at 0 the row gets OUT, and IN
        // is not touched.
        if (off.out > 0)
            row.setValue(QStringLiteral("OUT"), off.out);
        if (off.in > 0)
            row.setValue(QStringLiteral("IN"), off.in);
    });
    if (!preset)
        return;
    EditorRequest request;
    request.caption = tx::lg_NewRec();
    request.articleCode = off.articleCode;
    // With both flags off, runEditor selects the article by code, passes no amount and skips the
    // currency click. The amount, currency and rate were already put in the row above.
    request.presetByCode = false;
    request.currencyRule = false;
    editDealRow(request, [&](db::Table &) {
        // Both writes go together: the write-off never stands without
        // the project's new state, nor the state without the write-off.
        const bool closeNow =
            msg::ask(tx::wrn_txt(), msg::PromptIcon::Warning,
                     QStringLiteral(" Закрыть проект [") + name + QStringLiteral("]?"),
                     msg::PromptButton::Yes | msg::PromptButton::No) == msg::PromptButton::Yes;
        // The commit is called after either answer: No keeps the write-off and passes closeNow as
        // false. Only cancelling the editor skips it.
        projectrules::CommitProjectClose(m_dm, closeNow);
        if (recalcAccountInfo)
            recalcAccountInfo();
    });
    // Reached whether the editor was accepted or cancelled, so the project row is not left in edit
    // state when the tab reloads.
    if (project.isEditing())
        project.cancel();
    afterCommand();
}

// ---------------------------------------------------------------- receipts

void ProjectDeals::aPrintRaspiskaExecute()
{
    // projectReady is not used here because a receipt does not need the deals table to be open.
    if (!m_dm.isConnected() || !m_dm.tblDolg->isActive() || m_dm.tblDolg->isEmpty())
        return;
    TSaveCursor busy;
    m_tab.DataSetPost1Execute();
    // Checked after posting, since a new project may get its number only then. Without a positive
    // one the receipt has nothing to belong to.
    if (m_dm.tblDolg->fieldByName(QStringLiteral("Id_Dolg")).asInt() <= 0)
        return;
    db::Table &receipts = *m_dm.tblReceipt;
    try {
        // A row already being edited, such as one just added by the insert command, is kept.
        // Otherwise a current receipt with a positive ID is opened for editing, and failing that a
        // new one is appended.
        if (!receipts.isEditing()) {
            if (!receipts.isEmpty() && receipts.fieldByName(QStringLiteral("Id_receipt")).asInt() > 0)
                receipts.edit();
            else
                receipts.append();
        }
        {
            TfmRaspisks dialog(m_dm, m_owner);
            // The dialog's result is not looked at: a row still in edit state afterwards is
            // posted. To drop the changes, the dialog has to end the edit itself.
            runReceipt(dialog);
        }
        m_owner->repaint();
        if (receipts.isEditing())
            receipts.post();
    } catch (const db::SilentAbort &abort) {
        // Unlike the errors handled below, this abort does not cancel the row, so what was entered
        // stays in edit state.
        ui::showIfRefusal(abort);
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
        if (receipts.isEditing())
            receipts.cancel();
    }
}

// ---------------------------------------------------------------- layout and statistics

void ProjectDeals::NSaveGridDefClick()
{
    try {
        m_tab.dealsLayout().save(ProjectsTab::dealsLayoutPath(), ProjectsTab::dealsLayoutSection(), true);
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
        // Leaving here keeps the success message from following an error.
        return;
    }
    msg::info(tx::lg_CompleteSaveTool());
}

QList<projectrules::StatisticsRow> ProjectDeals::statisticsRows() const
{
    const int id = m_tab.focusedProject();
    // With no connection or no focused project the result is an empty list, not an error.
    if (!m_dm.isConnected() || id <= 0)
        return {};
    // The focused entry's whole subtree is taken, so focusing a group gives the statistics of the
    // projects beneath it. The close-view button's state and the currency rate are passed on with
    // the IDs.
    const QList<qint64> ids = mainrules::SubtreeIds(m_dm.database(), mainrules::TreeKind::Project, id);
    return projectrules::StatisticsRows(m_dm.database(), ids, m_tab.btnCloseView->isChecked(),
                                        m_dm.ProjectCurrencyRate);
}
