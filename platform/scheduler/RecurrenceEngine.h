#pragma once
// The planner's recurrence engine: expands one event (its first occurrence,
// its duration and its repetition rule) into the occurrences that fall in a
// range. Every reader of the planner uses it: the planner views, the reminder
// check, the next-occurrence scans, the credit calculator's events and the
// charts.
//
// A planner row keeps its rule as iCalendar text in "RecurrenceInfo":
//   RRULE:FREQ=MONTHLY;BYMONTHDAY=15
//   EXDATE:20240315T090000,20240415T090000
// (one line each; EXDATE may repeat and takes ";VALUE=DATE" for all-day
// events). Times are floating local times, as the planner stores them.
//
// One rule of ours goes beyond iCalendar: a monthly rule on day 29, 30 or 31
// and a yearly rule on 29 February fall on the month's last day where the
// month is shorter, so that no planned payment is ever skipped.
//
// Usage (the charts, the views):
//   sched::EventTiming e{start, finish, allDay, recurrenceText};
//   for (const QDateTime &s : sched::RecurrenceEngine::occurrences(e, from, to)) ...
//   for (const QDate &d : sched::RecurrenceEngine::occurrenceDays(e, firstDay, endDay)) ...
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace sched {

// The repetition of a series: the RRULE value (without "RRULE:") and the
// excluded occurrence starts. An empty rule means a single event.
struct Recurrence {
    QString rule;
    QList<QDateTime> exdates; // starts of deleted occurrences (date-only: midnight)

    bool isEmpty() const { return rule.trimmed().isEmpty(); }
    // Reads the "RecurrenceInfo" text; unknown lines are ignored.
    static Recurrence parse(const QString &text);
    // The "RecurrenceInfo" text; empty for a single event. `allDay` writes
    // EXDATE as dates.
    QString toText(bool allDay = false) const;
};

// What the engine needs of one planner row.
struct EventTiming {
    QDateTime start;  // the first occurrence
    QDateTime finish; // its end; the duration of every occurrence is finish - start
    bool allDay = false;
    QString recurrence; // "RecurrenceInfo"; empty: a single event

    qint64 durationSecs() const;
};

// A floating time as seconds on one scale (Julian day × 86400 + the
// seconds of the day): comparing and stepping without any zone.
qint64 floatingKey(const QDateTime &dt);
// The local time of a key; one the clocks skip becomes the first minute
// after the gap, so every occurrence has a valid time to show.
QDateTime fromFloatingKey(qint64 key);

class RecurrenceEngine {
public:
    // Starts of the occurrences overlapping [from, to) as floating keys
    // (the cheap form for readers that only need days or counts). However
    // long the range, an event gives at most one start a day of it.
    static QList<qint64> occurrenceKeys(const EventTiming &event, qint64 from, qint64 to, int limit = -1);
    // Starts of the occurrences that overlap [from, to): an occurrence s
    // overlaps when s < to and s + duration > from; one without duration
    // when from <= s < to. In order; at most `limit` (negative: all).
    static QList<QDateTime> occurrences(const EventTiming &event, const QDateTime &from, const QDateTime &to,
                                        int limit = -1);
    // Whether any occurrence overlaps [from, to).
    static bool occursIn(const EventTiming &event, const QDateTime &from, const QDateTime &to);
    // The days in [firstDay, endDay) on which an occurrence falls (an
    // occurrence lasting into later days counts on each), in order, unique.
    static QList<QDate> occurrenceDays(const EventTiming &event, const QDate &firstDay, const QDate &endDay);
    // The first day in [firstDay, firstDay + days) with an occurrence.
    static std::optional<QDate> firstDayWithOccurrence(const EventTiming &event, const QDate &firstDay,
                                                       int days);
    // Whether libical accepts the rule (empty is valid: a single event).
    static bool isValidRule(const QString &rule);
    // Whether the rule repeats within a day (FREQ SECONDLY, MINUTELY or
    // HOURLY, or several BYHOUR, BYMINUTE or BYSECOND values). The planner
    // repeats by days, weeks, months and years only: such a rule is never
    // expanded, its event shows once at its start.
    static bool isSubDailyRule(const QString &rule);
    // The rule as it is expanded: monthly days 29-31 and yearly 29 February
    // become "the last of the days up to it" (BYSETPOS=-1). Exposed for tests.
    static QString expandedRule(const QString &rule, const QDateTime &start);
};

// The offered subset of rules, as the recurrence dialog edits them.
struct RecurrencePattern {
    enum class Frequency { Daily, Weekly, Monthly, Yearly };
    enum class End { Never, Count, Until };
    Frequency frequency = Frequency::Weekly;
    int interval = 1;
    bool everyWeekday = false; // daily: Monday to Friday
    QList<int> weekdays;       // weekly: 1 = Monday ... 7 = Sunday
    int monthDay = 1;          // monthly and yearly: day of the month
    int month = 1;             // yearly
    End end = End::Never;
    int count = 10;
    QDate until;

    // The RRULE value; the dialog's defaults come from the event's start.
    QString toRule() const;
    // The pattern of a rule, or nothing when the rule uses parts the dialog
    // does not offer (it is then shown read-only). Parts the rule leaves out
    // come from `start` when it is given.
    static std::optional<RecurrencePattern> fromRule(const QString &rule, const QDate &start = {});
    static RecurrencePattern defaultsFor(const QDate &start);
    // A short Russian description ("Ежемесячно, 31 числа").
    static QString describe(const QString &rule);
};

} // namespace sched
