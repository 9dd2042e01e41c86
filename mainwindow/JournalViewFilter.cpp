/*
 * Filters single journal values by a criterion made of a field, an operator and a text, and lets
 * the user enter such a criterion in a dialog. CriterionMatches works alone on one value: "like"
 * turns into a regular expression, an empty side is settled on its own, and the rest is compared
 * as numbers, as days or as folded text. The dialog and the filter line take their operators from
 * the same list, so the stored operator, its caption and the comparison branches must stay in
 * step. The column's field name passes through the dialog untouched, added only when the criterion
 * is read out.
 */
#include "JournalViewFilter.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>

namespace journalrules {

namespace {

QString folded(const QString &text)
{
    // Case folding comes first so that a capital Ё is already U+0451 when the single replacement
    // below looks for it.
    QString result = text.trimmed().toCaseFolded();
    result.replace(QChar(0x0451), QChar(0x0435)); // ё -> е
    return result;
}

// The value as a number when both sides are numbers or dates; nullopt when
// the comparison is one of texts.
std::optional<std::pair<double, double>> numbers(const QVariant &value, const QString &criterion)
{
    // The value's own type decides, not the look of the criterion: a text value "10" against "9"
    // is compared as text and so comes first.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool: {
        bool ok = false;
        QString text = criterion.trimmed();
        double number = text.toDouble(&ok);
        if (!ok) {
            // Second try for typed forms: "1 234,50" fails as it stands, then becomes "1234.50".
            // The comma is a decimal sign here, so "1,234" is read as 1.234.
            text.replace(QLatin1Char(','), QLatin1Char('.'));
            text.remove(QChar(0x00a0)).remove(QLatin1Char(' '));
            number = text.toDouble(&ok);
        }
        if (!ok)
            return std::nullopt;
        return std::pair{value.toDouble(), number};
    }
    case QMetaType::QDate:
    case QMetaType::QDateTime: {
        // The grid shows "dd.MM.yyyy" whatever the locale, so that form is
        // read first; a locale's short form ("03/01/24") could read it otherwise.
        QDate date = QDate::fromString(criterion.trimmed(), QStringLiteral("dd.MM.yyyy"));
        if (!date.isValid())
            date = QDate::fromString(criterion.trimmed(), Qt::ISODate);
        if (!date.isValid())
            date = QLocale().toDate(criterion.trimmed(), QLocale::ShortFormat);
        if (!date.isValid())
            return std::nullopt;
        const QDate own = value.typeId() == QMetaType::QDate ? value.toDate() : value.toDateTime().date();
        // Whole days are compared and the time is dropped, so "=" with 05.03.2024 matches a value
        // of 05.03.2024 18:30.
        return std::pair{double(own.toJulianDay()), double(date.toJulianDay())};
    }
    default:
        return std::nullopt;
    }
}

} // namespace

QStringList ViewFilterOperators()
{
    return {QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("<"),   QStringLiteral("<="),
            QStringLiteral(">"), QStringLiteral(">="), QStringLiteral("like")};
}

QString ViewFilterOperatorText(const QString &op)
{
    static const QStringList texts{QStringLiteral("равно"),    QStringLiteral("не равно"),
                                   QStringLiteral("меньше"),   QStringLiteral("меньше или равно"),
                                   QStringLiteral("больше"),   QStringLiteral("больше или равно"),
                                   QStringLiteral("похоже на")};
    // The position in the operator list picks the caption, so both lists must keep the same order
    // and length. An unknown operator is shown as written.
    const qsizetype at = ViewFilterOperators().indexOf(op);
    return at < 0 ? op : texts.at(at);
}

bool CriterionMatches(const QVariant &value, const JournalViewCriterion &criterion)
{
    const QString &op = criterion.op;
    // Text made only of spaces counts as empty, while a numeric 0 does not, since its text is "0".
    const bool empty = !value.isValid() || value.isNull() || value.toString().trimmed().isEmpty();
    if (op == QLatin1String("like")) {
        // Only the two wildcards are special; everything else is literal.
        QString pattern;
        // The pattern is folded just like the value below. For example "Ка_а%" becomes "^ка.а.*$",
        // which matches "касса" no more than "каса" fails: one character for "_", any tail for
        // "%".
        for (const QChar ch : folded(criterion.value)) {
            if (ch == QLatin1Char('%'))
                pattern += QLatin1String(".*");
            else if (ch == QLatin1Char('_'))
                pattern += QLatin1Char('.');
            else
                pattern += QRegularExpression::escape(QString(ch));
        }
        // The anchors make the whole value match, so a "like" without wildcards is an equality of
        // folded texts. The option lets "%" run across line breaks in a long text.
        const QRegularExpression expression(QLatin1Char('^') + pattern + QLatin1Char('$'),
                                            QRegularExpression::DotMatchesEverythingOption);
        // An empty value is matched as empty text, so "%" accepts it and "_" does not.
        return expression.match(folded(empty ? QString() : value.toString())).hasMatch();
    }
    int order = 0;
    // One empty side is enough to come here: "<>" then holds if the other side has content, and
    // the ordering operators fail.
    if (empty || criterion.value.trimmed().isEmpty()) {
        const bool both = empty && criterion.value.trimmed().isEmpty();
        if (op == QLatin1String("="))
            return both;
        if (op == QLatin1String("<>"))
            return !both;
        return false; // an empty value is not ordered against anything
    }
    // Both ways give a negative, zero or positive order, read by sign below. A numeric value with
    // a criterion that is no number falls through to the text comparison.
    if (const auto pair = numbers(value, criterion.value))
        order = pair->first < pair->second ? -1 : (pair->first > pair->second ? 1 : 0);
    else
        order = folded(value.toString()).compare(folded(criterion.value));
    if (op == QLatin1String("="))
        return order == 0;
    if (op == QLatin1String("<>"))
        return order != 0;
    if (op == QLatin1String("<"))
        return order < 0;
    if (op == QLatin1String("<="))
        return order <= 0;
    if (op == QLatin1String(">"))
        return order > 0;
    if (op == QLatin1String(">="))
        return order >= 0;
    return true;
}

QString ViewFilterText(const QList<JournalViewCriterion> &criteria,
                       const std::function<QString(QString)> &caption)
{
    QStringList parts;
    for (const JournalViewCriterion &c : criteria)
        parts << caption(c.field) + QLatin1Char(' ') + ViewFilterOperatorText(c.op) + QStringLiteral(" \"") +
                     c.value + QLatin1Char('"');
    return parts.join(QStringLiteral(" И "));
}

} // namespace journalrules

std::optional<JournalViewCriterion> TfmJournalColumnFilter::Ask(QWidget *owner, const QString &field,
                                                                const QString &caption,
                                                                const QStringList &values)
{
    // The dialog lives only for this call, so the criterion has to be copied out before returning.
    TfmJournalColumnFilter dialog(caption, values, owner);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.criterion(field);
}

TfmJournalColumnFilter::TfmJournalColumnFilter(const QString &caption, const QStringList &values,
                                               QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TfmJournalColumnFilter"));
    setWindowTitle(QStringLiteral("Фильтр: ") + caption);
    auto *form = new QFormLayout(this);
    m_operator = new QComboBox(this);
    // The caption is what the user sees and the operator itself is the item's data; criterion()
    // reads the data, so captions can change without touching stored criteria.
    for (const QString &op : journalrules::ViewFilterOperators())
        m_operator->addItem(journalrules::ViewFilterOperatorText(op), op);
    m_value = new QComboBox(this);
    m_value->setEditable(true);
    m_value->addItems(values);
    // The first offered value is preselected; without offered values nothing is selected.
    m_value->setCurrentIndex(values.isEmpty() ? -1 : 0);
    form->addRow(new QLabel(caption, this));
    form->addRow(QStringLiteral("Условие:"), m_operator);
    form->addRow(QStringLiteral("Значение:"), m_value);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

JournalViewCriterion TfmJournalColumnFilter::criterion(const QString &field) const
{
    return {field, m_operator->currentData().toString(), m_value->currentText()};
}

void TfmJournalColumnFilter::setCriterion(const JournalViewCriterion &criterion)
{
    // An operator that is not in the list gives -1 from findData and falls back to the first
    // entry, "=".
    m_operator->setCurrentIndex(qMax(0, m_operator->findData(criterion.op)));
    // The text is set directly, so a value that is not among the offered ones is kept as well.
    m_value->setEditText(criterion.value);
}
