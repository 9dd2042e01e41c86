// Reading on demand: a table given a page size counts its rows and reads a
// page when one of its rows is first needed, yet answers every question as a
// table that read all its rows at once. A write on the connection makes a
// partly read table stale: the rows it holds stay as they were, and the rest
// are shown only after it has counted and read them again, so the rows never
// mix two states of the book.
#include "DataSource.h"
#include "Database.h"
#include "DatasetFixtures.h"
#include "Table.h"
#include "TestRegistry.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

using namespace db;
using fixtures::insertRow;

namespace {

constexpr int Page = 3;
constexpr int Rows = 20;

QList<qint64> ids(const Dataset &table, const QString &keyField = QStringLiteral("ID_NOP_M"))
{
    QList<qint64> result;
    const int key = table.fieldByName(keyField).index();
    for (int row = 0; row < table.recordCount(); ++row)
        result.append(table.valueAt(row, key).toLongLong());
    return result;
}

// The same rows read at once, for comparison.
QList<qint64> wholeIds(Database &database, const std::function<void(Table &)> &shape,
                       const QString &tableName = QStringLiteral("NOpM"),
                       const QString &keyField = QStringLiteral("ID_NOP_M"))
{
    Table whole(database, tableName);
    shape(whole);
    whole.open();
    return ids(whole, keyField);
}

void byDate(Table &table)
{
    table.setIndexName(QStringLiteral("DateIndex"));
}

// Each row's key as a stale table answers it: the key it held before the
// write, or nothing for a row it has not read.
QList<qint64> heldIds(const Dataset &table)
{
    QList<qint64> result;
    const int key = table.fieldByName(QStringLiteral("ID_NOP_M")).index();
    for (int row = 0; row < table.recordCount(); ++row) {
        const QVariant value = table.valueAt(row, key);
        result.append(value.isValid() ? value.toLongLong() : 0);
    }
    return result;
}

} // namespace

class TestFetchOnDemand : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;

    std::unique_ptr<Table> lazyTable(const std::function<void(Table &)> &shape = {})
    {
        auto table = std::make_unique<Table>(*m_db, QStringLiteral("NOpM"));
        table->setIndexName(QStringLiteral("DateIndex"));
        if (shape)
            shape(*table);
        table->setFetchOnDemand(Page);
        table->open();
        return table;
    }

    // The table's rows' places among the whole table's (-1 alone for none),
    // and in `passes` the engine's passes over the ids of a filter's rows
    // made for them.
    QList<int> placesCounted(Table &table, QStringList &passes)
    {
        passes.clear();
        sqlite3_trace_v2(
            m_db->handle(), SQLITE_TRACE_STMT,
            [](unsigned, void *context, void *statement, void *) {
                const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
                if (sql.startsWith(QLatin1String("SELECT rowid")) && sql.contains(QLatin1String("WHERE")))
                    static_cast<QStringList *>(context)->append(sql);
                return 0;
            },
            &passes);
        quint64 order = 0;
        const std::optional<std::vector<int>> found = table.placesInTable(order);
        sqlite3_trace_v2(m_db->handle(), 0, nullptr, nullptr);
        return found ? QList<int>(found->begin(), found->end()) : QList<int>{-1};
    }
    // The places of the rows a filter keeps, from the whole table read at once.
    QList<int> placesOfRows(const QString &filter)
    {
        const QList<qint64> all = wholeIds(*m_db, byDate);
        const QList<qint64> kept = wholeIds(*m_db, [&filter](Table &table) {
            byDate(table);
            table.setFilter(filter);
            table.setFiltered(true);
        });
        QList<int> result;
        for (qint64 id : kept)
            result.append(int(all.indexOf(id)));
        return result;
    }

private Q_SLOTS:
    void init()
    {
        fixtures::remakeDatasetDatabase(m_db, m_dir.path());
        // Dates out of key order, two operations at some moments (the
        // client breaks the tie), every memo twice.
        for (int i = 0; i < Rows; ++i)
            insertRow(*m_db, "NOpM", {"DATE_M", "CLIENT", "MEMO", "IN"},
                      {QDateTime(QDate(2020, 1, 1).addDays((i * 7) % Rows / 2), QTime(10, 0)), Rows - i,
                       QStringLiteral("Запись %1").arg(i % (Rows / 2)), double(i % 4)});
    }
    void cleanup() { m_db.reset(); }

    void readsTheRowsOfAWholeReadingPageByPage_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("filter");
        QTest::newRow("date index") << "DateIndex"
                                    << ""
                                    << "";
        QTest::newRow("text, case-free") << ""
                                         << "MEMO"
                                         << "";
        QTest::newRow("number, then text") << ""
                                           << "IN;MEMO"
                                           << "";
        QTest::newRow("filtered") << "DateIndex"
                                  << ""
                                  << "CLIENT<>4 AND \"IN\">0";
    }
    void readsTheRowsOfAWholeReadingPageByPage()
    {
        QFETCH(QString, index);
        QFETCH(QString, fields);
        QFETCH(QString, filter);
        const auto shape = [&](Table &table) {
            if (fields.isEmpty())
                table.setIndexName(index);
            else
                table.setIndexFieldNames(fields);
            if (!filter.isEmpty()) {
                table.setFilter(filter);
                table.setFiltered(true);
            }
        };
        const QList<qint64> expected = wholeIds(*m_db, shape);
        auto lazy = lazyTable(shape);
        QCOMPARE(lazy->recordCount(), expected.size());
        QCOMPARE(lazy->heldRowCount(), Page);
        QVERIFY(lazy->canFetchMore());

        // Opening read the first page; the last row reads the last page,
        // backwards; a row in the middle its own.
        const int key = lazy->fieldByName(QStringLiteral("ID_NOP_M")).index();
        const int last = lazy->recordCount() - 1;
        QCOMPARE(lazy->valueAt(last, key).toLongLong(), expected.last());
        QCOMPARE(lazy->heldRowCount(), 2 * Page);
        QCOMPARE(lazy->valueAt(0, key).toLongLong(), expected.first());
        QCOMPARE(lazy->valueAt(last / 2, key).toLongLong(), expected.at(last / 2));
        QCOMPARE(lazy->heldRowCount(), 3 * Page);
        QCOMPARE(ids(*lazy), expected);
        QVERIFY(!lazy->canFetchMore());
    }

    void aResultWithinThePageIsReadWhole_data()
    {
        QTest::addColumn<int>("upToClient");
        QTest::newRow("fewer rows than a page") << Page - 1;
        QTest::newRow("a page exactly") << Page;
    }
    void aResultWithinThePageIsReadWhole()
    {
        QFETCH(int, upToClient);
        auto lazy = lazyTable([&](Table &table) {
            table.setFilter(QStringLiteral("CLIENT <= :C"), {{QStringLiteral("C"), upToClient}});
            table.setFiltered(true);
        });
        QCOMPARE(lazy->recordCount(), upToClient);
        QCOMPARE(lazy->heldRowCount(), upToClient);
        QVERIFY(!lazy->canFetchMore());
    }

    // A filter the engine answers by another index than the order's (the
    // rows of some projects by the project) is sorted whole before its first
    // page: over most of a large table that sort took seconds. Such a reading
    // walks the order's index instead; a narrow one is read as the engine
    // plans it. Either way the rows are those of a whole reading. Without a
    // counter of its own the selection is counted first where an index alone
    // counts it (the expense rows of every account).
    void aWideSelectionWalksTheOrderInsteadOfSortingIt_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("counter");
        QTest::addColumn<bool>("sorted");
        QTest::newRow("most of the table") << "SysTag1 IN (1, 2)" << true << false;
        QTest::newRow("a few rows") << "SysTag1 = 3" << true << true;
        QTest::newRow("most of the table, no counter") << "SysTag1 IN (1, 2)" << false << false;
        QTest::newRow("a few rows, no counter") << "SysTag1 = 3" << false << true;
        // No index counts these (the client is in no project index): the
        // order's first entries tell a wide selection from a narrow one.
        QTest::newRow("most of the table, counted row by row")
            << "SysTag1 IN (1, 2) AND CLIENT >= 0" << false << false;
        QTest::newRow("half of it, counted row by row") << "SysTag1 = 1 AND CLIENT >= 0" << false << false;
        QTest::newRow("a few rows, counted row by row") << "SysTag1 = 3 AND CLIENT >= 0" << false << true;
    }
    void aWideSelectionWalksTheOrderInsteadOfSortingIt()
    {
        QFETCH(QString, filter);
        QFETCH(bool, counter);
        QFETCH(bool, sorted);
        m_db->exec(QStringLiteral("CREATE INDEX \"NOpM.ByProject\" ON \"NOpM\" (\"SysTag1\")"));
        for (int i = 0; i < 400; ++i)
            insertRow(*m_db, "NOpM", {"DATE_M", "CLIENT", "SysTag1"},
                      {QDateTime(QDate(2021, 1, 1).addDays((i * 37) % 400), QTime(9, 0)), i % 7,
                       i % 80 == 0 ? 3 : 1 + i % 2});
        const auto shape = [&](Table &table) {
            table.setIndexName(QStringLiteral("DateIndex"));
            table.setFilter(filter);
            table.setFiltered(true);
        };
        // Every reading of rows the opening ran, the first page's too.
        QStringList reads;
        sqlite3_trace_v2(
            m_db->handle(), SQLITE_TRACE_STMT,
            [](unsigned, void *context, void *statement, void *) {
                const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
                if (sql.startsWith(QLatin1String("SELECT rowid")))
                    static_cast<QStringList *>(context)->append(sql);
                return 0;
            },
            &reads);
        auto lazy = lazyTable([&](Table &table) {
            shape(table);
            if (!counter)
                return;
            table.setRowCounter([this, filter]() -> std::optional<qint64> {
                return m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE ") + filter)
                    .toLongLong();
            });
        });
        sqlite3_trace_v2(m_db->handle(), 0, nullptr, nullptr);
        QVERIFY(!reads.isEmpty());
        bool sorts = false;
        for (const QString &read : std::as_const(reads)) {
            Statement plan(*m_db, QStringLiteral("EXPLAIN QUERY PLAN ") + read);
            while (plan.step())
                sorts = sorts || plan.text(3).contains(QLatin1String("TEMP B-TREE"));
        }
        QCOMPARE(sorts, sorted);
        QCOMPARE(ids(*lazy), wholeIds(*m_db, shape));
    }

    void keptStatementsReadTheValuesOfNowAndHoldNothing()
    {
        // A reload runs the statements kept from the last one: with the
        // values bound now, and each left reset however the reading ended,
        // so that nothing holds the book (VACUUM refuses while a statement
        // is still going).
        const QString upTo = QStringLiteral("CLIENT <= :C");
        const auto client = [](int value) { return NamedParams{{QStringLiteral("C"), value}}; };
        auto lazy = lazyTable([&](Table &table) {
            table.setFilter(upTo, client(10));
            table.setFiltered(true);
        });
        Table whole(*m_db, QStringLiteral("NOpM"));
        whole.setFilter(upTo, client(2));
        whole.setFiltered(true);
        whole.open();
        QCOMPARE(lazy->recordCount(), 10);
        QCOMPARE(whole.recordCount(), 2);
        lazy->setFilter(upTo, client(5));
        whole.setFilter(upTo, client(4));
        QCOMPARE(lazy->recordCount(), 5);
        QCOMPARE(ids(*lazy), wholeIds(*m_db, [&](Table &table) {
                     byDate(table);
                     table.setFilter(upTo, client(5));
                     table.setFiltered(true);
                 }));
        QCOMPARE(whole.recordCount(), 4);
        lazy->fetchAll();
        whole.onFilterRecord = [](Dataset &set) {
            if (set.value(QStringLiteral("CLIENT")).toInt() == 3)
                throw DbError(QStringLiteral("отказ"));
            return true;
        };
        QVERIFY_THROWS_EXCEPTION(DbError, whole.refresh());
        m_db->exec(QStringLiteral("VACUUM"));
    }

    void locateLookupAndBookmarksReadOnlyWhatTheyNeed()
    {
        const QList<qint64> expected = wholeIds(*m_db, byDate);
        auto lazy = lazyTable();
        lazy->last();
        QCOMPARE(lazy->fieldByName(QStringLiteral("ID_NOP_M")).asInt64(), expected.last());
        QCOMPARE(lazy->heldRowCount(), 2 * Page);

        // A key among the rows read: found without reading more.
        const qint64 nearEnd = expected.at(Rows - 2);
        QVERIFY(lazy->locate(QStringLiteral("ID_NOP_M"), nearEnd));
        QCOMPARE(lazy->currentRow(), Rows - 2);
        QCOMPARE(lazy->lookup(QStringLiteral("ID_NOP_M"), expected.last(), QStringLiteral("ID_NOP_M"))
                     .toLongLong(),
                 expected.last());
        QCOMPARE(lazy->heldRowCount(), 2 * Page);

        // A key among the unread rows: placed by the source, its page alone
        // read. A key no row holds (an operation saved anew under another
        // id): not found, and nothing more read for it.
        QVERIFY(lazy->locate(QStringLiteral("ID_NOP_M"), expected.at(Rows / 2)));
        QCOMPARE(lazy->currentRow(), Rows / 2);
        QCOMPARE(lazy->heldRowCount(), 3 * Page);
        QVERIFY(!lazy->locate(QStringLiteral("ID_NOP_M"), expected.last() + 1000));
        QCOMPARE(lazy->currentRow(), Rows / 2);
        QCOMPARE(lazy->heldRowCount(), 3 * Page);
        QVERIFY(lazy->locate(QStringLiteral("ID_NOP_M"), nearEnd));

        // Refresh and bookmarks find their row where it was.
        const Bookmark mark = lazy->bookmark();
        lazy->refresh();
        QCOMPARE(lazy->currentRow(), Rows - 2);
        QCOMPARE(lazy->fieldByName(QStringLiteral("ID_NOP_M")).asInt64(), nearEnd);
        lazy->first();
        QVERIFY(lazy->gotoBookmark(mark));
        QCOMPARE(lazy->currentRow(), Rows - 2);
        QVERIFY(lazy->canFetchMore());

        // A value that is no key: its first row may be unread, so every row
        // is read and the first one found, as a whole reading finds it.
        Table whole(*m_db, QStringLiteral("NOpM"));
        whole.setIndexName(QStringLiteral("DateIndex"));
        whole.open();
        const QString memo = lazy->fieldByName(QStringLiteral("MEMO")).asString();
        QVERIFY(whole.locate(QStringLiteral("MEMO"), memo));
        QVERIFY(lazy->locate(QStringLiteral("MEMO"), memo));
        QCOMPARE(lazy->currentRow(), whole.currentRow());
        QVERIFY(lazy->currentRow() < Rows - 2);
        QVERIFY(!lazy->canFetchMore());

        auto other = lazyTable();
        QCOMPARE(other->lookup(QStringLiteral("MEMO"), memo, QStringLiteral("ID_NOP_M")),
                 whole.lookup(QStringLiteral("MEMO"), memo, QStringLiteral("ID_NOP_M")));
        QVERIFY(!other->locate(QStringLiteral("MEMO"), QStringLiteral("нет такой")));
        QCOMPARE(other->heldRowCount(), Rows);
    }

    void aWriteKeepsTheRowsHeldAndShowsTheRestOnlyAfterARefresh_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("transaction") << "transaction";
        QTest::newRow("statement") << "statement";
        QTest::newRow("script") << "script";
        QTest::newRow("another table") << "table";
    }
    void aWriteKeepsTheRowsHeldAndShowsTheRestOnlyAfterARefresh()
    {
        QFETCH(QString, how);
        const QList<qint64> before = wholeIds(*m_db, byDate);
        auto lazy = lazyTable();
        // The first page read and its statement left open, the last page read.
        lazy->last();
        QVERIFY(lazy->canFetchMore());

        // A row that sorts first, and one of the unread rows gone.
        const qint64 gone = before.at(Rows / 2);
        const QString insert = QStringLiteral("INSERT INTO \"NOpM\" (\"DATE_M\", \"MEMO\") VALUES "
                                              "('2000-01-01 00:00:00', 'раньше всех')");
        const QString remove = QStringLiteral("DELETE FROM \"NOpM\" WHERE \"ID_NOP_M\" = %1").arg(gone);
        if (how == QLatin1String("transaction")) {
            Transaction transaction(*m_db);
            m_db->exec(insert, Params{});
            m_db->exec(remove, Params{});
            transaction.commit();
        } else if (how == QLatin1String("statement")) {
            Statement(*m_db, insert).step();
            Statement(*m_db, remove).step();
        } else if (how == QLatin1String("script")) {
            m_db->exec(insert + QLatin1Char(';') + remove);
        } else {
            Table other(*m_db, QStringLiteral("NOpM"));
            other.open();
            QVERIFY(other.locate(QStringLiteral("ID_NOP_M"), gone));
            other.deleteRecord();
            other.append();
            other.setValue(QStringLiteral("DATE_M"), QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
            other.post();
        }
        // The rows read before the write answer as they did, the current one
        // among them; the others answer nothing, and nothing more is read.
        QVERIFY(lazy->isStale());
        QList<qint64> held(Rows, 0);
        for (int row = 0; row < Page; ++row) {
            held[row] = before[row];
            held[Rows - 1 - row] = before[Rows - 1 - row];
        }
        QCOMPARE(heldIds(*lazy), held);
        QCOMPARE(lazy->heldRowCount(), 2 * Page);
        QCOMPARE(lazy->fieldByName(QStringLiteral("ID_NOP_M")).asInt64(), before.last());

        // Asking for an unread row asked for a refresh, which comes once the
        // event loop runs: then the rows are the book's after the write, on
        // the same current row.
        QCoreApplication::processEvents();
        QVERIFY(!lazy->isStale());
        const QList<qint64> after = wholeIds(*m_db, byDate);
        QCOMPARE(after.size(), Rows);
        QVERIFY(!after.contains(gone));
        QCOMPARE(lazy->recordCount(), Rows);
        QCOMPARE(lazy->currentRow(), Rows - 1);
        QCOMPARE(lazy->fieldByName(QStringLiteral("ID_NOP_M")).asInt64(), before.last());
        QCOMPARE(ids(*lazy), after);
    }

    void refreshWithoutTellsOfTheRowsThatWent_data()
    {
        QTest::addColumn<QList<int>>("gone"); // rows of the date order deleted
        QTest::addColumn<bool>("notShown");   // a key the table never held comes too
        QTest::addColumn<QList<int>>("told"); // rows the views are told went; none: read anew
        QTest::newRow("the current row") << QList<int>{1} << false << QList<int>{1};
        QTest::newRow("two rows, a partner not shown") << QList<int>{1, 2} << true << QList<int>{2, 1};
        QTest::newRow("a row above the current one") << QList<int>{0} << false << QList<int>{0};
        QTest::newRow("an unread row among them") << QList<int>{1, Rows / 2} << false << QList<int>{};
        QList<int> many;
        for (int row = 0; row <= Dataset::RemovedRowsTold; ++row)
            many << row;
        QTest::newRow("more rows than told one by one") << many << false << QList<int>{};
    }
    // After a delete the table reads its rows again and tells its views of
    // each row that went, current row on the next one, where the rows it held
    // account for the count; otherwise it is read anew as a refresh is.
    void refreshWithoutTellsOfTheRowsThatWent()
    {
        QFETCH(QList<int>, gone);
        QFETCH(bool, notShown);
        QFETCH(QList<int>, told);
        const QList<qint64> before = wholeIds(*m_db, byDate);
        auto lazy = lazyTable();
        lazy->setCurrentRow(1);
        if (!told.isEmpty() || gone.size() > 2)
            lazy->fetchAll(); // every row held: only their number decides
        DataSource source(lazy.get());
        QSignalSpy removed(&source, &DataSource::rowRemoved);
        QSignalSpy reread(&source, &DataSource::dataSetChanged);
        QList<QVariantList> keys;
        for (const int row : gone) {
            m_db->exec(QStringLiteral("DELETE FROM \"NOpM\" WHERE \"ID_NOP_M\" = %1").arg(before[row]));
            keys.append(QVariantList{before[row]});
        }
        if (notShown)
            keys.append(QVariantList{qint64(Rows + 100)});

        lazy->refreshWithout(keys);

        QList<int> toldRows;
        for (const QList<QVariant> &signal : removed)
            toldRows << signal.first().toInt();
        QCOMPARE(toldRows, told);
        QCOMPARE(reread.count(), told.isEmpty() ? 1 : 0);
        const QList<qint64> after = wholeIds(*m_db, byDate);
        QCOMPARE(ids(*lazy), after);
        QVERIFY(!lazy->isStale());
        // The current row stays; where it went, the row now in its place.
        const int above = int(std::count(gone.begin(), gone.end(), 0));
        const qint64 next = gone.contains(1) ? after[told.isEmpty() ? 1 : 1 - above] : before[1];
        QCOMPARE(lazy->fieldByName(QStringLiteral("ID_NOP_M")).asInt64(), next);
    }

    void aRefreshAskedForByAReaderSkipsATableClosedOrGoneMeanwhile()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        const QString insert = QStringLiteral("INSERT INTO \"NOpM\" (\"MEMO\") VALUES ('ещё одна')");
        const int memo = lazyTable()->fieldByName(QStringLiteral("MEMO")).index();
        auto closed = lazyTable();
        auto gone = lazyTable();
        m_db->exec(insert, Params{});
        QVERIFY(!closed->valueAt(Rows / 2, memo).isValid());
        QVERIFY(!gone->valueAt(Rows / 2, memo).isValid());
        closed->close();
        gone.reset();
        QCoreApplication::processEvents();
        QVERIFY(!closed->isActive());
    }

    void aStaleTableLooksForValuesInTheBookAsItIsNow()
    {
        const QList<qint64> before = wholeIds(*m_db, byDate);
        auto lazy = lazyTable();
        lazy->last();
        // The first row held takes another memo; its old memo stays on
        // another row (every memo is there twice).
        const QString memo =
            lazy->lookup(QStringLiteral("ID_NOP_M"), before.first(), QStringLiteral("MEMO")).toString();
        m_db->exec(QStringLiteral("UPDATE \"NOpM\" SET \"MEMO\" = 'другая' WHERE \"ID_NOP_M\" = ?"),
                   Params{before.first()});
        QVERIFY(lazy->isStale());
        Table whole(*m_db, QStringLiteral("NOpM"));
        byDate(whole);
        whole.open();
        QVERIFY(whole.locate(QStringLiteral("MEMO"), memo));
        QVERIFY(lazy->locate(QStringLiteral("MEMO"), memo.toUpper()));
        QVERIFY(!lazy->isStale());
        QCOMPARE(lazy->currentRow(), whole.currentRow());
        QVERIFY(lazy->fieldByName(QStringLiteral("ID_NOP_M")).asInt64() != before.first());

        // A row added since, found where the book has it now.
        lazy = lazyTable();
        lazy->last();
        const qint64 added =
            insertRow(*m_db, "NOpM", {"DATE_M", "MEMO"},
                      {QDateTime(QDate(2000, 1, 1), QTime(0, 0)), QStringLiteral("Новая запись")});
        QVERIFY(lazy->isStale());
        QVERIFY(lazy->locate(QStringLiteral("MEMO"), QStringLiteral("новая ЗАПИСЬ")));
        QCOMPARE(lazy->recordCount(), Rows + 1);
        QCOMPARE(lazy->currentRow(), 0);
        QCOMPARE(lazy->fieldByName(QStringLiteral("ID_NOP_M")).asInt64(), added);
    }

    void aStaleTableRefusesToWriteARowThatIsGone()
    {
        auto lazy = lazyTable();
        lazy->last();
        const qint64 last = lazy->fieldByName(QStringLiteral("ID_NOP_M")).asInt64();
        m_db->exec(QStringLiteral("DELETE FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), Params{last});
        QVERIFY_THROWS_EXCEPTION(DbError, lazy->edit());
        QCOMPARE(lazy->state(), DatasetState::Browse);
        QCOMPARE(lazy->recordCount(), Rows - 1);
        QVERIFY(lazy->fieldByName(QStringLiteral("ID_NOP_M")).asInt64() != last);

        // The row it now stands on is still there: a write elsewhere, then
        // its delete takes that row.
        const qint64 current = lazy->fieldByName(QStringLiteral("ID_NOP_M")).asInt64();
        insertRow(*m_db, "NOpM", {"DATE_M"}, {QDateTime(QDate(2000, 1, 1), QTime(0, 0))});
        QVERIFY(lazy->isStale());
        lazy->deleteRecord();
        QCOMPARE(
            m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {current})
                .toInt(),
            0);
        QCOMPARE(lazy->recordCount(), Rows - 1);
    }

    void refreshFollowsTheCurrentRowWithoutReadingEverything_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("order"); // an index, or "=" and fields
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("remove");
        const QString ops = QStringLiteral("NOpM"), projects = QStringLiteral("Dolg");
        const QString date = QStringLiteral("DATE_M"), memo = QStringLiteral("MEMO"),
                      state = QStringLiteral("Dolg_State");
        QTest::newRow("by date, the last row moved first")
            << ops << "DateIndex" << Rows - 1 << date << QVariant("1999-01-01 00:00:00") << false;
        QTest::newRow("by date, a row after the undated one moved last")
            << ops << "DateIndex" << 1 << date << QVariant("2030-01-01 00:00:00") << false;
        QTest::newRow("by date, the last row left without a date")
            << ops << "DateIndex" << Rows - 1 << date << QVariant() << false;
        QTest::newRow("by date, the last row deleted")
            << ops << "DateIndex" << Rows - 1 << date << QVariant() << true;
        QTest::newRow("by date, a middle row deleted")
            << ops << "DateIndex" << Rows / 2 << date << QVariant() << true;
        // Case-free text: "аааа" comes first only when compared without case.
        QTest::newRow("by memo, the last row moved first")
            << ops << "=MEMO" << Rows - 1 << memo << QVariant("аааа") << false;
        QTest::newRow("by memo, the first row moved last")
            << ops << "=MEMO" << 0 << memo << QVariant("яяяя") << false;
        QTest::newRow("descending, the first row moved last")
            << projects << "StateIndex" << 0 << state << QVariant(-5) << false;
        QTest::newRow("descending, the last row moved first")
            << projects << "StateIndex" << Rows - 1 << state << QVariant(100) << false;
        QTest::newRow("descending, the first row left without a state")
            << projects << "StateIndex" << 0 << state << QVariant() << false;
        QTest::newRow("descending, a middle row deleted")
            << projects << "StateIndex" << Rows / 2 << state << QVariant() << true;
    }
    void refreshFollowsTheCurrentRowWithoutReadingEverything()
    {
        QFETCH(QString, table);
        QFETCH(QString, order);
        QFETCH(int, start);
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(bool, remove);
        const QString key =
            table == QLatin1String("Dolg") ? QStringLiteral("Id_Dolg") : QStringLiteral("ID_NOP_M");
        if (table == QLatin1String("Dolg")) {
            for (int i = 0; i < Rows; ++i)
                insertRow(*m_db, "Dolg", {"Dolg_Text_Thema", "Dolg_State"},
                          {QStringLiteral("Проект %1").arg(i), i % 7});
        } else {
            insertRow(*m_db, "NOpM", {"MEMO"}, {QStringLiteral("Без даты")}); // first by date
        }
        const auto shape = [&](Table &t) {
            if (order.startsWith(QLatin1Char('=')))
                t.setIndexFieldNames(order.mid(1));
            else
                t.setIndexName(order);
        };
        Table lazy(*m_db, table);
        shape(lazy);
        lazy.setFetchOnDemand(Page);
        lazy.open();
        lazy.setCurrentRow(start);
        const qint64 id = lazy.fieldByName(key).asInt64();
        if (remove)
            m_db->exec(QStringLiteral("DELETE FROM \"%1\" WHERE rowid = ?").arg(table), Params{id});
        else
            m_db->exec(QStringLiteral("UPDATE \"%1\" SET \"%2\" = ? WHERE rowid = ?").arg(table, column),
                       Params{value, id});
        QVERIFY(lazy.isStale());
        lazy.refresh();

        // On the same row where the book has it now, or, when it is gone, on
        // the row now where it was; read around there, not everywhere.
        const QList<qint64> after = wholeIds(*m_db, shape, table, key);
        QCOMPARE(lazy.recordCount(), after.size());
        const int row = remove ? std::min(start, int(after.size()) - 1) : int(after.indexOf(id));
        QVERIFY(remove || row != start);
        QCOMPARE(lazy.currentRow(), row);
        QCOMPARE(lazy.fieldByName(key).asInt64(), after.at(row));
        QVERIFY2(lazy.heldRowCount() <= 5 * Page, qPrintable(QString::number(lazy.heldRowCount())));
        QCOMPARE(ids(lazy, key), after);
    }

    void aWriteToTemporaryTablesLeavesTheReadingPending()
    {
        const QList<qint64> rows = wholeIds(*m_db, byDate);
        auto lazy = lazyTable();
        m_db->exec(QStringLiteral("CREATE TEMP TABLE \"notes\" (\"Note\" INTEGER)"), Params{});
        m_db->exec(QStringLiteral("INSERT INTO temp.\"notes\" VALUES (1)"), Params{});
        m_db->exec(QStringLiteral("DELETE FROM temp.\"notes\""), Params{});
        QVERIFY(!lazy->isStale());
        QVERIFY(lazy->canFetchMore());
        QCOMPARE(ids(*lazy), rows);
    }

    // A pass over columns the order's index holds walks that index alone and
    // gives each row its place in the order, as the pass in order does:
    // over every row of the table, over the rows a filter keeps, and again
    // once their ids are known. A column the index lacks is left to the
    // other passes.
    void theOrdersIndexAloneGivesItsColumns_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::newRow("every row") << QString();
        QTest::newRow("most of the table") << "SysTag1 IN (1, 2)";
    }
    void theOrdersIndexAloneGivesItsColumns()
    {
        QFETCH(QString, filter);
        for (int i = 0; i < 400; ++i)
            insertRow(*m_db, "NOpM", {"DATE_M", "CLIENT", "SysTag1"},
                      {QDateTime(QDate(2021, 1, 1).addDays((i * 37) % 400 / 3), QTime(9, 0)), i % 7,
                       i % 80 == 0 ? 3 : 1 + i % 2});
        auto lazy = lazyTable([&](Table &table) {
            if (filter.isEmpty())
                return;
            table.setFilter(filter);
            table.setFiltered(true);
        });
        const QStringList columns{QStringLiteral("\"DATE_M\""), QStringLiteral("\"CLIENT\"")};
        QVERIFY(lazy->orderIndexHolds(columns));
        QVERIFY(!lazy->orderIndexHolds({QStringLiteral("\"MEMO\"")}));
        QVERIFY(
            !lazy->scanByOrderIndex({QStringLiteral("\"MEMO\"")}, [](int, sqlite3_stmt *) {}).has_value());
        // What the pass in order gives, row by row.
        Table other(*m_db, QStringLiteral("NOpM"));
        other.setIndexName(QStringLiteral("DateIndex"));
        if (!filter.isEmpty()) {
            other.setFilter(filter);
            other.setFiltered(true);
        }
        other.setFetchOnDemand(Page);
        other.open();
        // A row as a pass gives it: its id, date and client.
        const auto text = [](sqlite3_stmt *handle) {
            return QStringLiteral("%1 %2 %3")
                .arg(sqlite3_column_int64(handle, 0))
                .arg(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(handle, 1))))
                .arg(sqlite3_column_int64(handle, 2));
        };
        QStringList expected(other.recordCount());
        QVERIFY(
            other.scanInOrder(columns, [&](int row, sqlite3_stmt *handle) { expected[row] = text(handle); }));
        QCOMPARE(expected.size(), lazy->recordCount());
        for (int pass = 0; pass < 2; ++pass) { // the second knows the rows' ids
            QStringList walked(lazy->recordCount());
            const std::optional<bool> done =
                lazy->scanByOrderIndex(columns, [&](int row, sqlite3_stmt *handle) {
                    QVERIFY(walked[row].isEmpty());
                    walked[row] = text(handle);
                });
            QCOMPARE(done, std::optional<bool>(true));
            QCOMPARE(walked, expected);
            QVERIFY(lazy->knowsRowIds());
        }
    }

    // The rows come in the engine's order and each is given its place in
    // the table's: a filter keeping a few rows among many places them by
    // their ids sorted, a wide one through an array by id.
    void placedPassGivesEachRowItsPlace_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::newRow("every row") << QString();
        QTest::newRow("most rows, ids close") << "SysTag1 = 9";
        QTest::newRow("a few rows far apart") << "SysTag1 = 3";
    }
    void placedPassGivesEachRowItsPlace()
    {
        QFETCH(QString, filter);
        // Rows most filters leave out first, so that the few rows kept have
        // ids far above their number.
        insertRow(*m_db, "NOpM", {"DATE_M", "SysTag1"}, {QDateTime(QDate(2020, 6, 1), QTime(8, 0)), 9});
        for (int doubling = 0; doubling < 13; ++doubling)
            m_db->exec(QStringLiteral("INSERT INTO \"NOpM\" (\"DATE_M\", \"SysTag1\") "
                                      "SELECT \"DATE_M\", 9 FROM \"NOpM\" WHERE \"SysTag1\" = 9"),
                       Params{});
        for (int i = 0; i < 400; ++i)
            insertRow(*m_db, "NOpM", {"DATE_M", "CLIENT", "SysTag1"},
                      {QDateTime(QDate(2021, 1, 1).addDays((i * 37) % 400 / 3), QTime(9, 0)), i % 7,
                       i % 2 == 0 ? 3 : 1});
        const auto shape = [&](Table &table) {
            table.setIndexName(QStringLiteral("DateIndex"));
            if (!filter.isEmpty()) {
                table.setFilter(filter);
                table.setFiltered(true);
            }
        };
        const QStringList columns{QStringLiteral("\"CLIENT\""), QStringLiteral("\"MEMO\"")};
        const auto text = [](sqlite3_stmt *handle) {
            return QStringLiteral("%1 %2")
                .arg(sqlite3_column_int64(handle, 0))
                .arg(sqlite3_column_int64(handle, 1));
        };
        Table other(*m_db, QStringLiteral("NOpM"));
        shape(other);
        other.setFetchOnDemand(Page);
        other.open();
        QStringList expected(other.recordCount());
        QVERIFY(
            other.scanInOrder(columns, [&](int row, sqlite3_stmt *handle) { expected[row] = text(handle); }));

        auto lazy = lazyTable(shape);
        QCOMPARE(lazy->recordCount(), expected.size());
        QStringList arrived;
        std::vector<int> placeOf;
        const std::optional<bool> done = lazy->scanPlaced(
            columns,
            [&](int arrival, sqlite3_stmt *handle) {
                QCOMPARE(arrival, arrived.size());
                arrived.append(text(handle));
            },
            placeOf);
        QCOMPARE(done, std::optional<bool>(true));
        QCOMPARE(placeOf.size(), size_t(arrived.size()));
        QStringList placed(lazy->recordCount());
        for (qsizetype arrival = 0; arrival < arrived.size(); ++arrival) {
            QVERIFY(placed[placeOf[size_t(arrival)]].isEmpty());
            placed[placeOf[size_t(arrival)]] = arrived[arrival];
        }
        QCOMPARE(placed, expected);
        QVERIFY(lazy->knowsRowIds());
    }

    // A filter changed over the same table, or the table written: each
    // placed pass after the first is that one pass of the engine (the
    // table's order kept from before while the table is as it was), and
    // still gives every row its place, a row new to the order too.
    void placedPassAfterAFilterChangeIsOnePass()
    {
        for (int i = 0; i < 400; ++i)
            insertRow(
                *m_db, "NOpM", {"DATE_M", "CLIENT", "SysTag1"},
                {QDateTime(QDate(2021, 1, 1).addDays((i * 37) % 400 / 3), QTime(9, 0)), i % 7, 1 + i % 3});
        const QStringList columns{QStringLiteral("\"CLIENT\""), QStringLiteral("\"SysTag1\"")};
        const auto text = [](sqlite3_stmt *handle) {
            return QStringLiteral("%1 %2 %3")
                .arg(sqlite3_column_int64(handle, 0))
                .arg(sqlite3_column_int64(handle, 1))
                .arg(sqlite3_column_int64(handle, 2));
        };
        const auto inOrder = [&](const QString &filter) {
            Table other(*m_db, QStringLiteral("NOpM"));
            other.setIndexName(QStringLiteral("DateIndex"));
            other.setFilter(filter);
            other.setFiltered(true);
            other.setFetchOnDemand(Page);
            other.open();
            QStringList expected(other.recordCount());
            other.scanInOrder(columns, [&](int row, sqlite3_stmt *handle) { expected[row] = text(handle); });
            return expected;
        };
        QStringList reads;
        const auto placed = [&](Table &table) {
            reads.clear();
            sqlite3_trace_v2(
                m_db->handle(), SQLITE_TRACE_STMT,
                [](unsigned, void *context, void *statement, void *) {
                    const QString sql =
                        QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
                    if (sql.startsWith(QLatin1String("SELECT rowid")))
                        static_cast<QStringList *>(context)->append(sql);
                    return 0;
                },
                &reads);
            QStringList arrived;
            std::vector<int> placeOf;
            const std::optional<bool> done = table.scanPlaced(
                columns, [&](int, sqlite3_stmt *handle) { arrived.append(text(handle)); }, placeOf);
            sqlite3_trace_v2(m_db->handle(), 0, nullptr, nullptr);
            QStringList rows(table.recordCount());
            if (done != std::optional<bool>(true) || placeOf.size() != size_t(arrived.size()))
                return QStringList{QStringLiteral("refused")};
            for (qsizetype arrival = 0; arrival < arrived.size(); ++arrival)
                rows[placeOf[size_t(arrival)]] = arrived[arrival];
            return rows;
        };
        auto lazy = lazyTable([](Table &table) {
            table.setFilter(QStringLiteral("SysTag1 IN (1, 2)"));
            table.setFiltered(true);
        });
        QCOMPARE(placed(*lazy), inOrder(QStringLiteral("SysTag1 IN (1, 2)")));
        for (const QString &filter : {QStringLiteral("SysTag1 IN (2, 3)"), QStringLiteral("SysTag1 = 3"),
                                      QStringLiteral("SysTag1 IN (1, 2, 3)")}) {
            lazy->setFilter(filter);
            QCOMPARE(placed(*lazy), inOrder(filter));
            QCOMPARE(reads.size(), 1);
        }
        // What a pass told of a filter's rows is kept: back to that filter,
        // its places need no pass.
        QStringList passes;
        lazy->setFilter(QStringLiteral("SysTag1 IN (2, 3)"));
        QCOMPARE(placesCounted(*lazy, passes), placesOfRows(QStringLiteral("SysTag1 IN (2, 3)")));
        QCOMPARE(passes.size(), 0);
        lazy->setFilter(QStringLiteral("SysTag1 IN (1, 2, 3)"));
        // A row come between the others: the order is walked again.
        insertRow(*m_db, "NOpM", {"DATE_M", "CLIENT", "SysTag1"},
                  {QDateTime(QDate(2021, 2, 1), QTime(9, 0)), 3, 3});
        lazy->refresh();
        QCOMPARE(placed(*lazy), inOrder(QStringLiteral("SysTag1 IN (1, 2, 3)")));
        lazy->setFilter(QStringLiteral("SysTag1 = 3"));
        QCOMPARE(placed(*lazy), inOrder(QStringLiteral("SysTag1 = 3")));
        QCOMPARE(reads.size(), 1);
    }

    // Each row's place among the whole table's: a filter that keeps as many
    // rows as the table has keeps all of them, and one chosen before while
    // the table is as it was keeps what it kept then; neither needs a pass
    // of the engine to tell its rows. Any other filter is one pass over its
    // ids.
    void placesOfAFilterSeenBeforeNeedNoPass()
    {
        // The rows of a project come by its index, out of their ids' order.
        m_db->exec(QStringLiteral("CREATE INDEX \"NOpM.ByProject\" ON \"NOpM\" (\"SysTag1\")"));
        for (int i = 0; i < 400; ++i)
            insertRow(
                *m_db, "NOpM", {"DATE_M", "CLIENT", "SysTag1"},
                {QDateTime(QDate(2021, 1, 1).addDays((i * 37) % 400 / 3), QTime(9, 0)), i % 7, 1 + i % 3});
        QStringList passes;
        // `idsRead`: the rows' ids read first, as a grouped journal's first
        // reading of its rows leaves them.
        const auto places = [&](Table &table, const QString &filter, bool idsRead) {
            table.setFilter(filter);
            if (idsRead)
                table.scanInOrder({}, [](int, sqlite3_stmt *) {});
            return placesCounted(table, passes);
        };
        const QString some = QStringLiteral("SysTag1 IN (2, 3)");
        const QString one = QStringLiteral("SysTag1 = 1");
        const QString every = QStringLiteral("SysTag1 IN (1, 2, 3) OR SysTag1 IS NULL");
        auto lazy = lazyTable([](Table &table) { table.setFiltered(true); });
        // (filter, its ids read first, the engine passes it takes) in turn
        const std::tuple<QString, bool, int> steps[] = {
            {one, true, 0}, {some, false, 1}, {every, false, 0}, {some, false, 0}, {one, false, 0}};
        for (const auto &[filter, idsRead, wanted] : steps) {
            QCOMPARE(places(*lazy, filter, idsRead), placesOfRows(filter));
            QCOMPARE(passes.size(), wanted);
        }
        // Rows come in: what was kept is forgotten, every row in its new place.
        insertRow(*m_db, "NOpM", {"DATE_M", "CLIENT", "SysTag1"},
                  {QDateTime(QDate(2021, 1, 15), QTime(9, 0)), 3, 2});
        lazy->refresh();
        for (const auto &[filter, wanted] : {std::pair(every, 0), std::pair(some, 1), std::pair(some, 0)}) {
            QCOMPARE(places(*lazy, filter, false), placesOfRows(filter));
            QCOMPARE(passes.size(), wanted);
        }
    }

    // A filter told to keep a wider one's rows less some (ids read by
    // whoever knows them) places its rows from the wider one's places, kept
    // or every row of the table, without a pass of the engine; told what
    // does not add up (an id the wider one does not keep, a count that is
    // not its own), it makes its pass as before. Each time the places are
    // those of the rows the filter keeps.
    void placesOfANarrowedFilterNeedNoPass()
    {
        m_db->exec(QStringLiteral("CREATE INDEX \"NOpM.ByProject\" ON \"NOpM\" (\"SysTag1\")"));
        for (int i = 0; i < 300; ++i)
            insertRow(
                *m_db, "NOpM", {"DATE_M", "CLIENT", "SysTag1"},
                {QDateTime(QDate(2021, 1, 1).addDays((i * 37) % 300 / 3), QTime(9, 0)), i % 5, 1 + i % 3});
        const auto idsWhere = [this](const QString &filter) {
            std::vector<qint64> ids;
            Statement read(*m_db, QStringLiteral("SELECT rowid FROM \"NOpM\" WHERE ") + filter);
            while (read.step())
                ids.push_back(read.int64(0));
            return ids;
        };
        const QString every = QStringLiteral("SysTag1 IN (1, 2, 3) OR SysTag1 IS NULL");
        const QString twoKinds = QStringLiteral("SysTag1 IN (1, 2)");
        const QString other = QStringLiteral("SysTag1 IS NULL OR SysTag1 = 3");
        const qint64 all = m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM \"NOpM\"")).toLongLong();
        auto lazy = lazyTable([](Table &table) { table.setFiltered(true); });
        const auto fromWhereOf = [&lazy](const QString &filter) {
            lazy->setFilter(filter);
            return lazy->fromWhereSql();
        };
        const QString wideText = fromWhereOf(twoKinds);
        struct Step {
            QString filter;
            QString wide;    // the wider filter told, empty: none
            qint64 wideRows; // as told
            QString outside; // the rows told left out
            int passes;
        };
        const Step steps[] = {
            // Every row of the table, less those of the other kinds.
            {QStringLiteral("SysTag1 = 1"), every, all, QStringLiteral("SysTag1 IS NOT 1"), 0},
            // A wider filter placed by its pass and kept, then narrowed.
            {twoKinds, QString(), 0, QString(), 1},
            {QStringLiteral("SysTag1 = 2"), wideText, 200, QStringLiteral("SysTag1 = 1"), 0},
            // A row told left out that the wider filter does not keep.
            {QStringLiteral("SysTag1 IN (1)"), wideText, 200, other, 1},
            // Too few rows told left out for the count.
            {QStringLiteral("SysTag1 IN (2, 3)"), every, all, QStringLiteral("SysTag1 = 1"), 1},
        };
        std::optional<Table::Narrowing> told;
        lazy->setNarrowingOf([&told](const QString &, const NamedParams &) { return told; });
        QStringList passes;
        for (const Step &step : steps) {
            told.reset();
            if (!step.wide.isEmpty())
                told = Table::Narrowing{step.wide == every ? fromWhereOf(every) : step.wide,
                                        {},
                                        step.wideRows,
                                        std::make_shared<const std::vector<qint64>>(idsWhere(step.outside)),
                                        {}};
            lazy->setFilter(step.filter);
            QCOMPARE(placesCounted(*lazy, passes), placesOfRows(step.filter));
            QCOMPARE(passes.size(), step.passes);
        }
    }

    // The rows in their order as runs of one day (the first ten bytes of
    // their dates), from one pass over the dates the filter keeps in
    // whatever order the engine finds them: each run where the pass in
    // order puts its first row, and as many rows of its day as the filter
    // keeps. A date that tells no day by those bytes (a short text, none)
    // gives no runs.
    void runsOfOneDay_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("odd");      // one more row, with the date below
        QTest::addColumn<QVariant>("date"); // of that row
        QTest::newRow("every row") << QString() << false << QVariant();
        QTest::newRow("most of the table") << "SysTag1 IN (1, 2)" << false << QVariant();
        QTest::newRow("a short date") << QString() << true << QVariant(QStringLiteral("2021-1-5"));
        QTest::newRow("no date") << "SysTag1 IN (1, 2)" << true << QVariant();
    }
    void runsOfOneDay()
    {
        QFETCH(QString, filter);
        QFETCH(bool, odd);
        QFETCH(QVariant, date);
        for (int i = 0; i < 400; ++i)
            insertRow(*m_db, "NOpM", {"DATE_M", "CLIENT", "SysTag1"},
                      {QDateTime(QDate(2021, 1, 1).addDays((i * 37) % 400 / 3), QTime(9 + i % 5, 0)), i % 7,
                       i % 80 == 0 ? 3 : 1 + i % 2});
        if (odd)
            insertRow(*m_db, "NOpM", {"DATE_M", "SysTag1"}, {date, 1});
        const auto filtered = [&](Table &table) {
            if (filter.isEmpty())
                return;
            table.setFilter(filter);
            table.setFiltered(true);
        };
        auto lazy = lazyTable(filtered);
        const std::optional<std::vector<Table::LeadingTextRun>> runs =
            lazy->runsByLeadingText(QStringLiteral("DATE_M"), 10);
        QVERIFY(!lazy->runsByLeadingText(QStringLiteral("CLIENT"), 10)); // not the order's first
        if (odd) {
            QVERIFY(!runs);
            return;
        }
        QVERIFY(runs);
        // The runs as the pass in order meets the days.
        auto other = lazyTable(filtered);
        std::vector<Table::LeadingTextRun> expected;
        QVERIFY(other->scanInOrder({QStringLiteral("\"DATE_M\"")}, [&](int row, sqlite3_stmt *handle) {
            const QByteArray day(reinterpret_cast<const char *>(sqlite3_column_text(handle, 1)), 10);
            if (expected.empty() || expected.back().text != day)
                expected.push_back({row, day});
        }));
        QCOMPARE(int(runs->size()), int(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            QCOMPARE((*runs)[i].first, expected[i].first);
            QCOMPARE((*runs)[i].text, expected[i].text);
            const int end = i + 1 < expected.size() ? expected[i + 1].first : other->recordCount();
            QCOMPARE(lazy->countStartingWith(QStringLiteral("DATE_M"), expected[i].text),
                     qint64(end - expected[i].first));
        }
    }

    // Rows read page after page, in order or a row of each page here and
    // there (a grid sorted by an amount): no more than the pages kept stay
    // held, each page read lets go of the one read longest ago, and the
    // rows to let go are looked for among all of them at most once (for
    // rows read otherwise than by a page: the first page).
    // A grid sorted apart from the reading's order shows a row of many
    // pages. Each page read by skipping every row before it would make the
    // engine walk the reading again and again: from the second such page the
    // rows' ids are learned once and the pages are read by them; a reading
    // anew that left out a deleted row keeps them, less that row's.
    void pagesFarApartAreReadByTheRowsIds()
    {
        const int many = (Table::LearnFromPages + 8) * Page;
        for (int i = Rows; i < many; ++i)
            insertRow(
                *m_db, "NOpM", {"DATE_M", "MEMO"},
                {QDateTime(QDate(2021, 1, 1), QTime(0, 0)).addSecs(i), QStringLiteral("Ещё %1").arg(i)});
        int skips = 0;
        sqlite3_trace_v2(
            m_db->handle(), SQLITE_TRACE_STMT,
            [](unsigned, void *context, void *statement, void *) {
                const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
                if (sql.contains(QLatin1String("OFFSET")))
                    ++*static_cast<int *>(context);
                return 0;
            },
            &skips);
        auto lazy = lazyTable();
        const int key = lazy->fieldByName(QStringLiteral("ID_NOP_M")).index();
        const auto readScattered = [&](const QList<qint64> &rows, int mostSkips) {
            const int pages = int(rows.size()) / Page;
            skips = 0;
            for (int i = 0; i < pages; ++i) {
                const int row = (i * 7 % pages) * Page + Page / 2;
                QCOMPARE(lazy->valueAt(row, key).toLongLong(), rows[row]);
            }
            QVERIFY2(skips <= mostSkips, qPrintable(QString::number(skips)));
        };
        QList<qint64> rows = wholeIds(*m_db, byDate);
        readScattered(rows, 3);
        if (QTest::currentTestFailed())
            return;
        // The row deleted is one the grid shows, so it is held.
        QCOMPARE(lazy->valueAt(int(rows.size()) / 2, key).toLongLong(), rows[rows.size() / 2]);
        const qint64 gone = rows.takeAt(rows.size() / 2);
        m_db->exec(QStringLiteral("DELETE FROM \"NOpM\" WHERE \"ID_NOP_M\" = :id"),
                   NamedParams{{QStringLiteral("id"), gone}});
        lazy->refreshWithout({QVariantList{gone}});
        QCOMPARE(lazy->recordCount(), int(rows.size()));
        // The ids known before stay known, less the row gone: no page is
        // read by skipping, and none is needed to learn them again.
        readScattered(rows, 0);
        sqlite3_trace_v2(m_db->handle(), 0, nullptr, nullptr);
        QCOMPARE(ids(*lazy), rows);
    }

    // Once the rows' ids are known, a page far apart read for a row shown
    // (a grid sorted by an amount shows a row of each page) looks up the
    // rows around that row alone, not the whole page; the rest of the page
    // comes when shown.
    void aPageReadByTheRowsIdsReadsTheRowsAroundTheOneShown()
    {
        constexpr int BigPage = 4 * Table::RowsReadById;
        const int pages = Table::LearnFromPages + 8;
        m_db->exec(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO \"NOpM\" (\"DATE_M\", \"MEMO\") "
                           "SELECT datetime('2021-01-01 00:00:00', '+' || i || ' minutes'), 'row ' || i "
                           "FROM n")
                .arg(pages * BigPage));
        Table table(*m_db, QStringLiteral("NOpM"));
        table.setIndexName(QStringLiteral("DateIndex"));
        table.setFetchOnDemand(BigPage);
        table.open();
        const QList<qint64> rows = wholeIds(*m_db, byDate);
        QCOMPARE(table.recordCount(), int(rows.size()));
        const int key = table.fieldByName(QStringLiteral("ID_NOP_M")).index();
        // Pages of the later half, none near the first page's open reading.
        const auto pageAt = [&](int i) { return (pages / 2 + i * 7 % (pages / 2)) * BigPage; };
        int byIds = 0;
        for (int i = 1; i <= 16; ++i) {
            const int row = pageAt(i) + BigPage / 2;
            const bool known = table.knowsRowIds();
            const int before = table.heldRowCount();
            QCOMPARE(table.valueAt(row, key).toLongLong(), rows[row]);
            if (known) {
                ++byIds;
                QVERIFY2(table.heldRowCount() - before <= Table::RowsReadById,
                         qPrintable(QString::number(table.heldRowCount() - before)));
            }
        }
        QVERIFY(byIds >= 14);
        for (int row = pageAt(8); row < pageAt(8) + BigPage; ++row)
            QCOMPARE(table.valueAt(row, key).toLongLong(), rows[row]);
    }

    // A save reads the journal anew with a row written: the rows' ids it
    // had learned stay known, the written row out of its old place and in
    // its new one (or gone, or come in), so that no page is read by
    // skipping and the ids are not learned again; the rows are those of a
    // reading at once.
    void aReadingAnewAfterAWriteCarriesTheRowsIds_data()
    {
        QTest::addColumn<QString>("write");
        QTest::newRow("memo changed, in place")
            << "UPDATE \"NOpM\" SET \"MEMO\" = 'Правка' WHERE rowid = :edited";
        QTest::newRow("moved to the end") << "UPDATE \"NOpM\" SET \"DATE_M\" = '2030-01-01 00:00:00' "
                                             "WHERE rowid = :edited";
        QTest::newRow("moved to the start") << "UPDATE \"NOpM\" SET \"DATE_M\" = '2019-01-01 00:00:00' "
                                               "WHERE rowid = :edited";
        QTest::newRow("left the filter") << "UPDATE \"NOpM\" SET \"MEMO\" = 'прочь' WHERE rowid = :edited";
        QTest::newRow("came into it") << "UPDATE \"NOpM\" SET \"MEMO\" = 'Вернулась' WHERE rowid = :outside";
        QTest::newRow("a row added") << "INSERT INTO \"NOpM\" (\"DATE_M\", \"MEMO\") "
                                        "VALUES ('2021-01-01 00:01:30', 'Новая')";
    }
    void aReadingAnewAfterAWriteCarriesTheRowsIds()
    {
        QFETCH(QString, write);
        const int many = (Table::LearnFromPages + 8) * Page;
        for (int i = Rows; i < many; ++i)
            insertRow(
                *m_db, "NOpM", {"DATE_M", "MEMO"},
                {QDateTime(QDate(2021, 1, 1), QTime(0, 0)).addSecs(i), QStringLiteral("Ещё %1").arg(i)});
        const auto shape = [](Table &table) {
            table.setIndexName(QStringLiteral("DateIndex"));
            table.setFilter(QStringLiteral("\"MEMO\" <> 'прочь'"));
            table.setFiltered(true);
        };
        const QList<qint64> before = wholeIds(*m_db, shape);
        const qint64 outside = before[before.size() / 3];
        m_db->exec(QStringLiteral("UPDATE \"NOpM\" SET \"MEMO\" = 'прочь' WHERE rowid = :id"),
                   NamedParams{{QStringLiteral("id"), outside}});
        const qint64 edited = before[before.size() / 2];
        // The reading walks the order's index, and learns the ids from its
        // second page read far apart.
        auto lazy = lazyTable(shape);
        const int key = lazy->fieldByName(QStringLiteral("ID_NOP_M")).index();
        for (const int page : {20, 40, 60})
            lazy->valueAt(page * Page, key);
        QVERIFY(lazy->knowsRowIds());

        ChangeSet changes;
        m_db->setChangeListener([&changes](const ChangeSet &told) { changes.merge(told); });
        NamedParams values;
        if (write.contains(QLatin1String(":edited")))
            values.insert(QStringLiteral("edited"), edited);
        if (write.contains(QLatin1String(":outside")))
            values.insert(QStringLiteral("outside"), outside);
        m_db->exec(write, values);
        int learnt = 0, skips = 0;
        std::pair<int *, int *> counts{&learnt, &skips};
        sqlite3_trace_v2(
            m_db->handle(), SQLITE_TRACE_STMT,
            [](unsigned, void *context, void *statement, void *) {
                const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
                auto *counts = static_cast<std::pair<int *, int *> *>(context);
                if (sql.startsWith(QLatin1String("SELECT rowid FROM")) &&
                    !sql.contains(QLatin1String("IN (")))
                    ++*counts->first;
                if (sql.contains(QLatin1String("OFFSET")))
                    ++*counts->second;
                return 0;
            },
            &counts);
        lazy->refreshAfter(changes);
        QVERIFY(lazy->knowsRowIds());
        skips = 0; // the first page is read from the start
        const QList<qint64> rows = wholeIds(*m_db, shape);
        QCOMPARE(lazy->recordCount(), int(rows.size()));
        for (int row = 0; row < rows.size(); row += 7)
            QCOMPARE(lazy->valueAt(row, key).toLongLong(), rows[row]);
        sqlite3_trace_v2(m_db->handle(), 0, nullptr, nullptr);
        m_db->setChangeListener({});
        QCOMPARE(learnt, 0);
        QCOMPARE(skips, 0);
        QCOMPARE(ids(*lazy), rows);
    }

    void readingThroughKeepsABoundedNumberOfRows()
    {
        const int many = (Dataset::HeldPages + 8) * Page;
        for (int i = Rows; i < many; ++i)
            insertRow(
                *m_db, "NOpM", {"DATE_M", "MEMO"},
                {QDateTime(QDate(2021, 1, 1), QTime(0, 0)).addSecs(i), QStringLiteral("Ещё %1").arg(i)});
        const QList<qint64> rows = wholeIds(*m_db, byDate);
        auto lazy = lazyTable();
        QCOMPARE(ids(*lazy), rows);
        QVERIFY(lazy->heldRowCount() <= (Dataset::HeldPages + 1) * Page);
        QVERIFY2(lazy->farRowSearches() <= 1, qPrintable(QString::number(lazy->farRowSearches())));
        // A row of each page, the pages in a scattered order.
        const int key = lazy->fieldByName(QStringLiteral("ID_NOP_M")).index();
        const int pages = int(rows.size()) / Page;
        for (int i = 0; i < pages; ++i) {
            const int row = (i * 7 % pages) * Page + Page / 2;
            QCOMPARE(lazy->valueAt(row, key).toLongLong(), rows[row]);
        }
        QVERIFY(lazy->heldRowCount() <= (Dataset::HeldPages + 1) * Page);
        QVERIFY2(lazy->farRowSearches() <= 2, qPrintable(QString::number(lazy->farRowSearches())));
        // Rows let go are read again, from the same book.
        QCOMPARE(ids(*lazy), rows);

        // After a write the rows still held answer as before, the others
        // nothing; reading them all counts them again in the book as it is.
        m_db->exec(QStringLiteral("DELETE FROM \"NOpM\""), Params{});
        const QList<qint64> held = heldIds(*lazy);
        int answered = 0;
        for (int row = 0; row < int(held.size()); ++row) {
            if (held[row] != 0) {
                QCOMPARE(held[row], rows[row]);
                ++answered;
            }
        }
        QCOMPARE(answered, lazy->heldRowCount());
        lazy->fetchAll();
        QVERIFY(!lazy->isStale());
        QCOMPARE(lazy->recordCount(), 0);
    }

    void editingAPartlyReadTableKeepsTheOrder()
    {
        auto lazy = lazyTable();
        lazy->last();
        const qint64 moved = lazy->fieldByName(QStringLiteral("ID_NOP_M")).asInt64();
        lazy->edit();
        lazy->setValue(QStringLiteral("DATE_M"), QDateTime(QDate(1999, 12, 31), QTime(0, 0)));
        lazy->post();
        QCOMPARE(lazy->currentRow(), 0);
        QCOMPARE(lazy->fieldByName(QStringLiteral("ID_NOP_M")).asInt64(), moved);
        QCOMPARE(ids(*lazy), wholeIds(*m_db, byDate));
    }
};

LEDGORA_TEST(TestFetchOnDemand)
#include "tst_fetchondemand.moc"
