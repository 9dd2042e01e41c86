/*
 * Converts planner events to iCalendar text and back through libical. Writing builds one calendar
 * component, hangs a VEVENT on it for each event and turns the whole tree into bytes at the end.
 * Reading works in two stages: every VEVENT is first reduced to a Parsed record in local time, and
 * then joinSeries looks at the records together, because an override and its series may stand in
 * either order in the file. RecurrenceEngine decides in both directions whether a rule is usable,
 * and Recurrence gives the rule and its exclusions their text form.
 */
#include "IcsFile.h"

#include "RecurrenceEngine.h"

#include <QHash>
#include <QSet>
#include <QTimeZone>

extern "C" {
#include <libical/ical.h>
}

#include <memory>
#include <optional>

namespace sched {

namespace {

// Freeing a component frees its children too, so a ComponentPtr may hold only a root. A child that
// was added to a parent must stay a plain pointer.
struct ComponentDeleter {
    void operator()(icalcomponent *c) const
    {
        if (c)
            icalcomponent_free(c);
    }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentDeleter>;

// Copies the clock fields and sets no zone, so libical writes the time without a Z or a TZID.
// Fractions of a second are dropped.
icaltimetype floatingTime(const QDateTime &dt)
{
    icaltimetype t = icaltime_null_time();
    t.year = dt.date().year();
    t.month = dt.date().month();
    t.day = dt.date().day();
    t.hour = dt.time().hour();
    t.minute = dt.time().minute();
    t.second = dt.time().second();
    return t;
}

// The is_date mark makes libical write the value as a bare day, without a time part.
icaltimetype dateOnly(const QDate &d)
{
    icaltimetype t = icaltime_null_date();
    t.year = d.year();
    t.month = d.month();
    t.day = d.day();
    t.is_date = 1;
    return t;
}

QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// Empty when the property has no TZID, which toLocal reads as a floating time.
QString tzidOf(icalproperty *prop)
{
    icalparameter *p = icalproperty_get_first_parameter(prop, ICAL_TZID_PARAMETER);
    return p ? text(icalparameter_get_tzid(p)) : QString();
}

// A time of the file as local time. `root` gives the file's own zone
// definitions when Qt does not know the zone by its name.
QDateTime toLocal(icaltimetype t, const QString &tzid, icalcomponent *root)
{
    // The order of the checks matters: a bare date has no zone to convert from and becomes local
    // midnight, and a UTC time is settled before the TZID is looked at.
    const QDate date(t.year, t.month, t.day);
    if (t.is_date)
        return QDateTime(date, QTime(0, 0));
    const QTime time(t.hour, t.minute, t.second);
    if (icaltime_is_utc(t))
        return QDateTime(date, time, QTimeZone::utc()).toLocalTime();
    if (tzid.isEmpty())
        return QDateTime(date, time); // floating: as it stands
    // Only the last two path parts are kept: "/vendor/Europe/Moscow" becomes "Europe/Moscow". The
    // Windows lookup below still uses the full TZID.
    QString name = tzid;
    // Some writers prefix a zone path ("/freeassociation.sourceforge.net/...").
    if (name.startsWith(QLatin1Char('/')))
        name = name.section(QLatin1Char('/'), -2);
    QTimeZone zone(name.toUtf8());
    if (!zone.isValid()) {
        const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(tzid.toUtf8());
        if (!iana.isEmpty())
            zone = QTimeZone(iana);
    }
    if (zone.isValid())
        return QDateTime(date, time, zone).toLocalTime();
    // The file's own VTIMEZONE is asked only after Qt's lookups failed. If it is absent too, the
    // clock fields are taken as local time, so the event is kept rather than lost.
    if (root) {
        const QByteArray id = tzid.toUtf8();
        if (icaltimezone *own = icalcomponent_get_timezone(root, id.constData())) {
            t.zone = nullptr;
            const time_t secs = icaltime_as_timet_with_zone(t, own);
            return QDateTime::fromSecsSinceEpoch(qint64(secs)).toLocalTime();
        }
    }
    return QDateTime(date, time);
}

// Answers an invalid QDateTime when the property is missing or holds a null time. `isDate` is
// written only when a value was found, so the caller has to initialise it.
QDateTime propertyTime(icalcomponent *event, icalproperty_kind kind, icalcomponent *root, bool *isDate)
{
    icalproperty *prop = icalcomponent_get_first_property(event, kind);
    if (!prop)
        return QDateTime();
    icaltimetype t = icalvalue_get_datetime(icalproperty_get_value(prop));
    if (icaltime_is_null_time(t))
        return QDateTime();
    if (isDate)
        *isDate = t.is_date;
    return toLocal(t, tzidOf(prop), root);
}

// The rule and its exclusions stay apart from event.recurrence until joinSeries is done, since
// overrides may still add exclusions. A valid recurrenceId is what marks a record as an override.
struct Parsed {
    IcsEvent event;
    QDateTime recurrenceId; // an override of a series' occurrence
    bool cancelled = false;
    bool subDaily = false; // a series the planner cannot repeat
    Recurrence recurrence;
};

} // namespace

// readIcs recognises exported events by this prefix alone. If it changes, files exported earlier
// are imported as foreign events and duplicate the planner's own.
QString ownUidPrefix()
{
    return QStringLiteral("ledgora-");
}

QString ownUid(const QString &tag, qint64 id)
{
    return ownUidPrefix() + tag + QLatin1Char('-') + QString::number(id);
}

QByteArray writeIcs(const QList<IcsEvent> &events, const QDateTime &stampUtc)
{
    ComponentPtr calendar(icalcomponent_new_vcalendar());
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//Ledgora//Ledgora//RU"));
    // The fields are already UTC here; setting the zone adds the mark that makes libical write
    // DTSTAMP as a UTC time.
    icaltimetype stamp = floatingTime(stampUtc.toUTC());
    stamp = icaltime_convert_to_zone(stamp, icaltimezone_get_utc_timezone());
    stamp.zone = icaltimezone_get_utc_timezone();
    for (const IcsEvent &e : events) {
        icalcomponent *vevent = icalcomponent_new_vevent();
        icalcomponent_add_property(vevent, icalproperty_new_uid(e.uid.toUtf8().constData()));
        icalcomponent_add_property(vevent, icalproperty_new_dtstamp(stamp));
        // A missing finish, or one before the start, gives an event of zero length.
        const QDateTime finish = e.finish.isValid() && e.finish >= e.start ? e.finish : e.start;
        if (e.allDay) {
            icalcomponent_add_property(vevent, icalproperty_new_dtstart(dateOnly(e.start.date())));
            // DTEND of an all-day event is the first day after it. A finish of 12 May 00:00 gives
            // 12 May, as the 11th is the last day covered; a finish of 12 May 15:00 gives 13 May.
            // An event that starts and ends on 10 May gives 11 May, so at least one day is
            // covered.
            QDate end = finish.date();
            if (finish.time() != QTime(0, 0) || end <= e.start.date())
                end = end.addDays(1);
            icalcomponent_add_property(
                vevent, icalproperty_new_dtend(dateOnly(qMax(end, e.start.date().addDays(1)))));
        } else {
            icalcomponent_add_property(vevent, icalproperty_new_dtstart(floatingTime(e.start)));
            icalcomponent_add_property(vevent, icalproperty_new_dtend(floatingTime(finish)));
        }
        icalcomponent_add_property(vevent, icalproperty_new_summary(e.summary.toUtf8().constData()));
        if (!e.location.isEmpty())
            icalcomponent_add_property(vevent, icalproperty_new_location(e.location.toUtf8().constData()));
        if (!e.description.isEmpty())
            icalcomponent_add_property(vevent,
                                       icalproperty_new_description(e.description.toUtf8().constData()));
        // A rule libical cannot read is left out together with its exclusions, and the event is
        // written as a single one.
        const Recurrence r = Recurrence::parse(e.recurrence);
        if (!r.isEmpty() && RecurrenceEngine::isValidRule(r.rule)) {
            const QByteArray rule = r.rule.toUtf8();
            icalcomponent_add_property(
                vevent, icalproperty_new_rrule(icalrecurrencetype_from_string(rule.constData())));
            // An exclusion takes the same value type as DTSTART, a date or a date-time; iCalendar
            // readers match the two by value.
            for (const QDateTime &ex : r.exdates)
                icalcomponent_add_property(
                    vevent, icalproperty_new_exdate(e.allDay ? dateOnly(ex.date()) : floatingTime(ex)));
        }
        // The calendar owns the VEVENT from here on and frees it with itself.
        icalcomponent_add_component(calendar.get(), vevent);
    }
    // The _r variant hands over a buffer that the caller must free; QByteArray makes its own copy
    // first.
    char *out = icalcomponent_as_ical_string_r(calendar.get());
    QByteArray bytes(out);
    free(out);
    icalerror_clear_errno();
    return bytes;
}

namespace {

// The calendars of a parsed file: a file with several calendars parses as
// an XROOT holding them.
QList<icalcomponent *> calendarsOf(icalcomponent *root)
{
    // The pointers are borrowed from `root` and are valid only as long as it lives.
    QList<icalcomponent *> calendars;
    if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT) {
        calendars << root;
    } else {
        for (icalcomponent *c = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT); c;
             c = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT))
            calendars << c;
    }
    return calendars;
}

// One VEVENT as the planner takes it; none for our own events (counted in
// `skippedOwn`) and for events without a start.
std::optional<Parsed> parseEvent(icalcomponent *ve, icalcomponent *calendar, int &skippedOwn)
{
    Parsed p;
    p.event.uid = text(icalcomponent_get_uid(ve));
    if (p.event.uid.startsWith(ownUidPrefix())) {
        ++skippedOwn;
        return std::nullopt;
    }
    bool isDate = false;
    p.event.start = propertyTime(ve, ICAL_DTSTART_PROPERTY, calendar, &isDate);
    if (!p.event.start.isValid())
        return std::nullopt; // an event without a start has no place in the planner
    // A DTSTART without a time is what makes an event all-day; there is no other sign of it.
    p.event.allDay = isDate;
    p.event.finish = propertyTime(ve, ICAL_DTEND_PROPERTY, calendar, nullptr);
    // Without DTEND the finish comes from DURATION. Without that either, a dated event lasts one
    // day and a timed one has no length.
    if (!p.event.finish.isValid()) {
        if (icalproperty *dur = icalcomponent_get_first_property(ve, ICAL_DURATION_PROPERTY)) {
            const icaldurationtype d = icalproperty_get_duration(dur);
            p.event.finish = p.event.start.addSecs(icaldurationtype_as_int(d));
        } else {
            p.event.finish = isDate ? p.event.start.addDays(1) : p.event.start;
        }
    }
    if (p.event.finish < p.event.start)
        p.event.finish = p.event.start;
    p.event.summary = text(icalcomponent_get_summary(ve)).left(255);
    p.event.location = text(icalcomponent_get_location(ve)).left(255);
    p.event.description = text(icalcomponent_get_description(ve)).left(255);
    // Only the first RRULE is looked at. If it is not valid, the event is still imported, without
    // the rule.
    if (icalproperty *rr = icalcomponent_get_first_property(ve, ICAL_RRULE_PROPERTY)) {
        const QString rule = text(icalproperty_get_value_as_string(rr));
        if (RecurrenceEngine::isValidRule(rule)) {
            p.recurrence.rule = rule;
            p.subDaily = RecurrenceEngine::isSubDailyRule(rule);
        }
    }
    for (icalproperty *ex = icalcomponent_get_first_property(ve, ICAL_EXDATE_PROPERTY); ex;
         ex = icalcomponent_get_next_property(ve, ICAL_EXDATE_PROPERTY)) {
        const icaltimetype t = icalproperty_get_exdate(ex);
        if (!icaltime_is_null_time(t))
            p.recurrence.exdates << toLocal(t, tzidOf(ex), calendar);
    }
    // The value names the occurrence by its original start, which is the time that has to be
    // excluded from the series, not the override's own start.
    if (icalproperty *rid = icalcomponent_get_first_property(ve, ICAL_RECURRENCEID_PROPERTY))
        p.recurrenceId = toLocal(icalproperty_get_recurrenceid(rid), tzidOf(rid), calendar);
    if (icalproperty *st = icalcomponent_get_first_property(ve, ICAL_STATUS_PROPERTY))
        p.cancelled = icalproperty_get_status(st) == ICAL_STATUS_CANCELLED;
    return p;
}

// Series first, so that overrides find their series: an override becomes an
// exception of its series and a single event of its own (none when it
// cancels the occurrence). A series repeating within a day is left out with
// its overrides, its caption added to `skippedSubDaily`.
QList<IcsEvent> joinSeries(const QList<Parsed> &parsed, QStringList &skippedSubDaily)
{
    QList<IcsEvent> events;
    QHash<QString, int> series;
    QList<Parsed> masters;
    QList<Parsed> overrides;
    QSet<QString> skippedUids;
    // This pass runs on its own because an override may precede its series in the file. Series
    // without a UID are not put in the set: an empty entry would also drop each unrelated event
    // that lacks a UID.
    for (const Parsed &p : std::as_const(parsed)) {
        if (p.subDaily && !p.recurrenceId.isValid()) {
            skippedSubDaily << (p.event.summary.isEmpty() ? p.event.uid : p.event.summary);
            if (!p.event.uid.isEmpty())
                skippedUids.insert(p.event.uid);
        }
    }
    for (const Parsed &p : std::as_const(parsed)) {
        if (p.subDaily || skippedUids.contains(p.event.uid))
            continue;
        if (p.recurrenceId.isValid())
            overrides << p;
        else
            masters << p;
    }
    // The hash holds positions in `masters`, so that list must not grow, shrink or be reordered
    // before the overrides are handled. When two series share a UID, the later one receives the
    // exclusions.
    for (int i = 0; i < masters.size(); ++i) {
        if (!masters[i].recurrence.isEmpty() && !masters[i].event.uid.isEmpty())
            series.insert(masters[i].event.uid, i);
    }
    QList<IcsEvent> singles;
    for (const Parsed &o : std::as_const(overrides)) {
        // The exclusion is added for a cancelled override as well: that is how a cancelled
        // occurrence disappears, with no single event put in its place.
        const auto it = series.constFind(o.event.uid);
        if (it != series.constEnd())
            masters[*it].recurrence.exdates << o.recurrenceId;
        if (o.cancelled && it != series.constEnd())
            continue;
        IcsEvent single = o.event;
        single.recurrence.clear();
        singles << single;
    }
    for (Parsed &m : masters) {
        if (m.cancelled)
            continue;
        // The text is made only now, when the overrides have added their exclusions. All-day
        // events get them as bare dates.
        m.event.recurrence = m.recurrence.toText(m.event.allDay);
        events << m.event;
    }
    events << singles;
    return events;
}

} // namespace

IcsReadResult readIcs(const QByteArray &bytes)
{
    IcsReadResult result;
    QByteArray input = bytes;
    // A UTF-8 byte order mark would stand in front of BEGIN, so it is cut off before parsing.
    if (input.startsWith("\xEF\xBB\xBF"))
        input.remove(0, 3);
    if (!input.contains("BEGIN:VCALENDAR")) {
        result.error = QStringLiteral("Файл не является календарем iCalendar (.ics)!");
        return result;
    }
    icalerror_clear_errno();
    ComponentPtr root(icalparser_parse_string(input.constData()));
    if (!root) {
        result.error = QStringLiteral("Ошибка чтения файла календаря!");
        return result;
    }
    QList<Parsed> parsed;
    // Each calendar is also passed on as the source of zone definitions, so a TZID is looked up
    // among the zones of its own calendar. The component pointers belong to `root`, which lives
    // until the function returns.
    for (icalcomponent *calendar : calendarsOf(root.get())) {
        for (icalcomponent *ve = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); ve;
             ve = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
            if (std::optional<Parsed> p = parseEvent(ve, calendar, result.skippedOwn))
                parsed << *p;
        }
    }
    icalerror_clear_errno();
    result.events = joinSeries(parsed, result.skippedSubDaily);
    // A calendar without usable events still counts as read, with an empty list.
    result.ok = true;
    return result;
}

} // namespace sched
