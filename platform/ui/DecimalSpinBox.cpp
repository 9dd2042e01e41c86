#include "DecimalSpinBox.h"
#include "InputRefusal.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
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

// The digits that make the number's value: without leading noughts, nor
// noughts at the end of its decimals.
qsizetype significantDigits(const QString &compact)
{
    QString digits = compact;
    digits.removeIf([](QChar c) { return !c.isDigit() && c != QLatin1Char('.'); });
    if (const qsizetype point = digits.indexOf(QLatin1Char('.')); point >= 0) {
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        digits.remove(point, 1);
    }
    qsizetype first = 0;
    while (first < digits.size() && digits.at(first) == QLatin1Char('0'))
        ++first;
    return digits.size() - first;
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
    case NumberRefusal::Digits:
        return QStringLiteral("Не больше %1 значащих цифр.").arg(SignificantDigits);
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

bool selectNoughtBeforeDigit(QLineEdit &field, const QString &prefix, const QString &suffix,
                             const QString &shown, const QKeyEvent &key)
{
    if (field.hasSelectedText())
        return false;
    const auto isSeparator = [](QChar c) { return c == QLatin1Char(',') || c == QLatin1Char('.'); };
    const bool pastes = key.matches(QKeySequence::Paste);
    const QChar typed = key.text().size() == 1 ? key.text().at(0) : QChar();
    const bool digit = typed.isDigit();
    const bool sign = typed == QLatin1Char('-') || typed == QLatin1Char('+');
    if (!pastes && ((!digit && !sign && !isSeparator(typed)) ||
                    (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))))
        return false;
    const QString text = field.text();
    qsizetype start = !prefix.isEmpty() && text.startsWith(prefix) ? prefix.size() : 0;
    qsizetype end = !suffix.isEmpty() && text.endsWith(suffix) ? text.size() - suffix.size() : text.size();
    while (start < end && text.at(start).isSpace())
        ++start;
    while (end > start && text.at(end - 1).isSpace())
        --end;
    if (start < end && (text.at(start) == QLatin1Char('-') || text.at(start) == QLatin1Char('+')))
        ++start;
    if (start >= end)
        return false;
    qsizetype point = start;
    while (point < end && !isSeparator(text.at(point)))
        ++point;
    const auto noughts = [&text](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            if (text.at(i) != QLatin1Char('0'))
                return false;
        }
        return true;
    };
    // The whole part is the one "0"; the decimals are all nought.
    const bool noughtWhole = point - start == 1 && text.at(start) == QLatin1Char('0');
    const bool noughtDecimals = point == end || noughts(point + 1, end);
    // A click at the end of a box with a suffix (" %") puts the cursor
    // after it, where every typed key was refused: the typing goes to the
    // end of the number.
    if (field.cursorPosition() > end)
        field.setCursorPosition(int(end));
    const int cursor = field.cursorPosition();
    if (cursor < start)
        return false;
    if (pastes || sign) {
        // What is pasted over a shown "0,00" takes its place, as typed, and
        // so does a sign typed at it: "-5" typed after "0,00" was refused as
        // no number rather than for its minus.
        if (noughtWhole && noughtDecimals && field.text() == shown)
            field.setSelection(int(start), int(end - start));
        return false;
    }
    if (noughtWhole && cursor <= point) {
        // The lone "0" gives way to the digits typed at it, with nought
        // decimals after it ("0,00"): left in place, the comma of a typed
        // "250,75" met the shown one and was refused.
        if (digit)
            field.setSelection(int(start), int((noughtDecimals ? end : point) - start));
        else if (point < end && noughtDecimals)
            field.setSelection(int(point + 1), int(end - point - 1));
        return !digit && point < end && noughtDecimals;
    }
    // The rest holds for the text as the box shows its value, not for one
    // being typed ("0," then "5" is 0,5).
    if (field.text() != shown || point == end || !noughtDecimals)
        return false;
    if (!digit) {
        // A separator typed in front of the shown one moves past it onto the
        // nought decimals: "12" and ",5" typed at "12|,00" give 12,5.
        if (cursor != point)
            return false;
        field.setSelection(int(point + 1), int(end - point - 1));
        return true;
    }
    if (noughtWhole && cursor == end) {
        // "0,00" is a place holder through and through: a click after it
        // (the end of the box, most often) and a typed amount replace it.
        // Left in place, "1234,56" typed there was refused for a third
        // decimal and the box kept nought.
        field.setSelection(int(start), int(end - start));
    } else if (cursor > point && cursor < end) {
        // Nought decimals after the cursor only fill the box's form: "5"
        // typed at "12,|00" makes 12,5, where it was refused as a third
        // decimal.
        field.setSelection(cursor, int(end - cursor));
    }
    return false;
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
    // A minus anywhere in a box without one is refused for what it is.
    if (minimum() >= 0 && input.contains(QLatin1Char('-'))) {
        m_reason = NumberRefusal::Sign;
        return QValidator::Invalid;
    }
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
    // A digit past those a stored number keeps would be changed unseen:
    // "99999,123456789012" came back as 99 999,123456789006.
    if (significantDigits(shape.compact) > SignificantDigits) {
        m_reason = NumberRefusal::Digits;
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
    // The value as shown, left as it was, is the value itself: the form may
    // show fewer digits than it has, and reading them back would cut it.
    if (text == prefix() + displayForm(value()) + suffix() || stripAffixes(text) == displayForm(value()))
        return value();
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
    m_refusedAtCommit = false;
    if (selectNoughtBeforeDigit(
            *lineEdit(), prefix(), suffix(),
            lineEdit()->isModified() ? QString() : prefix() + displayForm(value()) + suffix(), *event))
        event->accept();
    else
        QDoubleSpinBox::keyPressEvent(event);
    // Enter on a number the box refused stays in the box, where the reason
    // shows: passed on, it would take the dialog's default button with the
    // old value.
    // (Enter also reports the value again, which took the refusal away.)
    if (commits && m_refusedAtCommit) {
        m_refusal->setRefused(true);
        event->accept();
    }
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
    // No more digits than a typed number may have, so what the box shows
    // the user can also edit key by key (a computed 3333,333333333333 would
    // refuse every key).
    int places = decimals();
    const double whole = std::floor(std::abs(value));
    const int wholeDigits = whole < 1 ? 0 : int(std::floor(std::log10(whole))) + 1;
    if (wholeDigits > 0)
        places = std::clamp(SignificantDigits - wholeDigits, 0, places);
    const int shown = std::min(m_minDecimals < 0 ? decimals() : m_minDecimals, places);
    return russianDecimal(value, places, shown, m_hasMask ? m_maskGrouping : isGroupSeparatorShown());
}

void DecimalSpinBox::fixup(QString &input) const
{
    // An emptied box (or a sign or separator alone) stands for nought.
    const double typed = readDecimal(stripAffixes(input)).value_or(0.0);
    if (typed >= minimum() && typed <= maximum()) {
        input = prefix() + textFromValue(typed) + suffix();
        return;
    }
    // A number below the least (which more digits could still have made
    // good while it was typed) is refused as editing ends: the box keeps its
    // value and says why. Taking the nearest bound unseen stored 1 for a "0"
    // typed into a box of at least 1.
    m_reason = typed < minimum() ? NumberRefusal::BelowRange : NumberRefusal::AboveRange;
    input = prefix() + displayForm(value()) + suffix();
    m_refusal->setRefused(true);
    m_refusedAtCommit = true;
}

} // namespace ui
