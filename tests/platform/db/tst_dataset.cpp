// Reading through the dataset layer: fields, order, navigation, locate and
// lookup, filters, lookup and calculated fields, queries and memory tables,
// all on a real SQLite file.
#include "Database.h"
#include "DatasetFixtures.h"
#include "MemTable.h"
#include "Query.h"
#include "SqlText.h"
#include "Table.h"
#include "TestRegistry.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace db;
using fixtures::insertRow;

namespace {

// Reads the field by walking the dataset's own cursor, so the result follows the current order and
// filter. The cursor is left at the end: a caller that needs a particular row afterwards has to
// position the dataset again, as the query test does with first().
QStringList column(Dataset &dataset, const QString &field)
{
    QStringList values;
    for (dataset.first(); !dataset.eof(); dataset.next())
        values.append(dataset.fieldByName(field).asString());
    return values;
}

} // namespace

// Qt Test runs init() and cleanup() around each test function, and around each row of a _data
// table. The tests count on this: they expect keys numbered from 1 in the order of insertion,
// which holds only in a freshly made database.
class TestDataset : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after the directory, so it is destroyed before it: the database file is closed by
    // the time QTemporaryDir removes the folder.
    std::unique_ptr<Database> m_db;

    // Writes straight to the database, past any open Table. A table that is already open shows the
    // new rows only after refresh(). Keys follow the order of the list, so the first name given in
    // a fresh database has ID_CLIENT_NOP 1.
    void addClients(const QStringList &names)
    {
        for (const QString &name : names)
            insertRow(*m_db, "NOpClient", {"Name"}, {name});
    }

private Q_SLOTS:
    void init() { fixtures::remakeDatasetDatabase(m_db, m_dir.path()); }
    // A test's tables and queries are locals and are gone when this runs, so none of them outlives
    // the Database it was built on.
    void cleanup() { m_db.reset(); }

    void emptyValuesReadAsZero()
    {
        // Writes a single null, so the fields read below, apart from the key, were never given a
        // value.
        insertRow(*m_db, "NOpM", {"ID_NOP"}, {QVariant()});
        // The table is NOpM: a name is matched without regard to case, and a .DB ending is
        // dropped. Other tests open the same table without the ending.
        Table table(*m_db, "NopM.DB");
        table.open();
        QCOMPARE(table.recordCount(), 1);
        // Emptiness shows through isNull() and through value() returning an invalid QVariant. The
        // typed readers fall back to zero, empty text or false instead, so asDouble() alone cannot
        // tell an empty field from a stored 0.
        QVERIFY(table.fieldByName("in").isNull());
        QCOMPARE(table.fieldByName("IN").asDouble(), 0.0);
        QCOMPARE(table.fieldByName("client").asInt(), 0);
        QCOMPARE(table.fieldByName("MEMO").asString(), QString());
        QCOMPARE(table.fieldByName("PLAN_IND").asBool(), false);
        QVERIFY(!table.fieldByName("DATE_M").asDate().isValid());
        QVERIFY(!table.value("Valuta").isValid());
        // The key was not given in the insert; the engine numbered it.
        QCOMPARE(table.fieldByName("ID_NOP_M").asInt(), 1);
        // findField() is for probing and returns null for an unknown name, while fieldByName()
        // throws, so its result can be used without a check.
        QVERIFY(table.findField("NoSuchField") == nullptr);
        QVERIFY_THROWS_EXCEPTION(DbError, table.fieldByName("NoSuchField"));
        // The name is checked in the constructor: no open() is needed for the exception.
        QVERIFY_THROWS_EXCEPTION(UnknownTableError, Table(*m_db, "NoSuchTable.db"));
    }

    void valuesRoundTripInTheirTypes()
    {
        Table table(*m_db, "NOpM");
        table.open();
        table.append();
        table.setValue("DATE_M", QDateTime(QDate(2008, 1, 31), QTime(13, 5, 7)));
        table.setValue("IN", 150.25);
        // Given as text on purpose. The typeof() check below proves that it was converted to the
        // column's whole number before it reached the file.
        table.setValue("Valuta", "3");
        table.setValue("PLAN_IND", true);
        // Empty text put into this field is saved as null, as the typeof() check below shows.
        table.setValue("MEMO", "");
        table.post();
        // scalar() asks the engine directly, so these three checks see what is in the file and not
        // the row the table holds in memory.
        QCOMPARE(m_db->scalar("SELECT DATE_M FROM NOpM").toString(), QString("2008-01-31 13:05:07"));
        QCOMPARE(m_db->scalar("SELECT typeof(Valuta) FROM NOpM").toString(), QString("integer"));
        QCOMPARE(m_db->scalar("SELECT typeof(MEMO) FROM NOpM").toString(), QString("null"));
        // Without reading the row again, the checks that follow could pass on values left over
        // from the edit.
        table.reopen();
        QCOMPARE(table.fieldByName("DATE_M").asDateTime(), QDateTime(QDate(2008, 1, 31), QTime(13, 5, 7)));
        QCOMPARE(table.fieldByName("DATE_M").asDate(), QDate(2008, 1, 31));
        QCOMPARE(table.fieldByName("DATE_M").asString(), QString("31.01.2008 13:05:07"));
        QCOMPARE(table.value("IN"), QVariant(150.25));
        QCOMPARE(table.fieldByName("PLAN_IND").asBool(), true);
        QCOMPARE(table.fieldByName("Valuta").asInt(), 3);
        // The format is written with a point, but the shown text has a decimal comma: 150.25
        // becomes "150,25". It is displayText() that is compared here, while value() above still
        // gives the number.
        table.fieldByName("IN").setDisplayFormat(",0.00");
        QCOMPARE(table.fieldByName("IN").displayText(), QString("150,25"));
    }

    // The engine keeps whatever a row was given, whatever the column's type:
    // such a value reads back as stored, and saving another field of the
    // row leaves it as it is in the file.
    void cellsOfAnotherKindReadBackAsStored_data()
    {
        // "literal" is SQL text put into the INSERT as it stands, "stored" is the exact QVariant
        // expected back, type included, and "text" is what asString() should give, with "-"
        // meaning that the text is not compared.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("literal");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("text");
        QTest::newRow("text in a whole-number column") << "Valuta"
                                                       << "'abc'" << QVariant("abc") << "abc";
        QTest::newRow("fraction in a whole-number column")
            << "CLIENT"
            << "2.5" << QVariant(2.5) << "-"; // its text follows the locale
        QTest::newRow("text in a float column") << "IN"
                                                << "'много'" << QVariant("много") << "много";
        // The bytes 41 and 42 are "A" and "B". A blob in a text column still reads as its
        // characters, whereas the blob in the date column of the next case gives empty text.
        QTest::newRow("blob in a text column") << "MEMO"
                                               << "X'4142'" << QVariant(QByteArray("AB")) << "AB";
        QTest::newRow("blob in a date column") << "DATE_M"
                                               << "X'31'" << QVariant(QByteArray("1")) << QString();
        QTest::newRow("date in its usual form")
            << "DATE_M"
            << "'2008-01-31 13:05:07'" << QVariant("2008-01-31 13:05:07") << "31.01.2008 13:05:07";
    }

    void cellsOfAnotherKindReadBackAsStored()
    {
        QFETCH(QString, field);
        QFETCH(QString, literal);
        QFETCH(QVariant, stored);
        QFETCH(QString, text);
        // The literal is spliced in and not bound, so that forms such as X'4142' reach the engine
        // as SQL. The field name is quoted because IN is an SQL keyword. SQLite converts a value
        // to the column's type only where nothing is lost, so 2.5 and 'abc' stay as they are in a
        // whole-number column.
        m_db->exec(QString("INSERT INTO NOpM (ID_NOP, \"%1\") VALUES (7, %2)").arg(field, literal));
        m_db->exec("INSERT INTO NOpM (ID_NOP, \"IN\") VALUES (8, 1.5)");
        // Taken before the edit, to be compared with the type in the file once another field of
        // the row has been saved.
        const QString typeBefore =
            m_db->scalar(QString("SELECT typeof(\"%1\") FROM NOpM WHERE ID_NOP = 7").arg(field)).toString();
        Table table(*m_db, "NOpM");
        table.open();
        const int column = table.fieldByName(field).index();
        // The types are compared separately because QVariant treats numbers of different types as
        // equal when their values agree: a whole 2 and a floating 2.0 would pass the next line.
        QCOMPARE(table.storedValueAt(0, column).typeId(), stored.typeId());
        QCOMPARE(table.storedValueAt(0, column), stored);
        if (text != "-")
            QCOMPARE(table.fieldByName(field).asString(), text);
        // The second row was given a value only in IN, so in the other cases its cell must be
        // empty, which shows that the odd value stays with its own row.
        QVERIFY(!table.storedValueAt(1, column).isValid() || field == "IN");

        // After open() the cursor stands on row 0, the one with the odd cell.
        table.edit();
        // value() gives the stored cell as converted by the field, while storedValueAt() gives it
        // raw. Both views must stay available during an edit.
        QCOMPARE(table.fieldByName(field).value(), table.field(column).fromStorage(stored));
        // Only this field changes. If post() wrote the whole row back from converted values, the
        // odd cell would be altered, so it is checked in the held row, by its type in the file,
        // and again after refresh().
        table.setValue("PLAN_IND", 1);
        table.post();
        QCOMPARE(table.storedValueAt(0, column), stored);
        QCOMPARE(
            m_db->scalar(QString("SELECT typeof(\"%1\") FROM NOpM WHERE ID_NOP = 7").arg(field)).toString(),
            typeBefore);
        table.refresh();
        QCOMPARE(table.storedValueAt(0, column), stored);
        QCOMPARE(table.fieldByName("PLAN_IND").asInt(), 1);
    }

    void stringFieldKeepsItsSize_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        // The limit is counted in UTF-16 units. A Cyrillic letter takes one unit, though two bytes
        // in UTF-8, so 64 of them fit.
        const QString full = QString(64, QChar(0x0416)); // "Ж" x 64
        QTest::newRow("64 Cyrillic letters fit") << full << full;
        QTest::newRow("the 65th is cut") << full + QChar(0x0436) << full;
        const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two UTF-16 units
        // 63 letters and a two-unit character make 65 units. A plain cut at 64 would keep half of
        // the pair, so the whole character goes and 63 letters remain.
        QTest::newRow("a character is never split") << QString(63, 'a') + pair << QString(63, 'a');
        QTest::newRow("empty text is stored empty") << QString() << QString();
    }
    void stringFieldKeepsItsSize()
    {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        Table table(*m_db, "NOpClient");
        table.open();
        table.append();
        table.setValue("Name", given);
        // The text is cut as soon as it is set, before post(), so the program sees the same value
        // that will be saved.
        QCOMPARE(table.fieldByName("Name").asString(), stored);
        table.post();
        QCOMPARE(m_db->scalar("SELECT Name FROM NOpClient").toString(), stored);
    }

    void ordersByIndexAndFieldList()
    {
        // "Арбуз" gets key 2 and "арбуз" key 5. They are equal without case, so their order in the
        // sorted list shows how ties are settled.
        addClients({"яблоко", "Арбуз", "банан", "Вишня", "арбуз"});
        Table table(*m_db, "NOpClient");
        table.setIndexName("NameIndex");
        table.open();
        // Case-free Unicode order; equal names keep the order of their row ids.
        QCOMPARE(column(table, "Name"), QStringList({"Арбуз", "арбуз", "банан", "Вишня", "яблоко"}));
        // The order is the query's: the stored index names no collation of
        // ours, so other SQLite programs can read the file.
        QVERIFY(!m_db->scalar("SELECT group_concat(sql) FROM sqlite_master WHERE type = 'index'")
                     .toString()
                     .contains("COLLATE", Qt::CaseInsensitive));
        // Takes effect on the open table at once, without a reopen. Sorted by key, the names come
        // back in the order they were added.
        table.setIndexFieldNames("ID_CLIENT_NOP");
        QCOMPARE(column(table, "Name"), QStringList({"яблоко", "Арбуз", "банан", "Вишня", "арбуз"}));
        QVERIFY_THROWS_EXCEPTION(DbError, table.setIndexName("NoSuchIndex"));

        for (int state : {3, 8, 5})
            insertRow(*m_db, "Dolg", {"Dolg_State"}, {state});
        Table projects(*m_db, "Dolg");
        // No direction is given here: it comes from the index definition and ends up in the
        // SELECT, as the last check of this test shows.
        projects.setIndexName("StateIndex"); // a descending index
        projects.open();
        QCOMPARE(column(projects, "Dolg_State"), QStringList({"8", "5", "3"}));
        QVERIFY(projects.selectSql().contains("\"Dolg_State\" DESC"));
    }

    void caseFreeOrderIsTheEngines()
    {
        // Rows sorted in memory stand as the engine's collation orders them:
        // empty first, then numbers, then texts case-free with "ё" beside
        // "е", equal names by row id, a second key deciding ties.
        const QList<QPair<QVariant, QVariant>> rows = {
            {"ёлка", "b"},  {"Елка", "a"}, {QVariant(), "z"}, {"елка", "a"}, {"Zebra", QVariant()},
            {"apple", "x"}, {"Ёж", "Б"},   {"ЕЖ", "б"},       {"", "q"},     {qint64(12), "n"},
            {"ёлка", "a"},  {"Ёлка", "A"}, {"ÄRGER", "c"},    {"ärger", "C"}};
        for (const auto &[name, folder] : rows)
            insertRow(*m_db, "NOpClient", {"Name", "ISFOLDER"}, {name, folder});
        // No row was given a SysTag1, so in the third list the first key ties throughout and Name
        // has to decide.
        for (const char *fields : {"Name", "Name;ISFOLDER", "SysTag1;Name"}) {
            Table table(*m_db, "NOpClient");
            table.setIndexFieldNames(QString::fromLatin1(fields));
            table.open();
            QStringList shown;
            for (table.first(); !table.eof(); table.next())
                shown.append(table.fieldByName("ID_CLIENT_NOP").asString());
            QString order = QString::fromLatin1(fields);
            // Turns the field list into an ORDER BY. "Name;ISFOLDER" becomes "Name COLLATE
            // ru_nocase, ISFOLDER", and the query text below adds the collation of the last key
            // and the row id that settles ties.
            order.replace(QLatin1Char(';'), QLatin1String(" COLLATE ru_nocase, "));
            // The engine's own order, gathered into one comma-separated text of keys, is the
            // reference. Comparing keys and not names also catches two equal names that changed
            // places.
            QCOMPARE(shown, m_db->scalar(QStringLiteral("SELECT group_concat(ID_CLIENT_NOP) FROM (SELECT "
                                                        "ID_CLIENT_NOP FROM NOpClient ORDER BY %1 COLLATE "
                                                        "ru_nocase, rowid)")
                                             .arg(order))
                                .toString()
                                .split(QLatin1Char(',')));
        }
    }

    void navigatesWithEofAndBof()
    {
        Table table(*m_db, "NOpClient");
        table.open();
        // An empty dataset is at both ends at once and has row -1, and next() on it does no harm,
        // so the usual loop of first(), eof() and next() needs no special case.
        QVERIFY(table.eof() && table.bof() && table.isEmpty());
        QCOMPARE(table.currentRow(), -1);
        table.next();
        QVERIFY(table.eof());

        addClients({"A", "B", "C"});
        table.refresh();
        QCOMPARE(table.recordCount(), 3);
        table.first();
        QVERIFY(table.bof() && !table.eof());
        table.next();
        table.next();
        QCOMPARE(table.value("Name").toString(), QString("C"));
        // Arriving on the last row does not set eof(); only a further next() does. That is what
        // lets a loop that tests eof() before its body handle the last row.
        QVERIFY(!table.eof());
        table.next();
        QVERIFY(table.eof());
        // There is no position past the end: with eof() set, the cursor still stands on "C". Hence
        // prior() goes to "B" and not back to "C".
        QCOMPARE(table.value("Name").toString(), QString("C"));
        table.prior();
        QCOMPARE(table.value("Name").toString(), QString("B"));
        table.last();
        // Unlike next() arriving on the last row, last() sets eof() straight away, so a backward
        // walk has to test bof().
        QVERIFY(table.eof());
        table.setCurrentRow(0);
        QCOMPARE(table.value("Name").toString(), QString("A"));
        // With three rows the valid numbers are 0 to 2. A bad number throws, while next() at the
        // end is quietly accepted.
        QVERIFY_THROWS_EXCEPTION(DbError, table.setCurrentRow(3));
    }

    void locatesExactlyWithoutCase_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QVariant>("values");
        QTest::addColumn<QString>("found"); // empty: not found

        QTest::newRow("Cyrillic, other case") << "Name" << QVariant("хлеб") << "ХЛЕБ";
        QTest::newRow("field name without case") << "name" << QVariant("Молоко") << "МОЛОКО";
        QTest::newRow("no partial match") << "Name" << QVariant("хле") << "";
        // Several fields are separated by semicolons, and their values come as a list in the same
        // order.
        QTest::newRow("two fields") << "Name;ID_PARENT" << QVariant(QVariantList{"хлеб", 7}) << "ХЛЕБ";
        QTest::newRow("number given as text")
            << "ID_PARENT;Name" << QVariant(QVariantList{"7", "ХЛЕБ"}) << "ХЛЕБ";
        QTest::newRow("empty value finds an empty field")
            << "SysTag1;Name" << QVariant(QVariantList{QVariant(), "сыр"}) << "сыр";
        // A wrong field name or a wrong count of values is an ordinary miss here, not an exception
        // as with fieldByName().
        QTest::newRow("unknown field answers false") << "Nope" << QVariant("хлеб") << "";
        QTest::newRow("wrong number of values") << "Name;ID_PARENT" << QVariant("хлеб") << "";
        // Sorting puts "ё" beside "е", but a search keeps the two letters apart, so the stored
        // "Ёлка" is not found.
        QTest::newRow("ё is not е") << "Name" << QVariant("ЕЛКА") << "";
    }
    void locatesExactlyWithoutCase()
    {
        QFETCH(QString, fields);
        QFETCH(QVariant, values);
        QFETCH(QString, found);
        insertRow(*m_db, "NOpClient", {"Name", "ID_PARENT", "SysTag1"}, {"МОЛОКО", 3, 1});
        insertRow(*m_db, "NOpClient", {"Name", "ID_PARENT", "SysTag1"}, {"ХЛЕБ", 7, 1});
        // A second row that matches "хлеб" without case, and with the same ID_PARENT. The expected
        // answer is "ХЛЕБ", the earlier row.
        insertRow(*m_db, "NOpClient", {"Name", "ID_PARENT", "SysTag1"}, {"хлеб", 7, 2});
        insertRow(*m_db, "NOpClient", {"Name", "ID_PARENT"}, {"сыр", 7});
        insertRow(*m_db, "NOpClient", {"Name", "ID_PARENT"}, {"Ёлка", 7});
        Table table(*m_db, "NOpClient");
        table.open();
        // Starting from the last row, with eof() set, proves three things: the search covers the
        // rows before the cursor, a hit clears eof(), and a miss leaves the cursor on row 4 of 0
        // to 4.
        table.last();
        const bool located = table.locate(fields, values);
        QCOMPARE(located, !found.isEmpty());
        if (located) {
            QCOMPARE(table.value("Name").toString(), found);
            QVERIFY(!table.eof());
        } else {
            QCOMPARE(table.currentRow(), 4); // a miss does not move
        }
    }

    void locateAndLookupOnAClosedTableAnswerEmpty()
    {
        addClients({"ХЛЕБ"});
        Table table(*m_db, "NOpClient");
        // On a closed table both calls report that nothing was found and do not throw, so a caller
        // need not check first whether it is open.
        QVERIFY(!table.locate("Name", "хлеб"));
        QVERIFY(!table.lookup("Name", "хлеб", "ID_CLIENT_NOP").isValid());
        table.open();
        // One result field gives its bare value. Several, separated by semicolons, give a list in
        // the order asked for, so a caller has to know which form it requested.
        QCOMPARE(table.lookup("Name", "хлеб", "ID_CLIENT_NOP"), QVariant(qint64(1)));
        QCOMPARE(table.lookup("Name", "хлеб", "ID_CLIENT_NOP;Name"),
                 QVariant(QVariantList{qint64(1), "ХЛЕБ"}));
        // The stored text is "ХЛЕБ", so the same search fails once case counts.
        QVERIFY(!table.locate("Name", "хлеб", LocateCaseSensitive));
    }

    void refreshKeepsTheCurrentRow()
    {
        addClients({"Б", "Г", "Е"});
        Table table(*m_db, "NOpClient");
        table.setIndexName("NameIndex");
        table.open();
        QVERIFY(table.locate("Name", "Г"));
        QCOMPARE(table.currentRow(), 1);
        int scrolls = 0;
        // Set after the locate above, so that the count covers only what the two refreshes do.
        table.afterScroll = [&](Dataset &) { ++scrolls; };

        addClients({"А"}); // sorts before the current row
        table.refresh();
        QCOMPARE(table.value("Name").toString(), QString("Г"));
        // The order is now "А", "Б", "Г", "Е": refresh() follows the record, not its number, and
        // "Г" moves from row 1 to row 2.
        QCOMPARE(table.currentRow(), 2);
        QCOMPARE(table.recordCount(), 4);

        // The current row deleted behind our back: the same position stays.
        m_db->exec("DELETE FROM NOpClient WHERE Name='Г'");
        table.refresh();
        QCOMPARE(table.currentRow(), 2);
        QCOMPARE(table.value("Name").toString(), QString("Е"));
        // Two refreshes, one call: the record under the cursor changed only in the second, when
        // "Г" gave way to "Е". In the first just its row number changed.
        QCOMPARE(scrolls, 1);

        const Bookmark mark = table.bookmark();
        table.first();
        QVERIFY(table.gotoBookmark(mark));
        QCOMPARE(table.value("Name").toString(), QString("Е"));
        table.reopen();
        QCOMPARE(table.value("Name").toString(), QString("Е"));
    }

    // A table kept on a narrow filter (the one operation being edited)
    // reaches any row by key through the engine, holds only that row, and
    // keeps it through refresh and reopen until it is positioned elsewhere.
    void seeksOutsideItsFilterByKey()
    {
        for (int i = 1; i <= 50; ++i)
            insertRow(*m_db, "NOpM", {"ID_NOP", "MEMO"}, {i, QStringLiteral("Запись %1").arg(i)});
        Table table(*m_db, "NOpM");
        table.setIndexFieldNames("ID_NOP_M");
        // No key is negative, so the filter matches nothing and the table opens without holding a
        // row.
        table.setFilter("ID_NOP_M = (-1)");
        table.setFiltered(true);
        table.open();
        QCOMPARE(table.heldRowCount(), 0);

        // Without seeking the filter is the whole truth.
        QVERIFY(!table.locate("ID_NOP_M", 7));
        QVERIFY(!table.lookup("ID_NOP_M", 7, "MEMO").isValid());

        // From here a locate that finds nothing among the held rows may ask the engine, past the
        // filter. The two checks above show that this has to be switched on.
        table.setSeekOutsideFilter(true);
        int scrolls = 0;
        table.afterScroll = [&](Dataset &) { ++scrolls; };
        QVERIFY(table.locate("ID_NOP_M", 7));
        QCOMPARE(table.value("MEMO").toString(), QString("Запись 7"));
        // The located row is the one row held; the other 49 stay in the file. The move is also
        // reported through afterScroll just once.
        QCOMPARE(table.heldRowCount(), 1);
        QCOMPARE(scrolls, 1);
        // Case-free on texts, like a locate among loaded rows.
        QVERIFY(table.locate("MEMO", "запись 12"));
        QCOMPARE(table.value("ID_NOP_M").toInt(), 12);
        QCOMPARE(table.heldRowCount(), 1);
        // Neither this miss nor the next may drop the row found before, so the table still stands
        // on 12.
        QVERIFY(!table.locate("MEMO", "запись 13", LocateCaseSensitive));
        QVERIFY(!table.locate("ID_NOP_M", 999));
        QCOMPARE(table.value("ID_NOP_M").toInt(), 12);

        // A lookup reads the row without moving or loading it.
        QCOMPARE(table.lookup("ID_NOP_M", 30, "MEMO;ID_NOP"),
                 QVariant(QVariantList{"Запись 30", qint64(30)}));
        QCOMPARE(table.value("ID_NOP_M").toInt(), 12);
        QCOMPARE(table.heldRowCount(), 1);

        // An edit of the positioned row, then refresh and reopen keep it.
        table.edit();
        // Changes the very text by which the row was found. "запись 12" no longer matches it, so
        // refresh() cannot simply repeat the last search and still keep the row.
        table.setValue("MEMO", "правка");
        table.post();
        table.refresh();
        QCOMPARE(table.recordCount(), 1);
        QCOMPARE(table.value("MEMO").toString(), QString("правка"));
        table.reopen();
        QCOMPARE(table.value("ID_NOP_M").toInt(), 12);

        // A new row saved through the table is the one it stands on after.
        table.append();
        table.setValue("MEMO", "новая");
        table.post();
        const qint64 added = table.value("ID_NOP_M").toLongLong();
        // Fifty rows were inserted, so the engine gives the new one 51. The table learns that key
        // at post() and moves its hold from row 12 to the new row.
        QCOMPARE(added, qint64(51));
        table.refresh();
        QCOMPARE(table.recordCount(), 1);
        QCOMPARE(table.value("ID_NOP_M").toLongLong(), added);

        // Deleted behind its back: refresh leaves nothing rather than another row.
        m_db->exec("DELETE FROM NOpM WHERE ID_NOP_M = 51");
        table.refresh();
        QCOMPARE(table.recordCount(), 0);

        // Switching the filter off shows every row, on again only the positioned one.
        QVERIFY(table.locate("ID_NOP_M", 3));
        table.setFiltered(false);
        // Row 51 was added and deleted again, which leaves the first fifty.
        QCOMPARE(table.recordCount(), 50);
        table.setFiltered(true);
        QCOMPARE(table.recordCount(), 1);
    }

    void nullSafeConditions_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("translated");
        // In SQL a comparison with null is neither true nor false, so "VisibleIND<>-1" would drop
        // rows where the field is empty. IS NOT counts them as different and keeps them.
        QTest::newRow("<>") << "VisibleIND<>-1"
                            << "VisibleIND IS NOT -1";
        // The operator is replaced together with spaces of its own, and those already there stay,
        // hence the double spaces in the expected text.
        QTest::newRow("!=") << "a != 2 AND b = 3"
                            << "a  IS NOT  2 AND b = 3";
        QTest::newRow("quoted texts stay") << "ISFOLDER<>'<>' AND \"a<>b\"=1"
                                           << "ISFOLDER IS NOT '<>' AND \"a<>b\"=1";
        // A doubled quote does not end the text, so the <> after it still belongs to the text and
        // must not be replaced.
        QTest::newRow("doubled quote") << "x='it''s <>'"
                                       << "x='it''s <>'";
    }
    void nullSafeConditions()
    {
        QFETCH(QString, condition);
        QFETCH(QString, translated);
        QCOMPARE(nullSafeCondition(condition), translated);
    }

    void filterKeepsEmptyFieldsAndTakesParameters()
    {
        // The row that matters: with a plain <> in the query it would disappear along with the
        // hidden one.
        insertRow(*m_db, "NOpClient", {"Name", "VisibleIND"}, {"пусто", QVariant()});
        insertRow(*m_db, "NOpClient", {"Name", "VisibleIND"}, {"видим", 0});
        insertRow(*m_db, "NOpClient", {"Name", "VisibleIND"}, {"скрыт", -1});
        Table table(*m_db, "NOpClient");
        table.setFilter("VisibleIND<>-1");
        table.open();
        QCOMPARE(table.recordCount(), 3); // filter set but off
        table.setFiltered(true);
        QCOMPARE(column(table, "Name"), QStringList({"пусто", "видим"}));
        // On a table that is open and filtered, a new filter applies at once. The parameter is
        // named without its colon here.
        table.setFilter("Name = :name", {{"name", "скрыт"}});
        QCOMPARE(column(table, "Name"), QStringList({"скрыт"}));
        table.setFiltered(false);
        QCOMPARE(table.recordCount(), 3);
    }

    void filterTakesAnInListOfFiveThousandIds()
    {
        {
            // Without a transaction SQLite commits each insert by itself, which is slow for 6,000
            // rows. The inner block ends the transaction before the table reads.
            Transaction transaction(*m_db);
            for (int i = 0; i < 6000; ++i)
                insertRow(*m_db, "NOpClient", {"Name"}, {QString::number(i)});
            transaction.commit();
        }
        QList<qint64> ids;
        for (qint64 id = 2; id <= 10000; id += 2)
            ids.append(id); // 5,000 IDs, half of them beyond the table
        Table table(*m_db, "NOpClient");
        // The IDs are written into the filter text and not bound, so the length of the list does
        // not run into SQLite's limit on parameters.
        table.setFilter(idInList("ID_CLIENT_NOP", ids));
        table.setFiltered(true);
        table.open();
        // The keys run from 1 to 6000 and the list holds the even numbers up to 10000, so the
        // matches are 2, 4 and so on to 6000: 3,000 rows.
        QCOMPARE(table.recordCount(), 3000);
        // An empty list has to match no row. A caller that has gathered no IDs must not end up
        // with the whole table.
        table.setFilter(idInList("ID_CLIENT_NOP", QList<qint64>()));
        QCOMPARE(table.recordCount(), 0);
    }

    void idListsQuoteEachPartOfAName_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("sql");
        QTest::newRow("plain") << "ID"
                               << "\"ID\" IN (3,5)";
        QTest::newRow("qualified") << "N.Schet"
                                   << "\"N\".\"Schet\" IN (3,5)";
        QTest::newRow("qualified, quoted") << "\"Nopm\".\"Schet\""
                                           << "\"Nopm\".\"Schet\" IN (3,5)";
        QTest::newRow("mixed") << "N.\"Schet\""
                               << "\"N\".\"Schet\" IN (3,5)";
        // A dot separates parts only outside quotes; here it belongs to the name, which stays in
        // one piece.
        QTest::newRow("dot inside quotes") << "\"a.b\""
                                           << "\"a.b\" IN (3,5)";
        QTest::newRow("stray quote") << "x\"y"
                                     << "\"x\"\"y\" IN (3,5)";
        // With no closing quote the text cannot be read as a quoted name, so the whole of it, dot
        // included, becomes one plain name: it is wrapped in quotes and its own quote is doubled.
        QTest::newRow("quote left open") << "\"a.b"
                                         << "\"\"\"a.b\" IN (3,5)";
    }

    void idListsQuoteEachPartOfAName()
    {
        QFETCH(QString, field);
        QFETCH(QString, sql);
        QCOMPARE(idInList(field, QList<int>{3, 5}), sql);
    }

    // A qualified name quoted whole is no column to SQLite, which then reads
    // it as a text and silently matches nothing.
    void qualifiedIdListFiltersRows()
    {
        addClients({"Анна", "Борис", "Алла", "Вера"});
        Table table(*m_db, "NOpClient");
        // Keys 2 and 4 belong to "Борис" and "Вера". The count of two proves that the engine took
        // the quoted parts as a column.
        table.setFilter(idInList("NOpClient.ID_CLIENT_NOP", QList<qint64>{2, 4}));
        table.setFiltered(true);
        table.open();
        QCOMPARE(table.recordCount(), 2);
    }

    void filterRecordRefinesTheFilter()
    {
        addClients({"Анна", "Борис", "Алла", "Вера"});
        Table table(*m_db, "NOpClient");
        // Works together with the filter text: a row must pass both. "Анна" and "Алла" pass the
        // callback, the text removes key 3, which is "Алла", and "Анна" is left. While filtering
        // is off neither applies, so four rows are counted.
        table.onFilterRecord = [](Dataset &dataset) {
            return dataset.fieldByName("Name").asString().startsWith("А");
        };
        table.setFilter("ID_CLIENT_NOP <> 3");
        table.open();
        QCOMPARE(table.recordCount(), 4);
        table.setFiltered(true);
        QCOMPARE(column(table, "Name"), QStringList({"Анна"}));
    }

    void lookupFollowsTheLookupDatasetsRows()
    {
        insertRow(*m_db, "Dolg", {"Dolg_Text_Thema", "Dolg_State"}, {"Ремонт", 1});
        insertRow(*m_db, "Dolg", {"Dolg_Text_Thema", "Dolg_State"}, {"Закрытый", 8});
        insertRow(*m_db, "NOpM", {"SysTag1", "IN"}, {1, 10});
        insertRow(*m_db, "NOpM", {"SysTag1", "IN"}, {2, 20});
        // No project has the key -1, so this row tests a lookup that cannot match.
        insertRow(*m_db, "NOpM", {"SysTag1", "IN"}, {-1, 30});

        // Declared before the operations table and therefore destroyed after it, as that table's
        // lookup fields read from this one.
        Table projects(*m_db, "Dolg.db");
        projects.setFilter("Dolg_State <> 8");
        projects.setFiltered(true);
        // Added before open(), as calculated fields must be. The second lookup below returns this
        // field, so a lookup can go through a value that is not stored in the lookup table.
        projects.addCalculatedField("Caption", FieldType::String, 80);
        projects.onCalcFields = [](Dataset &dataset) {
            dataset.setValue("Caption",
                             QString("[" + dataset.fieldByName("Dolg_Text_Thema").asString() + "]"));
        };
        Table operations(*m_db, "NOpM");
        operations.addLookupField("txtDolg", FieldType::String, 64, "SysTag1", projects, "Id_Dolg",
                                  "Dolg_Text_Thema");
        operations.addLookupField("DolgCaption", FieldType::String, 80, "SysTag1", projects, "Id_Dolg",
                                  "Caption");
        operations.open();

        // The lookup dataset is closed: nothing to look up.
        QCOMPARE(operations.fieldByName("txtDolg").asString(), QString());
        // Only the lookup dataset is opened. The operations table is not refreshed, yet its lookup
        // fields show the new state on the next read.
        projects.open();
        QCOMPARE(operations.fieldByName("txtDolg").asString(), QString("Ремонт"));
        QCOMPARE(operations.fieldByName("DolgCaption").asString(), QString("[Ремонт]"));
        operations.next();
        QVERIFY(operations.fieldByName("txtDolg").isNull()); // a closed project looks up empty
        // The cursor is on row 1 now. The At functions read a row by number without moving it,
        // which is why the first row's text can still be had.
        QCOMPARE(operations.displayTextAt(0, operations.fieldByName("txtDolg").index()), QString("Ремонт"));
        QVERIFY(!operations.valueAt(2, operations.fieldByName("txtDolg").index()).isValid());

        projects.setFiltered(false);
        // Project 2 was hidden by the filter on the lookup dataset, not missing from the file, so
        // it appears as soon as that filter is off.
        QCOMPARE(operations.fieldByName("txtDolg").asString(), QString("Закрытый"));
        projects.close();
        QVERIFY(operations.fieldByName("txtDolg").isNull());
        // A lookup field has no cell of its own to write to, so setting it throws.
        QVERIFY_THROWS_EXCEPTION(DbError, operations.fieldByName("txtDolg").setValue("x"));
    }

    void calculatedFieldsFollowTheRow()
    {
        insertRow(*m_db, "NOpM", {"IN", "Curs"}, {100, 30.5});
        double rate = 1.0;
        int calls = 0;
        Table table(*m_db, "NOpM");
        table.addCalculatedField("InRUS", FieldType::Float);
        // Takes the rate and the counter by reference: the test changes the one and reads the
        // other between calls. The value is set through setValue() without a call to edit().
        table.onCalcFields = [&](Dataset &dataset) {
            ++calls;
            dataset.setValue("InRUS", dataset.fieldByName("IN").asDouble() *
                                          dataset.fieldByName("Curs").asDouble() * rate);
        };
        // A second field of the same name is refused at once, even on a closed table.
        QVERIFY_THROWS_EXCEPTION(DbError, table.addCalculatedField("InRUS", FieldType::Float));
        table.open();
        // 100 * 30.5 * 1.0 = 3050.
        QCOMPARE(table.fieldByName("InRUS").asDouble(), 3050.0);
        QCOMPARE(table.fieldByName("InRUS").asDouble(), 3050.0);
        QCOMPARE(calls, 1); // computed once per row, not per read

        table.edit(); // on demand while editing
        table.setValue("IN", 200);
        // The edit makes the value follow the unsaved field: 200 * 30.5 = 6100, before post().
        QCOMPARE(table.fieldByName("InRUS").asDouble(), 6100.0);
        table.post();
        QCOMPARE(table.fieldByName("InRUS").asDouble(), 6100.0);

        rate = 2.0; // the program's rates changed
        // The rate lives outside the dataset, which has no way to notice the change, so the kept
        // result stands until recalculate() is called. Then it is 200 * 30.5 * 2 = 12200.
        QCOMPARE(table.fieldByName("InRUS").asDouble(), 6100.0);
        table.recalculate();
        QCOMPARE(table.fieldByName("InRUS").asDouble(), 12200.0);
        // The set of fields is fixed while the table is open.
        QVERIFY_THROWS_EXCEPTION(DbError, table.addCalculatedField("Late", FieldType::Float));
    }

    // A name asked for again and again, in any spelling, finds its field
    // wherever the field now stands: after the query reads other columns,
    // and for names whose text is made anew at each call.
    void fieldsAreFoundWhereTheyStandNow()
    {
        addClients({"Анна"});
        // These two strings are reused for each call, while fromLatin1() below makes a new one
        // each time. A search that remembers names has to give the same answer for both.
        const QString name = QStringLiteral("Name");
        const QString tenfold = QStringLiteral("Tenfold");
        Query query(*m_db,
                    "SELECT Name, ID_CLIENT_NOP * 10 AS Tenfold FROM \"NOpClient\" WHERE Name = 'Анна'");
        query.open();
        for (int time = 0; time < 3; ++time) {
            QCOMPARE(query.fieldByName(name).index(), 0);
            QCOMPARE(query.fieldByName(tenfold).index(), 1);
            QCOMPARE(query.fieldByName(QString::fromLatin1("TENFOLD")).index(), 1);
            QCOMPARE(query.fieldByName(QString::fromLatin1("name")).asString(), QStringLiteral("Анна"));
        }
        query.close();
        // Tenfold moves from position 1 to 0, and Name is now called Other. A remembered position
        // or field from the first query would give a wrong answer here.
        query.setSql(
            "SELECT ID_CLIENT_NOP * 10 AS Tenfold, Name AS Other FROM \"NOpClient\" WHERE Name = 'Анна'");
        query.open();
        QCOMPARE(query.fieldByName(tenfold).index(), 0);
        // The alias counts, not the column behind it: the data still comes from Name, but no field
        // has that name now.
        QVERIFY(query.findField(name) == nullptr);
        QCOMPARE(query.fieldByName(QStringLiteral("Other")).asString(), QStringLiteral("Анна"));
    }

    void queryTakesParametersAndMacros()
    {
        addClients({"Анна", "Борис", "Алла"});
        // A macro is replaced in the text, so it can stand for a condition or a sort order, which
        // a bound parameter cannot. The '%kept' in quotes is plain text and has to survive.
        Query query(*m_db, "SELECT Name, ID_CLIENT_NOP * 10 AS Tenfold FROM \"NOpClient\" "
                           "WHERE %COND AND Name <> :skip ORDER BY %SORT, '%kept'");
        query.setMacro("COND", "0=0");
        // Macro names are matched without case, so "sort" fills %SORT.
        query.setMacro("sort", "ID_CLIENT_NOP DESC");
        // The leading colon is accepted here. The parameter stays as :skip in the expanded text,
        // because its value is bound and not written in.
        query.setParam(":skip", "Борис");
        QCOMPARE(query.expandedSql(),
                 QString("SELECT Name, ID_CLIENT_NOP * 10 AS Tenfold FROM \"NOpClient\" "
                         "WHERE 0=0 AND Name <> :skip ORDER BY ID_CLIENT_NOP DESC, '%kept'"));
        query.open();
        QCOMPARE(column(query, "Name"), QStringList({"Алла", "Анна"}));
        QCOMPARE(query.fieldByName("Name").type(), FieldType::String);
        // SQLite reports a declared type for a plain column but none for an expression, so this
        // field has no type of its own, though asInt() still reads its value.
        QVERIFY(query.fieldByName("Tenfold").isUntyped());
        query.first();
        QCOMPARE(query.fieldByName("Tenfold").asInt(), 30);
        QVERIFY(query.locate("name", "анна"));
        // A query's rows are read-only: neither edit() nor append() is accepted.
        QVERIFY_THROWS_EXCEPTION(DbError, query.edit());
        QVERIFY_THROWS_EXCEPTION(DbError, query.append());

        // Names the field by which refresh() finds the current row again in the new result.
        query.setKeyFields("Name");
        QVERIFY(query.locate("Name", "Анна"));
        insertRow(*m_db, "NOpClient", {"Name"}, {"Яна"});
        query.refresh();
        QCOMPARE(query.value("Name").toString(), QString("Анна"));
        // The order is by descending key, so the new "Яна" comes first and "Анна" moves from row 1
        // to row 2.
        QCOMPARE(query.currentRow(), 2);

        // The filter can use a result column's alias and brings a parameter of its own beside
        // :skip. The values are 40, 30 and 10, so "Анна" drops out.
        query.setFilter("Tenfold > :min", {{"min", 15}});
        query.setFiltered(true);
        QCOMPARE(column(query, "Name"), QStringList({"Яна", "Алла"}));
    }

    void memTableHoldsRowsInMemory()
    {
        MemTable rates;
        rates.setName("Rate_for_Date");
        rates.addField("ID_Curr", FieldType::Integer);
        rates.addField("CurCurs", FieldType::Float);
        rates.open();
        const QList<QPair<int, double>> rows = {{1, 1.0}, {2, 30.5}, {3, 41.2}};
        for (const auto &row : rows) {
            rates.append();
            rates.setValue("ID_Curr", row.first);
            rates.setValue("CurCurs", row.second);
            rates.post();
        }
        QCOMPARE(rates.recordCount(), 3);
        QCOMPARE(rates.lookup("ID_Curr", 2, "CurCurs"), QVariant(30.5));
        rates.first();
        // insert() puts the new row before the current one, while append() adds at the end, so 9
        // comes to stand ahead of 1.
        rates.insert();
        rates.setValue("ID_Curr", 9);
        rates.post();
        QCOMPARE(column(rates, "ID_Curr"), QStringList({"9", "1", "2", "3"}));

        rates.onFilterRecord = [](Dataset &dataset) {
            // Row 9 was given no CurCurs, which reads as 0, and row 1 has exactly 1.0, so both are
            // hidden.
            return dataset.fieldByName("CurCurs").asDouble() > 1.0;
        };
        rates.setFiltered(true);
        QCOMPARE(column(rates, "ID_Curr"), QStringList({"2", "3"}));
        QVERIFY(rates.locate("ID_Curr", 3));
        // Deletes the row the cursor stands on in the filtered view. The check after the filter is
        // off shows that 3 is gone and that the hidden rows kept their places.
        rates.deleteRecord();
        rates.setFiltered(false);
        QCOMPARE(column(rates, "ID_Curr"), QStringList({"9", "1", "2"}));
        // A filter text is a condition for the engine, and a memory table has no engine behind it.
        // Its rows are filtered through onFilterRecord.
        QVERIFY_THROWS_EXCEPTION(DbError, rates.setFilter("CurCurs > 1"));

        rates.emptyTable();
        QVERIFY(rates.isEmpty());
        // Works straight after emptyTable(), which removes the rows but leaves the table open with
        // its fields.
        rates.append();
        rates.setValue("ID_Curr", 4);
        rates.post();
        rates.close();
        rates.open();
        QVERIFY(rates.isEmpty()); // closing empties a memory table
    }
};

// The test class is defined in this source file and not in a header, so the code that moc
// generates for it has to be included below, after the class.
LEDGORA_TEST(TestDataset)
#include "tst_dataset.moc"
