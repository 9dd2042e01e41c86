#pragma once
// Small free helpers that every part of the program calls: rounding, number
// texts, date-range conditions for SQL, month and quarter arithmetic, Russian
// month names and long dates, a safe file copy, the password scrambler, path
// cuts, a 3x3 linear solver and the hourglass guard TSaveCursor.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>

// ---- hourglass guard ---------------------------------------------------------

// Holds the hourglass for the length of a block, also when the block is left
// by an exception. Guards nest and may end in any order; when the last one
// ends the cursor from before the first is back.
class TSaveCursor {
public:
    TSaveCursor();
    ~TSaveCursor();
    TSaveCursor(const TSaveCursor &) = delete;
    TSaveCursor &operator=(const TSaveCursor &) = delete;

private:
    quint64 m_ticket;
};

// ---- numbers -----------------------------------------------------------------

double AbsValue(double x);

// x rounded half up (towards plus infinity) to `digits` decimals:
// floor(x * 10^digits + 0.5) / 10^digits. Negative digits round to tens,
// hundreds, ... A NaN or infinite x comes back unchanged. Inline: passes over
// a million amounts round several of each.
inline double RoundDigits(double x, int digits)
{
    if (!std::isfinite(x))
        return x;
    // Whole powers of ten are exact in a double up to 1e22, so building them by
    // repeated multiplication loses nothing. For negative digits we divide by
    // the exact power rather than multiply by an inexact 0.1^n, which would
    // turn 1234.5 at -2 into 1199.9999999999998 instead of 1200.
    double p = 1.0;
    for (int i = 0; i < std::abs(digits); ++i)
        p *= 10.0;
    if (!std::isfinite(p))
        return x;
    if (digits >= 0) {
        const double scaled = x * p;
        if (!std::isfinite(scaled))
            return x;
        return std::floor(scaled + 0.5) / p;
    }
    return std::floor(x / p + 0.5) * p;
}

// x in fixed notation with six decimals and a point, whatever the locale
// ("%f"); for formula texts, not for the user.
QString FloatToPlainText(double x);

// Reads a number whose decimal separator is a point or a comma (bank
// statements): the first "." becomes "," and the text is read with a comma
// separator and no grouping. Throws std::invalid_argument when it is no number.
double StrToFloatComma(const QString &text);

// ---- date conditions for SQL ---------------------------------------------------

// A condition with "?" placeholders and the values to bind to them, in order.
// Dates are bound as QDate values (stored as "yyyy-MM-dd"), never formatted
// into the SQL text.
struct SqlCondition {
    QString condition;
    QVariantList params;
};

// from <= field < to. The caller passes the first day of the period and the day
// after its last day. `field` is a field name, optionally qualified
// ("Date_M", "Nopm.DATE_M"); it is quoted in the condition. Throws
// std::invalid_argument for anything that is not a plain (qualified) name.
// DateRangeFilter: (? <= "field" AND ? > "field"), params {from, to}.
SqlCondition DateRangeFilter(const QDate &from, const QDate &to, const QString &field);
// DateRangeFilterDMY: ("field" >= ? AND "field" < ?), params {from, to}.
SqlCondition DateRangeFilterDMY(const QDate &from, const QDate &to, const QString &field);

// Quotes a plain or qualified field name for SQL ("Nopm.DATE_M" ->
// "Nopm"."DATE_M"); an already quoted name passes unchanged. Throws
// std::invalid_argument for anything else.
QString QuoteFieldName(const QString &field);

// ---- date arithmetic -------------------------------------------------------------

QDate NextMonthStart(const QDate &date);
QDate PrevMonthStart(const QDate &date);
bool YearIsLeap(int year);
int MonthDayCount(int year, int month); // 0 for a month outside 1..12
int MonthDayCountOfDate(const QDate &date);
int YearDayCount(int year);
int YearDayCountOfDate(const QDate &date);
QString QuarterNumeral(const QDate &date); // "I", "II", "III", "IV"
int QuarterDayCountOfDate(const QDate &date);

// Month name in the nominative, lower case ("январь") when `language` is
// exactly "Russian"; otherwise the locale's stand-alone long month name.
// A month outside 1..12 gives an empty text.
QString MonthName(int month, const QString &language);
// The same under the interface language of the text table (lg_Language).
QString MonthName(int month);
// "5 марта 2006г." when `language` is exactly "Russian"; otherwise the
// locale's "dddd, MMMM d, yyyy".
QString LongDateText(const QDate &date, const QString &language);
QString LongDateText(const QDate &date);

// ---- files -------------------------------------------------------------------------

// Copies source to destination through a temporary file beside the
// destination that replaces it only when the whole copy succeeded, so a failed
// copy never leaves an emptied or half-written destination. On failure shows
// one of " Ошибка записи файла: <dest>", " Ошибка чтения файла: <source>" or
// " Ошибка копирования: <source> >> <dest>" as an error box captioned err_txt
// and answers false.
bool CopyFileWithMessages(const QString &source, const QString &destination);
// The same with the failure message handed to `showError` instead of a box.
bool CopyFileWithMessages(const QString &source, const QString &destination,
                          const std::function<void(const QString &)> &showError);

// ---- texts -------------------------------------------------------------------------

// The built-in 16-character key of the password scrambler.
QByteArray ScrambleKey();
// Scrambles a password with a key (both single-byte texts): output byte j is
// key[j] ^ pw[j mod (L+1)] ^ (j mod 256), where pw is the password followed by
// one zero byte; a zero result byte is replaced by key[j]. The result is as
// long as the key (cut to 1024) and holds no zero byte. It only scrambles;
// the access password itself is kept as a salted hash elsewhere.
QByteArray ScrambleText(const QByteArray &password, const QByteArray &key);
// The same for texts, taken as Windows-1251 bytes.
QByteArray ScrambleText(const QString &password, const QByteArray &key);

// The part of `text` behind the last `c` (possibly empty); the whole text when
// c does not occur; "???" for an empty text.
QString TextAfterLastChar(const QString &text, QChar c);

// A name between its marks ("[" and "]") for titles and captions; nothing
// at all for an empty name, so a book without a family name leaves no
// stray "[]" behind.
QString NameBetween(const QString &before, const QString &name, const QString &after);

// ---- 3x3 linear algebra ----------------------------------------------------------

using Matrix3 = std::array<std::array<double, 3>, 3>; // row by row
using Vector3 = std::array<double, 3>;

// The determinant, expanded along the first column.
double Determinant3(const Matrix3 &m);
// d = Determinant3(m); when d is 0 the three results are 0, otherwise xk is the
// determinant of m with row k replaced by rhs, divided by d. This solves
// x0*m[0][j] + x1*m[1][j] + x2*m[2][j] = rhs[j] (each row holds the
// coefficients of one unknown). Answers d.
double SolveLinear3(const Matrix3 &m, const Vector3 &rhs, double &x0, double &x1, double &x2);

// glibc reads the time-zone file again at every local-time conversion while
// TZ is unset; naming the system's zone file lets it read it once. The
// journal converts dates by the hundred thousand. Call before threads start.
void PinLocalTimeZone();

// The journal's clicks over a large book make and drop columns of a million
// rows, a few megabytes each, every time: glibc gives such blocks back to the
// system and takes them anew, and each of their pages then costs a fault and
// its clearing again. Blocks up to 32 MB come from the heap instead, and up to
// 128 MB of it stays free for the next click. Call before threads start.
void KeepLargeBlocksForReuse();
