// The journal's calculated fields, the article-name date macros and the
// per-article averages.
#include "DataModule.h"
#include "Languageconst.h"
#include "Servis.h"
#include "TestRegistry.h"
#include "helper_datamodule.h"

#include <QtTest>

namespace {

// Shows exactly one operation in the journal.
void showOnly(TDM &dm, qint64 operation)
{
    // The value is bound as the parameter K rather than pasted into the condition. The filter
    // stays on the query, so the next call replaces the operation shown.
    dm.Query1->setFilter(QStringLiteral("ID_NOP_M = :K"), {{QStringLiteral("K"), operation}});
    // A failing QCOMPARE returns from this helper alone: the test is marked as failed, but the
    // caller runs on and reads whatever row is current.
    QCOMPARE(dm.Query1->recordCount(), 1);
}

// Reads the query's current row, so showOnly must have picked the operation first. The values come
// through the dataset and not from the file, which is what brings the calculated fields into the
// test.
QVariant journal(TDM &dm, const char *field)
{
    return dm.Query1->value(QString::fromLatin1(field));
}

} // namespace

// Each test builds its own DataModuleFixture, writes operations and settings into it, narrows
// Query1 to one row and compares the calculated fields. The macro tests call a static function of
// TDM and need no fixture, while averages() works on qMidle instead of the journal.
class TestDataModuleJournal : public QObject {
    Q_OBJECT

private slots:
    void amounts_data()
    {
        // The first six columns are the input, the last four the expected fields. Both rates are
        // given in every row, so that a field which took the wrong one would show a different
        // amount.
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::addColumn<double>("storedRate");
        QTest::addColumn<double>("todaysRate");
        QTest::addColumn<int>("atTodaysRates"); // settings "TagSys2"
        QTest::addColumn<double>("displayRate");
        QTest::addColumn<double>("inBase");
        QTest::addColumn<double>("outBase");
        QTest::addColumn<double>("inDisplay");
        QTest::addColumn<double>("balanceDisplay");

        // 100 x the stored 30.5 = 3050; today's 31 would give 3100 and must not be used while the
        // setting is 0.
        QTest::newRow("stored rate") << 100.0 << 0.0 << 30.5 << 31.0 << 0 << 1.0 << 3050.0 << 0.0 << 3050.0
                                     << 3050.0;
        // The same operation with the setting at 1: 100 x 31 = 3100, and the stored 30.5 is
        // ignored.
        QTest::newRow("today's rate")
            << 100.0 << 0.0 << 30.5 << 31.0 << 1 << 1.0 << 3100.0 << 0.0 << 3100.0 << 3100.0;
        // The base amount is worked out first and then divided by the display rate: 100 x 30.5 =
        // 3050, 3050 / 30 = 101.666..., shown as 101.67. The base columns stay at 3050.
        QTest::newRow("display currency")
            << 100.0 << 0.0 << 30.5 << 31.0 << 0 << 30.0 << 3050.0 << 0.0 << 101.67 << 101.67;
        // Dividing by a display rate of 0 is impossible, so 1 is used: 12.345 becomes 12.35 in the
        // base, and the display balance is the same amount with a minus.
        QTest::newRow("a zero display rate falls back to the base")
            << 0.0 << 12.345 << 1.0 << 1.0 << 0 << 0.0 << 0.0 << 12.35 << 0.0 << -12.35;
        // The replacement for a stored 0 is 1 and not today's 5: the income stays 7 where today's
        // rate would make it 35, and the balance is 7 - 2 = 5.
        QTest::newRow("a zero stored rate counts as 1")
            << 7.0 << 2.0 << 0.0 << 5.0 << 0 << 1.0 << 7.0 << 2.0 << 7.0 << 5.0;
    }

    void amounts()
    {
        QFETCH(double, in);
        QFETCH(double, out);
        QFETCH(double, storedRate);
        QFETCH(double, todaysRate);
        QFETCH(int, atTodaysRates);
        QFETCH(double, displayRate);
        QFETCH(double, inBase);
        QFETCH(double, outBase);
        QFETCH(double, inDisplay);
        QFETCH(double, balanceDisplay);

        DataModuleFixture f;
        TDM &dm = f.dm();
        // Article 3, currency 2, project -1, that is, none. The currency has to be the one whose
        // CurCurs is changed below, or the row with today's rate would prove nothing.
        const qint64 key = f.addOperation(3, in, out, 2, -1);
        // The rate is written straight into the file by SQL, which lets a stored 0 reach the
        // calculated fields as it stands.
        f.exec(QStringLiteral("UPDATE \"NOpM\" SET \"Curs\" = ? WHERE \"ID_NOP_M\" = ?"), {storedRate, key});
        f.exec(QStringLiteral("UPDATE \"Money\" SET \"CurCurs\" = ? WHERE \"ID\" = 2"), {todaysRate});
        f.exec(QStringLiteral("UPDATE \"Family\" SET \"TagSys2\" = ?"), {atTodaysRates});
        // Both tables were changed behind the data module's back by SQL; they are reread here so
        // that the rate and the setting seen by the calculations are the new ones.
        dm.Table_Money->refresh();
        dm.Table_FirmInfo->refresh();
        // The working currency is plain state of the data module and must be in place before the
        // fields are read. It starts as currency 2 with the text USD, so that the fallback checked
        // at the end is a visible change.
        dm.WorkCurrencyID = 2;
        dm.WorkCurrencyText = QStringLiteral("USD");
        dm.WorkCurrencyRate = displayRate;
        dm.ProjectCurrencyRate = 0.0;
        showOnly(dm, key);
        QCOMPARE(journal(dm, "InRUS").toDouble(), inBase);
        QCOMPARE(journal(dm, "OutRus").toDouble(), outBase);
        QCOMPARE(journal(dm, "In_Out_rus").toDouble(), inBase - outBase);
        QCOMPARE(journal(dm, "IN_Currency").toDouble(), inDisplay);
        QCOMPARE(journal(dm, "Ballance_Currency").toDouble(), balanceDisplay);
        // With ProjectCurrencyRate at 0 this balance is expected in the base currency, for example
        // 3050 for the first row, whatever the display rate is.
        QCOMPARE(journal(dm, "Ballance_Currency_Dolg").toDouble(), RoundDigits(inBase - outBase, 2));
        // The absolute difference stays in the operation's own currency and no rate is applied:
        // 100 for the first three rows, 12.345 for the fourth, 5 for the last.
        QCOMPARE(journal(dm, "IN_OUT_abs").toDouble(), qAbs(in - out));
        // Showing the row with a display rate of 0 also changes the data module itself: the
        // working currency is switched to the base one, with its number, text and rate together.
        if (displayRate <= 0) {
            QCOMPARE(dm.WorkCurrencyID, 1);
            QCOMPARE(dm.WorkCurrencyText, QStringLiteral("ед."));
            QCOMPARE(dm.WorkCurrencyRate, 1.0);
        }
    }

    void kindsAndTexts_data()
    {
        QTest::addColumn<double>("in");
        QTest::addColumn<int>("posting");
        QTest::addColumn<int>("transfer");
        QTest::addColumn<int>("plan");
        QTest::addColumn<int>("image");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("state");

        // The image numbers run through the kinds: 1 income, 2 expense, 3 transfer, 4 income from
        // a posting, 5 expense from a posting. The outgoing side is 0 in all rows, so the kind
        // hangs on the incoming one.
        QTest::newRow("income") << 5.0 << 0 << 0 << 0 << 1 << "ДОХОД" << tx::lg_ComleteRec();
        QTest::newRow("both sides empty is an expense")
            << 0.0 << 0 << 0 << 0 << 2 << "РАСХОД" << tx::lg_ComleteRec();
        QTest::newRow("income from a posting") << 5.0 << 3 << 0 << 0 << 4 << "ДОХОД" << tx::lg_ComleteRec();
        QTest::newRow("expense from a posting") << 0.0 << 3 << 0 << 1 << 5 << "РАСХОД" << tx::lg_PalaneRec();
        // A transfer takes image 3 even though the incoming side is filled, which would otherwise
        // give 1; the text of the kind still follows the amount.
        QTest::newRow("a transfer on either side")
            << 5.0 << 0 << 9 << 0 << 3 << "ДОХОД" << tx::lg_ComleteRec();
    }

    void kindsAndTexts()
    {
        QFETCH(double, in);
        QFETCH(int, posting);
        QFETCH(int, transfer);
        QFETCH(int, plan);
        QFETCH(int, image);
        QFETCH(QString, kind);
        QFETCH(QString, state);

        DataModuleFixture f;
        TDM &dm = f.dm();
        const qint64 key = f.addOperation(3, in, 0, 1, -1, plan, QDate(2009, 3, 5)); // a Thursday
        // Complete is 1 in every row, yet the row with plan 1 expects the planned text: the plan
        // mark outweighs the completion mark in txt_state_rec.
        f.exec(QStringLiteral("UPDATE \"NOpM\" SET \"id_PrvList\" = ?, \"IsMove\" = ?, \"Complete\" = 1 "
                              "WHERE \"ID_NOP_M\" = ?"),
               {posting, transfer, key});
        showOnly(dm, key);
        QCOMPARE(journal(dm, "Image_Type").toInt(), image);
        QCOMPARE(journal(dm, "txtTypeInOut").toString(), kind);
        QCOMPARE(journal(dm, "txt_state_rec").toString(), state);
        QCOMPARE(journal(dm, "Query1PLAN_IND_txt").toString(), plan == 1 ? tx::lg_PLAN_IND() : QString());
        QCOMPARE(journal(dm, "CompleteImage").toInt(), 16);
        QCOMPARE(journal(dm, "txtDayWeek").toString(), tx::lg_Week4());
        QCOMPARE(journal(dm, "fYear").toString(), QStringLiteral("2009"));
        QCOMPARE(journal(dm, "fMonth").toString(), MonthName(3));
        QCOMPARE(journal(dm, "DateOnly").toDate(), QDate(2009, 3, 5));
        QCOMPARE(journal(dm, "NOpText").toString(), QStringLiteral("Расходы"));
        QCOMPARE(journal(dm, "NOPDESCR_Template").toString(), QStringLiteral("Расходы"));
        QCOMPARE(journal(dm, "txt_GroupPay_copy").toString(), QStringLiteral("Мои статьи"));
        QCOMPARE(journal(dm, "ClientName_copy").toString(), journal(dm, "ClientName").toString());
        // Without this check the comparison above would also pass if both names were empty.
        QVERIFY(!journal(dm, "ClientName").toString().isEmpty());
    }

    void articleNameMacros_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("expected");

        QTest::newRow("no macro") << "Хлеб" << QDate(2009, 3, 5) << "Хлеб";
        // May lies in the second quarter. The macro is written twice to prove that every
        // occurrence is filled, not just the first.
        QTest::newRow("quarter twice") << "{квартал}/{квартал}" << QDate(2009, 5, 15) << "II/II";
        // December plus one month crosses into the next year, so the year inside this macro must
        // be that of the shifted month: January 2008, not January 2007.
        QTest::newRow("next month with its year") << "Аренда {мес.++, год}" << QDate(2007, 12, 10)
                                                  << QStringLiteral("Аренда ") + MonthName(1) + " 2008";
        QTest::newRow("previous month with its year")
            << "{мес.--, год}" << QDate(2008, 1, 10) << MonthName(12) + QStringLiteral(" 2007");
        // The day comes without a leading zero, and the neighbouring months of March are February
        // and April. The short macros without a year must not be confused with the longer ones
        // that hold it.
        QTest::newRow("year, month, day and neighbours")
            << "{день} {месяц} {год}: {мес.--}..{мес.++}" << QDate(2009, 3, 5)
            << QStringLiteral("5 ") + MonthName(3) + " 2009: " + MonthName(2) + ".." + MonthName(4);
        QTest::newRow("an unknown macro stays") << "{неделя}" << QDate(2009, 3, 5) << "{неделя}";
    }

    void articleNameMacros()
    {
        QFETCH(QString, name);
        QFETCH(QDate, date);
        QFETCH(QString, expected);
        QCOMPARE(TDM::ArticleNameFromTemplate(name, date), expected);
    }

    // A language file may name the macros with other brackets: they are
    // filled all the same (the journal used to skip names without "{").
    void macrosOfALanguageFile()
    {
        // The texts are shared by the whole program, so the two that are replaced are kept here
        // and put back below.
        const QString year = tx::lg_TemplateYear();
        const QString month = tx::lg_TemplateMonth();
        tx::set(*tx::find(QStringLiteral("lg_TemplateYear")), QStringLiteral("[год]"));
        tx::set(*tx::find(QStringLiteral("lg_TemplateMonth")), QStringLiteral("<месяц>"));
        // The name has to be filled while the replaced texts are in force; the comparison waits
        // until they are restored, because a failing QCOMPARE leaves the function at once and
        // would hand the changed macros to later tests.
        const QString filled =
            TDM::ArticleNameFromTemplate(QStringLiteral("Аренда за [год], <месяц>"), QDate(2026, 12, 14));
        tx::set(*tx::find(QStringLiteral("lg_TemplateYear")), year);
        tx::set(*tx::find(QStringLiteral("lg_TemplateMonth")), month);
        QCOMPARE(filled, QStringLiteral("Аренда за 2026, ") + MonthName(12));
    }

    void theJournalShowsTheMacrosFilledIn()
    {
        DataModuleFixture f;
        TDM &dm = f.dm();
        f.exec(QStringLiteral("UPDATE \"NOp\" SET \"DESCR\" = 'Зарплата за {месяц}' WHERE \"ID_NOP\" = 3"));
        // The article was renamed by SQL, so the open article table is reread before the journal
        // looks up the name.
        dm.Table_nop_free->refresh();
        const qint64 key = f.addOperation(3, 10, 0, 1, -1, 0, QDate(2009, 3, 31));
        showOnly(dm, key);
        QCOMPARE(journal(dm, "NOPDESCR_Template").toString(), QStringLiteral("Зарплата за ") + MonthName(3));
    }

    void journalTexts()
    {
        DataModuleFixture f;
        TDM &dm = f.dm();
        dm.SetJournalTexts();
        QCOMPARE(dm.Table1->fieldByName(QStringLiteral("OUT")).displayFormat(), tx::lg_mask_currency());
        // The side an operation does not use holds 0 and shows empty, as it
        // did when an old save stored it empty; a refund shows its minus.
        const qint64 bread = f.addOperation(3, 0, 1234.5, 1, -1);
        const qint64 refund = f.addOperation(3, -20, 0, 1, -1);
        // Makes sure that the unused side holds 0 and not NULL, since the two could look the same
        // once displayed.
        f.exec(
            QStringLiteral("UPDATE \"NOpM\" SET \"IN\" = IFNULL(\"IN\", 0), \"OUT\" = IFNULL(\"OUT\", 0)"));
        // Selects the operation and returns the text as a grid would show it. The row stays
        // selected afterwards, which the plain journal() call below relies on.
        const auto shown = [&](qint64 key, const char *field) {
            showOnly(dm, key);
            return dm.Query1->fieldByName(QString::fromLatin1(field)).displayText();
        };
        QCOMPARE(shown(bread, "IN"), QString());
        // The text above is empty, but the value underneath is still the number 0: just the
        // display hides it.
        QCOMPARE(journal(dm, "IN"), QVariant(0.0));
        // Thousands are parted by a no-break space and the fraction by a comma. The escape takes
        // exactly four hex digits, so the 234 after it is ordinary text.
        QCOMPARE(shown(bread, "OUT"), QStringLiteral("1\u00A0234,50"));
        QCOMPARE(shown(refund, "IN"), QStringLiteral("-20,00"));
        QCOMPARE(dm.tSplit_Q1->fieldByName(QStringLiteral("Pay_and_Kol")).displayFormat(),
                 tx::lg_mask_currency());
        QCOMPARE(dm.Query1->fieldByName(QStringLiteral("NOPDESCR_Template")).displayLabel(),
                 tx::lg_Article());
        QCOMPARE(dm.Query1->fieldByName(QStringLiteral("txtGroup_SH")).displayLabel(), tx::lg_txtGroup_SH());
    }

    void averages()
    {
        DataModuleFixture f;
        TDM &dm = f.dm();
        // The article marked 1 in SysTag1 is the debt article; its key is looked up and not
        // assumed.
        const int debt =
            f.scalar(QStringLiteral("SELECT \"ID_NOP\" FROM \"NOp\" WHERE \"SysTag1\" = 1")).toInt();
        f.exec(QStringLiteral("UPDATE \"Money\" SET \"CurCurs\" = 30 WHERE \"ID\" = 2"));
        // Article 3 spends 20 in the base currency and 2 in currency 2 at 30: 20 + 2 x 30 = 80,
        // the sum expected below.
        f.addOperation(3, 0, 20, 1, -1, 0, QDate(2009, 3, 5));
        f.addOperation(3, 0, 2, 2, -1, 0, QDate(2009, 3, 10));
        f.addOperation(3, 0, 500, 1, -1, 0, QDate(2009, 4, 1)); // after the period
        f.addOperation(2, 200, 0, 1, -1, 0, QDate(2009, 3, 1));
        f.addOperation(debt, 1000, 0, 1, -1, 0, QDate(2009, 3, 12));

        // The view supplies the dates and the page, the query's own parameters the bounds of the
        // rows; both must be set before the query is reopened.
        dm.view = &f.view;
        f.view.DateEdit1 = QDate(2009, 3, 1);
        f.view.DateEdit2 = QDate(2009, 3, 31);
        db::Query &averages = *dm.qMidle;
        averages.setParam(QStringLiteral("D1"), QDate(2009, 3, 1));
        // The upper bound is the day after the period and is itself excluded: the 500 spent on 1
        // April would otherwise lift the sum from 80 to 580. The view's last date is 31 March,
        // which gives 31 days.
        averages.setParam(QStringLiteral("D2"), QDate(2009, 4, 1));
        averages.setParam(QStringLiteral("D"), 0);
        dm.SetAveragesSort(TDM::AveragesSort::ExpenseDescending);
        QVERIFY(dm.ReopenDataSet(&averages));
        QCOMPARE(averages.recordCount(), 2); // the debt article is left out
        // Article 3 comes first because of the descending sort by expense: its 80 stands against 0
        // for article 2, which has income alone.
        QCOMPARE(averages.fieldByName(QStringLiteral("ID_NOP")).asInt(), 3);
        QCOMPARE(averages.fieldByName(QStringLiteral("SUM_OUT")).asDouble(), 80.0);
        QCOMPARE(averages.fieldByName(QStringLiteral("DESCR_Parent")).asString(),
                 QStringLiteral("Мои статьи"));
        // 80 over 31 days: 2.5806 a day, each average rounded to kopecks:
        // x 7 = 18.0645 a week, x 10 = 25.806 a decade, x 30 = 77.419 a
        // month, x 365 = 941.935 a year.
        QCOMPARE(averages.fieldByName(QStringLiteral("mid_Day_out")).asDouble(), 2.58);
        QCOMPARE(averages.fieldByName(QStringLiteral("mid_Week_out")).asDouble(), 18.06);
        QCOMPARE(averages.fieldByName(QStringLiteral("mid_Dec_out")).asDouble(), 25.81);
        QCOMPARE(averages.fieldByName(QStringLiteral("mid_Month_out")).asDouble(), 77.42);
        QCOMPARE(averages.fieldByName(QStringLiteral("mid_Year_out")).asDouble(), 941.94);

        // With debts, on the income page at a chart rate of 2, over one day.
        averages.setParam(QStringLiteral("D"), 1);
        // The income page leaves out article 3, which has expenses alone; articles 2 and the debt
        // one remain, and the debt leads with 1000 against 200.
        f.view.averagesPage = ViewContext::AveragesPage::Income;
        // Just the divisor changes: the view now spans one day, while D1 and D2 still take in all
        // of March. The sum of 1000 at a chart rate of 2 is 500, hence 500 a day and 500 x 365 =
        // 182500 a year.
        f.view.DateEdit2 = f.view.DateEdit1;
        dm.AnalysisCurrencyRate = 2.0;
        dm.SetAveragesSort(TDM::AveragesSort::IncomeDescending);
        QVERIFY(dm.ReopenDataSet(&averages));
        QCOMPARE(averages.recordCount(), 2);
        QCOMPARE(averages.fieldByName(QStringLiteral("ID_NOP")).asInt(), debt);
        QCOMPARE(averages.fieldByName(QStringLiteral("Sum_IN_WorkCurrence")).asDouble(), 500.0);
        QCOMPARE(averages.fieldByName(QStringLiteral("mid_Day_in")).asDouble(), 500.0);
        QCOMPARE(averages.fieldByName(QStringLiteral("mid_Year_in")).asDouble(), 182500.0);

        // On this page neither side is filtered out, and D is still 1, so articles 2, 3 and the
        // debt one are all counted.
        f.view.averagesPage = ViewContext::AveragesPage::Other;
        dm.SetAveragesSort(TDM::AveragesSort::None);
        QVERIFY(dm.ReopenDataSet(&averages));
        QCOMPARE(averages.recordCount(), 3);
    }
};

// Registers the class with the test runner. The .moc included below holds the meta-object code
// that Q_OBJECT needs for a class defined in a .cpp file.
LEDGORA_TEST(TestDataModuleJournal)
#include "tst_datamodulejournal.moc"
