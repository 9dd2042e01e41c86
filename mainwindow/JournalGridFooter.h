#pragma once
// The journal's sums: the footer bar under the grid (income, expense, the
// balance and the count of operations, over the shown rows or over the
// selection), the group footers and the sums in each group's caption. All
// amounts are in the panel's display currency (the "_Currency" fields),
// masked by the interface texts.
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <vector>

class TDM;
namespace ui {
class DatasetModel;
class GroupingProxyModel;
} // namespace ui

class JournalSums {
public:
    // The model must already carry the "_Currency" summary fields as columns.
    JournalSums(TDM &dm, ui::DatasetModel *model, ui::GroupingProxyModel *proxy);
    ~JournalSums();
    JournalSums(const JournalSums &) = delete;
    JournalSums &operator=(const JournalSums &) = delete;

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
    // The engine's sums over every row the journal selects, kept while the
    // filter, the book and the rates stay as they were: a tab that comes
    // back to the same journal does not sum the book again.
    bool totals(const QStringList &fieldNames, std::vector<double> &sums);
    struct TotalsKey {
        const void *journal = nullptr; // the dataset of this connection
        QString fromWhere;
        QVariantMap params;
        qint64 changes = -1; // the connection's count of written rows
        QHash<qint64, double> todaysRates;
        double displayRate = 0;
        double projectRate = 0;
        QStringList fieldNames;
        bool operator==(const TotalsKey &) const = default;
    };
    TotalsKey m_totalsKey;
    std::vector<double> m_totals;
    QMetaObject::Connection m_closedWatch; // drops them when the journal closes

    TDM &m_dm;
    ui::DatasetModel *m_model;
    ui::GroupingProxyModel *m_proxy;
};
