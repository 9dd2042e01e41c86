#pragma once
// The planner's commands that write: carrying out a planned payment or
// transfer, stopping one event's reminder and ticking "Напомнить". The
// planner window, the reminder window and the main window's commands share
// them; the dialogs run through replaceable runners so tests need no user.
#include "uSchedulerRules.h"

#include <QDate>
#include <functional>

class QWidget;
class TDM;

namespace planner {

class SchedulerCommands {
public:
    explicit SchedulerCommands(TDM &dm);

    // Shows the operation editor on TDM::Table1 (appended and preset by the
    // caller) and answers its QDialog result.
    std::function<int(QWidget *owner)> runOperationEditor;
    // Shows the transfer dialog on the draft; answers the expense row of the
    // transfer it wrote (0: nothing was written).
    std::function<qint64(QWidget *owner, const moveto::TransferDraft &draft)> runTransferDialog;
    // Today (tests fix it).
    std::function<QDate()> today = [] { return QDate::currentDate(); };

    // "Провести сделку": a payment opens the operation editor prefilled from
    // the event, a transfer the transfer dialog. Only when the operation is
    // saved does the event's reminder move (to the midnight after its next
    // occurrence; a single event in the scanned days loses it); a cancelled
    // dialog leaves the event as it was. An ordinary event only moves its
    // reminder. Answers whether anything was saved.
    bool provideEvent(QWidget *owner, qint64 id);
    // "Прекратить напомитание у события": the reminder moves as above (the
    // event is saved). Answers the update, or nothing for a missing event.
    std::optional<ReminderUpdate> stopEventReminder(qint64 id);

private:
    void moveReminder(const PlannerRow &row, const QDate &carriedOut = QDate());

    TDM &m_dm;
};

} // namespace planner
