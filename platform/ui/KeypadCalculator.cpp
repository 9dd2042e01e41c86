#include "KeypadCalculator.h"
#include "DecimalSpinBox.h"

#include <QLocale>

namespace ui {

KeypadCalculator::KeypadCalculator(QString decimalSeparator) : m_separator(std::move(decimalSeparator)) {}

void KeypadCalculator::setDisplay(const QString &text)
{
    m_display = text;
    m_startNew = true;
}

double KeypadCalculator::displayValue() const
{
    QString plain = m_display;
    plain.replace(m_separator, QStringLiteral("."));
    return QLocale::c().toDouble(plain);
}

void KeypadCalculator::apply()
{
    const double value = displayValue();
    if (m_pending.isEmpty()) {
        m_accumulator = value;
        return;
    }
    if (m_pending == QLatin1String("+"))
        m_accumulator += value;
    else if (m_pending == QLatin1String("-"))
        m_accumulator -= value;
    else if (m_pending == QLatin1String("*"))
        m_accumulator *= value;
    else if (m_pending == QLatin1String("/"))
        m_accumulator = value == 0.0 ? 0.0 : m_accumulator / value;
    QString text = QString::number(m_accumulator, 'g', 15);
    m_display = text.replace(QLatin1Char('.'), m_separator);
}

bool KeypadCalculator::enterNumber(const QString &text)
{
    if (!readDecimal(text))
        return false;
    QString number;
    for (const QChar c : text) {
        if (c.isDigit())
            number += QChar(QLatin1Char('0' + c.digitValue()));
        else if (c == QLatin1Char(',') || c == QLatin1Char('.'))
            number += m_separator;
        else if (c == QLatin1Char('-'))
            number += c;
    }
    m_display = number;
    m_startNew = false;
    return true;
}

bool KeypadCalculator::press(const QString &key)
{
    if (key.size() == 1 && key.at(0).isDigit()) {
        if (m_startNew || m_display == QLatin1String("0"))
            m_display = key;
        else
            m_display += key;
        m_startNew = false;
        return false;
    }
    if (key == m_separator) {
        if (m_startNew) {
            m_display = QStringLiteral("0") + m_separator;
            m_startNew = false;
        } else if (!m_display.contains(m_separator)) {
            m_display += m_separator;
        }
        return false;
    }
    if (key == QLatin1String("C")) {
        m_display = QStringLiteral("0");
        m_accumulator = 0.0;
        m_pending.clear();
        m_startNew = true;
        return false;
    }
    if (key == QLatin1String("<")) {
        if (!m_startNew) {
            m_display.chop(1);
            if (m_display.isEmpty() || m_display == QLatin1String("-"))
                m_display = QStringLiteral("0");
        }
        return false;
    }
    if (key == QStringLiteral("±")) {
        if (m_display.startsWith(QLatin1Char('-')))
            m_display.remove(0, 1);
        else if (m_display != QLatin1String("0"))
            m_display.prepend(QLatin1Char('-'));
        return false;
    }
    if (key == QLatin1String("+") || key == QLatin1String("-") || key == QLatin1String("*") ||
        key == QLatin1String("/")) {
        if (!m_startNew || m_pending.isEmpty())
            apply();
        m_pending = key;
        m_startNew = true;
        return false;
    }
    if (key == QLatin1String("=")) {
        apply();
        m_pending.clear();
        m_startNew = true;
        return true;
    }
    return false;
}

} // namespace ui
