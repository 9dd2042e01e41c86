// TfmMain: the period, the filters, the view refresh and the account panel.
#include "AccountPanel.h"
#include "AccountPanelRules.h"
#include "DataModule.h"
#include "DataSource.h"
#include "Table.h"
#include "DatabaseFiles.h"
#include "FindPanel.h"
#include "DatasetTreeModel.h"
#include "FormatFloat.h"
#include "Languageconst.h"
#include "Main.h"
#include "PostingsTab.h"

#include "JournalGrid.h"
#include "MainActions.h"
#include "MainFilterStrip.h"
#include "Messages.h"
#include "ProjectsTab.h"
#include "NOpClientUnit.h"
#include "NOpUnit.h"
#include "SQLModule.h"
#include "Servis.h"
#include "ShetaUnit.h"
#include "TreeComboBox.h"
#include "uSelectDolg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

using mainrules::MainTab;

namespace {

// Runs `set` while the widget's signals are blocked; the blocker restores the previous state when
// the function returns. It lets code show a value in a widget without setting off that widget's
// handler. For instance, setDate on DateEdit1 would otherwise emit dateChanged and lead back into
// Date1Change.
template <typename W, typename F> void quietly(W *widget, F &&set)
{
    const QSignalBlocker block(widget);
    set();
}

// Maps the open tab to the value kept in m_refresh.tab. The journal tabs stay distinct here,
// unlike in contextTabOf; a tab without a case of its own becomes Other.
mainrules::JournalTab journalTabOf(MainTab tab)
{
    switch (tab) {
    case MainTab::Income:
        return mainrules::JournalTab::Income;
    case MainTab::Expense:
        return mainrules::JournalTab::Expense;
    case MainTab::Planning:
        return mainrules::JournalTab::Planning;
    case MainTab::Summary:
        return mainrules::JournalTab::Summary;
    default:
        return mainrules::JournalTab::Other;
    }
}

// Maps the same tab for the view context, but more coarsely: Income, Expense and Summary share
// Journal, while Planning keeps its own value. Code that must tell income from expense has to use
// journalTabOf or activeTab instead.
ViewContext::Tab contextTabOf(MainTab tab)
{
    switch (tab) {
    case MainTab::Income:
    case MainTab::Expense:
    case MainTab::Summary:
        return ViewContext::Tab::Journal;
    case MainTab::Planning:
        return ViewContext::Tab::Planning;
    case MainTab::Postings:
        return ViewContext::Tab::Postings;
    case MainTab::Projects:
        return ViewContext::Tab::Projects;
    case MainTab::Charts:
        return ViewContext::Tab::Charts;
    case MainTab::Budget:
        return ViewContext::Tab::Budget;
    default:
        return ViewContext::Tab::Other;
    }
}

// Builds the tree behind one filter lookup. The sources differ in key and text field but share the
// rest: ID_PARENT links a row to its parent, and "F" in ISFOLDER marks a folder, the same mark
// that the account handlers below test for.
ui::DatasetTreeModel *treeModel(db::DataSource *source, const char *key, const char *text, QObject *parent)
{
    auto *model =
        new ui::DatasetTreeModel(source, QString::fromLatin1(key), QStringLiteral("ID_PARENT"), parent);
    model->setColumns({QString::fromLatin1(text)});
    model->setFolderField(QStringLiteral("ISFOLDER"), QStringLiteral("F"));
    return model;
}

} // namespace

// ------------------------------------------------------------------ wiring

void TfmMain::wireFilterStrip()
{
    // Needs the strip, the account panel, the tab control and the grid to exist already.
    // Connections that run on user choice go through the handlers below, which store the choice in
    // m_context and then call FilterChange.
    MainFilterStrip &s = *m_strip;
    s.shList->setModel(treeModel(m_dm.DS_Schet, "ID", "SchetName", &s));
    // Starts without a dataset, because the article list is opened later, in InitFilterBoxes. The
    // model made from this source stays in place while the table behind it is replaced.
    m_articleListSource = new db::DataSource(nullptr, this);
    // The list lives on the data module's connection and goes before it closes.
    QPointer<TfmMain> self(this);
    // The callback is kept by the data module and may run after the window is gone, hence the
    // QPointer test. The source is detached before the table is destroyed, so that the model is
    // not left pointing at a deleted dataset.
    m_dm.datasetReleasers.push_back([self](TDM &) {
        if (self) {
            self->m_articleListSource->setDataset(nullptr);
            self->m_articleList.reset();
        }
    });
    s.nopList->setModel(treeModel(m_articleListSource, "ID_NOP", "DESCR", &s));
    s.prList->setModel(treeModel(m_dm.ds_tblDolg, "Id_Dolg", "Dolg_Text_Thema", &s));
    s.clList->setModel(treeModel(m_dm.DS_NOP_Client, "ID_CLIENT_NOP", "Name", &s));

    connect(s.DateEdit1, &QDateEdit::dateChanged, this, [this] { Date1Change(); });
    connect(s.DateEdit2, &QDateEdit::dateChanged, this, [this] { Date2Change(); });
    // The bound is written to the context before the refresh, because refreshSteps reads it from
    // there to enable or disable the date edit and to build the postings condition.
    connect(s.cbDate1, &QCheckBox::toggled, this, [this](bool on) {
        m_context.view.startBoundOn = on;
        FilterChange(m_strip->cbDate1);
    });
    connect(s.cbDate2, &QCheckBox::toggled, this, [this](bool on) {
        m_context.view.endBoundOn = on;
        FilterChange(m_strip->cbDate2);
    });
    connect(s.CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        m_context.view.reminderOnly = on;
        FilterChange(m_strip->CheckBox1);
    });
    // `activated` is emitted for a choice made by the user, not for setCurrentIndex, so resetting
    // the box from code does not come back here. Choosing the same row again does emit it and
    // recomputes the start date.
    connect(s.cbDays, &QComboBox::activated, this, [this] { cbDaysClick(m_strip->cbDays); });
    connect(s.shList, &ui::TreeComboBox::keyChosen, this, [this](int key) { setAccountFilter(key); });
    connect(s.nopList, &ui::TreeComboBox::keyChosen, this, [this](int key) { setArticleFilter(key); });
    connect(s.prList, &ui::TreeComboBox::keyChosen, this, [this](int key) { setProjectFilter(key); });
    connect(s.clList, &ui::TreeComboBox::keyChosen, this, [this](int key) { setClientFilter(key); });
    connect(s.shSelect, &QToolButton::clicked, this, [this] { shSelectClick(); });
    connect(s.nopSelect, &QToolButton::clicked, this, [this] { nopSelectClick(m_strip->nopSelect); });
    connect(s.prSelect, &QToolButton::clicked, this, [this] { prSelectClick(); });
    connect(s.clSelect, &QToolButton::clicked, this, [this] { clSelectClick(); });
    connect(s.shClear, &QToolButton::clicked, this, [this] { shClearClick(); });
    connect(s.nopClear, &QToolButton::clicked, this, [this] { nopClearClick(); });
    connect(s.prClear, &QToolButton::clicked, this, [this] { prClearClick(); });
    connect(s.clClear, &QToolButton::clicked, this, [this] { clClearClick(); });
    connect(s.ComboBoxValuta2, &QComboBox::activated, this, [this] { ComboBoxValuta2Change(); });
    // Both pressing and releasing arrive here, also when the state is set by setChecked, which is
    // how the panel's close button hides the panel.
    connect(s.btnAcInfo, &QToolButton::toggled, this, [this] { btnAcInfoClick(); });
    // The panel's own close buttons release the buttons that show them.
    connect(m_panel->closeAcInfo, &QToolButton::clicked, this, [this] { m_strip->btnAcInfo->setChecked(false); });
    connect(m_panel->closeCurrInfo, &QToolButton::clicked, this,
            [this] { m_panel->btnCurrInfo->setChecked(false); });
    // The balance box's menu recomputes the balance.
    s.CurrencyEdit1->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *recalc = new QAction(QStringLiteral("Пересчитать остаток"), s.CurrencyEdit1);
    recalc->setObjectName(QStringLiteral("NRecalcBalance"));
    s.CurrencyEdit1->addAction(recalc);
    // Runs the currency box's handler with the currency unchanged: it reads the current position
    // again and recomputes the balance from the database.
    connect(recalc, &QAction::triggered, this, [this] { ComboBoxValuta2Change(); });
    connect(m_panel->CheckBox_CalcTansact, &QCheckBox::toggled, this, [this] { CalcTransactionBalance(); });
    // Changing the tab is handled as a filter change, since the tab decides which grid columns,
    // conditions and controls apply.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { FilterChange(PageControl1); });
    // The grid must have its model by now, because the selection model comes with it. Setting
    // another model on the view later would replace the selection model and drop this connection.
    // The test keeps row moves from querying the database while the figure is out of sight or
    // switched off.
    connect(cxGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (m_panel->isVisible() && m_panel->CheckBox_CalcTansact->isChecked())
            CalcTransactionBalance();
    });
}

// ------------------------------------------------------------------ period

void TfmMain::applyInitialPeriod()
{
    // `today` is read once and passed on, so the whole period is computed from one date even
    // around midnight. No refresh is started here: the context, the date edits and the caption are
    // set, and loading is left to a later FilterChange.
    const QDate today = QDate::currentDate();
    const mainrules::Period first =
        mainrules::initialPeriod(settingsInt(QStringLiteral("P3")), settingsInt(QStringLiteral("P1")), today);
    m_context.setPeriod(first);
    showPeriodInWidgets();
    updateCaption();
}

// Applies an item of the period menu. The quick days box goes back to row 0 first, since a day
// count left there would make cbDaysClick compute the start date again at the next date edit.
void TfmMain::SetPeriod(const mainrules::PeriodItem &item)
{
    quietly(m_strip->cbDays, [&] { m_strip->cbDays->setCurrentIndex(0); });
    m_strip->cbDays->setStyleSheet(QString());
    // The current bounds are passed along with today's date, so an item can be worked out relative
    // to the period on show. The context takes the result before the widgets and the caption,
    // which both read it from there.
    const mainrules::Period period =
        mainrules::periodFor(item, QDate::currentDate(), m_context.view.DateEdit1, m_context.view.DateEdit2);
    m_context.setPeriod(period);
    showPeriodInWidgets();
    updateCaption();
    FileMenu->setTitle(tx::lg_LedgoraName());
    FilterChange(nullptr);
}

// Copies the period from the context to the date edits. The signals are held back because a date
// set here would otherwise count as an edit by the user and start another refresh for each bound.
void TfmMain::showPeriodInWidgets()
{
    quietly(m_strip->DateEdit1, [&] { m_strip->DateEdit1->setDate(m_context.view.DateEdit1); });
    quietly(m_strip->DateEdit2, [&] { m_strip->DateEdit2->setDate(m_context.view.DateEdit2); });
}

void TfmMain::updateCaption()
{
    // The order of the tests matters: the firm table is touched only on an open connection, and
    // its field is read only when there is a record. Otherwise the name held in CurrentFamilyName
    // is shown.
    const QString family =
        m_dm.isConnected() && m_dm.Table_FirmInfo->isActive() && !m_dm.Table_FirmInfo->isEmpty()
            ? m_dm.Table_FirmInfo->fieldByName(QStringLiteral("FamilyName")).asString()
            : CurrentFamilyName;
    setWindowTitle(mainrules::windowCaption(family, QDate::currentDate(), m_context.periodText, m_dm.DataPath,
                                            tx::partner_ImportActive() == QLatin1String("Y")));
    // The caption can be updated while m_files is still null, so the rates caption is skipped
    // then.
    if (m_files)
        m_files->updateRatesCaption();
}

// The edited date goes to the context, then startChanged gets both bounds and may adjust them, so
// the widgets are filled again from the result. The refresh comes at the end, through cbDaysClick.
void TfmMain::Date1Change()
{
    m_context.view.DateEdit1 = m_strip->DateEdit1->date();
    mainrules::startChanged(m_context.view.DateEdit1, m_context.view.DateEdit2);
    showPeriodInWidgets();
    cbDaysClick(m_strip->DateEdit1);
}

// Mirrors Date1Change for the end bound. With a day count chosen, cbDaysClick then moves the start
// as well, since the quick period is counted back from the end date.
void TfmMain::Date2Change()
{
    m_context.view.DateEdit2 = m_strip->DateEdit2->date();
    mainrules::endChanged(m_context.view.DateEdit1, m_context.view.DateEdit2);
    showPeriodInWidgets();
    cbDaysClick(m_strip->DateEdit2);
}

// Serves the quick days box and both date edits. Row 0 or no row (-1) means that no day count is
// chosen: the tint is removed and the dates stay as they are. From row 1 on, the box is tinted and
// the start is derived from the end bound, provided a sender was given. The view is refreshed in
// either case.
void TfmMain::cbDaysClick(QObject *sender)
{
    const int item = m_strip->cbDays->currentIndex();
    if (item <= 0) {
        m_strip->cbDays->setStyleSheet(QString());
    } else {
        m_strip->cbDays->setStyleSheet(QStringLiteral("QComboBox { background: #FFFFE1; }"));
        if (sender) {
            m_context.view.DateEdit1 = mainrules::quickDaysStart(m_context.view.DateEdit2, item);
            showPeriodInWidgets();
        }
    }
    FilterChange(m_strip->cbDays);
}

// Widens the period to the first and last operation of the filtered account. Today stands for both
// bounds when there is no connection, no matching operation or no readable date.
void TfmMain::NAllClick()
{
    TSaveCursor busy;
    const QDate today = QDate::currentDate();
    QDate first = today;
    QDate last = today;
    const int account = m_context.view.filterAccountId;
    if (account >= 0 && m_dm.isConnected()) {
        // With :I = 0 the condition holds for all rows, so without an account filter the dates
        // span all operations. Otherwise the rows of the one account in :SH count.
        db::Statement q(m_dm.database(),
                        QStringLiteral("SELECT MIN(\"DATE_M\"), MAX(\"DATE_M\") FROM \"NOpM\" "
                                       "WHERE :I = 0 OR \"Schet\" = :SH"));
        q.bind(QStringLiteral("I"), m_context.view.accountFilterId);
        q.bind(QStringLiteral("SH"), account);
        // MIN and MAX over no rows still give one row, holding NULLs, so a successful step alone
        // does not prove that dates were found.
        if (q.step() && !q.isNull(0)) {
            // The first ten characters are the yyyy-MM-dd part; a time stored after it would make
            // fromString fail. A text that does not parse gives an invalid date, replaced by today
            // below.
            first = QDate::fromString(q.text(0).left(10), QStringLiteral("yyyy-MM-dd"));
            last = QDate::fromString(q.text(1).left(10), QStringLiteral("yyyy-MM-dd"));
        }
        if (!first.isValid())
            first = today;
        if (!last.isValid())
            last = today;
    }
    m_context.view.DateEdit1 = first;
    m_context.view.DateEdit2 = last;
    showPeriodInWidgets();
    FilterChange(nullptr);
}

// ------------------------------------------------------------------ filters

void TfmMain::setAccountFilter(int id)
{
    // Zero or a negative key means "no account" and takes the same path as the clear button,
    // including its refresh.
    if (id <= 0) {
        shClearClick();
        return;
    }
    const QVariant folder = m_dm.Table_Schet->lookup(QStringLiteral("ID"), id, QStringLiteral("ISFOLDER"));
    const QVariant currency =
        m_dm.Table_Schet->lookup(QStringLiteral("ID"), id, QStringLiteral("ID_Currency"));
    // lookup gives an empty QVariant when the row is not found: such an id counts as an ordinary
    // account with currency 0, and the panel's currency is then left alone.
    const bool isFolder = folder.toString() == QLatin1String("F");
    // The account is stored before the currency is selected, because SelectPanelCurrency
    // recomputes the balance at once and reads the account filter from the context. The other way
    // round, the balance would be that of the previous account.
    m_context.setAccount(id, isFolder, currency.toInt());
    if (!isFolder && currency.toInt() > 0)
        SelectPanelCurrency(currency.toInt());
    FilterChange(m_strip->shList);
}

void TfmMain::setArticleFilter(int id)
{
    if (id <= 0) {
        nopClearClick();
        return;
    }
    // setArticle also takes the data module, unlike the setters for projects and clients, so the
    // module must be usable when a positive id arrives.
    m_context.setArticle(m_dm, id);
    FilterChange(m_strip->nopList);
}

// Passes the key on without a test, zero included; unlike the account and article handlers it has
// no separate path for clearing.
void TfmMain::setProjectFilter(int id)
{
    m_context.setProject(id);
    FilterChange(m_strip->prList);
}

void TfmMain::setClientFilter(int id)
{
    m_context.setClient(id);
    FilterChange(m_strip->clList);
}

// Resets the account in the context and refreshes. The lookup itself is not touched here:
// finalRefreshStep sets its key, tint and placeholder from the context. The other three clear
// handlers work the same way.
void TfmMain::shClearClick()
{
    m_context.clearAccount();
    FilterChange(nullptr);
}

void TfmMain::nopClearClick()
{
    m_context.clearArticle();
    FilterChange(nullptr);
}

void TfmMain::prClearClick()
{
    m_context.clearProject();
    FilterChange(nullptr);
}

void TfmMain::clClearClick()
{
    m_context.clearClient();
    FilterChange(nullptr);
}

// ------------------------------------------------------------------ selectors

// The dialogs are made and their choice applied under the hourglass; the
// modal wait itself runs without it: the user is choosing, not waiting, and a
// held busy cursor would also hold back the reminders.

namespace {

// The busy cursor lasts for the construction alone: it is released on return, before the caller
// starts the modal wait. The caller owns the window and destroys it with reset() or on leaving.
template <typename Window> std::unique_ptr<Window> makeSelector(QWidget *owner)
{
    TSaveCursor busy;
    return std::make_unique<Window>(owner);
}

// Uses the given runner in place of exec() when one is set, so the selectors can be driven without
// a modal loop. The runner must answer with a QDialog result code, since callers compare it with
// Accepted.
int showSelector(const std::function<int(QDialog &)> &runner, QDialog &dialog)
{
    return runner ? runner(dialog) : dialog.exec();
}

// Answers the key of the record the dataset stands on, or 0 when it is closed or empty. Callers
// take 0 as "nothing chosen", so a valid key must be positive.
int currentKey(db::Dataset &set, const QString &keyField)
{
    return set.isActive() && !set.isEmpty() ? set.fieldByName(keyField).asInt() : 0;
}

} // namespace

// The dialog returns no key of its own: after Accepted, the choice is the current record of the
// shared account table. Cancel leaves the filter as it was and starts no refresh.
void TfmMain::shSelectClick()
{
    if (!m_dm.isConnected() || !m_dm.Table_Schet->isActive())
        return;
    auto window = makeSelector<TfmSchet>(this);
    window->AllowFolderSelect = 1;
    if (showSelector(selectorRunner, *window) != QDialog::Accepted)
        return;
    TSaveCursor busy;
    db::Table &accounts = *m_dm.Table_Schet;
    // The id, the folder mark and the currency are copied while the window still exists, so they
    // do not depend on what closing it does to the table's position. With id 0 the fields are not
    // read at all.
    const int id = currentKey(accounts, QStringLiteral("ID"));
    const bool isFolder =
        id > 0 && accounts.fieldByName(QStringLiteral("ISFOLDER")).asString() == QLatin1String("F");
    const int currency = id > 0 ? accounts.fieldByName(QStringLiteral("ID_Currency")).asInt() : 0;
    window.reset();
    // Paints the main window at once where the dialog stood; otherwise the area could stay stale
    // until the refresh below has finished.
    repaint();
    if (id <= 0)
        return;
    m_context.setAccount(id, isFolder, currency);
    // A folder mixes currencies: the panel keeps the one the user had.
    if (!isFolder && currency > 0)
        SelectPanelCurrency(currency);
    FilterChange(nullptr);
}

// `sender` decides the source of the article: the strip's button passes itself and opens the
// dialog, while a null sender takes the current record directly.
void TfmMain::nopSelectClick(QObject *sender)
{
    if (!m_dm.isConnected() || !m_dm.Table_NOP->isActive())
        return;
    int id = 0;
    if (sender) {
        auto window = makeSelector<TfmNOp>(this);
        window->setWindowTitle(tx::lg_TitleSelectNop());
        window->AllowFolderSelect = 1;
        if (showSelector(selectorRunner, *window) == QDialog::Accepted)
            id = currentKey(*m_dm.Table_NOP, QStringLiteral("ID_NOP"));
        window.reset();
        repaint();
    } else {
        // From the articles panel: its current article, without a dialog.
        id = currentKey(*m_dm.Table_NOP, QStringLiteral("ID_NOP"));
    }
    TSaveCursor busy;
    // After Cancel or on an empty table id is still 0, so the article filter keeps its former
    // value while the refresh below runs all the same.
    if (id > 0)
        m_context.setArticle(m_dm, id);
    // Also after Cancel: the article directory may have changed articles.
    FilterChange(nullptr);
}

void TfmMain::prSelectClick()
{
    if (!m_dm.isConnected() || !m_dm.tblDolg->isActive())
        return;
    auto window = makeSelector<TfmSelectDolg>(this);
    window->AllowFolders = true;
    int id = 0;
    if (showSelector(selectorRunner, *window) == QDialog::Accepted)
        id = currentKey(*m_dm.tblDolg, QStringLiteral("Id_Dolg"));
    window.reset();
    repaint();
    TSaveCursor busy;
    // Cancel leaves id at 0: the project filter stays, but the view is refreshed, as in
    // nopSelectClick and unlike shSelectClick and clSelectClick.
    if (id > 0)
        m_context.setProject(id);
    FilterChange(nullptr);
}

void TfmMain::clSelectClick()
{
    if (!m_dm.isConnected() || !m_dm.Table_NOP_Client->isActive())
        return;
    auto window = makeSelector<TfmNOpClient>(this);
    window->AllowFolderSelect = 1;
    if (showSelector(selectorRunner, *window) != QDialog::Accepted)
        return;
    // The key is read from the client table's current record before the window is destroyed. An
    // empty table gives 0, which ends the method without touching the filter.
    TSaveCursor busy;
    const int id = currentKey(*m_dm.Table_NOP_Client, QStringLiteral("ID_CLIENT_NOP"));
    window.reset();
    repaint();
    if (id <= 0)
        return;
    m_context.setClient(id);
    FilterChange(nullptr);
}

// Prepares the strip for a connection: the article list, the reset filters and the currency box,
// followed by a refresh. It may run again on another connection, so each part replaces what was
// there before.
void TfmMain::InitFilterBoxes()
{
    if (m_options.ArchiveMode || !m_dm.isConnected() || !m_dm.Table_Money->isActive())
        return;
    // The journal's captions and number formats follow the interface texts.
    m_dm.SetJournalTexts();
    {
        // The list is a table of its own over NOp, with its own filter and position, so browsing
        // the lookup does not move m_dm.Table_NOP, whose current record the selector reads.
        auto list = std::make_unique<db::Table>(m_dm.database(), QStringLiteral("NOp"));
        list->setName(QStringLiteral("TableControlCL"));
        list->setFilter(QStringLiteral("\"VisibleIND\" IS NOT -1"));
        list->setFiltered(true);
        list->open();
        // The source is switched to the new table first. The assignment below destroys the old
        // one, which would otherwise still be attached to the source at that moment.
        m_articleListSource->setDataset(list.get());
        m_articleList = std::move(list);
    }
    // The codes must come in the order of view.CurrencyIds: SelectPanelCurrency and
    // RecalcAccountInfo use a position in that list as a row of the box and back.
    const QStringList codes = m_context.resetFilters(m_dm);
    quietly(m_strip->ComboBoxValuta2, [&] {
        m_strip->ComboBoxValuta2->clear();
        m_strip->ComboBoxValuta2->addItems(codes);
        m_strip->ComboBoxValuta2->setCurrentIndex(m_context.view.selectedCurrencyIndex);
    });
    FilterChange(nullptr);
    // The panels read the (possibly new) connection too.
    showPanels(false);
}

void TfmMain::NSaveFilterClick(bool withNotice)
{
    // Only while the grid's own filter narrows the view.
    const QList<JournalViewCriterion> criteria = m_journal->viewFilter();
    if (criteria.isEmpty())
        return;
    // A failed save is reported and ends the method, so the notice of success below appears only
    // after the file was written.
    try {
        JournalFilterFile::save(JournalFilterFile::defaultPath(), criteria);
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
        return;
    }
    if (withNotice)
        msg::info(tx::lg_SaveTools());
}

void TfmMain::NClearFilterClick()
{
    JournalFilterFile::clear(JournalFilterFile::defaultPath());
}

// ------------------------------------------------------------------ refresh

void TfmMain::FilterChange(QObject *sender)
{
    Q_UNUSED(sender);
    const MainTab tab = activeTab();
    m_refresh.tab = journalTabOf(tab);
    m_context.view.currentTab = contextTabOf(tab);
    // isVisibleTo(this) tells whether the strip itself is hidden inside the window; isVisible()
    // would also be false while the whole window is not yet shown.
    m_refresh.filterPanelHidden = !m_strip->isVisibleTo(this);
    m_findPanel->rerunActiveSearch();
    // Stored as a function, so the condition is taken when the refresh asks for it. Without SQLM
    // it is an empty text.
    m_refresh.searchCondition = [] { return SQLM ? SQLM->SearchCondition() : QString(); };
    m_refresh.run();
}

void TfmMain::refreshSteps()
{
    // The caption names the account in brackets. Without a filter it shows the "all accounts"
    // text; with a filter whose name is blank it shows the same text with "!" added, so the two
    // cases can be told apart.
    const QString accountText =
        m_context.view.accountFilterId > 0 ? m_strip->shList->currentText() : QString();
    m_panel->setCaption(
        tx::lg_InfoAcc() + QStringLiteral(":[") +
        (accountText.trimmed().isEmpty()
             ? tx::lg_AllAccount() + (m_context.view.accountFilterId > 0 ? QStringLiteral("!") : QString())
             : accountText) +
        QLatin1Char(']'));
    m_strip->DateEdit1->setEnabled(m_context.view.startBoundOn);
    m_strip->DateEdit2->setEnabled(m_context.view.endBoundOn);
    Panel_Outlook->setVisible(false);
    m_strip->setVisible(true);
    const MainTab tab = activeTab();
    m_strip->cxCheckBoxGroup->setVisible(tab != MainTab::Postings);
    // The journal panel follows the journal tabs.
    if (tab == MainTab::Income || tab == MainTab::Expense || tab == MainTab::Summary ||
        tab == MainTab::Planning) {
        // One journal panel serves four tabs. Adding it to the page's layout also makes the page
        // its parent, so it leaves the former tab; the page must therefore have a layout. The test
        // avoids moving it when it is already there.
        QWidget *page = tabPage(tab);
        if (Panel_GRID->parentWidget() != page)
            page->layout()->addWidget(Panel_GRID);
        if (tab != MainTab::Summary)
            Panel_GRID->show();
        const int inColumn = m_journal->columnOf(QStringLiteral("IN"));
        const int outColumn = m_journal->columnOf(QStringLiteral("OUT"));
        // columnOf answers a negative number for a missing column, and then neither is touched.
        // Expense hides IN and Income hides OUT; Summary and Planning show both, undoing what an
        // earlier tab hid.
        if (inColumn >= 0 && outColumn >= 0) {
            cxGrid1->setColumnHidden(inColumn, tab == MainTab::Expense);
            cxGrid1->setColumnHidden(outColumn, tab == MainTab::Income);
        }
    }
    if (tab == MainTab::Postings && m_dm.isConnected()) {
        const ViewContext &v = m_context.view;
        // The period condition comes first and brings the bound parameters; the client, project
        // and scenario parts add text only. Each starts with AND, so the text before it must not
        // be empty, and its brackets keep an OR inside a subtree condition from widening the whole
        // filter.
        mainrules::SqlFilter postings = mainrules::periodCondition(v.DateEdit1, v.DateEdit2, v.startBoundOn,
                                                                   v.endBoundOn, QStringLiteral("PrvDate"));
        if (v.filterClientId > 0)
            postings.text += QStringLiteral(" AND (") +
                             ClientSubtreeCondition(QStringLiteral("Id_Client"), v.filterClientId) +
                             QLatin1Char(')');
        if (v.projectFilterId > 0)
            postings.text += QStringLiteral(" AND (") +
                             ProjectSubtreeCondition(QStringLiteral("Id_Prj"), v.projectFilterId) +
                             QLatin1Char(')');
        if (const int scenario = m_postingsTab->filterScenarioId(); scenario > 0)
            postings.text += QStringLiteral(" AND (") +
                             ScenarioSubtreeCondition(QStringLiteral("Id_Prv"), scenario) + QLatin1Char(')');
        m_dm.qPrvList->setFilter(postings.text, postings.params);
        m_dm.qPrvList->setFiltered(true);
    }
    if (tab == MainTab::Charts) {
        // Charts need both dates whatever the switches say, so this overrides the enabling done
        // above and locks the switches. On other tabs the switches are released, and the edits
        // keep the state set from the context.
        m_strip->DateEdit1->setEnabled(true);
        m_strip->DateEdit2->setEnabled(true);
        m_strip->cbDate1->setEnabled(false);
        m_strip->cbDate2->setEnabled(false);
    } else {
        m_strip->cbDate1->setEnabled(true);
        m_strip->cbDate2->setEnabled(true);
    }
    if (m_dm.isConnected() && tab != MainTab::Projects && m_dm.tblDolg->isActive()) {
        // Outside the Projects tab, a project record still being edited is posted before the
        // projects step runs, so its changes are stored rather than left pending.
        if (m_dm.tblDolg->isEditing())
            m_dm.tblDolg->post();
    }
    m_projects->refreshStep(tab == MainTab::Projects);
}

// Brings the four lookups in line with the context, whichever handler changed it. The key is set
// with signals blocked, otherwise keyChosen could start a new refresh from within this one. Key 0
// is the value the strip declares as "no key", so the placeholder text shows then.
void TfmMain::finalRefreshStep()
{
    const ViewContext &v = m_context.view;
    const QString filled = QStringLiteral("background: #FFFFE1;");
    // An unfiltered lookup says so ("Все счета"), a filtered one is tinted.
    auto show = [&](ui::TreeComboBox *box, int id, const QString &all) {
        quietly(box, [&] { box->setCurrentKey(id > 0 ? id : 0); });
        box->setStyleSheet(id > 0 ? filled : QString());
        box->setPlaceholderText(all);
    };
    show(m_strip->shList, v.accountFilterId, tx::lg_AllAccount());
    show(m_strip->nopList, v.articleFilterId, tx::lg_AllNop());
    show(m_strip->prList, v.projectFilterId, tx::lg_AllProject());
    show(m_strip->clList, v.filterClientId, tx::lg_AllClient());
}

// ------------------------------------------------------------------ account panel

void TfmMain::SelectPanelCurrency(int currencyId)
{
    // indexOf gives -1 for a currency not in the list. The upper bound is tested too, since the
    // box may not be filled yet. In both cases the former currency stays.
    const int position = int(m_context.view.CurrencyIds.indexOf(currencyId));
    if (position < 0 || position >= m_strip->ComboBoxValuta2->count())
        return;
    quietly(m_strip->ComboBoxValuta2, [&] { m_strip->ComboBoxValuta2->setCurrentIndex(position); });
    // Called directly, because setting the row from code does not emit `activated`; the balance is
    // recomputed even if the position did not change.
    ComboBoxValuta2Change();
}

void TfmMain::ComboBoxValuta2Change()
{
    m_context.view.selectedCurrencyIndex = m_strip->ComboBoxValuta2->currentIndex();
    RecalcAccountInfo();
}

void TfmMain::btnAcInfoClick()
{
    // The button is the source of truth: the menu action and the panel follow it. On closing, the
    // currency card's button is released too.
    const bool down = m_strip->btnAcInfo->isChecked();
    m_actions->action(QStringLiteral("aAccDetail"))->setChecked(down);
    m_panel->setVisible(down);
    if (!down)
        m_panel->btnCurrInfo->setChecked(false);
    if (down)
        RecalcAccountInfo();
    // Comes after RecalcAccountInfo, which sets the WorkCurrencyRate that the transaction balance
    // is computed with.
    CalcTransactionBalance();
}

void TfmMain::RecalcAccountInfo()
{
    // A hidden strip needs no figures, so the queries are spared; the same holds in archive mode
    // and without a connection.
    if (m_options.ArchiveMode || !m_dm.isConnected() || !m_strip->isVisibleTo(this))
        return;
    TSaveCursor busy;
    ViewContext &v = m_context.view;
    const int position = m_strip->ComboBoxValuta2->currentIndex();
    // Position -1, or one past the list, gives currency 0. Then the rate is 1.0 and the data
    // module's work currency stays as it was, while the totals are still computed. Currency 1 also
    // counts at 1.0 without a lookup, but does become the work currency.
    const int currency = position >= 0 && position < v.CurrencyIds.size() ? v.CurrencyIds.at(position) : 0;
    const double rate = currency > 1 ? m_dm.GetRateOnDate(currency, QDate::currentDate()) : 1.0;
    if (currency > 0) {
        m_dm.WorkCurrencyText = m_strip->ComboBoxValuta2->currentText();
        m_dm.WorkCurrencyID = currency;
        m_dm.WorkCurrencyRate = rate;
        v.selectedCurrencyRate = rate;
        m_strip->ComboBoxValuta2->setToolTip(mainrules::rateHint(currency, rate));
    }
    const mainrules::AccountPanelTotals totals =
        mainrules::AccountPanelSums(m_dm.database(), v.accountFilterId, v.DateEdit1, v.DateEdit2, rate);
    m_strip->CurrencyEdit1->setText(formatFloat(totals.balanceNow, tx::lg_mask_currency()));
    // The sign is judged after rounding to two digits, as the figure is shown: -0.004 rounds to
    // zero and keeps the normal colours, while -0.01 turns red.
    m_strip->CurrencyEdit1->setStyleSheet(
        RoundDigits(totals.balanceNow, 2) >= 0
            ? QStringLiteral("QLineEdit { color: white; background: gray; }")
            : QStringLiteral("QLineEdit { color: red; background: white; }"));
    // A currency without a rate of its own counted at 1.0: said beside the
    // figure, so that 500 dollars are not read as 500 roubles.
    const QString unrated = totals.unratedCurrencies.join(QStringLiteral(", "));
    m_strip->lbNoRate->setVisible(!unrated.isEmpty());
    m_strip->lbNoRate->setText(QStringLiteral("нет курса: ") + unrated);
    m_strip->lbNoRate->setToolTip(
        QStringLiteral("Курс валюты (%1) не загружен: суммы в ней посчитаны по курсу 1. "
                       "Загрузите курсы командой \"Курсы валют ЦБ\".")
            .arg(unrated));
    // The panel's details need the extra CurrencyCard query, so they are computed only while the
    // panel's button is down. The balance box above is filled either way.
    if (m_strip->btnAcInfo->isChecked()) {
        m_panel->showFigures(
            totals, mainrules::CurrencyCard(m_dm.database(), v.accountFilterId, v.DateEdit1, v.DateEdit2),
            v.DateEdit1, v.DateEdit2, m_strip->ComboBoxValuta2->currentText());
    }
    // The journal's display-currency fields follow the new rate (a refresh
    // that reads the journal anew computes them anyway).
    if (m_dm.Query1->isActive() && !m_refresh.journalReloads())
        m_dm.Query1->recalculate();
}

// Shows the balance at the journal's current operation. Passing nullopt clears the figure, so no
// value of an earlier row remains when the option is off or there is no row to compute for.
void TfmMain::CalcTransactionBalance()
{
    if (!m_panel->CheckBox_CalcTansact->isChecked() || !m_dm.isConnected() || !m_dm.Query1->isActive() ||
        m_dm.Query1->isEmpty()) {
        m_panel->setTransactionBalance(QString(), std::nullopt);
        return;
    }
    const qint64 id = m_dm.Query1->fieldByName(QStringLiteral("ID_NOP_M")).asInt64();
    // A row without a positive id is no stored operation, so there is no point in the account's
    // history to compute a balance for.
    if (id <= 0) {
        m_panel->setTransactionBalance(QString(), std::nullopt);
        return;
    }
    TSaveCursor busy;
    // The id goes along with the moment, so operations with the same date and time can still be
    // told apart. The rate is the one RecalcAccountInfo last stored.
    const QDateTime moment = m_dm.Query1->fieldByName(QStringLiteral("DATE_M")).value().toDateTime();
    const double balance = mainrules::TransactionBalance(m_dm.database(), m_context.view.accountFilterId, id,
                                                         moment, m_dm.WorkCurrencyRate);
    m_panel->setTransactionBalance(m_dm.Query1->fieldByName(QStringLiteral("NOpText")).asString(), balance);
}
