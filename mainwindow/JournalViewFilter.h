#pragma once
// The journal view's own column filter: criteria on the grid's columns that
// narrow what the grid shows without touching the journal's query (the
// period, the four filters and the search stay as they are). The criteria
// are the ones "def.flt" keeps.
#include "JournalFilterFile.h"

#include <QDialog>
#include <QVariant>
#include <functional>
#include <optional>

class QComboBox;

namespace journalrules {

// The operators the filter knows, in the order the dialog offers them.
QStringList ViewFilterOperators();
QString ViewFilterOperatorText(const QString &op);
// Whether a journal value passes one criterion. Numbers and dates compare
// as such; texts compare case-free ("ё" as "е"); "like" takes "%" and "_" as
// wildcards. An empty value equals only an empty criterion value.
bool CriterionMatches(const QVariant &value, const JournalViewCriterion &criterion);
// The criteria as one line for the grid's filter bar.
QString ViewFilterText(const QList<JournalViewCriterion> &criteria,
                       const std::function<QString(QString)> &caption);

} // namespace journalrules

// The dialog of one column's criterion: an operator and a value, the value
// offered from the column's first distinct values.
class TfmJournalColumnFilter : public QDialog {
    Q_OBJECT
public:
    TfmJournalColumnFilter(const QString &caption, const QStringList &values, QWidget *parent = nullptr);
    JournalViewCriterion criterion(const QString &field) const;
    void setCriterion(const JournalViewCriterion &criterion);

    // Shows the dialog modally: the criterion on `field`, nothing for Cancel.
    static std::optional<JournalViewCriterion> Ask(QWidget *owner, const QString &field,
                                                   const QString &caption, const QStringList &values);

private:
    QComboBox *m_operator;
    QComboBox *m_value;
};
