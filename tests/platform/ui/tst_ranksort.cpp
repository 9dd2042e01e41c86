// Rows put in order by a number each come out as a stable sort by the
// numbers puts them, whatever their spread: few or many cents, cents beyond
// the short keys' range, fractions, huge and tiny numbers, -0, and rows
// without a number (NaN or -inf), up and down.
#include "RankSort.h"
#include "TestRegistry.h"

#include <QtTest>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

class TestRankSort : public QObject {
    Q_OBJECT

    static double numberOf(const QString &spread, std::mt19937_64 &random)
    {
        const auto between = [&random](qint64 low, qint64 high) {
            return std::uniform_int_distribution<qint64>(low, high)(random);
        };
        if (between(0, 40) == 0) // a row without a number
            return between(0, 1) ? std::numeric_limits<double>::quiet_NaN()
                                 : -std::numeric_limits<double>::infinity();
        if (spread == QLatin1String("few cents"))
            return double(between(0, 300)) / 100.0;
        if (spread == QLatin1String("cents"))
            return double(between(-(qint64(1) << 20), qint64(1) << 20)) / 100.0;
        if (spread == QLatin1String("wide cents"))
            return double(between(-(qint64(1) << 29), qint64(1) << 29)) / 100.0;
        if (spread == QLatin1String("beyond cents"))
            return double(between(-(qint64(1) << 40), qint64(1) << 40)) / 100.0;
        if (spread == QLatin1String("fractions"))
            return std::uniform_real_distribution<double>(-1000.0, 1000.0)(random);
        if (spread == QLatin1String("equal"))
            return 7.5;
        const double any[] = {0.0, -0.0, 1e300, -1e300, 1e-300, -5e-324, 0.1, 12.34, -12.34};
        return any[between(0, 8)];
    }

private Q_SLOTS:
    void sortsAsAStableSortByTheNumbers_data()
    {
        QTest::addColumn<QString>("spread");
        for (const char *spread :
             {"few cents", "cents", "wide cents", "beyond cents", "fractions", "equal", "any"})
            QTest::newRow(spread) << QString::fromLatin1(spread);
    }
    void sortsAsAStableSortByTheNumbers()
    {
        QFETCH(QString, spread);
        std::mt19937_64 random(20261218);
        std::vector<double> rank(20000);
        for (double &number : rank)
            number = numberOf(spread, random);
        // The rows come in an order of their own, which ties keep.
        std::vector<int> rows(rank.size());
        std::iota(rows.begin(), rows.end(), 0);
        std::shuffle(rows.begin(), rows.end(), random);
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            std::vector<int> expected = rows;
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
                const double x = ui::sortedRank(rank[size_t(a)]), y = ui::sortedRank(rank[size_t(b)]);
                return order == Qt::AscendingOrder ? x < y : x > y;
            });
            std::vector<int> sorted = rows;
            qint64 passes = 0;
            std::vector<char> starts;
            ui::stableSortByRank(sorted, rank, order, passes, &starts);
            QVERIFY(sorted == expected);
            QVERIFY(passes <= 8);
            for (size_t at = 0; at < starts.size(); ++at) {
                const bool start = at == 0 || ui::sortedRank(rank[size_t(sorted[at])]) !=
                                                  ui::sortedRank(rank[size_t(sorted[at - 1])]);
                QCOMPARE(bool(starts[at]), start);
            }
        }
    }
};

LEDGORA_TEST(TestRankSort)
#include "tst_ranksort.moc"
