#include "Database.h"
#include "Table.h"
#include "TestRegistry.h"
#include "helper_budjetfixture.h"
#include "uBudjetCalc.h"

#include <QtTest>

// "Пересчитать" on the hand-computed March budget (helper_budjetfixture.h):
// facts, plans, group values, percentages and the shown fulfilment, with and
// without transfers and planned operations, and in dollars at rate 2.
class TestBudjetCalc : public QObject {
    Q_OBJECT
private:
    budgetfixture::Folder folder;

    budgetcalc::RunInput input(bool transfers = true, bool planned = false, double rate = 1.0)
    {
        budgetcalc::RunInput in;
        in.budgetId = 1;
        in.period = {QDate(2024, 3, 1), QDate(2024, 3, 31)};
        in.rate = rate;
        in.withTransfers = transfers;
        in.withPlanned = planned;
        in.articleSubtree = budgetfixture::articleSubtree;
        return in;
    }

    void run(const budgetcalc::RunInput &in)
    {
        budgetcalc::Recompute(folder.dm->database(), *folder.sqlm, in);
    }

    // The stored figures of every position, NULL shown as "-".
    QStringList stored(const char *field)
    {
        db::Statement rows(
            folder.dm->database(),
            QStringLiteral("SELECT \"%1\" FROM \"b_lim\" WHERE \"Budget_id\" = 1 ORDER BY \"B_id\"")
                .arg(QLatin1String(field)));
        QStringList out;
        while (rows.step())
            out << (rows.isNull(0) ? QStringLiteral("-") : QString::number(rows.real(0), 'g', 10));
        return out;
    }

    QVariant shown(int position, const char *field)
    {
        db::Table &positions = *folder.dm->tbl_b_lim;
        positions.refresh();
        if (!positions.locate(QStringLiteral("B_id"), position))
            return QStringLiteral("no position %1").arg(position);
        return positions.fieldByName(QString::fromLatin1(field)).value();
    }

private Q_SLOTS:
    void init() { folder = budgetfixture::make(); }
    void cleanup()
    {
        folder.dm->disconnect();
        folder = {};
    }

    void factsPlansGroupsAndPercentages()
    {
        run(input());
        // Positions 1..7. The group (1) sums 2, 3 and 4, not the uncounted 5;
        // the transfer counts, the planned operation does not; both ends of
        // the period count, the days around it do not.
        QCOMPARE(stored("B_fact_ValueMinus"), QStringList({"650", "400", "50", "200", "200", "-", "600"}));
        QCOMPARE(stored("B_fact_ValuePlus"), QStringList({"-", "-", "-", "-", "-", "5000", "-"}));
        QCOMPARE(stored("B_PlanMinus"), QStringList({"600", "500", "100", "150", "300", "-", "1000"}));
        QCOMPARE(stored("B_PlanPlus"), QStringList({"0", "-", "-", "-", "-", "6000", "-"}));
        QCOMPARE(stored("B_GroupMinus"), QStringList({"-", "-", "-", "650", "-", "-", "-"}));
        QCOMPARE(stored("B_GroupPlanMinus"), QStringList({"-", "-", "-", "600", "-", "-", "-"}));
        // Position 4 spent 200 of its group's 650: 200 / 650 x 100 = 30.769230769...
        QCOMPARE(stored("B_fact_PercentMinus"), QStringList({"-", "-", "-", "30.76923077", "-", "-", "-"}));
        QCOMPARE(stored("B_fact_PercentPlus"), QStringList({"-", "-", "-", "-", "-", "-", "-"}));

        // What the positions show.
        QCOMPARE(shown(1, "ispolnMinus").toDouble(), 50.0);
        QCOMPARE(shown(1, "ispolnMinusPercent").toDouble(), 108.0);
        QCOMPARE(shown(1, "Itog").toDouble(), -50.0);
        QCOMPARE(shown(1, "txtType").toString(), QStringLiteral("вычисляется"));
        QCOMPARE(shown(1, "txtFullName").toString(), QStringLiteral("Расходы (без статьи)"));
        QCOMPARE(shown(2, "txtType").toString(), QStringLiteral("[-]500 (RUR)"));
        QCOMPARE(shown(2, "ispolnMinusPercent").toDouble(), 80.0);
        QCOMPARE(shown(4, "txtType").toString(), QStringLiteral("[-]25% в группе"));
        QCOMPARE(shown(4, "ispolnMinus").toDouble(), 37.5); // |25 % of 650 - 200|
        QCOMPARE(shown(4, "ispolnMinusPercent").toDouble(), 123.0);
        QCOMPARE(shown(5, "ispolnMinusPercent").toDouble(), 67.0);
        QCOMPARE(shown(6, "ispolnPlus").toDouble(), 1000.0);
        QCOMPARE(shown(6, "ispolnPlusPercent").toDouble(), 83.0);
        QCOMPARE(shown(6, "Itog").toDouble(), 1000.0);
        QCOMPARE(shown(6, "txtFullName").toString(), QStringLiteral("Зарплата"));
        QCOMPARE(shown(7, "txtFullName").toString(), QStringLiteral("Еда"));
        QCOMPARE(shown(1, "PlanPlus"), QVariant()); // a plan of 0 shows empty

        // The labels over the remaining amounts.
        QCOMPARE(budgetrules::ExpenseLabel(600, 650).text, QStringLiteral("ПереРасход"));
        QCOMPARE(budgetrules::IncomeLabel(6000, 5000).text, QStringLiteral("Доход"));
    }

    void aSecondRunGivesTheSameFigures()
    {
        run(input());
        QStringList first;
        for (const char *field :
             {"B_fact_ValueMinus", "B_PlanMinus", "B_GroupPlanMinus", "B_fact_PercentMinus"})
            first << stored(field);
        run(input());
        run(input());
        QStringList third;
        for (const char *field :
             {"B_fact_ValueMinus", "B_PlanMinus", "B_GroupPlanMinus", "B_fact_PercentMinus"})
            third << stored(field);
        QCOMPARE(third, first);
    }

    void switches_data()
    {
        QTest::addColumn<bool>("transfers");
        QTest::addColumn<bool>("planned");
        QTest::addColumn<QStringList>("facts");
        QTest::addColumn<QString>("percent");
        QTest::newRow("no transfers")
            << false << false << QStringList({"600", "400", "-", "200", "200", "-", "600"})
            << QStringLiteral("33.33333333");
        QTest::newRow("with planned")
            << true << true << QStringList({"800", "400", "200", "200", "200", "-", "600"})
            << QStringLiteral("25");
        QTest::newRow("planned, no transfers")
            << false << true << QStringList({"750", "400", "150", "200", "200", "-", "600"})
            << QStringLiteral("26.66666667");
    }

    void switches()
    {
        QFETCH(bool, transfers);
        QFETCH(bool, planned);
        run(input(transfers, planned));
        QTEST(stored("B_fact_ValueMinus"), "facts");
        QTEST(stored("B_fact_PercentMinus").value(3), "percent");
    }

    void anotherCurrencyAtRateTwo()
    {
        folder.dm->database().exec(
            QStringLiteral("UPDATE \"Budget\" SET \"Budget_Tag04\" = 2 WHERE \"Budget_id\" = 1"));
        const double rate = folder.dm->GetRateOnDate(2, QDate(2024, 3, 31));
        QCOMPARE(rate, 2.0);
        run(input(true, false, rate));
        QCOMPARE(stored("B_fact_ValueMinus"), QStringList({"325", "200", "25", "100", "100", "-", "300"}));
        QCOMPARE(stored("B_fact_ValuePlus").value(5), QStringLiteral("2500"));
        QCOMPARE(stored("B_fact_PercentMinus").value(3), QStringLiteral("30.76923077"));
        folder.dm->tblBudget->refresh();
        QCOMPARE(shown(2, "txtType").toString(), QStringLiteral("[-]500 (USD)"));
    }

    void resetEmptiesTheFactsOnly()
    {
        run(input());
        budgetcalc::ResetFacts(folder.dm->database(), 1);
        QCOMPARE(stored("B_fact_ValueMinus"), QStringList({"-", "-", "-", "-", "-", "-", "-"}));
        QCOMPARE(stored("B_fact_PercentMinus"), QStringList({"-", "-", "-", "-", "-", "-", "-"}));
        QCOMPARE(stored("B_PlanMinus").value(1), QStringLiteral("500"));
    }

    void theJournalFilterNarrowsTheFacts()
    {
        // Only account 2's operations: none of the fixture's.
        budgetcalc::RunInput in = input();
        in.filterCondition = QStringLiteral("\"Nopm\".\"Schet\" IN (2)");
        run(in);
        QCOMPARE(stored("B_fact_ValueMinus"), QStringList({"-", "-", "-", "-", "-", "-", "-"}));
    }
};

LEDGORA_TEST(TestBudjetCalc)
#include "tst_budjetcalc.moc"
