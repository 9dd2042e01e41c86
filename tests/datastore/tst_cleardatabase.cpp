// The clearing of old operations on a real data folder: balances carried into
// the opening balances (figures computed by hand), what is deleted and what
// stays, the unticked carry, and a failure half-way that changes nothing.
#include "ClearDataBaseRules.h"
#include "DataModule.h"
#include "TestRegistry.h"
#include "helper_databaseadmin.h"
#include "helper_datamodule.h"

#include <QtTest>

namespace {

QList<qint64> keys(DataModuleFixture &f, const QString &sql)
{
    QList<qint64> result;
    db::Statement statement(f.database(), sql);
    while (statement.step())
        result.append(statement.int64(0));
    return result;
}

double opening(DataModuleFixture &f, int account)
{
    return f.scalar(QStringLiteral("SELECT \"Remainder\" FROM \"Schet\" WHERE \"ID\" = ?"), {account})
        .toDouble();
}

struct Ledger {
    DataModuleFixture f{false};
    Ledger()
    {
        seedClearingLedger(f);
        if (!f.dm().OpenAllDataSets())
            qFatal("datasets");
    }
};

} // namespace

class TestClearDataBase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clearing_data()
    {
        QTest::addColumn<bool>("keepBalances");
        QTest::addColumn<bool>("deletePlanned");
        QTest::addColumn<QList<double>>("openings"); // accounts 1, 2 (folder), 3 (USD), 4 (EUR)
        QTest::addColumn<QList<qint64>>("operationsLeft");
        QTest::addColumn<QList<qint64>>("postingsLeft");

        // Account 1: 100 + 50 − 20 = 130 (the planned −500 never counts).
        // Account 3: (10·28 − 2·28) / 28 = 8 USD. Account 4: EUR has no rates,
        // so it counts at 1: (50 + 10) / 1 = 60.
        QTest::newRow("balances carried, planned kept")
            << true << false << QList<double>{130, 0, 8, 60} << QList<qint64>{4, 5} << QList<qint64>{2, 3};
        QTest::newRow("balances carried, planned deleted")
            << true << true << QList<double>{130, 0, 8, 60} << QList<qint64>{5} << QList<qint64>{3};
        QTest::newRow("carry unticked: openings stay")
            << false << false << QList<double>{100, 0, 10, 50} << QList<qint64>{4, 5} << QList<qint64>{2, 3};
    }

    void clearing()
    {
        QFETCH(bool, keepBalances);
        QFETCH(bool, deletePlanned);
        QFETCH(QList<double>, openings);
        QFETCH(QList<qint64>, operationsLeft);
        QFETCH(QList<qint64>, postingsLeft);
        Ledger ledger;
        DataModuleFixture &f = ledger.f;

        ClearDataBaseRules rules(f.dm());
        const ClearDataBaseRules::Result result = rules.run({ClearingDate, keepBalances, deletePlanned});

        for (int account = 1; account <= 4; ++account)
            QCOMPARE(opening(f, account), openings.at(account - 1));
        QCOMPARE(keys(f, QStringLiteral("SELECT \"ID_NOP_M\" FROM \"NOpM\" ORDER BY 1")), operationsLeft);
        QCOMPARE(keys(f, QStringLiteral("SELECT \"Id_PrvList\" FROM \"tPrvList\" ORDER BY 1")), postingsLeft);
        // Only the line of the operation on the clearing date stays: the
        // lines of deleted operations go, and so do the orphans, also the one
        // without any operation.
        QCOMPARE(f.scalar(QStringLiteral("SELECT group_concat(\"Descript\") FROM \"Split\"")).toString(),
                 QStringLiteral("Сдача"));
        QCOMPARE(result.receiptLines, 3);
        QCOMPARE(result.accounts, keepBalances ? 4 : 0);
        if (keepBalances) {
            QCOMPARE(f.dm().BalanceDate, ClearingDate);
            // The rates of the clearing date are what the balances read now.
            QCOMPARE(f.scalar(QStringLiteral("SELECT \"CC\" FROM \"Money\" WHERE \"ID\" = 2")).toDouble(),
                     28.0);
        }
        // The balance after the clearing date reads as before:
        // account 1 was 100 + 50 − 20 + 7 = 137 on 1 May.
        if (keepBalances)
            QCOMPARE(opening(f, 1) +
                         f.scalar(QStringLiteral("SELECT TOTAL(\"IN\") - TOTAL(\"OUT\") FROM \"NOpM\" "
                                                 "WHERE \"Schet\" = 1 AND IFNULL(\"PLAN_IND\", 0) = 0"))
                             .toDouble(),
                     137.0);
        // The datasets the run closed are open again.
        QVERIFY(f.dm().Table1->isActive());
        QVERIFY(f.dm().tPrvList->isActive());
    }

    void clearAllDate()
    {
        Ledger ledger;
        ClearDataBaseRules rules(ledger.f.dm());
        QCOMPARE(rules.clearAllDate(), QDate(2009, 3, 26)); // the day after the latest operation
        rules.run({rules.clearAllDate(), true, true});
        QCOMPARE(ledger.f.scalar(QStringLiteral("SELECT count(*) FROM \"NOpM\"")).toInt(), 0);
        QCOMPARE(opening(ledger.f, 1), 137.0);
        QVERIFY(!rules.clearAllDate().isValid()); // nothing left to clear
    }

    void failureHalfWayChangesNothing()
    {
        Ledger ledger;
        DataModuleFixture &f = ledger.f;
        const QStringList before = dumpDatabase(f.database());
        const QDate balanceDate = f.dm().BalanceDate;
        ClearDataBaseRules rules(f.dm());
        rules.afterAccount = [](int done) {
            if (done == 2)
                throw db::DbError(QStringLiteral("disk I/O error"));
        };
        QVERIFY_THROWS_EXCEPTION(db::DbError, rules.run({ClearingDate, true, true}));
        QCOMPARE(dumpDatabase(f.database()), before);
        QCOMPARE(f.dm().BalanceDate, balanceDate);
        // The rows in memory read what the file holds.
        QVERIFY(f.dm().Table_Schet->locate(QStringLiteral("ID"), 1));
        QCOMPARE(f.dm().Table_Schet->fieldByName(QStringLiteral("Remainder")).asDouble(), 100.0);
        QVERIFY(f.dm().Table1->isActive());
    }

    void missingDateIsRefused()
    {
        Ledger ledger;
        const QStringList before = dumpDatabase(ledger.f.database());
        ClearDataBaseRules rules(ledger.f.dm());
        QVERIFY_THROWS_EXCEPTION(db::DbError, rules.run({QDate(), true, false}));
        QCOMPARE(dumpDatabase(ledger.f.database()), before);
    }
};

LEDGORA_TEST(TestClearDataBase)
#include "tst_cleardatabase.moc"
