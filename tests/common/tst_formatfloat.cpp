// Display masks of money and rates, and stored colour numbers.
#include "ColorNumbers.h"
#include "FormatFloat.h"
#include "TestRegistry.h"

#include <QGuiApplication>
#include <QTest>

// Runs formatFloat, toQColor and toTColor through Qt Test tables. A slot ending in _data fills
// rows, and the slot of the same name fetches them by column name, so the strings in addColumn and
// the names in QFETCH must agree, types included. Plain colours are checked in both directions;
// system colours are looked up in a palette built inside the test, so those rows do not depend on
// the desktop theme. The moc include at the end is needed because the QObject class is declared in
// a source file.
class TestFormatFloat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every mask the journal, the panels and the dialogs use, with the C
    // locale's separators ("." and ",").
    void masks_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow(",0.00 grouped") << ",0.00" << 1234567.891 << "1,234,567.89";
        QTest::newRow(",0.00 zero") << ",0.00" << 0.0 << "0.00";
        QTest::newRow(",0.00 negative") << ",0.00" << -1234.5 << "-1,234.50";
        // 0.125 is exact in binary, so this is a true tie: half goes away from zero to 0.13, where
        // rounding half to even would give 0.12.
        QTest::newRow(",0.00 half up") << ",0.00" << 0.125 << "0.13";
        // The double nearest to 1.005 lies just below it (1.00499999999999989...), so rounding the
        // exact binary value would give 1.00. The expected 1.01 holds formatFloat to the decimal
        // digits as a person reads them.
        QTest::newRow(",0.00 1.005") << ",0.00" << 1.005 << "1.01";
        // The carry runs through the nines and adds a digit, so grouping has to follow rounding:
        // 999.995 becomes 1000.00 and then gets its comma.
        QTest::newRow(",0.00 carry") << ",0.00" << 999.995 << "1,000.00";
        QTest::newRow(",0.00 tiny negative") << ",0.00" << -0.001 << "0.00";
        QTest::newRow(",0.00 half a hundredth") << ",0.00" << 0.005 << "0.01";
        QTest::newRow(",0.00 under half a hundredth") << ",0.00" << 0.0049 << "0.00";
        QTest::newRow(",0.00 below one") << ",0.00" << 0.07 << "0.07";
        QTest::newRow("0.00") << "0.00" << 3.14159 << "3.14";
        // With '#' before the point the integer digit is optional, so 0.5 loses its leading zero;
        // the '0' in ",0.00" forces it.
        QTest::newRow("#.00 below one") << "#.00" << 0.5 << ".50";
        QTest::newRow("#.00 no grouping") << "#.00" << 1234.5 << "1234.50";
        QTest::newRow("#.00 zero") << "#.00" << 0.0 << ".00";
        QTest::newRow("#.00 negative") << "#.00" << -12.345 << "-12.35";
        // '#' places after the point are an upper limit: 1.23456789 is rounded to four of them,
        // while 1.0 in the next row drops its zeros and the point with them.
        QTest::newRow(",0.#### rate") << ",0.####" << 1.23456789 << "1.2346";
        QTest::newRow(",0.#### whole rate") << ",0.####" << 1.0 << "1";
        QTest::newRow(",0.#### whole") << ",0.####" << 1000.0 << "1,000";
        QTest::newRow(",0.#### short") << ",0.####" << 0.1 << "0.1";
        QTest::newRow(",0.###") << ",0.###" << 1.5 << "1.5";
        QTest::newRow(",0.#####") << ",0.#####" << 75.123456 << "75.12346";
        // The comma switches grouping on from inside the digits as well as from the front of the
        // mask.
        QTest::newRow("#,##0.00") << "#,##0.00" << 1234.5 << "1,234.50";
        QTest::newRow("#,##0.00 small") << "#,##0.00" << 0.5 << "0.50";
        QTest::newRow("#,##0.## whole") << "#,##0.##" << 1234.0 << "1,234";
        QTest::newRow("#,##0.## rounded") << "#,##0.##" << 1234.567 << "1,234.57";
        QTest::newRow("#0.00") << "#0.00" << 5.0 << "5.00";
        QTest::newRow("#0.00 below one") << "#0.00" << 0.5 << "0.50";
        // The second section serves negative values and formats the magnitude; the minus is the
        // section's own character, so -1234 gets one minus and not two.
        QTest::newRow(",0;-,0 negative") << ",0;-,0" << -1234.0 << "-1,234";
        QTest::newRow(",0;-,0 positive rounded") << ",0;-,0" << 1234.5 << "1,235";
        QTest::newRow(",0;-,0 zero") << ",0;-,0" << 0.0 << "0";
        // Quoted text is copied as it stands, so the point in 'p.' is not taken for a decimal
        // point.
        QTest::newRow(",0.00 'p.'") << ",0.00 'p.'" << 10.0 << "10.00 p.";
        QTest::newRow("balance footer") << "'баланс = ',0.00'p.'" << 2500.0 << "баланс = 2,500.00p.";
        // With a single section the minus goes before the whole result, quoted text included: -5.0
        // does not give "баланс = -5.00p.".
        QTest::newRow("balance footer negative") << "'баланс = ',0.00'p.'" << -5.0 << "-баланс = 5.00p.";
        QTest::newRow("balance group") << "'баланс = '#.00'p.'" << 1234.5 << "баланс = 1234.50p.";
        QTest::newRow("income group") << "'(+) = '#.00" << 7.0 << "(+) = 7.00";
        QTest::newRow("expense group") << "'(-) = '#.00" << 0.25 << "(-) = .25";
        QTest::newRow("rest group negative") << "'ост. = '#.00" << -7.0 << "-ост. = 7.00";
        QTest::newRow("profit group") << "'приб. = '#.00" << 12.0 << "приб. = 12.00";
        QTest::newRow("project footer") << "'>> '# 'USD'" << 12.6 << ">> 13 USD";
        // '#' prints nothing for zero, so the blank inside the quotes and the blank after '#' end
        // up side by side.
        QTest::newRow("project footer zero") << "'>> '# 'USD'" << 0.0 << ">>  USD";
        QTest::newRow("rest with currency") << "'ост.= ',0.00 'USD'" << 1234.5 << "ост.= 1,234.50 USD";
        QTest::newRow("rest with currency negative")
            << "'ост.= ',0.00 'USD'" << -1234.5 << "-ост.= 1,234.50 USD";
        QTest::newRow("deals footer") << "'ост.= '# 'USD'" << 1500.4 << "ост.= 1500 USD";
        QTest::newRow("double quotes") << "\"USD \"0.00" << 3.0 << "USD 3.00";
        // The order of sections is positive, negative, zero. The brackets replace the minus here.
        QTest::newRow("three sections negative") << "0.00;(0.00);'ноль'" << -2.0 << "(2.00)";
        // The section is chosen after rounding: 0.001 is positive, but it is 0.00 at two places
        // and so takes the third section.
        QTest::newRow("three sections zero") << "0.00;(0.00);'ноль'" << 0.001 << "ноль";
        // An empty second section falls back to the first one with a minus in front; 2.25 is an
        // exact tie and goes to 2.3.
        QTest::newRow("empty negative section") << "0.0;;'-'" << -2.25 << "-2.3";
        // A value that rounds to zero is a zero: no minus, not the negative
        // section (0.30 - 0.10 - 0.20 is -2.8e-17 in doubles).
        QTest::newRow("sum of cents") << ",0.00" << (0.30 - 0.10 - 0.20) << "0.00";
        QTest::newRow("negative section, rounds to zero")
            << ",0.00'USD';-,0.00'USD'" << (0.30 - 0.10 - 0.20) << "0.00USD";
        QTest::newRow(",0;-,0 rounds to zero") << ",0;-,0" << -0.4 << "0";
        // -0.006 rounds to -0.01, which is not zero, so the negative section still applies.
        QTest::newRow("negative section, a kopeck") << ",0.00;-,0.00" << -0.006 << "-0.01";
        QTest::newRow("no mask") << "" << 1234.5 << "1234.5";
        QTest::newRow("large") << ",0.00" << 123456789012.345 << "123,456,789,012.35";
    }

    void masks()
    {
        QFETCH(QString, mask);
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(formatFloat(value, mask, QLocale::c()), expected);
    }

    void russianSeparators()
    {
        const QLocale ru(QLocale::Russian, QLocale::Russia);
        // Taken from the locale, not typed: the Russian separator is a no-break space, which looks
        // like a plain blank in source text.
        const QString group = ru.groupSeparator();
        QCOMPARE(formatFloat(1234567.891, QStringLiteral(",0.00"), ru),
                 QStringLiteral("1") + group + QStringLiteral("234") + group + QStringLiteral("567,89"));
        // The mask's point and comma are placeholders: the point comes out as the locale's decimal
        // comma, while the quoted point in 'ост.= ' stays.
        QCOMPARE(formatFloat(-0.5, QStringLiteral("'ост.= ',0.00 'RUB'"), ru),
                 QStringLiteral("-ост.= 0,50 RUB"));
    }

    void plainColours_data()
    {
        QTest::addColumn<qint64>("tcolor");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("red 255") << qint64(255) << QColor(255, 0, 0);
        QTest::newRow("grey 8421504") << qint64(8421504) << QColor(128, 128, 128);
        // Red is in the low byte and blue in the high one: 0xFFFBF0 splits into blue FF = 255,
        // green FB = 251, red F0 = 240. Grey, black and white would pass even with red and blue
        // swapped.
        QTest::newRow("RGB(240,251,255)") << qint64(0xFFFBF0) << QColor(240, 251, 255);
        QTest::newRow("blue") << qint64(0xFF0000) << QColor(0, 0, 255);
        QTest::newRow("black") << qint64(0) << QColor(0, 0, 0);
        QTest::newRow("white") << qint64(0xFFFFFF) << QColor(255, 255, 255);
    }

    void plainColours()
    {
        QFETCH(qint64, tcolor);
        QFETCH(QColor, expected);
        QCOMPARE(toQColor(tcolor), expected);
        QCOMPARE(qint64(toTColor(expected)), tcolor);
    }

    // System colours follow the palette; each test colour marks one role.
    void systemColours_data()
    {
        QTest::addColumn<qint64>("tcolor");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("clBtnFace") << qint64(tcolor::clBtnFace) << QColor(1, 0, 0);
        // The same 32 bits read as signed: with the top bit set the number turns negative when
        // widened to qint64, and it must still name the same role.
        QTest::newRow("clBtnFace as signed") << qint64(qint32(tcolor::clBtnFace)) << QColor(1, 0, 0);
        QTest::newRow("clWindow") << qint64(tcolor::clWindow) << QColor(2, 0, 0);
        QTest::newRow("clWindowText") << qint64(tcolor::clWindowText) << QColor(3, 0, 0);
        QTest::newRow("clInfoBk") << qint64(tcolor::clInfoBk) << QColor(4, 0, 0);
        QTest::newRow("clInfoText") << qint64(tcolor::clInfoText) << QColor(5, 0, 0);
        QTest::newRow("clHighlight") << qint64(tcolor::clHighlight) << QColor(6, 0, 0);
        QTest::newRow("clHighlightText") << qint64(tcolor::clHighlightText) << QColor(7, 0, 0);
        QTest::newRow("cl3DLight") << qint64(tcolor::cl3DLight) << QColor(8, 0, 0);
        QTest::newRow("clBtnShadow") << qint64(tcolor::clBtnShadow) << QColor(9, 0, 0);
        QTest::newRow("clGrayText") << qint64(tcolor::clGrayText) << QColor(10, 0, 0);
        QTest::newRow("clBtnText") << qint64(tcolor::clBtnText) << QColor(11, 0, 0);
        QTest::newRow("clHotLight") << qint64(tcolor::clHotLight) << QColor(12, 0, 0);
        QTest::newRow("clMenu") << qint64(tcolor::clMenu) << QColor(13, 0, 0);
    }

    void systemColours()
    {
        QFETCH(qint64, tcolor);
        QFETCH(QColor, expected);
        QPalette p;
        p.setColor(QPalette::All, QPalette::Button, QColor(1, 0, 0));
        p.setColor(QPalette::All, QPalette::Base, QColor(2, 0, 0));
        p.setColor(QPalette::All, QPalette::Text, QColor(3, 0, 0));
        p.setColor(QPalette::All, QPalette::ToolTipBase, QColor(4, 0, 0));
        p.setColor(QPalette::All, QPalette::ToolTipText, QColor(5, 0, 0));
        p.setColor(QPalette::All, QPalette::Highlight, QColor(6, 0, 0));
        p.setColor(QPalette::All, QPalette::HighlightedText, QColor(7, 0, 0));
        p.setColor(QPalette::All, QPalette::Midlight, QColor(8, 0, 0));
        p.setColor(QPalette::All, QPalette::Dark, QColor(9, 0, 0));
        // Sets the Disabled group alone and must stay below the QPalette::All call for Text: in
        // the other order 3 would overwrite 10 and the clGrayText row would fail.
        p.setColor(QPalette::Disabled, QPalette::Text, QColor(10, 0, 0));
        p.setColor(QPalette::All, QPalette::ButtonText, QColor(11, 0, 0));
        p.setColor(QPalette::All, QPalette::Link, QColor(12, 0, 0));
        p.setColor(QPalette::All, QPalette::Window, QColor(13, 0, 0));
        QCOMPARE(toQColor(tcolor, p), expected);
    }

    void specialColours()
    {
        // Two different kinds of "no colour": clNone is fully transparent, while clDefault and
        // unknown indexes give an invalid QColor, which a caller finds with isValid().
        QCOMPARE(toQColor(tcolor::clNone).alpha(), 0);
        QVERIFY(!toQColor(tcolor::clDefault).isValid());
        QVERIFY(!toQColor(qint64(0x80000019)).isValid()); // index 25 has no colour
        QVERIFY(!toQColor(qint64(0x800000FF)).isValid());
        // Without a palette argument the application's palette is used, so the result follows the
        // running desktop.
        QCOMPARE(toQColor(tcolor::clBtnFace), QGuiApplication::palette().color(QPalette::Button));
    }
};

LEDGORA_TEST(TestFormatFloat)
#include "tst_formatfloat.moc"
