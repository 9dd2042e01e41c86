/*
 * Checks the date rules behind the main window as plain functions: period choices, the opening
 * period, the caption, quick day counts, linked date edits, the SQL period filter and tab order.
 * Most cases are tables: a slot ending in _data fills the rows, and QtTest runs the slot of the
 * same name once per row, fetching columns by name. The current date is passed in as an argument,
 * so results do not depend on the day the tests run. The cases share no state and can run in any
 * order.
 */
#include "MainPeriodRules.h"
#include "TestRegistry.h"

#include <QtTest>

using mainrules::MainTab;
using MainPeriodItem = mainrules::PeriodItem;

// Test columns travel through QVariant, so both types are declared as metatypes, outside any
// namespace and before the first addColumn that uses them.
Q_DECLARE_METATYPE(MainPeriodItem)
Q_DECLARE_METATYPE(MainTab)

class TestMainPeriodRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Values in a row are matched to columns by position, so the order of the addColumn calls must
    // stay the order of the << values.
    void periodChoices_data()
    {
        QTest::addColumn<MainPeriodItem>("item");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("currentStart");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QString>("text");
        // The value for rows that must ignore the current start. It lies in 2021, so a rule that
        // took its year or month from it would miss the expected dates.
        const QDate any(2021, 7, 7);
        // Weeks start on Monday: 10 March 2024 is a Sunday, so the week reaches back six days to 4
        // March. The end is today.
        QTest::newRow("week from a Sunday")
            << MainPeriodItem{MainPeriodItem::ThisWeek, 0} << QDate(2024, 3, 10) << any << QDate(2024, 3, 4)
            << QDate(2024, 3, 10) << ", Выборка с начала этой недели";
        QTest::newRow("week from a Monday")
            << MainPeriodItem{MainPeriodItem::ThisWeek, 0} << QDate(2024, 3, 4) << any << QDate(2024, 3, 4)
            << QDate(2024, 3, 4) << ", Выборка с начала этой недели";
        // 2 January 2025 is a Thursday, and its Monday still belongs to the old year: 30 December
        // 2024.
        QTest::newRow("week across the new year")
            << MainPeriodItem{MainPeriodItem::ThisWeek, 0} << QDate(2025, 1, 2) << any << QDate(2024, 12, 30)
            << QDate(2025, 1, 2) << ", Выборка с начала этой недели";
        QTest::newRow("year to date on 29 February")
            << MainPeriodItem{MainPeriodItem::YearToDate, 0} << QDate(2024, 2, 29) << any << QDate(2024, 1, 1)
            << QDate(2024, 2, 29) << ", Выборка с начала этого года";
        QTest::newRow("this month") << MainPeriodItem{MainPeriodItem::ThisMonth, 0} << QDate(2024, 2, 29)
                                    << any << QDate(2024, 2, 1) << QDate(2024, 2, 29)
                                    << ", Выборка с начала этого месяца";
        // A "this quarter" period stops at today: May falls in April to June, so it runs from 1
        // April to 15 May and not to 30 June.
        QTest::newRow("this quarter, May")
            << MainPeriodItem{MainPeriodItem::ThisQuarter, 0} << QDate(2024, 5, 15) << any
            << QDate(2024, 4, 1) << QDate(2024, 5, 15) << ", Выборка за II квартал этого года";
        QTest::newRow("this quarter, 31 December")
            << MainPeriodItem{MainPeriodItem::ThisQuarter, 0} << QDate(2024, 12, 31) << any
            << QDate(2024, 10, 1) << QDate(2024, 12, 31) << ", Выборка за IV квартал этого года";
        QTest::newRow("this quarter, 1 January")
            << MainPeriodItem{MainPeriodItem::ThisQuarter, 0} << QDate(2025, 1, 1) << any << QDate(2025, 1, 1)
            << QDate(2025, 1, 1) << ", Выборка за I квартал этого года";
        // Last year is a whole year and does not end today. On 1 January 2024 it already means all
        // of 2023.
        QTest::newRow("last year on 1 January")
            << MainPeriodItem{MainPeriodItem::LastYear, 0} << QDate(2024, 1, 1) << any << QDate(2023, 1, 1)
            << QDate(2023, 12, 31) << ", Выборка за прошлый год";
        // Numbered months and quarters take their year from the current start, not from today.
        // Here today is in 2025, but the start is in 2024, so February has 29 days.
        QTest::newRow("February of a leap start year")
            << MainPeriodItem{MainPeriodItem::Month, 2} << QDate(2025, 8, 1) << QDate(2024, 6, 10)
            << QDate(2024, 2, 1) << QDate(2024, 2, 29) << ", Выборка за февраль 2024г.";
        QTest::newRow("February of a common year")
            << MainPeriodItem{MainPeriodItem::Month, 2} << QDate(2024, 8, 1) << QDate(2023, 6, 10)
            << QDate(2023, 2, 1) << QDate(2023, 2, 28) << ", Выборка за февраль 2023г.";
        // 1900 divides by 100 but not by 400, so its February ends on the 28th.
        QTest::newRow("February 1900 (not leap)")
            << MainPeriodItem{MainPeriodItem::Month, 2} << QDate(2024, 8, 1) << QDate(1900, 1, 1)
            << QDate(1900, 2, 1) << QDate(1900, 2, 28) << ", Выборка за февраль 1900г.";
        // Month 12 has no following month in the same year, so an end worked out from the next
        // month has to cross into January 2024 and step back to 31 December 2023.
        QTest::newRow("December") << MainPeriodItem{MainPeriodItem::Month, 12} << QDate(2024, 8, 1)
                                  << QDate(2023, 12, 20) << QDate(2023, 12, 1) << QDate(2023, 12, 31)
                                  << ", Выборка за декабрь 2023г.";
        QTest::newRow("April") << MainPeriodItem{MainPeriodItem::Month, 4} << QDate(2024, 8, 1)
                               << QDate(2024, 1, 20) << QDate(2024, 4, 1) << QDate(2024, 4, 30)
                               << ", Выборка за апрель 2024г.";
        QTest::newRow("quarter I of a leap year")
            << MainPeriodItem{MainPeriodItem::Quarter, 1} << QDate(2025, 8, 1) << QDate(2024, 5, 5)
            << QDate(2024, 1, 1) << QDate(2024, 3, 31) << ", Выборка за I квартал 2024г.";
        QTest::newRow("quarter III") << MainPeriodItem{MainPeriodItem::Quarter, 3} << QDate(2025, 8, 1)
                                     << QDate(2024, 5, 5) << QDate(2024, 7, 1) << QDate(2024, 9, 30)
                                     << ", Выборка за III квартал 2024г.";
        QTest::newRow("quarter IV") << MainPeriodItem{MainPeriodItem::Quarter, 4} << QDate(2025, 8, 1)
                                    << QDate(2024, 5, 5) << QDate(2024, 10, 1) << QDate(2024, 12, 31)
                                    << ", Выборка за IV квартал 2024г.";
        // A default item changes nothing: the start stays the current start, the end stays the
        // current end, and the text is empty.
        QTest::newRow("no item keeps the dates") << MainPeriodItem{} << QDate(2025, 8, 1) << QDate(2024, 5, 5)
                                                 << QDate(2024, 5, 5) << QDate(2024, 6, 6) << QString();
    }
    void periodChoices()
    {
        QFETCH(MainPeriodItem, item);
        QFETCH(QDate, today);
        QFETCH(QDate, currentStart);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QString, text);
        // The last argument is the current end. Only the row without an item returns it; the other
        // rows expect different ends, so a rule that wrongly kept it would show.
        const mainrules::Period p = mainrules::periodFor(item, today, currentStart, QDate(2024, 6, 6));
        QCOMPARE(p.start, start);
        QCOMPARE(p.end, end);
        QCOMPARE(p.text, text);
    }

    // p3 picks the start of the period and p1 is the number of days added to today for its end. In
    // these rows 0, 1 and 6 give the month, 2 the week, 3 the quarter, 4 the year and 5 today
    // alone.
    void initialPeriod_data()
    {
        QTest::addColumn<int>("p3");
        QTest::addColumn<int>("p1");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QString>("text");
        const QDate today(2024, 5, 15); // a Wednesday
        QTest::newRow("today only, end +3") << 5 << 3 << today << today.addDays(3) << QString();
        QTest::newRow("0 is this month")
            << 0 << 0 << QDate(2024, 5, 1) << today << ", Выборка с начала этого месяца";
        QTest::newRow("6 is this month")
            << 6 << 0 << QDate(2024, 5, 1) << today << ", Выборка с начала этого месяца";
        // 15 May 2024 is a Wednesday, so its week began on Monday 13 May.
        QTest::newRow("week") << 2 << 0 << QDate(2024, 5, 13) << today << ", Выборка с начала этой недели";
        QTest::newRow("quarter") << 3 << 0 << QDate(2024, 4, 1) << today
                                 << ", Выборка за II квартал этого года";
        QTest::newRow("year") << 4 << 1 << QDate(2024, 1, 1) << today.addDays(1)
                              << ", Выборка с начала этого года";
        // 15 May minus 40 days is 5 April, which lies before the start of 1 May, so the end is
        // raised to the start.
        QTest::newRow("end never before start")
            << 1 << -40 << QDate(2024, 5, 1) << QDate(2024, 5, 1) << ", Выборка с начала этого месяца";
    }
    void initialPeriod()
    {
        QFETCH(int, p3);
        QFETCH(int, p1);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QString, text);
        // This date must equal today in the data slot, because the expected ends there are counted
        // from it.
        const mainrules::Period p = mainrules::initialPeriod(p3, p1, QDate(2024, 5, 15));
        QCOMPARE(p.start, start);
        QCOMPARE(p.end, end);
        QCOMPARE(p.text, text);
    }

    void caption()
    {
        // The period text brings its own leading comma and space, so an empty one simply drops out
        // of the caption. The last argument selects the program name at the front.
        QCOMPARE(mainrules::windowCaption(QStringLiteral("Ивановы"), QDate(2024, 3, 5),
                                          QStringLiteral(", Выборка за март 2024г."),
                                          QStringLiteral("/data/one"), false),
                 QStringLiteral(
                     "Ledgora >> Ивановы, сегодня 5 марта 2024г., Выборка за март 2024г., [/data/one]"));
        QCOMPARE(mainrules::windowCaption(QStringLiteral("Ивановы"), QDate(2024, 3, 5), QString(),
                                          QStringLiteral("/d"), true),
                 QStringLiteral("Ледгора Орви >> Ивановы, сегодня 5 марта 2024г., [/d]"));
        // A book without a family name leaves no stray comma behind.
        QCOMPARE(
            mainrules::windowCaption(QString(), QDate(2024, 3, 5), QString(), QStringLiteral("/d"), false),
            QStringLiteral("Ledgora >> сегодня 5 марта 2024г., [/d]"));
    }

    void quickDaysAndDateEdits()
    {
        const QStringList items = mainrules::quickDaysItems();
        // One blank item plus 0 to 100 days makes 102, so an item's index is its day count plus
        // one.
        QCOMPARE(items.size(), 102);
        QCOMPARE(items.at(0), QStringLiteral(" "));
        QCOMPARE(items.at(1), QStringLiteral("0 дн."));
        QCOMPARE(items.at(101), QStringLiteral("100 дн."));
        const QDate end(2024, 3, 1);
        // An argument of n goes back n - 1 days, which fits the list indexes: 1 stands at "0 дн."
        // and gives the end itself, while 8 gives seven days earlier, 23 February in a leap year.
        QCOMPARE(mainrules::quickDaysStart(end, 1), end);
        QCOMPARE(mainrules::quickDaysStart(end, 8), QDate(2024, 2, 23));
        QDate start(2024, 3, 10), last(2024, 3, 5);
        // Both dates are passed by reference and the edited one wins: a start moved past the end
        // pulls the end up to it. The pair is then set again, because this call has changed it.
        mainrules::startChanged(start, last);
        QCOMPARE(last, QDate(2024, 3, 10));
        start = QDate(2024, 3, 10);
        last = QDate(2024, 3, 5);
        mainrules::endChanged(start, last);
        QCOMPARE(start, QDate(2024, 3, 5));
        // Day numbers are a plain count of days, and this value puts day 0 at 30 December 1899.
        // The two functions must stay inverses.
        QCOMPARE(mainrules::dayNumber(QDate(2024, 1, 1)), 45292);
        QCOMPARE(mainrules::fromDayNumber(45292), QDate(2024, 1, 1));
    }

    // The end is bound as midnight after the last day and compared with <. For 31 December 2024
    // that is 1 January 2025 00:00, so entries made late on the last day still match.
    void periodConditionBindsHalfOpenDays()
    {
        const mainrules::SqlFilter both =
            mainrules::periodCondition(QDate(2024, 3, 1), QDate(2024, 12, 31), true, true);
        QCOMPARE(both.text, QStringLiteral("(\"DATE_M\" >= :PeriodStart AND \"DATE_M\" < :PeriodEnd)"));
        QCOMPARE(both.params.value(QStringLiteral("PeriodStart")).toDateTime(),
                 QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
        QCOMPARE(both.params.value(QStringLiteral("PeriodEnd")).toDateTime(),
                 QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
        // With both limits off, the text is still a complete condition, with nothing to bind. It
        // keeps rows that have a date.
        const mainrules::SqlFilter neither =
            mainrules::periodCondition(QDate(2024, 3, 1), QDate(2024, 3, 2), false, false);
        QCOMPARE(neither.text, QStringLiteral("(\"DATE_M\" IS NOT NULL)"));
        QVERIFY(neither.params.isEmpty());
        // A limit that is off binds no parameter, so the parameters always match the placeholders
        // in the text.
        QCOMPARE(mainrules::periodCondition(QDate(2024, 3, 1), QDate(2024, 3, 2), false, true).params.size(),
                 1);
    }

    void tabNavigation_data()
    {
        QTest::addColumn<MainTab>("from");
        QTest::addColumn<bool>("postings");
        QTest::addColumn<MainTab>("next");
        QTest::addColumn<MainTab>("previous");
        QTest::newRow("income") << MainTab::Income << true << MainTab::Expense << MainTab::Budget;
        QTest::newRow("summary, postings shown")
            << MainTab::Summary << true << MainTab::Postings << MainTab::Planning;
        // With postings hidden, the step forward from Summary passes both Postings and Projects
        // and lands on Charts.
        QTest::newRow("summary, postings hidden")
            << MainTab::Summary << false << MainTab::Charts << MainTab::Planning;
        QTest::newRow("projects, postings hidden")
            << MainTab::Projects << false << MainTab::Charts << MainTab::Summary;
        QTest::newRow("projects, postings shown")
            << MainTab::Projects << true << MainTab::Charts << MainTab::Postings;
        // The order is a ring: Budget leads on to Income, and the first row shows Income leading
        // back to Budget.
        QTest::newRow("budget wraps") << MainTab::Budget << true << MainTab::Income << MainTab::Charts;
        // Internet and Property are outside the ring, so both directions return the tab itself.
        QTest::newRow("hidden tab stays")
            << MainTab::Internet << true << MainTab::Internet << MainTab::Internet;
        QTest::newRow("property stays")
            << MainTab::Property << false << MainTab::Property << MainTab::Property;
    }
    void tabNavigation()
    {
        QFETCH(MainTab, from);
        QFETCH(bool, postings);
        QFETCH(MainTab, next);
        QFETCH(MainTab, previous);
        QCOMPARE(mainrules::nextTab(from, postings), next);
        QCOMPARE(mainrules::previousTab(from, postings), previous);
    }
};

// A Q_OBJECT class defined in a .cpp needs its moc output included below the class, or its
// meta-object is missing at link time.
LEDGORA_TEST(TestMainPeriodRules)
#include "tst_mainperiodrules.moc"
