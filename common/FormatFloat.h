#pragma once
// Number display masks as the language file and the grids write them
// (",0.00", "#.00", ",0.####", "#,##0.##", ",0;-,0",
// "'ост.= ',0.00 'USD'"):
//   0        a digit, always shown (leading or trailing zeros)
//   #        a digit, shown only when significant
//   .        the first one marks the decimal point (the locale's separator)
//   ,        anywhere in a section: group the integer digits by thousands
//   '..' ".." literal text; any other character is literal too
//   ;        separates the sections for positive;negative;zero values
// Values are rounded half away from zero to the number of decimal
// placeholders (on their 15 significant decimal digits, so 1.005 at two
// decimals gives 1.01). A negative value formatted with the first section gets
// its minus in front of everything, literals included ("-ост.= 5.00 USD"); a
// value that rounds to zero never shows a minus. An empty mask writes the
// value with up to 15 significant digits. Exponent formats are not used by
// the program and "E" is taken as a literal.
#include <QLocale>
#include <QString>

// The program's number form: Russian (decimal comma, thousands grouped by a
// no-break blank), whatever the machine's locale, so every window, report
// and chart writes a number the same way.
const QLocale &programLocale();

// Formats with the decimal and group separators of `locale`.
QString formatFloat(double value, const QString &mask, const QLocale &locale);
// Formats in the program's number form.
QString formatFloat(double value, const QString &mask);
// Money where no display format is given: ",0.00".
QString formatMoney(double value);
