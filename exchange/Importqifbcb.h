#pragma once
// The QIF parser: a statement of a bank or a money program in the Quicken
// Interchange Format, read record by record ("^" ends a record) into rows of
// the import table. Nothing is written here: the caller appends the rows in
// one transaction, so a file that fails to read leaves the table as it was.
//
// Sections: "!Account" blocks name the account ("N"; "L" there is a credit
// limit); bank, cash, credit-card and other-account types hold
// transactions; category, memorised, investment, security and price
// lists are skipped. In a transaction: "D" date, "T"/"U" amount (negative =
// expense), "A" address (its first line is the client; else the payee
// "P"), "M"/"E" memo (the last one wins), "L" category with an optional
// "/class" (the project), "$" a split (article "Составной платеж"); other
// letters are skipped. A class list ("!Type:Class") sets the running
// project. A file opening with a bank or card type may begin with the
// opening-balance record (payee "Opening Balance", category "[account]"):
// it names the account and is not a row; any other bracketed category is a
// transfer, imported as it stands.
#include "ImportTableRules.h"

#include <QDate>
#include <QStringList>

namespace exchange {

// What one date's numbers decide by themselves: three letters for the
// places ("d" day, "m" month, "y" year, "x" undecided), e.g. "xdy" for
// "1/15'04".
QString ClassifyQifDate(const QString &dateText);

// The order of day, month and year from every date line of the file, e.g.
// "mdy": the year is the place that holds four digits, a value above 31 or
// 0, or follows an apostrophe (else the third place); the day is another
// place that ever holds 13 to 31. Left undecided: "." separators mean
// day-month-year, an apostrophe month-day-year, anything else
// `defaultOrder`.
// With no day above 12 anywhere, the order under which the dates run in
// time order wins. `undecided` (when given) is set when even that left the
// choice to `defaultOrder`.
QString DetectQifDateOrder(const QStringList &lines, const QString &defaultOrder = QStringLiteral("dmy"));
QString DetectQifDateOrder(const QStringList &lines, const QString &defaultOrder, bool *undecided);

// The date of a "D" line (the letter may stand in front) in the order; an
// invalid QDate when it cannot be read or does not exist. Years below 80 are
// 20xx, 80 to 1899 count from 1900 (104 is 2004).
QDate ParseQifDate(QStringView line, const QString &order);

// An amount: blanks, apostrophes and thousands separators are dropped; a
// "." or "," followed by one or two digits at the end is the decimal mark.
// Nothing when the text holds no digit or is no number.
std::optional<double> ParseQifAmount(QStringView text);

// "Category:Sub/Class" -> the article (the last two levels joined by ":",
// at most 129 characters) and the class (at most 64 characters).
QString SplitQifCategory(const QString &text, QString &classText);

// How the dates of a file were read.
struct QifReading {
    QString dateOrder;           // "dmy", "mdy", "ymd" ...
    bool orderUndecided = false; // neither the numbers nor the record order decided it
};

// Reads a whole file. The date and the project (class) carry from one record
// to the next. Throws ExchangeError with the line at fault for a date or
// amount that cannot be read, a record before any date, a file that is no
// text or ends inside a record.
QList<ImportRow> ParseQifFile(const QString &path, QifReading *reading = nullptr);
QList<ImportRow> ParseQifText(const QString &text, QifReading *reading = nullptr);

// What the user is told about the date order: empty when the dates
// themselves decided it.
QString QifDateOrderNote(const QifReading &reading);

} // namespace exchange
