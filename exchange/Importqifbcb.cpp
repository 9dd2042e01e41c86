#include "Importqifbcb.h"

#include <QHash>
#include <QStringTokenizer>
#include <array>
#include <cmath>

namespace exchange {

namespace {

const QString NoArticle = QStringLiteral("Статья не определена");
const QString NoAccount = QStringLiteral("Счет не определен");
const QString SplitArticle = QStringLiteral("Составной платеж");

// The numbers of a date text in order, with what stood around them.
struct DateNumbers {
    std::array<int, 3> value{-1, -1, -1};
    std::array<int, 3> digits{0, 0, 0};
    std::array<bool, 3> afterApostrophe{false, false, false};
    int count = 0;
    bool dots = false;
    bool apostrophe = false;
    bool overflow = false;
};

// Blanks are skipped, digits gather, any other character ends a pending
// number; up to three numbers are read.
DateNumbers readDateNumbers(QStringView text)
{
    DateNumbers n;
    // The pending number: its digits counted, the first six of them read.
    int pending = 0;
    int pendingDigits = 0;
    bool apostropheBefore = false;
    auto store = [&] {
        if (n.count < 3) {
            if (pendingDigits > 4)
                n.overflow = true;
            n.value[n.count] = pending;
            n.digits[n.count] = pendingDigits;
            n.afterApostrophe[n.count] = apostropheBefore;
            ++n.count;
        }
        pending = 0;
        pendingDigits = 0;
        apostropheBefore = false;
    };
    for (const QChar c : text) {
        if (n.count >= 3)
            break;
        if (c.isSpace())
            continue;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            if (pendingDigits++ < 6)
                pending = pending * 10 + (c.unicode() - u'0');
            continue;
        }
        if (pendingDigits > 0)
            store();
        if (c == QLatin1Char('\'')) {
            apostropheBefore = true;
            n.apostrophe = true;
        } else if (c == QLatin1Char('.')) {
            n.dots = true;
        }
    }
    if (pendingDigits > 0)
        store();
    return n;
}

bool looksLikeYear(const DateNumbers &n, int place)
{
    const int v = n.value[place];
    return n.digits[place] >= 3 || v > 31 || (v == 0 && n.digits[place] > 0) || n.afterApostrophe[place];
}

QStringView stripLetter(QStringView line)
{
    QStringView text = line.trimmed();
    if (text.startsWith(QLatin1Char('D'), Qt::CaseInsensitive))
        text = text.mid(1);
    return text.trimmed();
}

enum class Section { Transactions, Account, Classes, Skipped };

// What a header line switches to; nothing for the option lines, which
// leave the section as it is.
std::optional<Section> sectionOfHeader(QStringView line)
{
    const QString low = line.trimmed().toString().toLower();
    if (low.startsWith(QLatin1String("!account")))
        return Section::Account;
    for (const char *type : {"!type:bank", "!type:cash", "!type:ccard", "!type:oth"}) {
        if (low.startsWith(QLatin1String(type)))
            return Section::Transactions;
    }
    if (low.startsWith(QLatin1String("!option:")) || low.startsWith(QLatin1String("!clear:")))
        return std::nullopt;
    if (low.startsWith(QLatin1String("!type:class")))
        return Section::Classes;
    return Section::Skipped;
}

// The lines of a text, each without the blanks around it: views into the
// text, which must outlive them.
QList<QStringView> trimmedLines(QStringView text)
{
    QList<QStringView> lines;
    lines.reserve(text.count(QLatin1Char('\n')) + 1);
    for (const QStringView line : QStringTokenizer(text, QLatin1Char('\n')))
        lines << line.trimmed();
    return lines;
}

QString detectDateOrder(const QList<QStringView> &lines, const QString &defaultOrder, bool *undecided);

QString lineError(int line, const QString &text)
{
    return QStringLiteral("Ошибка в файле QIF, строка %1: %2").arg(line).arg(text);
}

} // namespace

QString ClassifyQifDate(const QString &dateText)
{
    const DateNumbers n = readDateNumbers(dateText);
    QString pattern = QStringLiteral("xxx");
    if (n.count < 3)
        return pattern;
    int day = -1;
    for (int i = 0; i < 3 && day < 0; ++i) {
        if (n.value[i] >= 13 && n.value[i] <= 31 && !looksLikeYear(n, i))
            day = i;
    }
    int year = -1;
    for (int i = 0; i < 3 && year < 0; ++i) {
        if (i != day && looksLikeYear(n, i))
            year = i;
    }
    if (day >= 0)
        pattern[day] = QLatin1Char('d');
    if (year < 0)
        return pattern;
    pattern[year] = QLatin1Char('y');
    for (int i = 0; i < 3; ++i) {
        if (pattern[i] == QLatin1Char('x')) {
            if (n.value[i] < 13)
                pattern[i] = QLatin1Char('m');
            break;
        }
    }
    return pattern;
}

// How often the dates step back in time when read in `order`: a statement
// lists its records in date order, so the order a file supports steps back
// least.
int stepsBack(const QList<DateNumbers> &dates, const QString &order)
{
    int steps = 0;
    QDate previous;
    for (const DateNumbers &n : dates) {
        int day = 0, month = 0, year = 0;
        for (int i = 0; i < 3; ++i) {
            const char letter = order.at(i).toLatin1();
            (letter == 'd' ? day : letter == 'm' ? month : year) = n.value[i];
        }
        const QDate date(year < 80 ? year + 2000 : year < 1900 ? year + 1900 : year, month, day);
        if (!date.isValid())
            return int(dates.size()) + 1; // not an order this file supports at all
        if (previous.isValid() && date < previous)
            ++steps;
        previous = date;
    }
    return steps;
}

QString DetectQifDateOrder(const QStringList &lines, const QString &defaultOrder)
{
    return DetectQifDateOrder(lines, defaultOrder, nullptr);
}

QString DetectQifDateOrder(const QStringList &lines, const QString &defaultOrder, bool *undecided)
{
    QList<QStringView> trimmed;
    trimmed.reserve(lines.size());
    for (const QString &line : lines)
        trimmed << QStringView(line).trimmed();
    return detectDateOrder(trimmed, defaultOrder, undecided);
}

namespace {

// The date order of a file's lines, each without the blanks around it.
QString detectDateOrder(const QList<QStringView> &lines, const QString &defaultOrder, bool *undecided)
{
    if (undecided)
        *undecided = false;
    QList<DateNumbers> dates;
    std::array<int, 3> yearVotes{0, 0, 0};
    std::array<int, 3> dayVotes{0, 0, 0};
    bool dots = false;
    bool apostrophe = false;
    bool any = false;
    Section section = Section::Transactions;
    for (const QStringView line : lines) {
        if (line.startsWith(QLatin1Char('!'))) {
            if (const auto next = sectionOfHeader(line))
                section = *next;
            continue;
        }
        if (section != Section::Transactions || !line.startsWith(QLatin1Char('D'), Qt::CaseInsensitive))
            continue;
        const DateNumbers n = readDateNumbers(stripLetter(line));
        if (n.count < 3)
            continue;
        any = true;
        dates << n;
        dots = dots || n.dots;
        apostrophe = apostrophe || n.apostrophe;
        for (int i = 0; i < 3; ++i) {
            if (looksLikeYear(n, i))
                ++yearVotes[i];
        }
        for (int i = 0; i < 3; ++i) {
            if (n.value[i] >= 13 && n.value[i] <= 31 && !looksLikeYear(n, i))
                ++dayVotes[i];
        }
    }
    if (!any)
        return defaultOrder;
    // The place most dates mark as a year; none marked: the third.
    int year = 2;
    int best = 0;
    for (int i = 0; i < 3; ++i) {
        if (yearVotes[i] > best) {
            best = yearVotes[i];
            year = i;
        }
    }
    int day = -1;
    for (int i = 0; i < 3; ++i) {
        if (i != year && dayVotes[i] > 0 && (day < 0 || dayVotes[i] > dayVotes[day]))
            day = i;
    }
    QString order = QStringLiteral("xxx");
    order[year] = QLatin1Char('y');
    if (day < 0) {
        if (year == 0)
            return QStringLiteral("ymd");
        if (year == 2) {
            // No day above 12 anywhere: both orders read every date. The
            // one under which the records run in date order wins; a tie
            // goes by the separators, else by the default, and the caller
            // is told that the numbers alone did not decide.
            const int dayFirst = stepsBack(dates, QStringLiteral("dmy"));
            const int monthFirst = stepsBack(dates, QStringLiteral("mdy"));
            if (dayFirst != monthFirst)
                return dayFirst < monthFirst ? QStringLiteral("dmy") : QStringLiteral("mdy");
            if (undecided)
                *undecided = !dots && !apostrophe;
            if (dots)
                return QStringLiteral("dmy");
            if (apostrophe)
                return QStringLiteral("mdy");
            return defaultOrder.indexOf(QLatin1Char('y')) == 2 ? defaultOrder : QStringLiteral("dmy");
        }
        return QStringLiteral("dym");
    }
    order[day] = QLatin1Char('d');
    order[order.indexOf(QLatin1Char('x'))] = QLatin1Char('m');
    return order;
}

} // namespace

QDate ParseQifDate(QStringView line, const QString &order)
{
    const DateNumbers n = readDateNumbers(stripLetter(line));
    if (n.count < 3 || n.overflow || order.size() != 3)
        return {};
    int day = -1, month = -1, year = -1;
    for (int i = 0; i < 3; ++i) {
        switch (order.at(i).toLatin1()) {
        case 'd':
            day = n.value[i];
            break;
        case 'm':
            month = n.value[i];
            break;
        case 'y':
            year = n.value[i];
            break;
        default:
            return {};
        }
    }
    if (day < 0 || month < 0 || year < 0)
        return {};
    if (year < 80)
        year += 2000;
    else if (year < 1900)
        year += 1900;
    return QDate(year, month, day);
}

std::optional<double> ParseQifAmount(QStringView text)
{
    QString t = text.trimmed().toString();
    for (const QChar c : {QChar(' '), QChar('\''), QChar(0x00A0), QChar(0x202F)})
        t.remove(c);
    bool negative = false;
    if (t.startsWith(QLatin1Char('-'))) {
        negative = true;
        t = t.mid(1);
    } else if (t.startsWith(QLatin1Char('+'))) {
        t = t.mid(1);
    }
    // The decimal mark: a "." or "," followed by one or two digits that end
    // the text (read by hand: a pattern match per amount cost a statement
    // of many rows more than the rest of the amount).
    const auto digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    const auto mark = [](QChar c) { return c == QLatin1Char('.') || c == QLatin1Char(','); };
    const qsizetype size = t.size();
    qsizetype at = -1;
    if (size >= 2 && digit(t.at(size - 1))) {
        if (mark(t.at(size - 2)))
            at = size - 2;
        else if (size >= 3 && digit(t.at(size - 2)) && mark(t.at(size - 3)))
            at = size - 3;
    }
    QString fraction;
    if (at >= 0) {
        fraction = t.mid(at + 1);
        t.truncate(at);
    }
    t.remove(QLatin1Char(','));
    t.remove(QLatin1Char('.'));
    if (t.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    for (const QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    if (t.size() > 13)
        return std::nullopt;
    // At most 13 digits: the number is exact as a whole and as a double.
    const auto digits = [](const QString &text) {
        qint64 number = 0;
        for (const QChar c : text)
            number = number * 10 + (c.unicode() - u'0');
        return double(number);
    };
    const double whole = digits(t);
    const double part = fraction.isEmpty() ? 0.0 : digits(fraction) / (fraction.size() == 1 ? 10.0 : 100.0);
    const double value = std::round((whole + part) * 100.0) / 100.0;
    return negative ? -value : value;
}

QString SplitQifCategory(const QString &text, QString &classText)
{
    classText.clear();
    QString category = text;
    if (category.contains(QLatin1Char('/'))) {
        classText = category.mid(category.lastIndexOf(QLatin1Char('/')) + 1).trimmed().left(64);
        category = category.left(category.indexOf(QLatin1Char('/')));
    }
    category = category.trimmed();
    // The last two levels: what follows the last colon but one.
    const qsizetype last = category.lastIndexOf(QLatin1Char(':'));
    const qsizetype before = last > 0 ? category.lastIndexOf(QLatin1Char(':'), last - 1) : -1;
    QString article = last < 0 ? category : category.mid(before + 1);
    if (article.size() >= 130)
        article.truncate(129);
    return article;
}

namespace {

// One record of a transaction list, as read so far.
struct QifRecord {
    int startLine = 0;
    bool content = false;
    std::optional<double> amount;
    QString article = NoArticle;
    QString payee;
    QString address;
    QString memo;
    QString bracketedCategory;
    QString category;
    QString number;
};

// The reader of one QIF text, line by line: what carries from one line and
// one record to the next.
struct QifParser {
    QString order; // the file's date order
    QList<ImportRow> rows;
    Section section = Section::Transactions;
    QString account;
    QString pendingAccount;
    // A file that opens with a bank or card type may start with an opening
    // balance whose category names the account in brackets.
    bool openingRecordPossible = false;
    bool firstNonEmpty = true;
    // The project and the date carry from one record to the next: a record
    // without a category keeps the last class, one without a date the last
    // date.
    QString project;
    QDate date;
    // The last date's midnight and its text, which the records of one day
    // share: working out a local moment costs more than the rest of a row.
    QDate midnightOf;
    QDateTime midnight;
    QString midnightText;
    QifRecord record;
    ContentKeys keys{QStringLiteral("QIF")};

    void readLine(int lineNo, QStringView line);
    void header(QStringView line);
    // Lines of the class and account lists; true when the line was theirs.
    bool listLine(QChar letter, QStringView rest);
    void endRecord();
    void addRow(double amount);
    void field(int lineNo, QChar letter, QStringView rest);
};

void QifParser::readLine(int lineNo, QStringView line)
{
    if (line.startsWith(QLatin1Char('!'))) {
        header(line);
        return;
    }
    firstNonEmpty = false;
    const QChar letter = line.at(0).toUpper();
    const QStringView rest = line.mid(1).trimmed();
    if (listLine(letter, rest))
        return;
    if (!record.content) {
        record = QifRecord();
        record.startLine = lineNo;
    }
    if (letter == QLatin1Char('^')) {
        if (record.content) // a lone "^" ends nothing
            endRecord();
        return;
    }
    record.content = true;
    field(lineNo, letter, rest);
}

void QifParser::header(QStringView line)
{
    if (record.content)
        throw ExchangeError(lineError(record.startLine, QStringLiteral("запись не закончена знаком \"^\".")));
    const auto next = sectionOfHeader(line);
    if (firstNonEmpty) {
        const QString low = line.toString().toLower();
        openingRecordPossible =
            low.startsWith(QLatin1String("!type:bank")) || low.startsWith(QLatin1String("!type:ccard"));
    }
    firstNonEmpty = false;
    if (next)
        section = *next;
    pendingAccount.clear();
}

bool QifParser::listLine(QChar letter, QStringView rest)
{
    if (section == Section::Skipped)
        return true;
    if (section == Section::Classes) {
        // A class list: each name becomes the running project.
        if (letter == QLatin1Char('N') && !rest.isEmpty())
            project = rest.left(64).trimmed().toString();
        return true;
    }
    if (section == Section::Account) {
        if (letter == QLatin1Char('N'))
            pendingAccount = rest.left(128).toString();
        else if (letter == QLatin1Char('^')) {
            if (!pendingAccount.isEmpty())
                account = pendingAccount;
            pendingAccount.clear();
        }
        return true;
    }
    return false;
}

void QifParser::endRecord()
{
    // Only the money program's own opening-balance record names the
    // account; any other bracketed category is a transfer.
    const bool opening = openingRecordPossible && !record.bracketedCategory.isEmpty() &&
                         record.payee.compare(QStringLiteral("Opening Balance"), Qt::CaseInsensitive) == 0;
    openingRecordPossible = false;
    if (opening) {
        account = record.bracketedCategory.left(128);
    } else {
        if (!date.isValid())
            throw ExchangeError(lineError(record.startLine, QStringLiteral("в записи нет даты (строка D).")));
        const double amount = record.amount.value_or(0.0);
        if (amount != 0.0)
            addRow(amount);
    }
    record = QifRecord();
}

// The day's midnight as QDateTime's ISO text gives it ("2024-02-01T00:00:00"),
// with the digits set by hand for the years of four digits: every record
// of a statement names it in its identifier.
QString isoMidnight(const QDate &day)
{
    if (!day.isValid() || day.year() < 1000 || day.year() > 9999)
        return QDateTime(day, QTime(0, 0)).toString(Qt::ISODate);
    char16_t text[] = u"0000-00-00T00:00:00";
    auto put = [&text](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = char16_t(u'0' + value % 10);
    };
    put(0, day.year(), 4);
    put(5, day.month(), 2);
    put(8, day.day(), 2);
    return QString::fromUtf16(text, 19);
}

void QifParser::addRow(double amount)
{
    ImportRow row;
    row.article = record.article;
    row.account = account.isEmpty() || account.at(0) < QLatin1Char(' ') ? NoAccount : account;
    row.project = project;
    if (date != midnightOf || !midnight.isValid()) {
        midnightOf = date;
        midnight = QDateTime(date, QTime(0, 0));
        midnightText = isoMidnight(date);
    }
    row.date = midnight;
    row.client = (record.address.isEmpty() ? record.payee : record.address).left(128);
    row.incom = amount > 0 ? amount : 0.0;
    row.expense = amount < 0 ? -amount : 0.0;
    row.memo = record.memo;
    // A QIF record carries no identifier of its own: the same record read
    // again gets the same one, so a file imported twice adds nothing the
    // second time. Equal records of one file stay apart by their count.
    row.opId = keys.next({row.account, midnightText, QString::number(amount, 'f', 2), record.payee,
                          record.address, row.memo, record.category, record.number});
    rows.append(std::move(row));
}

void QifParser::field(int lineNo, QChar letter, QStringView rest)
{
    switch (letter.toLatin1()) {
    case 'D':
        date = ParseQifDate(rest, order);
        if (!date.isValid())
            throw ExchangeError(
                lineError(lineNo, QStringLiteral("неверная дата \"%1\".").arg(rest.left(40))));
        break;
    case 'T':
    case 'U':
        if (letter == QLatin1Char('U') && record.amount)
            break; // "T" and "U" carry the same amount
        record.amount = ParseQifAmount(rest);
        if (!record.amount || std::fabs(*record.amount) > 1e13)
            throw ExchangeError(
                lineError(lineNo, QStringLiteral("неверная сумма \"%1\".").arg(rest.left(40))));
        break;
    case 'P':
        record.payee = rest.toString();
        break;
    case 'A':
        if (record.address.isEmpty() && !rest.isEmpty()) {
            const qsizetype bracket = rest.indexOf(QLatin1Char('['));
            record.address = (bracket >= 0 ? rest.left(bracket) : rest).trimmed().toString();
        }
        break;
    case 'M':
    case 'E':
        if (!rest.isEmpty())
            record.memo = rest.toString();
        break;
    case 'L':
        if (!rest.isEmpty()) {
            record.category = rest.toString();
            record.article = SplitQifCategory(record.category, project);
            if (rest.startsWith(QLatin1Char('[')) && rest.contains(QLatin1Char(']')))
                record.bracketedCategory =
                    rest.mid(1, rest.indexOf(QLatin1Char(']')) - 1).trimmed().toString();
        }
        break;
    case '$':
        record.article = SplitArticle;
        break;
    case 'N':
        record.number = rest.toString();
        break;
    default:
        break; // number, cleared mark, split categories and the like
    }
}

} // namespace

QList<ImportRow> ParseQifText(const QString &text, QifReading *reading)
{
    const QList<QStringView> lines = trimmedLines(text);
    bool undecided = false;
    QifParser parser;
    parser.order = detectDateOrder(lines, QStringLiteral("dmy"), &undecided);
    if (reading) {
        reading->dateOrder = parser.order;
        reading->orderUndecided = undecided;
    }
    for (int i = 0; i < lines.size(); ++i) {
        const QStringView line = lines.at(i);
        if (!line.isEmpty())
            parser.readLine(i + 1, line);
    }
    // Many writers leave the last "^" out: the end of the file closes the
    // last record as the sign would.
    if (parser.record.content)
        parser.endRecord();
    return std::move(parser.rows);
}

QList<ImportRow> ParseQifFile(const QString &path, QifReading *reading)
{
    return ParseQifText(DecodeOutsideText(ReadOutsideFile(path)), reading);
}

QString QifDateOrderNote(const QifReading &reading)
{
    if (!reading.orderUndecided)
        return QString();
    const QString order = reading.dateOrder == QLatin1String("mdy") ? QStringLiteral("месяц/день/год")
                                                                    : QStringLiteral("день/месяц/год");
    return QStringLiteral("В датах файла ни одно число не больше 12, и по ним не понять, где день, а где "
                          "месяц. Даты прочитаны в порядке \"%1\": проверьте их в таблице импорта.")
        .arg(order);
}

} // namespace exchange
