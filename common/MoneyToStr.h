#pragma once
// A money amount written out in Russian words for printed documents:
//
//     TMoneyString money;
//     money.setValueNumber(21.01);
//     money.ValueString();   // "Двадцать один рубль одна копейка"
//
// All vocabulary sits in ten word lists and the zero word, which a caller may
// replace (another currency, a blank currency word). Noun lists hold three
// forms: for 1, for 2 to 4, for 5 and more. Amounts are kept with four
// decimals; the hundredths are rounded to even. Numbers are divided only by a
// million and a thousand, so a thousand millions reads "одна тысяча
// миллионов". Negative amounts are outside the component's range.
#include <QString>
#include <QStringList>
#include <array>

enum TMoneyFormat { mfVerbal, mfDigit };

enum TStringResource {
    srCurrency,
    srCurrencySub,
    srMaleOne,
    srFemaleOne,
    srTen,
    srFirstTen,
    srHundred,
    srThousand,
    srMillion,
    srBillion,
    srCount
};

class TMoneyString {
public:
    TMoneyString();

    // The built-in word list and zero word.
    static const QStringList &builtInList(TStringResource which);
    static QString builtInZero() { return QStringLiteral("ноль"); }

    // The amount (kept with four decimals). Writing the value it already
    // holds changes nothing.
    double ValueNumber() const { return double(m_value) / 10000.0; }
    void setValueNumber(double value);
    // The amount in words, kept up to date with every property.
    const QString &ValueString() const { return m_valueText; }

    QString MoneyToString(double amount) const;
    // A whole number in words with male units, no currency word.
    QString IntegerToString(qint64 number) const;

    const QStringList &list(TStringResource which) const { return m_lists[which]; }
    void setList(TStringResource which, const QStringList &lines);

    const QStringList &Currency() const { return list(srCurrency); }
    void setCurrency(const QStringList &l) { setList(srCurrency, l); }
    const QStringList &CurrencySub() const { return list(srCurrencySub); }
    void setCurrencySub(const QStringList &l) { setList(srCurrencySub, l); }
    const QStringList &MaleOne() const { return list(srMaleOne); }
    void setMaleOne(const QStringList &l) { setList(srMaleOne, l); }
    const QStringList &FemaleOne() const { return list(srFemaleOne); }
    void setFemaleOne(const QStringList &l) { setList(srFemaleOne, l); }
    const QStringList &Ten() const { return list(srTen); }
    void setTen(const QStringList &l) { setList(srTen, l); }
    const QStringList &FirstTen() const { return list(srFirstTen); }
    void setFirstTen(const QStringList &l) { setList(srFirstTen, l); }
    const QStringList &Hundred() const { return list(srHundred); }
    void setHundred(const QStringList &l) { setList(srHundred, l); }
    const QStringList &Thousand() const { return list(srThousand); }
    void setThousand(const QStringList &l) { setList(srThousand, l); }
    const QStringList &Million() const { return list(srMillion); }
    void setMillion(const QStringList &l) { setList(srMillion, l); }
    // Kept and offered like the others; the wording never reads it.
    const QStringList &Billion() const { return list(srBillion); }
    void setBillion(const QStringList &l) { setList(srBillion, l); }

    // True while every list and the zero word are the built-in ones. Writing
    // true restores them; writing false only clears the flag.
    bool Default() const { return m_default; }
    void setDefault(bool value);

    const QString &Delimeter() const { return m_delimiter; }
    void setDelimeter(const QString &value);
    const QString &Zero() const { return m_zero; }
    void setZero(const QString &value);
    TMoneyFormat FormatCurrency() const { return m_formatCurrency; }
    void setFormatCurrency(TMoneyFormat value);
    TMoneyFormat FormatCurrencySub() const { return m_formatCurrencySub; }
    void setFormatCurrencySub(TMoneyFormat value);
    bool MaleCurrency() const { return m_maleCurrency; }
    void setMaleCurrency(bool value);
    bool MaleCurrencySub() const { return m_maleCurrencySub; }
    void setMaleCurrencySub(bool value);
    bool UpperStart() const { return m_upperStart; }
    void setUpperStart(bool value);
    bool ZeroEmptyCurrency() const { return m_zeroEmptyCurrency; }
    void setZeroEmptyCurrency(bool value);
    bool ZeroEmptyCurrencySub() const { return m_zeroEmptyCurrencySub; }
    void setZeroEmptyCurrencySub(bool value);

private:
    QString moneyText(qint64 tenThousandths) const;
    QString IntegerGenderedToString(qint64 n, bool male) const;
    QString triad(int a, bool male) const;
    QString line(TStringResource which, qint64 oneBased) const;
    QString pluralForm(TStringResource which, qint64 n) const;
    QString part(qint64 n, bool zeroEmpty, bool male, TMoneyFormat format, TStringResource noun) const;
    void recompute();

    bool m_maleCurrency = true;
    bool m_maleCurrencySub = false;
    bool m_default = true;
    QString m_delimiter;
    std::array<QStringList, srCount> m_lists;
    TMoneyFormat m_formatCurrency = mfVerbal;
    TMoneyFormat m_formatCurrencySub = mfVerbal;
    bool m_upperStart = true;
    qint64 m_value = 0; // ten-thousandths
    QString m_valueText;
    QString m_zero;
    bool m_zeroEmptyCurrency = true;
    bool m_zeroEmptyCurrencySub = true;
};
