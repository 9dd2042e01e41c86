// The rate of a currency on a date, the rates of every currency on one date,
// and the rules of the rate table.
#include "DataModule.h"
#include "Languageconst.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "helper_datamodule.h"

#include <QtTest>

namespace {

// Writes straight to the "Curs" table by SQL, past the rules the data module's rate table applies
// on save. A test can so store rows that those rules would change, such as a zero rate or 5.0 for
// the base currency.
void addRate(DataModuleFixture &f, int currency, double rate, const QDate &date)
{
    f.exec(QStringLiteral("INSERT INTO \"Curs\" (\"ID_Money\", \"Curs\", \"Date\") VALUES (?, ?, ?)"),
           {currency, rate, date});
}

// Ten years of the dollar's rates (2), one a day from Friday 1 January 2010
// to Tuesday 31 December 2019 except Sundays: day n (0 the first) at
// 30 + n / 1000. 3,130 rows.
void addTenYearsOfRates(DataModuleFixture &f)
{
    // The step adds 1 while n is below 3651, so n runs from 0 to 3651: 3652 days, less 522
    // Sundays, leaves 3130 rows. Dividing by 1000.0 keeps the fraction; integer division would
    // give a flat 30 for the first thousand days. The %w format yields '0' on a Sunday.
    f.exec(
        QStringLiteral("WITH RECURSIVE day(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM day WHERE n < 3651) "
                       "INSERT INTO \"Curs\" (\"ID_Money\", \"Curs\", \"Date\") "
                       "SELECT 2, 30 + n / 1000.0, date('2010-01-01', '+' || n || ' days') FROM day "
                       "WHERE strftime('%w', date('2010-01-01', '+' || n || ' days')) <> '0'"));
}

} // namespace

class TestDataModuleRates : public QObject {
    Q_OBJECT

private slots:
    // Each row runs rateOnADate once against the rates that method stores, so a change to either
    // must be matched in the other.
    void rateOnADate_data()
    {
        QTest::addColumn<int>("currency");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<double>("expected");

        // USD (2): 30.94366 from 10 March, 31.5 from 20 March. EUR (3): 0.000123456
        // and a broken 0 later. The base currency's stray row is ignored.
        QTest::newRow("before the history: the earliest") << 2 << QDate(2009, 3, 1) << 30.9437;
        // A rate of this size is expected back with four decimals: the stored 30.94366 gives
        // 30.9437.
        QTest::newRow("on the first day") << 2 << QDate(2009, 3, 10) << 30.9437;
        // Nothing is stored for the 19th, so the latest row before it, that of the 10th, applies.
        QTest::newRow("between rows") << 2 << QDate(2009, 3, 19) << 30.9437;
        QTest::newRow("on a later row") << 2 << QDate(2009, 3, 20) << 31.5;
        // Rounding to four decimals would turn this into 0.0001, so a small rate has to come back
        // whole.
        QTest::newRow("small rates are not rounded") << 3 << QDate(2009, 3, 10) << 0.000123456;
        // The latest row by 1 May is the zero of 1 April. It gives 1, and the lookup does not fall
        // back to the 0.000123456 before it.
        QTest::newRow("a zero rate counts as 1") << 3 << QDate(2009, 5, 1) << 1.0;
        QTest::newRow("no rates at all") << 4 << QDate(2009, 3, 10) << 1.0;
        QTest::newRow("the base currency") << 1 << QDate(2009, 3, 10) << 1.0;
    }

    void rateOnADate()
    {
        QFETCH(int, currency);
        QFETCH(QDate, date);
        QFETCH(double, expected);
        DataModuleFixture f(false);
        addRate(f, 2, 30.94366, QDate(2009, 3, 10));
        addRate(f, 2, 31.5, QDate(2009, 3, 20));
        addRate(f, 3, 0.000123456, QDate(2009, 3, 1));
        addRate(f, 3, 0.0, QDate(2009, 4, 1));
        addRate(f, 1, 5.0, QDate(2009, 3, 1));
        // QCOMPARE allows doubles only a tiny relative difference, so an unrounded 30.94366 would
        // not pass for 30.9437.
        QCOMPARE(f.dm().GetRateOnDate(currency, date), expected);
    }

    // The expected rates follow from the day number: 15 June 2015 is day 1991, hence 31.991. The
    // 14th is a Sunday without a row, so it takes day 1989, hence 31.989.
    void rateOnADateInYearsOfRates_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<double>("expected");
        QTest::newRow("before the first rate: the earliest") << QDate(2009, 6, 1) << 30.0;
        QTest::newRow("on the first rate") << QDate(2010, 1, 1) << 30.0;
        QTest::newRow("on a Monday") << QDate(2015, 6, 15) << 31.991;
        QTest::newRow("a Sunday: Saturday's") << QDate(2015, 6, 14) << 31.989;
        QTest::newRow("on the last rate") << QDate(2019, 12, 31) << 33.651;
        QTest::newRow("after the last rate") << QDate(2030, 1, 1) << 33.651;
    }

    // The rate by date comes from the engine; the data module's rate table,
    // on the same currency, holds a page of its rates, newest first.
    void rateOnADateInYearsOfRates()
    {
        QFETCH(QDate, date);
        QFETCH(double, expected);
        DataModuleFixture f;
        TDM &dm = f.dm();
        addTenYearsOfRates(f);
        // The rate table shows the rates of the current currency, so the dollar must be located
        // before its rows are counted below.
        QVERIFY(dm.SafeLocate(dm.Table_Money.get(), QStringLiteral("ID"), 2));
        QCOMPARE(dm.GetRateOnDate(2, date), expected);
        QCOMPARE(dm.RateOnDate(dm.database(), 2, date), expected);

        db::Table &rates = *dm.Table_Curse;
        // The count covers the whole history although just a page of rows is held in memory.
        QCOMPARE(rates.recordCount(), 3130);
        QVERIFY(rates.fetchPageRows() > 0);
        QVERIFY(rates.heldRowCount() <= rates.fetchPageRows());
        QCOMPARE(rates.fieldByName(QStringLiteral("Date")).asDate(), QDate(2019, 12, 31));
        // The oldest row is read with its own page only.
        const int dateColumn = rates.fieldByName(QStringLiteral("Date")).index();
        // With the newest row first, the last index, 3129, is the oldest rate.
        QCOMPARE(rates.valueAt(rates.recordCount() - 1, dateColumn).toDate(), QDate(2010, 1, 1));
        // At most two pages may be held now, the first one and the one around the oldest row.
        // Reading through everything between them would break this limit.
        QVERIFY(rates.heldRowCount() <= 2 * rates.fetchPageRows());
    }

    void ratesOnOneDate()
    {
        DataModuleFixture f;
        TDM &dm = f.dm();
        addRate(f, 2, 30.94366, QDate(2009, 3, 10));
        // Leaves the cursor on the third currency, index 2, so that the check after the fill can
        // tell whether the fill moved it.
        dm.Table_Money->last();
        dm.FillRatesForDate(QDate(2009, 3, 15));
        db::MemTable &rates = *dm.Rate_for_Date;
        QCOMPARE(rates.recordCount(), 3);
        QVERIFY(rates.locate(QStringLiteral("ID_Curr"), 2));
        QCOMPARE(rates.fieldByName(QStringLiteral("CurCurs")).asDouble(), 30.94366); // unrounded
        QVERIFY(rates.locate(QStringLiteral("ID_Curr"), 3));
        QCOMPARE(rates.fieldByName(QStringLiteral("CurCurs")).asDouble(), 1.0); // no rates: 1, not 0
        // The fill also writes each rate to the "CC" column of "Money". The inner query sorts by
        // ID so that the joined text has a known order.
        QCOMPARE(
            f.scalar(QStringLiteral("SELECT group_concat(\"CC\", '|') FROM (SELECT \"CC\" FROM \"Money\" "
                                    "ORDER BY \"ID\")"))
                .toString(),
            QStringLiteral("1.0|30.94366|1.0"));
        QCOMPARE(dm.Table_Money->currentRow(), 2);
        // A second fill replaces the rows.
        dm.FillRatesForDate(QDate(2009, 3, 1));
        // Three rows, one per currency; a fill that added to the old rows would give six.
        QCOMPARE(rates.recordCount(), 3);
    }

    void rateRowRules()
    {
        DataModuleFixture f;
        TDM &dm = f.dm();
        QVERIFY(!dm.RatesChanged);
        db::Table &money = *dm.Table_Money;
        db::Table &rates = *dm.Table_Curse;
        QVERIFY(dm.SafeLocate(&money, QStringLiteral("ID"), 2));
        // The new row takes its currency from the current row of the currency table, today as its
        // date and 1 as its rate.
        rates.append();
        QCOMPARE(rates.fieldByName(QStringLiteral("ID_Money")).asInt(), 2);
        QCOMPARE(rates.fieldByName(QStringLiteral("Date")).asDate(), QDate::currentDate());
        QCOMPARE(rates.fieldByName(QStringLiteral("Curs")).asDouble(), 1.0);
        // The rule corrects and keeps its notice for the command: no box,
        // so nothing here answers one.
        rates.setValue(QStringLiteral("Curs"), -3.0);
        rates.post();
        QList<ui::PromptRequest> notices = dm.takeRateNotices();
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().text,
                 QStringLiteral("Значение курса НЕ МОЖЕТ быть нулевым или отрицательным...  \n"
                                "Установлено значение \"1\""));
        QCOMPARE(notices.first().caption, tx::wrn_txt());
        QCOMPARE(notices.first().icon, ui::PromptIcon::Information);
        QVERIFY(dm.takeRateNotices().isEmpty()); // taken once
        QCOMPARE(rates.fieldByName(QStringLiteral("Curs")).asDouble(), 1.0);
        QVERIFY(dm.RatesChanged);

        // The base currency is held at 1.
        QVERIFY(dm.SafeLocate(&money, QStringLiteral("ID"), 1));
        rates.append();
        rates.setValue(QStringLiteral("Curs"), 2.5);
        rates.post();
        notices = dm.takeRateNotices();
        QCOMPARE(notices.size(), 1);
        QVERIFY(notices.first().text.startsWith(QStringLiteral("Это базовая валюта!...  \n")));
        // Read from the database and not from the table, to show that the 2.5 was replaced before
        // it was stored.
        QCOMPARE(f.scalar(QStringLiteral("SELECT \"Curs\" FROM \"Curs\" WHERE \"ID_Money\" = 1")).toDouble(),
                 1.0);

        // A new currency is saved before its first rate.
        money.append();
        money.setValue(QStringLiteral("CODE"), QStringLiteral("GBP"));
        // The currency is still an unsaved insert here. Appending a rate has to post it first,
        // because the rate row needs its ID.
        rates.append();
        QVERIFY(money.fieldByName(QStringLiteral("ID")).asInt() > 3);
        QCOMPARE(rates.fieldByName(QStringLiteral("ID_Money")).asInt(),
                 money.fieldByName(QStringLiteral("ID")).asInt());
        rates.setValue(QStringLiteral("Curs"), 40.0);
        rates.post();
        QVERIFY(dm.takeRateNotices().isEmpty()); // a rate that stands says nothing
        QCOMPARE(dm.GetRateOnDate(money.fieldByName(QStringLiteral("ID")).asInt(), QDate::currentDate()),
                 40.0);
    }

    // A database error during post reaches the caller as an exception, with no box shown, and the
    // row stays in its insert state so the caller can decide what to do with it.
    void aFailedRateSaveIsLeftToTheCaller()
    {
        DataModuleFixture f;
        TDM &dm = f.dm();
        // RAISE(ABORT) makes SQLite reject each insert into "Curs", which stands for any failure
        // of the save.
        f.exec(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE INSERT ON \"Curs\" BEGIN SELECT RAISE(ABORT, 'x'); END"));
        QVERIFY(dm.SafeLocate(dm.Table_Money.get(), QStringLiteral("ID"), 2));
        db::Table &rates = *dm.Table_Curse;
        rates.append();
        rates.setValue(QStringLiteral("Curs"), 30.0);
        ui::ScriptedPrompt prompt;
        QVERIFY_THROWS_EXCEPTION(db::DbError, rates.post());
        QCOMPARE(prompt.count(), 0);
        QCOMPARE(rates.state(), db::DatasetState::Insert);
        rates.cancel();
    }
};

LEDGORA_TEST(TestDataModuleRates)
#include "tst_datamodulerates.moc"
