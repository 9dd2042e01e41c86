#include "AccountPanelRules.h"
#include "ClearDataBaseRules.h"
#include "MemTable.h"
#include "MoveToRules.h"
#include "SQLModule.h"
#include "TestRegistry.h"
#include "helper_mainfixture.h"

#include <QtTest>

// One account, one balance: whatever window asks, an operation's planned mark
// decides alike whether it counts. Account 11 (roubles, opening 100) in folder
// 10 has an actual income of 50 and an expense of 20 whose mark is the case's;
// both belong to project 5.
class TestBalanceRule : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyBalanceReadsTheMarkAlike_data()
    {
        QTest::addColumn<QVariant>("mark");
        QTest::addColumn<bool>("counts");
        QTest::newRow("empty mark is actual") << QVariant() << true;
        QTest::newRow("0 is actual") << QVariant(0) << true;
        QTest::newRow("1 is planned") << QVariant(1) << false;
        QTest::newRow("any other mark is actual") << QVariant(2) << true;
    }
    void everyBalanceReadsTheMarkAlike()
    {
        QFETCH(QVariant, mark);
        QFETCH(bool, counts);
        const double expected = counts ? 130.0 : 150.0;

        MainFixture f;
        TSQLM sqlm(&f.database());
        f.addAccount(10, QStringLiteral("Группа"), true, 0, 1, 0);
        f.addAccount(11, QStringLiteral("Кошелёк"), false, 10, 1, 100);
        f.addOperation(11, 50, 0, 1, QDateTime(QDate(2024, 2, 1), QTime(10, 0)), 0, 4, 1, 5);
        const QDateTime moment(QDate(2024, 2, 10), QTime(10, 0));
        const qint64 marked = f.addOperation(11, 0, 20, 1, moment, mark, 4, 1, 5);
        QCOMPARE(f.scalar(QStringLiteral("SELECT \"PLAN_IND\" IS NULL FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"),
                          {marked})
                     .toBool(),
                 mark.isNull());
        f.reloadAll();

        // The main window's account panel and the journal's running balance.
        const mainrules::AccountPanelTotals panel =
            mainrules::AccountPanelSums(f.database(), 11, QDate(2024, 2, 1), QDate(2024, 2, 29), 1.0);
        QCOMPARE(panel.balanceNow, expected);
        QCOMPARE(panel.end, expected);
        QCOMPARE(mainrules::TransactionBalance(f.database(), 11, marked, moment, 1.0), expected);

        // The transfer dialog's source balance.
        QCOMPARE(moveto::sourceBalance(f.database(), 11).balance, expected);

        // The account directory's balance and its folder's.
        f.dm().FillRatesForDate(f.dm().BalanceDate);
        QVERIFY(f.dm().ReopenDataSet(f.dm().qOST_Shet.get()));
        f.dm().Table_Schet->refresh();
        QCOMPARE(
            f.dm().Table_Schet->lookup(QStringLiteral("ID"), 11, QStringLiteral("OST_currency")).toDouble(),
            expected);
        sqlm.CalcFolderBalances(QDate(2024, 3, 1));
        QVERIFY(sqlm.tbl_FolderOST().locate(QStringLiteral("id_Ass"), 10));
        QCOMPARE(sqlm.tbl_FolderOST().fieldByName(QStringLiteral("Summ_Rus")).asDouble(), expected);

        // The project's balance (no opening remainder there).
        QCOMPARE(f.dm().ProjectBalance(5), expected - 100.0);

        // A clearing carries exactly what it deletes: the balance reads as
        // before, and only a planned operation stays behind.
        ClearOptions options;
        options.date = QDate(2024, 3, 1);
        ClearDataBaseRules(f.dm()).run(options);
        QCOMPARE(
            mainrules::AccountPanelSums(f.database(), 11, QDate(2024, 3, 1), QDate(2024, 3, 31), 1.0).end,
            expected);
        QCOMPARE(f.scalar(QStringLiteral("SELECT count(*) FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {marked})
                     .toInt(),
                 counts ? 0 : 1);
    }
};

LEDGORA_TEST(TestBalanceRule)
#include "tst_balancerule.moc"
