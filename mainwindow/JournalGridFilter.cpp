// The journal grid's own column filter: the criteria a layout keeps
// ("def.flt"), the row test the proxy runs, and the bar over the footer that
// names the filter and clears it.
#include "JournalGrid.h"

#include "Dataset.h"
#include "DatasetModel.h"
#include "GroupingProxyModel.h"
#include "JournalRules.h"
#include "JournalViewFilter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSet>
#include <QToolButton>

// The bar starts hidden and applyFilter() shows or hides it. It is reached there as the parent of
// m_filterBar, so the label must stay a direct child of the bar, and the bar must be built before
// a filter is applied.
QWidget *JournalGrid::buildFilterBar()
{
    // What the view's own filter holds, with a way out.
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("JournalFilterBar"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 1, 4, 1);
    auto *clear = new QToolButton(bar);
    clear->setText(QStringLiteral("×"));
    clear->setToolTip(QStringLiteral("Сбросить фильтр"));
    connect(clear, &QToolButton::clicked, this, [this] { clearViewFilter(); });
    m_filterBar = new QLabel(bar);
    barLayout->addWidget(clear);
    barLayout->addWidget(m_filterBar, 1);
    bar->setVisible(false);
    return bar;
}

void JournalGrid::setViewFilter(const QList<JournalViewCriterion> &criteria)
{
    QList<JournalViewCriterion> known;
    for (const JournalViewCriterion &c : criteria) {
        // Criteria on fields outside the built columns, or absent from the model, are dropped
        // here, so applyFilter() can rely on finding a column for each one kept.
        if (columnFields().contains(c.field, Qt::CaseInsensitive) && columnOf(c.field) >= 0)
            known << c;
    }
    // Equal criteria alone are not enough to skip the work: the proxy must also agree on whether a
    // row filter is set, otherwise it is applied again.
    if (known == m_viewFilter && m_proxy->hasRowFilter() == !known.isEmpty())
        return;
    m_viewFilter = known;
    applyFilter();
}

void JournalGrid::applyFilter()
{
    m_filterColumns.clear();
    // m_filterColumns runs parallel to m_viewFilter, entry i of one belonging to entry i of the
    // other. The row test reads both at call time, so they must change together.
    for (const JournalViewCriterion &c : m_viewFilter)
        m_filterColumns.push_back(columnOf(c.field));
    auto *bar = m_filterBar->parentWidget();
    if (m_viewFilter.isEmpty()) {
        m_proxy->setRowFilter({});
        bar->setVisible(false);
        return;
    }
    m_proxy->setRowFilter([this](int row) {
        db::Dataset *set = m_model->dataset();
        if (!set || !set->isActive())
            return true;
        // A row has to meet every criterion; the first mismatch hides it. A column without a field
        // does not count against the row.
        for (size_t i = 0; i < m_filterColumns.size(); ++i) {
            db::Field *field = m_model->fieldAt(m_filterColumns[i]);
            if (field && !journalrules::CriterionMatches(set->valueAt(row, field->index()),
                                                         m_viewFilter[qsizetype(i)]))
                return false;
        }
        return true;
    });
    m_filterBar->setText(QStringLiteral("Фильтр: ") +
                         journalrules::ViewFilterText(m_viewFilter, [this](const QString &field) {
                             return m_model->headerData(columnOf(field), Qt::Horizontal).toString();
                         }));
    bar->setVisible(true);
}

QStringList JournalGrid::distinctValues(int column, int limit) const
{
    QStringList values;
    QSet<QString> seen;
    // The limit counts different texts, not rows, and cuts before the sort: with a limit of 2,
    // rows C, A, B give A, C. Letter case makes texts different, though the sort ignores it.
    for (int row = 0; row < m_model->rowCount() && values.size() < limit; ++row) {
        const QString text = m_model->index(row, column).data().toString();
        if (!text.isEmpty() && !seen.contains(text)) {
            seen.insert(text);
            values << text;
        }
    }
    values.sort(Qt::CaseInsensitive);
    return values;
}

void JournalGrid::addColumnFilter(const QString &field)
{
    const int column = columnOf(field);
    if (column < 0)
        return;
    const QString caption = m_model->headerData(column, Qt::Horizontal).toString();
    // askColumnCriterion, when set, is asked instead of the filter window. An empty answer leaves
    // the present filter as it was.
    const auto criterion = (askColumnCriterion ? askColumnCriterion : TfmJournalColumnFilter::Ask)(
        this, field, caption, distinctValues(column, 20));
    if (!criterion)
        return;
    QList<JournalViewCriterion> criteria;
    // A field holds one criterion at a time: with IN and OUT filtered, a new one for IN gives OUT,
    // IN.
    for (const JournalViewCriterion &c : std::as_const(m_viewFilter)) {
        if (c.field.compare(field, Qt::CaseInsensitive) != 0)
            criteria << c;
    }
    criteria << *criterion;
    setViewFilter(criteria);
}
