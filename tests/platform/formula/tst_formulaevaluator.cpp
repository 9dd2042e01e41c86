/*
 * Feeds small Pascal-like scripts and bare expressions to the formula evaluator and checks the
 * value, or the error text and position, that comes back. A table row fills a Scenario, a builder
 * turns it into script text, and the matching test body evaluates that text twice: through
 * evaluateScript for the detailed result and through ParsingCalc for the plain number with its
 * error flag. The two entry points must agree on every row. Expected values are worked out by
 * hand, and failing rows compare a fragment of the Russian message, so rewording a message in the
 * evaluator breaks them.
 */
#include "FormulaEvaluator.h"
#include "TestRegistry.h"

#include <QtTest>

using formula::evaluateExpression;
using formula::evaluateScript;

namespace {

// Fixed notation with six decimals and a point whatever the locale, so 0.0362 becomes "0.036200".
// Digits past the sixth are rounded away, and a huge value such as 1e300 is written out in full,
// without an exponent.
QString number(double value)
{
    return QString::number(value, 'f', 6);
}

// Values that fill the script templates. names and formulas are parallel: names[i] is declared and
// then assigned formulas[i]. The defaults give a zero input, both rates at 1 and three variables
// set to 0, so a test overrides just what it is about.
struct Scenario {
    QString inputName = QStringLiteral("Value");
    double input = 0.0;
    double inputRate = 1.0;
    double lineRate = 1.0;
    QString names[3] = {QStringLiteral("Var1"), QStringLiteral("Var2"), QStringLiteral("Var3")};
    QString formulas[3] = {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
};

// The line script exactly as the postings code writes it: sixteen lines joined
// by a bare line feed, none after the last.
QString lineScript(const Scenario &s, const QString &formula)
{
    // Names and formulas are pasted in as they stand, without checks or quoting. The failure rows
    // rely on this: an empty name leaves " : real;" and an empty formula leaves " Result := ;".
    // The assignments run input, rates, variables, Result, so each formula can use what stands
    // above it.
    return QStringList{QStringLiteral("var "),
                       s.inputName + QStringLiteral(" : real;"),
                       QStringLiteral("RATE_VALUE : real;"),
                       QStringLiteral("RATE : real;"),
                       s.names[0] + QStringLiteral(" : real;"),
                       s.names[1] + QStringLiteral(" : real;"),
                       s.names[2] + QStringLiteral(" : real;"),
                       QStringLiteral(" begin"),
                       QStringLiteral(" ") + s.inputName + QStringLiteral(" := ") + number(s.input) +
                           QStringLiteral(";"),
                       QStringLiteral("RATE_VALUE := ") + number(s.inputRate) + QStringLiteral(";"),
                       QStringLiteral("RATE := ") + number(s.lineRate) + QStringLiteral(";"),
                       s.names[0] + QStringLiteral(" := ") + s.formulas[0] + QStringLiteral(";"),
                       s.names[1] + QStringLiteral(" := ") + s.formulas[1] + QStringLiteral(";"),
                       s.names[2] + QStringLiteral(" := ") + s.formulas[2] + QStringLiteral(";"),
                       QStringLiteral(" Result := ") + formula + QStringLiteral(";"),
                       QStringLiteral(" end;")}
        .join(QLatin1Char('\n'));
}

// The variable script of the scenario editor: only the input and its rate.
QString variableScript(const Scenario &s, const QString &formula)
{
    // lineRate, names and formulas are ignored here, so a formula that mentions RATE or Var1
    // refers to something undeclared.
    return QStringList{QStringLiteral("var "),
                       s.inputName + QStringLiteral(" : real;"),
                       QStringLiteral("RATE_VALUE : real;"),
                       QStringLiteral(" begin"),
                       QStringLiteral(" ") + s.inputName + QStringLiteral(" := ") + number(s.input) +
                           QStringLiteral(";"),
                       QStringLiteral("RATE_VALUE := ") + number(s.inputRate) + QStringLiteral(";"),
                       QStringLiteral(" Result := ") + formula + QStringLiteral(";"),
                       QStringLiteral(" end;")}
        .join(QLatin1Char('\n'));
}

// Rates left out stay at 1, which makes conversion neutral: withInput(100) gives Value = 100 with
// RATE_VALUE = RATE = 1.
Scenario withInput(double input, double inputRate = 1.0, double lineRate = 1.0)
{
    Scenario s;
    s.input = input;
    s.inputRate = inputRate;
    s.lineRate = lineRate;
    return s;
}

} // namespace

// Qt Test runs each private slot as a test; a slot with the _data suffix is not a test itself but
// fills the table for the slot of the same name, which then runs once per row. Because Q_OBJECT
// stands in a .cpp file, the .moc include has to stay below the class.
class TestFormulaEvaluator : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaultScenarioScriptVerbatim()
    {
        // A new scenario with a new line, base-currency rates: the line is the
        // input value. Written out by hand so the builder above cannot hide a
        // difference from the real text.
        const QString script =
            QStringLiteral("var \nValue : real;\nRATE_VALUE : real;\nRATE : real;\n"
                           "Var1 : real;\nVar2 : real;\nVar3 : real;\n begin\n"
                           " Value := 0.000000;\nRATE_VALUE := 1.000000;\nRATE := 1.000000;\n"
                           "Var1 := 0;\nVar2 := 0;\nVar3 := 0;\n Result := Value;\n end;");
        // Ties the builder to the literal text first; the rows below are built with lineScript and
        // depend on it being exact.
        QCOMPARE(script, lineScript(Scenario{}, QStringLiteral("Value")));
        const auto result = evaluateScript(script);
        QVERIFY2(result.ok, qPrintable(result.error));
        // QCOMPARE on doubles allows a relative error, which shrinks to nothing at zero, so this
        // demands an exact 0.
        QCOMPARE(result.value, 0.0);
    }

    void lineScripts_data()
    {
        // The column types and names must match the QFETCH calls in lineScripts(), or the test
        // aborts at run time.
        QTest::addColumn<QString>("script");
        QTest::addColumn<double>("expected");

        QTest::newRow("input value") << lineScript(withInput(100), QStringLiteral("Value")) << 100.0;
        // 18/100 has to be a real division: 100 * (1 - 0.18) = 82. Integer division would give 0
        // and leave 100.
        QTest::newRow("VAT off, upper-case name")
            << lineScript(withInput(100), QStringLiteral("VALUE * (1 - 18/100)")) << 82.0;
        // 10 units of a currency at 30 into the base currency, and back.
        QTest::newRow("into line currency")
            << lineScript(withInput(10, 30, 1), QStringLiteral("VALUE * RATE_VALUE / RATE")) << 300.0;
        QTest::newRow("from base at 30")
            << lineScript(withInput(300, 1, 30), QStringLiteral("value * rate_value / rate")) << 10.0;
        // The minus goes through the script as well, since the input is assigned as " Value :=
        // -5.000000;".
        QTest::newRow("negative input") << lineScript(withInput(-5), QStringLiteral("Value * 2")) << -10.0;
        // The script carries 1234.567890, so the seventh decimal is already gone before evaluation
        // and the expected value is 1234.56789.
        QTest::newRow("input written with six decimals")
            << lineScript(withInput(1234.5678901), QStringLiteral("Value")) << 1234.56789;
        QTest::newRow("rate 0.0362") << lineScript(withInput(1000, 0.0362),
                                                   QStringLiteral("Value * RATE_VALUE"))
                                     << 36.2;

        // Variables run in order: 2 may use 1, 3 may use 1 and 2. For 100:
        // Var1 = 200, Var2 = 201, Var3 = 50.25, Var3 - Var1 = -149.75.
        Scenario chained = withInput(100);
        chained.formulas[0] = QStringLiteral("Value * 2");
        chained.formulas[1] = QStringLiteral("Var1 + 1");
        chained.formulas[2] = QStringLiteral("Var2 / 4");
        QTest::newRow("chained variables") << lineScript(chained, QStringLiteral("Var3 - Var1")) << -149.75;

        // Declares Summa_1 and Nds but uses them in other letter cases, so lookup must ignore case
        // for renamed variables too. Nds = 50 * 20 / 120 = 8.333333, which leaves 41.666667.
        Scenario named = withInput(50);
        named.inputName = QStringLiteral("Summa_1");
        named.names[0] = QStringLiteral("Nds");
        named.formulas[0] = QStringLiteral("summa_1 * 20 / 120");
        QTest::newRow("own names") << lineScript(named, QStringLiteral("SUMMA_1 - NDS"))
                                   << 50.0 - 50.0 * 20 / 120;

        QTest::newRow("precedence") << lineScript(withInput(2), QStringLiteral("Value + 3 * 4")) << 14.0;
        QTest::newRow("parentheses") << lineScript(withInput(2), QStringLiteral("(Value + 3) * 4")) << 20.0;
        // (10 - 4) - 3 = 3; grouping from the right would give 10 - (4 - 3) = 9.
        QTest::newRow("left to right minus")
            << lineScript(withInput(10), QStringLiteral("Value - 4 - 3")) << 3.0;
        // (100 / 10) / 5 = 2; grouping from the right would give 50.
        QTest::newRow("left to right divide")
            << lineScript(withInput(100), QStringLiteral("Value / 10 / 5")) << 2.0;
        // A sign may follow an operator directly: (-2) * (-3) = 6.
        QTest::newRow("unary minus") << lineScript(withInput(2), QStringLiteral("-Value * -3")) << 6.0;
        QTest::newRow("minus a group") << lineScript(withInput(1), QStringLiteral("- (Value + 2)")) << -3.0;
        QTest::newRow("constant") << lineScript(withInput(7), QStringLiteral("100.1")) << 100.1;
        QTest::newRow("exponent") << lineScript(withInput(7), QStringLiteral("2.5E3")) << 2500.0;
        // Numbers as they are written here, with a decimal comma, wherever
        // the comma cannot separate a function's arguments.
        QTest::newRow("decimal comma") << lineScript(withInput(7), QStringLiteral("12,5*2")) << 25.0;
        QTest::newRow("decimal comma in parentheses")
            << lineScript(withInput(7), QStringLiteral("(12,5 + Value) * 2")) << 39.0;
        QTest::newRow("decimal comma, negative")
            << lineScript(withInput(7), QStringLiteral("-0,25 * Value")) << -1.75;
        // The inner parentheses are a plain group, so 1,25 is a decimal there, while the outer
        // comma still separates arguments: 1.25 * 7 = 8.75, rounded to one digit is 8.8.
        QTest::newRow("decimal comma inside a function's group")
            << lineScript(withInput(7), QStringLiteral("round((1,25 * Value), 1)")) << 8.8;
        // Read as round(12, 5), which is 12. Taken as a decimal comma it would be round(12.5) =
        // 13.
        QTest::newRow("comma in a function keeps its arguments")
            << lineScript(withInput(7), QStringLiteral("round(12,5)")) << 12.0;
        // Thousands grouped by blanks, as the number boxes show them.
        QTest::newRow("grouped thousands")
            << lineScript(withInput(2), QStringLiteral("Value * 1 234 567,5")) << 2469135.0;
        // U+00A0 must group like an ordinary blank, also together with a decimal point: 1000.25 +
        // 2 = 1002.25.
        QTest::newRow("grouped by a no-break blank")
            << lineScript(withInput(2), QStringLiteral("1\u00A0000.25 + Value")) << 1002.25;
        QTest::newRow("decimal comma in a variable")
            << variableScript(withInput(4), QStringLiteral("Value * 1,5")) << 6.0;
        // A formula typed over several lines of the memo.
        QTest::newRow("line breaks in formula")
            << lineScript(withInput(4), QStringLiteral("Value *\r\n  2")) << 8.0;
        // A ";" in a formula only adds another assignment; the last one wins.
        QTest::newRow("extra statement")
            << lineScript(withInput(4), QStringLiteral("1; Result := Value")) << 4.0;

        QTest::newRow("round half up")
            << lineScript(withInput(10.125), QStringLiteral("round(Value, 2)")) << 10.13;
        // Halves go towards positive infinity, not away from zero: -10.125 gives -10.12, where
        // rounding away from zero would give -10.13. 10.125 is exact in binary, so this is a true
        // tie.
        QTest::newRow("round negative half up")
            << lineScript(withInput(-10.125), QStringLiteral("round(Value, 2)")) << -10.12;
        // Without a second argument the result is a whole number, and 2.5 goes to 3, not to the
        // even 2.
        QTest::newRow("round to whole") << lineScript(withInput(2.5), QStringLiteral("Round(Value)")) << 3.0;
        // Negative digits round left of the point: 1250 is 12.5 hundreds, which goes up to 13,
        // hence 1300.
        QTest::newRow("round to hundreds")
            << lineScript(withInput(1250), QStringLiteral("round(Value, -2)")) << 1300.0;
        QTest::newRow("abs") << lineScript(withInput(-3), QStringLiteral("ABS(Value)")) << 3.0;
        // Cuts towards zero; rounding down would give -3.
        QTest::newRow("trunc") << lineScript(withInput(-2.7), QStringLiteral("trunc(Value)")) << -2.0;
        QTest::newRow("min") << lineScript(withInput(3), QStringLiteral("min(Value, 1, 2)")) << 1.0;
        QTest::newRow("max nested") << lineScript(withInput(3), QStringLiteral("max(Value, min(9, 5))"))
                                    << 5.0;

        QTest::newRow("variable script: double the input")
            << variableScript(withInput(100), QStringLiteral("Value * 2")) << 200.0;
        // Keywords in any case, several names in one declaration, no ";" after the last statement
        // and a closing "." are all accepted: a = 2, b = 6, sum 8.
        QTest::newRow("declarations in one line")
            << QStringLiteral("VAR a, B : Real; BEGIN a := 2; b := A * 3; result := a + b END.") << 8.0;
        QTest::newRow("no var section") << QStringLiteral("begin Result := 1 end") << 1.0;
    }
    void lineScripts()
    {
        QFETCH(QString, script);
        QFETCH(double, expected);
        const auto result = evaluateScript(script);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.value, expected);

        // Starts as true so that the check below proves ParsingCalc clears the flag on success.
        bool error = true;
        QCOMPARE(formula::ParsingCalc(script, &error), expected);
        QVERIFY(!error);
    }

    // Each message is a fragment that the error must contain, not the whole text, so some rows
    // name just the stable part.
    void failures_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("message");

        QTest::newRow("division by zero")
            << lineScript(withInput(5), QStringLiteral("Value / 0")) << "Деление на ноль";
        QTest::newRow("division by computed zero")
            << lineScript(withInput(5), QStringLiteral("1 / (Value - 5)")) << "Деление на ноль";
        QTest::newRow("zero input divides")
            << lineScript(withInput(0), QStringLiteral("100 / Value")) << "Деление на ноль";
        // The input itself is still a finite double, written with 301 digits before the point; its
        // square, 1e600, is beyond the largest double of about 1.8e308.
        QTest::newRow("overflow") << lineScript(withInput(1e300), QStringLiteral("Value * Value"))
                                  << "вне допустимого диапазона";
        // The variable script declares no RATE and no scenario variables.
        QTest::newRow("RATE in variable script")
            << variableScript(withInput(100), QStringLiteral("Value * RATE"))
            << "Неизвестная переменная \"RATE\"";
        QTest::newRow("unknown name")
            << lineScript(withInput(1), QStringLiteral("Valeu")) << "Неизвестная переменная";
        // A comma in a function's parentheses separates its arguments, so
        // there it is no decimal comma; one between digits only.
        QTest::newRow("decimal comma among arguments")
            << lineScript(withInput(1), QStringLiteral("round(Value*1,18, 2)"))
            << "Неверное число аргументов функции \"round\"";
        // 12,5 is read as 12.5 and the leftover ",3" cannot continue the expression.
        QTest::newRow("two decimal commas")
            << lineScript(withInput(1), QStringLiteral("12,5,3")) << "Ожидался конец выражения";
        // A blank groups only three digits after at most three.
        QTest::newRow("blank before four digits")
            << lineScript(withInput(1), QStringLiteral("1 2345")) << "Ожидался конец выражения";
        QTest::newRow("blank after four digits")
            << lineScript(withInput(1), QStringLiteral("1234 567")) << "Ожидался конец выражения";
        QTest::newRow("comma and a blank")
            << lineScript(withInput(1), QStringLiteral("12, 5")) << "Ожидался конец выражения";
        QTest::newRow("comma after a point")
            << lineScript(withInput(1), QStringLiteral("1.2,5")) << "Ожидался конец выражения";
        QTest::newRow("missing operand")
            << lineScript(withInput(1), QStringLiteral("Value +")) << "Ожидалось выражение";
        QTest::newRow("missing operator")
            << lineScript(withInput(1), QStringLiteral("Value Value")) << "Ожидался конец выражения";
        QTest::newRow("unclosed parenthesis")
            << lineScript(withInput(1), QStringLiteral("(Value + 1")) << "Ожидалось \")\"";
        QTest::newRow("empty formula") << lineScript(withInput(1), QString()) << "Ожидалось выражение";
        QTest::newRow("stray character")
            << lineScript(withInput(1), QStringLiteral("Value % 2")) << "Недопустимый символ \"%\"";
        QTest::newRow("Cyrillic name")
            << lineScript(withInput(1), QStringLiteral("Сумма")) << "Недопустимый символ";
        QTest::newRow("unknown function")
            << lineScript(withInput(1), QStringLiteral("sqrt(Value)")) << "Неизвестная функция \"sqrt\"";
        QTest::newRow("wrong argument count")
            << lineScript(withInput(1), QStringLiteral("abs(Value, 2)")) << "Неверное число аргументов";
        QTest::newRow("fractional round digits")
            << lineScript(withInput(1), QStringLiteral("round(Value, 1.5)")) << "Недопустимое число знаков";

        // "VALUE" and "Value" are one name because case is ignored, so the second declaration, the
        // variable, is the one reported.
        Scenario clash = withInput(1);
        clash.names[0] = QStringLiteral("VALUE");
        QTest::newRow("variable named like the input")
            << lineScript(clash, QStringLiteral("Value")) << "Переменная \"VALUE\" объявлена дважды";
        Scenario unnamed = withInput(1);
        unnamed.names[1] = QString();
        QTest::newRow("empty variable name")
            << lineScript(unnamed, QStringLiteral("Value")) << "Ожидалось имя переменной";
        Scenario keyword = withInput(1);
        keyword.names[2] = QStringLiteral("end");
        QTest::newRow("keyword as name")
            << lineScript(keyword, QStringLiteral("Value")) << "Ожидалось имя переменной";

        // Reading a declared variable before it has a value is an error, not a silent 0.
        QTest::newRow("declared, never assigned")
            << QStringLiteral("var a : real;\n begin\n Result := a;\n end;") << "не присвоено значение";
        QTest::newRow("no Result") << QStringLiteral("var a : real;\n begin\n a := 1;\n end;")
                                   << "Значение Result не вычислено";
        // Result exists without a declaration, so declaring it counts as a duplicate.
        QTest::newRow("Result declared again")
            << QStringLiteral("var Result : real; begin Result := 1; end;") << "объявлена дважды";
        QTest::newRow("other type") << QStringLiteral("var a : integer; begin Result := 1; end;")
                                    << "Ожидался тип \"real\"";
        QTest::newRow("no end") << QStringLiteral("var a : real; begin a := 1; Result := a;")
                                << "Ожидалось \"end\"";
        QTest::newRow("text after end")
            << QStringLiteral("begin Result := 1; end; Result := 2;") << "Лишний текст после \"end\"";
        QTest::newRow("empty script") << QString() << "Ожидалось \"begin\"";
        QTest::newRow("bare expression") << QStringLiteral("1 + 2") << "Ожидалось \"begin\"";
        // 150 levels must be refused while the 60 of nestingWithinLimit() must pass, so the depth
        // limit has to stay between the two.
        QTest::newRow("too deep") << lineScript(withInput(1), QString(150, QLatin1Char('(')) +
                                                                  QStringLiteral("1") +
                                                                  QString(150, QLatin1Char(')')))
                                  << "Слишком глубокая вложенность";
        // Signs nest as well as parentheses, so a long run of minuses must hit the same limit.
        QTest::newRow("too deep unary")
            << lineScript(withInput(1), QString(150, QLatin1Char('-')) + QStringLiteral("1"))
            << "Слишком глубокая вложенность";
        // The formula is just "1" and trailing blanks; the length of the text counts, not its
        // content.
        QTest::newRow("too long") << lineScript(withInput(1),
                                                QStringLiteral("1") + QString(70000, QLatin1Char(' ')))
                                  << "слишком длинный";
    }
    void failures()
    {
        QFETCH(QString, script);
        QFETCH(QString, message);
        const auto result = evaluateScript(script);
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(message), qPrintable(result.error));

        // Starts as false so that the check below proves ParsingCalc sets the flag. The value
        // returned on failure is 0.0.
        bool error = false;
        QCOMPARE(formula::ParsingCalc(script, &error), 0.0);
        QVERIFY(error);
    }

    void errorPointsAtTheFault()
    {
        const QString script = QStringLiteral("begin\n Result := 2 * Missing;\n end;");
        const auto result = evaluateScript(script);
        QVERIFY(!result.ok);
        // The position counts from the start of the whole script, not of the line or formula: 6
        // characters for the first line with its line feed plus 15 before the name make 21.
        QCOMPARE(result.position, script.indexOf(QStringLiteral("Missing")));
    }

    void nestingWithinLimit()
    {
        const QString formula =
            QString(60, QLatin1Char('(')) + QStringLiteral("Value") + QString(60, QLatin1Char(')'));
        const auto result = evaluateScript(lineScript(withInput(3), formula));
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.value, 3.0);
    }

    void bareExpressions()
    {
        const QHash<QString, double> variables{{QStringLiteral("Value"), 100.0},
                                               {QStringLiteral("RATE"), 4.0}};
        // Names passed in the hash are also matched without regard to case, "rate" finding "RATE":
        // 100 * 0.82 / 4 = 20.5.
        auto result = evaluateExpression(QStringLiteral("VALUE * (1 - 18/100) / rate"), variables);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.value, 20.5);

        result = evaluateExpression(QStringLiteral("Value /"), variables);
        QVERIFY(!result.ok);
        // Blank text has its own message here, unlike an empty formula inside a script, which
        // reports a missing expression. The variables may be left out.
        result = evaluateExpression(QStringLiteral("   "));
        QVERIFY(!result.ok);
        QCOMPARE(result.error, QStringLiteral("Пустая формула"));
    }

    void nullErrorFlagIsAllowed()
    {
        QCOMPARE(formula::ParsingCalc(QStringLiteral("begin Result := 3; end;"), nullptr), 3.0);
        // Without a flag a failure looks the same as a genuine result of 0, so callers that must
        // tell them apart have to pass one.
        QCOMPARE(formula::ParsingCalc(QStringLiteral("begin Result := 1/0; end;"), nullptr), 0.0);
    }
};

LEDGORA_TEST(TestFormulaEvaluator)
#include "tst_formulaevaluator.moc"
