// Reading on demand: a table given a page size counts its rows and reads a
// page when one of its rows is first needed, yet answers every question as a
// table that read all its rows at once; a write on the connection finishes
// a pending reading first, so the rows come from one state of the book.
#include "Database.h"
#include "DatasetFixtures.h"
#include "Table.h"
#include "TestRegistry.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace db;
using fixtures::insertRow;

namespace {

constexpr int Page = 3;
constexpr int Rows = 20;

QList<qint64> ids(const Dataset &table)
{
    QList<qint64> result;
    const int key = table.fieldByName(QStringLiteral("ID_NOP_M")).index();
    for (int row = 0; row < table.recordCount(); ++row)
        result.append(table.valueAt(row, key).toLongLong());
    return result;
}

// The same rows read at once, for comparison.
QList<qint64> wholeIds(Database &database, const std::function<void(Table &)> &shape)
{
    Table whole(database, QStringLiteral("NOpM"));
    shape(whole);
    whole.open();
    return ids(whole);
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

private Q_SLOTS:
    void init()
    {
        m_db.reset();
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        m_db = fixtures::makeDatasetDatabase(m_dir.path());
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

    void locateLookupAndBookmarksReadOnlyWhatTheyNeed()
    {
        const QList<qint64> expected = wholeIds(*m_db, [](Table &table) { table.setIndexName("DateIndex"); });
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

    void aWriteOnTheConnectionFinishesAPendingReading_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("transaction") << "transaction";
        QTest::newRow("statement") << "statement";
        QTest::newRow("script") << "script";
        QTest::newRow("another table") << "table";
    }
    void aWriteOnTheConnectionFinishesAPendingReading()
    {
        QFETCH(QString, how);
        const QList<qint64> before = wholeIds(*m_db, [](Table &table) { table.setIndexName("DateIndex"); });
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
        // The rows read before the write and those read by it are of the
        // book before it.
        QVERIFY(!lazy->canFetchMore());
        QCOMPARE(ids(*lazy), before);

        lazy->refresh();
        const QList<qint64> after = wholeIds(*m_db, [](Table &table) { table.setIndexName("DateIndex"); });
        QCOMPARE(after.size(), Rows);
        QVERIFY(!after.contains(gone));
        QCOMPARE(ids(*lazy), after);
    }

    void aWriteToTemporaryTablesLeavesTheReadingPending()
    {
        const QList<qint64> rows = wholeIds(*m_db, [](Table &table) { table.setIndexName("DateIndex"); });
        auto lazy = lazyTable();
        m_db->exec(QStringLiteral("CREATE TEMP TABLE \"notes\" (\"Note\" INTEGER)"), Params{});
        m_db->exec(QStringLiteral("INSERT INTO temp.\"notes\" VALUES (1)"), Params{});
        m_db->exec(QStringLiteral("DELETE FROM temp.\"notes\""), Params{});
        QVERIFY(lazy->canFetchMore());
        QCOMPARE(ids(*lazy), rows);
    }

    void readingThroughKeepsABoundedNumberOfRows()
    {
        const int many = (Dataset::HeldPages + 8) * Page;
        for (int i = Rows; i < many; ++i)
            insertRow(
                *m_db, "NOpM", {"DATE_M", "MEMO"},
                {QDateTime(QDate(2021, 1, 1), QTime(0, 0)).addSecs(i), QStringLiteral("Ещё %1").arg(i)});
        const QList<qint64> rows = wholeIds(*m_db, [](Table &table) { table.setIndexName("DateIndex"); });
        auto lazy = lazyTable();
        QCOMPARE(ids(*lazy), rows);
        QVERIFY(lazy->heldRowCount() <= (Dataset::HeldPages + 1) * Page);
        // Rows let go are read again, from the same book even after a write.
        QCOMPARE(ids(*lazy), rows);
        m_db->exec(QStringLiteral("DELETE FROM \"NOpM\""), Params{});
        QVERIFY(!lazy->canFetchMore());
        QCOMPARE(ids(*lazy), rows);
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
        QCOMPARE(ids(*lazy), wholeIds(*m_db, [](Table &table) { table.setIndexName("DateIndex"); }));
    }
};

LEDGORA_TEST(TestFetchOnDemand)
#include "tst_fetchondemand.moc"
