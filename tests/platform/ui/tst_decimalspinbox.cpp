// What a money or rate box makes of typed text, under a Russian and a C
// locale: a comma and a point both separate decimals, blanks between digits
// are ignored, and a text with two separators is refused as it is typed —
// never read as a number ten or a thousand times too large.
#include "DecimalSpinBox.h"
#include "TestRegistry.h"

#include <QLineEdit>
#include <QtTest>

class TestDecimalSpinBox : public QObject {
    Q_OBJECT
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
        for (const char *name : {"ru_RU", "C"}) {
            const QString locale = QString::fromLatin1(name);
            QTest::addRow("%s comma", name) << locale << QStringLiteral("90,5") << 90.5;
            QTest::addRow("%s point", name) << locale << QStringLiteral("12.5") << 12.5;
            QTest::addRow("%s grouped", name) << locale << QStringLiteral("1 000,25") << 1000.25;
            // The second separator is refused as it is typed: the box keeps
            // "1,2" (or "1.2") and never becomes 12 or 1200.
            QTest::addRow("%s second separator", name) << locale << QStringLiteral("1,2.3") << 1.23;
        }
    }
    void typedIntoBox()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(double, value);
        QLocale::setDefault(QLocale(locale));
        ui::DecimalSpinBox box;
        box.setLocale(QLocale(locale));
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
        // What the box shows it reads back.
        const double shown = box.value();
        box.setValue(shown);
        box.interpretText();
        QCOMPARE(box.value(), shown);
        QLocale::setDefault(QLocale::c());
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
