/*
 * These tests run the exchange buffer rules on real databases and files in a temporary folder that
 * init() builds afresh for each test and data row. A book is filled with known operations, chosen
 * ones are copied to a buffer in "out", packed into a .chng file and loaded into "in". The checks
 * then compare rows, folder contents and open file counts on both sides. Refusals are tested by
 * damaging a good file in one way at a time and checking that the receiving folder stays as it
 * was. The row rule, display figures and file names need no buffer and are called directly with
 * plain values.
 */
#include "DataFolderFixture.h"
#include "Database.h"
#include "TestRegistry.h"
#include "ZipArchive.h"
#include "helper_exchangefixture.h"
#include "uBufRules.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace exchange;
using namespace exchangefixture;

class TestBufRules : public QObject {
    Q_OBJECT
private:
    // Holds the files the tests write. It is declared before the database so that, by reverse
    // destruction order, the database closes before the folder is removed.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<db::Database> main;

    // Only joins the name to the temporary folder. Nothing is created, so callers make the folders
    // they need.
    QString path(const QString &name) const { return dir->filePath(name); }
    // The files this process holds open.
    static qsizetype openFileCount()
    {
        // Listing the folder may itself take a descriptor, so a single count means little and only
        // the difference between two calls counts. On a system without /proc the list is empty and
        // both counts are 0.
        return QDir(QStringLiteral("/proc/self/fd"))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
            .size();
    }
    QString mainUin(qint64 id) const
    {
        return main->scalar(QStringLiteral("SELECT \"UIN\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {id})
            .toString();
    }
    QList<qint64> bufferIds(db::Database &buffer) const
    {
        QList<qint64> ids;
        // Sorted by ID so that the result can be compared directly with a literal list, whatever
        // order the rows were added in.
        db::Statement read(buffer, QStringLiteral("SELECT \"ID_NOP_M\" FROM \"NOpM\" ORDER BY 1"));
        while (read.step())
            ids << read.int64(0);
        return ids;
    }
    // A sending buffer holding {7, 10, 21} and their closure, packed into
    // "good.chng"; answers the buffer file's bytes.
    QByteArray makeGoodExchangeFile()
    {
        {
            // The block destroys the buffer's database object before SaveExchangeFile() is given
            // the folder, so packing works on a file that this function no longer holds open.
            auto buffer = CreateEmptyBuffer(path(QStringLiteral("out")));
            AddOperationsToBuffer(*main, *buffer, {7, 10, 21});
        }
        SaveExchangeFile(path(QStringLiteral("out")), path(QStringLiteral("good.chng")));
        // Read from "out", not from the archive. These are the bytes that the refusal cases pack
        // again under other names or beside other entries.
        QFile file(QDir(path(QStringLiteral("out"))).filePath(BufferFileName()));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

private Q_SLOTS:
    void init()
    {
        // The order is fixed: the folder must exist before the book is made in it, and the book
        // must be open before the operations are written.
        dir = std::make_unique<QTemporaryDir>();
        fixtures::makeDataFolder(path(QStringLiteral("data")));
        main = fixtures::openDataFolder(path(QStringLiteral("data")));
        fillSendingFolder(*main);
    }
    void cleanup()
    {
        // The database has to be closed before its folder goes.
        main.reset();
        dir.reset();
    }

    void uinHasTheIdAndThirtyTwoCharacters()
    {
        // The number source gives 32767 once and then 5 each time, so the identifier starts with
        // "7@", "32767", "5", "5", "5". That shows the numbers are joined as plain digits without
        // padding, and the size check shows that the total is held at 32.
        int calls = 0;
        const QString uin = MakeUin(7, [&calls] { return ++calls == 1 ? 32767 : 5; });
        QCOMPARE(uin.size(), 32);
        QVERIFY(uin.startsWith(QStringLiteral("7@32767555")));
        // 15 digits of ID, "@" and the first digit of 12 make the 17 characters compared. A long
        // ID is therefore kept whole and leaves less room for the digits after it.
        QCOMPARE(MakeUin(123456789012345, [] { return 12; }).left(17), QStringLiteral("123456789012345@1"));
        // With an empty function in place of the number source the length must still be 32.
        QCOMPARE(MakeUin(1, {}).size(), 32);
    }

    void addingGivesTheClosedSetWithIdentifiersInBothDatabases()
    {
        auto buffer = CreateEmptyBuffer(path(QStringLiteral("out")));
        // Three operations are asked for and six arrive: 11, 20 and 22 come in through their
        // links, because a transfer or a posting must not travel in part.
        const AddOutcome outcome = AddOperationsToBuffer(*main, *buffer, {7, 10, 21});
        const QList<qint64> expected{7, 10, 11, 20, 21, 22};
        QCOMPARE(outcome.operations, expected);
        QCOMPARE(bufferIds(*buffer), expected);
        QCOMPARE(outcome.newUins, 5); // 10 had one; 7, 11, 20, 21, 22 get theirs

        // 7's new identifier: its ID, "@", 32 characters, the same on both sides.
        const QString uin7 = mainUin(7);
        QVERIFY(uin7.startsWith(QStringLiteral("7@")));
        QCOMPARE(uin7.size(), 32);
        QCOMPARE(
            buffer->scalar(QStringLiteral("SELECT \"UIN\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = 7")).toString(),
            uin7);
        QCOMPARE(mainUin(10), QStringLiteral("T10"));
        // Operation 8 is outside the closed set, so adding must not give it a new identifier.
        QCOMPARE(mainUin(8), QStringLiteral("KEEP-8"));
        QVERIFY(mainUin(11).startsWith(QStringLiteral("11@")));

        // The row rule: currency 0 at rate 0 becomes the base at 1; an expense of 0 is empty.
        QCOMPARE(buffer
                     ->scalar(QStringLiteral(
                         "SELECT \"Valuta\" || '/' || \"Curs\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = 21"))
                     .toString(),
                 QStringLiteral("1/1.0"));
        QVERIFY(!buffer->scalar(QStringLiteral("SELECT \"OUT\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = 22"))
                     .isValid());
        // Posting links and stamps stay behind: the rows arrive as ordinary operations.
        QCOMPARE(
            buffer
                ->scalar(QStringLiteral("SELECT count(*) FROM \"NOpM\" WHERE \"id_PrvList\" IS NOT NULL OR "
                                        "\"GUID\" IS NOT NULL"))
                .toInt(),
            0);
        // Only the receipt lines of buffered operations travel.
        QCOMPARE(dumpTable(*buffer, QStringLiteral("Split")).size(), 1);
        QVERIFY(dumpTable(*buffer, QStringLiteral("Split")).first().contains(QStringLiteral("батон")));
        // Directory copies, every project balance at 0, the postings list empty.
        QCOMPARE(buffer->scalar(QStringLiteral("SELECT count(*) FROM \"Dolg\"")),
                 main->scalar(QStringLiteral("SELECT count(*) FROM \"Dolg\"")));
        QCOMPARE(
            buffer->scalar(QStringLiteral("SELECT count(*) FROM \"Dolg\" WHERE \"SUM_Value\" <> 0")).toInt(),
            0);
        QCOMPARE(buffer->scalar(QStringLiteral("SELECT count(*) FROM \"tPrvList\"")).toInt(), 0);
        // The balance is reset in the copy only. The sender's project must still show its 500.
        QCOMPARE(main->scalar(QStringLiteral("SELECT \"SUM_Value\" FROM \"Dolg\" WHERE \"Id_Dolg\" = 100"))
                     .toDouble(),
                 500.0);

        // Adding again changes nothing, here or there.
        const QStringList before = dumpBuffer(*buffer);
        // The second request differs in order and names 11, which first came in through a link.
        // Its closure is the same six rows, all of which now have identifiers, so no new one may
        // be made.
        const AddOutcome again = AddOperationsToBuffer(*main, *buffer, {21, 7, 11});
        QCOMPARE(again.newUins, 0);
        QCOMPARE(dumpBuffer(*buffer), before);
        QCOMPARE(mainUin(7), uin7);
    }

    // An account's opening balance and a client's bank details stay with
    // the sender: the receiver never reads them. The fields still travel,
    // empty, so the file keeps its layout.
    void directoriesTravelWithoutBalancesOrBankDetails()
    {
        // Every account and client gets a value first. Otherwise the zero counts in the buffer
        // could come from a book that had nothing to leave out.
        main->exec(QStringLiteral("UPDATE \"Schet\" SET \"Remainder\" = 1500"));
        main->exec(QStringLiteral("UPDATE \"NOpClient\" SET \"INN\" = '7701234567', \"PC\" = "
                                  "'40817810000000000001', \"BANK\" = 'Банк', \"KC\" = '301', \"INNBANK\" = "
                                  "'7702', \"BIK\" = '044525', \"MFO\" = '12'"));
        auto buffer = CreateEmptyBuffer(path(QStringLiteral("out")));
        // One operation is enough, since the directories are copied whole and not only for the
        // rows that use them.
        AddOperationsToBuffer(*main, *buffer, {7});
        const auto count = [](db::Database &database, const char *sql) {
            return database.scalar(QString::fromUtf8(sql)).toInt();
        };
        const char *accounts = "SELECT count(*) FROM \"Schet\"";
        const char *balances = "SELECT count(*) FROM \"Schet\" WHERE \"Remainder\" <> 0";
        const char *clients = "SELECT count(*) FROM \"NOpClient\"";
        // coalesce() is NULL only when all seven fields are NULL, so a single detail left in any
        // of them makes the client count.
        const char *details = "SELECT count(*) FROM \"NOpClient\" WHERE coalesce(\"INN\", \"PC\", \"BANK\", "
                              "\"KC\", \"INNBANK\", \"BIK\", \"MFO\") IS NOT NULL";
        // Without this check the equal counts below would also hold for two empty tables.
        QVERIFY(count(*buffer, accounts) > 0);
        QCOMPARE(count(*buffer, accounts), count(*main, accounts));
        QCOMPARE(count(*buffer, clients), count(*main, clients));
        QCOMPARE(count(*buffer, balances), 0);
        QCOMPARE(count(*buffer, details), 0);
        // The sender's own book keeps them.
        QCOMPARE(count(*main, balances), count(*main, accounts));
        QCOMPARE(count(*main, details), count(*main, clients));
    }

    // The chain is 30,000 links deep, so a search that called itself once per link would risk
    // running out of stack.
    void closureFollowsALongChainWithoutRecursion()
    {
        // 30,000 operations in one chain: each even row a transfer with the
        // next, each odd row in one posting with the next.
        db::Transaction guard(*main);
        db::Statement add(*main,
                          QStringLiteral("INSERT INTO \"NOpM\" (\"ID_NOP_M\", \"IsMove\", \"id_PrvList\") "
                                         "VALUES (?, ?, ?)"));
        const int first = 1000;
        const int count = 30000;
        for (int i = 0; i < count; ++i) {
            add.reset();
            add.bind(1, first + i);
            add.bind(2, i % 2 == 0 ? first + i + 1 : first + i - 1);
            // Worked through: rows 1000 and 1001 are a transfer, 1001 and 1002 share posting 5001,
            // 1002 and 1003 are the next transfer, and so on. The first row gets posting -1 and
            // the last 29999, whose partner would be outside the chain, so both are stored as 0
            // and the chain has two plain ends.
            const int posting = i % 2 == 1 ? i : i - 1;
            add.bind(3, posting > 0 && posting + 1 < count ? 5000 + posting : 0);
            add.step();
        }
        guard.commit();
        const QList<qint64> closure = OperationClosure(*main, {first});
        QCOMPARE(closure.size(), count);
        // Together with the size, the first and last values show that the result is in ascending
        // order and reaches the far end of the chain.
        QCOMPARE(closure.first(), qint64(first));
        QCOMPARE(closure.last(), qint64(first + count - 1));
        // A missing ID brings nothing; a link the other row does not return
        // brings nothing more (a book made elsewhere may point its transfer
        // rows at any operation).
        QCOMPARE(OperationClosure(*main, {999999}), QList<qint64>());
        // Row 50 points at 1000, but 1000 points at 1001. Were the one-way link followed, the
        // answer would hold the whole chain instead of one row.
        main->exec(QStringLiteral("INSERT INTO \"NOpM\" (\"ID_NOP_M\", \"IsMove\") VALUES (50, ?)"), {first});
        QCOMPARE(OperationClosure(*main, {50}), QList<qint64>{50});
    }

    void deletingTakesTheRowWithItsLines()
    {
        auto buffer = CreateEmptyBuffer(path(QStringLiteral("out")));
        AddOperationsToBuffer(*main, *buffer, {7, 10});
        // The delete takes just the row named. Operation 11, which came in with 10, stays with it.
        DeleteFromBuffer(*buffer, {7});
        QCOMPARE(bufferIds(*buffer), (QList<qint64>{10, 11}));
        QCOMPARE(dumpTable(*buffer, QStringLiteral("Split")).size(), 0);
        QCOMPARE(BufferOperationCount(*buffer), 2);
    }

    void saveAndLoadRoundTripGivesEqualRows()
    {
        makeGoodExchangeFile();
        const QString inbox = path(QStringLiteral("in"));
        QDir().mkpath(inbox);
        LoadExchangeFile(path(QStringLiteral("good.chng")), inbox);
        // Hidden files are listed too, so a temporary file left behind by the load would fail the
        // comparison.
        QCOMPARE(QDir(inbox).entryList(QDir::Files | QDir::Hidden), QStringList{BufferFileName()});
        auto sent = OpenBuffer(path(QStringLiteral("out")));
        auto received = OpenBuffer(inbox);
        const QStringList rows = dumpBuffer(*received);
        // Both dumps are read from reopened files, so the comparison covers what was really stored
        // on disk. Each row is prefixed with its table's name, which the filters below use to
        // count rows by table.
        QCOMPARE(rows, dumpBuffer(*sent));
        QCOMPARE(rows.filter(QStringLiteral("Split: ")).size(), 1);
        QCOMPARE(rows.filter(QStringLiteral("NOpM: ")).size(), 6);
        QCOMPARE(
            received->scalar(QStringLiteral("SELECT \"SUM_Value\" FROM \"Dolg\" WHERE \"Id_Dolg\" = 100"))
                .toDouble(),
            0.0);
    }

    void savingWithoutABufferIsRefused()
    {
        QDir().mkpath(path(QStringLiteral("empty")));
        QVERIFY_THROWS_EXCEPTION(
            ExchangeError, SaveExchangeFile(path(QStringLiteral("empty")), path(QStringLiteral("x.chng"))));
        // The refusal must come without leaving an archive at the target path.
        QVERIFY(!QFile::exists(path(QStringLiteral("x.chng"))));
    }

    // Each name is matched by a branch in the test. A name without a branch falls to the last
    // else, which writes plain junk; "notzip" relies on that, so a new kind needs its own branch
    // or it only repeats that case.
    void hostileExchangeFilesAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind :
             {"parent", "absolute", "subfolder", "link", "extra", "notsqlite", "empty", "missingtable",
              "missingfield", "newerfield", "foreigntable", "trigger", "truncated", "notzip"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void hostileExchangeFilesAreRefused()
    {
        QFETCH(QString, kind);
        // Besides returning the bytes, this call leaves "out" and "good.chng" in place, which the
        // altered, truncated and loading steps below need.
        const QByteArray good = makeGoodExchangeFile();
        const QString name = BufferFileName();

        // A buffer whose layout was changed after it was made.
        auto altered = [&](const QString &sql) {
            const QString folder = path(QStringLiteral("altered"));
            QDir().mkpath(folder);
            // QFile::copy() does not overwrite, so an earlier copy has to go first.
            QFile::remove(QDir(folder).filePath(name));
            QFile::copy(QDir(path(QStringLiteral("out"))).filePath(name), QDir(folder).filePath(name));
            {
                // The inner block closes the database before the file is read back, so that the
                // changed layout is in the bytes. Creation is off because the copy must already be
                // there.
                db::OpenOptions options;
                options.create = false;
                auto d = db::Database::openFile(QDir(folder).filePath(name), bufferCatalogue(), options);
                d->exec(sql);
            }
            QFile file(QDir(folder).filePath(name));
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        };

        const QString hostile = path(QStringLiteral("hostile.chng"));
        // Each case spoils one thing. The first three pack the good bytes under a path that is not
        // the plain file name, so only the name can be the cause of refusal; the later ones keep
        // the name right and change the contents, the layout or the archive itself.
        if (kind == QLatin1String("parent"))
            writeRawZip(hostile, {{QStringLiteral("../") + name, good}});
        else if (kind == QLatin1String("absolute"))
            writeRawZip(hostile, {{QStringLiteral("/tmp/") + name, good}});
        else if (kind == QLatin1String("subfolder"))
            writeRawZip(hostile, {{QStringLiteral("sub/") + name, good}});
        else if (kind == QLatin1String("link"))
            writeRawZip(hostile, {{name, QByteArrayLiteral("/etc/passwd"), true}});
        else if (kind == QLatin1String("extra"))
            writeRawZip(hostile, {{name, good}, {QStringLiteral("readme.txt"), QByteArrayLiteral("hi")}});
        else if (kind == QLatin1String("notsqlite"))
            writeRawZip(hostile, {{name, QByteArray(4096, 'x')}});
        else if (kind == QLatin1String("empty"))
            writeRawZip(hostile, {{name, QByteArray()}});
        else if (kind == QLatin1String("missingtable"))
            writeRawZip(hostile, {{name, altered(QStringLiteral("DROP TABLE \"Dolg\""))}});
        else if (kind == QLatin1String("missingfield"))
            writeRawZip(hostile,
                        {{name, altered(QStringLiteral("ALTER TABLE \"Split\" DROP COLUMN \"Tag3\""))}});
        else if (kind == QLatin1String("newerfield"))
            writeRawZip(
                hostile,
                {{name, altered(QStringLiteral("ALTER TABLE \"NOpM\" ADD COLUMN \"Extra\" INTEGER"))}});
        else if (kind == QLatin1String("foreigntable"))
            writeRawZip(hostile, {{name, altered(QStringLiteral("CREATE TABLE \"Secrets\" (x)"))}});
        else if (kind == QLatin1String("trigger"))
            writeRawZip(hostile, {{name, altered(QStringLiteral("CREATE TRIGGER t AFTER INSERT ON \"Split\" "
                                                                "BEGIN DELETE FROM \"Money\"; END"))}});
        else if (kind == QLatin1String("truncated")) {
            QFile whole(path(QStringLiteral("good.chng")));
            whole.open(QIODevice::ReadOnly);
            QFile cut(hostile);
            cut.open(QIODevice::WriteOnly);
            // A ZIP archive keeps its directory of entries at the end, so the first half of the
            // file lacks it.
            cut.write(whole.readAll().left(int(whole.size() / 2)));
        } else {
            QFile junk(hostile);
            junk.open(QIODevice::WriteOnly);
            junk.write(QByteArray(1000, 'z'));
        }

        // InBox holds a buffer received before; a refusal leaves it exactly so.
        const QString inbox = path(QStringLiteral("in"));
        QDir().mkpath(inbox);
        LoadExchangeFile(path(QStringLiteral("good.chng")), inbox);
        const QStringList before = folderSnapshot(inbox);
        // Counted after the good load and just before the refused one, so that only descriptors
        // left open by the refusal can change the number.
        const qsizetype openFiles = openFileCount();
        QVERIFY_THROWS_EXCEPTION(ExchangeError, LoadExchangeFile(hostile, inbox));
        QCOMPARE(folderSnapshot(inbox), before);
        // For "parent", "../" seen from "in" leads to the temporary folder itself, which is
        // exactly this path.
        QVERIFY(!QFile::exists(path(name)));  // nothing beside InBox either
        QCOMPARE(openFileCount(), openFiles); // the refused file was closed
    }

    // A book's data file has the same name as a buffer file and is a real database, so neither the
    // entry name nor the format tells the two apart. The refusal must come from the contents and
    // say what the file is.
    void aBackupIsNotTakenForAnExchangeFile()
    {
        const QString book = path(QStringLiteral("book"));
        fixtures::makeDataFolder(book);
        QFile file(QDir(book).filePath(BufferFileName()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        writeRawZip(path(QStringLiteral("backup.ldg")), {{BufferFileName(), file.readAll()}});
        const QString inbox = path(QStringLiteral("in"));
        QDir().mkpath(inbox);
        try {
            LoadExchangeFile(path(QStringLiteral("backup.ldg")), inbox);
            QFAIL("a backup was taken for an exchange file");
        } catch (const ExchangeError &error) {
            // The text is checked as well as the type, because the same exception type also
            // reports other refusals.
            QVERIFY2(error.message().contains(QStringLiteral("резервная копия данных")),
                     qPrintable(error.message()));
        }
        QVERIFY(QDir(inbox).isEmpty());
    }

    void rowRule_data()
    {
        // An invalid QVariant stands for an empty field. The first four columns go in, and the
        // last four say what must come out.
        QTest::addColumn<QVariant>("valuta");
        QTest::addColumn<QVariant>("curs");
        QTest::addColumn<QVariant>("in");
        QTest::addColumn<QVariant>("out");
        QTest::addColumn<int>("valutaAfter");
        QTest::addColumn<double>("cursAfter");
        QTest::addColumn<bool>("inEmpty");
        QTest::addColumn<bool>("outEmpty");
        // The rows cover each way to the result: currency 1 turns rate 75.5 into 1; an empty or
        // negative currency becomes 1 at rate 1; currency 2 keeps 90; currency 3 at rate 0 stays 3
        // but gets rate 1. An amount of 0 or none comes out empty.
        QTest::newRow("base keeps rate 1")
            << QVariant(1) << QVariant(75.5) << QVariant(10.0) << QVariant() << 1 << 1.0 << false << true;
        QTest::newRow("no currency") << QVariant() << QVariant(3.0) << QVariant(0.0) << QVariant(4.0) << 1
                                     << 1.0 << true << false;
        QTest::newRow("foreign keeps rate")
            << QVariant(2) << QVariant(90.0) << QVariant(1.0) << QVariant(0.0) << 2 << 90.0 << false << true;
        QTest::newRow("foreign at rate 0")
            << QVariant(3) << QVariant(0.0) << QVariant() << QVariant(2.0) << 3 << 1.0 << true << false;
        QTest::newRow("negative currency")
            << QVariant(-4) << QVariant(-2.0) << QVariant(1.0) << QVariant(1.0) << 1 << 1.0 << false << false;
    }
    void rowRule()
    {
        QFETCH(QVariant, valuta);
        QFETCH(QVariant, curs);
        QFETCH(QVariant, in);
        QFETCH(QVariant, out);
        const BufferRowAmounts row = NormalizeBufferRow({valuta, curs, in, out});
        QTEST(row.valuta.toInt(), "valutaAfter");
        QTEST(row.curs.toDouble(), "cursAfter");
        // The test is negated because the columns say "empty", which here means an invalid value
        // rather than 0.
        QTEST(!row.in.isValid(), "inEmpty");
        QTEST(!row.out.isValid(), "outEmpty");
    }

    void displayValues()
    {
        // Income 100 USD at 90.126 shown in a currency at rate 45: 9012.60 base, 200.28 shown.
        BufferRowDisplay d = ComputeBufferRowDisplay(100, 0, 90.126, 0, true, QDate(2026, 12, 13), 45, 2);
        QCOMPARE(d.imageType, 1);
        QCOMPARE(d.typeText, QStringLiteral("ДОХОД"));
        QCOMPARE(d.inBase, 9012.6);
        QCOMPARE(d.inDisplay, 200.28);
        QCOMPARE(d.balanceDisplay, 200.28);
        // The last argument divides the base amount for the project: 9012.6 / 2 = 4506.3.
        QCOMPARE(d.balanceProject, 4506.3);
        QCOMPARE(d.completeImage, 16);
        QCOMPARE(d.year, QStringLiteral("2026"));
        QCOMPARE(d.dayOfWeek, QStringLiteral("воскресенье"));
        // A transfer's expense at a rate of display 0 (falls back to 1).
        d = ComputeBufferRowDisplay(0, 12.345, 1, 11, false, QDate(2026, 12, 14), 0, 0);
        QCOMPARE(d.imageType, 3);
        QCOMPARE(d.typeText, QStringLiteral("РАСХОД"));
        QCOMPARE(d.outDisplay, 12.35);
        QCOMPARE(d.balanceDisplay, -12.35);
        QCOMPARE(d.inOutAbs, 12.345);
        QCOMPARE(d.dayOfWeek, QStringLiteral("понедельник"));
        // An invalid date must give a placeholder instead of a day name.
        QCOMPARE(ComputeBufferRowDisplay(0, 0, 1, 0, false, QDate(), 1, 1).dayOfWeek, QStringLiteral("???"));
    }

    void proposedNameHasOneSuffix()
    {
        QCOMPARE(ProposedExchangeFileName(QDate(2026, 12, 13)),
                 QStringLiteral("Обмен от 13 декабря 2026г.chng"));
        // The suffix is recognised whatever its case and is then left as typed. A different suffix
        // is kept and the exchange one is added after it, so "a.ldg" becomes "a.ldg.chng".
        QCOMPARE(WithExchangeSuffix(QStringLiteral("/x/обмен")), QStringLiteral("/x/обмен.chng"));
        QCOMPARE(WithExchangeSuffix(QStringLiteral("/x/a.CHNG")), QStringLiteral("/x/a.CHNG"));
        QCOMPARE(WithExchangeSuffix(QStringLiteral("/x/a.ldg")), QStringLiteral("/x/a.ldg.chng"));
    }
};

LEDGORA_TEST(TestBufRules)
#include "tst_bufrules.moc"
