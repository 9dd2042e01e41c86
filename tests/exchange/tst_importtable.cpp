/*
 * Runs the import window and its parsing functions against a throwaway data folder, then compares
 * the grid, the prompts and the book's SQL tables with exact expected values. A test usually
 * writes a statement file, points the stubbed file dialog at it through a shared path, triggers a
 * load action and then the import action, which reads the loaded table and writes operations and
 * directory rows to the book. The path and the prompt's answers have to be set before the action
 * that uses them. Folder, data module, prompt and window are built again for each test, so nothing
 * carries over from one to the next.
 */
#include "AppPaths.h"
#include "DataFolderFixture.h"
#include "DataModule.h"
#include "DataSource.h"
#include "Database.h"
#include "DatasetFixtures.h"
#include "DatasetTreeModel.h"
#include "ImportTableRules.h"
#include "IniFile.h"
#include "Languageconst.h"
#include "ProgressUnit.h"
#include "ScriptedPrompt.h"
#include "Table.h"
#include "TestRegistry.h"
#include "uBuf.h"
#include "uImportFromXLS.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

using namespace exchange;

namespace {

// Opening with WriteOnly truncates, so writing to the same path again replaces the content; the
// CSV re-import test depends on that. The file closes when the function returns, which flushes the
// bytes before the window opens it. A failed QVERIFY leaves just this helper: the calling test is
// marked failed but runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Flattens a row into one line so that a mismatch can be read in the QCOMPARE output. Amounts are
// fixed at two decimals while the rate uses the general number format, so 92.5 stays "92.5" and an
// absent rate is "0". Seconds are not part of the line.
QString describeRows(const ImportRow &r)
{
    return QStringList{r.date.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                       r.article,
                       r.account,
                       r.project,
                       r.client,
                       QString::number(r.incom, 'f', 2),
                       QString::number(r.expense, 'f', 2),
                       r.currency,
                       QString::number(r.rate),
                       r.memo,
                       r.opId}
        .join(QLatin1Char('|'));
}

// Keeps the order of the list, so comparing two results checks the row order as well as the
// contents.
QStringList describeRows(const QList<ImportRow> &rows)
{
    QStringList out;
    for (const ImportRow &r : rows)
        out << describeRows(r);
    return out;
}

// Two records with opposite signs: the first is an expense of 1000.50, typed with a space and a
// comma, the second an income of 200. Tests that pick grid row 1 count on it being that income.
const char *const QifA = "!Type:Bank\nD01.02.2024\nT-1 000,50\nPАптека\n^\nD02.02.2024\nT200\nPИванов\n^\n";
// A single record, so loading it after QifA tells a replaced table (1 row) from an appended one (3
// rows).
const char *const QifB = "!Type:Bank\nD05.03.2024\nT-7\nPКафе\n^\n";

// The operations and directory rows of the book, one line each; the
// operations' fresh GUID and moment of writing by their shape.
QStringList writtenRows(db::Database &book)
{
    QStringList lines;
    // Each pair is a table and its key column, already quoted for the ORDER BY. Sorting by key
    // makes the output repeatable, and the sequence of tables has to match the blocks of
    // PinnedQifRows.
    const char *const tables[][2] = {
        {"NOpM", "\"ID_NOP_M\""}, {"Schet", "\"ID\""},     {"NOpClient", "\"ID_CLIENT_NOP\""},
        {"NOp", "\"ID_NOP\""},    {"Dolg", "\"Id_Dolg\""}, {"Money", "\"ID\""}};
    for (const auto &table : tables) {
        db::Statement rows(book, QStringLiteral("SELECT * FROM \"%1\" ORDER BY %2")
                                     .arg(QString::fromLatin1(table[0]), QString::fromLatin1(table[1])));
        while (rows.step()) {
            QStringList values{QString::fromLatin1(table[0])};
            for (int c = 0; c < rows.columnCount(); ++c) {
                QString value = rows.value(c).toString();
                // A GUID is masked when it has the braces and upper-case hex digits expected of
                // it. Any other non-empty value stays as it is, so a malformed GUID shows up as a
                // difference instead of hiding behind the mask. A value equal to the current date
                // is masked too, since the project rows carry the day of the run.
                if (rows.columnName(c) == QLatin1String("GUID") && !value.isEmpty())
                    value =
                        QRegularExpression(QStringLiteral("^\\{[0-9A-F-]{36}\\}$")).match(value).hasMatch()
                            ? QStringLiteral("{guid}")
                            : value;
                else if (rows.columnName(c) == QLatin1String("LastModif") && !value.isEmpty())
                    value = QStringLiteral("{moment}");
                else if (value == QDate::currentDate().toString(Qt::ISODate))
                    value = QStringLiteral("{today}");
                values << value;
            }
            lines << values.join(QLatin1Char('|'));
        }
    }
    return lines;
}

// The ids tie the rows together. Operation 1 names article 23, account 4, client 4 and project 10,
// which are the rows "Аптека", "Кошелек", "Аптека" and "Ремонт" further down. Operations 3 and 4
// have equal contents but different QIF keys, which is how both of them survive. The ids are
// literal, so creating directory rows in another order, or more of them, changes this list.
QStringList PinnedQifRows()
{
    // Field by field, in the order of the tables above.
    return {
        QStringLiteral(
            "NOpM|1|23|0||4|4|0|1000.5|1|1|0|Лекарства "
            "(выписка)|0|10|||QIFec0584f1acac6275c17b86c4bc36d|2024-02-01 00:00:00||{guid}|{moment}||||"),
        QStringLiteral(
            "NOpM|2|24|0||4|5|2500|0|1|1|0| (выписка)|0|0|||QIFfd64e1272be9d422cd5c58e16f6e7|2024-02-02 "
            "00:00:00||{guid}|{moment}||||"),
        QStringLiteral(
            "NOpM|3|25|0||4|6|0|45.1|1|1|0| (выписка)|0|0|||QIFae680ccb0d9f2e5be8635db96c416|2024-02-02 "
            "00:00:00||{guid}|{moment}||||"),
        QStringLiteral(
            "NOpM|4|25|0||4|6|0|45.1|1|1|0| (выписка)|0|0|||QIFe3fa034dd892619aad8ab1c57146d|2024-02-02 "
            "00:00:00||{guid}|{moment}||||"),
        QStringLiteral(
            "NOpM|5|26|0||4|7|0|300|1|1|0| (выписка)|0|0|||QIF2f524ad95ef0a27ad681e6bd7b91b|2024-02-03 "
            "00:00:00||{guid}|{moment}||||"),
        QStringLiteral(
            "NOpM|6|23|0||5|4|0|0.01|1|1|0|копейка "
            "(выписка)|0|0|||QIF81e6ecce382ea181f1cc4bd74edb6|2024-02-04 00:00:00||{guid}|{moment}||||"),
        QStringLiteral(
            "NOpM|7|25|0||5|8|10|0|1|1|0| (выписка)|0|11|||QIFad26e68dad9997d687289b577a792|2024-02-05 "
            "00:00:00||{guid}|{moment}||||"),
        QStringLiteral("Schet|3|0|1|||1||0|F|1|0|||||||{guid}|{moment}|Импортированные счета|"),
        QStringLiteral("Schet|4|0|2|||1||3|S|1|4|||||||{guid}|{moment}|Кошелек|"),
        QStringLiteral("Schet|5|0|3|||1||3|S|1|4|||||||{guid}|{moment}|Карта|"),
        QStringLiteral(
            "NOpClient|3|0|F|0|||1||||||{guid}|{moment}|||||||||||http://||||Импортированные клиенты|"),
        QStringLiteral("NOpClient|4|3|S|4|||2||||||{guid}|{moment}|||||||||||http://||||Аптека|"),
        QStringLiteral("NOpClient|5|3|S|4|||3||||||{guid}|{moment}|||||||||||http://||||Работа|"),
        QStringLiteral("NOpClient|6|3|S|4|||4||||||{guid}|{moment}|||||||||||http://||||кафе|"),
        QStringLiteral("NOpClient|7|3|S|4|||5||||||{guid}|{moment}|||||||||||http://||||Магазин|"),
        QStringLiteral("NOpClient|8|3|S|4|||6||||||{guid}|{moment}|||||||||||http://||||???|"),
        QStringLiteral(
            "NOp|19|0||F||||||-2147483643|-2147483640|||||{guid}|{moment}|Импортированные статьи||"),
        QStringLiteral("NOp|20|19||F||||||-2147483643|-2147483640|||||{guid}|{moment}|Импорт.Доход||"),
        QStringLiteral("NOp|21|19||F||||||-2147483643|-2147483640|||||{guid}|{moment}|Импорт.Расход||"),
        QStringLiteral("NOp|22|21||F||||||-2147483643|-2147483640|||||{guid}|{moment}|Здоровье||"),
        QStringLiteral("NOp|23|22||T||||||-2147483643|-2147483640|||||{guid}|{moment}|Аптека||"),
        QStringLiteral("NOp|24|20||T||||||-2147483643|-2147483640|||||{guid}|{moment}|Зарплата||"),
        QStringLiteral("NOp|25|21||T||||||-2147483643|-2147483640|||||{guid}|{moment}|Еда||"),
        QStringLiteral("NOp|26|21||T||||||-2147483643|-2147483640|||||{guid}|{moment}|Составной платеж||"),
        QStringLiteral(
            "Dolg|9|0|F|0|0|||0|{today}|||Импортированные проекты|1|1||||0|||||||||{guid}|{moment}"),
        QStringLiteral("Dolg|10|9|T|0|1|||0|{today}|||Ремонт|1|1||||-1000.5|||||||||{guid}|{moment}"),
        QStringLiteral("Dolg|11|9|T|0|1|||0|{today}|||Отпуск|1|1||||10|||||||||{guid}|{moment}"),
    };
}

} // namespace

// The window is built on the data module, and its dialog callbacks read a member of this object,
// so the members depend on each other in the order they are declared. init fills them in that
// order and cleanup releases them in reverse.
class TestImportTable : public QObject {
    Q_OBJECT
private:
    // Holds the book's data folder and the files the tests write beside it; the folder is deleted
    // when this object goes.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TDM> dm;
    // Stands in for the user: tests queue button answers on it beforehand and afterwards read how
    // many requests came and what the last one said.
    std::unique_ptr<ui::ScriptedPrompt> prompt;
    std::unique_ptr<TfmBuf> window;
    // Both dialog callbacks look at this when they are called, not when they are installed, so a
    // test may change it between two loads.
    QString chosen;

    QString path(const QString &name) const { return dir->filePath(name); }
    // The leading :: is needed because this member hides the free function of the same name;
    // without it the call would look for a one-argument member.
    QStringList writtenRows() const { return ::writtenRows(dm->database()); }
    // Returns -1 when no import table is open, which keeps "closed" apart from "open but empty"
    // (0). The refused QIF test checks for exactly this value.
    int gridRows() const { return window->ADOTable1() ? window->ADOTable1()->recordCount() : -1; }
    // The book's expenses, smallest first.
    QList<double> bookExpenses() const
    {
        // Sorting by amount makes the result independent of the order in which rows were inserted.
        // Income operations have 0 in this column and would appear as leading zeros, so the tests
        // that use this load expenses alone.
        db::Statement out(dm->database(), QStringLiteral("SELECT \"OUT\" FROM \"NOpM\" ORDER BY \"OUT\""));
        QList<double> amounts;
        while (out.step())
            amounts << out.real(0);
        return amounts;
    }

private Q_SLOTS:
    // The order matters: the data folder has to exist before the module connects to it, and the
    // data sets are opened before the window is built on the module. If the QVERIFY here fails, Qt
    // Test skips the test function.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        fixtures::makeDataFolder(path(QStringLiteral("data")));
        dm = std::make_unique<TDM>();
        dm->connect(path(QStringLiteral("data")));
        dm->DataPath = path(QStringLiteral("data"));
        QVERIFY(dm->OpenAllDataSets());
        prompt = std::make_unique<ui::ScriptedPrompt>();
        window = std::make_unique<TfmBuf>(*dm);
        // A real file dialog would wait for a person, so both the open and the save dialog are
        // replaced with callbacks that hand back the path the test has set.
        window->openFileDialog = [this](QWidget *, const QString &, const QString &, const QString &) {
            return chosen;
        };
        window->saveFileDialog = [this](QWidget *, const QString &, const QString &, const QString &,
                                        const QString &) { return chosen; };
        // The import grid sits on this tab. Tests that show the window and click into the grid
        // need the tab in front, since a widget on a hidden page has no useful geometry.
        window->cxPageControl1->setCurrentWidget(window->cxTabSheetImport);
    }
    // The window goes first because it holds on to the data module. The module disconnects before
    // the folder is removed, since some platforms refuse to delete a database file that is still
    // open.
    void cleanup()
    {
        window.reset();
        prompt.reset();
        dm->disconnect();
        dm.reset();
        dir.reset();
    }

    // Creates an empty import file through the window and checks it twice: as text, where trimming
    // drops the line ending, and through the CSV reader, which must accept a file with a header
    // and no records as zero rows.
    void csvTemplateHasTheHeader()
    {
        chosen = path(QStringLiteral("new.csv"));
        window->impNewFileExecute();
        QFile file(chosen);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(
            ini::decodeText(file.readAll()).trimmed(),
            QStringLiteral("DATE_M;Article;Account;Project;CLIENT;Incom;Expense;Currency;Rate;MEMO;opID"));
        QVERIFY(ReadImportCsv(chosen).isEmpty());
    }

    void newImportFilesNeverTakeTheBooksPlace()
    {
        const QString book = path(QStringLiteral("data/ledgora.sqlite"));
        const qint64 operations =
            dm->database().scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOp\"")).toLongLong();
        // The same book is reached in several ways: by its plain path, by a path with ".." in it
        // that resolves to the same file, and by the journal and lock names beside it. A plain
        // comparison of path strings would miss the second form.
        for (const QString &name : {book, path(QStringLiteral("data/../data/ledgora.sqlite")),
                                    path(QStringLiteral("data/ledgora.sqlite-journal")),
                                    path(QStringLiteral("data/ledgora.sqlite.lock"))}) {
            chosen = name;
            window->impNewFileExecute();
            QVERIFY2(!prompt->requests().isEmpty() &&
                         prompt->last().text.contains(QStringLiteral("на место файла базы данных")),
                     qPrintable(name));
            QFile file(book);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // An SQLite file begins with this text. Had the CSV template been written over the
            // book, the first bytes would be its header row instead, even while the open
            // connection still answered queries.
            QVERIFY(file.read(16).startsWith("SQLite format 3"));
            QCOMPARE(dm->database().scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOp\"")).toLongLong(),
                     operations);
        }
        // Beside the book, any other name is the user's to take.
        for (const char *name : {"data/ledgora.sqlite.csv", "data/ledgora.sqlite-old.csv"}) {
            // Both names begin with the book's full file name, so a refusal based on a common
            // prefix would wrongly turn them down.
            chosen = path(QString::fromLatin1(name));
            window->impNewFileExecute();
            QVERIFY2(QFileInfo::exists(chosen), name);
        }
    }

    // Compares the shipped file with the table definition in code, column by column and in order,
    // so changing one without the other fails here. The sizes are compared first, and a mismatch
    // ends the test, which keeps the indexes in the loop within both lists.
    void shippedTemplateHasTheTwelveFields()
    {
        const QString shipped = AppPaths::findShipped(ImportTemplateName());
        QVERIFY(!shipped.isEmpty());
        auto database = OpenImportDatabase(shipped);
        const QList<db::ColumnInfo> columns = database->columns(ImportTableName());
        QCOMPARE(columns.size(), importTableDef().fields.size());
        for (int i = 0; i < columns.size(); ++i) {
            QCOMPARE(columns.at(i).name, importTableDef().fields.at(i).name);
            QCOMPARE(columns.at(i).declaredType, db::declaredType(importTableDef().fields.at(i)));
        }
        // A row left in the template would turn up in whatever is made from it, so it has to be
        // empty.
        QVERIFY(ReadImportRows(*database).isEmpty());
    }

    // One expected result serves four inputs, so separator, column order, date style, number style
    // and encoding must make no difference to the rows read.
    void csvFilesOfEveryShapeLoad()
    {
        // Empty amounts and an empty rate read as 0. The line break inside the quoted memo is
        // expected as a bare "\n", although the first input writes it as "\r\n".
        const QStringList expected{
            "2024-01-15 00:00|Продукты:Хлеб|Наличные|Дача|Иванов|0.00|1234.56|RUR|0|Батон \"Нарезной\"\nи "
            "молоко|",
            "2024-01-16 09:30|Зарплата|Карта||ООО Ромашка|50000.00|0.00|USD|92.5||B-7"};
        // Day-first dates, a decimal comma and a space between thousands: "1 234,56" has to become
        // 1234.56. The doubled quotes inside the memo stand for one quote each, and the blank line
        // at the end must not count as a record.
        const QString semicolon = QString::fromUtf8(
            "DATE_M;Article;Account;Project;CLIENT;Incom;Expense;Currency;Rate;MEMO;opID\r\n"
            "15.01.2024;Продукты:Хлеб;Наличные;Дача;Иванов;;1 234,56;RUR;;\"Батон \"\"Нарезной\"\"\r\nи "
            "молоко\";\r\n"
            "16.01.2024 09:30;Зарплата;Карта;;ООО Ромашка;50000;0;USD;92,5;;B-7\r\n\r\n");
        // The columns come in another order, so fields must be matched by header name and not by
        // position. In "50,000.00" the comma separates thousands, which is why the value is quoted
        // in a comma-separated file; it reads as 50000.
        const QString comma =
            QString::fromUtf8("opID,CLIENT,DATE_M,Article,Account,Project,Incom,Expense,Currency,Rate,MEMO\n"
                              ",Иванов,2024-01-15,Продукты:Хлеб,Наличные,Дача,,1234.56,RUR,,\"Батон "
                              "\"\"Нарезной\"\"\nи молоко\"\n"
                              "B-7,ООО Ромашка,2024-01-16T09:30,Зарплата,Карта,,\"50,000.00\",0,USD,92.5,\n");
        QCOMPARE(describeRows(ParseImportCsv(semicolon.toUtf8())), expected);
        // With a UTF-8 byte order mark in front, the mark must not stick to the first header name,
        // or DATE_M would be an unknown field.
        QCOMPARE(describeRows(ParseImportCsv(QByteArray("\xEF\xBB\xBF") + semicolon.toUtf8())), expected);
        // The Windows-1251 bytes carry no mark of their encoding, so the parser has to recognise
        // it from the content.
        QCOMPARE(describeRows(ParseImportCsv(ini::toWindows1251(semicolon))), expected);
        QCOMPARE(describeRows(ParseImportCsv(comma.toUtf8())), expected);
    }

    void brokenCsvNamesTheLine_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("bad date") << QByteArray("DATE_M;Incom\n01.01.2024;1\n31.02.2024;2\n") << "Строка 3";
        QTest::newRow("bad number") << QByteArray("DATE_M;Incom\n01.01.2024;1x\n") << "Строка 2";
        QTest::newRow("unknown field") << QByteArray("DATE_M;Sum\n") << "Строка 1";
        // When the date column is absent no single line is at fault, so the message is expected to
        // name the field instead.
        QTest::newRow("no date field") << QByteArray("Article;Incom\nA;1\n") << "DATE_M";
        QTest::newRow("open quote") << QByteArray("DATE_M;MEMO\n01.01.2024;\"abc\n") << "Строка 2";
        QTest::newRow("extra fields") << QByteArray("DATE_M;MEMO\n01.01.2024;a;b\n") << "Строка 2";
        // The size is given because the literal contains zero bytes, at which the length would
        // otherwise end: six letters, a line feed and two zeros make 9.
        QTest::newRow("binary") << QByteArray("DATE_M\n\0\0", 9) << "текстовым";
    }
    // QFAIL runs when the parser returns normally, so accepting a broken file fails the test. An
    // exception of another type is not caught here and would also fail it.
    void brokenCsvNamesTheLine()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        try {
            ParseImportCsv(bytes);
            QFAIL("a broken file was read");
        } catch (const ExchangeError &error) {
            QVERIFY2(error.message().contains(message), qPrintable(error.message()));
        }
    }

    // Opening such a file must succeed and report the column as absent without a prompt. Adding
    // the column is a separate step, done by EnsureOpIdColumn, and it must keep the row that is
    // already there.
    void aTableWithoutOpIdOpens()
    {
        const QString file = path(QStringLiteral("old.dat"));
        {
            // The inner block closes the database before the window opens the same file.
            db::OpenOptions options;
            options.exclusive = false;
            auto database = db::Database::openFile(file, importCatalogue(), options);
            db::TableDef old = importTableDef();
            // opID is the last field of the definition, so dropping the last one gives a table
            // without it.
            old.fields.removeLast();
            database->createTable(old);
            database->exec(QStringLiteral("INSERT INTO \"ImportTable\" (\"Article\", \"DATE_M\", \"Incom\") "
                                          "VALUES ('A', '2024-01-01 00:00:00', 5)"));
        }
        QVERIFY(window->OpenImportTable(file));
        QVERIFY(!window->HasOpIdColumn);
        QCOMPARE(gridRows(), 1);
        QCOMPARE(prompt->count(), 0);
        // The window lets go of the file here, so that the column can be added through a
        // connection of the test's own.
        window->CloseImportTable();
        auto database = OpenImportDatabase(file);
        EnsureOpIdColumn(*database);
        QVERIFY(HasOpIdColumn(*database));
        QCOMPARE(ReadImportRows(*database).size(), 1);
    }

    // The rows as written are the rows a reading gives back: the import
    // takes them in place of that reading. A cut that would split a
    // character gives nothing, and the table is read.
    void rowsKeptAtWritingAreTheRowsReadBack()
    {
        // The values are picked to change on their way through the table: an article of 300
        // characters and an identifier of 70 that are too long to be stored whole, a time with
        // milliseconds, a rate with many digits, and a memo whose outer spaces must be treated
        // alike on both paths.
        ImportRow full;
        full.article = QString(300, QLatin1Char('a'));
        full.account = QStringLiteral("Кошелек");
        full.date = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 700));
        full.client = QStringLiteral("Аптека");
        full.expense = 1000.5;
        full.rate = 1.23456789012345;
        full.memo = QStringLiteral("  с пробелами  ");
        full.opId = QString(70, QLatin1Char('k'));
        ImportRow bare;
        // Edge cases for amounts, in a row that has no date and no texts. SQLite has no NaN and
        // stores NULL for it, so the kept row has to hold what such a NULL reads back as.
        bare.incom = -0.0;
        bare.expense = std::nan("");
        for (const bool withOpId : {true, false}) {
            const QString file = path(withOpId ? QStringLiteral("new.dat") : QStringLiteral("old.dat"));
            auto database = db::Database::openFile(file, importCatalogue(), {});
            db::TableDef def = importTableDef();
            if (!withOpId)
                def.fields.removeLast();
            database->createTable(def);
            // The full row is given twice around the bare one, so a mix-up of order or a value
            // left over from the previous row would show in the comparison.
            const std::optional<QList<ImportRow>> kept = AppendImportRowsKept(*database, {full, bare, full});
            QVERIFY(kept);
            QCOMPARE(*kept, ReadImportRows(*database));
            // The identifier of 70 characters is cut to 64. In a table without the column it has
            // nowhere to go, so the kept row must have it empty, just as a reading would.
            QCOMPARE(kept->at(0).opId.size(), withOpId ? 64 : 0);
            ImportRow split = full;
            // The last character takes two UTF-16 units, so the text is 254 + 2 = 256 units long.
            // A cut after 255 would fall between the two halves, and the call must then return no
            // rows at all.
            split.article = QString(254, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80");
            QVERIFY(!AppendImportRowsKept(*database, {split}));
        }
    }

    void aBadFileLeavesTheGridClosed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text") << QByteArray("hello");
        QTest::newRow("csv that breaks") << QByteArray("DATE_M;Incom\nвчера;1\n");
        // The length is explicit because of the zero byte: 15 characters, the zero and 7 more make
        // 23. The bytes begin like a real database, so a check of the signature alone would let
        // them through and the failure has to be handled later.
        QTest::newRow("sqlite header only") << QByteArray("SQLite format 3\0garbage", 23);
    }
    // Each kind of bad content must end in the same state: one message, no open table and a
    // disabled import action. Were the action left enabled, the user could start an import with
    // nothing loaded.
    void aBadFileLeavesTheGridClosed()
    {
        QFETCH(QByteArray, bytes);
        chosen = path(QStringLiteral("bad.csv"));
        writeFile(chosen, bytes);
        prompt->answer(ui::PromptButton::Ok);
        window->impOpenBaseExecute();
        QCOMPARE(prompt->count(), 1);
        QVERIFY2(prompt->last().text.contains(QStringLiteral("ВНИМАНИЕ! Ошибка открытия файла импорта!")),
                 qPrintable(prompt->last().text));
        QVERIFY(!window->ADOTable1());
        QVERIFY(!window->Add_to_BASE->isEnabled());
    }

    // Loads two good files and then a bad one into the same window, so each load has to deal with
    // the table left by the one before.
    void qifImportsStartEmptyAndBrokenOnesChangeNothing()
    {
        chosen = path(QStringLiteral("a.qif"));
        writeFile(chosen, QifA);
        window->aFromQIFExecute();
        QCOMPARE(gridRows(), 2);
        QVERIFY(window->HasOpIdColumn);
        chosen = path(QStringLiteral("b.qif"));
        writeFile(chosen, QifB);
        window->aFromQIFExecute();
        QCOMPARE(gridRows(), 1);
        QCOMPARE(prompt->count(), 0);

        // A refused file leaves no rows ready to import: not the previous
        // file's rows under the new file's refusal.
        chosen = path(QStringLiteral("broken.qif"));
        writeFile(chosen, "!Type:Bank\nD32.03.2024\nT-7\n^\n");
        prompt->answer(ui::PromptButton::Ok);
        window->aFromQIF->trigger();
        QCOMPARE(prompt->count(), 1);
        QVERIFY(prompt->last().text.contains(QStringLiteral("строка 2")));
        // Stricter than having no rows: -1 means the table itself is closed.
        QCOMPARE(gridRows(), -1);
        QVERIFY(!window->Add_to_BASE->isEnabled());
    }

    // "Group:Item" categories of a QIF or CSV file: each item is found, or
    // made, inside its own group, whatever article of the name stands
    // elsewhere in the tree; the end of a QIF file closes its last record.
    void categoriesLandInTheirGroups_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("articles");
        // The last record deliberately lacks its "^". The cases append different endings to these
        // bytes, and each must give the same four rows, with no extra empty record from blank
        // lines or a second "^".
        const QByteArray qif = "!Type:Bank\nD01.02.2024\nT-10\nLАвто:Прочее\n^\nD02.02.2024\nT-20\n"
                               "LДом:Прочее\n^\nD03.02.2024\nT-30\nLАвто:Прочее\n^\nD04.02.2024\nT-40\n"
                               "LДом:Свет\n";
        // "Прочее" occurs in two groups and "Авто:Прочее" twice, so the list covers both telling
        // equal names apart and reusing an article made a moment earlier.
        const QStringList fourRows{"Авто:Прочее", "Дом:Прочее", "Авто:Прочее", "Дом:Свет"};
        QTest::newRow("qif, no final sign") << "a.qif" << qif << fourRows;
        QTest::newRow("qif, final sign") << "a.qif" << qif + "^\n" << fourRows;
        QTest::newRow("qif, blank lines after the last record") << "a.qif" << qif + "\n\n" << fourRows;
        QTest::newRow("qif, a lone sign at the end") << "a.qif" << qif + "^\n^\n" << fourRows;
        // The third record spells its category in lower case and must still land in the existing
        // "Авто:Прочее", so the lookup has to ignore case for Cyrillic letters as well.
        QTest::newRow("csv") << "a.csv"
                             << QByteArray(
                                    "DATE_M;Article;Account;Project;CLIENT;Incom;Expense;Currency;Rate;"
                                    "MEMO;opID\n01.02.2024;Авто:Прочее;Карта;;;;10;;;;\n"
                                    "02.02.2024;Дом:Прочее;Карта;;;;20;;;;\n"
                                    "03.02.2024;авто:прочее;Карта;;;;30;;;;\n"
                                    "04.02.2024;Дом:Свет;Карта;;;;40;;;;\n")
                             << fourRows;
    }
    // Adds a decoy article called "Прочее" under parent 1 before importing. A lookup by name alone
    // would find it and book operations there, which the last check rules out.
    void categoriesLandInTheirGroups()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, articles);
        // An article of the item's name elsewhere in the tree.
        dm->database().exec(QStringLiteral(
            "INSERT INTO \"NOp\" (\"ID_PARENT\", \"ISFOLDER\", \"DESCR\") VALUES (1, 'T', 'Прочее')"));
        chosen = path(name);
        writeFile(chosen, bytes);
        (name.endsWith(QLatin1String(".qif")) ? window->aFromQIF : window->impOpenBase)->trigger();
        QCOMPARE(gridRows(), int(articles.size()));
        prompt->answer(ui::PromptButton::Ok);
        window->Add_to_BASE->trigger();
        QCOMPARE(prompt->unscripted(), 0);
        QStringList got;
        // Rebuilds "Group:Item" from the book by joining each operation to its article and that
        // article to its parent. The dates all differ, so sorting by date gives back the order of
        // the file.
        db::Statement rows(dm->database(),
                           QStringLiteral("SELECT G.\"DESCR\" || ':' || A.\"DESCR\" FROM \"NOpM\" N "
                                          "JOIN \"NOp\" A ON A.\"ID_NOP\" = N.\"ID_NOP\" "
                                          "JOIN \"NOp\" G ON G.\"ID_NOP\" = A.\"ID_PARENT\" "
                                          "ORDER BY N.\"DATE_M\""));
        while (rows.step())
            got << rows.text(0);
        QCOMPARE(got, articles);
        // One folder per group, and the first "Прочее" untouched.
        QCOMPARE(
            dm->database()
                .scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOp\" WHERE \"DESCR\" IN ('Авто', 'Дом')"))
                .toInt(),
            2);
        QCOMPARE(
            dm->database()
                .scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" N JOIN \"NOp\" A ON A.\"ID_NOP\" = "
                                       "N.\"ID_NOP\" WHERE A.\"ID_PARENT\" = 1"))
                .toInt(),
            0);
    }

    // A loaded CSV table goes into the book once: a second press adds
    // nothing, nor does the same file loaded again later, while equal rows
    // of one file (two coffees on one day) stay two and a row added to the
    // file since comes in.
    void aCsvTableImportsOnce()
    {
        // There is no opID column here, so rows can be recognised only by what they contain and
        // not by an identifier from the file.
        const QByteArray header = "DATE_M;Article;Account;Project;CLIENT;Incom;Expense;Currency;Rate;MEMO\n";
        const QByteArray rows = "01.02.2024;Кафе;Карта;;;;150;;;Кофе\n01.02.2024;Кафе;Карта;;;;150;;;Кофе\n"
                                "02.02.2024;Зарплата;Карта;;;1000;;;;\n";
        chosen = path(QStringLiteral("a.csv"));
        writeFile(chosen, header + rows);
        auto operations = [this] {
            return dm->database().scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt();
        };
        // The answer is queued first because the question comes up while the action is still
        // running.
        auto importAll = [this] {
            prompt->answer(ui::PromptButton::Ok);
            window->Add_to_BASE->trigger();
        };
        window->impOpenBase->trigger();
        importAll();
        QCOMPARE(operations(), 3);
        importAll();
        QCOMPARE(operations(), 3);
        window->impOpenBase->trigger();
        importAll();
        QCOMPARE(operations(), 3);
        // The three known rows come again together with one new row that differs from the coffees
        // in its date alone, so the count must go from 3 to 4.
        writeFile(chosen, header + rows + "03.02.2024;Кафе;Карта;;;;150;;;Кофе\n");
        window->impOpenBase->trigger();
        importAll();
        QCOMPARE(operations(), 4);
        // Only the selected row, after the whole table: known as well.
        window->dxOnlySelect->setChecked(true);
        window->dxOnlySelectClick();
        // Row 1 is the second of the two equal coffees. Imported by itself it must still be known
        // as the second one; numbering repeats within the selection instead of the whole table
        // could confuse it with the first.
        window->cxGrid2->selectionModel()->select(window->cxGrid2->model()->index(1, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
        importAll();
        QCOMPARE(operations(), 4);
        QCOMPARE(prompt->unscripted(), 0);
        // Three coffees at 150 make 450: the two equal ones of the first file and the one added
        // later. A lost duplicate would give 300, a repeated import more than 450.
        QCOMPARE(dm->database()
                     .scalar(QStringLiteral("SELECT TOTAL(\"OUT\") FROM \"NOpM\" WHERE \"ID_NOP\" IN "
                                            "(SELECT \"ID_NOP\" FROM \"NOp\" WHERE \"DESCR\" = 'Кафе')"))
                     .toDouble(),
                 450.0);
    }

    // The Excel entries: "Импорт из Excel" asks for an .xls file and reads
    // nothing of it; "Создать фай импорта Excel" does nothing at all.
    void excelEntriesReadNothing()
    {
        chosen = path(QStringLiteral("a.qif"));
        writeFile(chosen, QifA);
        window->aFromQIFExecute();
        const QString xls = path(QStringLiteral("book.xls"));
        // The bytes are no workbook, so an attempt to parse them would be expected to end in a
        // message, and the prompt count at the end would not be 0.
        writeFile(xls, "not a workbook");
        QStringList asked;
        // The chooser is set for the whole class and not for one window, and this one refers to
        // local variables. It has to be put back before the function ends, or a later call would
        // use variables that no longer exist.
        const TfmImportFromXLS::FileChooser previous =
            TfmImportFromXLS::setFileChooser([&](QWidget *, const QString &, const QString &filter) {
                asked << filter;
                return xls;
            });
        QVERIFY(window->btImportFromXLS->isEnabled());
        QVERIFY(window->impNewFileXLS->isEnabled());
        QCOMPARE(window->impNewFileXLS->text(), QStringLiteral("Создать фай импорта Excel"));
        window->btImportFromXLS->trigger();
        window->impNewFileXLS->trigger();
        TfmImportFromXLS::setFileChooser(previous);
        // One filter in the list means that the dialog was opened once, by the import entry; the
        // entry for a new file asked for nothing.
        QCOMPARE(asked, QStringList{QStringLiteral("Файлы импорта (*.xls)")});
        QCOMPARE(gridRows(), 2);
        QCOMPARE(prompt->count(), 0);
    }

    void deletingWithTheToggleAndNothingSelectedDeletesNothing()
    {
        chosen = path(QStringLiteral("a.qif"));
        writeFile(chosen, QifA);
        window->aFromQIFExecute();
        // Setting the state from code sends no click, so the click handler is called explicitly to
        // bring the window in line with the toggle.
        window->dxOnlySelect->setChecked(true);
        window->dxOnlySelectClick();
        // Clearing the selection leaves the view's current index where it was. With the toggle on,
        // deleting must go by the selection and not fall back to that current row.
        window->cxGrid2->clearSelection();
        window->Delete_from_ImpExecute();
        QCOMPARE(gridRows(), 2);
        window->cxGrid2->selectionModel()->select(window->cxGrid2->model()->index(1, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
        window->Delete_from_ImpExecute();
        QCOMPARE(gridRows(), 1);
    }

    // Runs the import three times over one table: refused, accepted and repeated. The operation
    // counts have to be 0, 2 and 2.
    void importIntoTheDatabaseAsksFirst()
    {
        chosen = path(QStringLiteral("a.qif"));
        writeFile(chosen, QifA);
        window->aFromQIFExecute();
        QVERIFY(window->Add_to_BASE->isEnabled());
        auto operations = [this] {
            return dm->database().scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt();
        };
        prompt->answer(ui::PromptButton::Cancel);
        window->Add_to_BASE->trigger();
        QCOMPARE(operations(), 0);
        QCOMPARE(prompt->last().text, QStringLiteral("ВНИМАНИЕ! Импортировать данные в базу?"));
        // Counts the notifications. Two rows go in but the listener must be told once, after the
        // import as a whole; the refused attempt came before the callback was set.
        int refreshed = 0;
        window->operationsChanged = [&refreshed] { ++refreshed; };
        prompt->answer(ui::PromptButton::Ok);
        window->Add_to_BASE->trigger();
        QCOMPARE(operations(), 2);
        QCOMPARE(refreshed, 1);
        // QifA has no memo lines, so what is stored is the text of the window's memo field and
        // nothing else. A record with a memo of its own gets that text appended.
        const QString memo =
            dm->database().scalar(QStringLiteral("SELECT \"MEMO\" FROM \"NOpM\" LIMIT 1")).toString();
        QCOMPARE(memo, window->dxBarEditMemo->text());
        // Again: the rows are known by their identifiers.
        prompt->answer(ui::PromptButton::Ok);
        window->Add_to_BASE->trigger();
        QCOMPARE(operations(), 2);
        QCOMPARE(prompt->unscripted(), 0);
    }

    // A negative expense would raise the balance, a negative income lower
    // it; a row with both amounts is neither. Such rows stay out, marked in
    // the grid with their reason, and the others go in.
    void rowsWithWrongSignsAreLeftOutWithTheirReason()
    {
        chosen = path(QStringLiteral("signs.csv"));
        // Two good rows surround three bad ones, which shows that a rejected row does not stop the
        // import of those after it.
        writeFile(chosen, "DATE_M;Article;Account;Incom;Expense;MEMO\n"
                          "01.02.2024;Еда;Наличные;;100;верно\n"
                          "02.02.2024;Еда;Наличные;;-50;минус расход\n"
                          "03.02.2024;Зарплата;Наличные;-70;;минус доход\n"
                          "04.02.2024;Еда;Наличные;30;40;оба\n"
                          "05.02.2024;Зарплата;Наличные;200;;верно\n");
        window->impOpenBaseExecute();
        QCOMPARE(gridRows(), 5);
        // Two answers are needed: one for the question before the import and one for the report of
        // the rows left out.
        prompt->answer(ui::PromptButton::Ok).answer(ui::PromptButton::Ok);
        window->Add_to_BASE->trigger();
        auto scalar = [this](const char *sql) {
            return dm->database().scalar(QString::fromUtf8(sql)).toDouble();
        };
        // Of the five rows two go in, with 200 of income and 100 of expense. The totals would
        // differ if a wrong amount had been booked with its sign dropped or moved to the other
        // side.
        QCOMPARE(scalar("SELECT COUNT(*) FROM \"NOpM\""), 2.0);
        QCOMPARE(scalar("SELECT TOTAL(\"IN\") FROM \"NOpM\""), 200.0);
        QCOMPARE(scalar("SELECT TOTAL(\"OUT\") FROM \"NOpM\""), 100.0);
        QCOMPARE(scalar("SELECT COUNT(*) FROM \"NOpM\" WHERE \"MEMO\" LIKE 'верно%'"), 2.0);
        QCOMPARE(prompt->count(), 2);
        const QString told = prompt->last().text;
        // The ID in the report is the row's number in the import table, counted from 1, while grid
        // rows count from 0: ID 2 is grid row 1.
        for (const char *line : {"Не импортировано записей: 3", "ID 2: расход меньше нуля",
                                 "ID 3: доход меньше нуля", "ID 4: указаны и доход, и расход"})
            QVERIFY2(told.contains(QString::fromUtf8(line)), qPrintable(told));
        const QAbstractItemModel *grid = window->cxGrid2->model();
        QStringList tips;
        for (int row = 0; row < grid->rowCount(); ++row)
            tips << grid->index(row, 0).data(Qt::ToolTipRole).toString();
        QCOMPARE(tips,
                 (QStringList{QString(), QStringLiteral("Не импортирована: расход меньше нуля"),
                              QStringLiteral("Не импортирована: доход меньше нуля"),
                              QStringLiteral("Не импортирована: указаны и доход, и расход"), QString()}));
        // The background marks rejected rows. An invalid value means that the model sets no
        // colour, so an imported row keeps the normal look.
        QVERIFY(grid->index(1, 0).data(Qt::BackgroundRole).isValid());
        QVERIFY(!grid->index(0, 0).data(Qt::BackgroundRole).isValid());
    }

    // "Отмена" in the progress window while the rows go in: what the import
    // wrote so far (operations, new accounts, articles and projects, the
    // balance of a project it touched, the kept sums) is all undone, the
    // user is told, and the same rows go in whole afterwards.
    void cancelDuringTheImportLeavesTheBookAsItWas()
    {
        chosen = path(QStringLiteral("first.qif"));
        // This first import creates the project "Ремонт" with a balance of -100. The cancelled
        // import then changes an existing row as well as adding new ones, and undoing has to cover
        // both.
        writeFile(chosen, "!Type:Bank\nD01.02.2024\nT-100\nPАптека\nLЗдоровье/Ремонт\n^\n");
        window->aFromQIFExecute();
        prompt->answer(ui::PromptButton::Ok);
        window->Add_to_BASE->trigger();
        db::Database &book = dm->database();
        QCOMPARE(book.scalar(QStringLiteral("SELECT \"SUM_Value\" FROM \"Dolg\" WHERE \"Dolg_Text_Thema\" = "
                                            "'Ремонт'"))
                     .toDouble(),
                 -100.0);
        // Unlike writtenRows, nothing is masked here: GUIDs and modification times are compared as
        // they are, so a row deleted and written again would not pass for untouched. Sorting by
        // column position works for all the tables, whatever their keys are called.
        const auto dump = [&book] {
            QStringList lines;
            for (const char *table :
                 {"NOpM", "Schet", "NOp", "NOpClient", "Dolg", "Money", "Curs", "ledgora_operation_sums"}) {
                db::Statement rows(book, QStringLiteral("SELECT * FROM \"%1\" ORDER BY 1, 2, 3, 4")
                                             .arg(QString::fromLatin1(table)));
                while (rows.step()) {
                    QStringList values{QString::fromLatin1(table)};
                    for (int c = 0; c < rows.columnCount(); ++c)
                        values << rows.value(c).toString();
                    lines << values.join(QLatin1Char('|'));
                }
            }
            return lines;
        };
        const QStringList before = dump();

        chosen = path(QStringLiteral("second.qif"));
        QByteArray qif = "!Account\nNНовый счет\nTBank\n^\n!Type:Bank\n";
        // Odd values of i go to "Ремонт" with 20, 40 and 60, even ones to the new project. By row
        // 4 two of the existing project's three amounts have been reached, so its balance has
        // already moved when the import is cancelled.
        for (int i = 0; i < 6; ++i)
            qif += QStringLiteral("D0%1.03.2024\nT-%2\nPНовый клиент\nLНовая статья/%3\n^\n")
                       .arg(i + 1)
                       .arg(10 * (i + 1))
                       .arg(i % 2 ? QStringLiteral("Ремонт") : QStringLiteral("Новый проект"))
                       .toUtf8();
        writeFile(chosen, qif);
        window->aFromQIFExecute();
        QCOMPARE(gridRows(), 6);
        int written = 0;
        // Called before each row is written. It notes the row number and, from row 4 on, presses
        // Cancel, so the stop comes at a known place without timers.
        window->beforeImportRow = [&written](int row) {
            written = row;
            if (row < 4)
                return;
            QPushButton *cancel = nullptr;
            // The import makes its own progress window, so it has to be looked up among the
            // top-level widgets. Visibility is checked because a hidden window of the same type
            // may exist too.
            for (QWidget *shown : QApplication::topLevelWidgets())
                if (auto *progress = qobject_cast<TProgressFormUsers *>(shown);
                    progress && progress->isVisible())
                    cancel = progress->btnCancel;
            QVERIFY(cancel);
            QTest::mouseClick(cancel, Qt::LeftButton);
        };
        prompt->answer(ui::PromptButton::Ok).answer(ui::PromptButton::Ok); // the question, the message
        window->Add_to_BASE->trigger();
        QCOMPARE(written, 4); // rows 0 to 4 were written before the stop
        QCOMPARE(prompt->last().text, QStringLiteral("Импорт данных прерван.\nДанные не изменены."));
        // Equal contents are not enough: a transaction left open would hold back the writes that
        // follow.
        QCOMPARE(book.transactionDepth(), 0);
        QCOMPARE(dump(), before);

        // The hook has to go before the second attempt, or it would cancel that one too.
        window->beforeImportRow = nullptr;
        prompt->answer(ui::PromptButton::Ok);
        window->Add_to_BASE->trigger();
        // One operation from the first file and six from the second.
        QCOMPARE(book.scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 7);
        QCOMPARE(book.scalar(QStringLiteral("SELECT \"SUM_Value\" FROM \"Dolg\" WHERE \"Dolg_Text_Thema\" = "
                                            "'Ремонт'"))
                     .toDouble(),
                 -100.0 - 20 - 40 - 60);
        QCOMPARE(prompt->unscripted(), 0);
    }

    // What a QIF statement writes, field by field: amounts as typed, dates,
    // the articles in their groups, clients, projects, accounts, keys of
    // content and the directory rows made for them. Loading and importing
    // the same file again adds nothing.
    void aQifStatementWritesTheseRows()
    {
        chosen = path(QStringLiteral("pinned.qif"));
        writeFile(chosen, "!Account\nNКошелек\nTCash\n^\n!Type:Cash\n"
                          "D01.02.2024\nT-1 000,50\nPАптека\nMЛекарства  \nLЗдоровье:Аптека/Ремонт\n^\n"
                          "D02.02.2024\nT2 500\nPРабота\nLЗарплата\n^\n"
                          "D02.02.2024\nT-45,10\nPкафе\nLЕда\n^\n"
                          "D02.02.2024\nT-45,10\nPкафе\nLЕда\n^\n"
                          "D03.02.2024\nT-300\nPМагазин\nLДом:Прочее\nSДом:Свет\n$-100\nSЕда\n$-200\n^\n"
                          "!Account\nNКарта\nTCCard\n^\n!Type:CCard\n"
                          "D04.02.2024\nT-0,01\nPАптека\nMкопейка\nLздоровье:аптека\n^\n"
                          "D05.02.2024\nT10\nLЕда/Отпуск\n^\n");
        const auto operations = [this] {
            return dm->database().scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt();
        };
        const auto importFile = [this] {
            window->aFromQIF->trigger();
            prompt->answer(ui::PromptButton::Ok);
            window->Add_to_BASE->trigger();
        };
        // The text begins with a space because it is appended as it stands: "Лекарства" becomes
        // "Лекарства (выписка)", and a record without a memo gets the bare " (выписка)".
        window->dxBarEditMemo->setText(QStringLiteral(" (выписка)"));
        // Rows that were in the book already are taken out of the result, so that just the new
        // ones are compared. An existing row altered by the import would no longer match its
        // earlier line and would stay in the list as a surplus.
        const QStringList before = writtenRows();
        importFile();
        QCOMPARE(prompt->unscripted(), 0);
        QStringList rows = writtenRows();
        for (const QString &line : before)
            rows.removeOne(line);
        QCOMPARE(rows, PinnedQifRows());
        // Loads the file anew as well as importing it, so the keys are worked out a second time.
        // They must come out the same, for the two identical payments too, or the count would
        // exceed 7.
        importFile();
        QCOMPARE(operations(), 7);
        QCOMPARE(prompt->unscripted(), 0);
    }

    // After an import the directories show the names it made; a statement
    // whose names were all known leaves them unread.
    void directoriesFollowOnlyWhatTheImportMade()
    {
        db::Table &clients = *dm->Table_NOP_Client;
        // Asks the open client table and not the database, so it tells what the program's lists
        // show after the import.
        const auto shows = [&clients](const char *name) {
            return clients.lookup(QStringLiteral("Name"), QString::fromUtf8(name), QStringLiteral("Name"))
                .isValid();
        };
        const auto importFile = [this](const QByteArray &qif) {
            chosen = path(QStringLiteral("known.qif"));
            writeFile(chosen, qif);
            window->aFromQIF->trigger();
            prompt->answer(ui::PromptButton::Ok);
            window->Add_to_BASE->trigger();
        };
        QVERIFY(!shows("Аптека"));
        importFile("!Type:Bank\nD01.02.2024\nT-10\nPАптека\nLЕда\n^\n");
        QVERIFY(shows("Аптека"));
        // The version changes when the table's data is read anew, so an equal value after the
        // second import shows that the reading was skipped.
        const quint64 read = clients.dataVersion();
        // Date and amount differ from the first file, so an operation really is added, while
        // client and article are already known.
        importFile("!Type:Bank\nD02.02.2024\nT-20\nPАптека\nLЕда\n^\n");
        QCOMPARE(dm->database().scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt(), 2);
        QCOMPARE(clients.dataVersion(), read);
        QVERIFY(shows("Аптека"));
        QCOMPARE(prompt->unscripted(), 0);
    }

    // The client tree shown before an import takes the clients it made
    // without being laid out anew, and shows what a tree over the clients
    // read anew shows.
    void clientTreeTakesTheNewClientsAsAReadingAnewShowsThem_data()
    {
        QTest::addColumn<QByteArray>("before"); // imported first
        QTest::addColumn<QByteArray>("then");
        QTest::addColumn<int>("inserted"); // rows the tree is told of
        // The second file spells the known client in lower case. It must be matched to the
        // existing one, so the tree gets no new row.
        QTest::newRow("none added") << QByteArray("!Type:Bank\nD01.02.2024\nT-10\nPАптека\n^\n")
                                    << QByteArray("!Type:Bank\nD02.02.2024\nT-20\nPаптека\n^\n") << 0;
        // Nothing was imported before, so the folder for imported clients is made together with
        // the client: two insertions.
        QTest::newRow("the import folder at the top and a client in it")
            << QByteArray() << QByteArray("!Type:Bank\nD01.02.2024\nT-10\nPАптека\n^\n") << 2;
        // The folder exists already and holds "Магазин". One new name sorts before it and one
        // after it, so the insertions land at both ends of the folder.
        QTest::newRow("names that sort first and last in the folder")
            << QByteArray("!Type:Bank\nD01.02.2024\nT-10\nPМагазин\n^\n")
            << QByteArray("!Type:Bank\nD02.02.2024\nT-20\nPяшма\n^\nD03.02.2024\nT-5\nPАбрикос\n^\n") << 2;
    }
    void clientTreeTakesTheNewClientsAsAReadingAnewShowsThem()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, then);
        QFETCH(int, inserted);
        int files = 0;
        // Each statement gets a file name of its own. Events are processed at the end because the
        // tree may follow the writes by way of the event loop, which does not run by itself inside
        // a test.
        const auto importFile = [&](const QByteArray &qif) {
            chosen = path(QStringLiteral("statement%1.qif").arg(++files));
            writeFile(chosen, qif);
            window->aFromQIF->trigger();
            prompt->answer(ui::PromptButton::Ok);
            window->Add_to_BASE->trigger();
            QApplication::processEvents(); // the writes followed, as after a click
        };
        // Builds both trees with the same key, parent, sort and folder settings, so a difference
        // between them can come only from how their rows arrived.
        const auto treeOver = [](db::DataSource *source) {
            auto model = std::make_unique<ui::DatasetTreeModel>(source, QStringLiteral("ID_CLIENT_NOP"),
                                                                QStringLiteral("ID_PARENT"));
            model->setSortField(QStringLiteral("Name"));
            model->setFolderField(QStringLiteral("ISFOLDER"), QStringLiteral("F"));
            return model;
        };
        if (!before.isEmpty())
            importFile(before);
        // Made after the first import and before the second, so the signal counters see nothing
        // but the insertions of the second.
        const auto shown = treeOver(dm->DS_NOP_Client);
        // Checks the model's indexes and parents as it changes and reports an inconsistency as a
        // failure of this test.
        QAbstractItemModelTester tester(shown.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy rows(shown.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy layouts(shown.get(), &QAbstractItemModel::layoutChanged);
        importFile(then);

        db::Table &clients = *dm->Table_NOP_Client;
        // A second table over the same records, given the same index and filter as the one in use.
        // Without them the order or the set of rows could differ for reasons that have nothing to
        // do with the insertions.
        db::Table fresh(dm->database(), QStringLiteral("NOpClient"));
        fresh.setIndexName(clients.indexName());
        fresh.setFilter(clients.filter(), clients.filterParams());
        fresh.setFiltered(clients.isFiltered());
        db::DataSource freshSource(&fresh);
        const auto anew = treeOver(&freshSource);
        fresh.open();
        QCOMPARE(fixtures::treeOutline(*shown), fixtures::treeOutline(*anew));
        // rowsInserted counts signals, so this also expects the new rows to be announced one by
        // one. With no layout change reported, a view can keep its expanded folders and its
        // position.
        QCOMPARE(rows.count(), inserted);
        QCOMPARE(layouts.count(), 0);
        QCOMPARE(prompt->unscripted(), 0);
    }

    void importOfTheSelectedRowsOnly()
    {
        chosen = path(QStringLiteral("a.qif"));
        writeFile(chosen, QifA);
        window->aFromQIFExecute();
        window->dxOnlySelect->setChecked(true);
        window->dxOnlySelectClick();
        auto operations = [this] {
            return dm->database().scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toInt();
        };
        // Nothing selected: the question comes, nothing is imported.
        window->cxGrid2->clearSelection();
        prompt->answer(ui::PromptButton::Ok);
        window->Add_to_BASEExecute();
        QCOMPARE(operations(), 0);
        QCOMPARE(prompt->last().text,
                 QStringLiteral("ВНИМАНИЕ! Импортировать выделенные записи в базу?\nвыделено записей: [0] "));
        // Row 1 of QifA is the income of 200. Finding exactly that amount in the book shows that
        // the selected row was taken and not the first one.
        window->cxGrid2->selectionModel()->select(window->cxGrid2->model()->index(1, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
        prompt->answer(ui::PromptButton::Ok);
        window->Add_to_BASEExecute();
        QCOMPARE(operations(), 1);
        QCOMPARE(dm->database().scalar(QStringLiteral("SELECT \"IN\" FROM \"NOpM\"")).toDouble(), 200.0);
        QCOMPARE(prompt->unscripted(), 0);
    }

    // A statement longer than what the grid reads at a time: every row is
    // there, the ones far down too, for the grid, a selection and a delete.
    void aLongStatementIsWholeFarDown()
    {
        constexpr int Records = 700;
        QByteArray qif = "!Type:Bank\n";
        // The amount equals the record number, so grid row r shows r + 1, and a skipped or
        // repeated row is visible at once from its amount.
        for (int i = 1; i <= Records; ++i)
            qif += "D01.02.2024\nT-" + QByteArray::number(i) + "\nPКафе\n^\n";
        chosen = path(QStringLiteral("long.qif"));
        writeFile(chosen, qif);
        window->show();
        // The click further down needs real row positions, which the view has once the window has
        // been shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->aFromQIF->trigger();
        QCOMPARE(gridRows(), Records);
        QAbstractItemModel &grid = *window->cxGrid2->model();
        QCOMPARE(grid.rowCount(), Records);
        // The column is found by its heading, so moving columns in the grid does not break the
        // test. It stays at -1 when no heading matches.
        int expense = -1;
        for (int column = 0; column < grid.columnCount(); ++column)
            if (grid.headerData(column, Qt::Horizontal).toString() == tx::lg_OUT())
                expense = column;
        QVERIFY(expense >= 0);
        QCOMPARE(grid.data(grid.index(Records - 1, expense)).toString(), QStringLiteral("700,00"));
        QCOMPARE(grid.data(grid.index(400, expense)).toString(), QStringLiteral("401,00"));

        // The row far down goes, the others stay.
        window->cxGrid2->scrollTo(grid.index(500, 0));
        QTest::mouseClick(window->cxGrid2->viewport(), Qt::LeftButton, {},
                          window->cxGrid2->visualRect(grid.index(500, 0)).center());
        window->Delete_from_Imp->trigger();
        QCOMPARE(gridRows(), Records - 1);
        // The deleted row held 501, so the record with 502 has moved up into its place.
        QCOMPARE(grid.data(grid.index(500, expense)).toString(), QStringLiteral("502,00"));

        window->dxOnlySelect->setChecked(true);
        window->dxOnlySelectClick();
        window->cxGrid2->clearSelection();
        window->cxGrid2->selectionModel()->select(grid.index(1, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Select without Clear adds to the selection, so row 1 stays selected along with this one.
        // Row 650 held 651 before the deletion above it and holds 652 now, which gives the
        // expected pair 2 and 652.
        window->cxGrid2->selectionModel()->select(grid.index(650, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
        prompt->answer(ui::PromptButton::Ok);
        window->Add_to_BASE->trigger();
        QCOMPARE(prompt->unscripted(), 0);
        QCOMPARE(bookExpenses(), (QList<double>{2, 652}));
    }

    // What reaches the book is the table as it stands at the import: a row
    // changed after loading goes in changed, a deleted one not at all, also
    // when the table was just written and not read again since.
    void theImportTakesTheTableAsEditedSinceLoading_data()
    {
        // The table starts with 10, 20 and 30. Editing turns the first into 15.5 and deleting
        // takes out the second, so the cases can be told apart by the amounts alone.
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("remove");
        QTest::addColumn<QList<double>>("written");
        QTest::newRow("as loaded") << false << false << QList<double>{10, 20, 30};
        QTest::newRow("edited") << true << false << QList<double>{15.5, 20, 30};
        QTest::newRow("deleted") << false << true << QList<double>{10, 30};
        QTest::newRow("both") << true << true << QList<double>{15.5, 30};
    }
    void theImportTakesTheTableAsEditedSinceLoading()
    {
        QFETCH(bool, edit);
        QFETCH(bool, remove);
        QFETCH(QList<double>, written);
        chosen = path(QStringLiteral("c.qif"));
        writeFile(chosen, "!Type:Bank\nD01.02.2024\nT-10\nPАптека\n^\nD02.02.2024\nT-20\nPКафе\n^\n"
                          "D03.02.2024\nT-30\nPМагазин\n^\n");
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->aFromQIF->trigger();
        QCOMPARE(gridRows(), 3);
        // The edit goes through the window's own table, as a change in the grid would, and counts
        // once it is posted.
        db::Table &table = *window->ADOTable1();
        if (edit) {
            table.setCurrentRow(0);
            table.edit();
            table.setValue(QStringLiteral("Expense"), 15.5);
            table.post();
        }
        if (remove) {
            QTest::mouseClick(window->cxGrid2->viewport(), Qt::LeftButton, {},
                              window->cxGrid2->visualRect(window->cxGrid2->model()->index(1, 0)).center());
            // Deleting acts on the table's current row while the toggle is off, so this makes sure
            // that the click on the grid moved that row before anything is removed.
            QCOMPARE(table.currentRow(), 1);
            window->Delete_from_Imp->trigger();
            QCOMPARE(gridRows(), 2);
        }
        prompt->answer(ui::PromptButton::Ok);
        window->Add_to_BASE->trigger();
        QCOMPARE(prompt->unscripted(), 0);
        // If the import took the rows remembered from loading instead of the present table, the
        // edited case would give 10 in place of 15.5 and the deleted case would still contain 20.
        QCOMPARE(bookExpenses(), written);
    }
};

LEDGORA_TEST(TestImportTable)
#include "tst_importtable.moc"
