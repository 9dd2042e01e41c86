#pragma once
// The journal's sums: the footer bar under the grid (income, expense, the
// balance and the count of operations, over the shown rows or over the
// selection), the group footers and the sums in each group's caption. All
// amounts are in the panel's display currency (the "_Currency" fields),
// masked by the interface texts.
#include <QVariant>

class TDM;
namespace ui {
class DatasetModel;
class GroupingProxyModel;
} // namespace ui

class JournalSums {
public:
    // The model must already carry the "_Currency" summary fields as columns.
    JournalSums(TDM &dm, ui::DatasetModel *model, ui::GroupingProxyModel *proxy);

    // Gives the proxy the footer, group footer and group row summaries and
    // the group caption (a client group shows its profit; every other
    // grouping shows income, expense and balance).
    void install();

    // The footer bar's cell under a shown column, by role; an invalid
    // variant under a column without a sum.
    QVariant footerData(int column, int role) const;
    // "ост.= 1 234.56 USD": the balance mask of the texts with the panel's
    // display currency.
    QString balanceText(double balance) const;

private:
    int columnOf(const char *field) const;

    TDM &m_dm;
    ui::DatasetModel *m_model;
    ui::GroupingProxyModel *m_proxy;
};
