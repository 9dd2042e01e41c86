#pragma once
// The currency calculator without its window: an amount in the "from"
// currency converted into the "to" currency at today's rates, rounded to 4
// decimals, and "На старт", which carries the result back as the next amount.
//
//     CurrencyCalculatorRules rules([](int id) { return dm.GetRateOnDate(id, QDate::currentDate()); });
//     rules.setCurrencies({1, 2}, {"RUR", "USD"});
//     rules.setFrom(1);                    // USD
//     rules.refresh("100");                // rules.result() == "3094.37" at 30.9437
//
// Numbers are written with the given decimal separator (the locale's by
// default) and no grouping.
#include "KeypadCalculator.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class CurrencyCalculatorRules {
public:
    // The rate of a currency (units of the base currency for one unit).
    using RateOf = std::function<double(int currencyId)>;

    explicit CurrencyCalculatorRules(RateOf rateOf, QString decimalSeparator = QString());

    // One list entry per currency, in the currency table's order; both
    // lists show the same entries. Both start on the first.
    void setCurrencies(const QList<int> &ids, const QStringList &codes);
    const QList<int> &ids() const { return m_ids; }
    const QStringList &codes() const { return m_codes; }

    int fromIndex() const { return m_from; }
    int toIndex() const { return m_to; }
    void setFrom(int index);
    void setTo(int index);

    // Reads both rates again, rebuilds the lists' hints ("курс (30.9437)")
    // and converts `display`.
    void refresh(const QString &display);
    // result := round4(display x from-rate / to-rate); a to-rate not above 0
    // counts as 1. A display that is no number gives the text err_txt.
    void convert(const QString &display);
    // "На старт": when the result is a number, it becomes the display, the
    // "from" list takes the "to" list's entry and the calculator refreshes.
    // Answers the new display, or nothing when the result is empty or an error.
    std::optional<QString> toStart();

    QString result() const { return m_result; }
    QString fromHint() const { return m_fromHint; }
    QString toHint() const { return m_toHint; }
    double fromRate() const { return m_fromRate; }
    double toRate() const { return m_toRate; }

    // A key typed on the keypad: ",", "." and "n" stand for the decimal separator.
    QString keyText(const QString &typed) const;
    // A number as the calculator writes it: at most 4 decimals, no trailing zeros.
    QString numberText(double value) const;
    // The display's number, read with either separator; nothing when it is none.
    std::optional<double> readNumber(const QString &text) const;
    QString decimalSeparator() const { return m_separator; }

private:
    int idAt(int index) const;
    QString hint(double rate) const;

    RateOf m_rateOf;
    QString m_separator;
    QList<int> m_ids;
    QStringList m_codes;
    int m_from = 0;
    int m_to = 0;
    double m_fromRate = 1.0;
    double m_toRate = 1.0;
    QString m_fromHint;
    QString m_toHint;
    QString m_result;
};
