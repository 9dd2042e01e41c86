#pragma once
// The planner window "Ежедневник планирования": the calendar of the
// planner's events (day, week, month or a list) beside the chosen event's
// panel, and the events journal with the exchange and marking commands. The
// main window docks it into its planning tab and keeps it for the run.
#include "SchedulerViews.h"
#include "uEventDialog.h"
#include "uSchedulerCommands.h"
#include "uSchedulerPanel.h"

#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QLabel;
namespace report {
class PreviewDialog;
}
class QTabWidget;
class QTreeWidget;
class TDM;

class TfmScheduler : public QWidget {
    Q_OBJECT
public:
    explicit TfmScheduler(TDM &dm, QWidget *parent = nullptr);
    ~TfmScheduler() override;

    QTabWidget *cxPageControl2 = nullptr;
    planner::SchedulerView *cxScheduler = nullptr;
    planner::SchedulerEventPanel *ScrollBox1 = nullptr;
    QWidget *cxTabSheet1 = nullptr; // "Свойства события": the panel's home
    // The events journal's grid and footer are made when its page is first
    // shown (a planner opened on its diary costs the calendar alone): null
    // until then.
    QTreeWidget *cxGrid1DBTableView1 = nullptr;
    QLabel *JournalFooter = nullptr;

    QAction *outlook_Export = nullptr;
    QAction *outlook_Import = nullptr;
    QAction *DataSetDelete1 = nullptr;
    QAction *provide_Event = nullptr;
    QAction *aRefresh = nullptr;
    QAction *aSetLedgora = nullptr;
    QAction *aSetOutlook = nullptr;
    QAction *aSetCanExport = nullptr;
    QAction *aSetNotExport = nullptr;
    QAction *aClearALL = nullptr;
    QAction *aPrint = nullptr;
    QAction *aNewEvent = nullptr;

    planner::SchedulerCommands &commands() { return *m_commands; }

    // Chooses the .ics file to write (save) or read; empty: cancelled.
    // Tests replace it.
    std::function<QString(QWidget *owner, bool save)> chooseIcsFile;
    // Shows the event dialog; tests replace it.
    std::function<int(planner::TfmEventDialog &dialog)> runEventDialog;
    // Shows the print preview; empty: exec(). Tests replace it.
    std::function<void(report::PreviewDialog &dialog)> previewRunner;

    // Reads the events again and shows them (after backups, restores,
    // switches, imports).
    void aRefreshExecute();
    // The event in work ("ID = " + id; 0: none): selected in the view and
    // shown by the panel.
    void setCurrentEvent(qint64 id);
    qint64 currentEvent() const;
    // A new event through the event dialog, starting on the view's date;
    // answers its ID (0 when cancelled). `repeating` starts it with a
    // monthly rule on its day and an end equal to its start.
    qint64 newEvent(bool allDay, bool repeating, int kind = planner::OrdinaryEvent);
    qint64 newEventOn(const QDate &day, bool allDay, bool repeating, int kind = planner::OrdinaryEvent);
    // The event dialog on a stored event; answers whether it was saved.
    bool editEvent(qint64 id);
    // The recurrence dialog on a stored event (the repeating-payment
    // dialog's "Настроить периодичность события").
    bool editRecurrence(qint64 id);
    void goToDate(const QDate &date);

    void provide_EventExecute();
    void DataSetDelete1Execute();
    void aClearALLExecute();
    void markSelected(planner::Mark mark);
    void outlook_ExportExecute();
    void outlook_ImportExecute();
    // The print preview of the calendar's shown range: its days and their
    // events, Letter paper, "Ежедневник".
    void aPrintExecute();
    QList<qint64> selectedJournalIds() const;
    // Puts the event panel back on its own page (after the repeating-payment
    // dialog borrowed it).
    void takePanelBack();

Q_SIGNALS:
    // Events were written (the reminder check may want to run again).
    void eventsChanged();

private:
    void build();
    void makeActions();
    QWidget *buildDiaryPage();
    void wireCommands();
    void ensureJournal();
    void buildJournal(QWidget *page);
    void fillJournal();
    void selectionChanged(qint64 id);
    void pageChanged();

    TDM &m_dm;
    std::unique_ptr<planner::SchedulerCommands> m_commands;
    QWidget *m_journalPage = nullptr;
};

// The planner window of the run (null until the main window makes it).
extern TfmScheduler *fmScheduler;
