#include "ChartPaymentRules.h"
#include "SQLModule.h"
#include "TestRegistry.h"
#include "helper_mainfixture.h"

#include <QtTest>

using namespace charts;

namespace {

QDateTime at(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(10, 0));
}

} // namespace

// Expense folder 3 holds folder 50 with articles 51 and 52; article 53 sits
// directly in folder 3. Receipt lines of 52: 30 inside an operation on 51
// in March, 50 inside one on 51 in February, 10 inside its own in January.
class TestChartPaymentRules : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<MainFixture> f;
    std::unique_ptr<TSQLM> sqlm;

    PaymentOptions options(bool nested) const
    {
        PaymentOptions o;
        o.articleId = 3;
        o.nested = nested;
        o.ranges = {{QDate(2024, 1, 1), QDate(2024, 3, 31)}};
        return o;
    }
    static double valueOf(const std::vector<Slice> &slices, int id)
    {
        for (const Slice &s : slices)
            if (s.articleId == id)
                return s.value;
        return -1;
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<MainFixture>();
        sqlm = std::make_unique<TSQLM>(&f->database());
        f->addArticle(50, true, 3);
        f->addArticle(51, false, 50);
        f->addArticle(52, false, 50);
        f->addArticle(53, false, 3);
        const qint64 own = f->addOperation(1, 0, 100, 1, at(2024, 1, 10), 0, 52);
        const qint64 march = f->addOperation(1, 0, 200, 1, at(2024, 3, 10), 0, 51);
        const qint64 february = f->addOperation(1, 0, 80, 1, at(2024, 2, 10), 0, 51);
        f->addOperation(1, 0, 40, 1, at(2024, 2, 12), 0, 53);
        f->addOperation(1, 25, 25, 1, at(2024, 2, 13), 0, 53); // nets to nothing
        f->exec(QStringLiteral(
                    "INSERT INTO \"Split\" (\"Id_NOP_M\", \"Id_NOP\", \"Descript\", \"Pay\", \"CountPay\") "
                    "VALUES (?, 52, 'a', 10, 3), (?, 52, 'b', 25, 2), (?, 52, 'c', 5, 2)"),
                {march, february, own});
    }
    void cleanup()
    {
        sqlm.reset();
        f.reset();
    }

    void nestedAndNot()
    {
        // Nested: every article alone; the sub-folder 50 has no slice.
        PaymentAnalysis a = AnalysePayments(*sqlm, f->database(), options(true));
        QCOMPARE(a.pay.size(), size_t(3));
        QCOMPARE(valueOf(a.pay, 51), 280.0);
        QCOMPARE(valueOf(a.pay, 52), 100.0);
        QCOMPARE(valueOf(a.pay, 53), 40.0);
        QCOMPARE(valueOf(a.lines, 52), 90.0);
        QCOMPARE(a.lines[0].count, 7.0);
        // Not nested: the direct children with their subtrees.
        a = AnalysePayments(*sqlm, f->database(), options(false));
        QCOMPARE(a.pay.size(), size_t(2));
        QCOMPARE(valueOf(a.pay, 50), 380.0);
        QCOMPARE(valueOf(a.pay, 53), 40.0);
    }

    void donutOverNamedPeriods()
    {
        // Two named periods, January and March: each takes the foreign
        // receipt lines of its own days only (February's 50 stays out).
        PaymentOptions o = options(true);
        o.ranges = {{QDate(2024, 1, 1), QDate(2024, 1, 31)}, {QDate(2024, 3, 1), QDate(2024, 3, 31)}};
        PaymentAnalysis a = AnalysePayments(*sqlm, f->database(), o);
        // Own 100 and March's line inside 51's operation; the line inside
        // its own operation is already in the 100.
        QCOMPARE(valueOf(a.complete, 52), 130.0);
        QCOMPARE(valueOf(a.complete, 51), 200.0);
        // Counting every line of the article on top.
        o.fullSplit = true;
        a = AnalysePayments(*sqlm, f->database(), o);
        QCOMPARE(valueOf(a.complete, 52), 140.0);
    }

    void cyclicTreeEnds()
    {
        // 50 under 51 under 50: the walk visits each once.
        f->exec(QStringLiteral("UPDATE \"NOp\" SET \"ID_PARENT\" = 51 WHERE \"ID_NOP\" = 50"));
        f->exec(QStringLiteral("UPDATE \"NOp\" SET \"ISFOLDER\" = 'F' WHERE \"ID_NOP\" = 51"));
        PaymentOptions o = options(true);
        o.articleId = 50;
        const PaymentAnalysis a = AnalysePayments(*sqlm, f->database(), o);
        QCOMPARE(valueOf(a.pay, 52), 100.0);
    }

    void smallSlicesFold()
    {
        const std::vector<Slice> slices{{1, "a", 1000, 0}, {2, "b", 5, 0}, {3, "c", 4, 0}, {4, "d", 300, 0}};
        const std::vector<Slice> folded = FoldSmallSlices(slices);
        QCOMPARE(folded.size(), size_t(3));
        QCOMPARE(folded.back().name, QStringLiteral("Другие"));
        QCOMPARE(folded.back().value, 9.0);
        // One small slice alone stays itself.
        QCOMPARE(FoldSmallSlices({{1, "a", 1000, 0}, {2, "b", 5, 0}}).size(), size_t(2));
    }
};

LEDGORA_TEST(TestChartPaymentRules)
#include "tst_chartpaymentrules.moc"
