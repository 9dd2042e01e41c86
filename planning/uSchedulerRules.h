#pragma once
// The planner's rules without its window: reading planner rows, the
// next-occurrence scans that move reminders, the due set of the reminder
// check, the presets of a payment or transfer carried out from an event,
// marking, clearing, and the .ics export and import.
#include "MoveToRules.h"
#include "RecurrenceEngine.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class TDM;

namespace db {
class Database;
class Dataset;
class Table;
} // namespace db

namespace planner {

// "MyType"
enum EventKind { OrdinaryEvent = 0, PaymentEvent = 1, TransferEvent = 2 };

// The scan windows: carrying out or stopping a reminder looks 444 days
// ahead, ticking "Напомнить" and the repeating-payment dialog 367.
constexpr int CarryOutScanDays = 444;
constexpr int TickScanDays = 367;
// The reminder check looks this many days back.
constexpr int ReminderLookBackDays = 365;

// "Options" bit of an all-day event.
constexpr int AllDayOption = 1;

struct PlannerRow {
    qint64 id = 0;
    int type = 0; // "Type": 0 single, 1 a series
    QDateTime start;
    QDateTime finish;
    int options = 0;
    QString caption;
    QString location;
    QString message;
    QString recurrenceInfo;
    bool reminder = false; // "MyReminder" = 1
    QDateTime reminderTime;
    int kind = OrdinaryEvent; // "MyType"
    int account = 1;          // "MyShcet"
    int project = -1;
    int client = 0;
    int article = 0;
    int currency = 1;
    int source = 1; // "MySchetSource"
    int target = 1; // "MySchetDistance"
    double in = 0;
    double out = 0;
    int tag1 = 1;
    int tag2 = 1;

    bool allDay() const { return (options & AllDayOption) != 0; }
    bool isRecurring() const;
    sched::EventTiming timing() const;
};

// The current row of a dataset over "tblScheduler".
PlannerRow readRow(const db::Dataset &set);
// Rows of "tblScheduler" matching a condition built from fixed texts (empty:
// all), ordered by "Start" and "ID".
std::vector<PlannerRow> loadRows(db::Database &database, const QString &condition = QString(),
                                 const QVariantList &params = {});
std::optional<PlannerRow> loadRow(db::Database &database, qint64 id);

// Saves a planner row: a new one (id 0) through the data module's new-row
// defaults, an existing one in place. "Type" follows the rule (1 with one,
// 0 without). Answers the row's ID.
qint64 writeEvent(TDM &dm, PlannerRow row);
void deleteEvent(db::Database &database, qint64 id);

// "RecurrenceInfo" as text, whatever the storage gave (blob or text).
QString recurrenceText(const QVariant &stored);

// The next-occurrence scan: the first day in [d0, d0 + days) (from d0 + 1
// when `countD0` is false) with an occurrence; d0 when there is none.
QDate nextOccurrenceDay(const sched::EventTiming &event, const QDate &d0, int days, bool countD0);

struct ReminderUpdate {
    bool reminder = false;
    QDateTime time;
};
// Carrying out or stopping an event's reminder: the scan runs 444 days from
// today (or from the occurrence carried out, when that lies later) without
// counting that day; a single event that occurs on a scanned day (today
// included) loses its reminder; otherwise the reminder moves to the start of
// the next occurrence's day, so it comes up on the day of the payment and
// never after it (the midnight after today when there is none).
ReminderUpdate movedReminder(const PlannerRow &row, const QDate &today, const QDate &carriedOut = QDate());
void writeReminder(db::Database &database, qint64 id, const ReminderUpdate &update);
// Ticking "Напомнить" on an event without a reminder time: the start of the
// day of its next occurrence within 367 days, today included (the midnight
// after today when none).
QDateTime reminderTimeOnTick(const PlannerRow &row, const QDate &today);
// The occurrence a payment carried out today stands for: of the last
// occurrence up to today and the next one after it, the nearer (the earlier
// when both are as near); today when the event has none near.
QDate plannedDay(const PlannerRow &row, const QDate &today);

// The reminder check: the events with "MyReminder" 1 and "MyReminderTime"
// before `now` that occur between now - 365 days and now, by start.
QList<qint64> dueEvents(db::Database &database, const QDateTime &now);
// "ID" IN (1,2,3) for a list of IDs; "0=1" (nothing) for none.
QString idCondition(const QList<qint64> &ids, const QString &field = QStringLiteral("ID"));

// Carrying out a payment: fills the operation row (TDM::Table1, appended by
// the caller) from the event; an event without a client leaves the row's
// default client.
void presetOperation(TDM &dm, db::Dataset &operation, const PlannerRow &row, const QDate &today);
// Carrying out a transfer: the transfer dialog's draft.
moveto::TransferDraft transferDraft(TDM &dm, const PlannerRow &row, const QDate &today);

// Marking the selected events of the journal page.
enum class Mark { Ledgora, Outlook, CanExport, NotExport };
void markEvents(db::Database &database, const QList<qint64> &ids, Mark mark);
void clearAll(db::Database &database);

// .ics exchange. Export writes the events marked for export ("Tag2" 1) and
// then unmarks every event; answers the number written. Throws
// std::runtime_error (Russian message) when the file cannot be written;
// nothing is unmarked then.
int exportEvents(db::Database &database, const QString &path, const QString &uidTag);

struct ImportResult {
    bool ok = false;
    QString error;
    int imported = 0;
    int skippedOwn = 0;
    QStringList skippedSubDaily; // captions of series repeating within a day, not imported
};
// The line the import's closing message adds for the series left out
// because they repeat within a day; empty when none was.
QString subDailyNote(const QStringList &captions);
// Replaces the previously imported events ("Tag1" 0) by the file's events in
// one transaction; a file that cannot be read changes nothing.
ImportResult importEvents(TDM &dm, const QString &path);

} // namespace planner
