#include "IntegerSpinBox.h"

#include "InputRefusal.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <algorithm>

namespace ui {

IntegerSpinBox::IntegerSpinBox(QWidget *parent) : QSpinBox(parent)
{
    setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    m_refusal = new InputRefusal(*this, *lineEdit(),
                                 [this] { return numberRefusalHint(m_reason, 0, minimum(), maximum()); });
    connect(this, &QSpinBox::valueChanged, m_refusal, [this] { m_refusal->setRefused(false); });
}

void IntegerSpinBox::keyPressEvent(QKeyEvent *event)
{
    const bool commits = event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return;
    m_refusedAtCommit = false;
    selectNoughtBeforeDigit(
        *lineEdit(), prefix(), suffix(),
        lineEdit()->isModified() ? QString() : prefix() + textFromValue(value()) + suffix(), *event);
    QSpinBox::keyPressEvent(event);
    // Enter on a number the box refused stays in the box, refused
    // (DecimalSpinBox).
    if (commits && m_refusedAtCommit) {
        m_refusal->setRefused(true);
        event->accept();
    }
}

bool IntegerSpinBox::isRefused() const
{
    return m_refusal->isRefused();
}

// The typed text without the box's prefix, suffix and blanks.
QString IntegerSpinBox::body(const QString &text) const
{
    QString typed = withoutAffixes(text, prefix(), suffix());
    typed.removeIf([](QChar c) { return c.isSpace(); });
    return typed;
}

QValidator::State IntegerSpinBox::validate(QString &input, int &pos) const
{
    Q_UNUSED(pos);
    const QString typed = body(input);
    if (typed.isEmpty())
        return minimum() <= 0 && maximum() >= 0 ? QValidator::Acceptable : QValidator::Intermediate;
    const bool negative = typed.startsWith(QLatin1Char('-'));
    const QString digits = negative || typed.startsWith(QLatin1Char('+')) ? typed.mid(1) : typed;
    const auto refuse = [this](NumberRefusal reason) {
        m_reason = reason;
        return QValidator::Invalid;
    };
    // A minus anywhere in a box without one is refused for what it is.
    if (minimum() >= 0 && typed.contains(QLatin1Char('-')))
        return refuse(NumberRefusal::Sign);
    if (!std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c.isDigit(); }))
        return refuse(NumberRefusal::NotNumber);
    if (digits.isEmpty())
        return QValidator::Intermediate;
    bool ok = false;
    const qlonglong value = QLocale::c().toLongLong(negative ? QLatin1Char('-') + digits : digits, &ok);
    // More digits only move a number further from nought: past the far end
    // of the range it can never come back.
    if (!ok || (value > maximum() && maximum() >= 0))
        return refuse(negative ? NumberRefusal::BelowRange : NumberRefusal::AboveRange);
    if (value < minimum() && minimum() <= 0)
        return refuse(NumberRefusal::BelowRange);
    if (value < minimum() || value > maximum())
        return QValidator::Intermediate;
    return QValidator::Acceptable;
}

int IntegerSpinBox::valueFromText(const QString &text) const
{
    bool ok = false;
    const qlonglong value = QLocale::c().toLongLong(body(text), &ok);
    return ok ? int(std::clamp<qlonglong>(value, minimum(), maximum())) : 0;
}

QString IntegerSpinBox::textFromValue(int value) const
{
    QLocale russian(QLocale::Russian, QLocale::Russia);
    russian.setNumberOptions(isGroupSeparatorShown() ? QLocale::DefaultNumberOptions
                                                     : QLocale::OmitGroupSeparator);
    return russian.toString(value);
}

void IntegerSpinBox::fixup(QString &input) const
{
    // An emptied box (or a sign alone) stands for nought; a number below
    // the least is refused and the box keeps its value (DecimalSpinBox).
    bool ok = false;
    const qlonglong typed = QLocale::c().toLongLong(body(input), &ok);
    const qlonglong number = ok ? typed : 0;
    if (number >= minimum() && number <= maximum()) {
        input = prefix() + textFromValue(int(number)) + suffix();
        return;
    }
    m_reason = number < minimum() ? NumberRefusal::BelowRange : NumberRefusal::AboveRange;
    input = prefix() + textFromValue(value()) + suffix();
    m_refusal->setRefused(true);
    m_refusedAtCommit = true;
}

} // namespace ui
