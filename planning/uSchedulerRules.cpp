/*
 * Reads and writes the rows of "tblScheduler" and holds the date rules of the planner. A row
 * becomes a PlannerRow, its timing goes to the recurrence engine, and the days found there decide
 * when a reminder comes up, which events are due and which day an operation or transfer is dated.
 * The current day or moment comes in as an argument, so callers decide what today is. The same
 * rows are also marked, written to an .ics file and replaced from one, where two tags decide which
 * rows take part.
 */
#include "uSchedulerRules.h"

#include "DataModule.h"
#include "Dataset.h"
#include "Field.h"
#include "IcsFile.h"
#include "SafeFile.h"
#include "SqlText.h"

#include <QFile>
#include <stdexcept>

namespace planner {

namespace {

// rowOf reads these columns by position, 0 for "ID" up to 22 for "Tag2". A column added in the
// middle shifts the ones after it, so a new one goes to the end or both places change together.
const QString Columns = QStringLiteral(
    "\"ID\", \"Type\", \"Start\", \"Finish\", \"Options\", \"Caption\", \"Location\", \"Message\", "
    "\"RecurrenceInfo\", \"MyReminder\", \"MyReminderTime\", \"MyType\", \"MyShcet\", \"MyProject\", "
    "\"MyClient\", \"MyNOP\", \"MyCurrency\", \"MySchetSource\", \"MySchetDistance\", \"MyIN\", \"MyOUT\", "
    "\"Tag1\", \"Tag2\"");

PlannerRow rowOf(db::Statement &s)
{
    PlannerRow r;
    r.id = s.int64(0);
    r.type = int(s.int64(1));
    r.start = db::Field::storedDateTime(s.value(2));
    r.finish = db::Field::storedDateTime(s.value(3));
    r.options = int(s.int64(4));
    r.caption = s.text(5);
    r.location = s.text(6);
    r.message = s.text(7);
    r.recurrenceInfo = recurrenceText(s.value(8));
    // Reminder is on for exactly 1; another stored value reads as off, in line with the condition
    // dueEvents puts into its query.
    r.reminder = s.int64(9) == 1;
    r.reminderTime = db::Field::storedDateTime(s.value(10));
    r.kind = int(s.int64(11));
    r.account = int(s.int64(12));
    // A null project becomes -1, the panel's key for "no project".
    r.project = s.isNull(13) ? -1 : int(s.int64(13));
    r.client = int(s.int64(14));
    r.article = int(s.int64(15));
    r.currency = int(s.int64(16));
    r.source = int(s.int64(17));
    r.target = int(s.int64(18));
    r.in = s.real(19);
    r.out = s.real(20);
    r.tag1 = int(s.int64(21));
    r.tag2 = int(s.int64(22));
    return r;
}

// The start of the following day: for 5 March it gives 6 March 00:00.
QDateTime midnightAfter(const QDate &day)
{
    return QDateTime(day.addDays(1), QTime(0, 0));
}

// A reminder comes up as the day of the occurrence begins: set after it, it
// told of a payment once the day was over (a rent due on the 31st on the 1st).
QDateTime reminderFor(const std::optional<QDate> &occurrence, const QDate &today)
{
    // An occurrence on 31 March gives 31 March 00:00. With none found the reminder comes back
    // tomorrow, so it is put off and not lost.
    return occurrence ? QDateTime(*occurrence, QTime(0, 0)) : midnightAfter(today);
}

} // namespace

bool PlannerRow::isRecurring() const
{
    // Both are required: a row of type 0 counts as single even when a rule is left in it, and so
    // does a typed row whose rule parses to nothing.
    return type != 0 && !sched::Recurrence::parse(recurrenceInfo).isEmpty();
}

sched::EventTiming PlannerRow::timing() const
{
    sched::EventTiming t;
    t.start = start;
    // A missing finish makes the event end when it starts, so the engine gets a finish whenever
    // there is a start.
    t.finish = finish.isValid() ? finish : start;
    t.allDay = allDay();
    // The rule is handed over for repeating rows alone, so leftover text in a single event does
    // not produce occurrences.
    if (isRecurring())
        t.recurrence = recurrenceInfo;
    return t;
}

QString recurrenceText(const QVariant &stored)
{
    // Null is the usual state of a single event and reads as an empty rule.
    if (!stored.isValid() || stored.isNull())
        return QString();
    // writeEvent and importEvents store the rule as UTF-8 bytes, so a byte array is decoded that
    // way; a value stored as text is taken as it is.
    if (stored.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(stored.toByteArray());
    return stored.toString();
}

PlannerRow readRow(const db::Dataset &set)
{
    // Fields are found by name here, so the column order does not matter. The mapping must match
    // rowOf, or the same event would read differently from a dataset and from a query.
    auto f = [&](const char *name) -> db::Field & { return set.fieldByName(QString::fromLatin1(name)); };
    PlannerRow r;
    r.id = f("ID").asInt64();
    r.type = f("Type").asInt();
    r.start = f("Start").asDateTime();
    r.finish = f("Finish").asDateTime();
    r.options = f("Options").asInt();
    r.caption = f("Caption").asString();
    r.location = f("Location").asString();
    r.message = f("Message").asString();
    r.recurrenceInfo = recurrenceText(f("RecurrenceInfo").value());
    r.reminder = f("MyReminder").asInt() == 1;
    r.reminderTime = f("MyReminderTime").asDateTime();
    r.kind = f("MyType").asInt();
    r.account = f("MyShcet").asInt();
    r.project = f("MyProject").isNull() ? -1 : f("MyProject").asInt();
    r.client = f("MyClient").asInt();
    r.article = f("MyNOP").asInt();
    r.currency = f("MyCurrency").asInt();
    r.source = f("MySchetSource").asInt();
    r.target = f("MySchetDistance").asInt();
    r.in = f("MyIN").asDouble();
    r.out = f("MyOUT").asDouble();
    r.tag1 = f("Tag1").asInt();
    r.tag2 = f("Tag2").asInt();
    return r;
}

std::vector<PlannerRow> loadRows(db::Database &database, const QString &condition, const QVariantList &params)
{
    std::vector<PlannerRow> rows;
    QString sql = QStringLiteral("SELECT ") + Columns + QStringLiteral(" FROM \"tblScheduler\"");
    // The condition goes into the SQL as written; values belong in params, bound to its question
    // marks in order.
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    // The ID settles the order of events that start at the same moment, so repeated loads list
    // them alike.
    sql += QStringLiteral(" ORDER BY \"Start\", \"ID\"");
    db::Statement s(database, sql);
    s.bindAll(params);
    while (s.step())
        rows.push_back(rowOf(s));
    return rows;
}

std::optional<PlannerRow> loadRow(db::Database &database, qint64 id)
{
    std::vector<PlannerRow> rows = loadRows(database, QStringLiteral("\"ID\" = ?"), {id});
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

qint64 writeEvent(TDM &dm, PlannerRow row)
{
    db::Database &database = dm.database();
    // Decided by the rule alone and not by row.type. The "Type" written below follows from it, so
    // isRecurring agrees with the rule when the row is read again.
    const bool recurring = !sched::Recurrence::parse(row.recurrenceInfo).isEmpty();
    db::Table table(database, QStringLiteral("tblScheduler"));
    // The filter narrows the table to the one row, so after opening it is either that row or
    // empty.
    table.setFilter(QStringLiteral("ID = :ID"), {{QStringLiteral("ID"), row.id}});
    table.setFiltered(true);
    // Gives an appended row the data module's defaults; the values set below then replace those of
    // the columns they name.
    table.onNewRecord = [&dm](db::Dataset &set) { dm.tblSchedulerNewRecord(set); };
    table.open();
    // An id of 0 appends a new event, and so does an id whose row no longer exists.
    if (row.id > 0 && !table.isEmpty())
        table.edit();
    else
        table.append();
    // The assignments below also bring values into storable form: texts are cut to 255 characters,
    // a missing finish becomes the start, a currency of 0 or less becomes 1, and a missing rule or
    // reminder time is written as null.
    auto set = [&](const char *name, const QVariant &value) {
        table.setValue(QString::fromLatin1(name), value);
    };
    set("Type", recurring ? 1 : 0);
    set("Start", row.start);
    set("Finish", row.finish.isValid() ? row.finish : row.start);
    set("Options", row.options);
    set("Caption", row.caption.left(255));
    set("Location", row.location.left(255));
    set("Message", row.message.left(255));
    set("RecurrenceInfo", recurring ? QVariant(row.recurrenceInfo.toUtf8()) : QVariant());
    set("MyReminder", row.reminder ? 1 : 0);
    set("MyReminderTime", row.reminderTime.isValid() ? QVariant(row.reminderTime) : QVariant());
    set("MyType", row.kind);
    set("MyShcet", row.account);
    set("MyProject", row.project);
    set("MyClient", row.client);
    set("MyNOP", row.article);
    set("MyCurrency", row.currency > 0 ? row.currency : 1);
    set("MySchetSource", row.source);
    set("MySchetDistance", row.target);
    set("MyIN", row.in);
    set("MyOUT", row.out);
    set("Tag1", row.tag1);
    set("Tag2", row.tag2);
    table.post();
    // Read from the posted row, as a new event has no id before that.
    return table.fieldByName(QStringLiteral("ID")).asInt64();
}

void deleteEvent(db::Database &database, qint64 id)
{
    database.exec(QStringLiteral("DELETE FROM \"tblScheduler\" WHERE \"ID\" = ?"), {id});
}

// ------------------------------------------------------------------ scans

QDate nextOccurrenceDay(const sched::EventTiming &event, const QDate &d0, int days, bool countD0)
{
    // Leaving d0 out moves the first day on by one and shortens the span by one, so first plus
    // span is d0 plus days in both cases.
    const QDate first = countD0 ? d0 : d0.addDays(1);
    const int span = countD0 ? days : days - 1;
    if (const auto found = sched::RecurrenceEngine::firstDayWithOccurrence(event, first, span))
        return *found;
    // Finding nothing also answers d0, so a caller cannot tell it from an occurrence on that day.
    return d0;
}

ReminderUpdate movedReminder(const PlannerRow &row, const QDate &today, const QDate &carriedOut)
{
    ReminderUpdate update;
    update.reminder = row.reminder;
    const sched::EventTiming timing = row.timing();
    // A single event whose day lies in the scanned days is done with.
    if (!row.isRecurring() &&
        sched::RecurrenceEngine::firstDayWithOccurrence(timing, today, CarryOutScanDays).has_value())
        update.reminder = false;
    // A payment carried out ahead of its day is done with that day too.
    const QDate from = carriedOut.isValid() && carriedOut > today ? carriedOut : today;
    const auto next =
        sched::RecurrenceEngine::firstDayWithOccurrence(timing, from.addDays(1), CarryOutScanDays - 1);
    // With the reminder off the stored time is left alone, so the row keeps the last one it had.
    update.time = update.reminder ? reminderFor(next, today) : row.reminderTime;
    return update;
}

void writeReminder(db::Database &database, qint64 id, const ReminderUpdate &update)
{
    // Updates the two reminder columns directly, so the event's other values are not rewritten
    // from a copy that may be older.
    database.exec(QStringLiteral("UPDATE \"tblScheduler\" SET \"MyReminder\" = ?, \"MyReminderTime\" = ? "
                                 "WHERE \"ID\" = ?"),
                  {update.reminder ? 1 : 0, update.time.isValid() ? QVariant(update.time) : QVariant(), id});
}

QDateTime reminderTimeOnTick(const PlannerRow &row, const QDate &today)
{
    // A payment due today is reminded of today, not a period later.
    return reminderFor(sched::RecurrenceEngine::firstDayWithOccurrence(row.timing(), today, TickScanDays),
                       today);
}

// Picks the occurrence nearest to today among the scanned days. For a Friday event looked at on
// Monday, last Friday is 3 days back and the next one 4 ahead, so last Friday wins; on Tuesday it
// is 4 back and 3 ahead, so the next one does. An equal distance goes to the earlier day, which is
// the overdue one.
QDate plannedDay(const PlannerRow &row, const QDate &today)
{
    const sched::EventTiming timing = row.timing();
    const QList<QDate> before = sched::RecurrenceEngine::occurrenceDays(
        timing, today.addDays(-ReminderLookBackDays), today.addDays(1));
    const auto after =
        sched::RecurrenceEngine::firstDayWithOccurrence(timing, today.addDays(1), CarryOutScanDays);
    // Nothing behind: the next occurrence is taken, or today when the scan ahead finds none as
    // well.
    if (before.isEmpty())
        return after.value_or(today);
    if (!after || before.last().daysTo(today) <= today.daysTo(*after))
        return before.last();
    return *after;
}

QList<qint64> dueEvents(db::Database &database, const QDateTime &now)
{
    QList<qint64> due;
    const QDateTime from = now.addDays(-ReminderLookBackDays);
    // The moment itself counts: an occurrence at "now" is due.
    const QDateTime to = now.addSecs(1);
    // The query sorts out the rows whose reminder is on and past its time; the occurrence test
    // follows in code, because a repetition rule cannot be checked in SQL. An event with a past
    // reminder time but no occurrence in the look-back days is not due.
    for (const PlannerRow &row :
         loadRows(database, QStringLiteral("\"MyReminder\" = 1 AND \"MyReminderTime\" < ?"), {now})) {
        if (sched::RecurrenceEngine::occursIn(row.timing(), from, to))
            due << row.id;
    }
    return due;
}

QString idCondition(const QList<qint64> &ids, const QString &field)
{
    return db::idInList(field, ids);
}

// ------------------------------------------------------------------ carrying out

void presetOperation(TDM &dm, db::Dataset &operation, const PlannerRow &row, const QDate &today)
{
    // Expects a freshly appended row: its default client and the time of its date are used below,
    // and the other values are set over the defaults.
    auto set = [&](const char *name, const QVariant &value) {
        operation.setValue(QString::fromLatin1(name), value);
    };
    set("ID_NOP", row.article);
    // The operation's type belongs to the article and not to the event, so it is looked up.
    // Without a connection or a usable answer it is 0.
    const QVariant kind =
        dm.isConnected()
            ? dm.database().scalar(QStringLiteral("SELECT \"TYPE_NOP\" FROM \"NOp\" WHERE \"ID_NOP\" = ?"),
                                   {row.article})
            : QVariant();
    set("ImageType", kind.isValid() ? kind.toInt() : 0);
    // A zero amount stays empty.
    set("IN", row.in != 0 ? QVariant(row.in) : QVariant());
    set("OUT", row.out != 0 ? QVariant(row.out) : QVariant());
    set("SysTag1", row.project);
    set("SysTag3", row.id);
    set("Schet", row.account);
    set("Valuta", row.currency > 0 ? row.currency : 1);
    // An event saved without a client keeps the new row's default client,
    // as a carried-out transfer does: an operation always has one.
    if (row.client > 0)
        set("CLIENT", row.client);
    // The operation is the planned one: it keeps the event's name as its
    // comment and the day it was planned for (at the time the new row has).
    const QDate day = plannedDay(row, today);
    // Read before "DATE_M" is overwritten: a new row stamped 14:35 and planned for the 5th becomes
    // the 5th at 14:35, which keeps operations of one day in a sensible order.
    const QDateTime preset = operation.fieldByName(QStringLiteral("DATE_M")).asDateTime();
    set("DATE_M", QDateTime(day, preset.isValid() ? preset.time() : QTime(0, 0)));
    // A caption of nothing but spaces leaves the new row's comment alone. The rate set after it is
    // that of the planned day, so it fits the operation's date and not the day of entry.
    if (!row.caption.trimmed().isEmpty())
        set("MEMO", row.caption.trimmed());
    set("Curs", dm.GetRateOnDate(row.currency > 0 ? row.currency : 1, day));
}

moveto::TransferDraft transferDraft(TDM &dm, const PlannerRow &row, const QDate &today)
{
    // Starts from a new transfer's defaults; what the event does not say, such as a missing client
    // or the time of day, stays as given there.
    moveto::TransferDraft d = moveto::newTransfer(dm, false);
    d.sourceAccount = row.source;
    d.targetAccount = row.target;
    d.currency = row.currency > 0 ? row.currency : 1;
    const QDate day = plannedDay(row, today);
    d.date = QDateTime(day, d.date.isValid() ? d.date.time() : QTime(0, 0));
    // The rate is that of the planned day, matching the date set just above.
    d.rate = dm.GetRateOnDate(d.currency, day);
    d.comment = row.caption.trimmed();
    if (row.client > 0)
        d.client = row.client;
    // A transfer event keeps its amount in the income column, where the panel's post puts it.
    d.amount = row.in;
    return d;
}

// ------------------------------------------------------------------ marking

void markEvents(db::Database &database, const QList<qint64> &ids, Mark mark)
{
    // With no ids there is nothing to narrow the update to, so no statement is run.
    if (ids.isEmpty())
        return;
    QString set;
    // Each mark changes one tag and leaves the other alone. "Tag1" decides whether the next import
    // removes the row (0) or keeps it (1), "Tag2" whether the next export takes it.
    switch (mark) {
    case Mark::Ledgora:
        set = QStringLiteral("\"Tag1\" = 1");
        break;
    case Mark::Outlook:
        set = QStringLiteral("\"Tag1\" = 0");
        break;
    case Mark::CanExport:
        set = QStringLiteral("\"Tag2\" = 1");
        break;
    case Mark::NotExport:
        set = QStringLiteral("\"Tag2\" = 0");
        break;
    }
    database.exec(QStringLiteral("UPDATE \"tblScheduler\" SET ") + set + QStringLiteral(" WHERE ") +
                  idCondition(ids));
}

void clearAll(db::Database &database)
{
    database.exec(QStringLiteral("DELETE FROM \"tblScheduler\""));
}

// ------------------------------------------------------------------ .ics

int exportEvents(db::Database &database, const QString &path, const QString &uidTag)
{
    QList<sched::IcsEvent> events;
    for (const PlannerRow &row : loadRows(database, QStringLiteral("\"Tag2\" = 1"))) {
        sched::IcsEvent e;
        // Built from the tag and the row's id, which stay the same when the event's text or dates
        // are edited.
        e.uid = sched::ownUid(uidTag, row.id);
        e.start = row.start;
        e.finish = row.finish.isValid() ? row.finish : row.start;
        e.allDay = row.allDay();
        e.summary = row.caption;
        e.location = row.location;
        e.description = row.message;
        // A single event is exported without a rule, even when leftover text is in its column.
        if (row.isRecurring())
            e.recurrence = row.recurrenceInfo;
        events << e;
    }
    // The file is written before the marks are cleared: if writing throws, the events stay marked
    // and the export can be repeated.
    safefile::writeFile(path, sched::writeIcs(events));
    database.exec(QStringLiteral("UPDATE \"tblScheduler\" SET \"Tag2\" = 0"));
    return int(events.size());
}

ImportResult importEvents(TDM &dm, const QString &path)
{
    ImportResult result;
    QFile file(path);
    // A file that cannot be opened or read is reported in the result, before the database is
    // touched; a database error further down is thrown instead.
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("Не удалось открыть файл: %1").arg(path);
        return result;
    }
    // The whole file is parsed before the old rows are deleted, so an unreadable one leaves the
    // planner as it was.
    const sched::IcsReadResult read = sched::readIcs(file.readAll());
    if (!read.ok) {
        result.error = read.error;
        return result;
    }
    db::Database &database = dm.database();
    // A table of our own, so that the shared planner table's position and
    // pending edit stay as they are; the new rows still get the data
    // module's defaults (an import marks them as not ours).
    db::Table table(database, QStringLiteral("tblScheduler"));
    table.onNewRecord = [&dm](db::Dataset &set) { dm.tblSchedulerNewRecord(set); };
    // Deleting the former import and adding the new rows belong together: the commit comes after
    // the last of them, so an error on the way does not reach it.
    db::Transaction transaction(database);
    // Must be set before the first append and reset on both ways out; left on, events the user
    // adds later would be treated as imported.
    dm.SchedulerImportRunning = true;
    try {
        // Rows of earlier imports give way to the file's content, so importing the same file twice
        // does not double them. Rows with "Tag1" of 1 stay.
        database.exec(QStringLiteral("DELETE FROM \"tblScheduler\" WHERE \"Tag1\" = 0"));
        table.open();
        for (const sched::IcsEvent &e : read.events) {
            table.append();
            const bool recurring = !e.recurrence.isEmpty();
            table.setValue(QStringLiteral("Type"), recurring ? 1 : 0);
            table.setValue(QStringLiteral("Start"), e.start);
            // The remaining columns, among them the planner's own payment fields, are left to the
            // new-row defaults.
            table.setValue(QStringLiteral("Finish"), e.finish);
            table.setValue(QStringLiteral("Options"), e.allDay ? AllDayOption : 0);
            table.setValue(QStringLiteral("Caption"), e.summary.left(255));
            table.setValue(QStringLiteral("Location"), e.location.left(255));
            table.setValue(QStringLiteral("Message"), e.description.left(255));
            table.setValue(QStringLiteral("RecurrenceIndex"), -1);
            if (recurring)
                table.setValue(QStringLiteral("RecurrenceInfo"), e.recurrence.toUtf8());
            table.post();
        }
        table.close();
        // Covers the whole table and not just the new rows, so after an import no row has an
        // undefined reminder state.
        database.exec(
            QStringLiteral("UPDATE \"tblScheduler\" SET \"MyReminder\" = 0 WHERE \"MyReminder\" IS NULL"));
        transaction.commit();
    } catch (...) {
        dm.SchedulerImportRunning = false;
        // The error goes on to the caller once the flag is reset; the result is not used for it.
        throw;
    }
    dm.SchedulerImportRunning = false;
    result.ok = true;
    result.imported = int(read.events.size());
    result.skippedOwn = read.skippedOwn;
    result.skippedSubDaily = read.skippedSubDaily;
    return result;
}

QString subDailyNote(const QStringList &captions)
{
    // An empty note lets the caller tell that nothing was skipped.
    if (captions.isEmpty())
        return {};
    // A file may hold many such series: the message names the first few.
    constexpr int Named = 10;
    QStringList quoted;
    for (const QString &caption : captions.mid(0, Named))
        quoted << QStringLiteral("«%1»").arg(caption);
    QString note = QStringLiteral("Не импортированы события, которые повторяются чаще раза в день "
                                  "(ежедневник повторяет события по дням, неделям, месяцам и годам): ") +
                   quoted.join(QStringLiteral(", "));
    // With 12 captions the note names 10 and adds that there are 2 more; with exactly 10 it names
    // them all and adds nothing.
    if (captions.size() > Named)
        note += QStringLiteral(" и еще %1").arg(captions.size() - Named);
    return note + QLatin1Char('.');
}

} // namespace planner
