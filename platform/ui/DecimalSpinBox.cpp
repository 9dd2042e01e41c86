#include "DecimalSpinBox.h"
#include "InputRefusal.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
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

QString russianDecimal(double value, int decimals, int minDecimals, bool grouping)
{
    QLocale russian(QLocale::Russian, QLocale::Russia);
    russian.setNumberOptions(grouping ? QLocale::DefaultNumberOptions : QLocale::OmitGroupSeparator);
    QString text = russian.toString(value, 'f', decimals);
    const QString point = russian.decimalPoint();
    if (decimals > 0 && minDecimals < decimals) {
        const qsizetype at = text.indexOf(point);
        qsizetype keep = text.size();
        while (keep > at + 1 + minDecimals && text.at(keep - 1) == QLatin1Char('0'))
            --keep;
        if (keep == at + 1)
            keep = at; // no decimals left: no separator either
        text.truncate(keep);
    }
    // "-0" reads as a different number than it is.
    if (text.startsWith(russian.negativeSign()) && !readDecimal(text).value_or(1.0))
        text.remove(0, russian.negativeSign().size());
    return text;
}

QString numberRefusalHint(NumberRefusal reason, int decimals, double minimum, double maximum)
{
    // Says what the refused key would have broken: a digit too many after
    // the comma, a minus, or a number past the box's range reads as a
    // number to the user, and "type a number" would not tell them why.
    switch (reason) {
    case NumberRefusal::Decimals:
        return decimals == 0 ? QStringLiteral("Введите целое число.")
                             : QStringLiteral("Знаков после запятой не больше %1.").arg(decimals);
    case NumberRefusal::Sign:
        return QStringLiteral("Отрицательное число здесь не принимается.");
    case NumberRefusal::AboveRange:
        return QStringLiteral("Число не больше %1.").arg(russianDecimal(maximum, decimals, 0, true));
    case NumberRefusal::BelowRange:
        return QStringLiteral("Число не меньше %1.").arg(russianDecimal(minimum, decimals, 0, true));
    case NumberRefusal::NotNumber:
        break;
    }
    return decimals == 0 ? QStringLiteral("Введите целое число.")
                         : QStringLiteral("Введите число: цифры и одна запятая (или точка).");
}

QString withoutAffixes(const QString &text, const QString &prefix, const QString &suffix)
{
    QString body = text;
    if (!prefix.isEmpty() && body.startsWith(prefix))
        body.remove(0, prefix.size());
    if (!suffix.isEmpty() && body.endsWith(suffix))
        body.chop(suffix.size());
    return body.trimmed();
}

void selectNoughtBeforeDigit(QLineEdit &field, const QString &prefix, const QString &suffix,
                             const QKeyEvent &key)
{
    if (key.text().size() != 1 || !key.text().at(0).isDigit() || field.hasSelectedText() ||
        (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return;
    const QString text = field.text();
    qsizetype start = !prefix.isEmpty() && text.startsWith(prefix) ? prefix.size() : 0;
    const qsizetype end =
        !suffix.isEmpty() && text.endsWith(suffix) ? text.size() - suffix.size() : text.size();
    while (start < end && text.at(start).isSpace())
        ++start;
    if (start < end && (text.at(start) == QLatin1Char('-') || text.at(start) == QLatin1Char('+')))
        ++start;
    // The whole part must be the one "0", followed by the end, a separator
    // or blanks.
    if (start >= end || text.at(start) != QLatin1Char('0'))
        return;
    const qsizetype after = start + 1;
    if (after < end && text.at(after).isDigit())
        return;
    const int cursor = field.cursorPosition();
    if (cursor < start || cursor > after)
        return;
    // Nought decimals ("0,00") are place holders too: left in place, the
    // comma of a typed "250,75" met the shown one and was refused, and the
    // box kept 250.
    qsizetype placeHolder = after;
    if (placeHolder < end &&
        (text.at(placeHolder) == QLatin1Char(',') || text.at(placeHolder) == QLatin1Char('.'))) {
        qsizetype zeros = placeHolder + 1;
        while (zeros < end && text.at(zeros) == QLatin1Char('0'))
            ++zeros;
        if (zeros == end)
            placeHolder = end;
    }
    field.setSelection(int(start), int(placeHolder - start));
}

DecimalSpinBox::DecimalSpinBox(QWidget *parent) : QDoubleSpinBox(parent)
{
    setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    m_refusal = new InputRefusal(
        *this, *lineEdit(), [this] { return numberRefusalHint(m_reason, decimals(), minimum(), maximum()); });
    connect(this, &QDoubleSpinBox::valueChanged, m_refusal, [this] { m_refusal->setRefused(false); });
}

bool DecimalSpinBox::isRefused() const
{
    return m_refusal->isRefused();
}

void DecimalSpinBox::setDisplayMask(const QString &mask)
{
    if (mask.contains(QLatin1Char('\'')) || mask.contains(QLatin1Char('"')) ||
        mask.contains(QLatin1Char(';')))
        return;
    m_hasMask = true;
    m_maskGrouping = mask.contains(QLatin1Char(','));
    const qsizetype point = mask.indexOf(QLatin1Char('.'));
    m_minDecimals = 0;
    for (qsizetype i = point + 1; point >= 0 && i < mask.size() && mask.at(i) == QLatin1Char('0'); ++i)
        ++m_minDecimals;
    setSpecialValueText(specialValueText()); // shows the value in the new form
}

QString DecimalSpinBox::stripAffixes(const QString &text) const
{
    return withoutAffixes(text, prefix(), suffix());
}

QValidator::State DecimalSpinBox::validate(QString &input, int &pos) const
{
    Q_UNUSED(pos);
    // An emptied box is nought already while it is empty, so a box that
    // follows the typing reports the change at once.
    if (stripAffixes(input).isEmpty())
        return minimum() <= 0 && maximum() >= 0 ? QValidator::Acceptable : QValidator::Intermediate;
    const Shape shape = shapeOf(stripAffixes(input));
    // Why a text is refused, for the hint that the refusal shows.
    if (!shape.partial) {
        m_reason = NumberRefusal::NotNumber;
        return QValidator::Invalid;
    }
    if (shape.decimals > decimals()) {
        m_reason = NumberRefusal::Decimals;
        return QValidator::Invalid;
    }
    if (shape.compact.startsWith(QLatin1Char('-')) && minimum() >= 0) {
        m_reason = NumberRefusal::Sign;
        return QValidator::Invalid;
    }
    if (!shape.readable)
        return QValidator::Intermediate;
    const std::optional<double> value = readDecimal(stripAffixes(input));
    if (!value)
        return QValidator::Intermediate;
    // More digits only move a number further from nought: past the far end
    // of the range it can never come back.
    if ((*value > maximum() && maximum() >= 0) || (*value < minimum() && minimum() <= 0)) {
        m_reason = *value > maximum() ? NumberRefusal::AboveRange : NumberRefusal::BelowRange;
        return QValidator::Invalid;
    }
    if (*value < minimum() || *value > maximum())
        return QValidator::Intermediate;
    return QValidator::Acceptable;
}

double DecimalSpinBox::valueFromText(const QString &text) const
{
    return readDecimal(stripAffixes(text)).value_or(0.0);
}

void DecimalSpinBox::keyPressEvent(QKeyEvent *event)
{
    // A key that types or erases; Enter commits the typing instead, and the
    // arrows step the value, which the box then shows in its display form.
    const bool commits = event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return;
    const bool erases = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    const bool types = !event->text().isEmpty() && event->text().at(0).isPrint();
    const bool outer = m_typingKey;
    m_typingKey = !commits && (types || erases);
    selectNoughtBeforeDigit(*lineEdit(), prefix(), suffix(), *event);
    QDoubleSpinBox::keyPressEvent(event);
    m_typingKey = outer;
}

void DecimalSpinBox::focusInEvent(QFocusEvent *event)
{
    QDoubleSpinBox::focusInEvent(event);
    // A window that moves to the number (a new rate, the amount of a new
    // row) gives the focus from code, which leaves the caret where it was:
    // typed digits then went in front of the number shown, and "91,25" typed
    // over a new rate's "1" was stored as 91,251. The number is selected, so
    // what the user types replaces it, as after Tab.
    if (event->reason() == Qt::OtherFocusReason && !lineEdit()->hasSelectedText())
        selectAll();
}

QAbstractSpinBox::StepEnabled DecimalSpinBox::stepEnabled() const
{
    if (buttonSymbols() == QAbstractSpinBox::NoButtons)
        return StepNone;
    return QDoubleSpinBox::stepEnabled();
}

QString DecimalSpinBox::textFromValue(double value) const
{
    // A window that follows the typing may set a value into the box while
    // the key is handled: the same value again, or one its rule puts in
    // place of an emptied box. Rewriting the text then would group the digits
    // in front of the cursor ("1234" became "1 234" with the cursor before
    // the "4", so a typed "1234.56" turned into 123,456) or put a number
    // after the cursor of an emptied box (the next digits went in front of
    // it). The text stays as typed; when the typing ends the box reads it
    // and shows its value in the display form.
    if (m_typingKey)
        return stripAffixes(lineEdit()->text());
    return displayForm(value);
}

QString DecimalSpinBox::displayForm(double value) const
{
    const int shown = m_minDecimals < 0 ? decimals() : std::min(m_minDecimals, decimals());
    return russianDecimal(value, decimals(), shown, m_hasMask ? m_maskGrouping : isGroupSeparatorShown());
}

void DecimalSpinBox::fixup(QString &input) const
{
    // An emptied box (or a sign or separator alone) stands for nought.
    const double value = readDecimal(stripAffixes(input)).value_or(0.0);
    input = prefix() + textFromValue(std::clamp(value, minimum(), maximum())) + suffix();
}

} // namespace ui
