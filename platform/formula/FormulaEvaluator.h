#pragma once
// The formula evaluator of posting scenarios: a formula script in, a number
// and an error flag out.
//
// The script language is the small Pascal-like text the postings code writes:
//
//   var
//   Value : real;
//   RATE_VALUE : real;
//    begin
//    Value := 100.000000;
//   RATE_VALUE := 1.000000;
//    Result := Value * (1 - 18/100);
//    end;
//
// - "var" declares real variables ("a : real;" or "a, b : real;"); the section
//   may be empty or missing. "Result" is always declared.
// - Between "begin" and "end;" (or "end.") statements "name := expression" are
//   separated by ";"; empty statements are allowed. They run in order.
// - Expressions: numbers with a point as the decimal separator (100.1, 2.5E3),
//   or with a comma right between digits ("12,5*2") wherever a comma cannot
//   separate a function's arguments (inside "round(", "min(", "max(" ... it
//   does), declared variables, + - * / with the usual precedence, unary + and -,
//   parentheses, and the functions abs(x), round(x), round(x, digits),
//   trunc(x), min(a, b, ...), max(a, b, ...). round() rounds half up,
//   floor(x * 10^digits + 0.5) / 10^digits, as money is rounded everywhere in
//   the program.
// - Names are Latin letters, digits and "_" (not starting with a digit) and
//   are compared without regard to case.
// - The value is the last one assigned to Result.
//
// Failures never raise: an unknown or unassigned variable, a variable declared
// twice, division by zero, a result out of the double range, a syntax error, a
// script over 64 KiB or nested deeper than 100 levels all come back as an
// error with a message. Nothing in the language loops, calls out or touches
// files, so every script finishes in time linear in its length.
#include <QHash>
#include <QString>

namespace formula {

struct FormulaResult {
    bool ok = false;
    double value = 0.0;      // meaningful only when ok
    QString error;           // the reason, in the interface's words, when !ok
    qsizetype position = -1; // offset of the fault in the text, -1 when none applies
};

// Evaluates a whole formula script (declarations, "begin" ... "end;").
FormulaResult evaluateScript(const QString &script);

// Evaluates a bare expression over the given variables (names compared without
// regard to case), e.g. a formula shown on its own.
FormulaResult evaluateExpression(const QString &expression, const QHash<QString, double> &variables = {});

// The script's value for callers that only need to know whether it failed:
// *error set to true (value 0) when the script fails. error may be null.
double ParsingCalc(const QString &script, bool *error);

// The evaluator as the postings rules see it, so tests can give them another.
class FormulaEvaluator {
public:
    virtual ~FormulaEvaluator() = default;
    virtual FormulaResult evaluate(const QString &script) const { return evaluateScript(script); }
};

} // namespace formula
