/*
 * Checks the account panel's figures against sums worked out by hand: the totals of a folder or an
 * account, the card with a row per currency, the balance after one operation and the hint beside a
 * rate. The tests pass the fixture's database straight to the functions of mainrules, with no
 * window involved. init() writes the rows anew before each test, so a rate or an operation that a
 * test adds does not reach the next one.
 */
#include "AccountPanelRules.h"
#include "TestRegistry.h"
#include "helper_mainfixture.h"

#include <QtTest>

// A folder 10 with account 11 (RUR, opening 100), 12 (USD, opening 10) and
// 13 (EUR, opening 5, no operations); USD at 30, EUR at 40. Period: March 2024.
class TestAccountPanel : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<MainFixture> f;
    // Both days belong to the period.
    const QDate start{2024, 3, 1};
    const QDate end{2024, 3, 31};

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<MainFixture>();
        f->setRate(2, 30);
        f->setRate(3, 40);
        f->addAccount(10, QStringLiteral("Группа"), true, 0, 1, 0);
        f->addAccount(11, QStringLiteral("Рубли"), false, 10, 1, 100);
        f->addAccount(12, QStringLiteral("Доллары"), false, 10, 2, 10);
        f->addAccount(13, QStringLiteral("Евро"), false, 10, 3, 5);
        f->addOperation(11, 50, 0, 1, QDateTime(QDate(2024, 2, 15), QTime(10, 0)));
        f->addOperation(12, 0, 20, 2, QDateTime(QDate(2024, 3, 10), QTime(10, 0)));
        f->addOperation(11, 0, 999, 1, QDateTime(QDate(2024, 3, 12), QTime(10, 0)),
                        1); // planned: never counts
        // The last second of the last day still counts as income. The next row, at midnight on 1
        // April, enters the current balance but not the end balance.
        f->addOperation(11, 7, 0, 1, QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59)));
        f->addOperation(11, 1000, 0, 1, QDateTime(QDate(2024, 4, 1), QTime(0, 0, 0)));
    }
    void cleanup() { f.reset(); }

    void totals_data()
    {
        QTest::addColumn<int>("account");
        QTest::addColumn<double>("divisor");
        QTest::addColumn<double>("now");
        QTest::addColumn<double>("startBalance");
        QTest::addColumn<double>("income");
        QTest::addColumn<double>("expense");
        QTest::addColumn<double>("endBalance");
        // Openings 100 + 10*30 + 5*40 = 600; +50 before; +7 and -600 inside; +1000 after.
        QTest::newRow("folder in base") << 10 << 1.0 << 1057.0 << 650.0 << 7.0 << 600.0 << 57.0;
        // The rouble figures divided by 30: 650 gives 21.67, 7 gives 0.23, 600 gives 20 and 57
        // gives 1.9. The period's figures are rounded to two places, the current balance is not.
        QTest::newRow("folder in USD") << 10 << 30.0 << 1057.0 / 30 << 21.67 << 0.23 << 20.0 << 1.9;
        // 100 + 50 + 7 = 157 at the end of the period, and the later 1000 makes 1157 now.
        QTest::newRow("rouble account") << 11 << 1.0 << 1157.0 << 150.0 << 7.0 << 0.0 << 157.0;
        QTest::newRow("every account") << 0 << 1.0 << 1057.0 << 650.0 << 7.0 << 600.0 << 57.0;
    }
    void totals()
    {
        QFETCH(int, account);
        QFETCH(double, divisor);
        QFETCH(double, now);
        QFETCH(double, startBalance);
        QFETCH(double, income);
        QFETCH(double, expense);
        QFETCH(double, endBalance);
        const mainrules::AccountPanelTotals t =
            mainrules::AccountPanelSums(f->database(), account, start, end, divisor);
        QCOMPARE(t.balanceNow, now);
        QCOMPARE(t.start, startBalance);
        QCOMPARE(t.income, income);
        QCOMPARE(t.expense, expense);
        QCOMPARE(t.end, endBalance);
    }

    // USD and EUR have current rates but none on record: the figures say
    // which currencies were counted at 1.0, and a stored rate clears it.
    void unratedCurrencies()
    {
        // Asks anew on each call, so the same account can be compared before and after a rate is
        // stored.
        auto unrated = [this](int account) {
            return mainrules::AccountPanelSums(f->database(), account, start, end, 1).unratedCurrencies;
        };
        QCOMPARE(unrated(10), (QStringList{QStringLiteral("EUR"), QStringLiteral("USD")}));
        QCOMPARE(unrated(11), QStringList());
        // The rate is dated before the period starts, and it clears USD both for the folder and
        // for account 12 alone.
        f->exec(QStringLiteral("INSERT INTO \"Curs\" (\"ID_Money\", \"Curs\", \"Date\") VALUES (2, 90, ?)"),
                {QDate(2024, 1, 1)});
        QCOMPARE(unrated(10), QStringList{QStringLiteral("EUR")});
        QCOMPARE(unrated(12), QStringList());
    }

    void cardPerCurrency()
    {
        // The rows come ordered by currency code, which the indexes below rely on. Amounts stay in
        // the row's own currency.
        const QList<mainrules::CurrencyCardRow> rows = mainrules::CurrencyCard(f->database(), 10, start, end);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].code, QStringLiteral("EUR")); // only an opening remainder
        QCOMPARE(rows[0].remCurr, 5.0);
        QCOMPARE(rows[0].ost1, 5.0);
        QCOMPARE(rows[0].ost2, 5.0);
        QCOMPARE(rows[0].in, 0.0);
        QCOMPARE(rows[0].rateCur, 40.0);
        QCOMPARE(rows[1].currencyId, 1);
        QCOMPARE(rows[1].ost1, 150.0);
        QCOMPARE(rows[1].in, 7.0);
        QCOMPARE(rows[1].out, 0.0);
        QCOMPARE(rows[1].ost2, 157.0);
        // Income less expense: 7 - 0 here and 0 - 20 for the dollars below, where 10 - 20 leaves
        // -10 at the end.
        QCOMPARE(rows[1].ballance, 7.0);
        QCOMPARE(rows[2].code, QStringLiteral("USD"));
        QCOMPARE(rows[2].ost1, 10.0);
        QCOMPARE(rows[2].out, 20.0);
        QCOMPARE(rows[2].ost2, -10.0);
        QCOMPARE(rows[2].ballance, -20.0);
    }

    // Two operations at the same moment are ordered by their key, so the balance at the first must
    // leave out the second.
    void balanceAtATimestampTie()
    {
        const QDateTime moment(QDate(2024, 3, 20), QTime(12, 0));
        const qint64 first = f->addOperation(11, 3, 0, 1, moment);
        const qint64 second = f->addOperation(11, 4, 0, 1, moment);
        // Account 11: 100 + 50 + 3 (+4 at the later ID).
        QCOMPARE(mainrules::TransactionBalance(f->database(), 11, first, moment, 1), 153.0);
        QCOMPARE(mainrules::TransactionBalance(f->database(), 11, second, moment, 1), 157.0);
    }

    void rateHint()
    {
        QCOMPARE(mainrules::rateHint(1, 1), QString());
        // The rate is shown with four decimals and a decimal comma; currency 1 above gets no hint
        // at all.
        QCOMPARE(mainrules::rateHint(2, 90.12345), QStringLiteral("курс (90,1235)"));
    }
};

LEDGORA_TEST(TestAccountPanel)
#include "tst_accountpanel.moc"
