#pragma once
// Dates typed on a month calendar (a navigator or a date box's drop-down):
// the digits go into a field at the calendar's foot and are read as a date
// box reads them ("31.12.2026", "31122026", "3112"); Enter takes the date,
// Escape drops the typing. A text that is no date in the calendar's range
// is refused where it was typed (the field turns red and says why) and the
// calendar keeps its date. Qt's own reader of typed dates took any digits:
// "85000" made a day 0 of month -2147483648, which put the calendar at the
// year -4714 and a date box's date out.
class QCalendarWidget;
class QLabel;

namespace ui {

// Takes over the typing of dates on the calendar; once per calendar, later
// calls do nothing. A date taken is selected and reported as `activated`,
// as Enter on a day reports it.
void takeTypedDates(QCalendarWidget *calendar);

// The field showing what is typed on the calendar, null while nothing is.
QLabel *typedDateField(QCalendarWidget *calendar);

} // namespace ui
