/*
 * Turns what the user does in the filter strip and the selector dialogs into changes of the
 * window's context, followed by a journal refresh. The usual path is a widget signal, a handler
 * that writes m_context, then FilterChange on the window; the widgets are afterwards set from the
 * context through quietly, so that they do not start the same path again. InitFilterBoxes has to
 * run for each new connection, since it builds the article list on it, and releaseArticleList has
 * to run before that connection closes. The period logic itself lives in mainrules.
 */
#include "MainPeriodFilters.h"

#include "DataModule.h"
#include "DataSource.h"
#include "DatasetTreeModel.h"
#include "JournalFilterFile.h"
#include "JournalGrid.h"
#include "Languageconst.h"
#include "Main.h"
#include "MainAccountInfo.h"
#include "MainContext.h"
#include "MainFilterStrip.h"
#include "MainPanels.h"
#include "Messages.h"
#include "NOpClientUnit.h"
#include "NOpUnit.h"
#include "QuietSet.h"
#include "Servis.h"
#include "ShetaUnit.h"
#include "Table.h"
#include "TreeComboBox.h"
#include "uSelectDolg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

namespace {

// Builds a lookup tree over a data source: rows nest by ID_PARENT, and those whose ISFOLDER is "F"
// count as folders. The parent owns the model.
ui::DatasetTreeModel *treeModel(db::DataSource *source, const char *key, const char *text, QObject *parent)
{
    auto *model =
        new ui::DatasetTreeModel(source, QString::fromLatin1(key), QStringLiteral("ID_PARENT"), parent);
    model->setColumns({QString::fromLatin1(text)});
    model->setFolderField(QStringLiteral("ISFOLDER"), QStringLiteral("F"));
    return model;
}

} // namespace

// The strip's signals are connected here, but the article box has no rows until InitFilterBoxes
// gives its source a dataset.
MainPeriodFilters::MainPeriodFilters(TfmMain &window, TDM &dm, MainContext &context, MainFilterStrip &strip)
    : QObject(&window), m_window(window), m_dm(dm), m_context(context), m_strip(strip)
{
    wireStrip();
    // A currency added, renamed or deleted anywhere (the currency window, an
    // import) shows in the box at once.
    connect(&m_dm, &TDM::booksChanged, this, [this](const db::ChangeSet &changes) {
        if (changes.touches(QStringLiteral("Money")))
            followCurrencies();
    });
}

// Follows the chosen currency by its id, since its position in the list can shift. With ids 1, 3,
// 5 and index 2 the choice is 5; after a currency with id 2 joins and the list reads 1, 2, 3, 5,
// the index becomes 3 and the rate stays.
void MainPeriodFilters::followCurrencies()
{
    if (m_window.restoreOnly() || !m_dm.isConnected())
        return;
    ViewContext &view = m_context.view;
    // Read from the old list, before it is replaced below; an index outside that list counts as
    // currency 1.
    const int chosen = view.CurrencyIds.value(view.selectedCurrencyIndex, 1);
    QStringList codes;
    QList<int> ids;
    m_dm.ListCurrencies(codes, ids);
    const int index = int(ids.indexOf(chosen));
    view.CurrencyIds = ids;
    if (index >= 0) {
        view.selectedCurrencyIndex = index;
    } else {
        // The chosen currency is gone: the balances go back to the base one.
        view.selectedCurrencyIndex = std::max(0, int(ids.indexOf(1)));
        // The old rate belonged to the currency that is gone, so it is reset with the index. If
        // currency 1 is missing too, indexOf gives -1 and max turns it into the first entry.
        view.selectedCurrencyRate = 1.0;
    }
    // clear and addItems move the box's current index on their way; done quietly, these steps do
    // not pass for a choice by the user.
    quietly(m_strip.ComboBoxValuta2, [&] {
        m_strip.ComboBoxValuta2->clear();
        m_strip.ComboBoxValuta2->addItems(codes);
        m_strip.ComboBoxValuta2->setCurrentIndex(view.selectedCurrencyIndex);
    });
    // The panel and the journal's footer name the chosen currency by its
    // code: one renamed (or gone) while the window's own refresh had already
    // run (the currency window saves as it closes) kept the old code there.
    if (m_dm.WorkCurrencyText != m_strip.ComboBoxValuta2->currentText())
        m_window.RecalcAccountInfo();
}

MainPeriodFilters::~MainPeriodFilters()
{
    // The source is a child of this object and is still alive in the destructor's body, so the
    // list can be detached here before either is destroyed.
    releaseArticleList();
}

// Detaches the list from its source and from the data module before destroying it, because both
// refer to it by pointer. It may be called repeatedly: with no list held, the unfollow is skipped
// and the reset does nothing.
void MainPeriodFilters::releaseArticleList()
{
    if (m_articleListSource)
        m_articleListSource->setDataset(nullptr);
    if (m_articleList)
        m_dm.unfollowDataset(m_articleList.get());
    m_articleList.reset();
}

// ------------------------------------------------------------------ wiring

void MainPeriodFilters::wireStrip()
{
    MainFilterStrip &s = m_strip;
    s.shList->setModel(treeModel(m_dm.DS_Schet, "ID", "SchetName", &s));
    // Starts without a dataset and outlives the single lists: InitFilterBoxes swaps the dataset
    // under it, so the box's model can stay the same across connections.
    m_articleListSource = new db::DataSource(nullptr, this);
    // The list lives on the data module's connection and goes before it closes.
    QPointer<MainPeriodFilters> self(this);
    // The data module keeps this callback and may run it after this object is gone; the QPointer
    // is null by then and the call does nothing.
    m_dm.datasetReleasers.push_back([self](TDM &) {
        if (self)
            self->releaseArticleList();
    });
    s.nopList->setModel(treeModel(m_articleListSource, "ID_NOP", "DESCR", &s));
    s.prList->setModel(treeModel(m_dm.ds_tblDolg, "Id_Dolg", "Dolg_Text_Thema", &s));
    s.clList->setModel(treeModel(m_dm.DS_NOP_Client, "ID_CLIENT_NOP", "Name", &s));

    connect(s.DateEdit1, &QDateTimeEdit::dateChanged, this, [this] { Date1Change(); });
    connect(s.DateEdit2, &QDateTimeEdit::dateChanged, this, [this] { Date2Change(); });
    // toggled also fires when code changes the check box, so the view's flag follows the box
    // whoever sets it.
    connect(s.cbDate1, &QCheckBox::toggled, this, [this](bool on) {
        m_context.view.startBoundOn = on;
        m_window.FilterChange(m_strip.cbDate1);
    });
    connect(s.cbDate2, &QCheckBox::toggled, this, [this](bool on) {
        m_context.view.endBoundOn = on;
        m_window.FilterChange(m_strip.cbDate2);
    });
    connect(s.CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        m_context.view.reminderOnly = on;
        m_window.FilterChange(m_strip.CheckBox1);
    });
    // activated comes from a user's choice and not from setCurrentIndex, so SetPeriod can put the
    // box back to 0 without landing in cbDaysClick.
    connect(s.cbDays, &QComboBox::activated, this, [this] { cbDaysClick(m_strip.cbDays); });
    connect(s.shList, &ui::TreeComboBox::keyChosen, this, [this](int key) { setAccountFilter(key); });
    connect(s.nopList, &ui::TreeComboBox::keyChosen, this, [this](int key) { setArticleFilter(key); });
    connect(s.prList, &ui::TreeComboBox::keyChosen, this, [this](int key) { setProjectFilter(key); });
    connect(s.clList, &ui::TreeComboBox::keyChosen, this, [this](int key) { setClientFilter(key); });
    connect(s.shSelect, &QToolButton::clicked, this, [this] { shSelectClick(); });
    connect(s.nopSelect, &QToolButton::clicked, this, [this] { nopSelectClick(m_strip.nopSelect); });
    connect(s.prSelect, &QToolButton::clicked, this, [this] { prSelectClick(); });
    connect(s.clSelect, &QToolButton::clicked, this, [this] { clSelectClick(); });
    connect(s.shClear, &QToolButton::clicked, this, [this] { shClearClick(); });
    connect(s.nopClear, &QToolButton::clicked, this, [this] { nopClearClick(); });
    connect(s.prClear, &QToolButton::clicked, this, [this] { prClearClick(); });
    connect(s.clClear, &QToolButton::clicked, this, [this] { clClearClick(); });
}

// ------------------------------------------------------------------ period

void MainPeriodFilters::applyInitialPeriod()
{
    const QDate today = QDate::currentDate();
    const mainrules::Period first = mainrules::initialPeriod(
        m_window.settingsInt(QStringLiteral("P3")), m_window.settingsInt(QStringLiteral("P1")), today);
    // Sets the context, the edits and the caption but does not call FilterChange; the journal is
    // left to a later refresh.
    m_context.setPeriod(first);
    showPeriodInWidgets();
    m_window.updateCaption();
}

void MainPeriodFilters::SetPeriod(const mainrules::PeriodItem &item)
{
    // A period from the menu ends the quick days choice. If the item stayed above 0, the next date
    // edit would compute the start from it again.
    quietly(m_strip.cbDays, [&] { m_strip.cbDays->setCurrentIndex(0); });
    m_strip.markQuickDays(false);
    // The current period goes in with today's date, so it must be read from the view before
    // setPeriod replaces it.
    const mainrules::Period period =
        mainrules::periodFor(item, QDate::currentDate(), m_context.view.DateEdit1, m_context.view.DateEdit2);
    m_context.setPeriod(period);
    showPeriodInWidgets();
    m_window.updateCaption();
    m_window.FileMenu->setTitle(tx::lg_LedgoraName());
    m_window.FilterChange(nullptr);
}

// Copies the period from the view to the edits. Without quietly, setDate would emit dateChanged
// and bring Date1Change and Date2Change back in, each with its own refresh.
void MainPeriodFilters::showPeriodInWidgets()
{
    quietly(m_strip.DateEdit1, [&] { m_strip.DateEdit1->setDate(m_context.view.DateEdit1); });
    quietly(m_strip.DateEdit2, [&] { m_strip.DateEdit2->setDate(m_context.view.DateEdit2); });
}

// The rule gets both ends of the period, and both edits are then written again from the view. The
// refresh comes from cbDaysClick, so one edit causes one FilterChange here.
void MainPeriodFilters::Date1Change()
{
    m_context.view.DateEdit1 = m_strip.DateEdit1->date();
    mainrules::startChanged(m_context.view.DateEdit1, m_context.view.DateEdit2);
    showPeriodInWidgets();
    cbDaysClick(m_strip.DateEdit1);
}

void MainPeriodFilters::Date2Change()
{
    m_context.view.DateEdit2 = m_strip.DateEdit2->date();
    mainrules::endChanged(m_context.view.DateEdit1, m_context.view.DateEdit2);
    showPeriodInWidgets();
    cbDaysClick(m_strip.DateEdit2);
}

// Applies the quick days choice and refreshes. With an item above 0 the start is derived from the
// end date, so while such an item is chosen the start follows the end, also after an edit of
// either date. Item 0 or a null sender leaves the dates alone and just refreshes.
void MainPeriodFilters::cbDaysClick(QObject *sender)
{
    const int item = m_strip.cbDays->currentIndex();
    m_strip.markQuickDays(item > 0);
    if (item > 0 && sender) {
        m_context.view.DateEdit1 = mainrules::quickDaysStart(m_context.view.DateEdit2, item);
        showPeriodInWidgets();
    }
    m_window.FilterChange(m_strip.cbDays);
}

void MainPeriodFilters::NAllClick()
{
    TSaveCursor busy;
    const QDate today = QDate::currentDate();
    // Today stands for both ends when nothing better is found: no connection, a negative account,
    // or no dated operation.
    QDate first = today;
    QDate last = today;
    const int account = m_context.view.filterAccountId;
    if (account >= 0 && m_dm.isConnected()) {
        // Each end alone, so that the engine reads it from an index (the
        // account's dates, or every date) instead of passing every operation.
        const bool everyAccount = m_context.view.accountFilterId == 0;
        const QString where = everyAccount ? QString() : QStringLiteral(" WHERE \"Schet\" = :SH");
        // arg replaces both places of %1 with the same condition, and the single bind of SH below
        // serves both, as they name one parameter.
        db::Statement q(m_dm.database(), QStringLiteral("SELECT (SELECT MIN(\"DATE_M\") FROM \"NOpM\"%1), "
                                                        "(SELECT MAX(\"DATE_M\") FROM \"NOpM\"%1)")
                                             .arg(where));
        if (!everyAccount)
            q.bind(QStringLiteral("SH"), account);
        // MIN and MAX without matching rows still return one row, holding nulls, so a successful
        // step alone does not prove that there are operations.
        if (q.step() && !q.isNull(0)) {
            // The first ten characters are the date part: "2024-03-05 14:20:00" is read as
            // 2024-03-05. Text in another form gives an invalid date, which falls back to today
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
    m_window.FilterChange(nullptr);
}

// ------------------------------------------------------------------ filters

void MainPeriodFilters::setAccountFilter(int id)
{
    // The lookup's empty choice arrives as a key of 0 and is treated like the clear button.
    if (id <= 0) {
        shClearClick();
        return;
    }
    const QVariant folder = m_dm.Table_Schet->lookup(QStringLiteral("ID"), id, QStringLiteral("ISFOLDER"));
    const QVariant currency =
        m_dm.Table_Schet->lookup(QStringLiteral("ID"), id, QStringLiteral("ID_Currency"));
    const bool isFolder = folder.toString() == QLatin1String("F");
    m_context.setAccount(id, isFolder, currency.toInt());
    // A folder leaves the panel's currency alone, and so does an account whose currency is
    // missing, since an invalid QVariant converts to 0.
    if (!isFolder && currency.toInt() > 0)
        m_window.accountInfo().SelectPanelCurrency(currency.toInt());
    m_window.FilterChange(m_strip.shList);
}

void MainPeriodFilters::setArticleFilter(int id)
{
    if (id <= 0) {
        nopClearClick();
        return;
    }
    m_context.setArticle(m_dm, id);
    m_window.FilterChange(m_strip.nopList);
}

// An id of 0 is handed to the context as it is, where the account and article lookups turn it into
// a clear; the client lookup works the same way.
void MainPeriodFilters::setProjectFilter(int id)
{
    m_context.setProject(id);
    m_window.FilterChange(m_strip.prList);
}

void MainPeriodFilters::setClientFilter(int id)
{
    m_context.setClient(id);
    m_window.FilterChange(m_strip.clList);
}

// Like the other three clear handlers, it empties its own filter in the context and refreshes. The
// box is not touched here; showFilters brings it in line with the context.
void MainPeriodFilters::shClearClick()
{
    m_context.clearAccount();
    m_window.FilterChange(nullptr);
}

void MainPeriodFilters::nopClearClick()
{
    m_context.clearArticle();
    m_window.FilterChange(nullptr);
}

void MainPeriodFilters::prClearClick()
{
    m_context.clearProject();
    m_window.FilterChange(nullptr);
}

void MainPeriodFilters::clClearClick()
{
    m_context.clearClient();
    m_window.FilterChange(nullptr);
}

// ------------------------------------------------------------------ selectors

// The dialogs are made and their choice applied under the hourglass; the
// modal wait itself runs without it: the user is choosing, not waiting, and a
// held busy cursor would also hold back the reminders.

namespace {

// The dialog has the main window as its Qt parent but belongs to the returned unique_ptr.
// Resetting the pointer deletes it and takes it off the parent's child list, so it is not deleted
// twice.
template <typename Window, typename... Args> std::unique_ptr<Window> makeSelector(Args &&...args)
{
    TSaveCursor busy;
    return std::make_unique<Window>(std::forward<Args>(args)...);
}

int showSelector(const std::function<int(QDialog &)> &runner, QDialog &dialog)
{
    return runner ? runner(dialog) : dialog.exec();
}

// The selectors leave the choice as the current row of the data module's table, and this reads its
// key. A closed or empty table gives 0, which the callers take as no choice.
int currentKey(db::Dataset &set, const QString &keyField)
{
    return set.isActive() && !set.isEmpty() ? set.fieldByName(keyField).asInt() : 0;
}

} // namespace

void MainPeriodFilters::shSelectClick()
{
    if (!m_dm.isConnected() || !m_dm.Table_Schet->isActive())
        return;
    auto window = makeSelector<TfmSchet>(m_dm, &m_window);
    window->AllowFolderSelect = 1;
    // Cancel leaves at once, without a refresh; the article and project selectors do refresh after
    // it.
    if (showSelector(selectorRunner, *window) != QDialog::Accepted)
        return;
    TSaveCursor busy;
    db::Table &accounts = *m_dm.Table_Schet;
    // Key, folder flag and currency are taken from the same current row before the dialog is
    // destroyed and the refresh begins, as later steps could move that row.
    const int id = currentKey(accounts, QStringLiteral("ID"));
    const bool isFolder =
        id > 0 && accounts.fieldByName(QStringLiteral("ISFOLDER")).asString() == QLatin1String("F");
    const int currency = id > 0 ? accounts.fieldByName(QStringLiteral("ID_Currency")).asInt() : 0;
    window.reset();
    // repaint draws at once instead of waiting for the event loop, so the area the dialog covered
    // is redrawn before the refresh keeps the thread busy.
    m_window.repaint();
    if (id <= 0)
        return;
    m_context.setAccount(id, isFolder, currency);
    // A folder mixes currencies: the panel keeps the one the user had.
    if (!isFolder && currency > 0)
        m_window.accountInfo().SelectPanelCurrency(currency);
    m_window.FilterChange(nullptr);
}

void MainPeriodFilters::nopSelectClick(QObject *sender)
{
    if (!m_dm.isConnected() || !m_dm.Table_NOP->isActive())
        return;
    // Stays 0 after Cancel or without a current row, and then the article filter keeps its value.
    int id = 0;
    if (sender) {
        auto window = makeSelector<TfmNOp>(m_dm, &m_window);
        window->setWindowTitle(tx::lg_TitleSelectNop());
        window->AllowFolderSelect = 1;
        m_window.followArticleDirectory(*window);
        if (showSelector(selectorRunner, *window) == QDialog::Accepted)
            id = currentKey(*m_dm.Table_NOP, QStringLiteral("ID_NOP"));
        window.reset();
        m_window.repaint();
    } else {
        // From the articles panel: its current article, without a dialog.
        id = currentKey(*m_dm.Table_NOP, QStringLiteral("ID_NOP"));
    }
    TSaveCursor busy;
    if (id > 0)
        m_context.setArticle(m_dm, id);
    // Also after Cancel: the article directory may have changed articles.
    m_window.FilterChange(nullptr);
}

void MainPeriodFilters::prSelectClick()
{
    if (!m_dm.isConnected() || !m_dm.tblDolg->isActive())
        return;
    auto window = makeSelector<TfmSelectDolg>(m_dm, &m_window);
    window->AllowFolders = true;
    // After Cancel the id stays 0: the project filter is kept, yet the journal is still refreshed
    // below.
    int id = 0;
    if (showSelector(selectorRunner, *window) == QDialog::Accepted)
        id = currentKey(*m_dm.tblDolg, QStringLiteral("Id_Dolg"));
    window.reset();
    m_window.repaint();
    TSaveCursor busy;
    if (id > 0)
        m_context.setProject(id);
    m_window.FilterChange(nullptr);
}

void MainPeriodFilters::clSelectClick()
{
    if (!m_dm.isConnected() || !m_dm.Table_NOP_Client->isActive())
        return;
    auto window = makeSelector<TfmNOpClient>(m_dm, &m_window);
    window->AllowFolderSelect = 1;
    if (showSelector(selectorRunner, *window) != QDialog::Accepted)
        return;
    TSaveCursor busy;
    const int id = currentKey(*m_dm.Table_NOP_Client, QStringLiteral("ID_CLIENT_NOP"));
    window.reset();
    m_window.repaint();
    if (id <= 0)
        return;
    m_context.setClient(id);
    m_window.FilterChange(nullptr);
}

// Prepares the strip for the current connection in a fixed order: article list, reset of the
// context, kept filters, currency box, refresh, panels. `keep` must be a copy and not the
// context's own view, because the reset writes that view before the kept values are read.
void MainPeriodFilters::InitFilterBoxes(const ViewContext *keep)
{
    if (m_window.restoreOnly() || !m_dm.isConnected() || !m_dm.Table_Money->isActive())
        return;
    // The journal's captions and number formats follow the interface texts.
    m_dm.SetJournalTexts();
    {
        auto list = std::make_unique<db::Table>(m_dm.database(), QStringLiteral("NOp"));
        list->setName(QStringLiteral("TableControlCL"));
        // IS NOT treats null as an ordinary value, so articles without a VisibleIND stay in the
        // list; a plain <> would drop them.
        list->setFilter(QStringLiteral("\"VisibleIND\" IS NOT -1"));
        list->setFiltered(true);
        list->open();
        // The old list goes after the new one has opened. If open throws, the box keeps the list
        // it had.
        releaseArticleList();
        m_articleListSource->setDataset(list.get());
        // An article added or renamed anywhere shows in the box's list.
        m_dm.followDataset(list.get());
        // Moving the pointer does not move the table, so the addresses given to the source and the
        // data module above stay valid.
        m_articleList = std::move(list);
    }
    // The reset comes before reapplyFilters, which compares the kept currency ids with the list
    // the context holds after it.
    const QStringList codes = m_context.resetFilters(m_dm);
    if (keep)
        reapplyFilters(*keep);
    quietly(m_strip.ComboBoxValuta2, [&] {
        m_strip.ComboBoxValuta2->clear();
        m_strip.ComboBoxValuta2->addItems(codes);
        m_strip.ComboBoxValuta2->setCurrentIndex(m_context.view.selectedCurrencyIndex);
    });
    m_window.FilterChange(nullptr);
    // The panels read the (possibly new) connection too.
    m_window.panels().showPanels(false);
}

void MainPeriodFilters::reapplyFilters(const ViewContext &kept)
{
    // Only what still names a row of the book comes back.
    if (kept.accountFilterId > 0) {
        const QVariant folder =
            m_dm.Table_Schet->lookup(QStringLiteral("ID"), kept.accountFilterId, QStringLiteral("ISFOLDER"));
        const QVariant currency = m_dm.Table_Schet->lookup(QStringLiteral("ID"), kept.accountFilterId,
                                                           QStringLiteral("ID_Currency"));
        // When the account is no longer in the book, the reset's default stays. When the user had
        // no account filter, the branch below clears that default instead.
        if (folder.isValid())
            m_context.setAccount(kept.accountFilterId, folder.toString() == QLatin1String("F"),
                                 currency.toInt());
    } else {
        m_context.clearAccount();
    }
    if (kept.articleFilterId > 0 &&
        m_dm.Table_NOP->lookup(QStringLiteral("ID_NOP"), kept.articleFilterId, QStringLiteral("ID_NOP"))
            .isValid())
        m_context.setArticle(m_dm, kept.articleFilterId);
    m_context.setProject(kept.projectFilterId);
    m_context.setClient(kept.filterClientId);
    // The choice is kept as an index, which means the same currency only in an identical list:
    // index 2 is 5 in 1, 3, 5 but 3 in 1, 2, 3, 5. Otherwise the reset's currency and rate stay.
    if (kept.CurrencyIds == m_context.view.CurrencyIds) {
        m_context.view.selectedCurrencyIndex = kept.selectedCurrencyIndex;
        m_context.view.selectedCurrencyRate = kept.selectedCurrencyRate;
    }
}

void MainPeriodFilters::NSaveFilterClick(bool withNotice)
{
    // Only while the grid's own filter narrows the view.
    const QList<JournalViewCriterion> criteria = m_window.journalGrid()->viewFilter();
    // With no criteria nothing is written, so a filter saved earlier stays in its file;
    // NClearFilterClick is the way to remove it.
    if (criteria.isEmpty())
        return;
    try {
        JournalFilterFile::save(JournalFilterFile::defaultPath(), criteria);
    } catch (const std::exception &error) {
        // A failed save is reported even when withNotice is false; the flag controls just the
        // message about success.
        msg::error(QString::fromUtf8(error.what()));
        return;
    }
    if (withNotice)
        msg::info(tx::lg_SaveTools());
}

void MainPeriodFilters::NClearFilterClick()
{
    // Works on the stored file alone; the filter now active in the grid is not changed by this
    // call.
    JournalFilterFile::clear(JournalFilterFile::defaultPath());
}

void MainPeriodFilters::showFilters()
{
    const ViewContext &v = m_context.view;
    const QString filled = QStringLiteral("background: #FFFFE1;");
    // An unfiltered lookup says so ("Все счета"), a filtered one is tinted.
    auto show = [&](ui::TreeComboBox *box, int id, const QString &all) {
        // Key 0 selects nothing, so the placeholder shows. It is set quietly because a keyChosen
        // from here would call the filter setters and start another refresh from within the
        // refresh.
        quietly(box, [&] { box->setCurrentKey(id > 0 ? id : 0); });
        // A style sheet set again, even the same, has the box polished anew:
        // at every click, for each box.
        if (const QString sheet = id > 0 ? filled : QString(); box->styleSheet() != sheet)
            box->setStyleSheet(sheet);
        box->setPlaceholderText(all);
        // The boxes share the strip's spare room; a name longer than its box
        // shows whole in the box's tip (and its list opens as wide as the
        // longest name).
        box->setToolTip(id > 0 ? box->currentText() : all);
    };
    show(m_strip.shList, v.accountFilterId, tx::lg_AllAccount());
    show(m_strip.nopList, v.articleFilterId, tx::lg_AllNop());
    show(m_strip.prList, v.projectFilterId, tx::lg_AllProject());
    show(m_strip.clList, v.filterClientId, tx::lg_AllClient());
}
