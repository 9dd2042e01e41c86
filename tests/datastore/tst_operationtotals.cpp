// The operations' totals stay equal to the same sums asked of the engine
// directly, through writes of every kind, rolled-back transactions and a new
// connection.
#include "BalanceRule.h"
#include "DataFolderFixture.h"
#include "Database.h"
#include "KeptSumsCache.h"
#include "OperationSums.h"
#include "OperationTotals.h"
#include "TestRegistry.h"

#include <QTemporaryDir>
#include <QtTest>
#include <bit>

namespace {

using datastore::OperationTotals;
using datastore::SumsByCurrency;

const QSet<qint64> Accounts1And3{1, 3};

// The same figure as bare SQL: currency -> "IN|OUT" rounded to cents.
QMap<int, QString> expected(db::Database &database, const QString &accounts, const QString &dates,
                            const db::NamedParams &params = {})
{
    db::Statement q(database, QStringLiteral("SELECT \"Valuta\", TOTAL(\"IN\"), TOTAL(\"OUT\") FROM \"NOpM\" "
                                             "WHERE %1 AND \"Schet\" IN (%2) AND %3 GROUP BY 1")
                                  .arg(datastore::countsInBalance(), accounts, dates));
    q.bindAll(params);
    QMap<int, QString> result;
    while (q.step()) {
        if (q.real(1) != 0 || q.real(2) != 0)
            result.insert(int(q.int64(0)), QString::asprintf("%.2f|%.2f", q.real(1), q.real(2)));
    }
    return result;
}

QMap<int, QString> shown(const SumsByCurrency &sums)
{
    QMap<int, QString> result;
    for (auto it = sums.constBegin(); it != sums.constEnd(); ++it) {
        if (std::abs(it->in) > 0.004 || std::abs(it->out) > 0.004)
            result.insert(it.key(), QString::asprintf("%.2f|%.2f", it->in + 0.0, it->out + 0.0));
    }
    return result;
}

// Every figure the repository gives against the engine's own sums.
void compareAll(db::Database &database)
{
    const OperationTotals totals = OperationTotals::of(database, &Accounts1And3);
    QCOMPARE(shown(totals.all(Accounts1And3)),
             expected(database, QStringLiteral("1,3"), QStringLiteral("1=1")));
    for (const QDateTime &moment :
         {QDateTime(QDate(2024, 1, 1), QTime(0, 0)), QDateTime(QDate(2024, 2, 15), QTime(0, 0)),
          QDateTime(QDate(2024, 2, 15), QTime(12, 30)), QDateTime(QDate(2024, 3, 1), QTime(0, 0)),
          QDateTime(QDate(2030, 1, 1), QTime(0, 0))}) {
        const db::NamedParams before{{QStringLiteral("B"), moment}};
        const QString dates = QStringLiteral("\"DATE_M\" < :B");
        QCOMPARE(shown(totals.before(database, Accounts1And3, moment)),
                 expected(database, QStringLiteral("1,3"), dates, before));
        const datastore::SumsByAccount byAccount =
            OperationTotals::of(database, nullptr).byAccountBefore(database, moment);
        for (const qint64 account : {1, 3})
            QCOMPARE(shown(byAccount.value(account)),
                     expected(database, QString::number(account), dates, before));
    }
}

} // namespace

class TestOperationTotals : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_folder;
    std::unique_ptr<db::Database> m_db;

    void insert(int account, int currency, double in, double out, const QVariant &plan, const QVariant &date)
    {
        m_db->exec(QStringLiteral("INSERT INTO \"NOpM\" (\"ID_NOP\", \"Schet\", \"Valuta\", \"IN\", \"OUT\", "
                                  "\"PLAN_IND\", \"DATE_M\") VALUES (5, ?, ?, ?, ?, ?, ?)"),
                   {account, currency, in, out, plan, date});
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_folder = m_dir.filePath(QString::number(QDateTime::currentMSecsSinceEpoch()));
        fixtures::makeDataFolder(m_folder);
        m_db = fixtures::openDataFolder(m_folder);
        m_db->exec(
            QStringLiteral("INSERT INTO \"Schet\" (\"ID\", \"SchetName\", \"ISFOLDER\", \"ID_PARENT\") "
                           "VALUES (3, 'Карта', 'S', 2)"));
        db::Transaction transaction(*m_db);
        // January to March on two accounts in two currencies: a planned row,
        // a row with no mark, one without a date, one at midnight of the 15th
        // and one at noon of it.
        insert(1, 1, 100, 0, 0, QDateTime(QDate(2024, 1, 10), QTime(9, 0)));
        insert(1, 1, 0, 30, QVariant(), QDateTime(QDate(2024, 2, 15), QTime(0, 0)));
        insert(1, 2, 0, 7.5, 0, QDateTime(QDate(2024, 2, 15), QTime(12, 30)));
        insert(1, 1, 0, 1000, 1, QDateTime(QDate(2024, 2, 20), QTime(10, 0)));
        insert(3, 2, 40, 0, 0, QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)));
        insert(3, 1, 0, 12.25, 0, QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
        insert(3, 1, 5, 0, 0, QVariant());
        transaction.commit();
    }
    void cleanup() { m_db.reset(); }

    void readOnce()
    {
        const QSet<qint64> one{1};
        QCOMPARE(shown(OperationTotals::of(*m_db, &one).all(one)),
                 (QMap<int, QString>{{1, QStringLiteral("100.00|30.00")}, {2, QStringLiteral("0.00|7.50")}}));
    }

    // Inserts, changes of every counted field and deletes, then a
    // transaction rolled back: the figures follow the file each time. The
    // first write is on an account not read yet.
    void followsWrites()
    {
        const QSet<qint64> one{1};
        QVERIFY(!shown(OperationTotals::of(*m_db, &one).all(one)).isEmpty());
        insert(3, 3, 0, 3, 0, QDateTime(QDate(2024, 2, 1), QTime(8, 0)));
        compareAll(*m_db);
        insert(1, 3, 0, 3, 0, QDateTime(QDate(2024, 2, 1), QTime(8, 0)));
        compareAll(*m_db);
        const QStringList changes{
            QStringLiteral("UPDATE \"NOpM\" SET \"Schet\" = 3 WHERE \"IN\" = 100"),
            QStringLiteral("UPDATE \"NOpM\" SET \"DATE_M\" = '2023-12-31 10:00:00' WHERE \"OUT\" = 30"),
            QStringLiteral("UPDATE \"NOpM\" SET \"PLAN_IND\" = 0 WHERE \"OUT\" = 1000"),
            QStringLiteral("UPDATE \"NOpM\" SET \"PLAN_IND\" = 1 WHERE \"IN\" = 40"),
            QStringLiteral("UPDATE \"NOpM\" SET \"Valuta\" = 1, \"OUT\" = 8 WHERE \"OUT\" = 7.5"),
            QStringLiteral("UPDATE \"NOpM\" SET \"DATE_M\" = '2024-02-15 06:00:00' WHERE \"DATE_M\" IS NULL"),
            QStringLiteral("DELETE FROM \"NOpM\" WHERE \"OUT\" = 12.25"),
        };
        for (const QString &change : changes) {
            m_db->exec(change);
            compareAll(*m_db);
        }
        {
            db::Transaction transaction(*m_db);
            insert(3, 1, 0, 500, 0, QDateTime(QDate(2024, 2, 10), QTime(0, 0)));
            m_db->exec(QStringLiteral("DELETE FROM \"NOpM\" WHERE \"OUT\" = 8"));
            compareAll(*m_db); // the transaction's own rows count inside it
        }                      // rolled back
        compareAll(*m_db);
        insert(3, 1, 0, 1, 0, QDateTime(QDate(2024, 2, 10), QTime(0, 0)));
        compareAll(*m_db);
    }

    // Every account read after some: the rows of the accounts below, between
    // and above those read already all count, and none counts twice; from
    // the operations and from the sums the file keeps.
    void everyAccountAfterSome_data()
    {
        QTest::addColumn<bool>("keptSums");
        QTest::newRow("operations") << false;
        QTest::newRow("kept sums") << true;
    }
    void everyAccountAfterSome()
    {
        QFETCH(bool, keptSums);
        if (keptSums)
            datastore::OperationSums::ensure(*m_db);
        else
            datastore::OperationSums::drop(*m_db);
        QCOMPARE(datastore::OperationSums::present(*m_db), keptSums);
        for (const int account : {-4, 2, 4, 9})
            insert(account, 1, account + 10, 1, 0, QDateTime(QDate(2024, 1, 5), QTime(8, 0)));
        insert(9, 3, 2, 0, 0, QDateTime(QDate(2024, 1, 6), QTime(8, 0)));
        const QSet<qint64> read{2, 4};
        QVERIFY(!shown(OperationTotals::of(*m_db, &read).all(read)).isEmpty());
        const QDateTime moment(QDate(2030, 1, 1), QTime(0, 0));
        const datastore::SumsByAccount byAccount =
            OperationTotals::of(*m_db, nullptr).byAccountBefore(*m_db, moment);
        for (const qint64 account : {-4, 1, 2, 3, 4, 9})
            QCOMPARE(shown(byAccount.value(account)),
                     expected(*m_db, QString::number(account), QStringLiteral("\"DATE_M\" < :B"),
                              {{QStringLiteral("B"), moment}}));
    }

    // Taken from the kept groups a data module holds, the totals are those
    // of the table's own read to the last bit: the groups of one account,
    // month and currency added in the order that read gives them (the key's
    // for a list of accounts, the rows' for every account), not in the order
    // they were written. Three rates of account 4 in January, written from
    // the highest: 1e12 + 1e-5 - 1e12 is 0 in the key's order, 1e-5 in the
    // rows'.
    void keptGroupsAddUpAsTheTableIsRead()
    {
        datastore::OperationSums::ensure(*m_db);
        for (const auto &[rate, in] : {std::pair(3.0, -1e12), std::pair(1.0, 1e12), std::pair(2.0, 1e-5)})
            m_db->exec(
                QStringLiteral("INSERT INTO \"NOpM\" (\"ID_NOP\", \"Schet\", \"Valuta\", \"Curs\", "
                               "\"IN\", \"OUT\", \"PLAN_IND\", \"DATE_M\") VALUES (5, 4, 1, ?, ?, 0, 0, ?)"),
                {rate, in, QDateTime(QDate(2024, 1, 5), QTime(8, 0))});
        const QSet<qint64> four{4};
        const QSet<qint64> one{1};
        datastore::KeptSumsCache kept;
        int lent = 0;
        // Account 4's January income: listed alone while every group is
        // held (read in the rows' order, as the journal of every account
        // reads them), after account 1 with every account, and with every
        // account at once.
        const auto incomes = [&] {
            std::vector<quint64> bits;
            for (int way = 0; way < 3; ++way) {
                m_db.reset(); // a new connection: the totals read anew
                m_db = fixtures::openDataFolder(m_folder);
                kept.clear();
                if (way == 0)
                    kept.groups(*m_db, nullptr);
                if (way == 1)
                    OperationTotals::of(*m_db, &one);
                const OperationTotals totals = OperationTotals::of(*m_db, way == 0 ? &four : nullptr);
                bits.push_back(std::bit_cast<quint64>(totals.all(four).value(1).in));
            }
            return bits;
        };
        const std::vector<quint64> read = incomes();
        QVERIFY(read[0] != read[1]); // the order tells
        OperationTotals::keepGroupsFrom(&kept, [&](db::Database &database, const QSet<qint64> *accounts) {
            ++lent;
            datastore::JournalScope scope;
            scope.everyAccount = !accounts;
            if (accounts)
                scope.accounts = QList<qint64>(accounts->begin(), accounts->end());
            return &kept.groups(database, &scope);
        });
        const auto lentBack = qScopeGuard([&kept] { OperationTotals::keepGroupsFrom(&kept, {}); });
        QCOMPARE(incomes(), read);
        QCOMPARE(lent, 4);
    }

    // A new connection to another folder reads its own rows.
    void anotherConnection()
    {
        compareAll(*m_db);
        QTemporaryDir other;
        fixtures::makeDataFolder(other.path());
        auto database = fixtures::openDataFolder(other.path());
        QVERIFY(shown(OperationTotals::of(*database, nullptr).all(Accounts1And3)).isEmpty());
        database.reset();
        compareAll(*m_db);
    }

    // The accounts table of the day for the directory.
    void accountMovesTable()
    {
        datastore::WriteAccountMoves(*m_db, QDateTime(QDate(2024, 2, 16), QTime(0, 0)));
        db::Statement q(*m_db, QStringLiteral("SELECT \"Schet\", \"Valuta\", \"IN\", \"OUT\" FROM "
                                              "temp.\"ledgora_account_moves\" ORDER BY 1, 2"));
        QStringList rows;
        while (q.step())
            rows << QString::asprintf("%lld %lld %.2f %.2f", q.int64(0), q.int64(1), q.real(2), q.real(3));
        QCOMPARE(rows, (QStringList{"1 1 100.00 30.00", "1 2 0.00 7.50"}));
    }
};

LEDGORA_TEST(TestOperationTotals)
#include "tst_operationtotals.moc"
