#pragma once
// The main window's period and shell rules without widgets: the period menu,
// the first period of a run, the quick "last N days" box, the date edits'
// rules, the window caption, the journal's date bounds and the order of the
// tabs for Ctrl+PageUp/PageDown.
#include "Database.h"

#include <QDate>
#include <QString>

namespace mainrules {

// An item of the period menu: this week (pX), from the start of the year
// (p1), this month (p2), this quarter (p3), last year (p4), a month (m1..m12)
// or a quarter (I1..I4) of the year of the current period start.
struct PeriodItem {
    enum Kind { None, ThisWeek, YearToDate, ThisMonth, ThisQuarter, LastYear, Month, Quarter };
    Kind kind = None;
    int number = 0; // the month 1..12 or the quarter 1..4
};

struct Period {
    QDate start;
    QDate end;
    QString text; // the period text of the caption; empty for None
};

// The dates and the caption text of a period item on `today`; the month and
// quarter items take the year of `currentStart`. None keeps the current dates.
Period periodFor(const PeriodItem &item, const QDate &today, const QDate &currentStart,
                 const QDate &currentEnd);

// The settings row's "P3" as a period item: 2 this week, 3 this quarter, 4
// from the start of the year, 5 today only (None), anything else this month.
PeriodItem initialPeriodItem(int p3);
// The first period of a run: the item of "P3" (5: today to today), then the
// end moved by "P1" days but never before the start.
Period initialPeriod(int p3, int p1, const QDate &today);

// The quick box: item 0 is " ", item k stands for k-1 days back from `end`.
QStringList quickDaysItems();
QDate quickDaysStart(const QDate &end, int item);

// The date edits: a start after the end drags the end along, an end before
// the start drags the start along.
void startChanged(QDate &start, QDate &end);
void endChanged(QDate &start, QDate &end);

// "Ledgora >> <household><, сегодня ><long date><period text>, [<folder>]";
// the product label is "Ледгора Орви" while the bank import is offered.
QString windowCaption(const QString &familyName, const QDate &today, const QString &periodText,
                      const QString &dataFolder, bool partnerImportActive);

// The journal's date condition on `field`: a half-open interval of whole
// days, from the start of the first day to the start of the day after the
// last, so an operation at 23:59:59 on the last day is inside. Ends switched
// off leave that side open; with neither only dated rows pass. Dates are bound.
struct SqlFilter {
    QString text;
    db::NamedParams params;
};
SqlFilter periodCondition(const QDate &start, const QDate &end, bool useStart, bool useEnd,
                          const QString &field = QStringLiteral("DATE_M"));

// The day number of a date as the window's placement stores it (whole days
// since 30 December 1899) and back.
int dayNumber(const QDate &date);
QDate fromDayNumber(int number);

// The tabs of the main window in their order.
enum class MainTab {
    Income,
    Expense,
    Planning,
    Summary,
    Postings,
    Projects,
    Charts,
    Budget,
    Internet,
    Property
};
// Ctrl+PageDown / Ctrl+PageUp: the next or previous tab in the cycle
// Income..Budget, skipping the postings tab while it is hidden; the tabs
// outside the cycle stay where they are.
MainTab nextTab(MainTab current, bool postingsVisible);
MainTab previousTab(MainTab current, bool postingsVisible);

} // namespace mainrules
