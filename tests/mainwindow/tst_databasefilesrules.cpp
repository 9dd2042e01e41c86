/*
 * Runs the backup, restore, archive naming, pruning and recent-folder functions of dbfiles against
 * real folders and zip files. Backup and restore cases build a data folder with the fixture, write
 * an archive with writeBackup or by hand with buildZip, drive a RestoreJob through prepare and
 * then commit, and compare rows or folder bytes with what was there before. Test functions share
 * m_dir, which init replaces, and one case temporarily swaps the static RestoreJob::hardLink. The
 * binary also serves as its own child process: when an environment variable is set, a static
 * initializer restores in a loop before main, so that the parent can kill it part-way.
 */
#include "DataFolderFixture.h"
#include "Database.h"
#include "DatabaseFilesRules.h"
#include "SchemaCatalogue.h"
#include "TestRegistry.h"
#include "ZipArchive.h"

#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

using dbfiles::FilesError;

namespace {

// Used both for the file in a data folder and for the member inside an archive, so one constant
// ties the two sides of the comparisons together.
const QString DbName = QStringLiteral("ledgora.sqlite");

// The child of the interrupted-restore case: restores two archives in turn
// into one folder until it is killed. It runs before the test's own main.
const int restoreChild = [] {
    // Set by killedRestoreLeavesAWholeDatabase for the process it starts. In an ordinary run it is
    // empty, the initializer returns 0 and the tests go on.
    const QByteArray childRun = qgetenv("LEDGORA_RESTORE_CHILD");
    if (childRun.isEmpty())
        return 0;
    // Three parts in fixed order: first archive, second archive, target folder. The paths must not
    // contain '|' themselves.
    const QStringList parts = QString::fromLocal8Bit(childRun).split(QLatin1Char('|'));
    // There is no way out but a kill. round % 2 alternates the archives: rounds 0, 2, 4 restore
    // the first, rounds 1, 3, 5 the second.
    for (int round = 0;; ++round) {
        dbfiles::RestoreJob job(parts.at(round % 2), parts.at(2), datastore::dataFolderCatalogue());
        job.prepare();
        job.commit();
        // Reported after the first commit, so from this moment the target holds the rows of one of
        // the two archives and no longer the fixture's database. The flush is needed because
        // stdout is a pipe here and would otherwise hold the line back in its buffer.
        if (round == 0) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
}();

// One entry for buildZip. With symlink set, data is the path the link points to instead of file
// content.
struct Member {
    QString name;
    QByteArray data;
    bool symlink = false;
};

// A file that cannot be opened gives an empty array, the same as an empty file, so compare the
// result with non-empty bytes when existence matters.
QByteArray readFileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces an existing file. A failed check here marks the test as failed but returns from this
// helper alone; the calling test runs on.
void writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Built with libzip directly: our own writer refuses to make these members.
void buildZip(const QString &path, const QList<Member> &members)
{
    int code = 0;
    // ZIP_TRUNCATE drops the contents of an archive already at this path, so the result holds just
    // the given members.
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    QVERIFY(za);
    for (const Member &m : members) {
        // The last argument 0 leaves the buffer with the caller: libzip neither copies nor frees
        // it. The bytes are read in zip_close, so members must outlive that call, and as the
        // caller's argument it does.
        zip_source_t *source = zip_source_buffer(za, m.data.constData(), zip_uint64_t(m.data.size()), 0);
        const zip_int64_t index = zip_file_add(za, m.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        QVERIFY(index >= 0);
        // Stored without compression, so the member's bytes stand in the archive unchanged.
        zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_STORE, 0);
        // On Unix the file mode lives in the upper 16 bits of the external attributes, hence the
        // shift. The S_IFLNK type is what turns the member into a link.
        if (m.symlink)
            zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             (S_IFLNK | 0777u) << 16);
    }
    // Nothing reaches the disk before this call; a problem with a source or with the target path
    // can still show up here.
    QCOMPARE(zip_close(za), 0);
}

// Every entry under root, hidden ones too, with its bytes.
QMap<QString, QByteArray> folderBytes(const QString &root)
{
    // Keyed by relative path and sorted, so two snapshots of one folder can be compared with a
    // single ==.
    QMap<QString, QByteArray> result;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Folders get a fixed marker instead of bytes, so a stray folder changes the result even
        // when it is empty.
        result.insert(QDir(root).relativeFilePath(path),
                      it.fileInfo().isDir() ? QByteArray("<dir>") : readFileBytes(path));
    }
    return result;
}

// Opens the database anew for the count, so the answer comes from the file now in the folder, not
// through a connection made before a restore.
int operationCount(const QString &folder)
{
    const auto database = fixtures::openDataFolder(folder);
    return database->scalar(QStringLiteral("SELECT count(*) FROM \"NOpM\"")).toInt();
}

// Adds rows whose amounts rise by one: count 250 with amount 1.5 gives 1.5 up to 250.5. Distinct
// amounts let a comparison notice a row that is lost or swapped. One transaction covers the whole
// batch.
void addOperations(db::Database &database, int count, double amount)
{
    db::Transaction transaction(database);
    for (int i = 0; i < count; ++i)
        database.exec(
            QStringLiteral("INSERT INTO \"NOpM\" (\"ID_NOP\", \"OUT\", \"Valuta\", \"Schet\", \"DATE_M\") "
                           "VALUES (2, ?, 1, 1, '2026-01-05 10:00:00')"),
            {amount + i});
    transaction.commit();
}

// Lists visible plain files, sorted. Hidden files and folders are left out, so a leftover staging
// folder has to be looked for separately.
QStringList names(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

// QtTest calls the private slots as tests. A slot ending in _data fills a table, and the slot of
// the same name without the ending runs once for each row of it.
class TestDatabaseFilesRules : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Gives a path inside the current temporary folder; nothing is created there.
    QString path(const QString &name) const { return m_dir->filePath(name); }

    // A data folder with `rows` operations and its backup archive.
    QString archiveOf(const QString &name, int rows)
    {
        const QString folder = path(name);
        fixtures::makeDataFolder(folder);
        {
            // The inner block drops the connection before the archive path goes back to the test.
            const auto database = fixtures::openDataFolder(folder);
            addOperations(*database, rows, 10);
            dbfiles::writeBackup(*database, path(name + QStringLiteral(".ldg")));
        }
        return path(name + QStringLiteral(".ldg"));
    }

private Q_SLOTS:
    // QtTest calls this before each test function and again for each data row. Assigning the new
    // folder destroys the previous QTemporaryDir and its contents, which is why names such as
    // "source" and "target" can be reused freely.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void archiveNames()
    {
        // The date is written year first with month and day padded to two digits, so sorting such
        // names as text also sorts them by date.
        QCOMPARE(dbfiles::manualArchiveName(QStringLiteral("архив от "), QDate(2026, 5, 1)),
                 QStringLiteral("архив от 2026-05-01.ldg"));
        QCOMPARE(dbfiles::automaticArchivePath(QStringLiteral("/b"), QStringLiteral("Семья"),
                                               QStringLiteral(" от "), QDate(2026, 12, 4)),
                 QStringLiteral("/b/Семья от 2026-12-04.ldg"));
    }

    void automaticPattern_data()
    {
        // A match needs the whole name to fit: prefix, separator, a real date, then the extension
        // in either case.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("matches");
        QTest::newRow("automatic") << "Семья от 2026-01-31.ldg"
                                   << "Семья" << true;
        QTest::newRow("upper-case extension") << "Семья от 2026-01-31.LDG"
                                              << "Семья" << true;
        QTest::newRow("manual") << "архив от 2026-01-31.ldg"
                                << "Семья" << false;
        // The beginning fits, but text follows the date. A user who renames an archive this way
        // takes it out of the reach of pruning.
        QTest::newRow("renamed by the user") << "Семья от 2026-01-31 перед ремонтом.ldg"
                                             << "Семья" << false;
        QTest::newRow("no date") << "Семья от .ldg"
                                 << "Семья" << false;
        // Has the right digits in the right places, yet February has no 30th: the date must be
        // checked as a date, not just by its shape.
        QTest::newRow("impossible date") << "Семья от 2026-02-30.ldg"
                                         << "Семья" << false;
        QTest::newRow("another prefix") << "Работа от 2026-01-31.ldg"
                                        << "Семья" << false;
        // Joined literally, an empty prefix, the separator and the date would give exactly this
        // name, so the refusal has to be a rule of its own.
        QTest::newRow("empty prefix never matches") << " от 2026-01-31.ldg"
                                                    << "" << false;
    }
    void automaticPattern()
    {
        QFETCH(QString, name);
        QFETCH(QString, prefix);
        QFETCH(bool, matches);
        QCOMPARE(dbfiles::isAutomaticArchiveName(name, prefix, QStringLiteral(" от ")), matches);
    }

    // Old automatic archives are created oldest first; the user's own files
    // lie beside them. After the new archive is written, `keep` stay.
    void retention_data()
    {
        // old counts the automatic archives present beforehand; remaining counts those left
        // afterwards and includes the new one.
        QTest::addColumn<int>("p6");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("old");
        QTest::addColumn<int>("remaining");
        // 9 old + the new one; 7 kept before it plus the new one.
        QTest::newRow("P6 0 keeps the default 7 and the new one") << 0 << "Семья" << 9 << 8;
        // Three are kept besides the new one: of 5 + 1 archives 4 stay and the two oldest go.
        QTest::newRow("P6 3") << 3 << "Семья" << 5 << 4;
        // 2 + 1 archives lie below the limit of 4, so nothing is deleted.
        QTest::newRow("fewer than kept") << 3 << "Семья" << 2 << 3;
        // The limit would be 1 + 1 = 2, but all 4 + 1 files stay, as no name counts as automatic
        // without a prefix.
        QTest::newRow("empty prefix prunes nothing") << 1 << "" << 4 << 5;
    }
    void retention()
    {
        QFETCH(int, p6);
        QFETCH(QString, prefix);
        QFETCH(int, old);
        QFETCH(int, remaining);
        const QString folder = path(QStringLiteral("AutoSave"));
        QDir().mkpath(folder);
        const QString separator = QStringLiteral(" от ");
        QStringList olds;
        // Consecutive days from 1 January 2026, so the index in olds is also the order of age.
        for (int i = 0; i < old; ++i) {
            const QString file =
                dbfiles::automaticArchivePath(folder, prefix, separator, QDate(2026, 1, 1 + i));
            writeFileBytes(file, "old");
            olds << QFileInfo(file).fileName();
        }
        // Near misses: another prefix, an unrelated name, and the right prefix with text after the
        // date. The two dated ones are from 2020, older than the rest, so a looser match would
        // delete them first.
        const QStringList users{QStringLiteral("архив от 2020-01-01.ldg"), QStringLiteral("notes.txt"),
                                QStringLiteral("Семья от 2020-01-01 копия.ldg")};
        for (const QString &name : users)
            writeFileBytes(QDir(folder).filePath(name), "user's");
        const QString fresh = dbfiles::automaticArchivePath(folder, prefix, separator, QDate(2026, 12, 31));
        writeFileBytes(fresh, "new");

        // archivesToKeep gives the number of older archives to hold on to, and the one just
        // written comes on top. A setting of 0 means 7 and leads to 8.
        const int keep = dbfiles::archivesToKeep(p6) + 1;
        dbfiles::pruneAutomaticArchives(folder, prefix, separator, keep);

        const QStringList left = names(folder);
        for (const QString &name : users)
            QVERIFY2(left.contains(name), qPrintable(name));
        QVERIFY(left.contains(QFileInfo(fresh).fileName()));
        int automatic = 0;
        for (const QString &name : left)
            automatic += olds.contains(name) || name == QFileInfo(fresh).fileName();
        // For the check below, take old = 5 and remaining = 4: the bound is 5 - (4 - 1) = 2, so
        // indices 0 and 1 must be gone and 2, 3 and 4 must still be there.
        QCOMPARE(automatic, remaining);
        // The ones that went are the oldest.
        for (int i = 0; i < old; ++i)
            QCOMPARE(left.contains(olds.at(i)), i >= old - (remaining - 1));
    }

    void backupWhileOpenRestoresIdenticalRows()
    {
        const QString source = path(QStringLiteral("source"));
        fixtures::makeDataFolder(source);
        // This connection stays open during the backup and is used again afterwards to read the
        // expected rows.
        const auto open = fixtures::openDataFolder(source);
        addOperations(*open, 250, 1.5);
        const QString archive = path(QStringLiteral("b.ldg"));
        dbfiles::writeBackup(*open, archive);
        // The archive holds exactly the database, under its bare name.
        QCOMPARE(archive::listZip(archive).size(), 1);
        QCOMPARE(archive::listZip(archive).first().name, DbName);

        const QString target = path(QStringLiteral("target"));
        fixtures::makeDataFolder(target);
        // A file unrelated to the database, to show that a restore replaces the database and
        // leaves its neighbours in place.
        writeFileBytes(QDir(target).filePath(QStringLiteral("mine.txt")), "kept");
        dbfiles::RestoreJob job(archive, target, datastore::dataFolderCatalogue());
        job.prepare();
        job.commit();

        // Folds the table into one string of id:amount pairs. The inner query sorts by id first,
        // so both databases are joined in the same order and a single comparison covers all 250
        // rows.
        const QString rows = QStringLiteral("SELECT group_concat(\"ID_NOP_M\" || ':' || \"OUT\", ',') FROM "
                                            "(SELECT * FROM \"NOpM\" ORDER BY \"ID_NOP_M\")");
        QCOMPARE(fixtures::openDataFolder(target)->scalar(rows).toString(), open->scalar(rows).toString());
        QCOMPARE(readFileBytes(QDir(target).filePath(QStringLiteral("mine.txt"))), QByteArray("kept"));
        QCOMPARE(names(target), (QStringList{DbName, QStringLiteral("mine.txt")}));
        // names() lists no folders, so the check above would miss this one.
        QVERIFY(!QFileInfo::exists(QDir(target).filePath(dbfiles::RestoreJob::stagingFolderName())));
    }

    // A backup killed half-way leaves a whole copy of the book under the
    // program's own hidden names; the next backup into that folder removes
    // exactly those, and nothing of the user's nor anything behind a link.
    void killedBackupLeftoversGoAtTheNextBackup()
    {
        const QString source = path(QStringLiteral("source"));
        fixtures::makeDataFolder(source);
        const auto open = fixtures::openDataFolder(source);
        const QString backups = path(QStringLiteral("backups"));
        const QString elsewhere = path(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(backups) && QDir().mkpath(elsewhere));
        const QDir b(backups);
        // The snapshot folder's name ends in six random-looking characters. It is given a file
        // inside, so removing it takes a recursive delete.
        QVERIFY(b.mkpath(QStringLiteral(".ledgora-backup-Ab12Cd")));
        writeFileBytes(b.filePath(QStringLiteral(".ledgora-backup-Ab12Cd/ledgora.sqlite.part")), "book copy");
        // A part file is a dot, the archive's name with its extension, then .part and a digit; the
        // next one has a further random suffix after that.
        writeFileBytes(b.filePath(QStringLiteral(".архив от 2026-12-01.ldg.part0")), "half an archive");
        writeFileBytes(b.filePath(QStringLiteral(".Autosave от 2026-12-02.ldg.part1.Xy34Zw")),
                       "packer's own");
        const QStringList leftovers{QStringLiteral(".ledgora-backup-Ab12Cd"),
                                    QStringLiteral(".архив от 2026-12-01.ldg.part0"),
                                    QStringLiteral(".Autosave от 2026-12-02.ldg.part1.Xy34Zw")};
        // Not ours by name, or ours only behind a link: they stay.
        writeFileBytes(b.filePath(QStringLiteral(".ledgora-backup-short")), "user's");
        writeFileBytes(b.filePath(QStringLiteral("архив от 2026-12-01.ldg")), "a real archive");
        // Hidden and ending in .part0, but the name before that has no .ldg extension.
        writeFileBytes(b.filePath(QStringLiteral(".notes.txt.part0")), "user's");
        writeFileBytes(QDir(elsewhere).filePath(QStringLiteral("keep.txt")), "kept");
        // The link's own name fits the snapshot pattern exactly. Following it during removal would
        // empty the elsewhere folder, so both the link and keep.txt are checked below.
        QVERIFY(QFile::link(elsewhere, b.filePath(QStringLiteral(".ledgora-backup-Zz99Zz"))));
        const QStringList kept{QStringLiteral(".ledgora-backup-short"),
                               QStringLiteral("архив от 2026-12-01.ldg"), QStringLiteral(".notes.txt.part0"),
                               QStringLiteral(".ledgora-backup-Zz99Zz")};

        // The clean-up is a side effect of writing into the folder; no separate call is made for
        // it.
        dbfiles::writeBackup(*open, b.filePath(QStringLiteral("new.ldg")));
        for (const QString &name : leftovers)
            QVERIFY2(!QFileInfo::exists(b.filePath(name)), qPrintable(name));
        // exists() follows links, so for the linked name this also proves that its target folder
        // is still there.
        for (const QString &name : kept)
            QVERIFY2(QFileInfo(b.filePath(name)).exists(), qPrintable(name));
        QCOMPARE(readFileBytes(QDir(elsewhere).filePath(QStringLiteral("keep.txt"))), QByteArray("kept"));
        QCOMPARE(archive::listZip(b.filePath(QStringLiteral("new.ldg"))).size(), 1);
    }

    // "Отмена" while the backup checks, packs or reads back its archive, and
    // while a restore unpacks or checks one: no archive, no temporary file
    // and no snapshot is left, an older archive of the name and the book
    // stay as they were. Progress shares: the backup's check ends at 0.15,
    // its packing reports at most 0.15 + 0.85 * 0.99 * 0.9 = 0.907 and its
    // read-back starts at 0.15 + 0.85 * 0.9 = 0.915; the restore unpacks up
    // to 0.95 and checks after that.
    void cancelLeavesNothingHalfWritten_data()
    {
        // Each value is the progress fraction at which the cancel callback starts to answer yes.
        QTest::addColumn<double>("backupAt");
        QTest::addColumn<double>("restoreAt");
        // reached starts at 0, so 0.0 cancels at the first poll, before any progress is reported.
        QTest::newRow("checking the snapshot, unpacking") << 0.0 << 0.0;
        QTest::newRow("packing, unpacking") << 0.5 << 0.5;
        // 0.91 lies between the last packing report, 0.907, and the start of the read-back, 0.915,
        // so packing cannot trigger it. 0.949 is just under the 0.95 where unpacking ends.
        QTest::newRow("reading back, checking the unpacked file") << 0.91 << 0.949;
    }
    void cancelLeavesNothingHalfWritten()
    {
        QFETCH(double, backupAt);
        QFETCH(double, restoreAt);
        // Captured by reference in the cancel callback, so the same callback serves the backup and
        // then the restore with a different threshold.
        double at = backupAt;
        const QString archive = archiveOf(QStringLiteral("earlier"), 30);
        const QString source = path(QStringLiteral("source"));
        fixtures::makeDataFolder(source);
        const auto open = fixtures::openDataFolder(source);
        addOperations(*open, 3000, 2.5);
        const QString rows = QStringLiteral("SELECT group_concat(\"ID_NOP_M\" || ':' || \"OUT\", ',') FROM "
                                            "(SELECT * FROM \"NOpM\" ORDER BY \"ID_NOP_M\")");
        const QString bookBefore = open->scalar(rows).toString();
        const QString backups = path(QStringLiteral("backups"));
        QVERIFY(QDir().mkpath(backups));
        // Lies at the very path the backup will write to, so a cancelled run that had already
        // replaced it would be noticed.
        writeFileBytes(QDir(backups).filePath(QStringLiteral("b.ldg")), "an older archive");
        const QMap<QString, QByteArray> backupsBefore = folderBytes(backups);
        // Bytes as well as rows are recorded: rows show that the book still reads the same, bytes
        // also reveal extra files and changes that no query would show.
        const QMap<QString, QByteArray> sourceBefore = folderBytes(source);

        double reached = 0;
        const auto progress = [&reached](double fraction) { reached = fraction; };
        const auto cancelled = [&reached, &at] { return reached >= at; };
        {
            // The job is destroyed at the end of this block, before the folders are compared, so
            // clean-up done by its destructor is included in the result.
            dbfiles::BackupJob job(*open, QDir(backups).filePath(QStringLiteral("b.ldg")));
            // copyStep returns true when the copy is complete. It takes no callbacks, so
            // cancellation is tested in finish alone.
            while (!job.copyStep()) {
            }
            QVERIFY_THROWS_EXCEPTION(dbfiles::Cancelled, job.finish(progress, cancelled));
        }
        QCOMPARE(folderBytes(backups), backupsBefore);
        QCOMPARE(folderBytes(source), sourceBefore);
        QCOMPARE(open->scalar(rows).toString(), bookBefore);

        // The book restored from the earlier archive, cancelled half-way.
        reached = 0;
        // reached was reset first because the value left by the backup could cancel the restore at
        // its first poll, whatever the threshold.
        at = restoreAt;
        dbfiles::RestoreJob restore(archive, source, datastore::dataFolderCatalogue());
        // Unlike the backup job above, this one is still alive during the comparisons, so prepare
        // itself must have removed its files by the time the exception arrives.
        QVERIFY_THROWS_EXCEPTION(dbfiles::Cancelled, restore.prepare(progress, cancelled));
        QCOMPARE(folderBytes(source), sourceBefore);
        QCOMPARE(open->scalar(rows).toString(), bookBefore);
    }

    void backupIntoAFolderThatCannotExist()
    {
        const QString source = path(QStringLiteral("source"));
        fixtures::makeDataFolder(source);
        // A plain file where a parent folder is needed makes creating the path fail whatever the
        // permissions are, even for root.
        writeFileBytes(path(QStringLiteral("plain-file")), "x");
        const auto open = fixtures::openDataFolder(source);
        const QString archive = path(QStringLiteral("plain-file/sub/b.ldg"));
        QVERIFY_THROWS_EXCEPTION(FilesError, dbfiles::writeBackup(*open, archive));
        QVERIFY(!QFileInfo::exists(archive));
    }

    void hostileArchivesLeaveTheFolderAsItWas_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("words"); // a piece of the message
        QTest::newRow("parent path") << "parent"
                                     << "за пределы папки";
        QTest::newRow("absolute name") << "absolute"
                                       << "абсолютный путь";
        QTest::newRow("link") << "link"
                              << "символическая ссылка";
        QTest::newRow("names differing in case") << "case"
                                                 << "повторяется";
        QTest::newRow("truncated") << "truncated"
                                   << "";
        QTest::newRow("claims gigabytes") << "huge"
                                          << "";
        QTest::newRow("no database") << "nodb"
                                     << "нет базы данных";
        QTest::newRow("old table files") << "old"
                                         << "старой версией";
        QTest::newRow("newer layout") << "newer"
                                      << "более новой версией";
        QTest::newRow("damaged database") << "damaged"
                                          << "";
        QTest::newRow("not a zip") << "garbage"
                                   << "";
    }
    void hostileArchivesLeaveTheFolderAsItWas()
    {
        QFETCH(QString, kind);
        QFETCH(QString, words);
        const QString good = archiveOf(QStringLiteral("good"), 3);
        // Takes the bytes of a sound database out of a good archive, so that in cases built from
        // them the packaging or the deliberate damage is what is wrong. The scratch folder goes
        // away when the lambda returns; the bytes stay.
        const QByteArray database = [&] {
            QTemporaryDir scratch;
            archive::ExtractOptions options;
            options.expectedNames = {DbName};
            archive::extractZip(good, scratch.path(), options);
            return readFileBytes(scratch.filePath(DbName));
        }();
        const QString hostile = path(QStringLiteral("hostile.ldg"));
        if (kind == QLatin1String("parent")) {
            buildZip(hostile, {{QStringLiteral("../") + DbName, database}});
        } else if (kind == QLatin1String("absolute")) {
            buildZip(hostile, {{QStringLiteral("/tmp/") + DbName, database}});
        } else if (kind == QLatin1String("link")) {
            // The name is the expected one, so the refusal has to come from the member's type. A
            // link that was unpacked would make the database name point outside the folder.
            buildZip(hostile, {{DbName, "/etc/passwd", true}});
        } else if (kind == QLatin1String("case")) {
            // On a file system that ignores case, both members would land in the same file and the
            // second would overwrite the first.
            buildZip(hostile, {{DbName, database}, {DbName.toUpper(), database}});
        } else if (kind == QLatin1String("truncated")) {
            const QByteArray whole = readFileBytes(good);
            // A zip keeps its central directory at the end, so the first half of the file has lost
            // it.
            writeFileBytes(hostile, whole.left(whole.size() / 2));
        } else if (kind == QLatin1String("huge")) {
            buildZip(hostile, {{DbName, database}});
            // Both headers claim 3.75 GB for the member.
            QByteArray bytes = readFileBytes(hostile);
            // The two signatures mark the local header before the data and the entry in the
            // central directory. Both are changed so that they agree with each other and the false
            // size cannot be found by comparing them.
            for (const char *signature : {"PK\x03\x04", "PK\x01\x02"}) {
                const qsizetype at = bytes.indexOf(QByteArray(signature, 4));
                QVERIFY(at >= 0);
                // The uncompressed size sits 22 bytes into a local header and 24 into a central
                // one. It is little-endian, so 00 00 00 F0 reads as 0xF0000000, which is 3.75 *
                // 2^30 bytes.
                const qsizetype field = at + (signature[2] == '\x03' ? 22 : 24);
                bytes[field] = 0;
                bytes[field + 1] = 0;
                bytes[field + 2] = 0;
                bytes[field + 3] = char(0xF0);
            }
            writeFileBytes(hostile, bytes);
        } else if (kind == QLatin1String("nodb")) {
            buildZip(hostile, {{QStringLiteral("notes.txt"), "hello"}});
        } else if (kind == QLatin1String("old")) {
            // Neither member is the database, but the table files must lead to the message about
            // an old version instead of the one about a missing database.
            buildZip(hostile, {{QStringLiteral("Family.DB"), "x"}, {QStringLiteral("NOpM.DB"), "y"}});
        } else if (kind == QLatin1String("newer")) {
            const QString folder = path(QStringLiteral("newer"));
            fixtures::makeDataFolder(folder);
            {
                const auto newer = fixtures::openDataFolder(folder);
                // The database is sound in itself; a column that the catalogue does not know is
                // what marks it as newer.
                newer->exec(QStringLiteral("ALTER TABLE \"NOpM\" ADD COLUMN \"FromTheFuture\" TEXT"));
            }
            // Read after the block above has dropped its connection to the file.
            buildZip(hostile, {{DbName, readFileBytes(QDir(folder).filePath(DbName))}});
        } else if (kind == QLatin1String("damaged")) {
            QByteArray broken = database;
            // The first 4096 bytes stay intact, so the SQLite header is still valid and the file
            // passes for a database at first sight. Beyond them every seventh byte is overwritten,
            // which takes a look at the contents to find.
            for (qsizetype i = 4096; i < broken.size(); i += 7)
                broken[i] = char(0x5a);
            buildZip(hostile, {{DbName, broken}});
        } else {
            writeFileBytes(hostile, "this is not an archive");
        }

        const QString target = path(QStringLiteral("target"));
        fixtures::makeDataFolder(target);
        writeFileBytes(QDir(target).filePath(QStringLiteral("mine.txt")), "kept");
        // Taken before the job is constructed, so anything the constructor might create counts as
        // a change too.
        const QMap<QString, QByteArray> before = folderBytes(target);
        dbfiles::RestoreJob job(hostile, target, datastore::dataFolderCatalogue());
        try {
            // Must throw. If it returns, QFAIL ends the test at once.
            job.prepare();
            QFAIL("the archive was accepted");
        } catch (const FilesError &error) {
            QVERIFY2(error.message().contains(words), qPrintable(error.message()));
        }
        // A job whose prepare failed must refuse to commit as well, or a caller that ignored the
        // first error could still replace the book.
        QVERIFY_THROWS_EXCEPTION(FilesError, job.commit());
        QCOMPARE(folderBytes(target), before);
        // "../" from the target folder leads here, outside the part that the folder comparison
        // covers.
        QVERIFY(!QFileInfo::exists(path(DbName)));
    }

    void killedRestoreLeavesAWholeDatabase()
    {
        // The row counts 40 and 900 differ, so a count alone tells which archive is in place.
        const QString first = archiveOf(QStringLiteral("first"), 40);
        const QString second = archiveOf(QStringLiteral("second"), 900);
        const QString target = path(QStringLiteral("target"));
        fixtures::makeDataFolder(target);
        // The moment of the kill is random, so several rounds are run. The target is not reset
        // between them: later children start on whatever the previous one left behind.
        for (int round = 0; round < 4; ++round) {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("LEDGORA_RESTORE_CHILD"), first + '|' + second + '|' + target);
            child.setProcessEnvironment(environment);
            // Passes the child's stderr through to this process and keeps stdout readable for the
            // "ready" line.
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(child.waitForStarted());
            // Waits for the first finished restore, at most 60 seconds. Killed before that, the
            // target could still hold the fixture's database and the row check below would fail.
            QVERIFY(child.waitForReadyRead(60000));
            // Somewhere in the middle of a later restore.
            QThread::msleep(QRandomGenerator::global()->bounded(1, 40));
            // On Unix this is SIGKILL, so the child runs no destructors or handlers and whatever
            // it had on disk stays as it was.
            child.kill();
            QVERIFY(child.waitForFinished());
            const int rows = operationCount(target);
            // Any other number would mean a mixture, a partial copy or a database that belongs to
            // neither archive.
            QVERIFY2(rows == 40 || rows == 900, qPrintable(QString::number(rows)));
            const auto database = fixtures::openDataFolder(target);
            // SQLite answers with the single word ok when it finds nothing wrong; otherwise the
            // first row describes a problem.
            QCOMPARE(database->scalar(QStringLiteral("PRAGMA integrity_check")).toString(),
                     QStringLiteral("ok"));
        }
        // The next restore clears what a killed one left.
        dbfiles::RestoreJob job(first, target, datastore::dataFolderCatalogue());
        job.prepare();
        job.commit();
        QCOMPARE(operationCount(target), 40);
        QCOMPARE(names(target), QStringList{DbName});
        QVERIFY(!QFileInfo::exists(QDir(target).filePath(dbfiles::RestoreJob::stagingFolderName())));
    }

    // A data folder on a drive without hard links (a FAT stick, some network
    // shares): the replaced book is kept as a whole copy until the new one is
    // in place, and comes back byte for byte when the new one is refused.
    void restoreOnADriveWithoutHardLinks()
    {
        const QString first = archiveOf(QStringLiteral("first"), 40);
        const QString target = path(QStringLiteral("target"));
        fixtures::makeDataFolder(target);
        {
            const auto database = fixtures::openDataFolder(target);
            // Seven rows, against 40 in the archive, so the old and the new book cannot be
            // confused.
            addOperations(*database, 7, 5);
        }
        const QString book = QDir(target).filePath(DbName);
        // Where the replaced book waits between swapIn and the decision to keep or undo the swap.
        const QString previous = QDir(target).filePath(dbfiles::RestoreJob::previousFileName());
        const QByteArray before = readFileBytes(book);
        const auto linkFile = dbfiles::RestoreJob::hardLink;
        // Stands in for link(): -1 with errno set to EPERM is how Linux reports a file system
        // without hard links. A lambda without captures converts to the plain function pointer
        // needed here.
        dbfiles::RestoreJob::hardLink = [](const char *, const char *) {
            errno = EPERM;
            return -1;
        };
        // The pointer is static and therefore shared by the jobs of later tests. The guard puts it
        // back even when a failed check returns from the middle of this function.
        const auto restoreLink = qScopeGuard([linkFile] { dbfiles::RestoreJob::hardLink = linkFile; });
        {
            dbfiles::RestoreJob job(first, target, datastore::dataFolderCatalogue());
            job.prepare();
            // swapIn and putBack are called directly instead of commit, so that the state between
            // them can be inspected: the old book under its temporary name, the new one already
            // readable in its place.
            job.swapIn();
            QCOMPARE(readFileBytes(previous), before);
            QCOMPARE(operationCount(target), 40);
            job.putBack();
            QCOMPARE(readFileBytes(book), before);
            QVERIFY(!QFileInfo::exists(previous));
        }
        // A second job runs the ordinary sequence to the end, starting from the book that was just
        // put back and still without hard links.
        dbfiles::RestoreJob job(first, target, datastore::dataFolderCatalogue());
        job.prepare();
        job.commit();
        QCOMPARE(operationCount(target), 40);
        QCOMPARE(names(target), QStringList{DbName});
    }

    void recentFolders_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("after");
        // p is the folder open until now; the test passes the same path as the third argument.
        const QString p = QStringLiteral("/data/prev"), a = QStringLiteral("/data/a"),
                      b = QStringLiteral("/data/b"), c = QStringLiteral("/data/c"),
                      d = QStringLiteral("/data/d"), e = QStringLiteral("/data/e");
        // The previous folder is entered along with the new one only when the list is empty; the
        // rows with entries show that it is not added there.
        QTest::newRow("empty: the old and the new") << QStringList{} << a << QStringList{p, a, "", ""};
        QTest::newRow("one") << QStringList{a, "", "", ""} << b << QStringList{a, b, "", ""};
        QTest::newRow("two") << QStringList{a, b, "", ""} << c << QStringList{a, b, c, ""};
        QTest::newRow("three") << QStringList{a, b, c, ""} << d << QStringList{a, b, c, d};
        // There are four places. The list moves up by one and the newcomer takes the last, so the
        // order runs from oldest to newest.
        QTest::newRow("four: the first drops out") << QStringList{a, b, c, d} << e << QStringList{b, c, d, e};
        // A known folder keeps its position and is not moved to the end.
        QTest::newRow("already there") << QStringList{a, b, c, d} << c << QStringList{a, b, c, d};
        // The next two rows spell a listed folder differently. They are recognised after the path
        // is normalised and add no second entry.
        QTest::newRow("trailing separator")
            << QStringList{a, b, "", ""} << b + '/' << QStringList{a, b, "", ""};
        QTest::newRow("dotted path") << QStringList{a, b, "", ""} << "/data/x/../a"
                                     << QStringList{a, b, "", ""};
        QTest::newRow("case counts on Linux")
            << QStringList{a, "", "", ""} << "/data/A" << QStringList{a, "/data/A", "", ""};
    }
    void recentFolders()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, folder);
        QFETCH(QStringList, after);
        QCOMPARE(dbfiles::UpdateRecentBases(before, folder, QStringLiteral("/data/prev")), after);
    }

    void recentFoldersThroughALink()
    {
        // Here the folders really exist, because a link can be recognised only by resolving it on
        // disk. The alias counts as the listed folder, and the entry keeps its real path.
        const QString real = path(QStringLiteral("real"));
        QDir().mkpath(real);
        QVERIFY(QFile::link(real, path(QStringLiteral("alias"))));
        const QStringList entries{real, QString(), QString(), QString()};
        QCOMPARE(dbfiles::UpdateRecentBases(entries, path(QStringLiteral("alias")), QString()), entries);
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the moc output has to be included in this same
// file, after the class, for its slots to be found.
LEDGORA_TEST(TestDatabaseFilesRules)
#include "tst_databasefilesrules.moc"
