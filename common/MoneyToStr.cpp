/*
 * Spells amounts of money in Russian words. An amount is rounded once to whole ten-thousandths;
 * moneyText splits that into units and hundredths, part gives each its number and noun, and
 * IntegerGenderedToString breaks a number into millions, thousands and a last group that triad
 * spells. Setters that change the value or a setting rebuild the stored text through recompute.
 * MoneyToString takes the same path with the current settings, but leaves the stored value and
 * text alone.
 */
#include "MoneyToStr.h"

#include <cmath>

namespace {

// Four decimals, rounded to even as a fixed-point money value is.
qint64 toTenThousandths(double amount)
{
    // nearbyint follows the current rounding mode, by default ties to even: 0.00125 becomes 12.5
    // and then 12.
    return qint64(std::nearbyint(amount * 10000.0));
}

} // namespace

const QStringList &TMoneyString::builtInList(TStringResource which)
{
    // Indexed by TStringResource, so the rows must keep the order of that enum. Noun rows hold the
    // forms for one, for two to four and for many; number rows start at the value for 1, 10, 11 or
    // 100, which the index arithmetic in triad relies on.
    static const std::array<QStringList, srCount> lists = {
        QStringList{u"рубль"_qs, u"рубля"_qs, u"рублей"_qs},
        QStringList{u"копейка"_qs, u"копейки"_qs, u"копеек"_qs},
        QStringList{u"один"_qs, u"два"_qs, u"три"_qs, u"четыре"_qs, u"пять"_qs, u"шесть"_qs, u"семь"_qs,
                    u"восемь"_qs, u"девять"_qs},
        QStringList{u"одна"_qs, u"две"_qs, u"три"_qs, u"четыре"_qs, u"пять"_qs, u"шесть"_qs, u"семь"_qs,
                    u"восемь"_qs, u"девять"_qs},
        QStringList{u"десять"_qs, u"двадцать"_qs, u"тридцать"_qs, u"сорок"_qs, u"пятьдесят"_qs,
                    u"шестьдесят"_qs, u"семьдесят"_qs, u"восемьдесят"_qs, u"девяносто"_qs},
        QStringList{u"одиннадцать"_qs, u"двенадцать"_qs, u"тринадцать"_qs, u"четырнадцать"_qs,
                    u"пятнадцать"_qs, u"шестнадцать"_qs, u"семнадцать"_qs, u"восемнадцать"_qs,
                    u"девятнадцать"_qs},
        QStringList{u"сто"_qs, u"двести"_qs, u"триста"_qs, u"четыреста"_qs, u"пятьсот"_qs, u"шестьсот"_qs,
                    u"семьсот"_qs, u"восемьсот"_qs, u"девятьсот"_qs},
        QStringList{u"тысяча"_qs, u"тысячи"_qs, u"тысяч"_qs},
        QStringList{u"миллион"_qs, u"миллиона"_qs, u"миллионов"_qs},
        QStringList{u"миллиард"_qs, u"миллиарда"_qs, u"миллиардов"_qs},
    };
    return lists[which];
}

TMoneyString::TMoneyString()
{
    setDefault(true);
}

void TMoneyString::setDefault(bool value)
{
    // True restores the word lists and the zero word, but not the delimiter, genders or formats.
    // False merely clears the flag and leaves the texts as they are.
    if (value) {
        for (int i = 0; i < srCount; ++i)
            m_lists[i] = builtInList(TStringResource(i));
        m_zero = builtInZero();
        recompute();
    }
    m_default = value;
}

void TMoneyString::setList(TStringResource which, const QStringList &lines)
{
    if (m_lists[which] == lines)
        return;
    m_lists[which] = lines;
    m_default = lines == builtInList(which);
    recompute();
}

void TMoneyString::setValueNumber(double value)
{
    const qint64 v = toTenThousandths(value);
    // Compared after rounding, so going from 1.0 to 1.00001 changes nothing: both are 10000.
    if (v == m_value)
        return;
    m_value = v;
    recompute();
}

void TMoneyString::setDelimeter(const QString &value)
{
    if (value == m_delimiter)
        return;
    m_delimiter = value;
    recompute();
}

void TMoneyString::setZero(const QString &value)
{
    if (value == m_zero)
        return;
    m_zero = value;
    m_default = m_default && value == builtInZero();
    recompute();
}

// The parameter type is taken from the member, so one body serves the flags and the formats. An
// unchanged value returns before the text is rebuilt.
#define LEDGORA_MONEY_SETTER(name, member)                                                                   \
    void TMoneyString::name(decltype(member) value)                                                          \
    {                                                                                                        \
        if (value == member)                                                                                 \
            return;                                                                                          \
        member = value;                                                                                      \
        recompute();                                                                                         \
    }
LEDGORA_MONEY_SETTER(setFormatCurrency, m_formatCurrency)
LEDGORA_MONEY_SETTER(setFormatCurrencySub, m_formatCurrencySub)
LEDGORA_MONEY_SETTER(setMaleCurrency, m_maleCurrency)
LEDGORA_MONEY_SETTER(setMaleCurrencySub, m_maleCurrencySub)
LEDGORA_MONEY_SETTER(setUpperStart, m_upperStart)
LEDGORA_MONEY_SETTER(setZeroEmptyCurrency, m_zeroEmptyCurrency)
LEDGORA_MONEY_SETTER(setZeroEmptyCurrencySub, m_zeroEmptyCurrencySub)
#undef LEDGORA_MONEY_SETTER

void TMoneyString::recompute()
{
    m_valueText = moneyText(m_value);
}

QString TMoneyString::MoneyToString(double amount) const
{
    return moneyText(toTenThousandths(amount));
}

QString TMoneyString::IntegerToString(qint64 number) const
{
    return IntegerGenderedToString(number, true);
}

QString TMoneyString::line(TStringResource which, qint64 oneBased) const
{
    const QStringList &l = m_lists[which];
    // A list set by the caller may be shorter than the built-in one; a missing word then reads as
    // empty instead of indexing past the end.
    if (oneBased < 1 || oneBased > l.size())
        return {};
    return l.at(oneBased - 1);
}

QString TMoneyString::pluralForm(TStringResource which, qint64 n) const
{
    const qint64 lastTwo = n % 100;
    // Checked before the last digit, since 11 to 14 would otherwise take the forms of 1 to 4: 11
    // gives "рублей", but 21 gives "рубль" and 22 "рубля".
    if (lastTwo >= 11 && lastTwo <= 19)
        return line(which, 3);
    switch (n % 10) {
    case 1:
        return line(which, 1);
    case 2:
    case 3:
    case 4:
        return line(which, 2);
    default:
        return line(which, 3);
    }
}

// Spells 1 to 999, and gives an empty text for 0. For 342, hundreds is 3 and c is 42, so it joins
// "триста", "сорок" and "два", or "две" when male is false.
QString TMoneyString::triad(int a, bool male) const
{
    QString text;
    const int hundreds = a / 100;
    const int c = a % 100;
    if (hundreds > 0) {
        text += line(srHundred, hundreds);
        if (c > 0)
            text += QLatin1Char(' ');
    }
    const TStringResource ones = male ? srMaleOne : srFemaleOne;
    if (c >= 20) {
        text += line(srTen, c / 10);
        if (c % 10 > 0)
            text += QLatin1Char(' ') + line(ones, c % 10);
    } else if (c >= 11) {
        text += line(srFirstTen, c - 10);
    } else if (c == 10) {
        text += line(srTen, 1);
    } else if (c >= 1) {
        text += line(ones, c);
    }
    return text;
}

QString TMoneyString::IntegerGenderedToString(qint64 n, bool male) const
{
    // The zero word can come only from a whole number of 0: the recursive calls below are made for
    // groups above zero, and an empty group adds nothing, so 2000 is just "две тысячи".
    if (n == 0)
        return m_zero;
    QString text;
    const qint64 millions = n / 1000000;
    const qint64 rest = n % 1000000;
    if (millions > 0) {
        // The count of millions is spelled as a number of its own, masculine like its noun:
        // 2000005 gives "два миллиона", then "пять" from the rest.
        text += IntegerGenderedToString(millions, true) + QLatin1Char(' ') + pluralForm(srMillion, millions);
        if (rest > 0)
            text += QLatin1Char(' ');
    }
    const qint64 thousands = rest / 1000;
    const qint64 units = rest % 1000;
    if (thousands > 0) {
        // Thousands are feminine: одна тысяча, две тысячи.
        text +=
            IntegerGenderedToString(thousands, false) + QLatin1Char(' ') + pluralForm(srThousand, thousands);
        if (units > 0)
            text += QLatin1Char(' ');
    }
    // The caller's gender matters in this last group alone, the one that stands directly before
    // the counted noun.
    if (units > 0)
        text += triad(int(units), male);
    return text;
}

QString TMoneyString::part(qint64 n, bool zeroEmpty, bool male, TMoneyFormat format,
                           TStringResource noun) const
{
    // With zeroEmpty set, the noun goes along with the number, and moneyText then leaves out the
    // delimiter too.
    if (n == 0 && zeroEmpty)
        return {};
    // In digits the number has at least two places: 5 becomes "05", while 1250 stays as it is.
    QString text = format == mfVerbal ? IntegerGenderedToString(n, male) : QString::asprintf("%.2lld", n);
    if (!text.isEmpty()) {
        // A word of blanks only stands for "no word" (the receipt blanks the
        // currency words and names the currency in the delimiter): it must
        // not leave a run of blanks behind the number.
        const QString word = pluralForm(noun, n);
        if (!word.trimmed().isEmpty())
            text += QLatin1Char(' ') + word;
    }
    return text;
}

QString TMoneyString::moneyText(qint64 tenThousandths) const
{
    qint64 units = tenThousandths / 10000;
    const qint64 fraction = tenThousandths % 10000; // same sign as the amount
    // Traced for 12.3455: 123455 gives 12 units and a fraction of 3455, so 34 hundredths with 55
    // left over, rounded up to 35. At a tie the even neighbour wins: 123450 stays at 34, and
    // 123350 goes from 33 to 34.
    qint64 hundredths = fraction / 100;
    const qint64 remainder = fraction % 100;
    // Ties to even, as the fixed-point rounding does.
    if (std::abs(remainder) > 50 || (std::abs(remainder) == 50 && hundredths % 2 != 0))
        hundredths += remainder > 0 ? 1 : -1;
    // Rounding can fill up the unit: 9999 gives 99 hundredths with 99 left, then 100, which is
    // carried over as 1 unit and 0 hundredths.
    if (hundredths == 100) {
        hundredths = 0;
        ++units;
    }

    const QString main = part(units, m_zeroEmptyCurrency, m_maleCurrency, m_formatCurrency, srCurrency);
    const QString sub =
        part(hundredths, m_zeroEmptyCurrencySub, m_maleCurrencySub, m_formatCurrencySub, srCurrencySub);

    QString result;
    if (main.isEmpty())
        result = sub;
    else if (sub.isEmpty())
        result = main;
    else if (!m_delimiter.isEmpty())
        result = main + QLatin1Char(' ') + m_delimiter + QLatin1Char(' ') + sub;
    else
        result = main + QLatin1Char(' ') + sub;

    // Done on the joined text, so the capital falls on the hundredths when the units are left out;
    // a leading digit stays unchanged.
    if (m_upperStart && !result.isEmpty())
        result[0] = result.at(0).toUpper();
    return result;
}
