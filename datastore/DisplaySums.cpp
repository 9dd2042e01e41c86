#include "DisplaySums.h"

#include "ChangeSet.h"
#include "Database.h"
#include "Servis.h"
#include "SqlText.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <map>

namespace datastore {

namespace {

const QString &operationsTable()
{
    static const QString name = QStringLiteral("NOpM");
    return name;
}

// Where the kept groups put half the book's rows behind, in the order of
// the accounts and their months. Nothing for a book too small to be worth
// reading in halves.
std::optional<RowsHalfway> halfwayOf(const std::vector<KeptSumsGroup> *held)
{
    constexpr qint64 HalvedFrom = 200000;
    if (!held)
        return std::nullopt;
    std::map<std::pair<qint64, int>, qint64> rowsByMonth;
    qint64 rows = 0;
    for (const KeptSumsGroup &group : *held) {
        rows += group.rows;
        if (!group.odd && group.month > 0)
            rowsByMonth[{group.account, group.month}] += group.rows;
    }
    if (rows < HalvedFrom)
        return std::nullopt;
    qint64 before = 0;
    for (const auto &[place, count] : rowsByMonth) {
        if (before >= rows / 2)
            return RowsHalfway{place.first, keptMonthText(place.second)};
        before += count;
    }
    return std::nullopt;
}

// The rows' groups of the book (or of one account's month) in the display
// currency. `held`: the kept sums' groups, where known, to split the
// book's pass by.
std::optional<std::vector<KeptSumsGroup>> displayGroups(db::Database &database,
                                                        const DisplaySumsCache::Rates &rates,
                                                        std::optional<std::pair<qint64, QDate>> accountMonth,
                                                        const std::vector<KeptSumsGroup> *held = nullptr)
{
    const auto rateOf = [&rates](double stored, qint64 currency) {
        return rates.today ? todaysRate(rates.todays, currency) : stored;
    };
    const auto cents = [&](double amount, double stored, qint64 currency) {
        return displayCents(amount, rateOf(stored, currency), rates.workRate);
    };
    const std::optional<std::vector<RowGroup>> rows =
        groupOperations(database, cents, accountMonth, accountMonth ? std::nullopt : halfwayOf(held));
    if (!rows)
        return std::nullopt;
    std::vector<KeptSumsGroup> groups;
    groups.reserve(rows->size());
    for (const RowGroup &row : *rows) {
        KeptSumsGroup group;
        group.account = row.account;
        group.currency = row.currency;
        // Each row was rounded at this rate: none needs reading again.
        group.rate = rateOf(row.rate, row.currency);
        group.month = row.month;
        group.odd = row.odd;
        group.side = row.side;
        group.actual = row.actual;
        group.rows = row.rows;
        group.inCents = row.inCents;
        group.outCents = row.outCents;
        groups.push_back(group);
    }
    return groups;
}

// The kept sums rows' accounts and months, these or all.
QHash<qint64, std::pair<qint64, int>> keptPlaces(db::Database &database, const QList<qint64> &ids = {})
{
    db::Statement read(
        database,
        QStringLiteral("SELECT rowid, \"Schet\", CASE WHEN \"Odd\" = 0 AND length(\"Month\") = 7 THEN "
                       "CAST(substr(\"Month\", 1, 4) AS INTEGER) * 100 + CAST(substr(\"Month\", 6, 2) "
                       "AS INTEGER) ELSE -1 END FROM %1 WHERE %2")
            .arg(db::quoteIdentifier(OperationSums::tableName()),
                 ids.isEmpty() ? QStringLiteral("1=1") : db::idInList(QStringLiteral("rowid"), ids)));
    QHash<qint64, std::pair<qint64, int>> places;
    while (read.step())
        places.insert(read.int64(0), {read.int64(1), int(read.int64(2))});
    return places;
}

// The same places from the kept sums' groups held in memory.
QHash<qint64, std::pair<qint64, int>> keptPlaces(const std::vector<KeptSumsGroup> &groups)
{
    QHash<qint64, std::pair<qint64, int>> places;
    places.reserve(qsizetype(groups.size()));
    for (const KeptSumsGroup &group : groups)
        places.insert(group.id, {group.account, group.odd ? -1 : group.month});
    return places;
}

} // namespace

double todaysRate(const QHash<qint64, double> &todays, qint64 currency)
{
    const double rate = todays.value(currency, 0.0);
    return rate <= 0 ? 1.0 : rate;
}

double displayAmount(double amount, double rate, double workRate)
{
    return RoundDigits(RoundDigits(amount * rate, 2) / workRate, 2);
}

std::optional<qint64> displayCents(double amount, double rate, double workRate)
{
    // A row's other side is empty: its steps give 0 at any rate that is a
    // number, through any display rate but 0 or none (which give none).
    if (amount == 0 && std::isfinite(rate) && workRate != 0 && !std::isnan(workRate))
        return 0;
    const double shown = displayAmount(amount, rate, workRate) * 100;
    if (!(std::fabs(shown) < 1e15))
        return std::nullopt;
    return std::llround(shown);
}

DisplaySumsCache::Kept DisplaySumsCache::read(db::Database &database, const Rates &rates,
                                              const std::vector<KeptSumsGroup> *held)
{
    Kept kept{
        rates, database.versionOf({operationsTable()}), displayGroups(database, rates, {}, held), {}, {}};
    if (kept.groups)
        kept.places = held ? keptPlaces(*held) : keptPlaces(database);
    return kept;
}

bool DisplaySumsCache::sumAgain(db::Database &database, Kept &kept, qint64 account, int month)
{
    // Rows without a date or with an odd one are not found by a month's
    // bounds: the whole book is summed again.
    if (month < 0)
        return false;
    std::erase_if(*kept.groups, [&](const KeptSumsGroup &group) {
        return group.account == account && group.month == month && !group.odd;
    });
    const std::optional<std::vector<KeptSumsGroup>> again =
        displayGroups(database, kept.rates, std::pair(account, QDate(month / 100, month % 100, 1)));
    if (!again)
        return false;
    qint64 rows = 0;
    for (const KeptSumsGroup &group : *again) {
        if (group.odd || group.account != account || group.month != month)
            return false;
        rows += group.rows;
    }
    // The month's bounds found every row the kept sums count there (an
    // account stored in another form would not be).
    db::Statement counted(
        database, QStringLiteral("SELECT TOTAL(\"Rows\") FROM %1 WHERE \"Schet\" = ? AND \"Month\" = ? "
                                 "AND \"Odd\" = 0")
                      .arg(db::quoteIdentifier(OperationSums::tableName())));
    counted.bind(1, account);
    counted.bind(2, keptMonthText(month));
    if (!counted.step() || qint64(counted.real(0)) != rows)
        return false;
    kept.groups->insert(kept.groups->end(), again->begin(), again->end());
    return true;
}

bool DisplaySumsCache::catchUp(db::Database &database, Kept &kept)
{
    // The accounts' months the written kept rows held before and hold now.
    QSet<std::pair<qint64, int>> months;
    const QList<qint64> ids(kept.written.begin(), kept.written.end());
    kept.written.clear();
    for (qint64 id : ids) {
        if (const auto place = kept.places.constFind(id); place != kept.places.constEnd())
            months.insert(*place);
        kept.places.remove(id);
    }
    const QHash<qint64, std::pair<qint64, int>> now = keptPlaces(database, ids);
    for (auto place = now.constBegin(); place != now.constEnd(); ++place) {
        kept.places.insert(place.key(), *place);
        months.insert(*place);
    }
    return std::all_of(months.begin(), months.end(), [&](const std::pair<qint64, int> &month) {
        return sumAgain(database, kept, month.first, month.second);
    });
}

void DisplaySumsCache::noteWritten(db::Database &database, const db::ChangeSet &changes)
{
    if (!changes.touches(operationsTable()))
        return;
    const std::optional<QSet<qint64>> rows = changes.rowsOf(OperationSums::tableName());
    for (Kept &kept : m_kept) {
        // Only groups current up to this write follow it; any other are
        // summed anew when next asked for.
        if (!kept.groups || !rows || changes.everything() ||
            changes.versionBefore(operationsTable()) != kept.version) {
            kept.version.reset();
            continue;
        }
        kept.written.unite(*rows);
        kept.version = database.versionOf({operationsTable()});
    }
}

bool DisplaySumsCache::current(db::Database &database, const Rates &rates) const
{
    const auto kept = std::find_if(m_kept.begin(), m_kept.end(),
                                   [&rates](const Kept &held) { return held.rates == rates; });
    return kept != m_kept.end() && kept->groups && kept->version == database.versionOf({operationsTable()});
}

const std::vector<KeptSumsGroup> *DisplaySumsCache::groups(db::Database &database, const Rates &rates,
                                                           const std::vector<KeptSumsGroup> *held)
{
    auto kept = std::find_if(m_kept.begin(), m_kept.end(),
                             [&rates](const Kept &held) { return held.rates == rates; });
    const quint64 version = database.versionOf({operationsTable()});
    if (kept != m_kept.end() && kept->version == version && kept->groups && !kept->written.isEmpty() &&
        !catchUp(database, *kept))
        kept->version.reset();
    if (kept == m_kept.end() || kept->version != version) {
        if (kept != m_kept.end())
            m_kept.erase(kept);
        constexpr size_t Currencies = 2;
        if (m_kept.size() >= Currencies)
            m_kept.erase(m_kept.begin());
        m_kept.push_back(read(database, rates, held));
        kept = m_kept.end() - 1;
    }
    return kept->groups ? &*kept->groups : nullptr;
}

} // namespace datastore
