#pragma once
// The main window's planning tab and reminders: the tab's two pages (the
// docked planner window and the classic plan, the journal of planned
// operations), the planner commands of the file menu and of the panel above
// the tab, the reminder timer with its tray animation and sound, the
// reminder window, and the credit calculator command.
//
// The reminder check runs at the window's first show and every minute. It
// finds the events whose reminder is due (an ID list, MyReminder 1, a
// reminder time passed, an occurrence within the last 365 days), animates
// the tray icon and plays the sound; unless reminders are quiet it brings
// the planning tab forward and shows the reminder window, but never while a
// modal dialog or a busy command is running: it waits until that is over.
#include <QDateTime>
#include <QList>
#include <QObject>
#include <functional>

class QAction;
class QSoundEffect;
class QTabWidget;
class QTimer;
class QWidget;
class TDM;
class TfmMain;
class TfmRemainder;
class TfmScheduler;

class MainPlanner : public QObject {
    Q_OBJECT
public:
    MainPlanner(TfmMain &main, TDM &dm);
    ~MainPlanner() override;

    QTabWidget *cxPageControlPlan = nullptr;
    QWidget *cxTabSheetSheduler = nullptr; // "Ежедневник, периодические операции"
    QWidget *cxTabSheetClassicPlan = nullptr; // "Обычное планирование"
    QTimer *eTimer = nullptr;
    QAction *NewEveint = nullptr;
    QAction *NewEventFullDay = nullptr;
    QAction *NewRepeatEvent = nullptr;
    QAction *NewRepeatPay = nullptr;
    QAction *EventToDay = nullptr;
    QAction *aStopReminder = nullptr;
    QAction *aStartReminder = nullptr;
    QAction *Outlook1 = nullptr;
    QAction *Outlook2 = nullptr;
    QAction *aPlannerPrint = nullptr; // "Печать" of the panel

    // The events found due by the last check (empty: none).
    QList<qint64> ReminderFilter;
    // eTimer's Tag -1: checks neither switch tabs nor open the window.
    bool quiet = false;
    bool reminderAnimating() const { return m_animating; }

    // Replaceable for tests: the clock, whether a modal dialog or a busy
    // command holds the interface, and the sound.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    std::function<bool()> interfaceBusy;
    std::function<void()> playSound;

    // Called by the window: the planning step of every view refresh, and
    // the first show.
    void refreshStep();
    void firstShow();

    TfmScheduler *scheduler() const { return m_scheduler; }
    TfmRemainder *remainder() const { return m_remainder; }
    TfmScheduler *ensureScheduler();

    void ShowPlannerTab();
    // The reminder check; `openWindow` false leaves the reminder window to
    // the caller.
    void eTimerTimer(bool openWindow = true);
    void aStopReminderExecute();
    void aStartReminderExecute();
    void aRemaiderWindowExecute(bool byUser);
    qint64 NewRepeatPayExecute();
    void aCreditCalcExecute();

private:
    void build();
    void buildCommands();
    void makeActions();
    void wireActions();
    void buildPanel();
    void addToMenus();
    void pageChanged();
    void showDueInterface();
    void setAnimation(bool on);
    void setReminderItem(bool stopMode);

    TfmMain &m_main;
    TDM &m_dm;
    TfmScheduler *m_scheduler = nullptr;
    TfmRemainder *m_remainder = nullptr;
    QTimer *m_animation = nullptr;
    QTimer *m_retry = nullptr;
    QAction *m_trayItem = nullptr;
    QSoundEffect *m_sound = nullptr;
    bool m_animating = false;
    bool m_frame = false;
    bool m_trayItemStops = true;
};
