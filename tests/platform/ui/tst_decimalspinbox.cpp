// What a money or rate box makes of typed text, under a Russian and a C
// locale: a comma and a point both separate decimals, blanks between digits
// are ignored, and a text with two separators is refused as it is typed —
// never read as a number ten or a thousand times too large, nor made of the
// keys around a refused one (also in a whole-number box). What it shows is
// in the program's Russian form under either locale.
#include "CalcDropDown.h"
#include "DecimalSpinBox.h"
#include "InputRefusal.h"
#include "IntegerSpinBox.h"
#include "TestRegistry.h"
#include "Typing.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

// How the drop-down calculator is closed.
enum class Closing { Enter, Escape, ClickElsewhere };

class TestDecimalSpinBox : public QObject {
    Q_OBJECT

    // A money box given 250 by the keys, with its drop-down calculator
    // opened by Down; null when the box did not show.
    static ui::CalcDropDown *calculatorOver250(ui::DecimalSpinBox &box)
    {
        box.setDecimals(2);
        box.setRange(0, 1e6);
        box.setButtonSymbols(QAbstractSpinBox::NoButtons);
        ui::CalcDropDown *calculator = ui::CalcDropDown::attach(&box);
        box.show();
        if (!QTest::qWaitForWindowExposed(&box))
            return nullptr;
        testsupport::typeOver(&box, QStringLiteral("250"));
        QTest::keyClick(&box, Qt::Key_Down);
        return calculator;
    }
private Q_SLOTS:
    void readDecimal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<double>("value");
        QTest::newRow("comma") << QStringLiteral("90,5") << true << 90.5;
        QTest::newRow("point") << QStringLiteral("12.5") << true << 12.5;
        QTest::newRow("grouping blank") << QStringLiteral("1 250,75") << true << 1250.75;
        QTest::newRow("no-break blank") << QStringLiteral("1\u00A0250.5") << true << 1250.5;
        QTest::newRow("negative") << QStringLiteral("-0,3") << true << -0.3;
        QTest::newRow("leading separator") << QStringLiteral(",5") << true << 0.5;
        QTest::newRow("whole") << QStringLiteral("7") << true << 7.0;
        QTest::newRow("two separators") << QStringLiteral("1,234.5") << false << 0.0;
        QTest::newRow("two points") << QStringLiteral("1.234.5") << false << 0.0;
        QTest::newRow("letters") << QStringLiteral("12р") << false << 0.0;
        QTest::newRow("empty") << QString() << false << 0.0;
        QTest::newRow("sign alone") << QStringLiteral("-") << false << 0.0;
    }
    void readDecimal()
    {
        QFETCH(QString, text);
        QFETCH(bool, readable);
        QFETCH(double, value);
        const std::optional<double> read = ui::readDecimal(text);
        QCOMPARE(read.has_value(), readable);
        if (readable)
            QCOMPARE(*read, value);
    }

    void typedIntoBox_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        for (const char *name : {"ru_RU", "C"}) {
            const QString locale = QString::fromLatin1(name);
            QTest::addRow("%s comma", name) << locale << QStringLiteral("90,5") << 90.5 << "90,50";
            QTest::addRow("%s point", name) << locale << QStringLiteral("12.5") << 12.5 << "12,50";
            QTest::addRow("%s grouped", name)
                << locale << QStringLiteral("1 000,25") << 1000.25 << "1 000,25";
            // The second separator is refused as it is typed, and the digit
            // after it too: the box keeps "1,2" and never becomes 12, 1200
            // or 1,23.
            QTest::addRow("%s second separator", name) << locale << QStringLiteral("1,2.3") << 1.2 << "1,20";
            QTest::addRow("%s third decimal", name) << locale << QStringLiteral("0,305") << 0.3 << "0,30";
            QTest::addRow("%s negative", name)
                << locale << QStringLiteral("-1234567,8") << -1234567.8 << "-1 234 567,80";
        }
    }
    void typedIntoBox()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(double, value);
        QFETCH(QString, shown);
        QLocale::setDefault(QLocale(locale));
        ui::DecimalSpinBox box;
        box.setDecimals(2);
        box.setRange(-1e9, 1e9);
        box.setGroupSeparatorShown(true);
        box.show();
        QLineEdit *edit = box.findChild<QLineEdit *>();
        QVERIFY(edit);
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        box.interpretText();
        QCOMPARE(box.value(), value);
        QCOMPARE(box.text(), shown);
        // What the box shows it reads back.
        const double read = box.value();
        box.setValue(read);
        box.interpretText();
        QCOMPARE(box.value(), read);
        QLocale::setDefault(QLocale::c());
    }

    // A mask of the program's kind: "#" decimals only when not zero, and
    // never a digit of the value hidden.
    void displayMask_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("optional decimals") << ",0.###" << 85000.5 << "85 000,5";
        QTest::newRow("whole") << ",0.###" << 85000.0 << "85 000";
        QTest::newRow("two fixed") << ",0.00" << 7.0 << "7,00";
        QTest::newRow("third digit kept") << ",0.00" << 7.125 << "7,125";
        QTest::newRow("no grouping") << "0.####" << 1234.5 << "1234,5";
    }
    void displayMask()
    {
        QFETCH(QString, mask);
        QFETCH(double, value);
        QFETCH(QString, shown);
        ui::DecimalSpinBox box;
        box.setDecimals(3);
        box.setRange(-1e9, 1e9);
        box.setDisplayMask(mask);
        box.setValue(value);
        QCOMPARE(box.text(), shown);
        QCOMPARE(box.valueFromText(box.text()), value);
    }

    // A refused key turns the box red and holds the keys after it, until
    // the user erases, moves the cursor or leaves the box; the next accepted
    // key gives the box its look back.
    void refusedKeyShows()
    {
        ui::DecimalSpinBox box;
        box.setDecimals(2);
        box.setRange(0, 1e6);
        box.setValue(5);
        box.show();
        QLineEdit *edit = box.findChild<QLineEdit *>();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("x"));
        QVERIFY(box.isRefused());
        QVERIFY(!box.toolTip().isEmpty());
        QTest::keyClicks(edit, QStringLiteral("7"));
        QVERIFY(box.isRefused());
        QCOMPARE(edit->text(), QStringLiteral("5,00"));
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClicks(edit, QStringLiteral("-")); // no negatives in this box
        QVERIFY(box.isRefused());
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, QStringLiteral("7"));
        QVERIFY(!box.isRefused());
        box.interpretText();
        QCOMPARE(box.value(), 5.07);
    }

    // What the box keeps is the part of the typing before the first refused
    // key, never a number made of the keys around it; the typing goes on
    // once the user takes it up again (here Backspace).
    void keysAfterARefusalAreRefused_data()
    {
        QTest::addColumn<bool>("whole");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("resumed");
        QTest::newRow("whole, comma") << true << "12,5"
                                      << "12"
                                      << "13";
        QTest::newRow("whole, point") << true << "12.5"
                                      << "12"
                                      << "13";
        QTest::newRow("whole, past the range") << true << "4005"
                                               << "40"
                                               << "43";
        QTest::newRow("money, second separator") << false << "1,2.3"
                                                 << "1,2"
                                                 << "1,3";
        QTest::newRow("money, third decimal") << false << "0,0051"
                                              << "0,00"
                                              << "0,03";
        QTest::newRow("money, letter") << false << "12р5"
                                       << "12"
                                       << "13";
    }
    void keysAfterARefusalAreRefused()
    {
        QFETCH(bool, whole);
        QFETCH(QString, typed);
        QFETCH(QString, held);
        QFETCH(QString, resumed);
        std::unique_ptr<QAbstractSpinBox> box;
        if (whole) {
            auto *days = new ui::IntegerSpinBox;
            days->setRange(0, 365);
            box.reset(days);
        } else {
            auto *money = new ui::DecimalSpinBox;
            money->setDecimals(2);
            money->setRange(0, 1e6);
            box.reset(money);
        }
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        testsupport::typeOver(box.get(), typed);
        QCOMPARE(box->text(), held);
        const bool refused = whole ? static_cast<ui::IntegerSpinBox *>(box.get())->isRefused()
                                   : static_cast<ui::DecimalSpinBox *>(box.get())->isRefused();
        QVERIFY(refused);
        QTest::keyClick(box.get(), Qt::Key_Backspace);
        testsupport::typeText(box.get(), QStringLiteral("3"));
        QCOMPARE(box->text(), resumed);
    }

    // Leaving the box ends the hold: typed into again, it takes every key.
    void leavingEndsTheHold()
    {
        QWidget window;
        auto *days = new ui::IntegerSpinBox(&window);
        days->setRange(0, 365);
        auto *other = new QLineEdit(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(days);
        layout->addWidget(other);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        testsupport::typeOver(days, QStringLiteral("7,"));
        QVERIFY(days->isRefused());
        QTest::keyClick(days, Qt::Key_Tab);
        QVERIFY(other->hasFocus());
        testsupport::typeOver(days, QStringLiteral("15"));
        QCOMPARE(days->text(), QStringLiteral("15"));
        QCOMPARE(days->value(), 15);
    }

    // The refused key says why, at once and in the box's hint.
    void refusalSaysWhy_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<QString>("hint");
        QTest::newRow("letter") << "12р" << -1e6 << "Введите число: цифры и одна запятая (или точка).";
        QTest::newRow("third decimal") << "0,005" << -1e6 << "Знаков после запятой не больше 2.";
        QTest::newRow("minus") << "-" << 0.0 << "Отрицательное число здесь не принимается.";
        QTest::newRow("minus after digits") << "12-" << 0.0 << "Отрицательное число здесь не принимается.";
        QTest::newRow("above") << "12345678" << -1e6 << "Число не больше 1\u00A0000\u00A0000.";
        QTest::newRow("below") << "-12345678" << -1e6 << "Число не меньше -1\u00A0000\u00A0000.";
    }
    void refusalSaysWhy()
    {
        QFETCH(QString, typed);
        QFETCH(double, minimum);
        QFETCH(QString, hint);
        ui::DecimalSpinBox box;
        box.setDecimals(2);
        box.setRange(minimum, 1e6);
        box.setToolTip(QStringLiteral("own hint"));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
        testsupport::typeText(&box, typed);
        QVERIFY(box.isRefused());
        QCOMPARE(box.toolTip(), hint);
        // The reason shows under the box and lets the mouse through to what
        // lies below it.
        auto *reason = qobject_cast<QLabel *>(ui::InputRefusal::reasonShown());
        QVERIFY(reason);
        QCOMPARE(reason->text(), hint);
        QVERIFY(reason->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(reason->window(), box.window());
        // The next accepted key gives the box its own hint back.
        QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&box, Qt::Key_Backspace);
        QVERIFY(!box.isRefused());
        QCOMPARE(box.toolTip(), QStringLiteral("own hint"));
        QVERIFY(!ui::InputRefusal::reasonShown());
    }

    // An amount typed into a box without buttons stays what was typed
    // whatever arrow, page key or wheel turn follows; a box with buttons
    // still steps.
    void amountsAreNotStepped()
    {
        for (const bool buttons : {false, true}) {
            ui::DecimalSpinBox box;
            box.setDecimals(3);
            box.setRange(-1e9, 1e9);
            if (!buttons)
                box.setButtonSymbols(QAbstractSpinBox::NoButtons);
            box.show();
            QLineEdit *edit = box.findChild<QLineEdit *>();
            QVERIFY(edit);
            edit->selectAll();
            QTest::keyClicks(edit, QStringLiteral("250"));
            for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Down, Qt::Key_PageDown})
                QTest::keyClick(&box, key);
            QWheelEvent wheel(QPointF(5, 5), box.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&box, &wheel);
            box.interpretText();
            if (buttons)
                QVERIFY(box.value() != 250.0);
            else
                QCOMPARE(box.value(), 250.0);
        }
    }

    // A lone leading "0" gives way to the digits typed in front of it (a
    // click left of the "0" put the cursor there, and 300 became 3000); any
    // other digit stays where it is.
    void noughtGivesWayToTypedDigits_data()
    {
        QTest::addColumn<bool>("whole");
        QTest::addColumn<double>("shown");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");
        QTest::newRow("money, before the nought") << false << 0.0 << 0 << "300" << 300.0;
        QTest::newRow("money, after the nought") << false << 0.0 << 1 << "300" << 300.0;
        QTest::newRow("money, ten") << false << 10.0 << 0 << "3" << 310.0;
        QTest::newRow("money, a fraction") << false << 0.5 << 0 << "20" << 20.5;
        QTest::newRow("money, nought decimals give way") << false << 0.0 << 0 << "250,75" << 250.75;
        // A click at the end of the box, after the shown "0,00".
        QTest::newRow("money, after the shown nought") << false << 0.0 << 4 << "1234,56" << 1234.56;
        QTest::newRow("money, into nought decimals") << false << 12.0 << 3 << "5" << 12.5;
        QTest::newRow("money, separator at the shown one") << false << 12.0 << 2 << ",75" << 12.75;
        QTest::newRow("money, real decimals stay") << false << 12.5 << 4 << "7" << 12.5;
        QTest::newRow("whole, before the nought") << true << 0.0 << 0 << "45" << 45.0;
        QTest::newRow("whole, ten") << true << 10.0 << 0 << "2" << 210.0;
    }
    void noughtGivesWayToTypedDigits()
    {
        QFETCH(bool, whole);
        QFETCH(double, shown);
        QFETCH(int, cursor);
        QFETCH(QString, typed);
        QFETCH(double, value);
        std::unique_ptr<QAbstractSpinBox> box;
        if (whole) {
            auto *days = new ui::IntegerSpinBox;
            days->setRange(0, 1000);
            days->setValue(int(shown));
            box.reset(days);
        } else {
            auto *money = new ui::DecimalSpinBox;
            money->setDecimals(2);
            money->setRange(0, 1e6);
            money->setValue(shown);
            box.reset(money);
        }
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        box->setFocus();
        QLineEdit *edit = box->findChild<QLineEdit *>();
        QVERIFY(edit);
        edit->deselect();
        edit->setCursorPosition(cursor);
        QTest::keyClicks(box.get(), typed);
        box->interpretText();
        const double got = whole ? static_cast<ui::IntegerSpinBox *>(box.get())->value()
                                 : static_cast<ui::DecimalSpinBox *>(box.get())->value();
        QCOMPARE(got, value);
    }

    // The drop-down calculator starts from the amount typed into the box;
    // Enter, or a click beside the keypad once a key was pressed, puts the
    // result in; Escape, or closing with nothing computed, leave the amount
    // as it was; a result the box cannot hold is refused on the keypad with
    // the reason while the box keeps its amount. A click beside the keypad
    // used to drop the typed figure as Escape does.
    void calculatorComputesOrLeavesTheAmount_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("closing");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("refusal");
        const int enter = int(Closing::Enter);
        const int click = int(Closing::ClickElsewhere);
        const QString negative = QStringLiteral("Отрицательное число здесь не принимается.");
        QTest::newRow("comma") << "*3-0,5" << enter << 749.5 << QString();
        QTest::newRow("point") << "+1.25" << enter << 251.25 << QString();
        QTest::newRow("new number") << "10/4=" << enter << 2.5 << QString();
        QTest::newRow("rounded to the box") << "/3" << enter << 83.33 << QString();
        QTest::newRow("escape") << "*3" << int(Closing::Escape) << 250.0 << QString();
        QTest::newRow("nothing computed") << "" << enter << 250.0 << QString();
        QTest::newRow("negative") << "-300" << enter << 250.0 << negative;
        QTest::newRow("too large") << "*10000" << enter << 250.0
                                   << QStringLiteral("Число не больше 1\u00A0000\u00A0000.");
        QTest::newRow("typed, click elsewhere") << "1000" << click << 1000.0 << QString();
        QTest::newRow("pending, click elsewhere") << "*2" << click << 500.0 << QString();
        QTest::newRow("untouched, click elsewhere") << "" << click << 250.0 << QString();
        QTest::newRow("negative, click elsewhere") << "-300" << click << 250.0 << negative;
    }

    void calculatorComputesOrLeavesTheAmount()
    {
        QFETCH(QString, keys);
        QFETCH(int, closing);
        QFETCH(double, value);
        QFETCH(QString, refusal);
        ui::DecimalSpinBox box;
        ui::CalcDropDown *calculator = calculatorOver250(box);
        QVERIFY(calculator && calculator->isVisible());
        QCOMPARE(calculator->displayText(), QStringLiteral("250"));
        QTest::keyClicks(calculator, keys);
        if (Closing(closing) == Closing::ClickElsewhere)
            QTest::mouseClick(calculator, Qt::LeftButton, {}, QPoint(calculator->width() + 20, 5));
        else
            QTest::keyClick(calculator, Closing(closing) == Closing::Enter ? Qt::Key_Return : Qt::Key_Escape);
        QCOMPARE(calculator->refusal(), refusal);
        QCOMPARE(calculator->isVisible(), !refusal.isEmpty());
        if (calculator->isVisible())
            QTest::keyClick(calculator, Qt::Key_Escape);
        QVERIFY(!calculator->isVisible());
        QCOMPARE(box.value(), value);
        QCOMPARE(ui::readDecimal(box.text()).value_or(-1), value);
    }

    // A number pasted into the keypad is the number typed; a text that is
    // no number is refused with the reason. The paste was ignored, and the
    // keys after it went on from the box's amount.
    void calculatorTakesAPastedNumber()
    {
        ui::DecimalSpinBox box;
        ui::CalcDropDown *calculator = calculatorOver250(box);
        QVERIFY(calculator && calculator->isVisible());
        QApplication::clipboard()->setText(QStringLiteral("Итого"));
        QTest::keyClick(calculator, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(calculator->displayText(), QStringLiteral("250"));
        QCOMPARE(calculator->refusal(), QStringLiteral("В буфере обмена нет числа."));
        QApplication::clipboard()->setText(QStringLiteral("1 000,5"));
        QTest::keyClick(calculator, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(calculator->displayText(), QStringLiteral("1000,5"));
        QTest::keyClicks(calculator, QStringLiteral("*2"));
        QTest::keyClick(calculator, Qt::Key_Return);
        QVERIFY(!calculator->isVisible());
        QCOMPARE(box.value(), 2001.0);
    }

    // Large values keep their digits through the grouped display.
    void groupedDisplayReadsBack()
    {
        ui::DecimalSpinBox box;
        box.setDecimals(2);
        box.setRange(-1e12, 1e12);
        box.setGroupSeparatorShown(true);
        box.setValue(-1234567.89);
        QCOMPARE(ui::readDecimal(box.text()).value_or(0), -1234567.89);
        QCOMPARE(box.valueFromText(box.text()), -1234567.89);
    }
};

LEDGORA_TEST(TestDecimalSpinBox)
#include "tst_decimalspinbox.moc"
