// What a write tells its readers: the committed tables and rows, once per
// commit, nothing for a rollback, and the versions a loaded dataset compares.
#include "DataSource.h"
#include "Database.h"
#include "Query.h"
#include "Table.h"
#include "TestRegistry.h"

#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <optional>

using namespace db;

namespace {

Catalogue changesCatalogue()
{
    Catalogue catalogue;
    for (const char *name : {"NOpClient", "NOp"}) {
        TableDef table;
        table.name = QString::fromLatin1(name);
        table.fields = {{QStringLiteral("ID"), FieldType::AutoInc, 0},
                        {QStringLiteral("Name"), FieldType::String, 32}};
        table.primaryKey = {QStringLiteral("ID")};
        catalogue.add(table);
    }
    return catalogue;
}

} // namespace

class TestChanges : public QObject {
    Q_OBJECT

    Catalogue m_catalogue = changesCatalogue();
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
    QList<ChangeSet> m_told;

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_db = std::make_unique<Database>(m_dir->path(), m_catalogue);
        m_db->createTable(QStringLiteral("NOpClient"));
        m_db->createTable(QStringLiteral("NOp"));
        for (const char *sql : {"INSERT INTO \"NOpClient\" (\"Name\") VALUES ('a'), ('b'), ('c')",
                                "INSERT INTO \"NOp\" (\"Name\") VALUES ('x')"})
            m_db->exec(QString::fromLatin1(sql), Params{});
        m_told.clear();
        m_db->setChangeListener([this](const ChangeSet &changes) { m_told.append(changes); });
    }
    void cleanup()
    {
        m_db.reset();
        m_dir.reset();
    }

    // Each write as the engine runs it: which tables and rows the one
    // commit names (rows 1-3 of the clients exist; "*" = every row).
    void commitNamesWhatChanged_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<bool>("inTransaction");
        QTest::addColumn<QString>("told"); // "table:rows;..." or "" for no notice
        QTest::newRow("one update") << QStringList{"UPDATE \"NOpClient\" SET \"Name\" = 'z' WHERE \"ID\" = 2"}
                                    << false << "nopclient:2";
        QTest::newRow("no row matched")
            << QStringList{"UPDATE \"NOpClient\" SET \"Name\" = 'z' WHERE \"ID\" = 9"} << false << "";
        QTest::newRow("insert and delete in one transaction")
            << QStringList{"INSERT INTO \"NOp\" (\"Name\") VALUES ('y')",
                           "DELETE FROM \"NOpClient\" WHERE \"ID\" = 1"}
            << true << "nop:2;nopclient:1";
        // Emptied at once, the engine names no row: the whole table counts.
        QTest::newRow("every row deleted")
            << QStringList{"DELETE FROM \"NOpClient\""} << false << "nopclient:*";
        QTest::newRow("temporary table only")
            << QStringList{"CREATE TEMP TABLE t (a)", "INSERT INTO t VALUES (1)"} << false << "";
    }
    void commitNamesWhatChanged()
    {
        QFETCH(QStringList, statements);
        QFETCH(bool, inTransaction);
        QFETCH(QString, told);
        const quint64 commitsBefore = m_db->commitCount();
        {
            std::optional<Transaction> transaction;
            if (inTransaction)
                transaction.emplace(*m_db);
            for (const QString &sql : statements) {
                m_db->exec(sql, Params{});
                // Nothing is told before the transaction ends.
                QCOMPARE(m_told.size(), inTransaction || told.isEmpty() ? 0 : 1);
            }
            if (transaction)
                transaction->commit();
        }
        if (told.isEmpty()) {
            QVERIFY(m_told.isEmpty());
            return;
        }
        QCOMPARE(m_told.size(), 1);
        const ChangeSet &changes = m_told.first();
        QStringList expectedTables;
        for (const QString &part : told.split(QLatin1Char(';'))) {
            const QString table = part.section(QLatin1Char(':'), 0, 0);
            const QString rows = part.section(QLatin1Char(':'), 1);
            expectedTables << table;
            for (qint64 id = 1; id <= 3; ++id)
                QCOMPARE(changes.touchesRow(table, id),
                         rows == QLatin1String("*") || rows.toLongLong() == id);
            const std::optional<QSet<qint64>> ids = changes.rowsOf(table.toUpper());
            QCOMPARE(ids.has_value(), rows != QLatin1String("*"));
            if (ids)
                QCOMPARE(*ids, QSet<qint64>{rows.toLongLong()});
        }
        QStringList tables = changes.tables();
        tables.sort();
        expectedTables.sort();
        QCOMPARE(tables, expectedTables);
        QCOMPARE(m_db->commitCount(), commitsBefore + 1);
    }

    // A book opened again (a restore, a folder switch) counts its writes
    // from where no earlier connection of the run was: a reader that kept
    // the old book's version never matches the new book's.
    void versionsOfAnotherConnectionNeverMeetEarlierOnes()
    {
        const quint64 first = m_db->versionOf({QStringLiteral("NOpClient"), QStringLiteral("NOp")});
        m_db->exec(QStringLiteral("UPDATE \"NOpClient\" SET \"Name\" = 'w' WHERE \"ID\" = 1"), Params{});
        const quint64 written = m_db->versionOf({QStringLiteral("NOpClient"), QStringLiteral("NOp")});
        QVERIFY(written > first);
        m_db.reset();
        m_db = std::make_unique<Database>(m_dir->path(), m_catalogue);
        const quint64 again = m_db->versionOf({QStringLiteral("NOpClient"), QStringLiteral("NOp")});
        QVERIFY(again > written);
        QVERIFY(m_db->tableVersion(QStringLiteral("NOpClient")) > written);
    }

    // A pass over most rows of a table names the table, not each row; the
    // versions move all the same, and the next write names its rows again.
    void wholeTableWritesNameTheTable()
    {
        const quint64 before = m_db->tableVersion(QStringLiteral("NOpClient"));
        {
            Database::WholeTableWrites wholeTable(*m_db);
            Transaction transaction(*m_db);
            m_db->exec(QStringLiteral("UPDATE \"NOpClient\" SET \"Name\" = 'w' WHERE \"ID\" < 3"), Params{});
            transaction.commit();
        }
        QCOMPARE(m_told.size(), 1);
        QCOMPARE(m_told.first().tables(), QStringList{QStringLiteral("nopclient")});
        QVERIFY(!m_told.first().rowsOf(QStringLiteral("NOpClient")).has_value());
        QVERIFY(m_db->tableVersion(QStringLiteral("NOpClient")) > before);
        m_db->exec(QStringLiteral("UPDATE \"NOpClient\" SET \"Name\" = 'v' WHERE \"ID\" = 3"), Params{});
        QCOMPARE(m_told.size(), 2);
        QCOMPARE(m_told.last().rowsOf(QStringLiteral("NOpClient")), std::optional(QSet<qint64>{3}));
    }

    // A rollback tells nobody, yet the rows a reader took inside the
    // transaction are gone: its dataset counts as behind.
    void rollbackLeavesReadersBehind()
    {
        Table clients(*m_db, QStringLiteral("NOpClient"));
        Table articles(*m_db, QStringLiteral("NOp"));
        Query names(*m_db, QStringLiteral("SELECT \"Name\" FROM \"NOp\" ORDER BY \"ID\""));
        clients.open();
        articles.open();
        names.open();
        QCOMPARE(names.tablesRead(), QStringList{QStringLiteral("NOp")});
        {
            Transaction transaction(*m_db);
            m_db->exec(QStringLiteral("UPDATE \"NOpClient\" SET \"Name\" = 'q' WHERE \"ID\" = 3"), Params{});
            clients.refresh();
            QVERIFY(!clients.isOutdated());
        }
        QVERIFY(m_told.isEmpty());
        QVERIFY(clients.isOutdated());
        clients.refresh();
        QCOMPARE(clients.lookup(QStringLiteral("ID"), 3, QStringLiteral("Name")).toString(),
                 QStringLiteral("c"));
        // Only the readers of the written table are behind.
        m_db->exec(QStringLiteral("UPDATE \"NOp\" SET \"Name\" = 'w'"), Params{});
        QVERIFY(!clients.isOutdated());
        QVERIFY(articles.isOutdated());
        QVERIFY(names.isOutdated());
        names.refresh();
        QVERIFY(!names.isOutdated());
        QCOMPARE(m_told.size(), 1);
    }

    // The changes tell a reader whether they hold every write since it
    // loaded (each table's version before their first write, the earliest
    // kept when merged): one that was told all takes the rows written, one
    // that missed a write, or read rows a rollback has put back since,
    // reads every row. Either way it holds what a reading anew holds.
    void aReaderTakesTheRowsWrittenOnlyWhenToldOfAllSinceItLoaded_data()
    {
        QTest::addColumn<QString>("missed"); // how the reader falls behind the changes told
        QTest::addColumn<bool>("takesRows");
        QTest::newRow("told of every write") << "" << true;
        QTest::newRow("a commit not among them") << "commit" << false;
        QTest::newRow("read inside a transaction rolled back") << "rollback" << false;
    }
    void aReaderTakesTheRowsWrittenOnlyWhenToldOfAllSinceItLoaded()
    {
        QFETCH(QString, missed);
        QFETCH(bool, takesRows);
        const auto insert = [this](const char *name) {
            m_db->exec(QStringLiteral("INSERT INTO \"NOpClient\" (\"Name\") VALUES (?1)"),
                       Params{QString::fromLatin1(name)});
        };
        Table clients(*m_db, QStringLiteral("NOpClient"));
        clients.setIndexFieldNames(QStringLiteral("Name"));
        DataSource source(&clients);
        int inserted = 0;
        QObject::connect(&source, &DataSource::rowInserted, [&inserted] { ++inserted; });
        if (missed == QLatin1String("rollback")) {
            Transaction transaction(*m_db);
            m_db->exec(QStringLiteral("DELETE FROM \"NOpClient\" WHERE \"ID\" = 2"), Params{});
            clients.open();
        } else {
            clients.open();
        }
        if (missed == QLatin1String("commit"))
            insert("b2");
        m_told.clear();
        insert("a2");
        insert("d");
        ChangeSet told = m_told.first();
        told.merge(m_told.last());
        QCOMPARE(told.versionBefore(QStringLiteral("NOpClient")).has_value(), true);
        QVERIFY(!told.versionBefore(QStringLiteral("NOp")));
        clients.refreshAfter(told);
        QCOMPARE(inserted, takesRows ? 2 : 0);
        QVERIFY(!clients.isOutdated());
        QStringList names;
        for (int row = 0; row < clients.recordCount(); ++row)
            names << clients.valueAt(row, 1).toString();
        QCOMPARE(names, missed == QLatin1String("commit") ? QStringList({"a", "a2", "b", "b2", "c", "d"})
                                                          : QStringList({"a", "a2", "b", "c", "d"}));
    }
};

LEDGORA_TEST(TestChanges)
#include "tst_changes.moc"
