/*
 * Reads a bank's XML statement and turns it into import rows and opening balances.
 * ParseBankStatement fills a BankStatement from the bytes; ResolveOperationTypes and
 * ResolveStatementAccounts then write type texts and the book's account names into that same
 * object. StatementImportRows and SetOpeningBalances read those names, so the resolving has to
 * come before them. MirrorCatalogue adds the statement's operation types to the articles, where
 * later statements find them by their code. Reading errors leave as an ExchangeError with one
 * common first line.
 */
#include "BankStatementRules.h"

#include "Collation.h"
#include "DataModule.h"
#include "Database.h"
#include "Servis.h"
#include "Table.h"
#include "uBufImport.h"

#include <QSet>
#include <QXmlStreamReader>
#include <cmath>
#include <optional>

namespace exchange {

namespace {

// Far more than any statement holds; a file beyond is no statement.
constexpr int MaxAccounts = 10000;
// Counted over all accounts of the file. The catalogue is held to the same number separately, but
// there the surplus is dropped and the file is still accepted.
constexpr int MaxOperations = 1000000;

// Does not return, so the code behind a failed test may rely on the tested condition without a
// return of its own.
[[noreturn]] void fail(const QString &reason)
{
    throw ExchangeError(StatementErrorText() + QLatin1Char('\n') + reason);
}

// The reader leaves namespaces unprocessed, so names arrive with their prefix: "ns2:history" gives
// "history", and a name without a colon comes back whole. The result is a view into the argument,
// so the reader methods compare it before they move to the next token.
QStringView localName(QStringView qualified)
{
    const qsizetype colon = qualified.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? qualified : qualified.mid(colon + 1);
}

// A number as the bank writes it (point or comma), rounded to 2 places and
// written back with a point.
QString normalizedNumber(const QString &text, const char *what)
{
    QString t = text.trimmed();
    // Digit groups are not understood: "1,234.50" becomes "1.234.50", which is no number and is
    // refused.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::fabs(value) > 1e15)
        fail(QStringLiteral("Поле %1: не число \"%2\".").arg(QLatin1String(what), text.left(40)));
    const double rounded = std::round(value * 100.0) / 100.0;
    QString out = QString::number(rounded, 'f', 2);
    // "12,50" arrives here as "12.50" and leaves as "12.5". For "100.00" the loop stops at the
    // point, so the zeros of the whole part stay and the point is taken off next.
    while (out.endsWith(QLatin1Char('0')))
        out.chop(1);
    if (out.endsWith(QLatin1Char('.')))
        out.chop(1);
    // A small negative such as "-0,001" rounds to minus zero, which must not keep its sign.
    return out == QLatin1String("-0") ? QStringLiteral("0") : out;
}

// Reads back what normalizedNumber wrote, so the conversion is not tested again. An empty text
// counts as 0 here; callers that tell "no amount" from 0 test the text first.
double numberOf(const QString &text)
{
    return text.isEmpty() ? 0.0 : text.toDouble();
}

// Takes the statement out of the XML token by token. A method that reads an element is entered at
// its start tag and leaves at its end tag. nextChild() depends on that to find the next sibling,
// so a child has to be consumed by text(), skip() or a read method before the loop goes on. One
// Reader serves one document.
class Reader {
public:
    explicit Reader(const QByteArray &bytes) : m_xml(bytes) { m_xml.setNamespaceProcessing(false); }

    BankStatement read()
    {
        BankStatement statement;
        bool found = false;
        while (!m_xml.atEnd()) {
            const QXmlStreamReader::TokenType token = m_xml.readNext();
            // The DTD stands before the root element, so the document is refused before any text
            // that could use its entities is read.
            if (token == QXmlStreamReader::DTD)
                fail(QStringLiteral("Документ с описанием типа (DTD) не принимается."));
            // The element may lie at any depth, for instance inside an envelope. The first one
            // ends the search, and what follows it is not read.
            if (token == QXmlStreamReader::StartElement && localName(m_xml.qualifiedName()) == u"history") {
                readHistory(statement);
                found = true;
                break;
            }
        }
        // atEnd() is also true after a parse error. Tested the other way round, a broken file
        // would be reported as one without a statement.
        check();
        if (!found)
            fail(QStringLiteral("В документе нет выписки (элемента history)."));
        return statement;
    }

private:
    void check()
    {
        if (m_xml.hasError())
            fail(QStringLiteral("Строка %1: %2").arg(m_xml.lineNumber()).arg(m_xml.errorString()));
    }

    // The text of a leaf element; an element with children inside gives the
    // text of none of them (it is not one of ours).
    QString text()
    {
        const QString value = m_xml.readElementText(QXmlStreamReader::SkipChildElements);
        check();
        return value;
    }

    void skip()
    {
        m_xml.skipCurrentElement();
        check();
    }

    bool nextChild()
    {
        // The answer is false both at the parent's end tag and on an error. check() tells the two
        // apart, so a loop over nextChild() ends normally at the end tag alone.
        const bool more = m_xml.readNextStartElement();
        check();
        return more;
    }

    void readHistory(BankStatement &statement)
    {
        while (nextChild()) {
            const QStringView name = localName(m_xml.qualifiedName());
            if (name == u"accounts") {
                if (statement.accounts.size() >= MaxAccounts)
                    fail(QStringLiteral("Слишком много счетов."));
                statement.accounts << readAccount();
            } else if (name == u"baseListOperations") {
                readCatalogue(statement);
            } else {
                skip();
            }
        }
    }

    StatementAccount readAccount()
    {
        StatementAccount account;
        // The flag stands for the account's type, which may come after the operations in the file,
        // so the flags wait here until the whole account is read.
        QList<QPair<StatementOperation, QString>> operations; // with their "projectName" flag
        while (nextChild()) {
            const QStringView name = localName(m_xml.qualifiedName());
            if (name == u"operations") {
                // Operations that are left out below count towards the limit as well.
                if (++m_operations > MaxOperations)
                    fail(QStringLiteral("Слишком много операций."));
                QString projectFlag;
                StatementOperation op = readOperation(projectFlag);
                // An operation with a payType of 0 or less is dropped here; readOperation has not
                // parsed its date.
                if (op.payType > 0)
                    operations << qMakePair(op, projectFlag);
            } else if (name == u"accountNumber") {
                account.accountNumber = text().trimmed();
            } else if (name == u"currency") {
                account.currency = text().trimmed();
            } else if (name == u"initialBalance") {
                const QString value = text();
                account.initialBalance = value.trimmed().isEmpty()
                                             ? QStringLiteral("0")
                                             : normalizedNumber(value, "initialBalance");
            } else if (name == u"name") {
                account.name = text().trimmed();
            } else if (name == u"ownerName") {
                account.ownerName = text().trimmed();
            } else if (name == u"type") {
                account.type = text().trimmed();
            } else {
                skip();
            }
        }
        // Covers an account without the element; an empty element was already made "0" above.
        if (account.initialBalance.isEmpty())
            account.initialBalance = QStringLiteral("0");
        for (auto &[op, flag] : operations) {
            op.projectName = flag == QLatin1String("true") ? account.type : QString();
            account.operations << op;
        }
        return account;
    }

    StatementOperation readOperation(QString &projectFlag)
    {
        StatementOperation op;
        QString payType;
        QString date;
        while (nextChild()) {
            const QStringView name = localName(m_xml.qualifiedName());
            if (name == u"amount") {
                const QString value = text();
                // An empty amount stays empty and does not become "0": StatementImportRows and
                // statementStart pass over such an operation, while one of "0" is imported.
                op.amount = value.trimmed().isEmpty() ? QString() : normalizedNumber(value, "amount");
            } else if (name == u"currency") {
                op.currency = text().trimmed();
            } else if (name == u"date") {
                date = text().trimmed();
            } else if (name == u"operationId") {
                op.operationId = text().trimmed();
            } else if (name == u"payType") {
                payType = text().trimmed();
            } else if (name == u"projectName") {
                projectFlag = text().trimmed();
            } else if (name == u"title") {
                op.title = text().trimmed();
            } else if (name == u"details") {
                op.details = text().trimmed();
            } else if (name == u"rate") {
                op.rate = text().trimmed();
            } else {
                skip();
            }
        }
        bool ok = false;
        op.payType = payType.toInt(&ok);
        // An operation without a payType is refused too, since an empty text is no number.
        if (!ok)
            fail(QStringLiteral("Вид операции (payType) не число: \"%1\".").arg(payType.left(40)));
        // An operation that readAccount drops may therefore have a missing or odd date without
        // stopping the import.
        if (op.payType > 0)
            op.date = ParseStatementDate(date);
        return op;
    }

    void readCatalogue(BankStatement &statement)
    {
        while (nextChild()) {
            if (localName(m_xml.qualifiedName()) != u"operation") {
                skip();
                continue;
            }
            // One entry ties a payType code to a group and a name, which MirrorCatalogue turns
            // into a folder and an article. An entry without a code is refused, as an operation
            // is.
            CatalogueEntry entry;
            QString id;
            while (nextChild()) {
                const QStringView name = localName(m_xml.qualifiedName());
                if (name == u"groups")
                    entry.group = text().trimmed();
                else if (name == u"id")
                    id = text().trimmed();
                else if (name == u"names")
                    entry.name = text().trimmed();
                else
                    skip();
            }
            bool ok = false;
            entry.id = id.toInt(&ok);
            if (!ok)
                fail(QStringLiteral("Код вида операции (id) не число: \"%1\".").arg(id.left(40)));
            if (statement.catalogue.size() < MaxOperations)
                statement.catalogue << entry;
        }
    }

    QXmlStreamReader m_xml;
    int m_operations = 0;
};

} // namespace

// Includes operations without an amount, so the number can be above that of the import rows.
int BankStatement::operationCount() const
{
    int n = 0;
    for (const StatementAccount &account : accounts)
        n += int(account.operations.size());
    return n;
}

QString StatementErrorText()
{
    return QStringLiteral("Ошибка получения данных!");
}

QDateTime ParseStatementDate(const QString &text)
{
    const QString t = text.trimmed();
    // Reads digits at fixed places and does not compare the separators: "2024-03-05T14:30" gives 5
    // March 2024, 14:30:00. Text after the seconds is not read, so a zone mark does not shift the
    // time.
    auto part = [&t](int from, int length) {
        bool ok = false;
        const int value = t.mid(from, length).toInt(&ok);
        // The length test catches a text that is cut off: in "2024-03-5" the day is "5", which
        // converts but is one character short.
        if (!ok || t.mid(from, length).size() != length)
            fail(QStringLiteral("Неверная дата операции: \"%1\".").arg(t.left(40)));
        return value;
    };
    const QDate date(part(0, 4), part(5, 2), part(8, 2));
    QTime time(0, 0);
    // A date alone means midnight. Anything longer has to hold hours and minutes, while seconds
    // are read from 19 characters on.
    if (t.size() > 10)
        time = QTime(part(11, 2), part(14, 2), t.size() >= 19 ? part(17, 2) : 0);
    if (!date.isValid() || !time.isValid())
        fail(QStringLiteral("Неверная дата операции: \"%1\".").arg(t.left(40)));
    return QDateTime(date, time);
}

// Swaps one character for one, so lengths stay the same. Import rows and SetOpeningBalances both
// pass the account's import name through here, which makes them arrive at the same account name.
QString QuotesToBlanks(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\''), QLatin1Char(' '));
    return out;
}

BankStatement ParseBankStatement(const QByteArray &bytes)
{
    if (bytes.size() > MaxImportFileSize)
        fail(QStringLiteral("Файл слишком велик."));
    BankStatement statement = Reader(bytes).read();
    // Two accounts of one name stay two accounts: each takes its number.
    QHash<QString, int> names;
    // Counted in folded case, so "Card" and "CARD" are one name here.
    for (const StatementAccount &account : statement.accounts)
        ++names[db::foldCase(account.name)];
    for (StatementAccount &account : statement.accounts) {
        account.importName = account.name;
        // Two accounts "Card" numbered 111 and 222 become "Card 111" and "Card 222". One without a
        // number keeps the plain name.
        if (names.value(db::foldCase(account.name)) > 1 && !account.accountNumber.isEmpty())
            account.importName = account.name + QLatin1Char(' ') + account.accountNumber;
        account.importName = account.importName.left(128);
    }
    return statement;
}

BankStatement ReadBankStatement(const QString &path)
{
    QByteArray bytes;
    try {
        bytes = ReadOutsideFile(path);
    } catch (const ExchangeError &error) {
        // Thrown anew so that a file that cannot be read is reported under the same first line as
        // one that cannot be parsed.
        fail(error.message());
    }
    return ParseBankStatement(bytes);
}

void ResolveOperationTypes(BankStatement &statement, TDM &dm)
{
    QHash<int, QString> names;
    for (const CatalogueEntry &entry : statement.catalogue) {
        // Of several entries with one code the first in the file counts.
        if (!names.contains(entry.id))
            names.insert(entry.id, entry.name);
    }
    if (dm.isConnected()) {
        db::Statement mirrored(dm.database(),
                               QStringLiteral("SELECT \"Tag2\", \"DESCR\" FROM \"NOp\" WHERE \"Tag2\" > 0 "
                                              "AND \"ISFOLDER\" <> 'F' ORDER BY \"ID_NOP\" DESC"));
        // insert() replaces, so the book's name wins over the file's. The rows come with the
        // highest key first, which leaves the lowest key standing: if articles 40 and 12 carry the
        // same code, the name of 12 is written last.
        while (mirrored.step())
            names.insert(int(mirrored.int64(0)), mirrored.text(1));
    }
    // A code found in neither place gives an empty text, and StatementImportRows then falls back
    // on the operation's title.
    for (StatementAccount &account : statement.accounts) {
        for (StatementOperation &op : account.operations)
            op.typeText = names.value(op.payType);
    }
}

namespace {

struct BookAccount {
    qint64 id = 0;
    QString name;
    QString number;
};

// The first account (not a folder) that `condition` (a fixed fragment over
// the bound value ?1) finds, in `order`.
std::optional<BookAccount> bookAccount(db::Database &database, const QString &condition, const QString &order,
                                       const QString &value)
{
    db::Statement find(database,
                       QStringLiteral("SELECT \"ID\", \"SchetName\", \"Schet_CS\" FROM \"Schet\" "
                                      "WHERE %1 AND IFNULL(\"ISFOLDER\", '') <> 'F' ORDER BY %2 LIMIT 1")
                           .arg(condition, order));
    // A numbered parameter may stand in the condition and in the order at once, so one bind fills
    // both places.
    find.bind(1, value);
    if (!find.step())
        return std::nullopt;
    return BookAccount{find.int64(0), find.text(1), find.text(2).trimmed()};
}

// The account of that name as the import finds it: the exact name first,
// then in any case, the lowest key.
std::optional<BookAccount> accountNamed(db::Database &database, const QString &name)
{
    // In the order, the comparison yields 1 for an exact match and 0 otherwise, so DESC puts the
    // exact name first.
    return bookAccount(database, QStringLiteral("\"SchetName\" = ?1 COLLATE ru_nocase"),
                       QStringLiteral("\"SchetName\" = ?1 DESC, \"ID\""), name);
}

// SetOpeningBalances stores the bank's number in an account that has none, which is what lets this
// lookup succeed for the next statement.
std::optional<BookAccount> accountNumbered(db::Database &database, const QString &number)
{
    return bookAccount(database, QStringLiteral("\"Schet_CS\" = ?1"), QStringLiteral("\"ID\""), number);
}

} // namespace

// Points the statement's accounts at accounts of the book. The bank's number decides first, so a
// renamed account is still found; failing that, the name with the number is tried, then the bare
// name. When nothing fits, the name from ParseBankStatement stays, as it does without a
// connection.
void ResolveStatementAccounts(BankStatement &statement, TDM &dm)
{
    if (!dm.isConnected())
        return;
    db::Database &database = dm.database();
    // Keys of book accounts already matched in this statement, so that a later account does not
    // get one of them by name.
    QSet<qint64> taken;
    for (StatementAccount &account : statement.accounts) {
        const QString number = account.accountNumber.trimmed();
        if (!number.isEmpty()) {
            if (const auto found = accountNumbered(database, number)) {
                account.importName = found->name;
                taken.insert(found->id);
                continue;
            }
        }
        // Names are looked up in the form the import gives them, with quotes blanked and a length
        // of at most 128.
        const QString bare = QuotesToBlanks(account.name).left(128);
        const QString numbered = QString(bare + QLatin1Char(' ') + number).left(128);
        QStringList names;
        if (!number.isEmpty())
            names << numbered;
        names << bare;
        bool settled = false;
        bool bareIsAnothers = false;
        for (const QString &name : std::as_const(names)) {
            const auto found = accountNamed(database, name);
            if (!found)
                continue;
            // A namesake is another's when it was matched earlier in this statement or carries a
            // different bank number. A namesake without a number may be taken.
            if (taken.contains(found->id) || (!found->number.isEmpty() && found->number != number)) {
                bareIsAnothers = bareIsAnothers || name == bare;
                continue;
            }
            account.importName = found->name;
            taken.insert(found->id);
            settled = true;
            break;
        }
        // The bare name would book these operations into another's account. With "Card" in the
        // book under number 111, a statement's "Card" numbered 222 is imported as "Card 222".
        if (!settled && bareIsAnothers && !number.isEmpty())
            account.importName = numbered;
    }
}

QList<ImportRow> StatementImportRows(const BankStatement &statement, const StatementChoices &choices)
{
    QList<ImportRow> rows;
    for (const StatementAccount &account : statement.accounts) {
        for (const StatementOperation &op : account.operations) {
            if (op.amount.isEmpty())
                continue;
            ImportRow row;
            // The type text comes from ResolveOperationTypes; without it the bank's title names
            // the article.
            QString article = op.typeText.isEmpty() ? op.title : op.typeText;
            article.replace(QLatin1Char('\\'), QLatin1Char('/'));
            row.article = QuotesToBlanks(article);
            row.account = QuotesToBlanks(account.importName);
            row.project = choices.projectName;
            // The operation's own project, the account type set by its flag, goes before the one
            // chosen for the whole import.
            if (!op.projectName.isEmpty())
                row.project = op.projectName;
            row.date = op.date;
            row.client = QuotesToBlanks(account.ownerName);
            if (row.client.isEmpty())
                row.client = QuotesToBlanks(choices.defaultClient);
            row.opId = op.operationId;
            row.memo = QuotesToBlanks(op.details);
            if (choices.withComment)
                row.memo += QLatin1Char(' ') + choices.comment;
            row.currency = QuotesToBlanks(op.currency);
            const double amount = numberOf(op.amount);
            // Both columns hold positive numbers: -250.5 becomes an expense of 250.5. An amount of
            // 0 still gives a row, with neither column set here.
            if (amount > 0)
                row.incom = amount;
            else if (amount < 0)
                row.expense = -amount;
            rows << row;
        }
    }
    return rows;
}

// Adds the operation types that the articles do not have yet. They are matched by the code in Tag2
// and not by name, so an article renamed in the book is neither added again nor changed. An entry
// is posted before the next is tested, so a code repeated in the catalogue finds the article just
// made.
void MirrorCatalogue(TDM &dm, const BankStatement &statement)
{
    db::Database &database = dm.database();
    for (const CatalogueEntry &entry : statement.catalogue) {
        const bool exists =
            database.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOp\" WHERE \"Tag2\" = ?1"), {entry.id})
                .toInt() > 0;
        if (exists)
            continue;
        qint64 folder = 0;
        {
            // The group's folder is looked up by name in any case, with the lowest key first. If
            // there is none, folder stays 0 and is made below.
            db::Statement find(
                database, QStringLiteral("SELECT \"ID_NOP\" FROM \"NOp\" WHERE \"ISFOLDER\" = 'F' "
                                         "AND \"DESCR\" = ?1 COLLATE ru_nocase ORDER BY \"ID_NOP\" LIMIT 1"));
            find.bind(1, entry.group);
            if (find.step())
                folder = find.int64(0);
        }
        db::Table articles(database, QStringLiteral("NOp"));
        // The table is opened just to append, so the filter keeps the existing articles out of the
        // set.
        articles.setFilter(QStringLiteral("ID_NOP = (-1)"));
        articles.setFiltered(true);
        // The handlers are attached before the first append, so that the data module's rules can
        // act on both the folder and the article.
        articles.onNewRecord = [&dm](db::Dataset &set) { dm.Table_NOPNewRecord(set); };
        articles.beforePost = [&dm](db::Dataset &set) { dm.Table_NOPBeforePost(set); };
        articles.open();
        dm.NewParentID = 1;
        if (folder == 0) {
            articles.append();
            articles.setValue(QStringLiteral("ID_PARENT"), 1);
            articles.setValue(QStringLiteral("ISFOLDER"), QStringLiteral("F"));
            articles.setValue(QStringLiteral("DESCR"), entry.group.left(128));
            articles.post();
            // The key is read after the post, because the article below needs it as its parent.
            folder = articles.fieldByName(QStringLiteral("ID_NOP")).asInt64();
        }
        articles.append();
        articles.setValue(QStringLiteral("ID_PARENT"), folder);
        articles.setValue(QStringLiteral("ISFOLDER"), QStringLiteral("T"));
        articles.setValue(QStringLiteral("DESCR"), entry.name.left(128));
        // This code is what the test above and ResolveOperationTypes look for.
        articles.setValue(QStringLiteral("Tag2"), entry.id);
        articles.post();
    }
}

namespace {

// When the statement's balance holds: just before its first operation that
// is imported; invalid when it imports none for the account.
QDateTime statementStart(const StatementAccount &account)
{
    QDateTime start;
    for (const StatementOperation &op : account.operations) {
        // Empty amounts are left out as in StatementImportRows, so the date belongs to an
        // operation that gives a row. The operations need not be in date order.
        if (!op.amount.isEmpty() && op.date.isValid() && (!start.isValid() || op.date < start))
            start = op.date;
    }
    return start;
}

// The account's actual operations in the book dated before `start` (all of
// them for an invalid `start`), in the account's currency: its own as
// written, others through their rates into the base currency and the
// account currency's rate of that day.
double bookedBefore(TDM &dm, int account, int currency, const QDateTime &start)
{
    // One row per currency, with the sum as written and the sum in the base currency. TOTAL gives
    // 0.0 where SUM would give NULL, so a column without values does not spoil the difference.
    db::Statement sums(dm.database(),
                       QStringLiteral("SELECT \"Valuta\", TOTAL(\"IN\") - TOTAL(\"OUT\"), "
                                      "TOTAL((IFNULL(\"IN\", 0) - IFNULL(\"OUT\", 0)) * \"Curs\") "
                                      "FROM \"NOpM\" WHERE \"Schet\" = ?1 AND IFNULL(\"PLAN_IND\", 0) = 0 "
                                      "AND (?2 IS NULL OR \"DATE_M\" < ?2) GROUP BY \"Valuta\""));
    sums.bind(1, account);
    // A NULL switches the date condition off, and the whole account is summed.
    sums.bind(2, start.isValid() ? QVariant(start) : QVariant());
    double total = 0;
    while (sums.step()) {
        if (sums.int64(0) == currency) {
            // Amounts in the account's own currency are added without a rate, so rate changes
            // cannot distort them.
            total += sums.real(1);
        } else {
            const double rate =
                dm.GetRateOnDate(currency, (start.isValid() ? start : QDateTime::currentDateTime()).date());
            // With a rate of 90 for the account's currency, operations worth 4500 in the base
            // currency add 50. A rate that is not above 0 counts as 1.
            total += sums.real(2) / (rate > 0 ? rate : 1.0);
        }
    }
    return total;
}

} // namespace

// Sets the opening balances so that the book agrees with the bank at the start of the statement: a
// balance of 1000 with 300 booked before then gives 700. The result replaces the stored balance
// and is not added to it, so a repeated call over the same earlier operations writes the same
// value.
void SetOpeningBalances(TDM &dm, ImportService &service, const BankStatement &statement)
{
    db::Database &database = dm.database();
    for (const StatementAccount &account : statement.accounts) {
        const double balance = numberOf(account.initialBalance);
        // The name has the same form as in the import rows, so this finds the account they are
        // booked to, or makes it.
        const int id =
            service.FindOrCreateAccount(-1, QuotesToBlanks(account.importName), QStringLiteral("imp"));
        if (id <= 0)
            continue;
        // Stays 1 when the bank's currency code is not in "Money". The key is used both for the
        // sum of earlier operations and for the currency written to the account.
        int currency = 1;
        {
            db::Statement find(database, QStringLiteral("SELECT \"ID\" FROM \"Money\" WHERE \"CODE\" = ?1 "
                                                        "COLLATE ru_nocase ORDER BY \"ID\" LIMIT 1"));
            find.bind(1, account.currency);
            if (find.step())
                currency = int(find.int64(0));
        }
        // The statement's balance is the account's just before the
        // statement; what the book already holds of the account before then
        // (an earlier statement, entries by hand) is part of that balance
        // and comes off the opening one, or a second statement would count
        // the first one's operations twice. Without an operation to date it
        // the balance is the account's now.
        const double opening =
            RoundDigits(balance - bookedBefore(dm, id, currency, statementStart(account)), 2);
        // The account keeps the bank's number, so that the next statement
        // finds it by the number whatever the account is called.
        database.exec(
            QStringLiteral("UPDATE \"Schet\" SET \"Remainder\" = ?1, \"ID_Currency\" = ?2, "
                           "\"Remainder_Curr\" = ?2, \"LastModif\" = ?3, \"Schet_CS\" = "
                           "CASE WHEN IFNULL(\"Schet_CS\", '') = '' AND ?5 <> '' THEN ?5 "
                           "ELSE \"Schet_CS\" END WHERE \"ID\" = ?4"),
            {opening, currency, QDateTime::currentDateTime(), id, account.accountNumber.trimmed().left(128)});
    }
}

} // namespace exchange
