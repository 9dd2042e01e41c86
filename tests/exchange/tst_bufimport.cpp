/*
 * Drives the import service against a real book created in a temporary folder and then reads the
 * resulting rows back with SQL. Rows reach the service by two roads: lists built by hand or parsed
 * from QIF text go through importTableRows, and operations copied from a sender's folder into a
 * buffer database go through importBufferRows. Tests often run the same import twice with a new
 * service, because what is already imported has to be recognised from the book itself. Others make
 * a row fail midway and check that the rows before it stay. The operation sums are compared with a
 * rebuild after several of these imports.
 */
#include "DataFolderFixture.h"
#include "DataModule.h"
#include "DataModuleFixture.h"
#include "Database.h"
#include "Importqifbcb.h"
#include "IniFile.h"
#include "MoveToRules.h"
#include "OperationSums.h"
#include "ScriptedPrompt.h"
#include "TestRegistry.h"
#include "helper_exchangefixture.h"
#include "uBufImport.h"
#include "uBufRules.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace exchange;

namespace {

// Builds a table row with one fixed date, 1 March 2024 at noon, so the tests vary names, amounts
// and key alone. The literals are read as UTF-8 because many names are Cyrillic. Currency, rate,
// memo and project keep the defaults of ImportRow until a test sets them, and an empty opId stands
// for a row without a key.
ImportRow row(const char *article, const char *account, const char *client, double incom, double expense,
              const char *opId = "")
{
    ImportRow r;
    r.article = QString::fromUtf8(article);
    r.account = QString::fromUtf8(account);
    r.client = QString::fromUtf8(client);
    r.incom = incom;
    r.expense = expense;
    r.date = QDateTime(QDate(2024, 3, 1), QTime(12, 0));
    r.opId = QString::fromUtf8(opId);
    return r;
}

// A real-world shaped statement: a bank and a card account, a split, a
// transfer between them, Cyrillic payees and a quote in a name.
QString realWorldQif()
{
    // The first block lists the two accounts; the later !Account blocks say whose operations
    // follow. Four operations belong to the current account and two to the card, which gives the
    // six rows expected later. The transfer of 10 000,00 appears once on each side, and the split
    // parts of 2 000,00 and 1 000,00 add up to the 3 000,00 of their payment. Amounts use a space
    // between thousands and a decimal comma.
    return QString::fromUtf8("!Option:AutoSwitch\n!Account\nNТекущий счет\nTBank\n^\nNVisa Gold\nTCCard\n"
                             "L150 000,00\n^\n!Clear:AutoSwitch\n"
                             "!Account\nNТекущий счет\nTBank\n^\n!Type:Bank\n"
                             "D15.01.2024\nT-1 234,56\nPПятерочка\nMПродукты на неделю\nLПродукты:Хлеб\n^\n"
                             "D16.01.2024\nT50 000,00\nPООО \"Ромашка\"\nLЗарплата\n^\n"
                             "D20.01.2024\nT-10 000,00\nPПеревод на карту\nL[Visa Gold]\n^\n"
                             "D25.01.2024\nT-3 000,00\nPМ.Видео\nSБыт:Техника\nEЧайник\n$-2 000,00\n"
                             "SБыт:Посуда\n$-1 000,00\n^\n"
                             "!Account\nNVisa Gold\nTCCard\n^\n!Type:CCard\n"
                             "D20.01.2024\nT10 000,00\nPПеревод с текущего счета\nL[Текущий счет]\n^\n"
                             "D22.01.2024\nT-450,00\nPКофейня O'Brien\nLКафе/Отпуск\n^\n");
}

} // namespace

// Holds the book the running test works on. The three members are rebuilt for each test function
// and each data row, so nothing written by one test can be found by the next. The helpers below go
// straight to the database, so a result is checked without relying on the service that wrote it.
class TestBufImport : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<ui::ScriptedPrompt> prompt;

    db::Database &data() { return dm->database(); }
    // Also used for reading single ids and for INSERT ... RETURNING, not just for counting. A NULL
    // turns into 0 here, so tests that compare two ids first check that they are greater than 0.
    qint64 count(const QString &sql, const db::Params &params = {})
    {
        return data().scalar(sql, params).toLongLong();
    }
    qint64 operations() { return count(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")); }
    // Table and column names cannot be bound as SQL parameters, so they are put into the text and
    // have to be plain literals from the tests. The id is bound as ?1.
    QString nameOf(const char *table, const char *key, const char *name, qint64 id)
    {
        return data()
            .scalar(QStringLiteral("SELECT \"%1\" FROM \"%2\" WHERE \"%3\" = ?1")
                        .arg(QString::fromLatin1(name), QString::fromLatin1(table), QString::fromLatin1(key)),
                    {id})
            .toString();
    }
    // Climbs from an article to its root through ID_PARENT, putting each name in front of the
    // last, until the parent is 0. The guard stops after ten levels, so a loop among parents ends
    // in a wrong path and a failed comparison and not in an endless test.
    QString articlePath(qint64 id)
    {
        QStringList path;
        for (int guard = 0; id > 0 && guard < 10; ++guard) {
            path.prepend(nameOf("NOp", "ID_NOP", "DESCR", id));
            id = data()
                     .scalar(QStringLiteral("SELECT \"ID_PARENT\" FROM \"NOp\" WHERE \"ID_NOP\" = ?1"), {id})
                     .toLongLong();
        }
        return path.join(QLatin1Char('/'));
    }
    // Runs one query for each field and returns the values in the order the fields were asked for,
    // which is why callers address them by position. A NULL column stays an invalid QVariant, so
    // it can be told apart from an empty string or a zero.
    QVariantList operation(qint64 id, const QStringList &fields)
    {
        QVariantList values;
        for (const QString &field : fields)
            values << data().scalar(
                QStringLiteral("SELECT \"%1\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?1").arg(field), {id});
        return values;
    }

    // The operations' sums the file keeps, as they stand and as a fresh count
    // of the rows makes them: an import keeps them by its triggers, row by
    // row, through savepoints undone and kept.
    void keptSumsAreAFreshCount()
    {
        // Folds the whole sums table into one string, so a single comparison covers each row and
        // column. In SQLite joining a NULL with || makes the result NULL, and group_concat leaves
        // NULLs out; quote() keeps a row without a month visible. The fixed six decimals level out
        // tiny differences in floating sums, and the inner ORDER BY makes the text independent of
        // the order of writing.
        const QString read = QStringLiteral(
            "SELECT group_concat(\"Schet\" || '|' || quote(\"Month\") || '|' || \"Valuta\" || '|' || "
            "\"Rate\" "
            "|| '|' || \"Actual\" || '|' || \"Odd\" || '|' || \"Side\" || '|' || \"Rows\" || '|' || "
            "printf('%.6f', \"IN\") || "
            "'|' || printf('%.6f', \"OUT\") || '|' || \"InCents\" || '|' || \"OutCents\", ';') FROM (SELECT "
            "* "
            "FROM \"ledgora_operation_sums\" ORDER BY 1, 2, 3, 4, 5, 6, 7)");
        // A failed check in a helper leaves just the helper: Qt Test marks the test as failed, but
        // the calling test goes on with its next line.
        QVERIFY(datastore::OperationSums::present(data()));
        // Has to be read before rebuild, which replaces the kept sums; read afterwards, the fresh
        // count would be compared with itself.
        const QString kept = data().scalar(read).toString();
        datastore::OperationSums::rebuild(data());
        QCOMPARE(kept, data().scalar(read).toString());
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. The order matters: the data
    // folder has to exist before the data module can connect to it.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        fixtures::makeDataFolder(dir->path());
        dm = fixtures::connectDataModule(dir->path());
        prompt = std::make_unique<ui::ScriptedPrompt>();
    }
    // Runs after a failed test as well. The data module disconnects before the folder goes,
    // because QTemporaryDir deletes its files when destroyed and some platforms refuse to delete a
    // file that is still open.
    void cleanup()
    {
        prompt.reset();
        dm->disconnect();
        dm.reset();
        dir.reset();
    }

    // Runs seven rows through ImportTableRow and checks the names, currency and rate each one ends
    // up with. The cases build on each other: the first creates or finds Продукты/Хлеб, and later
    // rows that say just "Хлеб" are expected at that same path.
    void tableRowsFindOrCreateTheirNames()
    {
        ImportService service(*dm);
        // None of the rows has a memo of its own, so the suffix alone is what each operation's
        // MEMO must hold.
        service.memoSuffix = QStringLiteral(" > импортировано");
        struct Case {
            ImportRow in;
            QString article;
            QString account;
            QString currencyCode;
            double rate;
            QString project;
        };
        // The account is written in another case than the book's "Основной счет", and the colon
        // separates a folder from the article in it. The expense of 50 sends the article under
        // Импорт.Расход; the next row has an income of 10 and lands under Импорт.Доход.
        ImportRow bread = row("Продукты:Хлеб", "основной СЧЕТ", "Иванов", 0, 50);
        ImportRow backslash = row("A\\B", "Основной счет", "", 10, 0);
        // With no names at all, article and account are both expected to become three question
        // marks. The expected strings below are written as adjacent literals, which the compiler
        // joins into one.
        ImportRow empty = row("", "", "", 0, 5);
        // The code is given in small letters and has to find the book's USD. No rate is set on the
        // row, and the operation is expected at 1.
        ImportRow usd = row("Хлеб", "Основной счет", "", 0, 7);
        usd.currency = QStringLiteral("usd");
        ImportRow xyz = row("Хлеб", "Новый", "", 0, 8);
        xyz.currency = QStringLiteral("XYZ");
        xyz.rate = 0.5;
        // A negative rate cannot be used, so -3 has to end as 1 both on the operation and on the
        // currency created for it. Compare XYZ above, whose 0.5 is positive and is kept although
        // it is below 1.
        ImportRow zero = row("Хлеб", "Новый", "", 0, 9);
        zero.currency = QStringLiteral("QQQ");
        zero.rate = -3;
        ImportRow project = row("Хлеб", "Новый", "", 0, 9);
        project.project = QStringLiteral("Отпуск");
        const QList<Case> cases{
            {bread, "Импортированные статьи/Импорт.Расход/Продукты/Хлеб", "Основной счет", "RUR", 1.0, ""},
            {backslash, "Импортированные статьи/Импорт.Доход/B", "Основной счет", "RUR", 1.0, ""},
            {empty,
             "Импортированные статьи/Импорт.Расход/?"
             "??",
             "?"
             "??",
             "RUR", 1.0, ""},
            {usd, "Импортированные статьи/Импорт.Расход/Продукты/Хлеб", "Основной счет", "USD", 1.0, ""},
            {xyz, "Импортированные статьи/Импорт.Расход/Продукты/Хлеб", "Новый", "XYZ", 0.5, ""},
            {zero, "Импортированные статьи/Импорт.Расход/Продукты/Хлеб", "Новый", "QQQ", 1.0, ""},
            {project, "Импортированные статьи/Импорт.Расход/Продукты/Хлеб", "Новый", "RUR", 1.0, "Отпуск"},
        };
        // ImportTableRow is called directly here, so the test opens and commits the transaction
        // around the rows itself. The tests that use importTableRows open none.
        db::Transaction transaction(data());
        for (const Case &c : cases) {
            const qint64 id = service.ImportTableRow(c.in, true);
            QVERIFY(id > 0);
            const QVariantList v =
                operation(id, {"ID_NOP", "Schet", "Valuta", "Curs", "SysTag1", "MEMO", "UIN"});
            QCOMPARE(articlePath(v.at(0).toLongLong()), c.article);
            QCOMPARE(nameOf("Schet", "ID", "SchetName", v.at(1).toLongLong()), c.account);
            QCOMPARE(nameOf("Money", "ID", "CODE", v.at(2).toLongLong()), c.currencyCode);
            QCOMPARE(v.at(3).toDouble(), c.rate);
            QCOMPARE(nameOf("Dolg", "Id_Dolg", "Dolg_Text_Thema", v.at(4).toLongLong()), c.project);
            QCOMPARE(v.at(5).toString(), QStringLiteral(" > импортировано"));
            // The rows have empty keys although the key column is declared present, so the
            // operation needs an identifier made for it.
            QCOMPARE(v.at(6).toString().size(), 32); // the data module's identifier
        }
        transaction.commit();
        // New accounts and projects sit in their import folders.
        QCOMPARE(count(QStringLiteral(
                           "SELECT COUNT(*) FROM \"Schet\" S JOIN \"Schet\" F ON F.\"ID\" = S.\"ID_PARENT\" "
                           "WHERE S.\"SchetName\" IN (?1, 'Новый') "
                           "AND F.\"SchetName\" = 'Импортированные счета'"),
                       {QString(3, QLatin1Char('?'))}),
                 2);
        // The join with the parent row proves the place and not just the name: a project called
        // Отпуск created at the root would give 0 here.
        QCOMPARE(count(QStringLiteral(
                     "SELECT COUNT(*) FROM \"Dolg\" P JOIN \"Dolg\" G ON G.\"Id_Dolg\" = P.\"ID_PARENT\" "
                     "WHERE P.\"Dolg_Text_Thema\" = 'Отпуск' "
                     "AND G.\"Dolg_Text_Thema\" = 'Импортированные проекты' AND P.\"Dolg_Type\" = 1")),
                 1);
        // A created currency keeps a real rate below 1; no rate at all is 1.
        QCOMPARE(count(QStringLiteral(
                     "SELECT COUNT(*) FROM \"Curs\" C JOIN \"Money\" M ON M.\"ID\" = C.\"ID_Money\" "
                     "WHERE M.\"CODE\" = 'XYZ' AND C.\"Curs\" = 0.5")),
                 1);
        QCOMPARE(count(QStringLiteral(
                     "SELECT COUNT(*) FROM \"Money\" WHERE \"CODE\" = 'QQQ' AND \"CurCurs\" = 1")),
                 1);
        // Five of the seven rows name Хлеб, once with its folder and four times without, and they
        // have to share one article.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM \"NOp\" WHERE \"DESCR\" = 'Хлеб'")), 1);
    }

    // Names with quotes, SQL text and the LIKE wildcards % and _ must be stored and found as plain
    // text. The second run uses new keys, so its rows are imported again, yet it has to find the
    // names of the first run and not add more.
    void hostileNamesAreFoundOrCreatedExactly()
    {
        const QStringList names{QStringLiteral("O'Brien"), QStringLiteral("'); DROP TABLE \"NOpM\";--"),
                                QStringLiteral("a%b_c")};
        for (int run = 0; run < 2; ++run) {
            QList<ImportRow> rows;
            for (const QString &name : names) {
                ImportRow r = row("", "", "", 0, 1);
                r.article = name;
                r.account = name;
                r.client = name;
                r.project = name;
                // The currency code is held to 16 characters, and the check below looks for the
                // same cut. The second name is cut right after the quote that opens the table
                // name, so even its shortened form has an unbalanced quote.
                r.currency = name.left(16);
                // The run number makes the keys differ. With equal keys the second run would skip
                // its rows, and the lookup of names that already exist would not be exercised.
                r.opId = QStringLiteral("%1-%2").arg(name).arg(run);
                rows << r;
            }
            ImportService service(*dm);
            const ImportService::Outcome outcome = service.importTableRows(rows, true);
            QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
            QCOMPARE(outcome.imported, 3);
        }
        // Shows that the DROP TABLE text was kept as a name and did not run as a statement.
        QVERIFY(data().tableExists(QStringLiteral("NOpM")));
        for (const QString &name : names) {
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM \"Schet\" WHERE \"SchetName\" = ?1"), {name}),
                     1);
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM \"NOpClient\" WHERE \"Name\" = ?1"), {name}),
                     1);
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM \"NOp\" WHERE \"DESCR\" = ?1"), {name}), 1);
            QCOMPARE(
                count(QStringLiteral("SELECT COUNT(*) FROM \"Dolg\" WHERE \"Dolg_Text_Thema\" = ?1"), {name}),
                1);
            QCOMPARE(
                count(QStringLiteral("SELECT COUNT(*) FROM \"Money\" WHERE \"CODE\" = ?1"), {name.left(16)}),
                1);
            // Two operations on each account, one from each run, show that the second run reused
            // the account and did not just fail to create another.
            QCOMPARE(count(QStringLiteral(
                               "SELECT COUNT(*) FROM \"NOpM\" N JOIN \"Schet\" S ON S.\"ID\" = N.\"Schet\" "
                               "WHERE S.\"SchetName\" = ?1"),
                           {name}),
                     2);
        }
    }

    // A row is a repeat when its key is already in the book or was used earlier in the same run,
    // whatever the case of its letters. Each step uses a new service, so keys of earlier steps can
    // be known from the book alone. The operations grow from 1 to 2, 3, 4 and finally 6.
    void knownOpIdsAreSkippedInAnyCase()
    {
        ImportService first(*dm);
        QCOMPARE(first.importTableRows({row("A", "Основной счет", "", 0, 1, "op-1")}, true).imported, 1);
        ImportService second(*dm);
        const ImportService::Outcome outcome = second.importTableRows(
            {row("A", "Основной счет", "", 0, 1, "OP-1"), row("A", "Основной счет", "", 0, 1)}, true);
        // OP-1 repeats op-1 and is skipped. The row with an empty key is otherwise the same as the
        // first, yet it is imported: without a key nothing marks it as a repeat.
        QCOMPARE(outcome.skipped, 1);
        QCOMPARE(outcome.imported, 1);
        QCOMPARE(operations(), 2);
        // Without the column the identifier is not read at all.
        ImportService third(*dm);
        // The key op-1 is in the book by now, so the same row would be skipped if the second
        // argument were true.
        QCOMPARE(third.importTableRows({row("A", "Основной счет", "", 0, 1, "op-1")}, false).imported, 1);
        // Keys with Cyrillic letters, from the book and from the same run,
        // in another case each time: "чек-7" and "ЧЕК-7" are one key, as are
        // "Ёж-1" and "ёЖ-1"; "ЕЖ-1" is another ("ё" is not "е" here).
        ImportService fourth(*dm);
        // SQLite's own NOCASE and lower() fold just the ASCII letters by default, so Cyrillic keys
        // are a case of their own and need a wider folding.
        QCOMPARE(fourth.importTableRows({row("A", "Основной счет", "", 0, 1, "чек-7")}, true).imported, 1);
        ImportService fifth(*dm);
        const ImportService::Outcome wide = fifth.importTableRows(
            {row("A", "Основной счет", "", 0, 1, "ЧЕК-7"), row("A", "Основной счет", "", 0, 1, "Ёж-1"),
             row("A", "Основной счет", "", 0, 1, "ёЖ-1"), row("A", "Основной счет", "", 0, 1, "ЕЖ-1"),
             row("A", "Основной счет", "", 0, 1, "Op-1")},
            true);
        QCOMPARE(wide.skipped, 3);  // ЧЕК-7, ёЖ-1, Op-1
        QCOMPARE(wide.imported, 2); // Ёж-1, ЕЖ-1
        QCOMPARE(operations(), 6);
    }

    // The exact name wins over the same name in another case, whichever
    // was written first; without an exact one the first in any case is taken.
    void longOpIdsImportOnceAndStayApart()
    {
        // A bank's identifiers may be longer than the operation's 32
        // characters: a UUID, and two that share their first 32.
        const QList<ImportRow> rows{
            row("Кафе", "Карта", "Кофейня", 0, 100, "550e8400-e29b-41d4-a716-446655440000"),
            row("Кафе", "Карта", "Кофейня", 0, 200, "40817810000000000001-2026-12-05-000001"),
            row("Кафе", "Карта", "Кофейня", 0, 300, "40817810000000000001-2026-12-05-000002"),
            row("Кафе", "Карта", "Кофейня", 0, 400, "OP-4")};
        // The UUID has 36 characters and the two account keys have 38. Those two are equal in
        // their first 32, up to the last dash, and differ in the final digit, so cutting a key at
        // 32 would take the third row for the second. The second run repeats the same keys and has
        // to skip all four rows.
        for (int run = 0; run < 2; ++run) {
            ImportService service(*dm);
            const ImportService::Outcome outcome = service.importTableRows(rows, true);
            QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
            QCOMPARE(outcome.imported, run == 0 ? 4 : 0);
            QCOMPARE(outcome.skipped, run == 0 ? 0 : 4);
        }
        // The same identifier in capitals is the same operation.
        ImportService service(*dm);
        // Only the letters of the UUID change case. A long key must therefore be folded before it
        // is shortened or compared, or the capitals would make a new operation.
        QCOMPARE(
            service
                .importTableRows(
                    {row("Кафе", "Карта", "Кофейня", 0, 100, "550E8400-E29B-41D4-A716-446655440000")}, true)
                .skipped,
            1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")), 4);
        // 100 + 200 + 300 + 400 = 1000: each row is there once. A count of four alone would not
        // show one amount taking the place of another.
        QCOMPARE(count(QStringLiteral("SELECT TOTAL(\"OUT\") FROM \"NOpM\"")), 1000);
        // A key that fits the column is stored as it was given, so it can still be found in the
        // book by its plain text.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE \"UIN\" = 'OP-4'")), 1);
    }

    void exactNamesComeBeforeCaseFreeOnes()
    {
        // The capitals are written first on purpose: the search for "касса" then has to pass over
        // an earlier row that differs in case alone. RETURNING hands back the new id, which count
        // reads like any other number.
        const qint64 upper =
            count(QStringLiteral("INSERT INTO \"Schet\" (\"SchetName\", \"ISFOLDER\", "
                                 "\"ID_PARENT\") VALUES ('КАССА', 'S', 0) RETURNING \"ID\""));
        const qint64 lower =
            count(QStringLiteral("INSERT INTO \"Schet\" (\"SchetName\", \"ISFOLDER\", "
                                 "\"ID_PARENT\") VALUES ('касса', 'S', 0) RETURNING \"ID\""));
        ImportService service(*dm);
        // The expenses 1, 2 and 3 serve as labels, so the checks below can find each operation by
        // its OUT. The keys are not read here, since the second argument is false.
        const ImportService::Outcome outcome = service.importTableRows(
            {row("A", "касса", "", 0, 1), row("A", "КАССА", "", 0, 2), row("A", "Касса", "", 0, 3)}, false);
        QCOMPARE(outcome.imported, 3);
        QCOMPARE(count(QStringLiteral("SELECT \"Schet\" FROM \"NOpM\" WHERE \"OUT\" = 1")), lower);
        QCOMPARE(count(QStringLiteral("SELECT \"Schet\" FROM \"NOpM\" WHERE \"OUT\" = 2")), upper);
        // "Касса" matches neither account exactly, so it falls to the one created first, the
        // capitals.
        QCOMPARE(count(QStringLiteral("SELECT \"Schet\" FROM \"NOpM\" WHERE \"OUT\" = 3")), upper);
    }

    // Four rows with the keys k-0 to k-3 are imported and the third one fails. The rows before it
    // have to stay, the failed one must leave nothing behind, and a later import of the same list
    // has to finish the work without doubling what is there.
    void aFailureKeepsTheRowsBeforeIt()
    {
        QList<ImportRow> rows;
        for (int i = 0; i < 4; ++i)
            rows << row("Статья", qPrintable(QStringLiteral("Счет %1").arg(i)), "", 0, 10 + i,
                        qPrintable(QStringLiteral("k-%1").arg(i)));
        {
            ImportService service(*dm);
            // Row 2 fails after its account was created: the account goes too.
            service.beforeRow = [&service](int i) {
                if (i == 2) {
                    service.FindOrCreateAccount(0, QStringLiteral("Счет 2"), QStringLiteral("imp"));
                    throw std::runtime_error("disk full");
                }
            };
            const ImportService::Outcome outcome = service.importTableRows(rows, true);
            // The import stops at the failure: rows 0 and 1 are in, row 2 failed and row 3 is not
            // tried, although nothing is wrong with it.
            QCOMPARE(outcome.imported, 2);
            QCOMPARE(outcome.failedAt, 2);
            QCOMPARE(outcome.error, QStringLiteral("disk full"));
        }
        // The database is asked as well as the outcome, since the numbers reported could be right
        // while the rows were rolled back or left half written.
        QCOMPARE(operations(), 2);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM \"Schet\" WHERE \"SchetName\" = 'Счет 2'")), 0);
        keptSumsAreAFreshCount();
        // A new service without the hook gets the complete list. Rows 0 and 1 are known by their
        // keys and skipped, rows 2 and 3 are imported, and the book ends with four operations.
        ImportService again(*dm);
        const ImportService::Outcome outcome = again.importTableRows(rows, true);
        QCOMPARE(outcome.skipped, 2);
        QCOMPARE(outcome.imported, 2);
        QCOMPARE(operations(), 4);
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(DISTINCT \"UIN\") FROM \"NOpM\" WHERE \"UIN\" LIKE 'k-%'")),
            4);
    }

    // The operation itself is refused by the book (a rule of the file): the
    // row is absent whole, with the account, client and article it made, and
    // the rows before it stay; a row naming only known ones is absent too.
    // What the operation's rules give a row that leaves them open: a row
    // without a date takes a new operation's (today, as the settings say), a
    // comment of blanks is none, a row without a key gets one of its own,
    // and the base currency keeps rate 1 whatever the row says.
    void rowsTakeWhatANewOperationTakes()
    {
        // Checks the defaults by importing one row with its fields left open or unusable. The key
        // column is declared absent, so the identifier has to be made here.
        ImportService service(*dm);
        ImportRow dateless = row("Хлеб", "Основной счет", "", 0, 5);
        // A default QDateTime is invalid, which is how a row says that it has no date.
        dateless.date = QDateTime();
        dateless.memo = QStringLiteral(" \t ");
        // A rate of 3 contradicts the base currency, for which one unit is worth one unit. The
        // operation must show 1, the first value of the list compared at the end.
        dateless.rate = 3;
        dateless.currency = QStringLiteral("RUR");
        const ImportService::Outcome outcome = service.importTableRows({dateless}, false);
        QCOMPARE(outcome.imported, 1);
        const QVariantList v = operation(
            count(QStringLiteral("SELECT MAX(\"ID_NOP_M\") FROM \"NOpM\"")),
            {"DATE_M", "MEMO", "UIN", "GUID", "Curs", "Complete", "ImageType", "PLAN_IND", "SysTag1"});
        // Only the day is compared. The time of day depends on the settings and the moment of the
        // run, so it is left open.
        QVERIFY2(v.at(0).toString().startsWith(QDate::currentDate().toString(Qt::ISODate) + QLatin1Char(' ')),
                 qPrintable(v.at(0).toString()));
        // A memo of blanks has to be stored as NULL. An empty string would be a valid QVariant and
        // would fail here.
        QVERIFY(!v.at(1).isValid());
        // The made key is an opening brace and 31 characters, 32 in all, which leaves no room for
        // a closing brace. The GUID column holds the full form with both braces, 38 characters.
        QVERIFY2(
            QRegularExpression(QStringLiteral("^\\{[0-9A-F-]{31}$")).match(v.at(2).toString()).hasMatch(),
            qPrintable(v.at(2).toString()));
        QVERIFY(
            QRegularExpression(QStringLiteral("^\\{[0-9A-F-]{36}\\}$")).match(v.at(3).toString()).hasMatch());
        // The remaining five fields, in the order asked for: Curs is 1, and Complete, ImageType,
        // PLAN_IND and SysTag1 are 0. They are joined as text so that one comparison shows all
        // differences together.
        QStringList rest;
        for (const QVariant &value : v.mid(4))
            rest << value.toString();
        QCOMPARE(rest, (QStringList{"1", "0", "0", "0", "0"}));
    }

    // The two rows separate two situations: with new names there is something to take back, while
    // with known names nothing but the operation itself can be left behind.
    void aRefusedOperationTakesItsNewNamesWithIt_data()
    {
        QTest::addColumn<bool>("newNames");
        QTest::newRow("new names") << true;
        QTest::newRow("known names") << false;
    }
    void aRefusedOperationTakesItsNewNamesWithIt()
    {
        QFETCH(bool, newNames);
        // The refusal comes from the database at the INSERT, after the names were looked up or
        // created. RAISE(ABORT) undoes that one statement and leaves the surrounding transaction
        // open, so names written earlier would stay if the import did not roll them back itself.
        data().exec(QStringLiteral("CREATE TRIGGER refuse_13 BEFORE INSERT ON \"NOpM\" WHEN NEW.\"OUT\" = 13 "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        const ImportRow refused = newNames ? row("Новая статья", "Новый счет", "Новый клиент", 0, 13, "k-13")
                                           : row("Статья", "Счет 0", "Статья", 0, 13, "k-13");
        // Packs three counts into one number: accounts in the millions, clients in the thousands,
        // articles in the units. With 5 accounts, 3 clients and 40 articles it gives 5003040. The
        // parts stay apart as long as clients and articles number fewer than 1000 each.
        const auto names = [this] {
            return count(QStringLiteral("SELECT (SELECT COUNT(*) FROM \"Schet\") * 1000000 + "
                                        "(SELECT COUNT(*) FROM \"NOpClient\") * 1000 + "
                                        "(SELECT COUNT(*) FROM \"NOp\")"));
        };
        // The first import creates "Статья" and "Счет 0", so the count taken after it already
        // holds the names that the second data row treats as known.
        ImportService service(*dm);
        QCOMPARE(service.importTableRows({row("Статья", "Счет 0", "Статья", 0, 10, "k-0")}, true).imported,
                 1);
        const qint64 before = names();
        const ImportService::Outcome outcome =
            service.importTableRows({row("Статья", "Счет 0", "Статья", 0, 11, "k-1"), refused,
                                     row("Статья", "Счет 0", "Статья", 0, 12, "k-2")},
                                    true);
        // Row 0 is imported, row 1 is refused, and k-2 after it is not tried. Together with k-0
        // from the first import that makes two operations in the book.
        QCOMPARE(outcome.imported, 1);
        QCOMPARE(outcome.failedAt, 1);
        QVERIFY2(outcome.error.contains(QStringLiteral("refused")), qPrintable(outcome.error));
        QCOMPARE(operations(), 2);
        QCOMPARE(names(), before);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE \"UIN\" IN ('k-13', 'k-2')")), 0);
        keptSumsAreAFreshCount();
    }

    // Follows one statement from bytes to book: decode, parse, import twice, then read back as
    // text lines and compare with what is expected.
    void qifStatementImportsOnce()
    {
        const QString text = realWorldQif();
        // The same text in UTF-8 and in Windows-1251 has to give equal rows, so the decoder must
        // tell the two encodings apart from the bytes alone.
        const QList<ImportRow> utf8 = ParseQifText(DecodeOutsideText(text.toUtf8()));
        QCOMPARE(ParseQifText(DecodeOutsideText(ini::toWindows1251(text))), utf8);
        QCOMPARE(utf8.size(), 6);
        // The statement has no field for an identifier, but rows without a key would be imported
        // again on each run. The second run adding nothing therefore depends on the parsed rows
        // carrying keys.
        for (int run = 0; run < 2; ++run) {
            ImportService service(*dm);
            const ImportService::Outcome outcome = service.importTableRows(utf8, true);
            QCOMPARE(outcome.imported, run == 0 ? 6 : 0);
            QCOMPARE(operations(), 6);
        }
        QStringList got;
        // Account, article and client are joined strictly, so an operation lacking one of them
        // would drop out of the list and fail the comparison. The project is optional and takes a
        // LEFT JOIN. Ordering by id keeps the order of import, so the card's transfer of the 20th
        // follows the payment of the 25th.
        db::Statement read(
            data(),
            QStringLiteral(
                "SELECT substr(N.\"DATE_M\", 1, 10), S.\"SchetName\", A.\"DESCR\", C.\"Name\", "
                "printf('%.2f', IFNULL(N.\"IN\", 0)), printf('%.2f', IFNULL(N.\"OUT\", 0)), "
                "IFNULL(P.\"Dolg_Text_Thema\", ''), "
                "IFNULL(N.\"MEMO\", '') FROM \"NOpM\" N "
                "JOIN \"Schet\" S ON S.\"ID\" = N.\"Schet\" JOIN \"NOp\" A ON A.\"ID_NOP\" = N.\"ID_NOP\" "
                "JOIN \"NOpClient\" C ON C.\"ID_CLIENT_NOP\" = N.\"CLIENT\" "
                "LEFT JOIN \"Dolg\" P ON P.\"Id_Dolg\" = N.\"SysTag1\" ORDER BY N.\"ID_NOP_M\""));
        while (read.step()) {
            QStringList cells;
            for (int i = 0; i < 8; ++i)
                cells << read.text(i);
            got << cells.join(QLatin1Char('|'));
        }
        // How the QIF fields arrive: "Продукты:Хлеб" gives the article Хлеб, and "Кафе/Отпуск"
        // gives the article Кафе with the project Отпуск. The split becomes one operation of 3000
        // with the article "Составной платеж" and the note of its first part as memo. Both sides
        // of the transfer are separate operations whose article is the other account in square
        // brackets.
        const QStringList expected{
            "2024-01-15|Текущий счет|Хлеб|Пятерочка|0.00|1234.56||Продукты на неделю",
            "2024-01-16|Текущий счет|Зарплата|ООО \"Ромашка\"|50000.00|0.00||",
            "2024-01-20|Текущий счет|[Visa Gold]|Перевод на карту|0.00|10000.00||",
            "2024-01-25|Текущий счет|Составной платеж|М.Видео|0.00|3000.00||Чайник",
            "2024-01-20|Visa Gold|[Текущий счет]|Перевод с текущего счета|10000.00|0.00||",
            "2024-01-22|Visa Gold|Кафе|Кофейня O'Brien|0.00|450.00|Отпуск|"};
        QCOMPARE(got, expected);
        // The project it made holds its one expense.
        QCOMPARE(data()
                     .scalar(QStringLiteral(
                         "SELECT \"SUM_Value\" FROM \"Dolg\" WHERE \"Dolg_Text_Thema\" = 'Отпуск'"))
                     .toDouble(),
                 -450.0);
        keptSumsAreAFreshCount();
    }

    // Sends operations from one folder to another through a buffer and checks what hangs on them:
    // the two sides of a transfer, a receipt line and the memo.
    void bufferImportsOnceWithLinksBothWays()
    {
        QTemporaryDir sending;
        fixtures::makeDataFolder(sending.path());
        QTemporaryDir bufferFolder;
        // Declared after the folder it lives in, because locals are destroyed in reverse order:
        // the buffer closes before its folder is deleted.
        std::unique_ptr<db::Database> buffer;
        {
            // The inner block closes the sender's database once the buffer is filled, so the
            // import below has the buffer alone to work from.
            auto source = fixtures::openDataFolder(sending.path());
            exchangefixture::fillSendingFolder(*source);
            buffer = CreateEmptyBuffer(bufferFolder.path());
            AddOperationsToBuffer(*source, *buffer, {7, 10});
        }
        // A transfer whose other side did not travel.
        buffer->exec(QStringLiteral("UPDATE \"NOpM\" SET \"IsMove\" = 999 WHERE \"ID_NOP_M\" = 7"));
        // 11 is asked for although it was not named when the buffer was filled; it is the other
        // side of 10. Importing 10 brings it in, so its own turn finds it done: imported says 2
        // while the book gains three operations.
        const QList<qint64> ids{7, 10, 11};
        for (int run = 0; run < 2; ++run) {
            ImportService service(*dm, buffer.get());
            const ImportService::Outcome outcome = service.importBufferRows(ids);
            QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
            QCOMPARE(outcome.imported, run == 0 ? 2 : 0); // 11 comes with 10
            QCOMPARE(operations(), 3);
        }
        // The receiving book gives its own ids, so the operations are found again by UIN, which
        // travels with them unchanged.
        const QString uin7 =
            buffer->scalar(QStringLiteral("SELECT \"UIN\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = 7")).toString();
        const qint64 op7 =
            count(QStringLiteral("SELECT \"ID_NOP_M\" FROM \"NOpM\" WHERE \"UIN\" = ?1"), {uin7});
        const qint64 op10 = count(QStringLiteral("SELECT \"ID_NOP_M\" FROM \"NOpM\" WHERE \"UIN\" = 'T10'"));
        const qint64 op11 =
            count(QStringLiteral("SELECT \"IsMove\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?1"), {op10});
        // Without this check two missing operations would both read as 0, and the comparison below
        // would pass on nothing.
        QVERIFY(op10 > 0 && op11 > 0);
        QCOMPARE(count(QStringLiteral("SELECT \"IsMove\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?1"), {op11}),
                 op10);
        // The sender's number 999 means nothing in this book. A link kept as it was could later
        // point to an unrelated operation, so it has to be empty or 0.
        QCOMPARE(count(QStringLiteral("SELECT IFNULL(\"IsMove\", 0) FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?1"),
                       {op7}),
                 0);
        // The receipt line came along, its article found by name.
        QCOMPARE(
            count(QStringLiteral(
                      "SELECT COUNT(*) FROM \"Split\" WHERE \"Id_NOP_M\" = ?1 AND \"Descript\" = 'батон' "
                      "AND \"CountPay\" = 2"),
                  {op7}),
            1);
        QCOMPARE(operation(op7, {"MEMO"}).at(0).toString(), QStringLiteral("хлеб"));
    }

    // Currency numbers belong to one book, so an account has to arrive by the code of its
    // currency. In the sender's book 4 is the franc, while here it is the pound; copying the
    // number would turn a franc account into a pound account.
    void accountsArriveInTheirCurrency()
    {
        // The sender's franc account; here the currency numbers differ (a
        // pound took 4 first) and the franc is not known at all.
        QTemporaryDir sending;
        fixtures::makeDataFolder(sending.path());
        QTemporaryDir bufferFolder;
        std::unique_ptr<db::Database> buffer;
        {
            auto source = fixtures::openDataFolder(sending.path());
            source->exec(QStringLiteral("INSERT INTO \"Money\" (\"ID\", \"CODE\", \"DESCR\", \"CurCurs\") "
                                        "VALUES (4, 'CHF', 'Франк', 95), (5, 'USD2', 'Доллар', 90)"));
            // Both currency columns of each account are filled, ID_Currency and Remainder_Curr,
            // because the import has to translate the two of them alike.
            source->exec(QStringLiteral(
                "INSERT INTO \"Schet\" (\"ID\", \"SchetName\", \"ISFOLDER\", \"ID_PARENT\", "
                "\"ID_Currency\", \"Remainder_Curr\", \"Remainder\") VALUES "
                "(10, 'Франковый счет', 'S', 2, 4, 4, 0), (11, 'Долларовый счет', 'S', 2, 2, 2, 0)"));
            source->exec(QStringLiteral(
                "INSERT INTO \"NOpM\" (\"ID_NOP_M\", \"ID_NOP\", \"Schet\", \"CLIENT\", \"OUT\", "
                "\"Valuta\", \"Curs\", \"UIN\", \"DATE_M\") VALUES "
                "(1, 3, 10, 1, 20, 4, 95, 'CHF-1', '2026-03-14 10:00:00'), "
                "(2, 3, 11, 1, 30, 2, 90, 'USD-2', '2026-03-14 11:00:00')"));
            buffer = CreateEmptyBuffer(bufferFolder.path());
            AddOperationsToBuffer(*source, *buffer, {1, 2});
        }
        // The pound has to take number 4 before the import runs. Otherwise the franc could get 4
        // by chance, and a copied number would look right.
        data().exec(QStringLiteral("INSERT INTO \"Money\" (\"ID\", \"CODE\", \"DESCR\", \"CurCurs\") "
                                   "VALUES (4, 'GBP', 'Фунт', 110)"));
        ImportService service(*dm, buffer.get());
        const ImportService::Outcome outcome = service.importBufferRows({1, 2});
        QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
        QCOMPARE(outcome.imported, 2);

        const qint64 franc = count(QStringLiteral("SELECT \"ID\" FROM \"Money\" WHERE \"CODE\" = 'CHF'"));
        const qint64 dollar = count(QStringLiteral("SELECT \"ID\" FROM \"Money\" WHERE \"CODE\" = 'USD'"));
        // An id above 4 shows that the franc was added as a new currency and did not take over the
        // pound's row.
        QVERIFY(franc > 4);
        struct Expected {
            const char *account;
            qint64 currency;
        };
        // For each account the same currency has to appear in three places: as the account's own,
        // as that of its balance, and on its operation. A mismatch would mix amounts of different
        // currencies in one account.
        for (const Expected &expected :
             {Expected{"Франковый счет", franc}, Expected{"Долларовый счет", dollar}}) {
            const db::Params name{QString::fromUtf8(expected.account)};
            QCOMPARE(
                count(QStringLiteral("SELECT \"ID_Currency\" FROM \"Schet\" WHERE \"SchetName\" = ?1"), name),
                expected.currency);
            QCOMPARE(
                count(QStringLiteral("SELECT \"Remainder_Curr\" FROM \"Schet\" WHERE \"SchetName\" = ?1"),
                      name),
                expected.currency);
            QCOMPARE(count(QStringLiteral("SELECT N.\"Valuta\" FROM \"NOpM\" N JOIN \"Schet\" S "
                                          "ON S.\"ID\" = N.\"Schet\" WHERE S.\"SchetName\" = ?1"),
                           name),
                     expected.currency);
        }
        // One franc, however many rows name it.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM \"Money\" WHERE \"CODE\" = 'CHF'")), 1);
    }

    // A converted transfer names the account it goes to by the sender's
    // number; here that number is another account. Opened in the transfer's
    // editor, it must show the same account the money went to.
    void transfersKeepTheirTargetAccount()
    {
        // The sender's transfer goes from account 10 to account 11. SysTag2 on the expense side
        // holds that 11, and IsMove ties operations 20 and 21 to each other.
        QTemporaryDir sending;
        fixtures::makeDataFolder(sending.path());
        QTemporaryDir bufferFolder;
        std::unique_ptr<db::Database> buffer;
        {
            auto source = fixtures::openDataFolder(sending.path());
            source->exec(
                QStringLiteral("INSERT INTO \"Schet\" (\"ID\", \"SchetName\", \"ISFOLDER\", \"ID_PARENT\", "
                               "\"ID_Currency\", \"Remainder_Curr\", \"Remainder\") VALUES "
                               "(10, 'Карта', 'S', 2, 1, 1, 0), (11, 'Долларовый', 'S', 2, 2, 2, 0)"));
            // 900 roubles from the card become 10 dollars at 90.
            source->exec(QStringLiteral(
                "INSERT INTO \"NOpM\" (\"ID_NOP_M\", \"ID_NOP\", \"Schet\", \"CLIENT\", \"IN\", "
                "\"OUT\", \"Valuta\", \"Curs\", \"IsMove\", \"SysTag2\", \"UIN\", \"DATE_M\") VALUES "
                "(20, 4, 10, 1, NULL, 900, 1, 1, 21, 11, 'TR-20', '2026-03-14 10:00:00'), "
                "(21, 4, 11, 1, 10, NULL, 2, 90, 20, NULL, 'TR-21', '2026-03-14 10:00:00')"));
            buffer = CreateEmptyBuffer(bufferFolder.path());
            // Only the expense side is named; its partner 21 reaches the buffer through the link.
            AddOperationsToBuffer(*source, *buffer, {20});
        }
        // Here 11 is the wallet, and the dollar account is new.
        data().exec(QStringLiteral("INSERT INTO \"Schet\" (\"ID\", \"SchetName\", \"ISFOLDER\", "
                                   "\"ID_PARENT\", \"ID_Currency\", \"Remainder_Curr\") VALUES "
                                   "(11, 'Кошелек', 'S', 2, 1, 1)"));
        ImportService service(*dm, buffer.get());
        // Both sides are asked for, but importing 20 brings 21 along, so one is counted.
        const ImportService::Outcome outcome = service.importBufferRows({20, 21});
        QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
        QCOMPARE(outcome.imported, 1); // 21 came with 20

        const qint64 expense =
            count(QStringLiteral("SELECT \"ID_NOP_M\" FROM \"NOpM\" WHERE \"UIN\" = 'TR-20'"));
        const qint64 dollars =
            count(QStringLiteral("SELECT \"ID\" FROM \"Schet\" WHERE \"SchetName\" = 'Долларовый'"));
        // The dollar account must not have number 11 in this book. If it had, an untranslated
        // SysTag2 would pass the next check by accident.
        QVERIFY(expense > 0 && dollars > 0 && dollars != 11);
        QCOMPARE(operation(expense, {"SysTag2"}).at(0).toLongLong(), dollars);
        // Loads the transfer as the editor does. The target has to be the new dollar account, and
        // the amounts have to fit together: 900 roubles at 90 make 10 dollars.
        const moveto::TransferDraft draft = moveto::loadTransfer(data(), expense);
        QCOMPARE(draft.targetAccount, int(dollars));
        QCOMPARE(nameOf("Schet", "ID", "SchetName", draft.sourceAccount), QStringLiteral("Карта"));
        QVERIFY(draft.convert);
        QCOMPARE(draft.amount, 900.0);
        QCOMPARE(draft.convertedAmount, 10.0);
        QCOMPARE(draft.exchangeRate, 90.0);
        keptSumsAreAFreshCount();
    }

    // A deal of a project the sender has closed is still that project's
    // deal: it arrives on the project of that name, or on a copy made here
    // (closed, as it was sent), and counts in the project's balance.
    void dealsOfAClosedProjectKeepTheirProject_data()
    {
        QTest::addColumn<bool>("knownHere");
        QTest::newRow("project made here") << false;
        QTest::newRow("project known here") << true;
    }
    // In both cases the operation has to land on one project named "Закрытый", found by name since
    // the sender's number 101 has no meaning here.
    void dealsOfAClosedProjectKeepTheirProject()
    {
        QFETCH(bool, knownHere);
        QTemporaryDir sending;
        fixtures::makeDataFolder(sending.path());
        QTemporaryDir bufferFolder;
        std::unique_ptr<db::Database> buffer;
        {
            auto source = fixtures::openDataFolder(sending.path());
            exchangefixture::fillSendingFolder(*source); // 7: 150.00 on the closed project 101
            buffer = CreateEmptyBuffer(bufferFolder.path());
            AddOperationsToBuffer(*source, *buffer, {7});
        }
        // The known project gets the number 40 and an open state, both unlike the sender's, so the
        // check on 40 shows that the existing row was used and not a copy.
        if (knownHere)
            data().exec(QStringLiteral("INSERT INTO \"Dolg\" (\"Id_Dolg\", \"ID_PARENT\", \"ISFOLDER\", "
                                       "\"Dolg_Type\", \"Dolg_Text_Thema\", \"Dolg_State\") VALUES "
                                       "(40, 1, 'T', 0, 'Закрытый', '0')"));
        ImportService service(*dm, buffer.get());
        const ImportService::Outcome outcome = service.importBufferRows({7});
        QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
        QCOMPARE(outcome.imported, 1);

        const qint64 project = count(QStringLiteral("SELECT \"SysTag1\" FROM \"NOpM\" WHERE \"OUT\" = 150"));
        QCOMPARE(nameOf("Dolg", "Id_Dolg", "Dolg_Text_Thema", project), QStringLiteral("Закрытый"));
        // Exactly one project of that name may exist afterwards: a second one beside number 40
        // would split its balance.
        QCOMPARE(
            count(QStringLiteral("SELECT COUNT(*) FROM \"Dolg\" WHERE \"Dolg_Text_Thema\" = 'Закрытый'")), 1);
        // The state is checked just for the project made here, where 8 can only have come from the
        // sender's row.
        if (knownHere)
            QCOMPARE(project, 40);
        else
            QCOMPARE(nameOf("Dolg", "Id_Dolg", "Dolg_State", project), QStringLiteral("8"));
        // An expense lowers the balance, so the deal of 150 counts as -150.
        QCOMPARE(data()
                     .scalar(QStringLiteral("SELECT \"SUM_Value\" FROM \"Dolg\" WHERE \"Id_Dolg\" = ?1"),
                             {project})
                     .toDouble(),
                 -150.0);
    }

    // Each operation in the buffer points to the next through IsMove, 20000 in a row. Following
    // the links with one nested call for each could exhaust the stack, so the import has to walk
    // them in a loop.
    void longTransferChainsDoNotRecurse()
    {
        QTemporaryDir bufferFolder;
        auto buffer = CreateEmptyBuffer(bufferFolder.path());
        const int n = 20000;
        {
            // One transaction around the inserts spares SQLite a separate commit for each of the
            // 20000 rows.
            db::Transaction t(*buffer);
            db::Statement insert(
                *buffer,
                QStringLiteral("INSERT INTO \"NOpM\" (\"ID_NOP_M\", \"IsMove\", \"UIN\", "
                               "\"OUT\", \"DATE_M\") VALUES (?1, ?2, ?3, 1, '2024-01-01 00:00:00')"));
            for (int i = 1; i <= n; ++i) {
                // A SQLite statement has to be reset after a step before new values can be bound
                // to it.
                insert.reset();
                insert.bind(1, i);
                // The last operation gets 0 in place of a link, which ends the chain.
                insert.bind(2, i < n ? i + 1 : 0);
                insert.bind(3, QStringLiteral("chain-%1").arg(i));
                insert.step();
            }
            t.commit();
        }
        ImportService service(*dm, buffer.get());
        // Only the first operation is asked for; the other 19999 have to come along through the
        // links, and the count below proves that none was dropped.
        const ImportService::Outcome outcome = service.importBufferRows({1});
        QVERIFY2(outcome.error.isEmpty(), qPrintable(outcome.error));
        QCOMPARE(operations(), n);
    }
};

// The moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file,
// and it has to follow the class, whose definition the generated code uses.
LEDGORA_TEST(TestBufImport)
#include "tst_bufimport.moc"
