/*
 * Evaluates small arithmetic scripts by recursive descent, computing values while parsing instead
 * of building a tree. tokenize() turns the text into a list closed by an EndOfText token, and an
 * Evaluator walks it with m_index: parseExpression() calls parseTerm(), which calls parseFactor(),
 * which recurses for parentheses, signs and function arguments. Variables live in one table keyed
 * by case-folded name. Faults in the text are thrown as FormulaError, and guarded() turns them
 * into a failed FormulaResult at the public boundary. An Evaluator serves a single run, because
 * its state is not reset.
 */
#include "FormulaEvaluator.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace formula {

namespace {

// Compared with QString::size(), so it counts UTF-16 units, not bytes.
constexpr qsizetype MaxScriptLength = 64 * 1024;
// Bounds the recursion of parseFactor(), so that a long run of "(" or "-" ends in an error instead
// of exhausting the stack.
constexpr int MaxDepth = 100;
constexpr int MaxRoundDigits = 15;

// Does not derive from std::exception, so guarded() needs a separate catch for it. position is an
// offset into the text, or -1 where no place applies.
struct FormulaError {
    QString message;
    qsizetype position;
};

enum class TokenKind {
    Identifier,
    Number,
    Assign,
    Colon,
    Semicolon,
    Comma,
    Dot,
    Plus,
    Minus,
    Star,
    Slash,
    LeftParen,
    RightParen,
    EndOfText
};

// Keeps the raw text and offset besides the value, because decimalComma() must know whether two
// tokens touch in the source. number is set only for the Number kind.
struct Token {
    TokenKind kind = TokenKind::EndOfText;
    QString text;
    double number = 0.0;
    qsizetype position = 0;
};

// Other alphabets are left out: a Cyrillic letter, even one that looks Latin, falls through to
// symbolKind() and is rejected with its offset.
bool isLatinLetter(QChar ch)
{
    const char16_t c = ch.unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

bool isDigit(QChar ch)
{
    return ch.unicode() >= u'0' && ch.unicode() <= u'9';
}

// A blank that groups a number's thousands ("1 234,5", also a no-break one).
bool isGroupBlank(QChar ch)
{
    return ch == QLatin1Char(' ') || ch == QChar(0x00A0) || ch == QChar(0x202F);
}

// The end of the number starting at `i`: digits (grouped in thousands by
// single blanks, as people write them here: "1 234 567"), a fraction and an
// exponent.
qsizetype numberEnd(const QString &text, qsizetype i)
{
    const qsizetype n = text.size();
    qsizetype j = i;
    while (j < n && isDigit(text.at(j)))
        ++j;
    // Two numbers never stand side by side in a formula, so a blank and
    // three digits after a short run of digits can only group them.
    if (j - i <= 3) {
        while (j < n && isGroupBlank(text.at(j))) {
            const qsizetype group = j + 1;
            // A group is exactly three digits. "1 234 567" is taken whole, with j going 1, 5, 9;
            // "1 2345" stops after the 1; "1234 567" never enters this loop, as its first run has
            // four digits.
            if (group + 3 > n || !isDigit(text.at(group)) || !isDigit(text.at(group + 1)) ||
                !isDigit(text.at(group + 2)) || (group + 3 < n && isDigit(text.at(group + 3))))
                break;
            j = group + 3;
        }
    }
    // A fraction needs digits after the point, so "end." and "1..2"
    // never swallow a point that is not part of the number.
    if (j + 1 < n && text.at(j) == QLatin1Char('.') && isDigit(text.at(j + 1))) {
        ++j;
        while (j < n && isDigit(text.at(j)))
            ++j;
    }
    if (j < n && (text.at(j) == QLatin1Char('e') || text.at(j) == QLatin1Char('E'))) {
        // k looks ahead and j follows only when a digit is found, so "2e" ends after the 2 and the
        // letter becomes a name.
        qsizetype k = j + 1;
        if (k < n && (text.at(k) == QLatin1Char('+') || text.at(k) == QLatin1Char('-')))
            ++k;
        if (k < n && isDigit(text.at(k))) {
            while (k < n && isDigit(text.at(k)))
                ++k;
            j = k;
        }
    }
    return j;
}

// The kind of the one-character token `ch` (":=" takes the next one too,
// moving `i` onto it).
TokenKind symbolKind(const QString &text, qsizetype &i)
{
    const QChar ch = text.at(i);
    switch (ch.unicode()) {
    case u':':
        if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('=')) {
            ++i;
            return TokenKind::Assign;
        }
        return TokenKind::Colon;
    case u';':
        return TokenKind::Semicolon;
    case u',':
        return TokenKind::Comma;
    case u'.':
        return TokenKind::Dot;
    case u'+':
        return TokenKind::Plus;
    case u'-':
        return TokenKind::Minus;
    case u'*':
        return TokenKind::Star;
    case u'/':
        return TokenKind::Slash;
    case u'(':
        return TokenKind::LeftParen;
    case u')':
        return TokenKind::RightParen;
    default:
        throw FormulaError{QStringLiteral("Недопустимый символ \"") + ch + QStringLiteral("\""), i};
    }
}

// A number's text without the blanks that group it.
QString digitsOf(QString number)
{
    number.removeIf(isGroupBlank);
    return number;
}

QList<Token> tokenize(const QString &text)
{
    QList<Token> tokens;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar ch = text.at(i);
        if (ch.isSpace()) {
            ++i;
            continue;
        }
        Token token;
        token.position = i;
        if (isLatinLetter(ch)) {
            qsizetype j = i + 1;
            while (j < n && (isLatinLetter(text.at(j)) || isDigit(text.at(j))))
                ++j;
            token.kind = TokenKind::Identifier;
            token.text = text.mid(i, j - i);
            i = j;
        } else if (isDigit(ch)) {
            const qsizetype j = numberEnd(text, i);
            token.kind = TokenKind::Number;
            token.text = text.mid(i, j - i);
            bool ok = false;
            // Only this copy loses its blanks; token.text keeps them, so its size still equals the
            // span in the source.
            token.number = digitsOf(token.text).toDouble(&ok); // always the C locale
            // A number too large for a double, such as 1e999, stops here instead of entering the
            // arithmetic as infinity.
            if (!ok || !std::isfinite(token.number))
                throw FormulaError{
                    QStringLiteral("Недопустимое число \"") + token.text + QStringLiteral("\""), i};
            i = j;
        } else {
            token.kind = symbolKind(text, i);
            // symbolKind() leaves i on the symbol's last character, so the slice is two characters
            // long for ":=" and one otherwise.
            token.text = text.mid(token.position, i + 1 - token.position);
            ++i;
        }
        tokens.append(token);
    }
    // The closing token stands just past the text, where errors about a premature end then point.
    // It also keeps the list from being empty, which current() relies on.
    Token end;
    end.position = n;
    tokens.append(end);
    return tokens;
}

// Expects a case-folded name. Function names are absent, so a variable may be called min:
// parseFactor() tells the two apart by the "(" that follows.
bool isKeyword(const QString &folded)
{
    return folded == QLatin1String("var") || folded == QLatin1String("begin") ||
           folded == QLatin1String("end") || folded == QLatin1String("real");
}

// An empty value means declared but not yet assigned, and reading it is an error. name keeps the
// original spelling for messages.
struct Variable {
    QString name;
    std::optional<double> value;
};

class Evaluator {
public:
    explicit Evaluator(QList<Token> tokens) : m_tokens(std::move(tokens)) {}

    // Unlike declare(), gives the variable a value at once and replaces an entry whose name
    // differs only in case. Call it before runExpression().
    void defineValue(const QString &name, double value)
    {
        m_variables.insert(name.toCaseFolded(), {name, value});
    }

    double runScript()
    {
        // Result enters the table first, so a script declaring it again gets the "declared twice"
        // error, and the lookup after the statements finds an entry.
        declare(QStringLiteral("Result"), -1);
        if (isWord("var")) {
            advance();
            parseDeclarations();
        }
        expectWord("begin");
        parseStatements();
        expectWord("end");
        // At most one closing mark is accepted: "end", "end;" and "end." pass, "end;;" is an
        // error.
        if (current().kind == TokenKind::Semicolon || current().kind == TokenKind::Dot)
            advance();
        if (current().kind != TokenKind::EndOfText)
            fail(QStringLiteral("Лишний текст после \"end\""));
        const Variable &result = m_variables[QStringLiteral("result")];
        if (!result.value)
            throw FormulaError{QStringLiteral("Значение Result не вычислено"), -1};
        return *result.value;
    }

    double runExpression()
    {
        if (current().kind == TokenKind::EndOfText)
            fail(QStringLiteral("Пустая формула"));
        const double value = parseExpression();
        if (current().kind != TokenKind::EndOfText)
            fail(QStringLiteral("Ожидался конец формулы"));
        return value;
    }

private:
    const Token &current() const { return m_tokens.at(m_index); }
    void advance()
    {
        // The index stops at EndOfText, so current() stays within the list however often this is
        // called.
        if (current().kind != TokenKind::EndOfText)
            ++m_index;
    }

    [[noreturn]] void fail(const QString &message) const { throw FormulaError{message, current().position}; }

    bool isWord(const char *word) const
    {
        return current().kind == TokenKind::Identifier &&
               current().text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    void expectWord(const char *word)
    {
        if (!isWord(word))
            fail(QStringLiteral("Ожидалось \"") + QLatin1String(word) + QStringLiteral("\""));
        advance();
    }

    void expect(TokenKind kind, const QString &what)
    {
        if (current().kind != kind)
            fail(QStringLiteral("Ожидалось ") + what);
        advance();
    }

    QString expectName()
    {
        if (current().kind != TokenKind::Identifier || isKeyword(current().text.toCaseFolded()))
            fail(QStringLiteral("Ожидалось имя переменной"));
        const QString name = current().text;
        advance();
        return name;
    }

    void declare(const QString &name, qsizetype position)
    {
        const QString key = name.toCaseFolded();
        if (m_variables.contains(key))
            throw FormulaError{QStringLiteral("Переменная \"") + name + QStringLiteral("\" объявлена дважды"),
                               position};
        m_variables.insert(key, {name, std::nullopt});
    }

    void parseDeclarations()
    {
        while (!isWord("begin") && current().kind != TokenKind::EndOfText) {
            QList<std::pair<QString, qsizetype>> names;
            do {
                if (!names.isEmpty())
                    advance(); // the comma
                // Read before expectName() moves on, so that a duplicate is reported at the name
                // itself.
                const qsizetype position = current().position;
                names.append({expectName(), position});
            } while (current().kind == TokenKind::Comma);
            expect(TokenKind::Colon, QStringLiteral("\":\""));
            if (!isWord("real"))
                fail(QStringLiteral("Ожидался тип \"real\""));
            advance();
            expect(TokenKind::Semicolon, QStringLiteral("\";\""));
            for (const auto &[name, position] : names)
                declare(name, position);
        }
    }

    void parseStatements()
    {
        for (;;) {
            // Returning at the end of the text leaves a missing "end" for runScript() to report
            // through expectWord().
            if (isWord("end") || current().kind == TokenKind::EndOfText)
                return;
            if (current().kind == TokenKind::Semicolon) {
                advance();
                continue;
            }
            const qsizetype position = current().position;
            const QString name = expectName();
            expect(TokenKind::Assign, QStringLiteral("\":=\""));
            const double value = parseExpression();
            // The target is looked up after the expression is evaluated, so a fault in the
            // expression is reported before an unknown name on the left.
            auto it = m_variables.find(name.toCaseFolded());
            if (it == m_variables.end())
                throw FormulaError{QStringLiteral("Неизвестная переменная \"") + name + QStringLiteral("\""),
                                   position};
            // Stored only now, so "x := x + 1" reads the previous value of x and fails when there
            // is none.
            it->value = value;
            // A whole expression can only be followed by its end: what the
            // user sees of a formula with more after it ("1,2,3") is that
            // the formula went on where it should have ended.
            if (!isWord("end") && current().kind != TokenKind::Semicolon)
                fail(QStringLiteral("Ожидался конец выражения"));
            // "end" stays in place for the check at the top of the loop; only the semicolon is
            // consumed.
            if (!isWord("end"))
                advance();
        }
    }

    // Stops infinity and NaN at the operation that produced them: 1e308 * 10 is reported at the
    // "*".
    static double checked(double value, qsizetype position)
    {
        if (!std::isfinite(value))
            throw FormulaError{QStringLiteral("Результат вне допустимого диапазона"), position};
        return value;
    }

    // Folds from the left, so 10 - 4 - 3 is (10 - 4) - 3 = 3. Each operand is a whole term, which
    // makes 2 + 3 * 4 equal 14.
    double parseExpression()
    {
        double value = parseTerm();
        while (current().kind == TokenKind::Plus || current().kind == TokenKind::Minus) {
            const Token op = current();
            advance();
            const double right = parseTerm();
            value = checked(op.kind == TokenKind::Plus ? value + right : value - right, op.position);
        }
        return value;
    }

    double parseTerm()
    {
        double value = parseFactor();
        while (current().kind == TokenKind::Star || current().kind == TokenKind::Slash) {
            const Token op = current();
            advance();
            const double right = parseFactor();
            if (op.kind == TokenKind::Star) {
                value = checked(value * right, op.position);
            } else {
                // Also matches -0.0. Without this test the infinity or NaN would reach checked()
                // and be reported as out of range.
                if (right == 0.0)
                    throw FormulaError{QStringLiteral("Деление на ноль"), op.position};
                value = checked(value / right, op.position);
            }
        }
        return value;
    }

    // Counts the parseFactor() calls in progress, not the operands: 1 + 1 + 1 stays at depth 1,
    // while ((1)) reaches 3, since the number itself takes a level.
    struct DepthGuard {
        explicit DepthGuard(Evaluator &owner) : m_owner(owner)
        {
            if (++m_owner.m_depth > MaxDepth)
                m_owner.fail(QStringLiteral("Слишком глубокая вложенность формулы"));
        }
        ~DepthGuard() { --m_owner.m_depth; }
        Evaluator &m_owner;
    };

    double parseFactor()
    {
        DepthGuard guard(*this);
        const Token token = current();
        switch (token.kind) {
        case TokenKind::Plus:
            advance();
            return parseFactor();
        case TokenKind::Minus:
            advance();
            // The sign covers a single factor, so -2 * 3 is (-2) * 3, and --5 works through the
            // recursion.
            return -parseFactor();
        case TokenKind::Number:
            advance();
            // decimalComma() examines the token behind the number, so the advance() has to come
            // first.
            return decimalComma(token).value_or(token.number);
        case TokenKind::LeftParen: {
            advance();
            // Grouping parentheses allow a decimal comma again, even inside a call: round((12,5))
            // has the single argument 12.5 and gives 13, while round(12,5) has two arguments.
            const bool outer = std::exchange(m_inArguments, false);
            const double value = parseExpression();
            m_inArguments = outer;
            expect(TokenKind::RightParen, QStringLiteral("\")\""));
            return value;
        }
        case TokenKind::Identifier: {
            if (isKeyword(token.text.toCaseFolded()))
                fail(QStringLiteral("Ожидалось выражение"));
            advance();
            if (current().kind == TokenKind::LeftParen)
                return callFunction(token);
            const auto it = m_variables.constFind(token.text.toCaseFolded());
            if (it == m_variables.cend())
                throw FormulaError{QStringLiteral("Неизвестная переменная \"") + token.text +
                                       QStringLiteral("\""),
                                   token.position};
            if (!it->value)
                throw FormulaError{QStringLiteral("Переменной \"") + it->name +
                                       QStringLiteral("\" не присвоено значение"),
                                   token.position};
            return *it->value;
        }
        default:
            fail(QStringLiteral("Ожидалось выражение"));
        }
    }

    // "12,5" written as people write numbers here, with a decimal comma:
    // the whole part `whole` (just read) with a comma and digits right after
    // it. Only where a comma cannot separate a function's arguments, so a
    // formula that read before reads the same ("round(x,2)" keeps its two
    // arguments); nothing when the comma is no decimal one.
    std::optional<double> decimalComma(const Token &whole)
    {
        // Offsets decide whether the pieces touch. In "12,5" the tokens start at 0, 2 and 3, so
        // the comma is at 0 + 2 and the fraction at 2 + 1, and "12.5" is read. In "12, 5" the
        // fraction starts at 4 and the comma is left alone.
        const QString digits = digitsOf(whole.text);
        if (m_inArguments || current().kind != TokenKind::Comma ||
            current().position != whole.position + whole.text.size() ||
            !std::all_of(digits.cbegin(), digits.cend(), isDigit))
            return std::nullopt;
        // This index is valid because the current token is a comma and EndOfText closes the list.
        const Token &fraction = m_tokens.at(m_index + 1);
        if (fraction.kind != TokenKind::Number || fraction.position != current().position + 1 ||
            fraction.text.contains(QLatin1Char('.')))
            return std::nullopt;
        bool ok = false;
        const double value = QString(digits + QLatin1Char('.') + fraction.text).toDouble(&ok);
        if (!ok || !std::isfinite(value))
            return std::nullopt;
        // The comma and the fraction are consumed only on success; the returns above leave the
        // comma for the caller to judge.
        advance();
        advance();
        return value;
    }

    double callFunction(const Token &name)
    {
        advance(); // "("
        // Calls nest, so the old value is kept and put back: in max(abs(1),2,5) the flag must be
        // true again after abs, or 2,5 would be read as 2.5.
        const bool outer = std::exchange(m_inArguments, true);
        QList<double> args;
        if (current().kind != TokenKind::RightParen) {
            args.append(parseExpression());
            while (current().kind == TokenKind::Comma) {
                advance();
                args.append(parseExpression());
            }
        }
        m_inArguments = outer;
        expect(TokenKind::RightParen, QStringLiteral("\")\""));

        // The arguments are evaluated by now, so a fault inside them is reported before an unknown
        // function or a wrong count.
        const QString function = name.text.toCaseFolded();
        // Has to run before args[0] is read, because "abs()" parses to an empty list.
        const auto needArgs = [&](qsizetype least, qsizetype most) {
            if (args.size() < least || args.size() > most)
                throw FormulaError{QStringLiteral("Неверное число аргументов функции \"") + name.text +
                                       QStringLiteral("\""),
                                   name.position};
        };
        if (function == QLatin1String("abs")) {
            needArgs(1, 1);
            return std::fabs(args[0]);
        }
        if (function == QLatin1String("trunc")) {
            needArgs(1, 1);
            return std::trunc(args[0]);
        }
        if (function == QLatin1String("round")) {
            needArgs(1, 2);
            const double digits = args.size() == 2 ? args[1] : 0.0;
            // Checked before the cast to int, which then loses nothing: 1.5 and 16 are refused,
            // -15 to 15 pass when whole.
            if (digits != std::trunc(digits) || std::fabs(digits) > MaxRoundDigits)
                throw FormulaError{QStringLiteral("Недопустимое число знаков в round"), name.position};
            // Scaling can overflow even for a finite argument: round(1e300, 15) passes through
            // 1e315 and becomes an error.
            return checked(roundHalfUp(args[0], int(digits)), name.position);
        }
        if (function == QLatin1String("min") || function == QLatin1String("max")) {
            needArgs(1, std::numeric_limits<qsizetype>::max());
            double value = args[0];
            for (const double arg : args)
                value = function == QLatin1String("min") ? std::min(value, arg) : std::max(value, arg);
            return value;
        }
        throw FormulaError{QStringLiteral("Неизвестная функция \"") + name.text + QStringLiteral("\""),
                           name.position};
    }

    // The power is built by repeated multiplication by 10, as the program's
    // money rounding does, so both give the same figures.
    static double roundHalfUp(double value, int digits)
    {
        double power = 1.0;
        for (int i = 0; i < std::abs(digits); ++i)
            power *= 10.0;
        // For 12.375 and 2 digits, floor(1237.5 + 0.5) is 1238 and the result 12.38. Halves go
        // toward plus infinity, so -2.5 with 0 digits gives -2.
        if (digits >= 0)
            return std::floor(value * power + 0.5) / power;
        // A negative count rounds left of the point: 1250 with -2 is floor(12.5 + 0.5) * 100 =
        // 1300.
        return std::floor(value / power + 0.5) * power;
    }

    QList<Token> m_tokens;
    qsizetype m_index = 0;
    int m_depth = 0;
    bool m_inArguments = false;           // directly inside a function's parentheses
    QHash<QString, Variable> m_variables; // keyed by the case-folded name
};

FormulaResult failure(const QString &message, qsizetype position)
{
    FormulaResult result;
    result.error = message;
    result.position = position;
    return result;
}

// Checks the length before `run` does any work. Whatever may throw, tokenize() included, has to be
// called inside `run` to be caught here.
template <typename Run> FormulaResult guarded(const QString &text, Run run)
{
    if (text.size() > MaxScriptLength)
        return failure(QStringLiteral("Текст формулы слишком длинный"), -1);
    try {
        FormulaResult result;
        result.value = run();
        result.ok = true;
        return result;
    } catch (const FormulaError &error) {
        return failure(error.message, error.position);
    } catch (const std::exception &) {
        return failure(QStringLiteral("Формулу не удалось вычислить"), -1);
    }
}

} // namespace

FormulaResult evaluateScript(const QString &script)
{
    return guarded(script, [&] {
        Evaluator evaluator(tokenize(script));
        return evaluator.runScript();
    });
}

FormulaResult evaluateExpression(const QString &expression, const QHash<QString, double> &variables)
{
    return guarded(expression, [&] {
        Evaluator evaluator(tokenize(expression));
        for (auto it = variables.cbegin(); it != variables.cend(); ++it)
            evaluator.defineValue(it.key(), it.value());
        return evaluator.runExpression();
    });
}

double ParsingCalc(const QString &script, bool *error)
{
    const FormulaResult result = evaluateScript(script);
    // Written on success as well, so the caller need not initialise the flag.
    if (error)
        *error = !result.ok;
    return result.ok ? result.value : 0.0;
}

} // namespace formula
