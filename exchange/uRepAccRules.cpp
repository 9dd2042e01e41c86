/*
 * Works out the period dates and the balances for the account report. AccountReportRows() reads
 * the ticked accounts in tree order, then builds one BalancesAt for the opening and one for the
 * closing and copies their figures into each row; AccountTable() lays the rows out for the
 * workbook. BalancesAt holds its balances in the base currency, so accounts in different
 * currencies can be added up into folders, and divides by a rate only when asked for a figure.
 * Ticks come from the table itself, where SetAllTicks() writes them.
 */
#include "uRepAccRules.h"

#include "BalanceRule.h"
#include "DataModule.h"
#include "Database.h"
#include "Field.h"
#include "OperationSums.h"
#include "SQLModule.h"
#include "Servis.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <functional>

namespace repacc {

namespace {

QDate quarterStart(int year, int quarter)
{
    // Quarters 1 to 4 begin in months 1, 4, 7 and 10.
    return QDate(year, (quarter - 1) * 3 + 1, 1);
}

} // namespace

Period PeriodOf(PeriodItem item, int number, const QDate &today, const QDate &startBox)
{
    // Only the numbered month and quarter use this year; the other periods go by today.
    const int year = startBox.isValid() ? startBox.year() : today.year();
    switch (item) {
    case PeriodItem::ThisWeek:
        // Qt counts Monday as 1, so on a Wednesday this adds 1 - 3 = -2 days, and on a Monday it
        // stays put.
        return {today.addDays(1 - today.dayOfWeek()), today};
    case PeriodItem::YearToDate:
        return {QDate(today.year(), 1, 1), today};
    case PeriodItem::ThisMonth:
        return {QDate(today.year(), today.month(), 1), today};
    case PeriodItem::ThisQuarter:
        // For August, (8 - 1) / 3 is 2 in whole numbers, and plus 1 gives quarter 3, which starts
        // on 1 July.
        return {quarterStart(today.year(), (today.month() - 1) / 3 + 1), today};
    case PeriodItem::Month: {
        const QDate first(year, std::clamp(number, 1, 12), 1);
        // Stepping back from the first day of the next month finds the month's length: for
        // February 2024 it is 1 March less a day, the 29th.
        return {first, first.addMonths(1).addDays(-1)};
    }
    case PeriodItem::Quarter: {
        const QDate first = quarterStart(year, std::clamp(number, 1, 4));
        return {first, first.addMonths(3).addDays(-1)};
    }
    case PeriodItem::LastYear:
        return {QDate(today.year() - 1, 1, 1), QDate(today.year() - 1, 12, 31)};
    }
    return {today, today};
}

BalancesAt::BalancesAt(db::Database &database, const QDate &before, const QDate &ratesDate,
                       int workCurrencyId)
{
    QHash<int, double> rates;
    const auto rateOf = [&](int currency) {
        auto it = rates.constFind(currency);
        if (it == rates.constEnd())
            it = rates.insert(currency, TDM::BalanceRateOnDate(database, currency, ratesDate));
        return it.value();
    };
    m_workRate = TDM::RateOnDate(database, workCurrencyId, ratesDate);

    QList<qint64> folders;
    {
        db::Statement accounts(database,
                               QStringLiteral("SELECT \"ID\", \"ISFOLDER\", \"Remainder\", "
                                              "\"Remainder_Curr\", \"ID_Currency\" FROM \"Schet\""));
        while (accounts.step()) {
            const qint64 id = accounts.int64(0);
            // The starting remainder has a currency of its own, Remainder_Curr, which need not be
            // the account's ID_Currency; the latter's rate is kept for own().
            m_base[id] += accounts.real(2) * rateOf(int(accounts.int64(3)));
            m_ownRate.insert(id, rateOf(int(accounts.int64(4))));
            if (accounts.text(1) == QLatin1String("F"))
                folders << id;
        }
    }
    if (const auto kept = datastore::actualMovesBefore(database, QDateTime(before, QTime(0, 0)))) {
        // The kept sums answer the years before the date at once.
        for (const datastore::AccountMoves &m : *kept)
            m_base[m.account] += (m.in - m.out) * rateOf(m.currency);
    } else {
        // Grouped by account and currency, so one rate applies to each sum. The comparison with
        // midnight is strict: moves of the day itself are left out.
        db::Statement moves(
            database, QStringLiteral("SELECT N.\"Schet\", N.\"Valuta\", TOTAL(N.\"IN\") - TOTAL(N.\"OUT\") "
                                     "FROM \"NOpM\" N WHERE %1 AND N.\"DATE_M\" < :D "
                                     "GROUP BY N.\"Schet\", N.\"Valuta\"")
                          .arg(datastore::countsInBalance(QStringLiteral("N"))));
        moves.bind(QStringLiteral("D"), QDateTime(before, QTime(0, 0)));
        while (moves.step())
            m_base[moves.int64(0)] += moves.real(2) * rateOf(int(moves.int64(1)));
    }
    // Runs after the moves are in. It adds up m_base and not the totals of inner folders, so
    // nothing is counted twice: an account with 100 directly inside and one with 50 in a subfolder
    // make 150.
    for (const qint64 folder : folders) {
        double total = 0;
        for (const qint64 id : TSQLM::AccountSubtreeIds(database, folder))
            total += m_base.value(id);
        m_folderBase.insert(folder, total);
    }
}

double BalancesAt::base(qint64 accountId) const
{
    const auto folder = m_folderBase.constFind(accountId);
    return folder != m_folderBase.constEnd() ? folder.value() : m_base.value(accountId);
}

double BalancesAt::work(qint64 accountId) const
{
    return base(accountId) / m_workRate;
}

double BalancesAt::own(qint64 accountId) const
{
    return base(accountId) / m_ownRate.value(accountId, 1.0);
}

QList<AccountRow> AccountReportRows(db::Database &database, const QDate &start, const QDate &end,
                                    int workCurrencyId)
{
    QList<AccountRow> rows;
    {
        // The rows in the account tree's order: each folder with its
        // subtree right under it, siblings in their manual order, then by
        // name. A plain sort by name put a folder among its own accounts.
        struct Node {
            AccountRow row;
            bool ticked = false;
        };
        QHash<qint64, Node> nodes;
        QHash<qint64, QList<qint64>> children;
        QList<qint64> roots;
        db::Statement accounts(
            database, QStringLiteral("SELECT S.\"ID\", S.\"ISFOLDER\", S.\"SchetName\", M.\"CODE\", "
                                     "IFNULL(S.\"fSys1\", 0) = 1, IFNULL(S.\"ID_PARENT\", 0) "
                                     "FROM \"Schet\" S LEFT JOIN \"Money\" M ON M.\"ID\" = S.\"ID_Currency\" "
                                     "ORDER BY S.\"SysTag1\", S.\"SchetName\" COLLATE ru_nocase, S.\"ID\""));
        // The hash keeps no order, so the query's sorting is held in this list.
        QList<std::pair<qint64, qint64>> order; // (account, parent) in sibling order
        while (accounts.step()) {
            Node node;
            node.row.id = accounts.int64(0);
            node.row.type =
                accounts.text(1) == QLatin1String("F") ? QStringLiteral("Группа") : QStringLiteral("Счет");
            node.row.name = accounts.text(2);
            node.row.currency = accounts.text(3);
            node.ticked = accounts.int64(4) != 0;
            nodes.insert(node.row.id, node);
            order.append({node.row.id, accounts.int64(5)});
        }
        // Links are made only after all rows are read, since a child may sort before its parent.
        for (const auto &[id, parent] : std::as_const(order)) {
            // A parent that is no row of the table (or the row itself) puts
            // the account at the top, as the tree shows it.
            if (parent != id && nodes.contains(parent))
                children[parent].append(id);
            else
                roots.append(id);
        }
        QSet<qint64> visited;
        std::function<void(qint64)> walk = [&](qint64 id) {
            if (visited.contains(id))
                return; // a loop in the parents lists each account once
            visited.insert(id);
            const Node &node = nodes[id];
            // An unticked folder is left out but still walked, so ticked accounts under it are
            // found.
            if (node.ticked)
                rows << node.row;
            for (qint64 child : children.value(id))
                walk(child);
        };
        for (qint64 id : std::as_const(roots))
            walk(id);
        // Accounts caught in a loop of parents, never reached from the top.
        for (const auto &[id, parent] : std::as_const(order))
            walk(id);
    }
    if (rows.isEmpty())
        return rows;
    // For 01.03 to 31.03 the opening leaves out moves of 1 March, and the closing counts those of
    // 31 March by asking for moves before 1 April. Each takes the rates of its own day, so a
    // balance with no moves can still differ in the working currency.
    const BalancesAt opening(database, start, start, workCurrencyId);
    const BalancesAt closing(database, end.addDays(1), end, workCurrencyId);
    for (AccountRow &row : rows) {
        row.startWork = opening.work(row.id);
        row.startOwn = opening.own(row.id);
        row.endWork = closing.work(row.id);
        row.endOwn = closing.own(row.id);
    }
    return rows;
}

report::ReportTable &AccountTable(report::ReportData &data, const QString &alias,
                                  const QList<AccountRow> &rows, const QString &workCurrencyCode)
{
    report::ReportTable &table = data.addTable(
        alias, {QStringLiteral("id_Acc"), QStringLiteral("Type_Acc"), QStringLiteral("Acc_Name"),
                QStringLiteral("Ass_Rem"), QStringLiteral("Acc_Currency"), QStringLiteral("Rem_Calc"),
                QStringLiteral("Currency_Calc"), QStringLiteral("Ass_Rem1"), QStringLiteral("Rem_Calc1")});
    // Values go by position and must follow the column names above: Ass_Rem and Ass_Rem1 are in
    // the account's currency, Rem_Calc and Rem_Calc1 in the working one. Longer texts are cut to
    // 16 or 64 characters.
    for (const AccountRow &row : rows)
        table.appendRow({row.id, row.type.left(16), row.name.left(64), row.startOwn, row.currency.left(16),
                         row.startWork, workCurrencyCode.left(16), row.endOwn, row.endWork});
    return table;
}

void SetAllTicks(db::Database &database, bool ticked)
{
    database.exec(QStringLiteral("UPDATE \"Schet\" SET \"fSys1\" = ?"), {ticked ? 1 : 0});
}

QString ReportTitle(const QDate &today)
{
    return QStringLiteral("Остатки на счетах: ") + LongDateText(today);
}

} // namespace repacc
