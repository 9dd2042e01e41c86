#include "ClearDataBaseRules.h"

#include "BalanceRule.h"
#include "DataModule.h"
#include "Servis.h"

#include <QDateTime>
#include <QHash>

namespace {

// A rate that cannot divide (a currency missing from the rates of the date,
// or a broken one) counts as 1, as everywhere else in the program.
double usableRate(double rate)
{
    return rate > 1e-10 ? rate : 1.0;
}

} // namespace

QDate ClearDataBaseRules::clearAllDate() const
{
    const QVariant latest = m_dm.database().scalar(QStringLiteral("SELECT MAX(\"DATE_M\") FROM \"NOpM\""));
    if (!latest.isValid())
        return {};
    const QDate day = db::dateFromSql(latest.toString());
    return day.isValid() ? day.addDays(1) : QDate();
}

int ClearDataBaseRules::accountCount() const
{
    return m_dm.database().scalar(QStringLiteral("SELECT count(*) FROM \"Schet\"")).toInt();
}

ClearDataBaseRules::Result ClearDataBaseRules::run(const ClearOptions &options)
{
    if (!options.date.isValid())
        throw db::DbError(QStringLiteral("Введите дату очистки данных."));
    db::Database &base = m_dm.database();

    if (m_dm.Table_Schet && m_dm.Table_Schet->isEditing())
        m_dm.Table_Schet->post();
    // Closing saves what is pending in them, so nothing of theirs is lost
    // when their rows go.
    const bool table1Active = m_dm.Table1 && m_dm.Table1->isActive();
    const bool postingsActive = m_dm.tPrvList && m_dm.tPrvList->isActive();
    if (table1Active)
        m_dm.Table1->close();
    if (postingsActive)
        m_dm.tPrvList->close();

    Result result;
    const QDate balanceDate = m_dm.BalanceDate;
    const double balanceRate = m_dm.BalanceCurrencyRate;
    try {
        db::Transaction transaction(base);
        if (options.keepBalances)
            carryBalances(options.date, result);

        // Planned records count nowhere in the balances, so they may stay. The
        // operations deleted are exactly those whose sums were carried over
        // above; an empty plan mark counts as actual.
        const db::Params date{options.date};
        const QString actualPostings =
            options.deletePlanned ? QString() : QStringLiteral(" AND IFNULL(\"PrvPlan\", 0) = 0");
        base.exec(QStringLiteral("DELETE FROM \"tPrvList\" WHERE \"PrvDate\" < ?") + actualPostings, date);
        result.postings = base.changes();
        const QString actualOperations =
            options.deletePlanned ? QString() : QStringLiteral(" AND ") + datastore::countsInBalance();
        base.exec(QStringLiteral("DELETE FROM \"NOpM\" WHERE \"DATE_M\" < ?") + actualOperations, date);
        result.operations = base.changes();
        // NOT EXISTS also takes the lines whose operation field is empty,
        // which NOT IN would keep.
        base.exec(QStringLiteral("DELETE FROM \"Split\" WHERE NOT EXISTS (SELECT 1 FROM \"NOpM\" "
                                 "WHERE \"NOpM\".\"ID_NOP_M\" = \"Split\".\"Id_NOP_M\")"));
        result.receiptLines = base.changes();
        transaction.commit();
    } catch (...) {
        m_dm.BalanceDate = balanceDate;
        m_dm.BalanceCurrencyRate = balanceRate;
        try {
            reloadAfterRun(table1Active, postingsActive);
        } catch (...) {
            // The clearing's own error is the one to report.
        }
        throw;
    }
    reloadAfterRun(table1Active, postingsActive);
    return result;
}

void ClearDataBaseRules::carryBalances(const QDate &date, Result &result)
{
    db::Database &base = m_dm.database();
    m_dm.BalanceDate = date;
    // Writes each currency's rate on the date into "CC", inside this
    // transaction, so a failure takes these back too.
    m_dm.FillRatesForDate(date);
    m_dm.BalanceCurrencyRate = m_dm.GetRateOnDate(m_dm.WorkCurrencyID, date);

    QHash<int, double> rates;
    {
        db::Statement statement(base, QStringLiteral("SELECT \"ID\", \"CC\" FROM \"Money\""));
        while (statement.step())
            rates.insert(int(statement.int64(0)), usableRate(statement.real(1)));
    }

    // The accounts' actual movement before the date in the base currency,
    // exactly as the balances read it.
    QHash<int, double> movement;
    {
        db::Statement statement(
            base, QStringLiteral("SELECT S.\"ID\", TOTAL(N.\"IN\" * M.\"CC\") - TOTAL(N.\"OUT\" * M.\"CC\") "
                                 "FROM \"NOpM\" N "
                                 "INNER JOIN \"Money\" M ON (N.\"Valuta\" = M.\"ID\") "
                                 "INNER JOIN \"Schet\" S ON (N.\"Schet\" = S.\"ID\") "
                                 "WHERE %1 AND N.\"DATE_M\" < ? "
                                 "GROUP BY S.\"ID\"")
                      .arg(datastore::countsInBalance(QStringLiteral("N"))));
        statement.bind(1, date);
        while (statement.step())
            movement.insert(int(statement.int64(0)), statement.real(1));
    }

    struct Account {
        int id;
        double opening;
        int currency;
        bool folder;
    };
    QList<Account> accounts;
    {
        db::Statement statement(base, QStringLiteral("SELECT \"ID\", \"Remainder\", \"Remainder_Curr\", "
                                                     "\"ISFOLDER\" FROM \"Schet\" ORDER BY \"ID\""));
        while (statement.step())
            accounts.append({int(statement.int64(0)), statement.real(1), int(statement.int64(2)),
                             statement.text(3) == QLatin1String("F")});
    }

    const QDateTime now = QDateTime::currentDateTime();
    db::Statement write(base, QStringLiteral("UPDATE \"Schet\" SET \"Remainder\" = ?1, "
                                             "\"ID_Currency\" = \"Remainder_Curr\", \"LastModif\" = ?2, "
                                             "\"GUID\" = CASE WHEN IFNULL(\"GUID\", '') = '' THEN ?3 "
                                             "ELSE \"GUID\" END WHERE \"ID\" = ?4"));
    for (const Account &account : accounts) {
        // The opening balance is kept in its own currency ("Remainder_Curr").
        const double rate = rates.value(account.currency, 1.0);
        const double opening =
            account.folder
                ? 0.0
                : RoundDigits((rate * account.opening + movement.value(account.id, 0.0)) / rate, 2);
        write.bind(1, opening);
        write.bind(2, now);
        write.bind(3, TDM::NewGuid());
        write.bind(4, account.id);
        write.step();
        write.reset();
        ++result.accounts;
        if (afterAccount)
            afterAccount(result.accounts);
    }
}

void ClearDataBaseRules::reloadAfterRun(bool table1Active, bool postingsActive)
{
    // The rows in memory follow what the database holds now (after a
    // failure: what it held before).
    for (db::Dataset *set : {static_cast<db::Dataset *>(m_dm.Table_Money.get()),
                             static_cast<db::Dataset *>(m_dm.Table_Schet.get())}) {
        if (set && set->isActive() && !set->isEditing())
            set->refresh();
    }
    if (table1Active)
        m_dm.ReopenDataSet(m_dm.Table1.get());
    if (postingsActive)
        m_dm.ReopenDataSet(m_dm.tPrvList.get());
}
