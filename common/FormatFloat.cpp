/*
 * Formats a number by a display mask. The mask is split into sections, the chosen one is parsed
 * into tokens and placeholder counts, the value is rounded to decimal digits as text, and render
 * lays those digits over the tokens. The section depends on the rounded digits, not just on the
 * sign of the value, so formatFloat may parse and round again after its first choice. The shorter
 * overloads supply the program's locale or a fixed mask.
 */
#include "FormatFloat.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

// Sections split at ";" outside quotes.
QStringList splitSections(const QString &mask)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (const QChar ch : mask) {
        if (!quote.isNull()) {
            // Only the same kind of quote closes a literal, so a double quote inside single quotes
            // is plain text. The quotes stay in the section because parseSection needs them.
            if (ch == quote)
                quote = QChar();
        } else if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            quote = ch;
        } else if (ch == QLatin1Char(';')) {
            sections << current;
            current.clear();
            continue;
        }
        current += ch;
    }
    // The last section is added even when empty, so the list has at least one entry and at(0) is
    // valid for any mask.
    sections << current;
    return sections;
}

// One element of a section: a run of literal text or a digit placeholder.
struct Token {
    enum Kind { Literal, Digit, Point } kind;
    QString text;      // for Literal
    bool zero = false; // for Digit: "0" rather than "#"
};

// The counts steer render: "#,##0.00#" has four integer placeholders with at least one digit, and
// three decimals with at least two shown.
struct Section {
    QList<Token> tokens;
    bool grouping = false;
    int integerPlaceholders = 0;
    int minIntegerDigits = 0;
    int decimalPlaceholders = 0;
    int minDecimals = 0;
    bool hasDigits() const { return integerPlaceholders + decimalPlaceholders > 0; }
};

Section parseSection(const QString &text)
{
    Section s;
    bool afterPoint = false;
    int firstIntegerZero = -1;
    auto addLiteral = [&](const QString &literal) {
        if (!s.tokens.isEmpty() && s.tokens.last().kind == Token::Literal)
            s.tokens.last().text += literal;
        else
            s.tokens.append(Token{Token::Literal, literal});
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            const qsizetype end = text.indexOf(ch, i + 1);
            // An unclosed quote takes the rest of the section as literal text. Setting i to the
            // closing quote lets the loop step past it.
            const qsizetype stop = end < 0 ? text.size() : end;
            addLiteral(text.mid(i + 1, stop - i - 1));
            i = stop;
        } else if (ch == QLatin1Char('0') || ch == QLatin1Char('#')) {
            const bool zero = ch == QLatin1Char('0');
            s.tokens.append(Token{Token::Digit, {}, zero});
            if (afterPoint) {
                ++s.decimalPlaceholders;
                // The last "0" makes the decimals before it mandatory too: "0.#0" always shows
                // two.
                if (zero)
                    s.minDecimals = s.decimalPlaceholders;
            } else {
                if (zero && firstIntegerZero < 0)
                    firstIntegerZero = s.integerPlaceholders;
                ++s.integerPlaceholders;
            }
        } else if (ch == QLatin1Char('.')) {
            if (!afterPoint) {
                afterPoint = true;
                s.tokens.append(Token{Token::Point, {}});
            }
        } else if (ch == QLatin1Char(',')) {
            s.grouping = true;
        } else {
            addLiteral(QString(ch));
        }
    }
    // Everything from the first "0" to the point is mandatory: "#0##" has four placeholders, the
    // first zero at index 1, so at least three digits.
    if (firstIntegerZero >= 0)
        s.minIntegerDigits = s.integerPlaceholders - firstIntegerZero;
    return s;
}

// |value| as decimal digits rounded half away from zero to `decimals` places:
// the integer digits (no leading zeros, empty for 0) and exactly `decimals`
// fraction digits.
struct Digits {
    QString integer;
    QString fraction;
    bool isZero() const
    {
        const auto zero = [](QChar c) { return c == QLatin1Char('0'); };
        return std::all_of(integer.begin(), integer.end(), zero) &&
               std::all_of(fraction.begin(), fraction.end(), zero);
    }
};

// Works on the mantissa as text. For 1.005 at two decimals the digits are 1005 and zeros with
// pointPos 1, so keep is 3; the digit there is 5, and 100 becomes 101, read as 1 and 01.
Digits roundedDigits(double value, int decimals)
{
    // 15 significant digits, as the value is meant, then decimal rounding.
    const QString sci = QString::number(std::fabs(value), 'e', 14); // d.dddddddddddddde+XX
    QString mantissa = sci.left(sci.indexOf(QLatin1Char('e')));
    mantissa.remove(QLatin1Char('.'));
    const int exponent = sci.mid(sci.indexOf(QLatin1Char('e')) + 1).toInt();
    // value = 0.mantissa * 10^(exponent + 1)
    int pointPos = exponent + 1; // digits before the decimal point
    const int keep = pointPos + decimals;
    QString digits = mantissa;
    // A negative keep means the first significant digit lies beyond the one that decides rounding,
    // as with 0.001 at one decimal, so the result is zero. A keep of 0 must go on: 0.006 at two
    // decimals still rounds up to 0.01.
    if (value == 0.0 || keep < 0) {
        return {QString(), QString(decimals, QLatin1Char('0'))};
    }
    if (keep < digits.size()) {
        const bool up = digits.at(keep).unicode() >= '5';
        digits.truncate(keep);
        if (up) {
            int i = keep - 1;
            while (i >= 0 && digits.at(i) == QLatin1Char('9')) {
                digits[i] = QLatin1Char('0');
                --i;
            }
            if (i >= 0) {
                digits[i] = QChar(digits.at(i).unicode() + 1);
            } else {
                // The carry ran through every kept digit: 9.996 at two decimals turns 999 into
                // 000, then 1000, and the point moves right to give 10.00.
                digits.prepend(QLatin1Char('1'));
                ++pointPos;
            }
        }
    }
    // Computed after rounding because a carry may have moved the point. The padding also fills
    // large values beyond their 15 digits, such as 1e20.
    const int total = pointPos + decimals;
    while (digits.size() < total)
        digits.append(QLatin1Char('0'));
    // Leading zeros when the value is below 1.
    if (pointPos < 0) {
        digits.prepend(QString(-pointPos, QLatin1Char('0')));
        pointPos = 0;
    }
    Digits out;
    out.integer = digits.left(pointPos);
    out.fraction = digits.mid(pointPos, decimals);
    while (out.integer.startsWith(QLatin1Char('0')))
        out.integer.remove(0, 1);
    return out;
}

QString render(const Section &s, const Digits &d, const QLocale &locale)
{
    QString integer = d.integer;
    // The integer part of 0.5 is empty here; "0.00" pads it to "0", while "#.00" leaves it empty
    // and the text starts at the decimal separator.
    while (integer.size() < s.minIntegerDigits)
        integer.prepend(QLatin1Char('0'));
    QString fraction = d.fraction;
    // Drops zeros that only "#" placeholders would show: 2.5 under "0.####" arrives as 5000 and
    // leaves as 5.
    while (fraction.size() > s.minDecimals && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);

    const QString groupSeparator = locale.groupSeparator();
    const QString decimalPoint = locale.decimalPoint();
    QString out;
    int integerIndex = 0; // placeholders seen before the point
    int decimalIndex = 0;
    bool seenPoint = false;
    qsizetype nextDigit = 0; // next digit of `integer` to write
    auto writeIntegerDigit = [&](qsizetype at) {
        out += integer.at(at);
        // Grouping counts the digits still to come: in 1234567 a separator follows the 1 (six
        // left) and the 4 (three left), and none follows the last digit.
        const qsizetype remaining = integer.size() - at - 1;
        if (s.grouping && remaining > 0 && remaining % 3 == 0)
            out += groupSeparator;
    };
    for (const Token &t : s.tokens) {
        switch (t.kind) {
        case Token::Literal:
            out += t.text;
            break;
        case Token::Point:
            seenPoint = true;
            // A mask without integer placeholders (".00") still shows the
            // integer digits of a value of 1 or more.
            while (s.integerPlaceholders == 0 && nextDigit < integer.size())
                writeIntegerDigit(nextDigit++);
            // With the fraction trimmed to nothing the separator goes too, so 5 under "0.##" is
            // "5".
            if (!fraction.isEmpty())
                out += decimalPoint;
            break;
        case Token::Digit:
            if (seenPoint) {
                // A decimal placeholder.
                if (decimalIndex < fraction.size())
                    out += fraction.at(decimalIndex);
                ++decimalIndex;
            } else {
                // Integer placeholder k of n takes the digits that fall on it
                // counted from the right; the first one takes every extra digit.
                const int placeholdersRight = s.integerPlaceholders - integerIndex - 1;
                // For 12345 under "#,##0" the first placeholder has three to its right, so upTo is
                // 2 and it writes 1 and 2; the others write one digit each. With too few digits
                // upTo is zero or negative and nothing is written.
                const qsizetype upTo = integer.size() - placeholdersRight; // exclusive
                while (nextDigit < upTo)
                    writeIntegerDigit(nextDigit++);
                ++integerIndex;
            }
            break;
        }
    }
    return out;
}

} // namespace

QString formatFloat(double value, const QString &mask, const QLocale &locale)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // QLocale groups the digits by default, so the separators are taken out again.
    if (mask.isEmpty())
        return locale.toString(value, 'g', 15).remove(locale.groupSeparator());

    const QStringList sections = splitSections(mask);
    Section section = parseSection(sections.at(0));
    Digits digits = roundedDigits(value, section.decimalPlaceholders);
    // A value is negative only when it shows as such: -0.001 under "0.00"
    // is a zero, never "-0.00".
    const bool negative = value < 0 && !digits.isZero();
    bool writeMinus = negative;
    if (negative && sections.size() > 1 && !sections.at(1).isEmpty()) {
        section = parseSection(sections.at(1));
        // The negative section may have other decimals, so the original value is rounded anew. The
        // section supplies its own sign: -1234.5 under ",0;-,0" rounds to 1235 and takes its minus
        // from the mask.
        digits = roundedDigits(value, section.decimalPlaceholders);
        writeMinus = false;
    }
    // Also catches a value that became zero in the negative section: -0.3 under "0.00;-0" is
    // nonzero at first, rounds to 0 there, and falls back to the first section.
    if (digits.isZero()) {
        writeMinus = false;
        const int zeroSection = sections.size() > 2 && !sections.at(2).isEmpty() ? 2 : 0;
        section = parseSection(sections.at(zeroSection));
        // Rebuilt so that the fraction has as many zeros as the section now chosen.
        digits = roundedDigits(0.0, section.decimalPlaceholders);
    }
    const QString body = render(section, digits, locale);
    return writeMinus ? QLatin1Char('-') + body : body;
}

const QLocale &programLocale()
{
    // The static object lives until the program ends, so the returned reference stays valid for
    // callers.
    static const QLocale russian(QLocale::Russian, QLocale::Russia);
    return russian;
}

QString formatFloat(double value, const QString &mask)
{
    return formatFloat(value, mask, programLocale());
}

QString formatMoney(double value)
{
    return formatFloat(value, QStringLiteral(",0.00"));
}
