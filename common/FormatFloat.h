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

// Formats with the decimal and group separators of `locale`.
QString formatFloat(double value, const QString &mask, const QLocale &locale);
// Formats with the separators of the default locale.
QString formatFloat(double value, const QString &mask);
