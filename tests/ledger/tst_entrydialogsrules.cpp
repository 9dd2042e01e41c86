// Rules of the entry dialogs: the receipt line's price, quantity and total,
// the cash counter's exact kopeck sums and verdict, the typical comments'
// kinds and search.
#include "EntryDialogRules.h"
#include "TestRegistry.h"

#include <QtTest>

// Checks the functions of the entry namespace directly, with no window or database. Each slot
// ending in _data fills a table of named columns, and Qt Test then runs the slot of the same name
// once per row, which fetches those columns and compares results. The cash rows go through two
// steps: counts are summed into whole kopecks, then that sum is judged against the required amount
// converted to kopecks. The comment rows chain two calls in the same way, from page number to kind
// and from kind to whether a stored row is listed.
class TestEntryDialogsRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The C locale writes a decimal point, so the comma in expected texts such as "1,5" cannot
    // come from the default locale, whatever machine runs the tests.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    // The default locale is shared by the whole process, so it must not stay at C for code that
    // runs after this class.
    void cleanupTestCase() { QLocale::setDefault(QLocale::system()); }

    void lineRecompute_data()
    {
        QTest::addColumn<QString>("edit"); // which edit was typed into
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("other"); // the quantity (price, total) or the price (quantity)
        QTest::addColumn<bool>("changes");
        QTest::addColumn<double>("result");
        QTest::newRow("price 3.50 x 4") << "price"
                                        << "3.50" << 4.0 << true << 14.0;
        QTest::newRow("price with a blank") << "price"
                                            << "1 250" << 1.0 << true << 1250.0;
        QTest::newRow("price with a comma") << "price"
                                            << "2,5" << 2.0 << true << 5.0;
        // No value comes back here, so the 0.0 in the last column is only a filler and is not
        // compared.
        QTest::newRow("price not a number") << "price"
                                            << "12a" << 2.0 << false << 0.0;
        // An emptied price is nought, as in every number box.
        QTest::newRow("price empty") << "price"
                                     << "  " << 2.0 << true << 0.0;
        QTest::newRow("quantity 4 at 3.50") << "quantity"
                                            << "4" << 3.5 << true << 14.0;
        QTest::newRow("quantity 0") << "quantity"
                                    << "0" << 3.5 << true << 0.0;
        // 10 / 3 is cut to three decimals. Multiplying back gives 3 x 3.333 = 9.999, so the price
        // does not restore the total exactly.
        QTest::newRow("total 10 over 3") << "total"
                                         << "10" << 3.0 << true << 3.333;
        // A zero quantity would mean dividing by zero. The answer is a price of 0, which still
        // counts as a change, unlike unreadable text.
        QTest::newRow("total with quantity 0") << "total"
                                               << "10" << 0.0 << true << 0.0;
        QTest::newRow("total not a number") << "total"
                                            << "x" << 3.0 << false << 0.0;
    }
    void lineRecompute()
    {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        QFETCH(double, other);
        QFETCH(bool, changes);
        QFETCH(double, result);
        std::optional<double> value;
        if (edit == QLatin1String("price"))
            value = entry::totalForPrice(text, other);
        else if (edit == QLatin1String("quantity"))
            value = entry::totalForQuantity(text, other);
        else
            value = entry::priceForTotal(text, other);
        // Presence is compared first: QCOMPARE leaves the slot on a mismatch, so the optional is
        // never dereferenced while empty.
        QCOMPARE(value.has_value(), changes);
        if (changes)
            QCOMPARE(*value, result);
    }

    void cashCounter_data()
    {
        QTest::addColumn<QList<int>>("counts"); // 5000 1000 500 100 50 10 5 2 1 | .50 .10 .05 .01
        QTest::addColumn<double>("required");
        QTest::addColumn<qint64>("paid");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("difference");
        const int change = entry::CashVerdict::Change, toPay = entry::CashVerdict::ToPay,
                  agree = entry::CashVerdict::Agree;
        // 2 x 100000 + 3 x 50 = 200150 kopecks, which is 150 over the required 200000. The text
        // drops the trailing zero: "1,5", not "1,50".
        QTest::newRow("2000 + 1.50 against 2000") << QList<int>{0, 2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0}
                                                  << 2000.0 << qint64(200150) << change << "Сдача:"
                                                  << "1,5";
        QTest::newRow("2000 + 1.50 against 2500") << QList<int>{0, 2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0}
                                                  << 2500.0 << qint64(200150) << toPay << "Доплатить:"
                                                  << "498,5";
        QTest::newRow("three 10-kopeck coins against 0.30")
            << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0} << 0.3 << qint64(30) << agree << ""
            << "";
        // In binary doubles 0.1 + 0.2 is slightly more than 0.3. Converted to kopecks both are 30,
        // so no false difference appears.
        QTest::newRow("0.1 + 0.2 typed against three coins")
            << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0} << (0.1 + 0.2) << qint64(30) << agree << ""
            << "";
        // The notes and rouble coins add up to 6668 and the small coins to 0.66, so a wrong value
        // for a single denomination would break the sum.
        QTest::newRow("every denomination once")
            << QList<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1} << 6668.66 << qint64(666866) << agree << ""
            << "";
        QTest::newRow("one kopeck short") << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0} << 1.01
                                          << qint64(100) << toPay << "Доплатить:"
                                          << "0,01";
        // Counted as it stands, -5 notes of 100 would take 500 roubles off. Taken as none, they
        // leave the single rouble, 100 kopecks.
        QTest::newRow("negative counts count as none")
            << QList<int>{0, 0, 0, -5, 0, 0, 0, 0, 1, 0, 0, 0, 0} << 0.0 << qint64(100) << change << "Сдача:"
            << "1";
    }
    void cashCounter()
    {
        QFETCH(QList<int>, counts);
        QFETCH(double, required);
        QFETCH(qint64, paid);
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, difference);
        // The loop below reads indexes 0 to 12, so each data row has to supply all 13 counts.
        std::array<int, 13> array{};
        for (int i = 0; i < 13; ++i)
            array[size_t(i)] = counts[i];
        QCOMPARE(entry::countedKopecks(array), paid);
        const entry::CashVerdict verdict = entry::cashVerdict(entry::toKopecks(required), paid);
        QCOMPARE(int(verdict.kind), kind);
        QCOMPARE(verdict.title, title);
        QCOMPARE(verdict.differenceText, difference);
    }

    void countersNeverGoBelowZero()
    {
        QCOMPARE(entry::stepCounter(0, -1), 0);
        QCOMPARE(entry::stepCounter(0, 1), 1);
        QCOMPARE(entry::stepCounter(3, -1), 2);
    }

    void commentKindsAndSearch_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("rowKind");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("listed");
        QTest::newRow("transfers page, transfer") << 1 << 2 << ""
                                                  << "Зарплата" << true;
        QTest::newRow("transfers page, payment") << 1 << 1 << ""
                                                 << "Зарплата" << false;
        QTest::newRow("all page, posting") << 3 << 3 << ""
                                           << "Проводка" << true;
        QTest::newRow("lower case finds upper case") << 0 << 1 << "обед"
                                                     << "ОБЕД в кафе" << true;
        // Ё lies outside the contiguous А-Я range in Unicode, so case folding by a letter range
        // would miss it.
        QTest::newRow("ё in the text") << 3 << 1 << "ЁЛКА"
                                       << "ёлка" << true;
        QTest::newRow("no match") << 3 << 1 << "такси"
                                  << "Обед" << false;
    }
    void commentKindsAndSearch()
    {
        QFETCH(int, page);
        QFETCH(int, rowKind);
        QFETCH(QString, search);
        QFETCH(QString, text);
        QFETCH(bool, listed);
        QCOMPARE(entry::commentListed(entry::commentKindOfPage(page), rowKind, search, text), listed);
    }

    void newCommentsTakeThePageKind()
    {
        QCOMPARE(entry::newCommentKind(entry::commentKindOfPage(0)), 1);
        QCOMPARE(entry::newCommentKind(entry::commentKindOfPage(1)), 2);
        QCOMPARE(entry::newCommentKind(entry::commentKindOfPage(2)), 3);
        // The page of all comments has no kind that a row could store, so a comment added there
        // falls back to kind 1.
        QCOMPARE(entry::newCommentKind(entry::commentKindOfPage(3)), 1); // "Все"
        QCOMPARE(entry::pageOfCommentKind(2), 1);
        QVERIFY(!entry::canSaveAsTypical(QString()));
        QVERIFY(!entry::canSaveAsTypical(QStringLiteral(" ")));
        QVERIFY(entry::canSaveAsTypical(QStringLiteral("Обед")));
    }
};

// The class with Q_OBJECT is declared in a source file, so the .moc include below has to follow it
// to supply its meta-object code.
LEDGORA_TEST(TestEntryDialogsRules)
#include "tst_entrydialogsrules.moc"
