/*
 * These tests check currency conversion at two levels: the rules object on a fixed rate table, and
 * the calculator window on a real data folder. In the rules tests a currency pair is chosen,
 * refresh() takes the display text, and the result, hints and rates are then read back. The keypad
 * arithmetic is tested by itself, since it produces the display text that the window converts.
 * Window tests build the data module first and delete the calculator before it goes.
 */
#include "CurrencyCalculatorRules.h"
#include "Languageconst.h"
#include "TestRegistry.h"
#include "helper_ratesfixture.h"
#include "uCalc.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

namespace {

// RUR is the base; USD at 30.9437, a currency without a usable rate at 0.
CurrencyCalculatorRules calculator()
{
    // The first argument looks a rate up by currency ID, the second is the decimal separator used
    // in results and hints.
    CurrencyCalculatorRules rules(
        [](int id) {
            switch (id) {
            case 2:
                return 30.9437;
            case 3:
                return 0.0;
            default:
                return 1.0;
            }
        },
        QStringLiteral("."));
    // IDs and codes are parallel lists. setFrom() and setTo() take positions in them, not IDs:
    // position 1 is ID 2, USD, at 30.9437.
    rules.setCurrencies({1, 2, 3}, {"RUR", "USD", "XXX"});
    return rules;
}

} // namespace

class TestCurrencyCalculator : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void converts_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("result");
        // The amount is multiplied by the source rate and divided by the target rate: 100 *
        // 30.9437 / 1 = 3094.37.
        QTest::newRow("dollars to roubles") << 1 << 0 << "100"
                                            << "3094.37";
        // 100 / 30.9437 is 3.23168..., rounded to 3.2317.
        QTest::newRow("roubles to dollars, 4 places") << 0 << 1 << "100"
                                                      << "3.2317";
        QTest::newRow("same currency") << 1 << 1 << "12.5"
                                       << "12.5";
        // A comma is read as a decimal separator even though these rules write a point; 1.25 *
        // 30.9437 = 38.679625 is cut to four places.
        QTest::newRow("comma typed") << 1 << 0 << "1,25"
                                     << "38.6796";
        // Dividing by the stored rate of 0 is avoided by taking it as 1, so 2 * 30.9437 / 1 =
        // 61.8874.
        QTest::newRow("rate 0 counts as 1") << 1 << 2 << "2"
                                            << "61.8874";
        QTest::newRow("negative amount") << 0 << 0 << "-7.25"
                                         << "-7.25";
        QTest::newRow("no number") << 1 << 0 << "abc" << tx::err_txt();
        QTest::newRow("empty display") << 1 << 0 << "" << tx::err_txt();
    }

    void converts()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, display);
        QFETCH(QString, result);
        CurrencyCalculatorRules rules = calculator();
        rules.setFrom(from);
        rules.setTo(to);
        rules.refresh(display);
        QCOMPARE(rules.result(), result);
    }

    void hintsAndTargetRate()
    {
        CurrencyCalculatorRules rules = calculator();
        rules.setFrom(1);
        rules.setTo(2);
        rules.refresh("1");
        QCOMPARE(rules.fromHint(), QStringLiteral("курс (30.9437)"));
        // The hint shows the rate really used, 1, and not the stored 0.
        QCOMPARE(rules.toHint(), QStringLiteral("курс (1)"));
        QCOMPARE(rules.toRate(), 1.0);
    }

    // "На старт" after 100 USD -> RUR: the result becomes the amount, in RUR.
    void toStartChainsConversions()
    {
        CurrencyCalculatorRules rules = calculator();
        rules.setFrom(1);
        rules.setTo(0);
        rules.refresh("100");
        // The returned text is what the display should show next. The source index moves from 1 to
        // the target's 0, so a further conversion starts from roubles.
        const std::optional<QString> display = rules.toStart();
        QCOMPARE(display, std::optional<QString>(QStringLiteral("3094.37")));
        QCOMPARE(rules.fromIndex(), 0);
        QCOMPARE(rules.toIndex(), 0);
        QCOMPARE(rules.result(), QStringLiteral("3094.37"));

        // With no number there is nothing to carry over: toStart() answers an empty optional and
        // the error text stays as the result.
        rules.refresh("x");
        QVERIFY(!rules.toStart());
        QCOMPARE(rules.result(), tx::err_txt());
    }

    void keypad()
    {
        ui::KeypadCalculator keypad(QStringLiteral(","));
        QCOMPARE(keypad.display(), QStringLiteral("0"));
        // 12,5 * 2 = 25, entered with the separator given to the constructor.
        const QStringList keys = {"1", "2", ",", "5", "*", "2", "="};
        bool completed = false;
        // Each press overwrites the flag, so after the loop it tells only whether the last key,
        // "=", completed a calculation.
        for (const QString &key : keys)
            completed = keypad.press(key);
        QVERIFY(completed);
        QCOMPARE(keypad.display(), QStringLiteral("25"));
        // The calculation goes on from the 25 already shown: 25 + 3 = 28, then 28 * 2 = 56. With
        // operator precedence it would be 31.
        for (const char *key : {"+", "3", "*", "2", "="})
            keypad.press(key);
        QCOMPARE(keypad.display(), QStringLiteral("56")); // left to right
        keypad.press("C");
        // Division by zero shows 0, not an error text; "C" has dropped the earlier 56 first.
        for (const char *key : {"7", "/", "0", "="})
            keypad.press(key);
        QCOMPARE(keypad.display(), QStringLiteral("0"));

        CurrencyCalculatorRules rules = calculator();
        // Both "," and "n" become the rules' own separator, while a digit passes unchanged.
        QCOMPARE(rules.keyText(","), QStringLiteral("."));
        QCOMPARE(rules.keyText("n"), QStringLiteral("."));
        QCOMPARE(rules.keyText("7"), QStringLiteral("7"));
    }

    // The window on a real folder: kept, only hidden when closed.
    void windowIsKeptAndConverts()
    {
        RatesFixture fixture;
        // The rate is stored before the window opens, so its first conversion already finds it.
        fixture.database().exec(
            QStringLiteral("INSERT INTO \"Curs\" (\"ID_Money\", \"Curs\", \"Date\") VALUES "
                           "(2, 30.9437, '2002-03-02')"));
        QWidget main;
        TfmCalc *first = ShowCurrencyCalculator(fixture.dm(), &main);
        QVERIFY(first->isVisible());
        QCOMPARE(first->ComboBoxFrom->count(), 3);
        QCOMPARE(first->ComboBoxFrom->itemText(1), QStringLiteral("USD"));
        first->ComboBoxFrom->setCurrentIndex(1);
        for (const char *key : {"1", "0", "0", "="})
            first->dxCalculator1KeyPress(key);
        // 100 * 30.9437, written with a comma here, whereas the rules tests above use a point.
        QCOMPARE(first->EditResult->text(), QStringLiteral("3094,37"));
        QCOMPARE(first->ComboBoxFrom->toolTip(), QStringLiteral("курс (30,9437)"));

        // A newer rate written while it is open converts at once.
        fixture.database().exec(
            QStringLiteral("INSERT INTO \"Curs\" (\"ID_Money\", \"Curs\", \"Date\") VALUES "
                           "(2, 31.5, '2002-03-03')"));
        // The wait lets the event loop run, as the window may take up the new rate only after
        // exec() has returned. The amount of 100 is kept, giving 100 * 31.5 = 3150.
        QTRY_COMPARE(first->ComboBoxFrom->toolTip(), QStringLiteral("курс (31,5)"));
        QCOMPARE(first->EditResult->text(), QStringLiteral("3150"));

        first->close();
        QVERIFY(!first->isVisible());
        // The same pointer comes back, so closing must not destroy the window.
        QCOMPARE(ShowCurrencyCalculator(fixture.dm(), &main), first);
        QVERIFY(first->isVisible());
        QCOMPARE(first->ComboBoxFrom->currentIndex(), 1); // the choice survives the refill
        delete first;                                     // before the data module goes
    }

    // A number pasted (Ctrl+V) into the calculator is the number typed, and
    // the keys after it go on from it; a text that is no number changes
    // nothing and says so. The paste was ignored, and "+1.25=" gave 1,25.
    void pastedNumberIsTyped()
    {
        RatesFixture fixture;
        QWidget main;
        TfmCalc *calculator = ShowCurrencyCalculator(fixture.dm(), &main);
        // Key events need the window active and the display focused.
        QVERIFY(QTest::qWaitForWindowActive(calculator));
        calculator->Display->setFocus();
        // The space groups thousands and is dropped on pasting, leaving 1000,5.
        QApplication::clipboard()->setText(QStringLiteral("1 000,5"));
        QTest::keyClick(calculator->Display, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(calculator->Display->text(), QStringLiteral("1000,5"));
        // The typed point is taken as the comma: 1000,5 + 1,25 = 1001,75. No currency is chosen in
        // this test, and the result equals the display.
        QTest::keyClicks(calculator->Display, QStringLiteral("+1.25="));
        QCOMPARE(calculator->Display->text(), QStringLiteral("1001,75"));
        QCOMPARE(calculator->EditResult->text(), QStringLiteral("1001,75"));

        QApplication::clipboard()->setText(QStringLiteral("Итого"));
        QTest::keyClick(calculator->Display, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(calculator->Display->text(), QStringLiteral("1001,75"));
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("В буфере обмена нет числа."));
        delete calculator; // before the data module goes
    }

    // Asked for from a dialog that runs (the account directory's
    // "Калькулятор"), the calculator takes the user's clicks at once, and it
    // outlives the dialog.
    void takesClicksWhileADialogRuns()
    {
        RatesFixture fixture;
        QWidget main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // A QPointer turns null if the calculator is destroyed, which is how the checks after the
        // dialog's deletion can tell.
        QPointer<TfmCalc> calculator;
        QString shown;
        auto *directory = new QDialog(&main);
        // The timer fires only once exec() runs its event loop, so the calculator is opened while
        // the dialog is modal. Capturing locals by reference works because exec() returns before
        // they go out of scope.
        QTimer::singleShot(0, directory, [&] {
            calculator = ShowCurrencyCalculator(fixture.dm(), &main);
            if (QTest::qWaitForWindowExposed(calculator)) {
                for (const QString &key : {QStringLiteral("7"), QStringLiteral("5")})
                    for (QPushButton *button : calculator->findChildren<QPushButton *>())
                        if (button->text() == key)
                            // Through the window, as the user's click comes.
                            QTest::mouseClick(calculator->windowHandle(), Qt::LeftButton, {},
                                              button->mapTo(calculator.data(), button->rect().center()));
                shown = calculator->Display->text();
            }
            // Done whether or not the calculator appeared; otherwise exec() would not return. In
            // the failing case the text stays empty and the comparison below reports it.
            directory->reject();
        });
        directory->exec();
        // Deleting the dialog also deletes its children, so a calculator parented to it would be
        // gone here.
        delete directory;
        QCOMPARE(shown, QStringLiteral("75"));
        QVERIFY(calculator);
        QCOMPARE(calculator->parentWidget(), &main);
        QTRY_VERIFY(calculator->isVisible());
        delete calculator.data(); // before the data module goes
    }
};

LEDGORA_TEST(TestCurrencyCalculator)
#include "tst_currencycalculator.moc"
