// A user's data file is an ordinary SQLite file: the sqlite3 command-line
// tool, which knows nothing of the program's collation, reads every table of
// a data folder the program made, and a folder whose indexes an earlier
// version stored under that collation is rebuilt at its next opening.
#include "Catalogue.h"
#include "DataFolderFixture.h"
#include "DataModule.h"
#include "Database.h"
#include "SchemaCatalogue.h"
#include "TestRegistry.h"

#include <QDir>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct CliRun {
    int exitCode = -1;
    QString output;
    QString errors;
};

// The sqlite3 tool on the file, read-only, stopping at the first error.
CliRun runSqliteTool(const QString &file, const QString &sql)
{
    CliRun run;
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (tool.isEmpty()) {
        run.errors = QStringLiteral("the sqlite3 tool is not installed (scripts/install-deps)");
        return run;
    }
    QProcess process;
    process.start(tool, {QStringLiteral("-bail"), QStringLiteral("-readonly"), file, sql});
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        run.errors = QStringLiteral("the sqlite3 tool did not finish");
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Every table of the file with its row count, as our own connection reads it.
QMap<QString, int> rowCounts(db::Database &database)
{
    QStringList tables;
    {
        db::Statement names(database, QStringLiteral("SELECT \"name\" FROM \"sqlite_master\" "
                                                     "WHERE \"type\" = 'table' ORDER BY \"name\""));
        while (names.step())
            tables.append(names.text(0));
    }
    QMap<QString, int> counts;
    for (const QString &table : tables)
        counts.insert(
            table,
            database.scalar(QStringLiteral("SELECT count(*) FROM ") + db::quoteIdentifier(table)).toInt());
    return counts;
}

// The same counts through the sqlite3 tool: one "name|count" line per table.
QString countingSql(const QMap<QString, int> &counts)
{
    QString sql;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        sql += QStringLiteral("SELECT '%1', count(*) FROM %2;").arg(it.key(), db::quoteIdentifier(it.key()));
    return sql;
}

QString expectedLines(const QMap<QString, int> &counts)
{
    QString lines;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        lines += it.key() + QLatin1Char('|') + QString::number(it.value()) + QLatin1Char('\n');
    return lines;
}

QStringList indexNames(db::Database &database)
{
    QStringList names;
    db::Statement q(database,
                    QStringLiteral("SELECT \"name\" FROM \"sqlite_master\" WHERE \"type\" = 'index' "
                                   "AND \"sql\" IS NOT NULL ORDER BY \"name\""));
    while (q.step())
        names.append(q.text(0));
    return names;
}

// A data folder the program made and used: the first data folder, opened by
// the data module (which upgrades it), with rows written through its tables.
QString makeUsedFolder(const QString &folder)
{
    const QString file = fixtures::makeDataFolder(folder);
    TDM dm;
    dm.connect(folder);
    dm.UpgradeSchema();
    dm.database().exec(QStringLiteral("INSERT INTO \"NOpClient\" (\"Name\", \"ISFOLDER\", \"ID_PARENT\") "
                                      "VALUES ('Ёжиков', 'S', 2), ('ёлкин', 'S', 2)"));
    dm.database().exec(QStringLiteral("INSERT INTO \"NOpM\" (\"ID_NOP\", \"Schet\", \"OUT\", \"Valuta\", "
                                      "\"DATE_M\", \"MEMO\") VALUES (4, 1, 12.5, 1, '2024-03-01 10:00:00', "
                                      "'Хлеб')"));
    dm.disconnect();
    return file;
}

} // namespace

class TestReadableFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyTableReadsInTheSqliteTool()
    {
        QTemporaryDir dir;
        const QString file = makeUsedFolder(dir.path());
        QMap<QString, int> counts;
        {
            auto database = fixtures::openDataFolder(dir.path());
            counts = rowCounts(*database);
        }
        for (const db::TableDef &table : datastore::dataFolderCatalogue().tables())
            QVERIFY2(counts.contains(table.name), qPrintable(table.name));
        QCOMPARE(counts.value(QStringLiteral("NOpM")), 1);

        const CliRun run = runSqliteTool(file, countingSql(counts));
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        QCOMPARE(run.output, expectedLines(counts));
    }

    void oldCollatedIndexesAreRebuiltAtOpening()
    {
        QTemporaryDir dir;
        const QString file = makeUsedFolder(dir.path());
        QStringList indexes;
        QMap<QString, int> counts;
        {
            // What an earlier version stored: the text fields of a case-free
            // index under the program's own collation.
            auto database = fixtures::openDataFolder(dir.path());
            indexes = indexNames(*database);
            db::Transaction transaction(*database);
            int collated = 0;
            for (const db::TableDef &table : datastore::dataFolderCatalogue().tables()) {
                if (!database->tableExists(table.name))
                    continue;
                for (const db::IndexDef &index : table.indexes) {
                    QStringList parts;
                    bool text = false;
                    for (const QString &name : index.fields) {
                        const db::FieldDef *field = table.field(name);
                        QString part = db::quoteIdentifier(name);
                        if (field &&
                            (field->type == db::FieldType::String || field->type == db::FieldType::Memo) &&
                            index.caseInsensitive) {
                            part += QStringLiteral(" COLLATE ru_nocase");
                            text = true;
                        }
                        parts.append(part + (index.descending ? QStringLiteral(" DESC") : QString()));
                    }
                    if (!text)
                        continue;
                    const QString name = db::indexSqlName(table, index);
                    database->exec(QStringLiteral("DROP INDEX ") + db::quoteIdentifier(name));
                    database->exec(QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                                       .arg(db::quoteIdentifier(name), db::quoteIdentifier(table.name),
                                            parts.join(QStringLiteral(", "))));
                    ++collated;
                }
            }
            transaction.commit();
            QVERIFY(collated >= 5);
            counts = rowCounts(*database);
        }
        const CliRun before = runSqliteTool(file, QStringLiteral("SELECT count(*) FROM \"NOp\";"));
        QVERIFY2(before.errors.contains(QStringLiteral("no such collation sequence")),
                 qPrintable(before.errors));

        {
            TDM dm;
            dm.connect(dir.path());
            dm.UpgradeSchema();
            QCOMPARE(indexNames(dm.database()), indexes);
            QCOMPARE(dm.database()
                         // SQLite's own NOCASE (the keys' index) is known to every program.
                         .scalar(QStringLiteral("SELECT count(*) FROM \"sqlite_master\" "
                                                "WHERE instr(lower(\"sql\"), 'ru_nocase') > 0"))
                         .toInt(),
                     0);
            // The engine still finds rows through the rebuilt indexes.
            QCOMPARE(dm.database().scalar(QStringLiteral("PRAGMA integrity_check")).toString(),
                     QStringLiteral("ok"));
            dm.disconnect();
        }
        const CliRun after = runSqliteTool(file, countingSql(counts));
        QVERIFY2(after.exitCode == 0, qPrintable(after.errors));
        QCOMPARE(after.output, expectedLines(counts));
    }
};

LEDGORA_TEST(TestReadableFile)
#include "tst_readablefile.moc"
