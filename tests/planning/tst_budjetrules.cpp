#include "TestRegistry.h"
#include "uBudjetRules.h"

#include <QLocale>
#include <QtTest>

using namespace budgetrules;

// The budget rules without a data folder: periods, texts, checks before a
// save, the shown figures of a position, the period menu and the placing of
// pasted copies.
class TestBudjetRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void periodOfEachType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        const QDate wednesday(2024, 3, 20);
        QTest::newRow("year") << 0 << wednesday << QDate(2024, 1, 1) << wednesday;
        QTest::newRow("quarter, May") << 1 << QDate(2024, 5, 15) << QDate(2024, 4, 1) << QDate(2024, 5, 15);
        QTest::newRow("quarter, December")
            << 1 << QDate(2024, 12, 31) << QDate(2024, 10, 1) << QDate(2024, 12, 31);
        QTest::newRow("month") << 2 << wednesday << QDate(2024, 3, 1) << wednesday;
        // Eleven calendar days, today included.
        QTest::newRow("decade") << 3 << wednesday << QDate(2024, 3, 10) << wednesday;
        QTest::newRow("week from a Sunday")
            << 4 << QDate(2024, 3, 17) << QDate(2024, 3, 11) << QDate(2024, 3, 17);
        QTest::newRow("week from a Monday")
            << 4 << QDate(2024, 3, 18) << QDate(2024, 3, 18) << QDate(2024, 3, 18);
        QTest::newRow("two weeks") << 5 << wednesday << QDate(2024, 3, 6) << wednesday;
        QTest::newRow("45 days") << 6 << wednesday << QDate(2024, 2, 4) << wednesday;
        QTest::newRow("own period") << 7 << wednesday << QDate(2023, 12, 1) << QDate(2024, 1, 31);
    }

    void periodOfEachType()
    {
        QFETCH(int, type);
        QFETCH(QDate, today);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        const std::optional<Period> period =
            BudgetPeriod(type, today, 45, QDate(2023, 12, 1), QDate(2024, 1, 31));
        QVERIFY(period);
        QCOMPARE(period->first, first);
        QCOMPARE(period->last, last);
        // The whole last day counts: the bound is the next midnight.
        QCOMPARE(period->endExclusive(), last.addDays(1));
    }

    void unknownTypeKeepsTheLastPeriod()
    {
        QVERIFY(!BudgetPeriod(8, QDate(2024, 3, 20), 0, {}, {}));
        QVERIFY(!BudgetPeriod(-1, QDate(2024, 3, 20), 0, {}, {}));
    }

    void periodMenu_data()
    {
        QTest::addColumn<int>("preset");
        QTest::addColumn<int>("number");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        // Today is Sunday 17 March 2024; the budget starts in 2020 (a leap year).
        QTest::newRow("С начала года")
            << int(PeriodPreset::YearToDate) << 0 << QDate(2024, 1, 1) << QDate(2024, 3, 17);
        QTest::newRow("Эта неделя") << int(PeriodPreset::Week) << 0 << QDate(2024, 3, 11)
                                    << QDate(2024, 3, 17);
        QTest::newRow("Этот месяц") << int(PeriodPreset::Month) << 0 << QDate(2024, 3, 1)
                                    << QDate(2024, 3, 17);
        QTest::newRow("Этот квартал")
            << int(PeriodPreset::Quarter) << 0 << QDate(2024, 1, 1) << QDate(2024, 3, 17);
        QTest::newRow("Прошлый год") << int(PeriodPreset::LastYear) << 0 << QDate(2023, 1, 1)
                                     << QDate(2023, 12, 31);
        QTest::newRow("Февраль of a leap year")
            << int(PeriodPreset::MonthOfYear) << 2 << QDate(2020, 2, 1) << QDate(2020, 2, 29);
        QTest::newRow("Декабрь") << int(PeriodPreset::MonthOfYear) << 12 << QDate(2020, 12, 1)
                                 << QDate(2020, 12, 31);
        QTest::newRow("II квартал") << int(PeriodPreset::QuarterOfYear) << 2 << QDate(2020, 4, 1)
                                    << QDate(2020, 6, 30);
        QTest::newRow("IV квартал") << int(PeriodPreset::QuarterOfYear) << 4 << QDate(2020, 10, 1)
                                    << QDate(2020, 12, 31);
    }

    void periodMenu()
    {
        QFETCH(int, preset);
        QFETCH(int, number);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        const Period period =
            PresetPeriod(PeriodPreset(preset), number, QDate(2024, 3, 17), QDate(2020, 5, 10));
        QCOMPARE(period.first, first);
        QCOMPARE(period.last, last);
    }

    void typeItemsAndValues()
    {
        // "Эта неделя" is the fourth item and stores 4; the decade, the fifth, stores 3.
        QCOMPARE(TypeOfItem(3), 4);
        QCOMPARE(TypeOfItem(4), 3);
        for (int item = 0; item < 8; ++item)
            QCOMPARE(ItemOfType(TypeOfItem(item)), item);
    }

    void typeTexts()
    {
        QCOMPARE(BudgetTypeText(1, 2, 0, {}, {}), QStringLiteral("этот месяц"));
        QCOMPARE(BudgetTypeText(1, 6, 45, {}, {}), QStringLiteral("последние 45 дней"));
        QCOMPARE(BudgetTypeText(1, 7, 0, QDate(2024, 3, 1), QDate(2024, 3, 31)),
                 QStringLiteral("с 01.03.2024 по 31.03.2024"));
        QCOMPARE(BudgetTypeText(1, 9, 0, {}, {}), QStringLiteral("???"));
        QCOMPARE(BudgetTypeText(0, 2, 0, {}, {}), QString()); // not saved yet
    }

    void checksBeforeSave()
    {
        QCOMPARE(BudgetSortKey(0, 0), 10);
        QCOMPARE(BudgetSortKey(0, 10), 20);
        QCOMPARE(BudgetSortKey(15, 20), 15);
        QCOMPARE(BudgetCurrencyOnSave(true, 2), std::nullopt);
        QCOMPARE(BudgetCurrencyOnSave(false, 0), std::optional<int>(1));
        QCOMPARE(BudgetCurrencyOnSave(false, 3), std::optional<int>(3));
        QCOMPARE(LimitOnSave(-5.0), std::nullopt);
        QCOMPARE(LimitOnSave(0.0), std::nullopt);
        QCOMPARE(LimitOnSave(std::nullopt), std::nullopt);
        QCOMPARE(LimitOnSave(12.5), std::optional<double>(12.5));
    }

    void positionFigures_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("limitPlus");
        QTest::addColumn<double>("limitMinus");
        QTest::addColumn<double>("factPlus");
        QTest::addColumn<double>("percentPlus");
        QTest::addColumn<double>("planPlus");
        QTest::addColumn<double>("groupPlus");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("remaining");
        QTest::addColumn<double>("fulfilled");
        QTest::newRow("constant, overrun") << 1 << 100.0 << 0.0 << 130.0 << 0.0 << 0.0 << 0.0
                                           << QStringLiteral("[+]100 (RUR)") << 30.0 << 130.0;
        QTest::newRow("constant, nothing yet") << 1 << 100.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0
                                               << QStringLiteral("[+]100 (RUR)") << 100.0 << 0.0;
        QTest::newRow("constant, both limits") << 1 << 500.0 << 20.5 << 0.0 << 0.0 << 0.0 << 0.0
                                               << QStringLiteral("[+]500, [-]20,5 (RUR)") << 500.0 << 0.0;
        // Limits in the program's number form, not "[+]90000".
        QTest::newRow("constant, grouped") << 1 << 90000.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0
                                           << QStringLiteral("[+]90\u00A0000 (RUR)") << 90000.0 << 0.0;
        QTest::newRow("constant, no limits")
            << 1 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << QStringLiteral("?") << 0.0 << 0.0;
        QTest::newRow("percent of the group") << 2 << 25.0 << 0.0 << 600.0 << 30.0 << 0.0 << 2000.0
                                              << QStringLiteral("[+]25% в группе") << 100.0 << 120.0;
        QTest::newRow("computed") << 0 << 0.0 << 0.0 << 650.0 << 0.0 << 600.0 << 0.0
                                  << QStringLiteral("вычисляется") << 50.0 << 108.0;
        QTest::newRow("computed, no plan")
            << 0 << 0.0 << 0.0 << 650.0 << 0.0 << 0.0 << 0.0 << QStringLiteral("вычисляется") << 650.0 << 0.0;
    }

    void positionFigures()
    {
        QFETCH(int, type);
        PositionValues v;
        v.limitType = type;
        v.articleId = 5;
        v.name = v.articleName = QStringLiteral("Зарплата");
        QFETCH(double, limitPlus);
        QFETCH(double, limitMinus);
        QFETCH(double, factPlus);
        QFETCH(double, percentPlus);
        QFETCH(double, planPlus);
        QFETCH(double, groupPlus);
        v.limitPlus = limitPlus;
        v.limitMinus = limitMinus;
        v.factPlus = factPlus;
        v.factPercentPlus = percentPlus;
        v.planPlus = planPlus;
        v.groupPlus = groupPlus;
        const PositionView view = ViewOfPosition(v, QStringLiteral("RUR"));
        QTEST(view.typeText, "text");
        QTEST(view.remainingPlus.value_or(-1), "remaining");
        QTEST(view.fulfilledPlus.value_or(-1), "fulfilled");
        QCOMPARE(view.total,
                 RoundDigitsForTest(view.remainingPlus.value_or(0) - view.remainingMinus.value_or(0)));
        QCOMPARE(view.planPlus.has_value(), planPlus != 0);
    }

    void unknownTypeShowsNoFulfilment()
    {
        PositionValues v;
        v.limitType = 5;
        v.factPlus = 10;
        const PositionView view = ViewOfPosition(v, QStringLiteral("RUR"));
        QCOMPARE(view.typeText, QStringLiteral("?"));
        QVERIFY(!view.remainingPlus && !view.fulfilledPlus && !view.fulfilledMinus);
        QCOMPARE(view.total, 0.0);
    }

    void namesAndPictures()
    {
        PositionValues v;
        v.name = QStringLiteral("Еда");
        v.articleId = 11;
        v.articleName = QStringLiteral("Еда");
        QCOMPARE(ViewOfPosition(v, {}).fullName, QStringLiteral("Еда"));
        QCOMPARE(ViewOfPosition(v, {}).image, 6);
        v.articleName = QStringLiteral("Продукты");
        QCOMPARE(ViewOfPosition(v, {}).fullName, QStringLiteral("Еда (Продукты)"));
        v.articleId = 0;
        v.articleName.clear();
        QCOMPARE(ViewOfPosition(v, {}).fullName, QStringLiteral("Еда (без статьи)"));
        QCOMPARE(ViewOfPosition(v, {}).image, 2);
        v.isFolder = true;
        QCOMPARE(ViewOfPosition(v, {}).image, 0);
        v.articleId = 3;
        QCOMPARE(ViewOfPosition(v, {}).image, 5);
    }

    void balanceLabels()
    {
        QCOMPARE(IncomeLabel(6000, 5000), (BalanceLabel{QStringLiteral("Доход"), false}));
        QCOMPARE(IncomeLabel(6000, 6000.01), (BalanceLabel{QStringLiteral("СверхДоход"), true}));
        QCOMPARE(ExpenseLabel(600, 600), (BalanceLabel{QStringLiteral("Расход"), false}));
        QCOMPARE(ExpenseLabel(600, 650), (BalanceLabel{QStringLiteral("ПереРасход"), true}));
    }

    void groupsSumTheirCountedChildrenAndACycleEnds()
    {
        // 1 (computed) holds 2 (constant 100) and 3 (computed, holding 4 = 40)
        // and 5, not counted; 6 and 7 are each other's parent.
        std::vector<PositionRow> rows = {
            {1, 0, Computed, 0, true, {}, {}, {}, {}},       {2, 1, Constant, 11, true, {}, 100.0, {}, {}},
            {3, 1, Computed, 0, true, {}, {}, 999.0, 999.0}, {4, 3, Constant, 12, true, {}, 40.0, {}, {}},
            {5, 1, Constant, 12, false, {}, 70.0, {}, {}},   {6, 7, Computed, 0, true, {}, {}, {}, {}},
            {7, 6, Computed, 0, true, {}, {}, {}, {}},
        };
        const ArticleFacts facts{{11, {0.0, 80.0}}, {12, {0.0, 25.5}}};
        const std::vector<PositionFigures> out = ComputeFigures(rows, facts);
        QCOMPARE(out[3].factMinus, std::optional<double>(25.5));
        QCOMPARE(out[2].factMinus, std::optional<double>(25.5));
        QCOMPARE(out[2].planMinus, std::optional<double>(40.0)); // the stale 999 is gone
        QCOMPARE(out[0].factMinus, std::optional<double>(105.5));
        QCOMPARE(out[0].planMinus, std::optional<double>(140.0));
        QCOMPARE(out[0].factPlus, std::nullopt); // 0 ends empty
        QCOMPARE(out[0].planPlus, std::optional<double>(0.0));
        QCOMPARE(out[5].factMinus, std::nullopt);
        QCOMPARE(out[6].planMinus, std::nullopt);
    }

    void pasteKeepsTheTree()
    {
        // Group 10 with children 11 and 12, and 21 whose parent 20 was not copied.
        const std::vector<CopiedNode> nodes = {{12, 10, 2}, {21, 20, 5}, {10, 0, 1}, {11, 10, 3}};
        QList<QPair<qint64, qint64>> made; // (copied key, parent of the copy)
        qint64 next = 100;
        PasteCopies(nodes, 7, [&](const CopiedNode &node, qint64 parent) {
            made.append({node.id, parent});
            return next++;
        });
        const QList<QPair<qint64, qint64>> expected = {{10, 7}, {12, 100}, {11, 100}, {21, 7}};
        QCOMPARE(made, expected);
    }

    void overrunSplit()
    {
        // 250 %: the first 40 % of the cell is within the plan.
        QCOMPARE(OverrunSplit(0, 100, 250), 40);
        QCOMPARE(OverrunSplit(10, 110, 250), 50);
        QCOMPARE(OverrunSplit(0, 100, 100), 100);
    }

private:
    static double RoundDigitsForTest(double x) { return std::floor(x * 100 + 0.5) / 100; }
};

LEDGORA_TEST(TestBudjetRules)
#include "tst_budjetrules.moc"
