/*
 * Checks the data folder that a new installation starts with, in each way it comes about: built
 * complete, built with the core tables only, and shipped ready-made. All three are opened through
 * the same fixture and measured against one hand-written list of starting rows, so they cannot
 * drift apart unnoticed. For the complete and the shipped folder the column count of each table is
 * also compared with the catalogue. A further case shows that building into a folder that already
 * holds data throws and leaves the file byte for byte as it was.
 */
#include "DataFolderFixture.h"
#include "Database.h"
#include "FirstDataFolder.h"
#include "SchemaCatalogue.h"
#include "TestRegistry.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Turns each result row into one line with the values joined by "|", so a whole query can be
// compared with a list of strings.
QStringList folderRows(db::Database &database, const QString &sql)
{
    db::Statement statement(database, sql);
    QStringList result;
    while (statement.step()) {
        QStringList values;
        // A null is spelled out as NULL, which keeps it apart from an empty text; both would
        // otherwise look the same in the joined line.
        for (int column = 0; column < statement.columnCount(); ++column)
            values.append(statement.isNull(column) ? QStringLiteral("NULL") : statement.text(column));
        result.append(values.join(QLatin1Char('|')));
    }
    return result;
}

// The rows a new installation starts from, written out by hand.
void checkFirstRows(db::Database &data)
{
    // Numbers are compared as text, so the kind of number counts as well: a real 1 reads "1.0" and
    // an integer reads "1".
    QCOMPARE(
        folderRows(data,
                   "SELECT Family, Password, Shet, Client, UpdateIntenet, DefSys1, DefSys2, PATH_Autosave, "
                   "A1, P3, P4, P6, P7, BankCheck, LabelCurr, BankScript FROM Family"),
        QStringList{"1|NULL|1|1|0|0|7|NULL|Autosave|1|1|7|0|0|RUR|https://www.cbr.ru/scripts/XML_daily.asp"});
    QCOMPARE(
        folderRows(data, "SELECT ID, CODE, DESCR, CurCurs, CC FROM Money ORDER BY ID"),
        (QStringList{"1|RUR|Российский рубль|1.0|1.0", "2|USD|Доллар США|1.0|1.0", "3|EUR|Евро|1.0|1.0"}));
    QCOMPARE(folderRows(data, "SELECT count(*) FROM Curs"), QStringList{"0"});
    QCOMPARE(folderRows(data,
                        "SELECT ID, SchetName, ISFOLDER, Visible_IND, ID_PARENT, img_Tree, ID_Currency, "
                        "Remainder_Curr, Remainder FROM Schet ORDER BY ID"),
             (QStringList{"1|Основной счет|S|0|2|4|1|1|0.0", "2|Мои счета|F|0|0|0|1|1|0.0"}));
    // Only the first five articles are spelled out here. They all have VisibleIND 0; the complete
    // folder's rows with -1 are counted separately.
    QCOMPARE(folderRows(data, "SELECT ID_NOP, DESCR, ISFOLDER, ID_PARENT, VisibleIND, TYPE_NOP FROM NOp "
                              "WHERE ID_NOP <= 5 ORDER BY ID_NOP"),
             (QStringList{"1|Мои статьи|F|0|0|0", "2|Доходы|F|1|0|0", "3|Расходы|F|1|0|0",
                          "4|Перевод средств|T|5|0|0", "5|Служебные|F|1|0|0"}));
    QCOMPARE(folderRows(
                 data, "SELECT ID_CLIENT_NOP, Name, ISFOLDER, ID_PARENT, img_Tree FROM NOpClient ORDER BY 1"),
             (QStringList{"1|не представился|S|2|4", "2|Клиенты|F|0|0"}));
    // Neither count can be negative, so a sum of 0 proves both tables empty. The query also fails
    // if either table is missing.
    QCOMPARE(folderRows(data, "SELECT (SELECT count(*) FROM NOpM) + (SELECT count(*) FROM tPrvList)"),
             QStringList{"0"});
}

} // namespace

class TestFirstDataFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The DATA folder does not exist before the call, so the builder has to make the folder as
    // well as the file in it.
    void completeFolder()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("DATA"));
        datastore::buildFirstDataFolder(folder);
        auto data = fixtures::openDataFolder(folder);
        checkFirstRows(*data);
        // Going through the catalogue means a table added there later is checked without a change
        // to this test.
        for (const db::TableDef &table : datastore::dataFolderCatalogue().tables())
            QCOMPARE(data->fieldCount(table.name), table.fields.size());
        QCOMPARE(folderRows(*data, "SELECT count(*) FROM NOp WHERE VisibleIND = -1"), QStringList{"13"});
        QCOMPARE(folderRows(*data, "SELECT count(*) FROM Dolg"), QStringList{"8"});
        // New rows continue after the written keys.
        data->exec(QStringLiteral("INSERT INTO Money (CODE) VALUES ('GBP')"));
        // The currencies were written with the fixed keys 1 to 3, so the next automatic key has to
        // be 4 and not collide with them.
        QCOMPARE(data->lastInsertId(), 4);
    }

    // The core tables alone must already give the same starting rows, while the secondary tables
    // are still absent.
    void coreOnlyFolder()
    {
        QTemporaryDir dir;
        fixtures::makeCoreDataFolder(dir.path());
        auto data = fixtures::openDataFolder(dir.path());
        checkFirstRows(*data);
        for (const QString &table : datastore::secondaryTableNames()) {
            // tPrvList is left out of the check because checkFirstRows has just counted its rows,
            // so it has to exist even here.
            if (table != QLatin1String("tPrvList"))
                QVERIFY2(!data->tableExists(table), qPrintable(table));
        }
    }

    void refusesAFolderThatHoldsData()
    {
        QTemporaryDir dir;
        const QString file = fixtures::makeDataFolder(dir.path());
        // The whole file is kept in memory, so any later change shows, even one that leaves the
        // rows the same. The lambda lets the constant be filled in one step and its file closed
        // before the builder runs.
        const QByteArray before = [&file] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QVERIFY_THROWS_EXCEPTION(db::DbError, datastore::buildFirstDataFolder(dir.path()));
        QFile after(file);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);
    }

    // The folder the build ships in share/ledgora/DATA.
    void shippedFolder()
    {
#ifdef LEDGORA_SHIPPED_DATA_FOLDER
        const QString folder = QStringLiteral(LEDGORA_SHIPPED_DATA_FOLDER);
        // The path may be configured before the folder has been generated; the test is then
        // skipped, not failed.
        if (!QFileInfo::exists(folder + QStringLiteral("/ledgora.sqlite")))
            QSKIP("the shipped data folder has not been generated in this build");
        // Copied through the engine, so the test never writes to the build's file.
        QTemporaryDir dir;
        {
            // Opened without leave to create, so a missing file cannot be replaced by an empty
            // one, and without exclusive use. The inner block closes this database before the copy
            // is opened.
            db::Database shipped(folder, datastore::dataFolderCatalogue(),
                                 {.create = false, .exclusive = false});
            shipped.snapshotTo(dir.filePath(QStringLiteral("ledgora.sqlite")));
        }
        auto data = fixtures::openDataFolder(dir.path());
        checkFirstRows(*data);
        // A shipped file generated from an older catalogue would show here as a different number
        // of columns.
        for (const db::TableDef &table : datastore::dataFolderCatalogue().tables())
            QCOMPARE(data->fieldCount(table.name), table.fields.size());
#else
        QSKIP("no shipped data folder in this build");
#endif
    }
};

LEDGORA_TEST(TestFirstDataFolder)
#include "tst_firstdatafolder.moc"
