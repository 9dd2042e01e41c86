#include "DecimalSpinBox.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace ui {

namespace {

struct Shape {
    QString compact;      // sign, digits and '.' only
    bool partial = false; // a beginning of a number ("", "-", "12,")
    bool readable = false;
    int decimals = 0;
};

Shape shapeOf(const QString &text)
{
    Shape shape;
    int separators = 0;
    int digits = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSpace())
            continue;
        if ((c == QLatin1Char('-') || c == QLatin1Char('+')) && shape.compact.isEmpty()) {
            shape.compact.append(c);
        } else if (c == QLatin1Char(',') || c == QLatin1Char('.')) {
            if (++separators > 1)
                return {};
            shape.compact.append(QLatin1Char('.'));
        } else if (c.isDigit()) {
            shape.compact.append(QChar(QLatin1Char('0' + c.digitValue())));
            ++digits;
            if (separators > 0)
                ++shape.decimals;
        } else {
            return {};
        }
    }
    shape.readable = digits > 0;
    shape.partial = true;
    return shape;
}

} // namespace

std::optional<double> readDecimal(const QString &text)
{
    const Shape shape = shapeOf(text);
    if (!shape.readable)
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(shape.compact, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

DecimalSpinBox::DecimalSpinBox(QWidget *parent) : QDoubleSpinBox(parent) {}

QString DecimalSpinBox::stripAffixes(const QString &text) const
{
    QString body = text;
    if (!prefix().isEmpty() && body.startsWith(prefix()))
        body.remove(0, prefix().size());
    if (!suffix().isEmpty() && body.endsWith(suffix()))
        body.chop(suffix().size());
    return body.trimmed();
}

QValidator::State DecimalSpinBox::validate(QString &input, int &pos) const
{
    Q_UNUSED(pos);
    const Shape shape = shapeOf(stripAffixes(input));
    if (!shape.partial || shape.decimals > decimals())
        return QValidator::Invalid;
    if (!shape.readable)
        return QValidator::Intermediate;
    const std::optional<double> value = readDecimal(stripAffixes(input));
    if (!value)
        return QValidator::Intermediate;
    if (*value < minimum() || *value > maximum())
        return QValidator::Intermediate;
    return QValidator::Acceptable;
}

double DecimalSpinBox::valueFromText(const QString &text) const
{
    return readDecimal(stripAffixes(text)).value_or(0.0);
}

QString DecimalSpinBox::textFromValue(double value) const
{
    QLocale plain = locale();
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = plain.toString(value, 'f', decimals());
    if (!isGroupSeparatorShown())
        return text;
    // Thousands grouped by a blank: readable in every locale and read back
    // by readDecimal, unlike a locale's comma or point.
    const int signLength = text.startsWith(plain.negativeSign()) ? int(plain.negativeSign().size()) : 0;
    int end = int(text.indexOf(plain.decimalPoint()));
    if (end < 0)
        end = int(text.size());
    for (int at = end - 3; at > signLength; at -= 3)
        text.insert(at, QChar(0x00A0));
    return text;
}

void DecimalSpinBox::fixup(QString &input) const
{
    if (const std::optional<double> value = readDecimal(stripAffixes(input)))
        input = textFromValue(std::clamp(*value, minimum(), maximum()));
}

} // namespace ui
