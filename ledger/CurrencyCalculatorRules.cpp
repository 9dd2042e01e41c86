/*
 * Converts an amount between two currencies picked by list index and writes the outcome as text.
 * refresh() looks up both rates and then calls convert(), which works on the stored rates alone,
 * so setCurrencies(), setFrom() and setTo() take effect at the next refresh(). toStart() feeds the
 * last result back in as the next amount, which works because numberText() and readNumber() share
 * one separator.
 */
#include "CurrencyCalculatorRules.h"

#include "FormatFloat.h"
#include "Languageconst.h"
#include "Servis.h"

#include <QLocale>
#include <cmath>

CurrencyCalculatorRules::CurrencyCalculatorRules(RateOf rateOf, QString decimalSeparator)
    : m_rateOf(std::move(rateOf)),
      m_separator(decimalSeparator.isEmpty() ? programLocale().decimalPoint() : std::move(decimalSeparator))
{
}

void CurrencyCalculatorRules::setCurrencies(const QList<int> &ids, const QStringList &codes)
{
    m_ids = ids;
    m_codes = codes;
    m_from = 0;
    m_to = 0;
}

void CurrencyCalculatorRules::setFrom(int index)
{
    m_from = index;
}

void CurrencyCalculatorRules::setTo(int index)
{
    m_to = index;
}

int CurrencyCalculatorRules::idAt(int index) const
{
    // An index outside the list, such as -1 or 0 on an empty list, falls back to currency id 1.
    return index >= 0 && index < m_ids.size() ? m_ids.at(index) : 1;
}

QString CurrencyCalculatorRules::hint(double rate) const
{
    return QStringLiteral("курс (") + numberText(RoundDigits(rate, 4)) + QStringLiteral(")");
}

void CurrencyCalculatorRules::refresh(const QString &display)
{
    m_fromRate = m_rateOf ? m_rateOf(idAt(m_from)) : 1.0;
    m_fromHint = hint(m_fromRate);
    m_toRate = m_rateOf ? m_rateOf(idAt(m_to)) : 1.0;
    m_toHint = hint(m_toRate);
    convert(display);
}

void CurrencyCalculatorRules::convert(const QString &display)
{
    // Written as a negation so that NaN is caught as well; `m_toRate <= 0` would let it through to
    // the division.
    if (!(m_toRate > 0)) {
        m_toRate = 1.0;
        m_toHint = hint(m_toRate);
    }
    const std::optional<double> amount = readNumber(display);
    // An unreadable display and an overflowing product both end as a non-finite value, hence as
    // the error text.
    const double value = amount ? RoundDigits(*amount * m_fromRate / m_toRate, 4) : NAN;
    m_result = std::isfinite(value) ? numberText(value) : tx::err_txt();
}

std::optional<QString> CurrencyCalculatorRules::toStart()
{
    if (m_result.isEmpty() || m_result == tx::err_txt())
        return std::nullopt;
    const QString display = m_result;
    m_from = m_to;
    refresh(display);
    return display;
}

QString CurrencyCalculatorRules::keyText(const QString &typed) const
{
    if (typed == QLatin1String(",") || typed == QLatin1String(".") || typed == QLatin1String("n"))
        return m_separator;
    return typed;
}

QString CurrencyCalculatorRules::numberText(double value) const
{
    QString text = QString::number(RoundDigits(value, 4), 'f', 4);
    // Stops at the point at the latest: 100.0000 becomes "100." and then "100", never "1".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // A tiny negative such as -0.00001 prints as -0.0000 and is trimmed to "-0".
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text.replace(QLatin1Char('.'), m_separator);
}

std::optional<double> CurrencyCalculatorRules::readNumber(const QString &text) const
{
    QString plain = text.trimmed();
    plain.replace(m_separator, QStringLiteral("."));
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(plain, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}
