/*
 * Checks the way of a bank statement from XML bytes to rows in the data folder. The helpers build
 * one statement in several encodings and flatten parsed results to text. Some tests stop at the
 * parser or at the import rows, others pass the rows to the import service, and the window tests
 * go through the bank window, its work file and the buffer window. Every test starts with a fresh
 * data folder and a scripted prompt, whose answers have to be queued before the step that asks.
 */
#include "AppPaths.h"
#include "BankStatementRules.h"
#include "DataFolderFixture.h"
#include "DataModule.h"
#include "Database.h"
#include "ImportTableRules.h"
#include "IniFile.h"
#include "ScriptedPrompt.h"
#include "Table.h"
#include "TestRegistry.h"
#include "uBuf.h"
#include "uBufImport.h"
#include "xmlimp_main.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace exchange;

namespace {

// Builds one operations element. The currency is left as the mark %CUR%, which the caller has to
// replace once the element is placed in an account; an operation does not know its account here.
QString operation(const char *amount, const char *date, const char *id, const char *payType,
                  const char *project, const char *title, const char *details, const char *rate)
{
    // The nine texts go in through a single arg call, which fills all places in one pass, so a
    // percent sign inside a value is not taken for a place. Nine is also the highest place number
    // used, and the currency mark takes it.
    return QString::fromUtf8(
               "<operations>\n<amount>%1</amount>\n<currency>%9</currency>\n<date>%2</date>\n"
               "<operationId>%3</operationId>\n<payType>%4</payType>\n<projectName>%5</projectName>\n"
               "<title>%6</title>\n<details>%7</details>\n<rate>%8</rate>\n"
               "<params><name>mcc</name><value>5411</value></params>\n</operations>\n")
        .arg(QString::fromUtf8(amount), QString::fromUtf8(date), QString::fromUtf8(id),
             QString::fromUtf8(payType), QString::fromUtf8(project), QString::fromUtf8(title),
             QString::fromUtf8(details), QString::fromUtf8(rate), QStringLiteral("%CUR%"));
}

// Two accounts, operations of several kinds (one hidden, one without an
// amount, one of a type the catalogue lacks), the catalogue, in a SOAP
// envelope. `secondName` names the second account.
QString statementXml(const QString &encoding, const QString &payType = QStringLiteral("3"),
                     const QString &secondName = QStringLiteral("Валютный счет"))
{
    // Four operations for the first account. OP-1003 has type 0 and is dropped by the parser;
    // OP-1004 has an empty amount, survives the parser and is dropped when import rows are made.
    // The type of OP-1001 stays a mark, so that a caller can put a bad value there.
    QString first = operation("-150.00", "2008-03-27T14:05:00", "OP-1001", "%PT%", "true",
                              "Оплата в магазине", "Магазин 'Ромашка'", "1") +
                    operation("2500.5", "2008-03-28T09:00:00", "OP-1002", "5", "false", "Зарплата",
                              "Аванс за март", "1") +
                    operation("-10.00", "2008-03-29T10:00:00", "OP-1003", "0", "false", "Скрытая", "", "1") +
                    operation("", "2008-03-29T11:00:00", "OP-1004", "3", "false", "Пустая", "", "1");
    first.replace(QStringLiteral("%CUR%"), QStringLiteral("RUR"));
    first.replace(QStringLiteral("%PT%"), payType);
    // The amount is "0", not empty, so this operation must reach the import. Its type 7 is missing
    // from the catalogue below and its title holds one backslash, which together test the fallback
    // to the title as article name.
    QString second =
        operation("0", "2008-03-30T12:00:00", "OP-2001", "7", "false", "Комиссия\\банка", "Нулевая", "24,5");
    second.replace(QStringLiteral("%CUR%"), QStringLiteral("USD"));
    // The encoding goes into the declaration alone. The result is still a QString, and the caller
    // must convert it to bytes of that same encoding.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n").arg(encoding) +
           QString::fromUtf8(
               "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
               "<soapenv:Body>\n<ns1:getHistoryResponse xmlns:ns1=\"urn:bank-history\">\n<history>\n"
               "<title>Выписка по счетам</title>\n<accounts>\n"
               "<accountNumber>40817810000000000001</accountNumber>\n<currency>RUR</currency>\n"
               "<initialBalance>1234,5</initialBalance>\n<name>Текущий счет</name>\n"
               "<ownerName>Иванов И.И.</ownerName>\n<type>Зарплатный проект</type>\n") +
           first +
           QString::fromUtf8("</accounts>\n<accounts>\n<accountNumber>40817840000000000002</accountNumber>\n"
                             "<currency>USD</currency>\n<initialBalance></initialBalance>\n<name>") +
           secondName + QString::fromUtf8("</name>\n<ownerName></ownerName>\n<type>Текущий</type>\n") +
           second +
           QString::fromUtf8(
               "</accounts>\n<baseListOperations>\n<version>1</version>\n"
               "<operation><groups>Покупки</groups><id>3</id><names>Оплата картой</names></operation>\n"
               "<operation><groups>Поступления</groups><id>5</id><names>Зачисление зарплаты</names>"
               "</operation>\n</baseListOperations>\n</history>\n</ns1:getHistoryResponse>\n"
               "</soapenv:Body>\n</soapenv:Envelope>\n");
}

QByteArray utf8Copy()
{
    return statementXml(QStringLiteral("UTF-8")).toUtf8();
}

// Declaration and bytes both have to be windows-1251, or the parser would read the Cyrillic names
// wrongly.
QByteArray cp1251Copy()
{
    return ini::toWindows1251(statementXml(QStringLiteral("windows-1251")));
}

// No value in the statement contains a line break, so removing them all changes the layout but not
// the data.
QByteArray oneLineCopy()
{
    return statementXml(QStringLiteral("UTF-8")).remove(QLatin1Char('\n')).toUtf8();
}

// Joins the fields in a fixed order, so that a failed comparison shows the whole row. Numbers use
// the default format with six significant digits: 150.0 becomes "150" and 2500.5 stays "2500.5".
QString describe(const ImportRow &r)
{
    return QStringList{r.opId,
                       r.article,
                       r.account,
                       r.project,
                       r.client,
                       r.date.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                       r.memo,
                       r.currency,
                       QString::number(r.incom),
                       QString::number(r.expense)}
        .join(QLatin1Char('|'));
}

QStringList describe(const QList<ImportRow> &rows)
{
    QStringList out;
    for (const ImportRow &r : rows)
        out << describe(r);
    return out;
}

// Writes an account line, then its operations indented by two spaces, then the next account; the
// catalogue comes last. The indent shows in the expected lists which account an operation was read
// into.
QStringList describe(const BankStatement &s)
{
    QStringList out;
    for (const StatementAccount &a : s.accounts) {
        out << QStringList{a.accountNumber, a.name, a.initialBalance, a.currency, a.ownerName, a.type}.join(
            u'|');
        for (const StatementOperation &op : a.operations)
            out << QStringLiteral("  ") + QStringList{op.operationId,
                                                      op.amount,
                                                      op.date.toString(Qt::ISODate),
                                                      QString::number(op.payType),
                                                      op.projectName,
                                                      op.title,
                                                      op.details,
                                                      op.rate}
                                              .join(u'|');
    }
    for (const CatalogueEntry &c : s.catalogue)
        out << QStringLiteral("%1|%2|%3").arg(c.id).arg(c.group, c.name);
    return out;
}

} // namespace

// Holds the environment of one test at a time. The data module works on a folder inside the
// temporary directory, so the directory has to outlive it; init builds them in that order and
// cleanup takes them down in reverse.
class TestBankStatement : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<ui::ScriptedPrompt> prompt;

    // Valid from init to cleanup, while the data module exists.
    db::Database &data() { return dm->database(); }
    // Reads a single number from a query. Besides counts it is used to fetch one identifier, such
    // as a parent folder or a currency.
    qint64 count(const QString &sql, const db::Params &params = {})
    {
        return data().scalar(sql, params).toLongLong();
    }
    // Writes into the temporary directory and returns the full path. A second write under the same
    // name replaces the first, and the file is closed when the function returns, so the path can
    // be opened at once.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir->filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }
    // Sets just the client that is used when an account has no owner name. Tests that need a
    // project or a comment add them to the returned copy.
    StatementChoices choices() const
    {
        StatementChoices c;
        c.defaultClient = QStringLiteral("Клиент по умолчанию");
        return c;
    }

private Q_SLOTS:
    // The folder has to be filled before the data module connects to it, and the data sets are
    // opened last, after the path is set.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        fixtures::makeDataFolder(dir->filePath(QStringLiteral("data")));
        dm = std::make_unique<TDM>();
        dm->connect(dir->filePath(QStringLiteral("data")));
        dm->DataPath = dir->filePath(QStringLiteral("data"));
        QVERIFY(dm->OpenAllDataSets());
        prompt = std::make_unique<ui::ScriptedPrompt>();
    }
    // The database is disconnected before the temporary directory goes, because removing the
    // directory deletes its files and an open file can block that on some platforms.
    void cleanup()
    {
        prompt.reset();
        dm->disconnect();
        dm.reset();
        dir.reset();
    }

    // One expected list serves all four byte forms, so encoding, line breaks and a byte order mark
    // must have no influence on the result.
    void everyCopyReadsTheSame()
    {
        const BankStatement statement = ParseBankStatement(utf8Copy());
        // The list also fixes how values are normalised: the balance "1234,5" becomes 1234.5 and
        // an empty one 0, the amount "-150.00" becomes -150, while the rate "24,5" stays as
        // written. The project flag "true" turns into the type of the account, "false" into an
        // empty name. OP-1003 is absent.
        const QStringList expected{
            "40817810000000000001|Текущий счет|1234.5|RUR|Иванов И.И.|Зарплатный проект",
            "  OP-1001|-150|2008-03-27T14:05:00|3|Зарплатный проект|Оплата в магазине|Магазин 'Ромашка'|1",
            "  OP-1002|2500.5|2008-03-28T09:00:00|5||Зарплата|Аванс за март|1",
            "  OP-1004||2008-03-29T11:00:00|3||Пустая||1",
            "40817840000000000002|Валютный счет|0|USD||Текущий",
            "  OP-2001|0|2008-03-30T12:00:00|7||Комиссия\\банка|Нулевая|24,5",
            "3|Покупки|Оплата картой",
            "5|Поступления|Зачисление зарплаты"};
        QCOMPARE(describe(statement), expected);
        QCOMPARE(describe(ParseBankStatement(cp1251Copy())), expected);
        QCOMPARE(describe(ParseBankStatement(oneLineCopy())), expected);
        // The three bytes are the UTF-8 byte order mark in front of the XML declaration.
        QCOMPARE(describe(ParseBankStatement(QByteArray("\xEF\xBB\xBF") + utf8Copy())), expected);
    }

    // Follows the parsed statement through type resolution into import rows, with a project, a
    // client and a comment chosen by the user.
    void importRowsFollowTheRules()
    {
        BankStatement statement = ParseBankStatement(utf8Copy());
        ResolveOperationTypes(statement, *dm);
        StatementChoices c = choices();
        c.projectName = QStringLiteral("Выбранный");
        c.withComment = true;
        c.comment = QStringLiteral(">> 1 марта");
        // OP-1001 keeps its own project, the others take the chosen one. Type 3 gives the article
        // name from the catalogue; type 7 is not there, so the title is used with its backslash
        // turned into a slash. Each apostrophe in the details becomes a space, which leaves two
        // spaces before the added comment. A negative amount goes to the expense as 150, a
        // positive one to the income. OP-1004 has no amount and gives no row, and the second
        // account has no owner, so the default client steps in.
        const QStringList expected{"OP-1001|Оплата картой|Текущий счет|Зарплатный проект|Иванов "
                                   "И.И.|2008-03-27 14:05|Магазин  Ромашка  >> 1 "
                                   "марта|RUR|0|150",
                                   "OP-1002|Зачисление зарплаты|Текущий счет|Выбранный|Иванов "
                                   "И.И.|2008-03-28 09:00|Аванс за март >> 1 "
                                   "марта|RUR|2500.5|0",
                                   "OP-2001|Комиссия/банка|Валютный счет|Выбранный|Клиент по "
                                   "умолчанию|2008-03-30 12:00|Нулевая >> 1 марта|"
                                   "USD|0|0"};
        QCOMPARE(describe(StatementImportRows(statement, c)), expected);
    }

    void brokenStatementsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The type has to be a number; the rest of this statement is the good one.
        QTest::newRow("payType abc") << statementXml(QStringLiteral("UTF-8"), QStringLiteral("abc")).toUtf8();
        QTest::newRow("not xml") << QByteArray("<history><accounts>");
        QTest::newRow("no history") << QByteArray("<?xml version=\"1.0\"?><other/>");
        // This text is well-formed XML, yet a document type declaration is enough to refuse it.
        QTest::newRow("doctype") << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE history [<!ENTITY x \"y\">]>"
                                               "<history>&x;</history>");
        // Month 13 in one operation must refuse the whole statement instead of skipping that
        // operation.
        QTest::newRow("bad date") << utf8Copy().replace("2008-03-28T09:00:00", "2008-13-28T09:00:00");
    }
    void brokenStatementsAreRefused()
    {
        QFETCH(QByteArray, bytes);
        try {
            ParseBankStatement(bytes);
            // Reached when the parser returned normally. The macro leaves the function, so the
            // handler below sees parser errors alone.
            QFAIL("a broken statement was read");
        } catch (const ExchangeError &error) {
            // Compares the opening words, since the rest of the message may differ with the cause.
            QVERIFY(error.message().startsWith(QStringLiteral("Ошибка получения данных!")));
        }
    }

    // Takes one statement through the whole path twice. The first round also cancels the import
    // once before accepting it; the second must find everything already there and add nothing.
    void windowWritesTheTableAndTheImportAppliesTheRest()
    {
        TfmBuf buffer(*dm);
        const QString statementFile = write(QStringLiteral("statement.xml"), cp1251Copy());
        for (int run = 0; run < 2; ++run) {
            // A new window in each round, as if the user had opened the same statement again. It
            // has to live until the import is over, because the hook set below refers to it.
            TfmBankMain window(*dm);
            window.StatementFile = statementFile;
            window.show();
            QCOMPARE(window.gridAccounts->topLevelItemCount(), 2);
            QCOMPARE(window.gridAccounts->topLevelItem(0)->text(2), QStringLiteral("1234.5"));
            // The grid shows the operations of the first account: the three left after OP-1003 was
            // dropped. OP-1004 is listed although it will not be imported.
            QCOMPARE(window.gridOperations->topLevelItemCount(), 3);
            QCOMPARE(window.gridOperations->topLevelItem(0)->text(5), QStringLiteral("Оплата картой"));
            window.cxButton1->click();
            QCOMPARE(window.result(), int(QDialog::Accepted));
            // Nothing reaches the data folder before the import is confirmed.
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM \"NOp\" WHERE \"Tag2\" IN (3, 5)")),
                     run == 0 ? 0 : 2);
            auto table = OpenImportDatabase(window.WorkFileName);
            // Of the four operations in both accounts OP-1004 has no amount, which leaves three
            // rows in the work file.
            QCOMPARE(ReadImportRows(*table).size(), 3);
            // The work file is closed here, before the buffer window opens it by the same name.
            table.reset();

            buffer.cxPageControl1->setCurrentWidget(buffer.cxTabSheetImport);
            buffer.dxBarEditMemo->clear();
            QVERIFY(buffer.OpenImportTable(window.WorkFileName));
            // The hook carries the window's part of the import, the catalogue and the balances,
            // into the buffer window's own run.
            buffer.beforeImport = [&window](ImportService &service) { window.applyBeforeImport(service); };
            // A cancelled import must leave neither articles of the catalogue nor new accounts.
            // Both are checked, since they are made by the hook and not by the rows of the table.
            if (run == 0) {
                prompt->answer(ui::PromptButton::Cancel);
                buffer.Add_to_BASEExecute();
                QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM \"NOp\" WHERE \"Tag2\" > 0")), 0);
                QCOMPARE(count(QStringLiteral(
                             "SELECT COUNT(*) FROM \"Schet\" WHERE \"SchetName\" = 'Валютный счет'")),
                         0);
            }
            prompt->answer(ui::PromptButton::Ok);
            buffer.Add_to_BASEExecute();
            // Cleared before the window goes out of scope, or the buffer would keep a reference to
            // a destroyed object.
            buffer.beforeImport = nullptr;
            buffer.CloseImportTable();
        }
        // No prompt appeared without an answer waiting for it.
        QCOMPARE(prompt->unscripted(), 0);
        // Three operations, once, known by the bank's identifiers.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")), 3);
        QCOMPARE(count(QStringLiteral(
                     "SELECT COUNT(*) FROM \"NOpM\" WHERE \"UIN\" IN ('OP-1001', 'OP-1002', 'OP-2001')")),
                 3);
        // The mirror: one folder per group under the root, one article per type.
        QCOMPARE(count(QStringLiteral(
                     "SELECT COUNT(*) FROM \"NOp\" A JOIN \"NOp\" F ON F.\"ID_NOP\" = A.\"ID_PARENT\" "
                     "WHERE A.\"Tag2\" = 3 AND A.\"DESCR\" = 'Оплата картой' AND F.\"DESCR\" = 'Покупки' "
                     "AND F.\"ID_PARENT\" = 1 AND F.\"ISFOLDER\" = 'F'")),
                 1);
        // Still one article for type 5 after two imports: the bank's type number in "Tag2" is the
        // key, so the second run finds it.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM \"NOp\" WHERE \"Tag2\" = 5")), 1);
        // The operation must hang on the mirrored article itself, not on another article that
        // happens to have the same name.
        QCOMPARE(count(QStringLiteral(
                     "SELECT COUNT(*) FROM \"NOpM\" N JOIN \"NOp\" A ON A.\"ID_NOP\" = N.\"ID_NOP\" "
                     "WHERE N.\"UIN\" = 'OP-1001' AND A.\"Tag2\" = 3")),
                 1);
        // The opening balances and currencies.
        QCOMPARE(data()
                     .scalar(QStringLiteral(
                         "SELECT \"Remainder\" FROM \"Schet\" WHERE \"SchetName\" = 'Текущий счет'"))
                     .toDouble(),
                 1234.5);
        // Reads an identifier, not a count: the account in USD must refer to currency 2.
        QCOMPARE(count(QStringLiteral(
                     "SELECT \"ID_Currency\" FROM \"Schet\" WHERE \"SchetName\" = 'Валютный счет'")),
                 2);
    }

    // The folder for a group is looked up without regard to case, while two accounts with one name
    // must not be merged.
    void groupsMatchFoldersInAnyCaseAndNamesStayApart()
    {
        // The bank writes the group with a capital letter, this folder begins with a small one. It
        // stands under the root, where the mirror looks for it.
        data().exec(QStringLiteral(
            "INSERT INTO \"NOp\" (\"ID_PARENT\", \"ISFOLDER\", \"DESCR\") VALUES (1, 'F', 'покупки')"));
        // The row just inserted has the highest identifier, so this is the folder the article has
        // to land in.
        const qint64 folder =
            data().scalar(QStringLiteral("SELECT MAX(\"ID_NOP\") FROM \"NOp\"")).toLongLong();
        BankStatement statement = ParseBankStatement(
            statementXml(QStringLiteral("UTF-8"), QStringLiteral("3"), QStringLiteral("Текущий счет"))
                .toUtf8());
        ResolveOperationTypes(statement, *dm);
        // When names collide both accounts get their number appended, the first one too.
        QCOMPARE(statement.accounts.at(0).importName, QStringLiteral("Текущий счет 40817810000000000001"));
        QCOMPARE(statement.accounts.at(1).importName, QStringLiteral("Текущий счет 40817840000000000002"));
        ImportService service(*dm);
        // Runs inside the import, before the rows: articles and balances have to be in place when
        // the operations are added. The statement is captured by reference and must outlive the
        // call below.
        service.beforeRows = [this, &statement](ImportService &s) {
            MirrorCatalogue(*dm, statement);
            SetOpeningBalances(*dm, s, statement);
        };
        const ImportService::Outcome outcome =
            service.importTableRows(StatementImportRows(statement, choices()), true);
        QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
        // The article's parent is the existing folder, so no second folder was made for it in
        // another case.
        QCOMPARE(count(QStringLiteral("SELECT \"ID_PARENT\" FROM \"NOp\" WHERE \"Tag2\" = 3")), folder);
        QCOMPARE(count(QStringLiteral(
                     "SELECT COUNT(*) FROM \"Schet\" WHERE \"SchetName\" LIKE 'Текущий счет 408%'")),
                 2);
        // Two different accounts among the operations prove that the rows were divided too, not
        // just the account names.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(DISTINCT \"Schet\") FROM \"NOpM\"")), 2);
    }

    // An opening balance from the bank covers operations that are already stored, so it cannot be
    // written as it is. The stored remainder has to be the bank's figure less those operations.
    void statementsInARowKeepTheBankBalance()
    {
        // The bank's card: 1000.50 before the first statement, 5850.25 before
        // the second, 10700 after it.
        auto statement = [](const char *initial, const QString &operations) {
            // The parameter is constant, so the mark is replaced in a copy, before the text is
            // placed in the account.
            QString ops = operations;
            ops.replace(QStringLiteral("%CUR%"), QStringLiteral("RUR"));
            return QString::fromUtf8("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<history>\n<accounts>\n"
                                     "<accountNumber>40817810000000000009</accountNumber>\n"
                                     "<currency>RUR</currency>\n<initialBalance>%1</initialBalance>\n"
                                     "<name>Карта</name>\n<ownerName>Иванов</ownerName>\n<type>Карта</type>\n"
                                     "%2</accounts>\n<baseListOperations>\n<version>1</version>\n"
                                     "</baseListOperations>\n</history>\n")
                .arg(QString::fromUtf8(initial), ops)
                .toUtf8();
        };
        // 1000.50 - 150.25 + 5000 = 5850.25, the opening figure of the second statement.
        const QByteArray first = statement(
            "1000,50",
            operation("-150.25", "2026-12-02T10:00:00", "C-1", "3", "false", "Магазин", "Хлеб", "1") +
                operation("5000", "2026-12-05T12:00:00", "C-2", "5", "false", "Зарплата", "Аванс", "1"));
        // 5850.25 - 150.25 + 5000 = 10700. The amounts and texts repeat those of the first
        // statement on purpose: only dates and identifiers tell the operations apart.
        const QByteArray second = statement(
            "5850.25",
            operation("-150.25", "2026-12-12T10:00:00", "C-3", "3", "false", "Магазин", "Хлеб", "1") +
                operation("5000", "2026-12-15T12:00:00", "C-4", "5", "false", "Зарплата", "Аванс", "1"));
        const QByteArray quiet = statement("10700", QString());
        // The balance is the remainder plus all income less all expense. TOTAL gives 0.0 where SUM
        // would give null, so an account without operations still has a balance.
        auto balance = [this] {
            return data()
                .scalar(QStringLiteral("SELECT S.\"Remainder\" + (SELECT TOTAL(\"IN\") - TOTAL(\"OUT\") "
                                       "FROM \"NOpM\" WHERE \"Schet\" = S.\"ID\") FROM \"Schet\" S "
                                       "WHERE S.\"SchetName\" = 'Карта'"))
                .toDouble();
        };
        // Holds a reference to the statement, so the byte arrays above have to outlive the loop.
        struct Run {
            const QByteArray &xml;
            double after;
        };
        // Then the first once more (its operations known), and one without
        // operations that gives the balance of now.
        for (const Run &run :
             {Run{first, 5850.25}, Run{second, 10700}, Run{first, 10700}, Run{quiet, 10700}}) {
            BankStatement parsed = ParseBankStatement(run.xml);
            ResolveOperationTypes(parsed, *dm);
            ImportService service(*dm);
            service.beforeRows = [this, &parsed](ImportService &s) { SetOpeningBalances(*dm, s, parsed); };
            const ImportService::Outcome outcome =
                service.importTableRows(StatementImportRows(parsed, choices()), true);
            QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
            // The remainder has to stay 1000.50 throughout. At the second statement 4849.75 is
            // already stored, and 5850.25 - 4849.75 = 1000.50. Written directly, 5850.25 would
            // give 5850.25 + 9699.50 = 15549.75 instead of 10700.
            QCOMPARE(balance(), run.after);
        }
        // Four operations, although the first statement was imported twice.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")), 4);
    }

    // The file is readable and has an account but no operations, so the refusal comes from the
    // button and not from the reading.
    void anEmptyStatementIsNotImported()
    {
        TfmBankMain window(*dm);
        window.StatementFile = write(
            QStringLiteral("empty.xml"),
            QByteArray("<?xml version=\"1.0\"?><history><accounts><name>A</name></accounts></history>"));
        window.show();
        // Queued after the window is shown, as the message is expected from the click.
        prompt->answer(ui::PromptButton::Ok);
        window.cxButton1->click();
        QCOMPARE(prompt->count(), 1);
        QCOMPARE(prompt->last().text, QStringLiteral("Нет записей к импорту!"));
        // Rejected is also the value of a dialog that was never closed, so this says that the
        // window was not accepted.
        QCOMPARE(window.result(), int(QDialog::Rejected));
    }

    void aBrokenStatementLeavesTheGridsEmpty()
    {
        TfmBankMain window(*dm);
        window.StatementFile = write(QStringLiteral("bad.xml"),
                                     statementXml(QStringLiteral("UTF-8"), QStringLiteral("abc")).toUtf8());
        // Queued before the window is shown, because showing it reads the file and the error
        // appears at once.
        prompt->answer(ui::PromptButton::Ok);
        window.show();
        QCOMPARE(prompt->count(), 1);
        QVERIFY(prompt->last().text.startsWith(QStringLiteral("Ошибка получения данных!")));
        // Nothing of the statement may remain, although just one of its operations is bad.
        QCOMPARE(window.gridAccounts->topLevelItemCount(), 0);
        QCOMPARE(window.gridOperations->topLevelItemCount(), 0);
    }

    // A statement whose two accounts share a name finds the account an
    // earlier statement made under the bare name by its number, sets the
    // balance on it alone and makes a new account for the other number
    // only; a later statement that renames the account still finds it by
    // its number. Also for an account made before accounts kept their
    // number: the first account of its name in the statement takes it.
    void accountsAreFoundByTheirNumber_data()
    {
        QTest::addColumn<bool>("numberKept");
        QTest::newRow("made by a statement") << true;
        QTest::newRow("made before numbers were kept") << false;
    }
    void accountsAreFoundByTheirNumber()
    {
        QFETCH(bool, numberKept);
        const QString n1 = QStringLiteral("40817810000000000001");
        const QString n2 = QStringLiteral("40817810000000000002");
        // Builds one account element; the order of the arguments to arg differs from the order of
        // the parameters, as the balance stands before the name in the XML.
        auto account = [](const QString &number, const char *name, const char *initial, const QString &ops) {
            QString o = ops;
            o.replace(QStringLiteral("%CUR%"), QStringLiteral("RUR"));
            return QString::fromUtf8(
                       "<accounts>\n<accountNumber>%1</accountNumber>\n<currency>RUR</currency>\n"
                       "<initialBalance>%2</initialBalance>\n<name>%3</name>\n"
                       "<ownerName>Иванов</ownerName>\n<type>Карта</type>\n%4</accounts>\n")
                .arg(number, QString::fromUtf8(initial), QString::fromUtf8(name), o);
        };
        auto statement = [](const QString &accounts) {
            return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<history>\n") + accounts +
                    QStringLiteral("<baseListOperations>\n<version>1</version>\n</baseListOperations>\n"
                                   "</history>\n"))
                .toUtf8();
        };
        TfmBuf buffer(*dm);
        // One full import through both windows. The checks inside leave this lambda alone when
        // they fail: the test is then marked as failed, but the calls after it still run.
        auto importStatement = [&](const QByteArray &xml) {
            TfmBankMain window(*dm);
            // Each statement overwrites the same file, so the account cannot be recognised by the
            // file name.
            window.StatementFile = write(QStringLiteral("statement.xml"), xml);
            window.show();
            // No answer is queued for this click, so a message here would be counted as unscripted
            // at the end.
            window.cxButton1->click();
            QCOMPARE(window.result(), int(QDialog::Accepted));
            buffer.cxPageControl1->setCurrentWidget(buffer.cxTabSheetImport);
            QVERIFY(buffer.OpenImportTable(window.WorkFileName));
            buffer.beforeImport = [&window](ImportService &service) { window.applyBeforeImport(service); };
            prompt->answer(ui::PromptButton::Ok);
            buffer.Add_to_BASE->trigger();
            buffer.beforeImport = nullptr;
            buffer.CloseImportTable();
        };
        // Gives one text such as "A=1.00; B=2.00" with the current balance of each account.
        // Folders, marked 'F', and the accounts with identifiers 1 and 2 are left out, and the
        // inner query sorts by identifier so that the order is that of creation.
        const QString balances = QStringLiteral(
            "SELECT group_concat(\"SchetName\" || '=' || printf('%.2f', \"Remainder\" + (SELECT "
            "TOTAL(\"IN\") - TOTAL(\"OUT\") FROM \"NOpM\" WHERE \"Schet\" = S.\"ID\")), '; ') FROM (SELECT * "
            "FROM \"Schet\" "
            "WHERE \"ISFOLDER\" <> 'F' AND \"ID\" > 2 ORDER BY \"ID\") S");

        importStatement(statement(
            account(n1, "Карта", "1000",
                    operation("-100", "2026-12-02T10:00:00", "C-1", "3", "false", "Магазин", "Хлеб", "1"))));
        // 1000 - 100 = 900, and the bare name is kept while it is unique in its statement.
        QCOMPARE(data().scalar(balances).toString(), QStringLiteral("Карта=900.00"));
        // The number is kept in "Schet_CS". Emptying it gives the account the state it had before
        // numbers were stored, so the next import can match by name alone.
        if (!numberKept)
            data().exec(QStringLiteral("UPDATE \"Schet\" SET \"Schet_CS\" = NULL"));

        importStatement(statement(
            account(n1, "Карта", "900",
                    operation("-50", "2026-12-10T10:00:00", "C-2", "3", "false", "Магазин", "Хлеб", "1")) +
            account(n2, "Карта", "300",
                    operation("20", "2026-12-11T10:00:00", "D-1", "5", "false", "Возврат", "", "1"))));
        // The known account takes 900 - 50 = 850 and keeps its bare name, although the statement
        // now has two of that name. The other number gets a new account with the number in its
        // name, at 300 + 20 = 320.
        QCOMPARE(data().scalar(balances).toString(),
                 QStringLiteral("Карта=850.00; Карта 40817810000000000002=320.00"));

        importStatement(statement(
            account(n1, "Зарплатная карта", "850",
                    operation("5000", "2026-12-15T10:00:00", "C-3", "5", "false", "Зарплата", "", "1"))));
        // The new name in the statement does not rename the stored account: 850 + 5000 = 5850
        // lands on the old one. The account missing from this statement stays at 320.
        QCOMPARE(data().scalar(balances).toString(),
                 QStringLiteral("Карта=5850.00; Карта 40817810000000000002=320.00"));
        // C-1, C-2, D-1 and C-3, one row each.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")), 4);
        QCOMPARE(prompt->unscripted(), 0);
    }
};

// Registers the class with the test program. The class is declared in a source file, so its
// meta-object code has to be included after it.
LEDGORA_TEST(TestBankStatement)
#include "tst_bankstatement.moc"
