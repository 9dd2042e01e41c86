/*
 * Runs the planning tab and the reminders of the main window. The constructor builds the pages,
 * timers, actions and menu entries, while the planner window and the reminder window are made at
 * first need. An eTimer tick goes to eTimerTimer, which stores the IDs of the due events in
 * ReminderFilter; tray animation, sound and reminder window follow from that list. The flag quiet
 * holds the window back, and m_retry repeats the attempt while the interface is busy. Planner
 * commands go through ShowPlannerTab and ensureScheduler, which gives null as long as no planner
 * could be made for want of a connection.
 */
#include "MainPlanner.h"

#include "AppPaths.h"
#include "BusyCursor.h"
#include "DataModule.h"
#include "IniFile.h"
#include "JournalGrid.h"
#include "Languageconst.h"
#include "Main.h"
#include "MainActions.h"
#include "MainFilterStrip.h"
#include "MainTray.h"
#include "Messages.h"
#include "uRemainder.h"
#include "uScheduler.h"
#include "ufmCreditCalc.h"

#include <QAction>
#include <QApplication>
#include <QAudioDevice>
#include <QHBoxLayout>
#include <QMediaDevices>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSoundEffect>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using mainrules::MainTab;

namespace {

// While a modal dialog or a busy command holds the interface the reminder
// neither switches tabs nor opens its window.
bool defaultInterfaceBusy()
{
    // An open popup, such as a menu or the list of a combo box, counts as busy too.
    return QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr ||
           BusyCursor::isBusy();
}

} // namespace

// The window owns this object as its parent. Its PageControl1, Panel_Outlook, FileMenu, menu bar,
// tray and actions must exist already, because the build steps use them at once.
MainPlanner::MainPlanner(TfmMain &main, TDM &dm) : QObject(&main), m_main(main), m_dm(dm)
{
    setObjectName(QStringLiteral("MainPlanner"));
    interfaceBusy = &defaultInterfaceBusy;
    // The effect is made at the first call that finds both an output device and the sound file,
    // then reused. The device test runs at each call, so an output plugged in later is enough for
    // the next reminder to be heard.
    playSound = [this] {
        // Silent where the machine has no sound output.
        if (QMediaDevices::audioOutputs().isEmpty())
            return;
        if (!m_sound) {
            const QString file = AppPaths::findShipped(QStringLiteral("Sound/reminder.wav"));
            if (file.isEmpty())
                return;
            m_sound = new QSoundEffect(this);
            m_sound->setObjectName(QStringLiteral("eWaveComp"));
            m_sound->setSource(QUrl::fromLocalFile(file));
        }
        m_sound->play();
    };
    build();
    buildCommands();
}

MainPlanner::~MainPlanner() = default;

void MainPlanner::build()
{
    QWidget *page = m_main.PageControl1->findChild<QWidget *>(QStringLiteral("TabSheetPlan"));
    cxPageControlPlan = new QTabWidget(page);
    cxPageControlPlan->setObjectName(QStringLiteral("cxPageControlPlan"));
    // Both pages are made without a parent; addTab below hands them over to the tab widget, which
    // then owns them.
    cxTabSheetSheduler = new QWidget;
    cxTabSheetSheduler->setObjectName(QStringLiteral("cxTabSheetSheduler"));
    auto *diaryLayout = new QVBoxLayout(cxTabSheetSheduler);
    diaryLayout->setContentsMargins(0, 0, 0, 0);
    cxTabSheetClassicPlan = new QWidget;
    cxTabSheetClassicPlan->setObjectName(QStringLiteral("cxTabSheetClassicPlan"));
    auto *classicLayout = new QVBoxLayout(cxTabSheetClassicPlan);
    classicLayout->setContentsMargins(0, 0, 0, 0);
    cxPageControlPlan->addTab(cxTabSheetSheduler, QIcon::fromTheme(QStringLiteral("view-calendar")),
                              QStringLiteral("Ежедневник, периодические операции"));
    cxPageControlPlan->addTab(cxTabSheetClassicPlan, QIcon::fromTheme(QStringLiteral("view-list-details")),
                              QStringLiteral("Обычное планирование"));
    if (page && page->layout())
        page->layout()->addWidget(cxPageControlPlan);
    // Connected after the two addTab calls: adding the first page already changes the current
    // index, and pageChanged would run while the planner is still being built.
    connect(cxPageControlPlan, &QTabWidget::currentChanged, this, [this] { pageChanged(); });

    eTimer = new QTimer(this);
    eTimer->setObjectName(QStringLiteral("eTimer"));
    // One minute. The timer is only set up here; firstShow starts it.
    eTimer->setInterval(60000);
    connect(eTimer, &QTimer::timeout, this, [this] { eTimerTimer(); });
    // Swaps the tray picture about three times a second for as long as setAnimation keeps this
    // timer running.
    m_animation = new QTimer(this);
    m_animation->setInterval(300);
    connect(m_animation, &QTimer::timeout, this, [this] {
        m_frame = !m_frame;
        QSystemTrayIcon *tray = m_main.tray().icon();
        tray->setIcon(m_frame ? QIcon::fromTheme(QStringLiteral("appointment-soon"),
                                                 QIcon::fromTheme(QStringLiteral("dialog-information")))
                              : QApplication::windowIcon());
    });
    // showDueInterface starts this single shot when the interface is busy and is called again by
    // it a second later. The chain ends by itself once the window can open or nothing is left to
    // show.
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    m_retry->setInterval(1000);
    connect(m_retry, &QTimer::timeout, this, [this] { showDueInterface(); });
}

// makeActions has to come first: the later steps connect the actions it creates and put them on
// the panel and in the menus.
void MainPlanner::buildCommands()
{
    makeActions();
    wireActions();
    buildPanel();
    addToMenus();
}

void MainPlanner::makeActions()
{
    auto command = [this](const char *name, const QString &caption, const QString &icon,
                          const QString &hint = {}) {
        // The window owns the action. Panel button and menu entry share this one object, so a
        // change to its text or enabled state shows in both.
        auto *a = new QAction(QIcon::fromTheme(icon), caption, &m_main);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint.isEmpty() ? caption : hint);
        a->setProperty("category", QStringLiteral("Event"));
        m_main.addAction(a);
        return a;
    };
    NewEveint = command("NewEveint", QStringLiteral("Новое событие"), QStringLiteral("appointment-new"),
                        QStringLiteral("Новое событие ежедневника"));
    NewEventFullDay =
        command("NewEventFullDay", QStringLiteral("Новое событие на весь день"),
                QStringLiteral("view-calendar-day"), QStringLiteral("Новое событие на весь день"));
    NewRepeatEvent = command("NewRepeatEvent", QStringLiteral("Новое повторяющееся событие"),
                             QStringLiteral("appointment-recurring"));
    NewRepeatPay =
        command("NewRepeatPay", QStringLiteral("Новый повторяющийся платеж"), QStringLiteral("wallet-open"));
    EventToDay = command("EventToDay", QStringLiteral("На сегодня"), QStringLiteral("go-jump-today"),
                         QStringLiteral("Перейти на сегодня"));
    aStopReminder = command("aStopReminder", QStringLiteral("Остановить напоминание"),
                            QStringLiteral("media-playback-stop"));
    aStartReminder = command("aStartReminder", QStringLiteral("Включить напоминание"),
                             QStringLiteral("media-playback-start"));
    Outlook1 =
        command("Outlook1", QStringLiteral("Экспорт событий в Outlook"), QStringLiteral("document-export"),
                QStringLiteral("Экспорт событий в файл календаря (.ics)"));
    Outlook2 =
        command("Outlook2", QStringLiteral("Импорт событий из Outlook"), QStringLiteral("document-import"),
                QStringLiteral("Импорт событий из файла календаря (.ics)"));
    aPlannerPrint = command("cxButton6", QStringLiteral("Печать"), QStringLiteral("document-print"));
}

void MainPlanner::wireActions()
{
    // The commands that work in the planner bring its tab to the front first.
    auto onScheduler = [this](QAction *a, std::function<void(TfmScheduler &)> act) {
        // act is captured by value, since the argument of onScheduler is gone by the time the
        // action fires. Without a planner the command ends after showing the tab.
        connect(a, &QAction::triggered, this, [this, act] {
            ShowPlannerTab();
            if (TfmScheduler *s = ensureScheduler())
                act(*s);
        });
    };
    // The flags of newEvent stand for a full-day and a repeating event. NewRepeatPay is not wired
    // this way because NewRepeatPayExecute needs the new event's ID for its dialog.
    onScheduler(NewEveint, [](TfmScheduler &s) { s.newEvent(false, false); });
    onScheduler(NewEventFullDay, [](TfmScheduler &s) { s.newEvent(true, false); });
    onScheduler(NewRepeatEvent, [](TfmScheduler &s) { s.newEvent(false, true); });
    connect(NewRepeatPay, &QAction::triggered, this, [this] { NewRepeatPayExecute(); });
    // The clock is read at the click, not when the action is wired, so a replaced now counts here
    // as well.
    onScheduler(EventToDay, [this](TfmScheduler &s) { s.goToDate(now().date()); });
    onScheduler(aPlannerPrint, [](TfmScheduler &s) { s.aPrintExecute(); });
    connect(aStopReminder, &QAction::triggered, this, [this] { aStopReminderExecute(); });
    connect(aStartReminder, &QAction::triggered, this, [this] { aStartReminderExecute(); });
    onScheduler(Outlook1, [](TfmScheduler &s) { s.outlook_ExportExecute(); });
    onScheduler(Outlook2, [](TfmScheduler &s) { s.outlook_ImportExecute(); });
    // Both commands open the window as a user request, which makes aRemaiderWindowExecute run a
    // fresh check first.
    m_main.actions().wire(QStringLiteral("aRemaiderWindow"), [this] { aRemaiderWindowExecute(true); });
    m_main.actions().wire(QStringLiteral("aWinRemember"), [this] { aRemaiderWindowExecute(true); });
    m_main.actions().wire(QStringLiteral("aCreditCalc"), [this] { aCreditCalcExecute(); });
}

void MainPlanner::buildPanel()
{
    // The panel above the planning tab.
    auto *panel = m_main.Panel_Outlook;
    auto *panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(4, 2, 4, 2);
    for (QAction *a : {NewEveint, NewEventFullDay, NewRepeatEvent, NewRepeatPay, EventToDay, aPlannerPrint}) {
        auto *b = new QToolButton(panel);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        panelLayout->addWidget(b);
    }
    panelLayout->addStretch();
    // Moves the panel to just above the tabs. It is removed first so that indexOf counts without
    // it: with the panel at 0 and the tabs at 3, the tabs stand at 2 after the removal, and the
    // panel goes in at 2.
    if (auto *central = qobject_cast<QVBoxLayout *>(m_main.centralWidget()->layout())) {
        central->removeWidget(panel);
        central->insertWidget(central->indexOf(m_main.PageControl1), panel);
    }
}

void MainPlanner::addToMenus()
{
    // "Ежедневник" heads "Операции" in the file menu and in the classic
    // window menu. The menus are found by name: their titles follow the
    // language file.
    auto *diary = new QMenu(QStringLiteral("Ежедневник"), m_main.FileMenu);
    diary->setIcon(QIcon::fromTheme(QStringLiteral("view-calendar")));
    diary->setObjectName(QStringLiteral("NDiary"));
    diary->addAction(m_main.actions().action(QStringLiteral("aRemaiderWindow")));
    diary->addSeparator();
    diary->addActions({NewEveint, NewEventFullDay, NewRepeatEvent, NewRepeatPay});
    diary->addSeparator();
    diary->addActions({Outlook1, Outlook2});
    for (QMenu *operations : {m_main.FileMenu->findChild<QMenu *>(QStringLiteral("NOperation")),
                              m_main.menuBar()->findChild<QMenu *>(QStringLiteral("tmOperation"))}) {
        if (!operations)
            continue;
        // In an empty menu value(0) gives null, and the two inserts then append. Otherwise both go
        // before the same old first entry, which leaves the submenu on top, then the separator,
        // then the old entries.
        QAction *first = operations->actions().value(0);
        operations->insertMenu(first, diary);
        operations->insertSeparator(first);
    }
    // The tray menu's reminder item.
    if (QMenu *tray = m_main.tray().icon()->contextMenu()) {
        for (QAction *item : tray->actions()) {
            if (item->objectName() == QLatin1String("NReminder"))
                m_trayItem = item;
        }
    }
    if (m_trayItem) {
        connect(m_trayItem, &QAction::triggered, this, [this] {
            // One item serves both commands; m_trayItemStops tells which of them a click means
            // now.
            if (m_trayItemStops)
                aStopReminderExecute();
            else
                aStartReminderExecute();
        });
    }
}

// Changes the flag and the text together, so that the tray item does what it says. The flag is set
// even where the tray menu has no such item.
void MainPlanner::setReminderItem(bool stopMode)
{
    m_trayItemStops = stopMode;
    if (m_trayItem)
        m_trayItem->setText(stopMode ? aStopReminder->text() : aStartReminder->text());
}

// Makes the planner once, at the first call with a connected database, and returns the same one
// from then on, even if the connection has been closed since. The result can be null, so callers
// test it.
TfmScheduler *MainPlanner::ensureScheduler()
{
    if (!m_scheduler && m_dm.isConnected()) {
        m_scheduler = new TfmScheduler(m_dm, cxTabSheetSheduler);
        fmScheduler = m_scheduler;
        cxTabSheetSheduler->layout()->addWidget(m_scheduler);
        // A change in the planner can alter what the reminder window lists, so an open one reads
        // its data again. A hidden one needs nothing: aRemaiderWindowExecute calls FormShow
        // whenever it shows it.
        connect(m_scheduler, &TfmScheduler::eventsChanged, this, [this] {
            if (m_remainder && m_remainder->isVisible())
                m_remainder->FormShow();
        });
    }
    if (m_scheduler)
        m_scheduler->show();
    return m_scheduler;
}

void MainPlanner::refreshStep()
{
    if (m_main.activeTab() != MainTab::Planning)
        return;
    // A planner made just now has read the events already.
    const bool existed = m_scheduler != nullptr;
    if (TfmScheduler *s = ensureScheduler(); s && existed)
        s->aRefreshExecute();
    // The journal panel belongs to the classic plan page.
    if (m_main.Panel_GRID->parentWidget() != cxTabSheetClassicPlan) {
        cxTabSheetClassicPlan->layout()->addWidget(m_main.Panel_GRID);
        m_main.Panel_GRID->show();
    }
    // The two strips exclude each other: the diary page has the planner commands, the classic page
    // the journal's filters.
    const bool diary = cxPageControlPlan->currentWidget() == cxTabSheetSheduler;
    m_main.Panel_Outlook->setVisible(diary);
    m_main.filterStrip()->setVisible(!diary);
}

// The page can also change while another main tab is in front, and that needs no refresh. On the
// planning tab FilterChange refreshes the view, and refreshStep then sets the panels for the new
// page.
void MainPlanner::pageChanged()
{
    if (m_main.activeTab() != MainTab::Planning)
        return;
    m_main.FilterChange(cxPageControlPlan);
}

// Switches and refreshes only when another tab is in front, so a command used on the planning tab
// does not reload the view. The planner is asked for in both cases.
void MainPlanner::ShowPlannerTab()
{
    if (m_main.activeTab() != MainTab::Planning) {
        m_main.setActiveTab(MainTab::Planning);
        m_main.FilterChange(nullptr);
    }
    ensureScheduler();
}

void MainPlanner::firstShow()
{
    // Checked directly as well, because the first timeout comes a full minute after start.
    eTimerTimer();
    eTimer->start();
}

// ------------------------------------------------------------------ reminders

void MainPlanner::eTimerTimer(bool openWindow)
{
    if (!m_dm.isConnected())
        return;
    // The file is read at each check, so a changed setting works from the next one on. A missing
    // value counts as "open". Any other value sets quiet, and going back to "open" does not clear
    // it; aRemaiderWindowExecute does that.
    const ini::IniFile ini(AppPaths::iniPath());
    if (ini.readString(QStringLiteral("DM"), QStringLiteral("WinRemider"), QStringLiteral("open")) !=
        QLatin1String("open"))
        quiet = true;
    QList<qint64> due;
    // When the query throws, the return leaves ReminderFilter, the tray item and the animation as
    // the last successful check set them.
    try {
        due = planner::dueEvents(m_dm.database(), now());
    } catch (const std::exception &) {
        // A closed or busy database: the next minute tries again.
        return;
    }
    // Stored before any window is touched: showDueInterface tests this list, and the reminder
    // window reads it through dueIds.
    ReminderFilter = due;
    if (due.isEmpty()) {
        setAnimation(false);
        if (m_trayItem)
            m_trayItem->setVisible(false);
        return;
    }
    setReminderItem(true);
    if (m_trayItem)
        m_trayItem->setVisible(true);
    setAnimation(true);
    if (playSound)
        playSound();
    // Without permission to open, a window already in view still takes the new list.
    // aRemaiderWindowExecute passes false because it shows the window itself; true would lead
    // through showDueInterface back into it.
    if (openWindow && !quiet)
        showDueInterface();
    else if (m_remainder && m_remainder->isVisible())
        m_remainder->FormShow();
}

void MainPlanner::showDueInterface()
{
    // Tested again here because a retry comes a second or more after the check, and the reminders
    // may have been silenced or the list emptied meanwhile.
    if (quiet || ReminderFilter.isEmpty())
        return;
    // Under a modal dialog or a running command the reminder waits.
    if (interfaceBusy && interfaceBusy()) {
        // Starting a timer that already runs only restarts it, so a minute check that falls into
        // the wait does not begin a second chain.
        m_retry->start();
        return;
    }
    if (m_main.activeTab() != MainTab::Planning) {
        m_main.setActiveTab(MainTab::Planning);
        m_main.FilterChange(nullptr);
    }
    aRemaiderWindowExecute(false);
}

void MainPlanner::setAnimation(bool on)
{
    m_animating = on;
    QSystemTrayIcon *tray = m_main.tray().icon();
    if (on) {
        // The tray icon needs a picture before it is shown; the animation would supply one only
        // after its first 300 ms.
        if (tray->icon().isNull())
            tray->setIcon(QIcon::fromTheme(QStringLiteral("appointment-soon"),
                                           QIcon::fromTheme(QStringLiteral("dialog-information"))));
        tray->show();
        if (!m_animation->isActive())
            m_animation->start();
    } else {
        // The animation can stop on either picture, so the application's own is put back. The icon
        // stays while the window is in the tray, where it is the way back to it.
        m_animation->stop();
        tray->setIcon(QApplication::windowIcon());
        if (!m_main.tray().inTray())
            tray->hide();
    }
}

void MainPlanner::aStopReminderExecute()
{
    setReminderItem(false);
    eTimer->stop();
    // A reminder waiting for a dialog to close would otherwise still open after the user has
    // stopped the reminders.
    m_retry->stop();
    setAnimation(false);
}

void MainPlanner::aStartReminderExecute()
{
    setReminderItem(true);
    // A running timer is left alone, so repeating the command neither restarts the minute nor
    // plays the sound again.
    if (!eTimer->isActive()) {
        eTimer->start();
        eTimerTimer();
    }
}

void MainPlanner::aRemaiderWindowExecute(bool byUser)
{
    // Opening the window ends the quiet state. For a user request the check below can set it again
    // from the ini file.
    quiet = false;
    if (!m_remainder) {
        m_remainder = new TfmRemainder(m_dm, &m_main);
        fmRemainder = m_remainder;
        // The reminder window acts through these callbacks. dueIds hands out the list as the last
        // check left it, so runCheck has to come first where fresh IDs are wanted.
        m_remainder->dueIds = [this] { return ReminderFilter; };
        m_remainder->stopReminders = [this] { aStopReminderExecute(); };
        m_remainder->runCheck = [this] { eTimerTimer(false); };
        m_remainder->setQuiet = [this] { quiet = true; };
        m_remainder->openPlanner = [this]() -> TfmScheduler * {
            // The main window may be hidden or in the tray, and the planner could not be seen
            // until it is restored.
            if (!m_main.isVisible() || m_main.tray().inTray())
                m_main.trayRestoreFromExecute();
            ShowPlannerTab();
            cxPageControlPlan->setCurrentWidget(cxTabSheetSheduler);
            return ensureScheduler();
        };
    }
    // Runs before the window is shown so that FormShow reads a current list. The automatic path
    // comes from a check whose result is in ReminderFilter already.
    if (byUser)
        eTimerTimer(false);
    if (m_main.activeTab() != MainTab::Planning) {
        m_main.setActiveTab(MainTab::Planning);
        m_main.FilterChange(nullptr);
    }
    m_remainder->show();
    m_remainder->raise();
    m_remainder->FormShow();
}

// Returns the new event's ID, or 0 when there is no planner or newEvent gives no positive ID. The
// event is created before the dialog opens, as the dialog works on its ID; the refresh afterwards
// picks up what was changed there.
qint64 MainPlanner::NewRepeatPayExecute()
{
    ShowPlannerTab();
    TfmScheduler *s = ensureScheduler();
    if (!s)
        return 0;
    const qint64 id = s->newEvent(false, true, planner::PaymentEvent);
    if (id <= 0)
        return 0;
    s->setCurrentEvent(id);
    TfmRepitPay dialog(m_dm, *s, id, &m_main);
    dialog.exec();
    s->aRefreshExecute();
    return id;
}

void MainPlanner::aCreditCalcExecute()
{
    if (!m_dm.isConnected())
        return;
    if (!fmCreditCalc)
        fmCreditCalc = new TfmCreditCalc(m_dm, &m_main);
    // The calculator is made once and kept, so the button's visibility and caption are set anew at
    // each opening to follow the bank import command and the current language texts.
    fmCreditCalc->btnOrviCalc->setVisible(
        m_main.actions().action(QStringLiteral("aBankImportsXML"))->isVisible());
    fmCreditCalc->btnOrviCalc->setText(tx::eOrviWWWCalcCaption());
    fmCreditCalc->exec();
    m_main.FilterChange(nullptr);
}
