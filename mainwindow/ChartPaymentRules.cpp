#include "ChartPaymentRules.h"

#include "BalanceRule.h"
#include "MainFilterRules.h"
#include "Query.h"
#include "SQLModule.h"

#include <QHash>
#include <QSet>
#include <cmath>
#include <functional>

namespace charts {

namespace {

using mainrules::TreeKind;

// Slices by article in the order they were first met.
class SliceList {
public:
    Slice &at(int id)
    {
        const auto found = m_index.constFind(id);
        if (found != m_index.constEnd())
            return m_slices[size_t(*found)];
        m_index.insert(id, int(m_slices.size()));
        m_slices.push_back(Slice{id, QString(), 0, 0});
        return m_slices.back();
    }
    const Slice *find(int id) const
    {
        const auto found = m_index.constFind(id);
        return found == m_index.constEnd() ? nullptr : &m_slices[size_t(*found)];
    }
    std::vector<Slice> &slices() { return m_slices; }

private:
    std::vector<Slice> m_slices;
    QHash<int, int> m_index;
};

double sumOf(db::Query &query, const char *field)
{
    return query.fieldByName(QString::fromLatin1(field)).asDouble();
}

} // namespace

PaymentAnalysis AnalysePayments(TSQLM &sqlm, db::Database &database, const PaymentOptions &o)
{
    PaymentAnalysis result;
    if (o.articleId <= 0 || o.ranges.empty())
        return result;
    const double rate = o.rate > 0 ? o.rate : 1.0;

    // The filters of the journal and the row switches.
    QString filters = QStringLiteral("0=0");
    if (o.accountId > 0)
        filters += QStringLiteral(" AND (") +
                   mainrules::SubtreeCondition(database, TreeKind::Account, QStringLiteral("Nopm.Schet"), o.accountId) +
                   QLatin1Char(')');
    if (o.clientId > 0)
        filters += QStringLiteral(" AND (") +
                   mainrules::SubtreeCondition(database, TreeKind::Client, QStringLiteral("Nopm.CLIENT"), o.clientId) +
                   QLatin1Char(')');
    if (o.projectId > 0)
        filters += QStringLiteral(" AND (") +
                   mainrules::SubtreeCondition(database, TreeKind::Project, QStringLiteral("Nopm.SysTag1"),
                                               o.projectId) +
                   QLatin1Char(')');
    QString rows = QStringLiteral("0=0");
    if (!o.transfers)
        rows += QStringLiteral(" AND IFNULL(\"Nopm\".\"IsMove\", 0) = 0");
    if (!o.planned)
        rows += QStringLiteral(" AND ") + datastore::countsInBalance(QStringLiteral("Nopm"));

    db::Query &pay = sqlm.q_PAY();
    db::Query &split = sqlm.q_PAY_split();
    db::Query &clear = sqlm.q_only_ClearSplit();
    SliceList payments;
    SliceList lines;

    // One article's sums: its own rows, or its whole subtree.
    auto calc = [&](int id, bool own) {
        const QString operations =
            own ? QStringLiteral("\"Nopm\".\"ID_NOP\" = %1").arg(id)
                : mainrules::SubtreeCondition(database, TreeKind::Article, QStringLiteral("Nopm.ID_NOP"), id);
        const QString receipt =
            own ? QStringLiteral("\"Split\".\"Id_NOP\" = %1").arg(id)
                : mainrules::SubtreeCondition(database, TreeKind::Article, QStringLiteral("Split.Id_NOP"), id);
        for (const auto &[first, last] : o.ranges) {
            for (db::Query *query : {&pay, &split}) {
                query->close();
                query->setParam(QStringLiteral("D1"), first);
                query->setParam(QStringLiteral("D2"), last.addDays(1));
                query->setMacro(QStringLiteral("SCH"), filters);
                query->setMacro(QStringLiteral("M"),
                                rows + QStringLiteral(" AND ") + (query == &pay ? operations : receipt));
                query->open();
            }
            const double value =
                std::abs(sumOf(pay, "SUM OF  IN * Curs") - sumOf(pay, "SUM OF  OUT * Curs")) / rate;
            if (value > 0)
                payments.at(id).value += value;
            const double count = sumOf(split, "SUMCountPay");
            if (count > 0) {
                Slice &line = lines.at(id);
                line.value += sumOf(split, "SUMPay_CountPay") / rate;
                line.count += count;
            }
        }
    };

    // Walk the tree below the article; a loop in the parent chain ends.
    QHash<qint64, QList<QPair<int, bool>>> children;
    {
        db::Statement tree(database, QStringLiteral("SELECT \"ID_NOP\", \"ID_PARENT\", \"ISFOLDER\" FROM \"NOp\" "
                                                    "ORDER BY \"ID_NOP\""));
        while (tree.step())
            children[tree.isNull(1) ? 0 : tree.int64(1)].append(
                {int(tree.int64(0)), tree.text(2) == QLatin1String("F")});
    }
    QSet<int> visited{o.articleId};
    std::function<void(int)> walk = [&](int id) {
        for (const auto &[child, folder] : children.value(id)) {
            if (visited.contains(child))
                continue;
            visited.insert(child);
            if (!folder || !o.nested)
                calc(child, o.nested);
            if (o.nested && child > 1)
                walk(child);
        }
    };
    if (o.nested)
        calc(o.articleId, true);
    walk(o.articleId);

    // The donut: receipt lines with the article's own payments.
    SliceList complete;
    for (const Slice &line : lines.slices()) {
        double total = line.value;
        if (const Slice *own = payments.find(line.articleId)) {
            if (o.fullSplit) {
                total += own->value;
            } else {
                // Only the lines of this article inside operations booked
                // on another one, each period over its own days.
                double foreign = 0;
                for (const auto &[first, last] : o.ranges) {
                    clear.close();
                    clear.setParam(QStringLiteral("D1"), first);
                    clear.setParam(QStringLiteral("D2"), last.addDays(1));
                    clear.setMacro(QStringLiteral("SCH"),
                                   filters + QStringLiteral(" AND \"Split\".\"Id_NOP\" = %1").arg(line.articleId));
                    clear.setMacro(QStringLiteral("M"), rows);
                    clear.open();
                    foreign += sumOf(clear, "SUMPay_CountPay") / rate;
                }
                total = own->value + foreign;
            }
        }
        if (total > 0)
            complete.at(line.articleId).value = total;
    }
    for (const Slice &own : payments.slices())
        if (!complete.find(own.articleId) && own.value > 0)
            complete.at(own.articleId).value = own.value;
    pay.close();
    split.close();
    clear.close();

    auto named = [&database](std::vector<Slice> slices) {
        for (Slice &slice : slices) {
            slice.name = database
                             .scalar(QStringLiteral("SELECT \"DESCR\" FROM \"NOp\" WHERE \"ID_NOP\" = ?"),
                                     {slice.articleId})
                             .toString();
        }
        return slices;
    };
    result.pay = named(payments.slices());
    result.lines = named(lines.slices());
    result.complete = named(complete.slices());
    return result;
}

std::vector<Slice> FoldSmallSlices(const std::vector<Slice> &slices, double share)
{
    double total = 0;
    for (const Slice &slice : slices)
        total += std::abs(slice.value);
    std::vector<Slice> kept;
    Slice other{0, QStringLiteral("Другие"), 0, 0};
    int folded = 0;
    for (const Slice &slice : slices) {
        if (total > 0 && std::abs(slice.value) < share * total) {
            other.value += slice.value;
            other.count += slice.count;
            ++folded;
        } else {
            kept.push_back(slice);
        }
    }
    if (folded < 2)
        return slices;
    kept.push_back(other);
    return kept;
}

} // namespace charts
