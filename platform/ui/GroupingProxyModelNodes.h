#pragma once
// The inside of GroupingProxyModel, shared by its units: the prepared sort
// values and the group nodes.
#include "GroupingProxyModel.h"

#include <QDateTime>
#include <QVariant>
#include <vector>

namespace ui {

// An empty value (null, blank text, not a number) is no value at all.
inline bool numberOf(const QVariant &value, double &number)
{
    number = 0.0;
    if (!value.isValid() || value.isNull())
        return false;
    if (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty())
        return false;
    bool ok = false;
    const double converted = value.toDouble(&ok);
    if (ok)
        number = converted;
    return ok;
}

// A value prepared once per row so that sorting 100,000 rows compares plain
// numbers and ready-folded texts.
struct GroupingProxyModel::SortValue {
    enum Kind : char { Empty, Number, Text } kind = Empty;
    double number = 0;
    QString text; // folded, "ё" as "е"

    static SortValue ofNumber(double number)
    {
        SortValue result;
        result.kind = Number;
        result.number = number;
        return result;
    }

    static SortValue of(const QVariant &value)
    {
        SortValue result;
        if (!value.isValid() || value.isNull())
            return result;
        if (GroupingProxyModel::sortNumber(value, result.number)) {
            result.kind = Number;
            return result;
        }
        const QString text = value.toString();
        if (text.isEmpty())
            return result;
        result.kind = Text;
        result.text = text.toCaseFolded();
        for (QChar &ch : result.text) {
            if (ch == QChar(0x0451)) // ё
                ch = QChar(0x0435);  // е
        }
        return result;
    }

    int compare(const SortValue &other) const
    {
        if (kind != other.kind)
            return kind < other.kind ? -1 : 1;
        if (kind == Number)
            return number < other.number ? -1 : (number > other.number ? 1 : 0);
        if (kind == Text)
            return text.compare(other.text);
        return 0;
    }

    QString keyText() const
    {
        switch (kind) {
        case Number:
            return QLatin1Char('n') + QString::number(number, 'g', 17);
        case Text:
            return QLatin1Char('t') + text;
        default:
            return QStringLiteral("e");
        }
    }
};

struct GroupingProxyModel::Node {
    Node *parent = nullptr;
    int position = 0;  // row among the parent's children
    int level = -1;    // -1 for the root
    int column = -1;   // the grouped source column
    int detailOf = -1; // a data row's detail level: that source row
    // Read from the group's first row when first asked: a large source
    // reading on demand reads one page for each group shown, not each group.
    mutable bool labelled = false;
    mutable QVariant value;
    mutable QString valueText;
    QString key;            // the values of the group and its parents
    int begin = 0, end = 0; // the group's rows: m_order[begin, end)
    std::vector<Node *> children;
    std::vector<double> rowSummaries;
    std::vector<double> footerSummaries;
    // Its totals' place among the groups summed together (see sumGroups);
    // -1 when it is not summed.
    int walkSlot = -1;
};

} // namespace ui
