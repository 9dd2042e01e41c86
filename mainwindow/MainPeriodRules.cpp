/*
 * Turns menu choices, settings and date edits into date ranges, captions and an SQL condition,
 * working from its arguments and the language texts alone. periodFor is the core: initialPeriod
 * maps a setting to a period item, runs it through periodFor and then shifts the end. A Period
 * includes both of its end days; periodCondition is the place where such a range becomes a
 * half-open one for the query. Nothing is kept between calls, so the functions can be called in
 * any order.
 */
#include "MainPeriodRules.h"

#include "Languageconst.h"
#include "Servis.h"

#include <QStringList>

namespace mainrules {

namespace {

// The month must be 1..12, as it indexes the table without a test; periodFor checks it before the
// call. The keys are not an unbroken run: lg_Period10 is the text put after the year, so January
// has 9 and February 11, and the key cannot be computed from the month.
QString monthText(int month)
{
    static const char *const keys[] = {"lg_Period9",  "lg_Period11", "lg_Period12", "lg_Period13",
                                       "lg_Period14", "lg_Period15", "lg_Period16", "lg_Period17",
                                       "lg_Period18", "lg_Period19", "lg_Period20", "lg_Period21"};
    return tx::text(QString::fromLatin1(keys[month - 1]));
}

QString quarterText(int quarter)
{
    static const char *const keys[] = {"lg_Period22", "lg_Period23", "lg_Period24", "lg_Period25"};
    return tx::text(QString::fromLatin1(keys[quarter - 1]));
}

// Texts for the running quarter, kept apart from those of quarterText, which are followed by a
// year. The number comes from today's month and so stays within 1..4.
QString thisQuarterText(int quarter)
{
    static const char *const keys[] = {"lg_Period4", "lg_Period5", "lg_Period6", "lg_Period7"};
    return tx::text(QString::fromLatin1(keys[quarter - 1]));
}

} // namespace

Period periodFor(const PeriodItem &item, const QDate &today, const QDate &currentStart,
                 const QDate &currentEnd)
{
    const int y = today.year();
    const int m = today.month();
    // Month and quarter items stay in the year being viewed: with a period that starts in 2022 and
    // today in 2024, month 3 gives March 2022. An invalid start falls back to today's year.
    const int y1 = currentStart.isValid() ? currentStart.year() : y;
    // This value is also the result for a month or quarter number out of range: the dates stay and
    // the text is empty.
    Period p{currentStart, currentEnd, QString()};
    switch (item.kind) {
    case PeriodItem::ThisWeek:
        // Back to the Monday of this week (a Sunday belongs to the week that
        // started six days before).
        p = {today.addDays(1 - today.dayOfWeek()), today, tx::lg_Period1()};
        break;
    case PeriodItem::YearToDate:
        p = {QDate(y, 1, 1), today, tx::lg_Period2()};
        break;
    case PeriodItem::ThisMonth:
        p = {QDate(y, m, 1), today, tx::lg_Period3()};
        break;
    case PeriodItem::ThisQuarter: {
        // Integer division groups the months by three: August gives (8 - 1) / 3 + 1 = 3, and the
        // next line turns quarter 3 into its first month, (3 - 1) * 3 + 1 = 7.
        const int q = (m - 1) / 3 + 1;
        p = {QDate(y, (q - 1) * 3 + 1, 1), today, thisQuarterText(q)};
        break;
    }
    case PeriodItem::LastYear:
        p = {QDate(y - 1, 1, 1), QDate(y - 1, 12, 31), tx::lg_Period8()};
        break;
    case PeriodItem::Month:
        if (item.number >= 1 && item.number <= 12) {
            const QDate first(y1, item.number, 1);
            p = {first, NextMonthStart(first).addDays(-1),
                 monthText(item.number) + QString::number(y1) + tx::lg_Period10()};
        }
        break;
    case PeriodItem::Quarter:
        if (item.number >= 1 && item.number <= 4) {
            const QDate first(y1, (item.number - 1) * 3 + 1, 1);
            // Three months on less one day is the last day whatever the month lengths: quarter 2
            // runs from 1 April to the day before 1 July, 30 June.
            p = {first, first.addMonths(3).addDays(-1),
                 quarterText(item.number) + QString::number(y1) + tx::lg_Period10()};
        }
        break;
    case PeriodItem::None:
        break;
    }
    return p;
}

PeriodItem initialPeriodItem(int p3)
{
    switch (p3) {
    case 2:
        return {PeriodItem::ThisWeek, 0};
    case 3:
        return {PeriodItem::ThisQuarter, 0};
    case 4:
        return {PeriodItem::YearToDate, 0};
    case 5:
        return {PeriodItem::None, 0};
    default:
        return {PeriodItem::ThisMonth, 0};
    }
}

Period initialPeriod(int p3, int p1, const QDate &today)
{
    Period p = periodFor(initialPeriodItem(p3), today, today, today);
    // A negative P1 can pass the start. On 10 May with "this quarter" and P1 = -60 the end would
    // be 11 March, so it is held at 1 April. A positive P1 puts the end after today.
    const QDate moved = p.end.addDays(p1);
    p.end = moved < p.start ? p.start : moved;
    return p;
}

QStringList quickDaysItems()
{
    // The blank entry pushes the day counts down by one: "0 дн." is item 1 and "100 дн." item 101.
    // quickDaysStart relies on this offset.
    QStringList items{QStringLiteral(" ")};
    for (int days = 0; days <= 100; ++days)
        items << QString::number(days) + QStringLiteral(" дн.");
    return items;
}

QDate quickDaysStart(const QDate &end, int item)
{
    // Item 8 reads "7 дн." and gives the end less 7 days. An index of 0 or below, such as a combo
    // box's -1 for no selection, gives the end itself.
    return item <= 0 ? end : end.addDays(-(item - 1));
}

void startChanged(QDate &start, QDate &end)
{
    if (start > end)
        end = start;
}

void endChanged(QDate &start, QDate &end)
{
    if (end < start)
        start = end;
}

QString windowCaption(const QString &familyName, const QDate &today, const QString &periodText,
                      const QString &dataFolder, bool partnerImportActive)
{
    const QString product = partnerImportActive ? QStringLiteral("Ледгора Орви") : QStringLiteral("Ledgora");
    // Without a family name the caption goes on with "сегодня", not ", сегодня".
    QString today_ = tx::lg_CaptToday();
    // Without a comma indexOf gives -1, so mid(0) keeps the whole text. trimmed also removes the
    // space at the end, which has to be put back before the date.
    if (familyName.trimmed().isEmpty())
        today_ = today_.mid(today_.indexOf(QLatin1Char(',')) + 1).trimmed() + QLatin1Char(' ');
    return product + QStringLiteral(" >> ") + familyName + today_ + LongDateText(today) + periodText +
           QStringLiteral(", [") + dataFolder + QStringLiteral("]");
}

SqlFilter periodCondition(const QDate &start, const QDate &end, bool useStart, bool useEnd,
                          const QString &field)
{
    const QString f = QuoteFieldName(field);
    const QVariant from = QDateTime(start, QTime(0, 0));
    const QVariant to = QDateTime(end.addDays(1), QTime(0, 0));
    // Each text is returned with just the parameters it names. The dates are not put in order
    // here: a start after the end gives a condition that no row meets.
    if (useStart && useEnd)
        return {QStringLiteral("(%1 >= :PeriodStart AND %1 < :PeriodEnd)").arg(f),
                {{QStringLiteral("PeriodStart"), from}, {QStringLiteral("PeriodEnd"), to}}};
    if (useStart)
        return {QStringLiteral("(%1 >= :PeriodStart)").arg(f), {{QStringLiteral("PeriodStart"), from}}};
    if (useEnd)
        return {QStringLiteral("(%1 < :PeriodEnd)").arg(f), {{QStringLiteral("PeriodEnd"), to}}};
    return {QStringLiteral("(%1 IS NOT NULL)").arg(f), {}};
}

// 30 December 1899 is day 0, so 1 January 1900 is day 2, and earlier dates are negative. An
// invalid date gives 0 and would come back as the base date.
int dayNumber(const QDate &date)
{
    return int(QDate(1899, 12, 30).daysTo(date));
}

QDate fromDayNumber(int number)
{
    return QDate(1899, 12, 30).addDays(number);
}

// The order is written out, not computed from the enum values, because Internet and Property
// follow Budget there and must not be entered from it.
MainTab nextTab(MainTab current, bool postingsVisible)
{
    switch (current) {
    case MainTab::Income:
        return MainTab::Expense;
    case MainTab::Expense:
        return MainTab::Planning;
    case MainTab::Planning:
        return MainTab::Summary;
    case MainTab::Summary:
        return postingsVisible ? MainTab::Postings : MainTab::Charts;
    case MainTab::Postings:
        return MainTab::Projects;
    case MainTab::Projects:
        return MainTab::Charts;
    case MainTab::Charts:
        return MainTab::Budget;
    case MainTab::Budget:
        return MainTab::Income;
    default:
        return current;
    }
}

MainTab previousTab(MainTab current, bool postingsVisible)
{
    switch (current) {
    case MainTab::Income:
        return MainTab::Budget;
    case MainTab::Expense:
        return MainTab::Income;
    case MainTab::Planning:
        return MainTab::Expense;
    case MainTab::Summary:
        return MainTab::Planning;
    case MainTab::Postings:
        return MainTab::Summary;
    case MainTab::Projects:
        return postingsVisible ? MainTab::Postings : MainTab::Summary;
    case MainTab::Charts:
        return MainTab::Projects;
    case MainTab::Budget:
        return MainTab::Charts;
    default:
        return current;
    }
}

} // namespace mainrules
