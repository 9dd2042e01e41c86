// Amounts in words: plurals, genders, the parts' options and the receipt's set-up.
#include "MoneyToStr.h"
#include "TestRegistry.h"

#include <QTest>

// Checks how amounts of money become Russian words. A TMoneyString holds an amount, word lists
// with three plural forms, gender flags and format options; the tests change these through setters
// and compare the resulting text. MoneyToString() takes the amount as an argument, while
// ValueString() words the amount stored by setValueNumber(). The tests build their own objects, so
// no settings pass between them, but within a test earlier setters stay in force for later checks.
class TestMoneyToStr : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaultWording_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("expected");
        // By default a part that is zero is left out, and here both are zero, so no text remains.
        QTest::newRow("0") << 0.0 << "";
        QTest::newRow("1") << 1.0 << "Один рубль";
        QTest::newRow("2") << 2.0 << "Два рубля";
        QTest::newRow("5") << 5.0 << "Пять рублей";
        QTest::newRow("10") << 10.0 << "Десять рублей";
        // The teens take the third plural form whatever their last digit: 11 gives "рублей", while
        // 21 gives "рубль".
        QTest::newRow("11") << 11.0 << "Одиннадцать рублей";
        QTest::newRow("12") << 12.0 << "Двенадцать рублей";
        QTest::newRow("14") << 14.0 << "Четырнадцать рублей";
        QTest::newRow("21") << 21.0 << "Двадцать один рубль";
        QTest::newRow("22") << 22.0 << "Двадцать два рубля";
        QTest::newRow("111") << 111.0 << "Сто одиннадцать рублей";
        // A round thousand ends in no units, so the currency takes the third form. The thousand
        // itself agrees with its own count: одна тысяча, две тысячи, пять тысяч.
        QTest::newRow("1 000") << 1000.0 << "Одна тысяча рублей";
        QTest::newRow("2 000") << 2000.0 << "Две тысячи рублей";
        QTest::newRow("5 000") << 5000.0 << "Пять тысяч рублей";
        QTest::newRow("11 000") << 11000.0 << "Одиннадцать тысяч рублей";
        QTest::newRow("21 000") << 21000.0 << "Двадцать одна тысяча рублей";
        QTest::newRow("1 000 000") << 1000000.0 << "Один миллион рублей";
        QTest::newRow("1 000 001") << 1000001.0 << "Один миллион один рубль";
        // Millions are masculine, thousands feminine, the units follow the rouble.
        QTest::newRow("1 001 001") << 1001001.0 << "Один миллион одна тысяча один рубль";
        QTest::newRow("1 234.05") << 1234.05 << "Одна тысяча двести тридцать четыре рубля пять копеек";
        // Two billion is worded as two thousand millions: the count of millions is itself 2000, so
        // "миллионов" takes the third form.
        QTest::newRow("2 000 000 000") << 2000000000.0 << "Две тысячи миллионов рублей";
        QTest::newRow("1 234 567.89") << 1234567.89
                                      << "Один миллион двести тридцать четыре тысячи пятьсот шестьдесят семь "
                                         "рублей восемьдесят девять копеек";
        QTest::newRow("21.01") << 21.01 << "Двадцать один рубль одна копейка";
        QTest::newRow("0.02") << 0.02 << "Две копейки";
        QTest::newRow("0.05") << 0.05 << "Пять копеек";
        QTest::newRow("10.10") << 10.10 << "Десять рублей десять копеек";
        // Rounding happens on the whole amount: 1.9999 is 200 hundredths, which is two roubles and
        // no kopecks, not one rouble and a hundred kopecks.
        QTest::newRow("hundredths carry") << 1.9999 << "Два рубля";
        // A half goes to the even hundredth: 12.5 becomes 12 and, in the next row, 13.5 becomes
        // 14. RoundDigits() follows another rule and turns 0.125 into 0.13, so the two are not
        // interchangeable.
        QTest::newRow("tie to even down") << 0.125 << "Двенадцать копеек";
        QTest::newRow("tie to even up") << 0.135 << "Четырнадцать копеек";
        QTest::newRow("negative is outside the range") << -5.0 << "";
    }

    void defaultWording()
    {
        QFETCH(double, amount);
        QFETCH(QString, expected);
        TMoneyString money;
        // The direct call and the stored value must give the same text, so a change to one route
        // has to hold for the other.
        QCOMPARE(money.MoneyToString(amount), expected);
        money.setValueNumber(amount);
        QCOMPARE(money.ValueString(), expected);
    }

    void partOptions()
    {
        TMoneyString money;
        money.setValueNumber(5.07);
        // As digits the hundredths are padded to two places, 7 becoming "07", and the word after
        // them still agrees with the number.
        money.setFormatCurrencySub(mfDigit);
        QCOMPARE(money.ValueString(), QStringLiteral("Пять рублей 07 копеек"));
        money.setFormatCurrencySub(mfVerbal);
        // The delimiter is given without blanks; the blanks on both sides of it are added when the
        // parts are joined.
        money.setDelimeter(QStringLiteral("и"));
        QCOMPARE(money.ValueString(), QStringLiteral("Пять рублей и семь копеек"));
        money.setUpperStart(false);
        QCOMPARE(money.ValueString(), QStringLiteral("пять рублей и семь копеек"));

        TMoneyString zero;
        // No amount has been set, so this also pins the starting value of zero. The two flags act
        // separately: the first brings back the roubles, the second the kopecks.
        zero.setZeroEmptyCurrency(false);
        QCOMPARE(zero.ValueString(), QStringLiteral("Ноль рублей"));
        zero.setZeroEmptyCurrencySub(false);
        QCOMPARE(zero.ValueString(), QStringLiteral("Ноль рублей ноль копеек"));
        // Digits for whole units are padded to two places as well, so 3 becomes "03". The zero
        // kopecks stay because their flag is still off.
        zero.setFormatCurrency(mfDigit);
        zero.setValueNumber(3.0);
        QCOMPARE(zero.ValueString(), QStringLiteral("03 рубля ноль копеек"));
    }

    void gendersOfTheUnits()
    {
        // A feminine currency: одна гривна, две гривны.
        TMoneyString money;
        money.setCurrency({QStringLiteral("гривна"), QStringLiteral("гривны"), QStringLiteral("гривен")});
        // The gender is not taken from the words. With the default masculine setting the next line
        // would read "Один гривна".
        money.setMaleCurrency(false);
        QCOMPARE(money.MoneyToString(1), QStringLiteral("Одна гривна"));
        QCOMPARE(money.MoneyToString(22), QStringLiteral("Двадцать две гривны"));
        QCOMPARE(money.MoneyToString(25), QStringLiteral("Двадцать пять гривен"));
        // Masculine hundredths: один цент, два цента.
        money.setCurrencySub({QStringLiteral("цент"), QStringLiteral("цента"), QStringLiteral("центов")});
        // Hundredths are feminine by default, as in "одна копейка", so a masculine word such as
        // "цент" needs this flag.
        money.setMaleCurrencySub(true);
        QCOMPARE(money.MoneyToString(0.21), QStringLiteral("Двадцать один цент"));
        QCOMPARE(money.MoneyToString(0.02), QStringLiteral("Два цента"));
        // A plain integer gets no currency word and no capital. It ends in the masculine "один"
        // although the currency is set to feminine here.
        QCOMPARE(money.IntegerToString(1001), QStringLiteral("одна тысяча один"));
        QCOMPARE(money.IntegerToString(0), QStringLiteral("ноль"));
    }

    // The receipt set-up: both currency words are blanks, the hundredths are
    // digits, the currency's name stands between the parts. A blank word adds
    // nothing, and the thousands keep their own (feminine) gender.
    void receiptSetUp_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1 000") << 1000.0 << "Одна тысяча";
        QTest::newRow("2 000") << 2000.0 << "Две тысячи";
        QTest::newRow("21 000") << 21000.0 << "Двадцать одна тысяча";
        QTest::newRow("1 001 001") << 1001001.0 << "Один миллион одна тысяча один";
        // No whole units: only the hundredths, two digits.
        QTest::newRow("0.05") << 0.05 << "05";
        // The delimiter needs a part on both sides: 1000.0 and 0.05 above are worded without it.
        // It is fixed text, so it does not change form with the number.
        QTest::newRow("1 234.05") << 1234.05 << "Одна тысяча двести тридцать четыре долларов США 05";
        QTest::newRow("5.07") << 5.07 << "Пять долларов США 07";
    }

    void receiptSetUp()
    {
        QFETCH(double, amount);
        QFETCH(QString, expected);
        TMoneyString money;
        // The words are single blanks, not empty strings. The expected texts have no doubled or
        // trailing blanks, so such words must be dropped when joining.
        money.setCurrency({QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" ")});
        money.setCurrencySub({QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" ")});
        money.setFormatCurrencySub(mfDigit);
        money.setMaleCurrencySub(true);
        money.setDelimeter(QStringLiteral("долларов США"));
        money.setValueNumber(amount);
        QCOMPARE(money.ValueString(), expected);
    }

    void missingLinesGiveEmptyWords()
    {
        TMoneyString money;
        // With one form given, 1 finds its word, but 5 needs the third form, which is missing and
        // so adds neither a word nor a blank.
        money.setCurrency({QStringLiteral("рубль")});
        QCOMPARE(money.MoneyToString(1), QStringLiteral("Один рубль"));
        QCOMPARE(money.MoneyToString(5), QStringLiteral("Пять"));
        // An empty hundreds list leaves the blank after the missing word, so the text for 105
        // starts with it and "пять" keeps its small letter.
        money.setHundred({});
        QCOMPARE(money.MoneyToString(105), QStringLiteral(" пять"));
    }

    void defaultFlagFollowsTheLists()
    {
        TMoneyString money;
        QVERIFY(money.Default());
        money.setCurrency({QStringLiteral("доллар"), QStringLiteral("доллара"), QStringLiteral("долларов")});
        QVERIFY(!money.Default());
        // The flag looks at the contents, not at whether a setter was called: putting the built-in
        // list back makes it true again.
        money.setCurrency(TMoneyString::builtInList(srCurrency));
        QVERIFY(money.Default());
        money.setZero(QStringLiteral("нуль"));
        QVERIFY(!money.Default());
        money.setZeroEmptyCurrency(false);
        QCOMPARE(money.ValueString(), QStringLiteral("Нуль рублей"));
        // This restores the words but not the options. "Ноль" still appears below because
        // setZeroEmptyCurrency(false) remains in force; otherwise the text would be empty.
        money.setDefault(true);
        QVERIFY(money.Default());
        QCOMPARE(money.Zero(), QStringLiteral("ноль"));
        QCOMPARE(money.ValueString(), QStringLiteral("Ноль рублей"));
        // Switching the flag off leaves the lists as they are, so it can be false while the words
        // equal the built-in ones.
        money.setDefault(false);
        QVERIFY(!money.Default());
        QCOMPARE(money.Currency(), TMoneyString::builtInList(srCurrency));
        QCOMPARE(money.Billion(), QStringList({QStringLiteral("миллиард"), QStringLiteral("миллиарда"),
                                               QStringLiteral("миллиардов")}));
    }
};

LEDGORA_TEST(TestMoneyToStr)
#include "tst_moneytostr.moc"
