/*
 * Checks how exchange rates are downloaded for a period of days, first as plain rules and then
 * through the dialog. The first tests call RateFromInetRules with fixed dates and callbacks, so
 * they need neither server nor database. The later ones set routes on the RatesFixture server,
 * create a ScriptedPrompt, give TfmRateFromInet a period and call btOkClick. That call runs the
 * whole download before it returns, so requests, stored rates, progress and messages are compared
 * right after it.
 */
#include "Languageconst.h"
#include "RateFromInetRules.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "helper_ratesdocuments.h"
#include "helper_ratesfixture.h"
#include "uRateFromInet.h"

#include <QDateEdit>
#include <QProgressBar>
#include <QtTest>

// The test table keeps its cells as QVariant, so the enum has to be a known metatype before
// addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(RatePeriodPreset)

namespace {

const QDate kFirst(2002, 3, 1);

// Holds two currencies because a document with a single entry is refused as having no rates. The
// dollar's value is passed as text with a decimal comma, so "30,1" is expected back as 30.1.
QByteArray dayDocument(const QDate &day, const QString &usd)
{
    return ratesdocs::cbr(day.toString("dd.MM.yyyy"),
                          {{"USD", "1", usd, "Доллар США"}, {"EUR", "1", "26,5", "Евро"}});
}

} // namespace

class TestRateFromInet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void presets_data()
    {
        QTest::addColumn<RatePeriodPreset>("preset");
        QTest::addColumn<int>("number");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("currentStart");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        const QDate sunday(2009, 3, 8);
        const QDate wednesday(2009, 3, 11);
        const QDate in2008(2008, 5, 20);
        // On a Sunday the expected week is that one day, while Wednesday 11 March 2009 goes back
        // to Monday 9 March.
        QTest::newRow("week on a Sunday")
            << RatePeriodPreset::ThisWeek << 0 << sunday << sunday << sunday << sunday;
        QTest::newRow("week on a Wednesday")
            << RatePeriodPreset::ThisWeek << 0 << wednesday << wednesday << QDate(2009, 3, 9) << wednesday;
        QTest::newRow("year to date")
            << RatePeriodPreset::YearToDate << 0 << wednesday << wednesday << QDate(2009, 1, 1) << wednesday;
        QTest::newRow("this month") << RatePeriodPreset::ThisMonth << 0 << wednesday << wednesday
                                    << QDate(2009, 3, 1) << wednesday;
        // Today lies in the second quarter and the current start in the first, so the expected 1
        // April shows that today decides.
        QTest::newRow("this quarter") << RatePeriodPreset::ThisQuarter << 0 << QDate(2009, 6, 30) << wednesday
                                      << QDate(2009, 4, 1) << QDate(2009, 6, 30);
        // A numbered month takes its year from the current start, not from today: 2008 gives 29
        // February, where 2009 would give the 28th.
        QTest::newRow("February of the start's leap year")
            << RatePeriodPreset::Month << 2 << wednesday << in2008 << QDate(2008, 2, 1) << QDate(2008, 2, 29);
        QTest::newRow("April") << RatePeriodPreset::Month << 4 << wednesday << in2008 << QDate(2008, 4, 1)
                               << QDate(2008, 4, 30);
        QTest::newRow("third quarter of the start's year")
            << RatePeriodPreset::Quarter << 3 << wednesday << in2008 << QDate(2008, 7, 1)
            << QDate(2008, 9, 30);
        // Counted from today: 2009 gives 2008. Counting from the current start, which is already
        // in 2008, would give 2007.
        QTest::newRow("last year") << RatePeriodPreset::LastYear << 0 << wednesday << in2008
                                   << QDate(2008, 1, 1) << QDate(2008, 12, 31);
    }

    void presets()
    {
        QFETCH(RatePeriodPreset, preset);
        QFETCH(int, number);
        QFETCH(QDate, today);
        QFETCH(QDate, currentStart);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        const DatePeriod period = RateFromInetRules::presetPeriod(preset, number, today, currentStart);
        QCOMPARE(period.start, start);
        QCOMPARE(period.end, end);
    }

    // The callback reports failure for 3 March, so the loop must stop there: 4 and 5 March are not
    // asked for. Progress is called after a stored day with the count so far, hence 1 and 2 but no
    // 3.
    void dayLoop()
    {
        QList<QDate> asked;
        QList<int> progress;
        auto download = [&asked](const QDate &day) {
            asked.append(day);
            return day != QDate(2002, 3, 3);
        };
        auto result = RateFromInetRules::downloadDays({kFirst, QDate(2002, 3, 5)}, download,
                                                      [&progress](int done) { progress.append(done); });
        QCOMPARE(asked, (QList<QDate>{kFirst, QDate(2002, 3, 2), QDate(2002, 3, 3)}));
        QCOMPARE(progress, (QList<int>{1, 2}));
        QCOMPARE(result.storedDays, 2);
        QCOMPARE(result.failedDay, QDate(2002, 3, 3));

        // A period that ends before it starts is refused before the first callback. The progress
        // callback is left out here, as it is optional.
        asked.clear();
        result = RateFromInetRules::downloadDays({QDate(2002, 3, 2), kFirst}, download);
        QVERIFY(result.refused);
        QVERIFY(asked.isEmpty());
        // Both ends belong to the period, so equal dates make one day.
        QCOMPARE(RateFromInetRules::dayCount({kFirst, kFirst}), 1);
    }

    // Three days from the dialog: three dated requests in order, each day
    // stored under its own date, then the rates-today command.
    void downloadsThreeDays_data()
    {
        QTest::addColumn<bool>("secondDayFails");
        QTest::newRow("all days") << false;
        QTest::newRow("the second day fails") << true;
    }

    void downloadsThreeDays()
    {
        QFETCH(bool, secondDayFails);
        RatesFixture fixture;
        fixture.routeBare();
        const QStringList values = {"30,1", "30,2", "30,3"};
        for (int i = 0; i < 3; ++i) {
            // A day without a route gets the server's 404. The third day keeps its route even when
            // the second fails, so its absence from the requests shows that the loop stopped.
            if (!(secondDayFails && i == 1))
                fixture.routeXml(RatesFixture::cbrTarget(kFirst.addDays(i)),
                                 dayDocument(kFirst.addDays(i), values[i]));
        }
        // The dialog ends with the rates-today command, also after a failed day, so today's
        // document is needed in both rows.
        const QDate today = QDate::currentDate();
        fixture.routeXml(RatesFixture::cbrTarget(today), dayDocument(today, "31,0"));

        ui::ScriptedPrompt prompt;
        TfmRateFromInet dialog(fixture.dm(), fixture.settings());
        dialog.setPeriod({kFirst, QDate(2002, 3, 3)});
        dialog.btOkClick();

        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The bare address is asked twice: once as the connection test before the first day, and
        // again when the rates-today command makes its own test.
        const QByteArray bare = RatesFixture::CbrPath;
        QList<QByteArray> expected = {bare, RatesFixture::cbrTarget(kFirst),
                                      RatesFixture::cbrTarget(kFirst.addDays(1))};
        if (!secondDayFails)
            expected.append(RatesFixture::cbrTarget(kFirst.addDays(2)));
        expected += {bare, RatesFixture::cbrTarget(today)};
        QCOMPARE(fixture.server().requests(), expected);

        // Currency 2 is the dollar. A day stored before the failure stays stored, so 30.1 is
        // expected in both rows.
        QMap<QDate, double> stored{{kFirst, 30.1}};
        if (!secondDayFails)
            stored.insert({{kFirst.addDays(1), 30.2}, {kFirst.addDays(2), 30.3}});
        stored.insert(today, 31.0);
        QCOMPARE(fixture.ratesOf(2), stored);
        // The maximum is the number of days in the period, 3. The bar moves on stored days, so it
        // stays at 1 when the second day fails.
        QCOMPARE(dialog.ProgressBar1->maximum(), 3);
        QCOMPARE(dialog.ProgressBar1->value(), secondDayFails ? 1 : 3);
        QCOMPARE(fixture.curCurs(2), 31.0);

        // The failed day's message, then the rates command's report.
        QCOMPARE(prompt.count(), secondDayFails ? 2 : 1);
        if (secondDayFails)
            QVERIFY(prompt.requests().first().text.startsWith(QStringLiteral("Ошибка получения данных!")));
        QCOMPARE(prompt.last().text, tx::lg_UpdtRateComplete());
    }

    void refusesReversedPeriod()
    {
        RatesFixture fixture;
        fixture.routeBare();
        ui::ScriptedPrompt prompt;
        TfmRateFromInet dialog(fixture.dm(), fixture.settings());
        dialog.setPeriod({QDate(2002, 3, 3), kFirst});
        dialog.btOkClick();
        QCOMPARE(prompt.count(), 1);
        QCOMPARE(prompt.last().text,
                 QStringLiteral("Начало периода позже его окончания! Укажите период заново."));
        // The period is checked ahead of the connection test, so not even the bare address is
        // asked. Rejected is also a QDialog's result before it is closed, so the next check means
        // that the dialog was not accepted.
        QVERIFY(fixture.server().requests().isEmpty());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // The service does not answer: "No" keeps the dialog open and asks for nothing.
    void unansweredServiceAsks()
    {
        // No route is set, so the bare address gets a 404, which counts as a service that does not
        // answer. The reply to the question has to be scripted before the click.
        RatesFixture fixture;
        ui::ScriptedPrompt prompt;
        prompt.answer(ui::PromptButton::No);
        TfmRateFromInet dialog(fixture.dm(), fixture.settings());
        dialog.setPeriod({kFirst, kFirst});
        dialog.btOkClick();
        QCOMPARE(prompt.count(), 1);
        QCOMPARE(prompt.last().text, tx::lg_QConnectInet());
        QCOMPARE(prompt.last().buttons, ui::PromptButtons(ui::PromptButton::Yes | ui::PromptButton::No));
        QCOMPARE(fixture.server().requests(), QList<QByteArray>{RatesFixture::CbrPath});
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(fixture.rateRowCount(), 0);
    }
};

// The class with Q_OBJECT is defined in a source file, so moc's output is included after it.
LEDGORA_TEST(TestRateFromInet)
#include "tst_ratefrominet.moc"
