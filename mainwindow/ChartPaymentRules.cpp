/*
 * Divides the money on an article among the articles below it and answers it as slices in three
 * views: whole operations, receipt lines, and the two combined. AnalysePayments first turns the
 * options into SQL conditions and a map from each counted article to the slice that takes its
 * money. sumRanges then runs two grouped queries per date range and adds their sums into
 * RangeSlices, from which completeSlices derives the combined view. Names are looked up last,
 * since the summing goes by article ID. FoldSmallSlices stands apart and works on finished slices.
 */
#include "ChartPaymentRules.h"

#include "BalanceRule.h"
#include "MainFilterRules.h"
#include "Query.h"
#include "SQLModule.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <cmath>
#include <functional>

namespace charts {

namespace {

using mainrules::TreeKind;

// Slices by article in the order they were first met.
class SliceList {
public:
    // Answers the article's slice, adding a zero one when the article is new. Adding may move the
    // vector, so a returned reference holds only until the next new article; m_index keeps
    // positions rather than pointers for the same reason.
    Slice &at(int id)
    {
        const auto found = m_index.constFind(id);
        if (found != m_index.constEnd())
            return m_slices[size_t(*found)];
        m_index.insert(id, int(m_slices.size()));
        m_slices.push_back(Slice{id, QString(), 0, 0});
        return m_slices.back();
    }
    // Looks without adding; null tells that the article has no slice.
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

// The filters of the journal and the row switches, as SQL conditions.
struct PaymentConditions {
    QString filters;
    QString rows;
};

PaymentConditions paymentConditions(db::Database &database, const PaymentOptions &o)
{
    PaymentConditions c;
    // The neutral 0=0 lets each condition after it start with AND and keeps the text valid when no
    // filter is set. An ID of 0 or below means no filter.
    c.filters = QStringLiteral("0=0");
    if (o.accountId > 0)
        c.filters += QStringLiteral(" AND (") +
                     mainrules::SubtreeCondition(database, TreeKind::Account, QStringLiteral("Nopm.Schet"),
                                                 o.accountId) +
                     QLatin1Char(')');
    if (o.clientId > 0)
        c.filters += QStringLiteral(" AND (") +
                     mainrules::SubtreeCondition(database, TreeKind::Client, QStringLiteral("Nopm.CLIENT"),
                                                 o.clientId) +
                     QLatin1Char(')');
    if (o.projectId > 0)
        c.filters += QStringLiteral(" AND (") +
                     mainrules::SubtreeCondition(database, TreeKind::Project, QStringLiteral("Nopm.SysTag1"),
                                                 o.projectId) +
                     QLatin1Char(')');
    c.rows = QStringLiteral("0=0");
    // A NULL IsMove counts as 0, so an operation without the mark is kept.
    if (!o.transfers)
        c.rows += QStringLiteral(" AND IFNULL(\"Nopm\".\"IsMove\", 0) = 0");
    if (!o.planned)
        c.rows += QStringLiteral(" AND ") + datastore::countsInBalance(QStringLiteral("Nopm"));
    return c;
}

// The article tree: each parent's children with whether they are folders.
using ArticleChildren = QHash<qint64, QList<QPair<int, bool>>>;

ArticleChildren readArticleChildren(db::Database &database)
{
    ArticleChildren children;
    db::Statement tree(database, QStringLiteral("SELECT \"ID_NOP\", \"ID_PARENT\", \"ISFOLDER\" FROM \"NOp\" "
                                                "ORDER BY \"ID_NOP\""));
    while (tree.step())
        children[tree.isNull(1) ? 0 : tree.int64(1)].append(
            {int(tree.int64(0)), tree.text(2) == QLatin1String("F")});
    return children;
}

// Who takes which article's money: the slices' articles in their order, and
// for every counted article the slice it adds to.
struct ArticleOwners {
    std::vector<int> owners;
    QHash<int, int> ownerOf;
};

// With nesting every walked article alone, otherwise each direct child with
// its subtree (itself and the articles, not folders, below it).
ArticleOwners articleOwners(const ArticleChildren &children, const PaymentOptions &o)
{
    ArticleOwners result;
    std::vector<int> &owners = result.owners;
    QHash<int, int> &ownerOf = result.ownerOf;
    auto take = [&](int owner) {
        owners.push_back(owner);
        ownerOf.insert(owner, owner);
        if (o.nested)
            return;
        QSet<int> seen{owner};
        std::function<void(int)> below = [&](int id) {
            for (const auto &[child, folder] : children.value(id)) {
                if (seen.contains(child))
                    continue; // a loop in the parent chain
                seen.insert(child);
                // An article that already has an owner stays with it, so its money does not land
                // in two slices.
                if (!folder && !ownerOf.contains(child))
                    ownerOf.insert(child, owner);
                if (child > 1)
                    below(child);
            }
        };
        // Key 0 holds the articles without a parent, so an owner of 0 must not gather them as its
        // subtree.
        if (owner > 0)
            below(owner);
    };
    QSet<int> visited{o.articleId};
    std::function<void(int)> walk = [&](int id) {
        for (const auto &[child, folder] : children.value(id)) {
            if (visited.contains(child))
                continue; // a loop in the parent chain
            visited.insert(child);
            if (!folder || !o.nested)
                take(child);
            if (o.nested && child > 1)
                walk(child);
        }
    };
    // Taken before the walk so that the analysed article leads the owners, even when it is a
    // folder.
    if (o.nested)
        take(o.articleId);
    walk(o.articleId);
    return result;
}

// The counted articles as an SQL list, in the order of their IDs' text.
QString ownedList(const ArticleOwners &owners)
{
    QStringList owned;
    for (auto it = owners.ownerOf.cbegin(); it != owners.ownerOf.cend(); ++it)
        owned << QString::number(it.key());
    // QHash iterates in no fixed order; sorting makes the same articles give the same SQL text. As
    // text, 10 comes before 9.
    owned.sort();
    return QLatin1Char('(') + owned.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString receiptLinesSql(const PaymentConditions &c, const QString &owned)
{
    // TOTAL answers 0.0 where SUM would answer NULL. The last column sums the lines whose article
    // differs from the operation's own: the CASE has no ELSE, so the other lines turn NULL and are
    // passed over. One arg call puts in all three texts, so a percent sign inside a condition is
    // not taken for a place marker.
    return QStringLiteral(R"(SELECT "Split"."Id_NOP",
       TOTAL(("Split"."Pay" * "Split"."CountPay") * "CurCurs"."CurCurs"),
       TOTAL("Split"."CountPay"),
       TOTAL(CASE WHEN "Split"."Id_NOP" <> "Nopm"."ID_NOP"
                  THEN ("Split"."Pay" * "Split"."CountPay") * "CurCurs"."CurCurs" END)
FROM "NOpM" AS "Nopm"
   INNER JOIN "Money" AS "CurCurs" ON ("Nopm"."Valuta" = "CurCurs"."ID")
   INNER JOIN "Split" AS "Split" ON ("Split"."Id_NOP_M" = "Nopm"."ID_NOP_M")
   INNER JOIN "NOp" AS "Nop" ON ("Split"."Id_NOP" = "Nop"."ID_NOP")
WHERE ("Nopm"."DATE_M" >= :D1 AND "Nopm"."DATE_M" < :D2) AND (%1) AND (%2) AND "Split"."Id_NOP" IN %3
GROUP BY "Split"."Id_NOP")")
        .arg(c.filters, c.rows, owned);
}

// The slices summed over all ranges: whole operations, receipt lines, and
// the lines of an owner's own article inside others' operations.
struct RangeSlices {
    SliceList payments;
    SliceList lines;
    QHash<int, double> foreign;
};

// Per period: one grouped pass over the operations and one over their
// receipt lines, whatever the number of articles.
RangeSlices sumRanges(TSQLM &sqlm, db::Database &database, const PaymentOptions &o,
                      const PaymentConditions &c, const ArticleOwners &owners, double rate)
{
    const QString owned = ownedList(owners);
    db::Query &pay = sqlm.NOP_ByArticle();
    pay.close();
    pay.setParam(QStringLiteral("D"), 1);
    // The conditions are the same for all ranges and are set once; inside the loop only the dates
    // change.
    pay.setMacro(QStringLiteral("SCH"), c.filters);
    pay.setMacro(QStringLiteral("M"), c.rows + QStringLiteral(" AND \"Nopm\".\"ID_NOP\" IN ") + owned);
    db::Statement receipt(database, receiptLinesSql(c, owned));

    struct Sums {
        double in = 0, out = 0, lineValue = 0, lineCount = 0, foreign = 0;
    };
    RangeSlices result;
    for (const auto &[first, last] : o.ranges) {
        QHash<int, Sums> sums;
        pay.close();
        pay.setParam(QStringLiteral("D1"), first);
        pay.setParam(QStringLiteral("D2"), last.addDays(1));
        pay.open();
        for (pay.first(); !pay.eof(); pay.next()) {
            Sums &s = sums[owners.ownerOf.value(pay.fieldByName(QStringLiteral("ID_NOP")).asInt())];
            s.in += sumOf(pay, "SUM OF  IN * Curs");
            s.out += sumOf(pay, "SUM OF  OUT * Curs");
        }
        receipt.reset();
        receipt.bind(QStringLiteral("D1"), first);
        // The SQL takes dates below D2, so for 1 to 31 January D2 is 1 February and an operation
        // at any hour of the 31st counts.
        receipt.bind(QStringLiteral("D2"), last.addDays(1));
        while (receipt.step()) {
            const int article = int(receipt.int64(0));
            Sums &s = sums[owners.ownerOf.value(article)];
            s.lineValue += receipt.real(1);
            s.lineCount += receipt.real(2);
            // Kept for the slice's own article only, not for the articles gathered under it.
            // completeSlices adds these lines to the whole operations without counting any line
            // twice.
            if (owners.ownerOf.value(article) == article)
                result.foreign[article] += receipt.real(3) / rate;
        }
        for (const int owner : owners.owners) {
            const Sums s = sums.value(owner);
            // Income and expense cancel out within one range, but not between ranges: 100 in and
            // 30 out, then 10 in and 50 out, give 70 + 40 = 110 and not 30.
            const double value = std::abs(s.in - s.out) / rate;
            if (value > 0)
                result.payments.at(owner).value += value;
            if (s.lineCount > 0) {
                Slice &line = result.lines.at(owner);
                line.value += s.lineValue / rate;
                line.count += s.lineCount;
            }
        }
    }
    pay.close();
    return result;
}

// The donut: receipt lines with the article's own payments.
SliceList completeSlices(RangeSlices &ranges, bool fullSplit)
{
    SliceList complete;
    for (const Slice &line : ranges.lines.slices()) {
        double total = line.value;
        // The article's own operations already contain their lines. With 100 in own operations and
        // 130 in lines, 30 of them inside other articles' operations, the slice is 230 with
        // fullSplit and 130 without.
        if (const Slice *own = ranges.payments.find(line.articleId))
            total = fullSplit ? total + own->value : own->value + ranges.foreign.value(line.articleId);
        if (total > 0)
            complete.at(line.articleId).value = total;
    }
    // Articles with operations but no slice so far, such as those without receipt lines, follow
    // after the others.
    for (const Slice &own : ranges.payments.slices())
        if (!complete.find(own.articleId) && own.value > 0)
            complete.at(own.articleId).value = own.value;
    return complete;
}

std::vector<Slice> named(db::Database &database, std::vector<Slice> slices)
{
    for (Slice &slice : slices) {
        slice.name = database
                         .scalar(QStringLiteral("SELECT \"DESCR\" FROM \"NOp\" WHERE \"ID_NOP\" = ?"),
                                 {slice.articleId})
                         .toString();
    }
    return slices;
}

} // namespace

PaymentAnalysis AnalysePayments(TSQLM &sqlm, db::Database &database, const PaymentOptions &o)
{
    PaymentAnalysis result;
    if (o.articleId <= 0 || o.ranges.empty())
        return result;
    const double rate = o.rate > 0 ? o.rate : 1.0;

    const PaymentConditions conditions = paymentConditions(database, o);
    const ArticleOwners owners = articleOwners(readArticleChildren(database), o);
    RangeSlices ranges = sumRanges(sqlm, database, o, conditions, owners, rate);
    SliceList complete = completeSlices(ranges, o.fullSplit);

    result.pay = named(database, ranges.payments.slices());
    result.lines = named(database, ranges.lines.slices());
    result.complete = named(database, complete.slices());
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
        // The limit goes by absolute values: 100, 60, 0.5 and 0.4 total 160.9, so at a share of
        // 0.01 the last two lie below 1.609 and fold into 0.9. A total of zero folds nothing.
        if (total > 0 && std::abs(slice.value) < share * total) {
            other.value += slice.value;
            other.count += slice.count;
            ++folded;
        } else {
            kept.push_back(slice);
        }
    }
    // Folding a single slice would only take its name away, so the input is answered unchanged.
    if (folded < 2)
        return slices;
    kept.push_back(other);
    return kept;
}

} // namespace charts
