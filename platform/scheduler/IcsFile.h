#pragma once
// iCalendar (.ics) files for the planner's exchange with other calendars:
// writing our events and reading a calendar's events into planner rows.
//
// Reading converts every time to local time (a TZID by its IANA or Windows
// name, UTC times, floating times as they are), keeps a repetition rule as
// it is (the engine expands it), and turns an overridden occurrence of a
// series (RECURRENCE-ID) into a single event plus an exclusion on its
// series. Events whose UID carries our own prefix are ones we exported, and
// are left out; so are series repeating within a day (the planner repeats by
// days at the least), with their overrides, named in the result.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace sched {

struct IcsEvent {
    QString uid;
    QDateTime start;  // local time
    QDateTime finish; // local time
    bool allDay = false;
    QString summary;
    QString location;
    QString description;
    QString recurrence; // "RecurrenceInfo" text (RRULE, EXDATE); empty: single
};

// The UID prefix of the events we write: "ledgora-" + the given tag + "-" + ID.
QString ownUidPrefix();
QString ownUid(const QString &tag, qint64 id);

// A VCALENDAR 2.0 text with one VEVENT per event (UTF-8, CRLF, folded lines).
QByteArray writeIcs(const QList<IcsEvent> &events,
                    const QDateTime &stampUtc = QDateTime::currentDateTimeUtc());

struct IcsReadResult {
    bool ok = false;
    QString error;               // in Russian, for the user
    QList<IcsEvent> events;      // in file order, series first
    int skippedOwn = 0;          // events we exported ourselves
    QStringList skippedSubDaily; // captions of series repeating within a day
};
IcsReadResult readIcs(const QByteArray &text);

} // namespace sched
