#pragma once
// The calculator keypad's arithmetic: digits build the display, an operator
// keeps the display and waits for the next number, "=" completes the
// calculation (also a chain: 2 + 3 * 4 = gives 20, left to right).
#include <QString>

namespace ui {

// What a keypad says when the text pasted into it is no number.
inline QString pastedTextIsNoNumber()
{
    return QStringLiteral("В буфере обмена нет числа.");
}

class KeypadCalculator {
public:
    explicit KeypadCalculator(QString decimalSeparator);

    QString display() const { return m_display; }
    // The display as code sets it ("На старт"); the next digit starts a new number.
    void setDisplay(const QString &text);

    // Keys: "0".."9", the separator, "+", "-", "*", "/", "=", "C" (clear
    // all), "<" (erase a digit), "±" (change the sign). Answers true when
    // the key completed a calculation ("="). Division by zero shows "0"
    // and clears the pending operation.
    bool press(const QString &key);

    // A number pasted: "1 000,5" or "-12.25" becomes the number being
    // typed, as if its digits were pressed. Answers false, changing nothing,
    // for a text that is no number.
    bool enterNumber(const QString &text);

    // The number the display shows.
    double displayValue() const;
    // An operator waits for its second number.
    bool hasPending() const { return !m_pending.isEmpty(); }

private:
    void apply();

    QString m_separator;
    QString m_display = QStringLiteral("0");
    double m_accumulator = 0.0;
    QString m_pending;
    bool m_startNew = true;
};

} // namespace ui
