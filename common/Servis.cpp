/*
 * Gathers helpers for number and date wording, SQL date conditions, file copying, text scrambling,
 * 3x3 equations and process settings. Most stand alone. The date texts come in pairs: the shorter
 * form asks for the interface language and passes it to the form that does the work, and file
 * copying pairs up the same way with a default error display. Unusable input throws in the number
 * and field-name helpers, but gives an empty text or 0 in the month and quarter helpers.
 */
#include "Servis.h"
#include "DateTexts.h"

#include "BusyCursor.h"
#include "IniFile.h"
#include "Languageconst.h"
#include "Messages.h"
#include "SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <malloc.h>
#include <optional>
#include <stdexcept>

// ---- text table access ---------------------------------------------------------
// The two interface texts these helpers read: the interface language and the
// caption of error boxes.
namespace {

// Asked anew on every call; nothing is remembered here.
QString interfaceLanguage()
{
    return tx::lg_Language();
}

// The error display that the two-argument CopyFileWithMessages hands to the full one.
void showCopyError(const QString &message)
{
    msg::error(message);
}

} // namespace

// ---- hourglass guard -------------------------------------------------------------

TSaveCursor::TSaveCursor() : m_ticket(BusyCursor::acquire(Qt::WaitCursor)) {}

// Runs on every way out of the block, exceptions included, so the ticket cannot be left behind.
TSaveCursor::~TSaveCursor()
{
    BusyCursor::release(m_ticket);
}

// ---- numbers -----------------------------------------------------------------------

double AbsValue(double x)
{
    return x >= 0 ? x : -x;
}

// Fixed notation with six decimals and no exponent: 2.5 gives "2.500000" and 0.0000001 gives
// "0.000000".
QString FloatToPlainText(double x)
{
    // QString::number ignores the C locale, so it always writes a point.
    return QString::number(x, 'f', 6);
}

// Takes a point or a comma as the decimal sign: "1.5" and "1,5" both give 1.5. Blanks at the ends
// are ignored; empty or malformed text throws std::invalid_argument with the text as it was passed
// in.
double StrToFloatComma(const QString &text)
{
    QString commaText = text;
    // Only the first point is replaced, so "1.2.3" becomes "1,2.3" and is refused.
    const qsizetype point = commaText.indexOf(QLatin1Char('.'));
    if (point >= 0)
        commaText[point] = QLatin1Char(',');
    QLocale commaLocale(QLocale::Russian, QLocale::Russia);
    // Without this option a grouped number such as "1 234,5" could be accepted; the caller gets an
    // exception instead.
    commaLocale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = commaLocale.toDouble(commaText.trimmed(), &ok);
    if (!ok)
        throw std::invalid_argument(
            QStringLiteral("'%1' is not a valid floating point value").arg(text).toStdString());
    return value;
}

// ---- date conditions -----------------------------------------------------------------

QString QuoteFieldName(const QString &field)
{
    // Letters, digits and underscores, with at most one point between a table and a field. The
    // name is joined into the SQL text and cannot be bound like a value, so whatever matches
    // neither pattern is refused.
    static const QRegularExpression plain(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
    static const QRegularExpression quoted(QStringLiteral("^\"[^\"]+\"(\\.\"[^\"]+\")?$"));
    const QString trimmed = field.trimmed();
    // Tested first so that a name already in quotes is not quoted again.
    if (quoted.match(trimmed).hasMatch())
        return trimmed;
    if (!plain.match(trimmed).hasMatch())
        throw std::invalid_argument(QStringLiteral("not a field name: %1").arg(field).toStdString());
    // Each part gets its own quotes: Docs.Day becomes "Docs"."Day". One pair round the whole would
    // name a single field with a point in it.
    QStringList parts = trimmed.split(QLatin1Char('.'));
    for (QString &part : parts)
        part = QLatin1Char('"') + part + QLatin1Char('"');
    return parts.join(QLatin1Char('.'));
}

SqlCondition DateRangeFilter(const QDate &from, const QDate &to, const QString &field)
{
    const QString f = QuoteFieldName(field);
    // The range is half-open: `from` belongs to it, `to` does not. With 1 March and 1 April it
    // takes all of March, also where the field holds a time of day. The values must stay in the
    // order of the two question marks.
    return {QStringLiteral("(?<=") + f + QStringLiteral(" AND ?>") + f + QLatin1Char(')'), {from, to}};
}

// The same half-open range as DateRangeFilter, with the field written on the left of each
// comparison.
SqlCondition DateRangeFilterDMY(const QDate &from, const QDate &to, const QString &field)
{
    const QString f = QuoteFieldName(field);
    return {QLatin1Char('(') + f + QStringLiteral(">=? AND ") + f + QStringLiteral("<?)"), {from, to}};
}

// ---- date arithmetic ---------------------------------------------------------------

QDate NextMonthStart(const QDate &date)
{
    // December has to carry into the next year, as QDate does not normalise month 13: 15.12.2025
    // gives 01.01.2026.
    if (date.month() == 12)
        return QDate(date.year() + 1, 1, 1);
    return QDate(date.year(), date.month() + 1, 1);
}

QDate PrevMonthStart(const QDate &date)
{
    // January goes back to December of the year before: 20.01.2026 gives 01.12.2025.
    if (date.month() == 1)
        return QDate(date.year() - 1, 12, 1);
    return QDate(date.year(), date.month() - 1, 1);
}

bool YearIsLeap(int year)
{
    // 2024 is a leap year by the first test, 1900 fails it because of the hundred, and 2000 is let
    // in by the last one.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int MonthDayCount(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // An invalid QDate has month 0, so MonthDayCountOfDate gives 0 for it.
    if (month < 1 || month > 12)
        return 0;
    return days[month - 1] + (month == 2 && YearIsLeap(year) ? 1 : 0);
}

int MonthDayCountOfDate(const QDate &date)
{
    return MonthDayCount(date.year(), date.month());
}

int YearDayCount(int year)
{
    return YearIsLeap(year) ? 366 : 365;
}

int YearDayCountOfDate(const QDate &date)
{
    return YearDayCount(date.year());
}

QString QuarterNumeral(const QDate &date)
{
    // Texts that live in the program: a copy is made for every row of a
    // report, and these cost no allocation.
    static const QString numerals[4] = {QStringLiteral("I"), QStringLiteral("II"), QStringLiteral("III"),
                                        QStringLiteral("IV")};
    const int month = date.month();
    if (month < 1 || month > 12)
        return {};
    // Whole-number division groups the months by three: May gives (5 - 1) / 3 = 1, which is "II".
    return numerals[(month - 1) / 3];
}

int QuarterDayCountOfDate(const QDate &date)
{
    const int month = date.month();
    if (month < 1 || month > 12)
        return 0;
    // The quarter's first month: for August (8 - 1) / 3 * 3 + 1 = 7, and July to September add up
    // to 31 + 31 + 30 = 92 days.
    const int first = (month - 1) / 3 * 3 + 1;
    return MonthDayCount(date.year(), first) + MonthDayCount(date.year(), first + 1) +
           MonthDayCount(date.year(), first + 2);
}

namespace {

// Texts that live in the program (QStringLiteral): the journal copies one
// into every row, at no allocation.
const QString nominativeMonths[12] = {
    QStringLiteral("январь"),  QStringLiteral("февраль"), QStringLiteral("март"),
    QStringLiteral("апрель"),  QStringLiteral("май"),     QStringLiteral("июнь"),
    QStringLiteral("июль"),    QStringLiteral("август"),  QStringLiteral("сентябрь"),
    QStringLiteral("октябрь"), QStringLiteral("ноябрь"),  QStringLiteral("декабрь")};
// The form that follows a day number, as in "5 марта"; a month standing alone takes the nominative
// list.
const char16_t *const genitiveMonths[12] = {u"января",   u"февраля", u"марта",  u"апреля",
                                            u"мая",      u"июня",    u"июля",   u"августа",
                                            u"сентября", u"октября", u"ноября", u"декабря"};

bool isRussian(const QString &language)
{
    // Compared exactly, with case, as the language file writes it.
    return language == QLatin1String("Russian");
}

} // namespace

QString MonthName(int month, const QString &language)
{
    if (month < 1 || month > 12)
        return {};
    if (isRussian(language))
        return nominativeMonths[month - 1];
    // For any other language the name comes from the application's default locale; `language`
    // itself does not select one.
    return QLocale().standaloneMonthName(month, QLocale::LongFormat);
}

QString MonthName(int month)
{
    return MonthName(month, interfaceLanguage());
}

QString LongDateText(const QDate &date, const QString &language)
{
    if (!date.isValid())
        return {};
    // The year is padded to four digits: 5 March 2026 gives "5 марта 2026г.", and the year 987
    // would read "0987г.".
    if (isRussian(language))
        return QString::number(date.day()) + QLatin1Char(' ') +
               QString::fromUtf16(genitiveMonths[date.month() - 1]) + QLatin1Char(' ') +
               QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0')) + QStringLiteral("г.");
    // The order of the parts is fixed here; the day and month names come from the default locale.
    return QLocale().toString(date, QStringLiteral("dddd, MMMM d, yyyy"));
}

QString LongDateText(const QDate &date)
{
    return LongDateText(date, interfaceLanguage());
}

QString ShortDateText(const QDate &date, const QString &language)
{
    if (!date.isValid())
        return {};
    if (isRussian(language))
        return date.toString(QStringLiteral("dd.MM.yyyy"));
    return QLocale().toString(date, QLocale::ShortFormat);
}

QString ShortDateText(const QDate &date)
{
    return ShortDateText(date, interfaceLanguage());
}

// ---- files ---------------------------------------------------------------------------

bool CopyFileWithMessages(const QString &source, const QString &destination,
                          const std::function<void(const QString &)> &showError)
{
    // Lets each failing step report and return false in one statement. An empty showError is
    // allowed: the copy then fails silently and only the result tells.
    auto fail = [&](const QString &message) {
        if (showError)
            showError(message);
        return false;
    };

    // The destination is only replaced by the rename in commit(), so every
    // failure below leaves the old destination as it was.
    std::optional<safefile::SafeFile> target;
    // The target comes before the source, so when both are unusable the message is about writing.
    try {
        target.emplace(destination);
    } catch (const safefile::FileWriteError &) {
        return fail(QStringLiteral(" Ошибка записи файла: ") + destination);
    }

    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return fail(QStringLiteral(" Ошибка чтения файла: ") + source);

    const QString copyMessage =
        QStringLiteral(" Ошибка копирования: ") + source + QStringLiteral(" >> ") + destination;
    constexpr qint64 chunkSize = 1 << 16;
    QByteArray buffer;
    while (true) {
        buffer = input.read(chunkSize);
        // An empty read means either the end of the file or a failure. Only the end without an
        // error may go on to commit(); otherwise a shortened copy would replace the destination.
        if (buffer.isEmpty()) {
            if (input.error() != QFileDevice::NoError || !input.atEnd())
                return fail(copyMessage);
            break;
        }
        if (target->write(buffer) != buffer.size())
            break; // commit() says why
    }
    input.close();
    try {
        target->commit();
    } catch (const safefile::FileWriteError &error) {
        return fail(copyMessage + QLatin1Char('\n') + error.message());
    }
    return true;
}

bool CopyFileWithMessages(const QString &source, const QString &destination)
{
    return CopyFileWithMessages(source, destination, showCopyError);
}

// ---- texts ---------------------------------------------------------------------------

QByteArray ScrambleKey()
{
    // Any fixed 16 bytes serve; the same key for every caller.
    return QByteArrayLiteral("Lg7#qR2!vX9@mK4$");
}

// Combines each key byte with a password byte and its own position by exclusive or. The result is
// as long as the key, at most 1024 bytes, whatever the length of the password.
QByteArray ScrambleText(const QByteArray &password, const QByteArray &key)
{
    const QByteArray k = key.left(1024);
    // The zero byte marks where the password starts again: "ab" runs a, b, 0, a, b, 0, which
    // differs from the run of "abab".
    const qsizetype cycle = password.size() + 1; // the password and one zero byte
    QByteArray out(k.size(), '\0');
    for (qsizetype j = 0; j < k.size(); ++j) {
        const qsizetype i = j % cycle;
        const unsigned char pw = i < password.size() ? static_cast<unsigned char>(password[i]) : 0;
        const unsigned char kb = static_cast<unsigned char>(k[j]);
        const unsigned char c = kb ^ pw ^ static_cast<unsigned char>(j % 256);
        // A zero result is replaced by the key byte, so a key without zero bytes gives a result
        // without them. For key byte 0x41, password byte 0x41 and position 0 the sum is 0, and
        // 0x41 is stored.
        out[j] = static_cast<char>(c == 0 ? kb : c);
    }
    return out;
}

QByteArray ScrambleText(const QString &password, const QByteArray &key)
{
    // Windows-1251 gives a Cyrillic letter one byte where UTF-8 takes two, so another encoding
    // would change the result for the same password.
    return ScrambleText(ini::toWindows1251(password), key);
}

QString NameBetween(const QString &before, const QString &name, const QString &after)
{
    // A blank name drops the surrounding text too. Otherwise the name goes in as given, with its
    // own outer blanks.
    return name.trimmed().isEmpty() ? QString() : before + name + after;
}

QString TextAfterLastChar(const QString &text, QChar c)
{
    if (text.isEmpty())
        return QStringLiteral("???");
    const qsizetype at = text.lastIndexOf(c);
    if (at < 0)
        return text;
    return text.mid(at + 1);
}

// ---- 3x3 linear algebra ------------------------------------------------------------

double Determinant3(const Matrix3 &m)
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[1][0] * (m[0][1] * m[2][2] - m[0][2] * m[2][1]) +
           m[2][0] * (m[0][1] * m[1][2] - m[0][2] * m[1][1]);
}

// Solves by Cramer's rule. The first index of m is the unknown, the second the equation:
// m[0][r]*x0 + m[1][r]*x1 + m[2][r]*x2 = rhs[r]. With 2, 4, 5 on the diagonal, zeros elsewhere and
// rhs 2, 8, 15, the determinant is 40 and the results are 40/40 = 1, 80/40 = 2 and 120/40 = 3.
double SolveLinear3(const Matrix3 &m, const Vector3 &rhs, double &x0, double &x1, double &x2)
{
    const double d = Determinant3(m);
    // No single solution: the unknowns become 0, so the returned 0 is what tells this from a true
    // all-zero solution. The comparison is exact; a tiny determinant still goes on to the
    // division.
    if (d == 0.0) {
        x0 = x1 = x2 = 0.0;
        return 0.0;
    }
    double *results[3] = {&x0, &x1, &x2};
    for (int k = 0; k < 3; ++k) {
        Matrix3 replaced = m;
        // m[k] holds the coefficients of unknown k in all three equations, so this one assignment
        // swaps the whole column.
        replaced[k] = rhs;
        *results[k] = Determinant3(replaced) / d;
    }
    return d;
}

void PinLocalTimeZone()
{
    // With TZ unset, glibc checks /etc/localtime again on each local time conversion; naming the
    // file in TZ spares that. A TZ set by the user stays. Call it early, before other threads read
    // the environment.
    if (qEnvironmentVariableIsEmpty("TZ") && QFile::exists(QStringLiteral("/etc/localtime")))
        qputenv("TZ", ":/etc/localtime");
}

void KeepLargeBlocksForReuse()
{
#ifdef __GLIBC__
    // Blocks below 32 MiB then come from the heap instead of a mapping of their own, which would
    // go back to the system at every free.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // The free top of the heap is kept until it exceeds 128 MiB, so large buffers freed and asked
    // for again need no new pages.
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
}
