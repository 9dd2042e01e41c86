/*
 * Shows the planner's stored events in a calendar, in a panel for the chosen event and in a
 * journal grid, and runs the commands that create, edit, carry out, mark, delete, exchange and
 * print them. aRefreshExecute is the hub: it reads the rows once into the calendar, and the
 * journal is then filled from the calendar's rows, not from the database. The panel holds the
 * event in work, so commands ask it for the ID and let it save pending edits before they read or
 * write. Most writing commands then refresh first and emit eventsChanged last, so listeners find
 * the new state already shown. The journal's widgets are null until its page is first opened, and
 * code that touches them has to check for that.
 */
#include "uScheduler.h"

#include "CommandBoundary.h"
#include "GridNavigator.h"

#include "DataModule.h"
#include "DocumentPrinter.h"
#include "FocusChain.h"
#include "GridPrinter.h"
#include "Languageconst.h"
#include "Messages.h"
#include "Refusal.h"
#include "Servis.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// The destructor resets this pointer, so it does not outlive the window it points to.
TfmScheduler *fmScheduler = nullptr;

using planner::PlannerRow;

namespace {

// The path is made absolute first, so a relative and a full spelling of one folder give the same
// tag, while moving the folder changes it. The mask keeps 24 bits, which gives one to six hex
// digits without padding: 0x00ab12 becomes "ab12".
QString dbTag(TDM &dm)
{
    // Tells our exports from different data folders apart in their UIDs.
    return QString::number(qHash(QFileInfo(dm.DataPath).absoluteFilePath()) & 0xffffff, 16);
}

} // namespace

// The dialog hooks get their real implementations here, and a caller may replace them once the
// window exists. The first refresh has to follow build(), because it uses the calendar, the panel
// and the actions without checking them for null.
TfmScheduler::TfmScheduler(TDM &dm, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_commands(std::make_unique<planner::SchedulerCommands>(dm))
{
    setObjectName(QStringLiteral("fmScheduler"));
    setWindowTitle(QStringLiteral("Ежедневник планирования"));
    chooseIcsFile = [](QWidget *owner, bool save) {
        const QString filter = QStringLiteral("Календарь iCalendar (*.ics)");
        return save ? QFileDialog::getSaveFileName(owner, QStringLiteral("Экспорт событий (.ics)"),
                                                   QStringLiteral("ledgora.ics"), filter)
                    : QFileDialog::getOpenFileName(owner, QStringLiteral("Импорт событий (.ics)"), QString(),
                                                   filter);
    };
    runEventDialog = [](planner::TfmEventDialog &dialog) { return dialog.exec(); };
    build();
    aRefreshExecute();
}

TfmScheduler::~TfmScheduler()
{
    // Only the registered window clears the global pointer; destroying another instance leaves it
    // alone.
    if (fmScheduler == this)
        fmScheduler = nullptr;
}

// The order matters: the actions come first because the menus below list them, and the diary page
// comes before those menus because it creates ScrollBox1 and cxScheduler.
void TfmScheduler::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    cxPageControl2 = new QTabWidget(this);
    cxPageControl2->setObjectName(QStringLiteral("cxPageControl2"));
    cxPageControl2->setTabPosition(QTabWidget::West);
    layout->addWidget(cxPageControl2);

    makeActions();
    cxPageControl2->addTab(buildDiaryPage(), QIcon::fromTheme(QStringLiteral("view-calendar")),
                           QStringLiteral("Ежедневник"));

    // ---- deferred payments: a page kept empty and out of sight
    auto *deferred = new QWidget;
    deferred->setObjectName(QStringLiteral("DeferredPayments"));
    const int deferredTab = cxPageControl2->addTab(deferred, QStringLiteral("Отложенные платежи"));
    // Hiding the tab keeps the page in the tab widget, so the journal still sits at index 2.
    // pageChanged compares widgets rather than indexes and does not depend on this.
    cxPageControl2->setTabVisible(deferredTab, false);

    // ---- the events journal: its page is filled when first shown
    m_journalPage = new QWidget;
    m_journalPage->setObjectName(QStringLiteral("JournalPage"));
    auto *journalLayout = new QVBoxLayout(m_journalPage);
    journalLayout->setContentsMargins(0, 0, 0, 0);
    cxPageControl2->addTab(m_journalPage, QIcon::fromTheme(QStringLiteral("view-list-details")),
                           QStringLiteral("Журнал событий"));

    // The panel's own menu.
    ScrollBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *sep = new QAction(ScrollBox1);
    sep->setSeparator(true);
    ScrollBox1->addActions({outlook_Export, outlook_Import, sep, aPrint});
    cxScheduler->setContextMenuPolicy(Qt::ActionsContextMenu);
    cxScheduler->addActions({aNewEvent, DataSetDelete1, provide_Event, aRefresh});

    // Connected last on purpose: adding the first tab already makes it current and emits
    // currentChanged, which would otherwise run pageChanged in the middle of the build.
    wireCommands();
}

// Creates the shared actions. Menus, the journal toolbar and its navigator reuse these same
// objects, so enabling or disabling one in aRefreshExecute shows in all those places.
void TfmScheduler::makeActions()
{
    // The window is the parent and so owns the action. An action without a hint keeps Qt's default
    // tooltip, which is made from its caption.
    auto action = [this](const char *name, const QString &caption, const QString &icon,
                         const QString &hint = {}) {
        auto *a = new QAction(QIcon::fromTheme(icon), caption, this);
        a->setObjectName(QString::fromLatin1(name));
        if (!hint.isEmpty())
            a->setToolTip(hint);
        addAction(a);
        return a;
    };
    outlook_Export =
        action("outlook_Export", QStringLiteral("Экспорт событий в Outlook"),
               QStringLiteral("document-export"), QStringLiteral("Экспорт событий в файл календаря (.ics)"));
    outlook_Import =
        action("outlook_Import", QStringLiteral("Импорт событий из Outlook"),
               QStringLiteral("document-import"), QStringLiteral("Импорт событий из файла календаря (.ics)"));
    DataSetDelete1 =
        action("DataSetDelete1", QStringLiteral("Удалить событие"), QStringLiteral("edit-delete"));
    provide_Event =
        action("provide_Event", QStringLiteral("Провести сделку"), QStringLiteral("dialog-ok-apply"));
    aRefresh = action("aRefresh", QStringLiteral("Обновить"), QStringLiteral("view-refresh"));
    aSetLedgora =
        action("aSetLedgora", QStringLiteral("Установить: Событие Ледгора"), QStringLiteral("flag-green"));
    aSetOutlook =
        action("aSetOutlook", QStringLiteral("Установить: Событие Outlook"), QStringLiteral("flag-blue"));
    aSetCanExport =
        action("aSetCanExport", QStringLiteral("Установить: Экспорт разрешен"), QStringLiteral("dialog-ok"));
    aSetNotExport = action("aSetNotExport", QStringLiteral("Установить: Экспорт запрещен"),
                           QStringLiteral("dialog-cancel"));
    aClearALL = action("aClearALL", QStringLiteral("Очистить все"), QStringLiteral("edit-clear-all"),
                       QStringLiteral("Удалить все события из ежедневника"));
    aPrint = action("aPrint", QStringLiteral("Печать"), QStringLiteral("document-print"));
    aNewEvent = action("aNewEvent", QStringLiteral("Новое событие"), QStringLiteral("appointment-new"));
}

// The calendar and the event panel.
QWidget *TfmScheduler::buildDiaryPage()
{
    // ---- the diary page: calendar and the event panel
    auto *diary = new QWidget;
    auto *diaryLayout = new QVBoxLayout(diary);
    diaryLayout->setContentsMargins(2, 2, 2, 2);
    auto *split = new QSplitter(Qt::Horizontal, diary);
    cxScheduler = new planner::SchedulerView(split);
    cxTabSheet1 = new QWidget(split);
    cxTabSheet1->setObjectName(QStringLiteral("cxTabSheet1"));
    auto *panelLayout = new QVBoxLayout(cxTabSheet1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    auto *panelTitle = new QLabel(QStringLiteral("Свойства события"), cxTabSheet1);
    panelTitle->setStyleSheet(QStringLiteral("font-weight: bold; padding: 3px; background: #e4e8f0;"));
    panelLayout->addWidget(panelTitle);
    // cxTabSheet1 is the panel's home parent; takePanelBack compares against it to tell whether
    // the panel has been moved elsewhere.
    ScrollBox1 = new planner::SchedulerEventPanel(m_dm, cxTabSheet1);
    panelLayout->addWidget(ScrollBox1, 1);
    split->addWidget(cxScheduler);
    split->addWidget(cxTabSheet1);
    // Only the calendar has a stretch factor, so it takes the extra width when the window grows
    // and the panel stays near its starting size.
    split->setStretchFactor(0, 1);
    split->setSizes({900, 320});
    diaryLayout->addWidget(split);
    return diary;
}

// Ties the signals of the calendar, the panel, the tabs and the actions to the methods that do the
// work. The journal's own signals are connected in buildJournal, as its grid does not exist yet.
void TfmScheduler::wireCommands()
{
    connect(cxScheduler, &planner::SchedulerView::selectionChanged, this, &TfmScheduler::selectionChanged);
    connect(cxScheduler, &planner::SchedulerView::eventActivated, this, [this](qint64 id) { editEvent(id); });
    connect(cxScheduler, &planner::SchedulerView::newEventRequested, this,
            [this](const QDate &day) { newEventOn(day, false, false); });
    // The panel already shows what it saved (or is moving on to the event
    // just chosen): only the calendar and the journal follow.
    connect(ScrollBox1, &planner::SchedulerEventPanel::saved, this, [this] {
        aRefreshExecute();
        emit eventsChanged();
    });
    // The panel's request goes through the same method as the menu action, so both save pending
    // edits before the event is carried out.
    connect(ScrollBox1, &planner::SchedulerEventPanel::provideRequested, this,
            [this] { provide_EventExecute(); });
    connect(cxPageControl2, &QTabWidget::currentChanged, this, [this] { pageChanged(); });

    connect(outlook_Export, &QAction::triggered, this, [this] { outlook_ExportExecute(); });
    connect(outlook_Import, &QAction::triggered, this, [this] { outlook_ImportExecute(); });
    connect(DataSetDelete1, &QAction::triggered, this, [this] { DataSetDelete1Execute(); });
    connect(provide_Event, &QAction::triggered, this, [this] { provide_EventExecute(); });
    connect(aRefresh, &QAction::triggered, this, [this] { aRefreshExecute(); });
    connect(aSetLedgora, &QAction::triggered, this, [this] { markSelected(planner::Mark::Ledgora); });
    connect(aSetOutlook, &QAction::triggered, this, [this] { markSelected(planner::Mark::Outlook); });
    connect(aSetCanExport, &QAction::triggered, this, [this] { markSelected(planner::Mark::CanExport); });
    connect(aSetNotExport, &QAction::triggered, this, [this] { markSelected(planner::Mark::NotExport); });
    connect(aClearALL, &QAction::triggered, this, [this] { aClearALLExecute(); });
    connect(aPrint, &QAction::triggered, this, [this] { aPrintExecute(); });
    connect(aNewEvent, &QAction::triggered, this, [this] { newEvent(false, false); });
}

// Called on each visit to the journal page, with the grid pointer serving as the "already built"
// flag. It adds no rows; the refresh that follows in pageChanged does that.
void TfmScheduler::ensureJournal()
{
    if (cxGrid1DBTableView1)
        return;
    auto *contents = new QWidget(m_journalPage);
    buildJournal(contents);
    ui::takeFocusChainPlace(m_journalPage, contents);
    m_journalPage->layout()->addWidget(contents);
    contents->show(); // at once, not when the events run
}

// Builds the toolbar, grid, footer and navigator into the given page. It must run once only, since
// a second run would overwrite the grid and footer pointers.
void TfmScheduler::buildJournal(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *bar = new QToolBar(QStringLiteral("Панель журнала событий"), page);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto *exchange = new QToolButton(bar);
    exchange->setText(QStringLiteral("Обмен данными с Outlook"));
    exchange->setToolTip(QStringLiteral("Синхронизация данных с Outlook"));
    exchange->setIcon(QIcon::fromTheme(QStringLiteral("view-calendar")));
    exchange->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    exchange->setPopupMode(QToolButton::InstantPopup);
    auto *exchangeMenu = new QMenu(exchange);
    exchangeMenu->addActions({outlook_Export, outlook_Import});
    exchange->setMenu(exchangeMenu);
    bar->addWidget(exchange);
    auto *mark = new QToolButton(bar);
    mark->setText(QStringLiteral("Назначить выделенному"));
    mark->setIcon(QIcon::fromTheme(QStringLiteral("tag")));
    mark->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    mark->setPopupMode(QToolButton::InstantPopup);
    auto *markMenu = new QMenu(mark);
    markMenu->addActions({aSetLedgora, aSetOutlook});
    markMenu->addSeparator();
    markMenu->addActions({aSetCanExport, aSetNotExport});
    mark->setMenu(markMenu);
    bar->addWidget(mark);
    bar->addAction(aClearALL);
    bar->addSeparator();
    bar->addAction(DataSetDelete1);
    bar->addAction(aRefresh);
    layout->addWidget(bar);

    // Once this pointer is set, aRefreshExecute also fills the journal and selectedJournalIds
    // starts to read it.
    cxGrid1DBTableView1 = new QTreeWidget(page);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setHeaderLabels({QStringLiteral("Начало"), QStringLiteral("Событие"),
                                          QStringLiteral("Напомнить"), QStringLiteral("Когда напомнить"),
                                          QStringLiteral("Источник события"), QStringLiteral("Экспорт"),
                                          QStringLiteral("Назначение"), QStringLiteral("Текст")});
    cxGrid1DBTableView1->setRootIsDecorated(false);
    cxGrid1DBTableView1->setAlternatingRowColors(true);
    // Several rows can be chosen for the marking commands. Deleting still works on the single
    // event held by the panel.
    cxGrid1DBTableView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cxGrid1DBTableView1->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    layout->addWidget(cxGrid1DBTableView1, 1);
    JournalFooter = new QLabel(page);
    layout->addWidget(JournalFooter);
    // Saving and cancelling belong to the event window, where events are
    // edited: here they stay off. The bookmark names its event, as the rows
    // are made anew on every refresh.
    using ui::NavigatorButton;
    auto *navigator =
        new ui::GridNavigator(cxGrid1DBTableView1,
                              {NavigatorButton::First, NavigatorButton::Last, NavigatorButton::Delete,
                               NavigatorButton::Post, NavigatorButton::Cancel, NavigatorButton::Refresh,
                               NavigatorButton::SaveBookmark, NavigatorButton::GotoBookmark},
                              page);
    navigator->setObjectName(QStringLiteral("JournalNavigator"));
    // The navigator's delete button runs the ordinary delete action, so it asks the same question
    // and refreshes in the same way.
    navigator->setCommand(NavigatorButton::Delete, DataSetDelete1);
    navigator->setCommand(NavigatorButton::Refresh, aRefresh);
    // The key is the event ID, which fillJournal stores in column 0 only; that is why an index
    // from another column is first moved to column 0.
    navigator->setBookmarkKeys(
        [](const QModelIndex &index) { return index.siblingAtColumn(0).data(Qt::UserRole); },
        [this](const QVariant &key) {
            // The search starts at the first row and wants an exact match. If the bookmarked event
            // has since been deleted, the result is an invalid index.
            QAbstractItemModel *model = cxGrid1DBTableView1->model();
            const QModelIndexList found =
                model->match(model->index(0, 0), Qt::UserRole, key, 1, Qt::MatchExactly);
            return found.isEmpty() ? QModelIndex() : found.first();
        });
    layout->addWidget(navigator);
    connect(cxGrid1DBTableView1, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { editEvent(item->data(0, Qt::UserRole).toLongLong()); });
    // Moving through the rows makes the panel follow. The item is null when no row is current, and
    // the panel then keeps its event.
    connect(cxGrid1DBTableView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item)
            ScrollBox1->setEvent(item->data(0, Qt::UserRole).toLongLong());
    });
}

// Rebuilds all rows from the calendar's list, so it has to run after setRows. The old items are
// destroyed, and with them a multiple selection; only the row of the panel's event becomes current
// again.
void TfmScheduler::fillJournal()
{
    // Clearing the grid and setting the current row would emit currentItemChanged, and its handler
    // would change the panel's event in the middle of the rebuild.
    const QSignalBlocker block(cxGrid1DBTableView1);
    const qint64 current = ScrollBox1->eventId();
    cxGrid1DBTableView1->clear();
    QTreeWidgetItem *focus = nullptr;
    const QColor info(0xe8, 0xf0, 0xfa);
    for (const PlannerRow &row : cxScheduler->rows()) {
        auto *item = new QTreeWidgetItem(cxGrid1DBTableView1);
        item->setData(0, Qt::UserRole, row.id);
        item->setText(0, row.start.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
        item->setBackground(0, info);
        item->setText(1, row.caption);
        item->setCheckState(2, row.reminder ? Qt::Checked : Qt::Unchecked);
        item->setText(3, row.reminderTime.isValid()
                             ? row.reminderTime.toString(QStringLiteral("dd.MM.yyyy HH:mm"))
                             : QString());
        // Only the value 1 counts as a Ledgora event and any other value is shown as Outlook.
        // Column 5 treats tag2 the same way: 1 allows export, anything else reads as forbidden.
        item->setText(4,
                      row.tag1 == 1 ? QStringLiteral("Ледгора событие") : QStringLiteral("Outlook событие"));
        item->setIcon(
            4, QIcon::fromTheme(row.tag1 == 1 ? QStringLiteral("flag-green") : QStringLiteral("flag-blue")));
        item->setText(5, row.tag2 == 1 ? QStringLiteral("Разрешить экспорт")
                                       : QStringLiteral("Запретить экспорт"));
        item->setIcon(5, QIcon::fromTheme(row.tag2 == 1 ? QStringLiteral("dialog-ok")
                                                        : QStringLiteral("dialog-cancel")));
        item->setText(6, row.location);
        item->setText(7, row.message);
        if (row.id == current)
            focus = item;
    }
    // If the panel's event is not among the rows, or the panel has none, the grid is left without
    // a restored row.
    if (focus)
        cxGrid1DBTableView1->setCurrentItem(focus);
    // Column 1 is left out because it stretches to fill the free width. Columns 6 and 7 hold free
    // text and are not fitted to it.
    for (int c : {0, 2, 3, 4, 5})
        cxGrid1DBTableView1->resizeColumnToContents(c);
    JournalFooter->setText(QStringLiteral("Событий: %1").arg(cxScheduler->rows().size()));
}

// Brings the calendar, the journal, the panel and the command states in line with the database. It
// does not emit eventsChanged; callers that wrote events do that themselves.
void TfmScheduler::aRefreshExecute()
{
    std::vector<PlannerRow> rows;
    // Without a connection the list stays empty, so the calendar and the journal are cleared
    // instead of showing events from the earlier database.
    if (m_dm.isConnected())
        rows = planner::loadRows(m_dm.database());
    cxScheduler->setRows(std::move(rows));
    if (cxGrid1DBTableView1)
        fillJournal();
    ScrollBox1->reload();
    // Clearing everything needs at least one row, while deleting and carrying out need an event in
    // the panel. The panel is asked after its reload, so the buttons match what it holds then.
    const bool any = !cxScheduler->rows().empty();
    aClearALL->setEnabled(any);
    DataSetDelete1->setEnabled(ScrollBox1->eventId() > 0);
    provide_Event->setEnabled(ScrollBox1->eventId() > 0);
}

// Handles a choice made in the calendar by passing it to the panel. The buttons follow the panel's
// event rather than the ID that came in.
void TfmScheduler::selectionChanged(qint64 id)
{
    ScrollBox1->setEvent(id);
    DataSetDelete1->setEnabled(ScrollBox1->eventId() > 0);
    provide_Event->setEnabled(ScrollBox1->eventId() > 0);
}

// Works in the other direction from selectionChanged: code picks the event, and the panel and
// calendar follow. Callers that have just written an event refresh first, so that the calendar
// already has its row. An ID of 0 empties the panel but leaves the calendar's selection as it is.
void TfmScheduler::setCurrentEvent(qint64 id)
{
    ScrollBox1->setEvent(id);
    if (id > 0 && cxScheduler->selectedId() != id) {
        // Without the block, selectEvent would send selectionChanged back here and set the panel's
        // event a second time.
        const QSignalBlocker block(cxScheduler);
        cxScheduler->selectEvent(id);
    }
    DataSetDelete1->setEnabled(ScrollBox1->eventId() > 0);
    provide_Event->setEnabled(ScrollBox1->eventId() > 0);
}

qint64 TfmScheduler::currentEvent() const
{
    return ScrollBox1->eventId();
}

void TfmScheduler::goToDate(const QDate &date)
{
    cxScheduler->goToDate(date);
}

void TfmScheduler::pageChanged()
{
    // The grid must exist before the refresh below, or the first visit would show an empty
    // journal.
    if (cxPageControl2->currentWidget() == m_journalPage)
        ensureJournal();
    // Switching pages saves a pending change and shows the events afresh.
    ScrollBox1->post();
    aRefreshExecute();
}

qint64 TfmScheduler::newEvent(bool allDay, bool repeating, int kind)
{
    return newEventOn(cxScheduler->date(), allDay, repeating, kind);
}

// Prepares a row, lets the user change it in the dialog and stores what the dialog returns. The
// answer 0 covers both a cancelled dialog and a failed write; in both cases there is no refresh
// and no signal.
qint64 TfmScheduler::newEventOn(const QDate &day, bool allDay, bool repeating, int kind)
{
    ScrollBox1->post();
    PlannerRow row;
    const QTime now = QTime::currentTime();
    if (allDay) {
        row.start = QDateTime(day, QTime(0, 0));
        // The end is the following midnight, so an all-day event on 5 March runs from 5 March
        // 00:00 to 6 March 00:00. A repeating all-day event keeps this one-day length.
        row.finish = row.start.addDays(1);
        row.options = planner::AllDayOption;
    } else {
        // Starts at the next full hour: at 14:20 the event is set for 15:00 to 15:30. The cap at
        // 23 keeps the hour valid, so at 23:40 it starts at 23:00 on the same day.
        row.start = QDateTime(day, QTime(qMin(now.hour() + 1, 23), 0));
        row.finish = repeating ? row.start : row.start.addSecs(30 * 60);
    }
    // The rule is derived from the chosen day and stored as text. The type and the recurrence text
    // are set together, so that the row is marked as repeating and also carries its rule.
    if (repeating) {
        sched::Recurrence r;
        r.rule = sched::RecurrencePattern::defaultsFor(day).toRule();
        row.recurrenceInfo = r.toText(allDay);
        row.type = 1;
    }
    row.kind = kind;
    planner::TfmEventDialog dialog(row, this);
    if (runEventDialog(dialog) != QDialog::Accepted)
        return 0;
    qint64 id = 0;
    try {
        id = planner::writeEvent(m_dm, dialog.row());
    } catch (const std::exception &) {
        msg::error(tx::lg_ErrorPost());
        return 0;
    }
    // The new row has to be in the calendar before it can be selected there, so the refresh comes
    // before setCurrentEvent.
    aRefreshExecute();
    setCurrentEvent(id);
    emit eventsChanged();
    return id;
}

// Saves the panel first and then reads the row from the database, so the dialog starts from the
// latest values and not from the calendar's copy. False means no connection, no such event, a
// cancelled dialog or a failed write.
bool TfmScheduler::editEvent(qint64 id)
{
    ScrollBox1->post();
    const std::optional<PlannerRow> row =
        m_dm.isConnected() ? planner::loadRow(m_dm.database(), id) : std::nullopt;
    if (!row)
        return false;
    planner::TfmEventDialog dialog(*row, this);
    if (runEventDialog(dialog) != QDialog::Accepted)
        return false;
    try {
        planner::writeEvent(m_dm, dialog.row());
    } catch (const std::exception &) {
        msg::error(tx::lg_ErrorPost());
        return false;
    }
    aRefreshExecute();
    setCurrentEvent(id);
    emit eventsChanged();
    return true;
}

// Opens only the recurrence part; the event dialog serves as the holder of the row and is not run
// through runEventDialog.
bool TfmScheduler::editRecurrence(qint64 id)
{
    ScrollBox1->post();
    const std::optional<PlannerRow> row =
        m_dm.isConnected() ? planner::loadRow(m_dm.database(), id) : std::nullopt;
    if (!row)
        return false;
    planner::TfmEventDialog dialog(*row, this);
    dialog.openRecurrence();
    PlannerRow changed = dialog.row();
    // Comparing the recurrence text shows whether anything was changed. An unchanged rule counts
    // as a cancel: nothing is written and the answer is false.
    if (changed.recurrenceInfo == row->recurrenceInfo)
        return false;
    planner::writeEvent(m_dm, changed);
    aRefreshExecute();
    setCurrentEvent(id);
    emit eventsChanged();
    return true;
}

void TfmScheduler::provide_EventExecute()
{
    const qint64 id = ScrollBox1->eventId();
    // The first test skips saving when the panel has no event. If saving is refused, the command
    // stops, so an event is not carried out with values that differ from those on screen.
    if (id <= 0 || !ScrollBox1->post())
        return;
    RunCommand([&] { m_commands->provideEvent(window(), id); }, EngineText);
    aRefreshExecute();
    emit eventsChanged();
}

// Deletes the one event held by the panel, after a question that names it by its caption. The
// context menu, the toolbar and the journal's navigator all end up here.
void TfmScheduler::DataSetDelete1Execute()
{
    const qint64 id = ScrollBox1->eventId();
    if (id <= 0)
        return;
    if (msg::ask(tx::wrn_txt(), msg::PromptIcon::Question,
                 QStringLiteral("ВНИМАНИЕ! Удалить событие: ") + ScrollBox1->row().caption + QLatin1Char('?'),
                 msg::PromptButton::Ok | msg::PromptButton::Cancel) != msg::PromptButton::Ok)
        return;
    planner::deleteEvent(m_dm.database(), id);
    // The panel lets go of the deleted event before the refresh reloads it. With the ID at 0 the
    // refresh also switches off the delete and carry-out commands.
    ScrollBox1->setEvent(0);
    aRefreshExecute();
    emit eventsChanged();
}

void TfmScheduler::aClearALLExecute()
{
    if (msg::ask(tx::wrn_txt(), msg::PromptIcon::Question,
                 QStringLiteral("ВНИМАНИЕ! Удалить все события из ежедневника?"),
                 msg::PromptButton::Yes | msg::PromptButton::No) != msg::PromptButton::Yes)
        return;
    // Created after the question is answered and kept to the end of the method, so it spans the
    // refresh as well as the deletion.
    TSaveCursor wait;
    planner::clearAll(m_dm.database());
    ScrollBox1->setEvent(0);
    aRefreshExecute();
    emit eventsChanged();
}

// Gives the IDs of the selected journal rows, which is empty both when nothing is selected and
// when the journal has not been built.
QList<qint64> TfmScheduler::selectedJournalIds() const
{
    QList<qint64> ids;
    if (!cxGrid1DBTableView1)
        return ids; // the journal was never shown: nothing chosen in it
    for (QTreeWidgetItem *item : cxGrid1DBTableView1->selectedItems())
        ids << item->data(0, Qt::UserRole).toLongLong();
    return ids;
}

void TfmScheduler::markSelected(planner::Mark mark)
{
    ScrollBox1->post();
    // The IDs are copied because the refresh below destroys the grid's items. After it, the first
    // marked event becomes the one in work.
    const QList<qint64> ids = selectedJournalIds();
    planner::markEvents(m_dm.database(), ids, mark);
    aRefreshExecute();
    if (!ids.isEmpty())
        setCurrentEvent(ids.first());
}

void TfmScheduler::outlook_ExportExecute()
{
    if (msg::ask(tx::wrn_txt(), msg::PromptIcon::Question,
                 QStringLiteral("ВНИМАНИЕ! Экспортировать данные ежедневника в Outlook?\n"
                                "Будут обработаны события для которых [Экспорт разрешен]!"),
                 msg::PromptButton::Yes | msg::PromptButton::No) != msg::PromptButton::Yes)
        return;
    // Pending panel edits are written first, so the exported file contains them.
    ScrollBox1->post();
    const QString path = chooseIcsFile(window(), true);
    if (path.isEmpty())
        return;
    try {
        // The object lives inside the try block, so it is already destroyed when the handler opens
        // its message box.
        TSaveCursor wait;
        planner::exportEvents(m_dm.database(), path, dbTag(m_dm));
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
        return;
    }
    aRefreshExecute();
}

// Failure can arrive in two ways, as an exception or as a result whose ok flag is false. Either
// one shows its text and returns before the panel is emptied, the view refreshed or eventsChanged
// sent.
void TfmScheduler::outlook_ImportExecute()
{
    if (msg::ask(tx::wrn_txt(), msg::PromptIcon::Question,
                 QStringLiteral("ВНИМАНИЕ! Импортировать данные из Outlook в ежедневник?\n"
                                "События импортированные ранее будут перегружены"),
                 msg::PromptButton::Yes | msg::PromptButton::No) != msg::PromptButton::Yes)
        return;
    ScrollBox1->post();
    const QString path = chooseIcsFile(window(), false);
    if (path.isEmpty())
        return;
    planner::ImportResult result;
    try {
        TSaveCursor wait;
        result = planner::importEvents(m_dm, path);
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
        return;
    }
    if (!result.ok) {
        msg::error(result.error);
        return;
    }
    // Events imported earlier are loaded anew, so the panel drops its event before the refresh
    // rather than keep one the import may have replaced.
    ScrollBox1->setEvent(0);
    aRefreshExecute();
    emit eventsChanged();
    QString done = QStringLiteral("Импорт данных из Outlook в ежедневник успешно завершен!");
    // Mentions events left out because of their sub-daily repetition; an empty note leaves the
    // success message as it is.
    const QString note = planner::subDailyNote(result.skippedSubDaily);
    if (!note.isEmpty())
        done += QStringLiteral("\n") + note;
    msg::info(done);
}

// Does nothing when the panel is already at home. Call it before the borrowing dialog is
// destroyed, because Qt deletes child widgets with their parent and ScrollBox1 would be left
// dangling.
void TfmScheduler::takePanelBack()
{
    if (ScrollBox1->parentWidget() != cxTabSheet1) {
        ScrollBox1->setParent(cxTabSheet1);
        cxTabSheet1->layout()->addWidget(ScrollBox1);
        // Changing the parent hides a widget in Qt, so the panel has to be shown again explicitly.
        ScrollBox1->show();
    }
}

void TfmScheduler::aPrintExecute()
{
    const std::unique_ptr<QStandardItemModel> model = cxScheduler->printModel();
    const QString title =
        QStringLiteral("Ежедневник: %1 – %2")
            .arg(cxScheduler->rangeStart().toString(QStringLiteral("dd.MM.yyyy")),
                 cxScheduler->rangeEnd().addDays(-1).toString(QStringLiteral("dd.MM.yyyy")));
    const std::unique_ptr<QTextDocument> document = report::gridDocument(*model, {0, 1, 2, 3}, title);
    report::PageSetup setup;
    setup.pageSize = QPageSize(QPageSize::Letter);
    setup.footerMm = 6.35;
    setup.documentName = QStringLiteral("Ежедневник");
    setup.previewCaption = QStringLiteral("Предпросмотр");
    report::DocumentPrinter(*document, setup).preview(this, previewRunner);
}
