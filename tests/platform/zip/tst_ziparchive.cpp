/*
 * Writes, lists and extracts zip archives in a real folder on disk. Before each test init() makes
 * a new temporary folder with a target folder inside it; sources and archives lie beside the
 * target. Archives come from archive::writeZip, or from buildZip where a test needs members or
 * damage that writer would not produce. Tests of a refusal mostly take a snapshot before the call
 * and compare it afterwards, so a leftover temporary file or a half-replaced target fails them
 * too. Written archives are also read back through libzip, zlib and, where installed, unzip,
 * independently of the module's own reader.
 */
#include "DeflateBlocks.h"
#include "TestRegistry.h"
#include "ZipArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>
#include <zlib.h>

#include <memory>
#include <sys/stat.h>

using archive::ExtractOptions;
using archive::ZipError;
using archive::ZipSource;

namespace {

// One entry for buildZip. For a symbolic link, data holds the path the link points to, which is
// how zip stores links.
struct Member {
    QString name;
    QByteArray data;
    bool symlink = false;
    bool encrypted = false;
};

// A failed check here is recorded against the running test but returns only from this helper, so
// the caller carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The marker text keeps a file that cannot be opened apart from an empty one, which gives an empty
// array.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Builds an archive with libzip directly, so the test can make the members
// that our own writer refuses to make. Members are stored uncompressed so a
// test can damage their bytes. Answers false when libzip cannot make it.
bool buildZip(const QString &path, const QList<Member> &members)
{
    int code = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        return false;
    for (const Member &m : members) {
        // The last argument 0 leaves the buffer with the caller. libzip reads it only in
        // zip_close, so the members must live until then; they do, since the caller's list
        // outlasts this function.
        zip_source_t *source = zip_source_buffer(za, m.data.constData(), zip_uint64_t(m.data.size()), 0);
        const zip_int64_t index = zip_file_add(za, m.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A source belongs to the archive only once zip_file_add succeeds; after a failure it
            // has to be freed here. zip_discard then drops the archive without writing it.
            zip_source_free(source);
            zip_discard(za);
            return false;
        }
        zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_STORE, 0);
        // For Unix entries the file mode sits in the upper 16 bits of the attributes: S_IFLNK |
        // 0777 is 0xA1FF, which becomes 0xA1FF0000 after the shift.
        if (m.symlink)
            zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             (S_IFLNK | 0777u) << 16);
        // Setting the encryption fails when libzip was built without AES support; the caller takes
        // false as a reason to skip.
        if (m.encrypted && zip_file_set_encryption(za, zip_uint64_t(index), ZIP_EM_AES_256, "secret") != 0) {
            zip_discard(za);
            return false;
        }
    }
    // The archive is written to disk only at this point, so a source that cannot be read shows up
    // here and not when it was added.
    return zip_close(za) == 0;
}

// Replaces every occurrence, which a member's name needs because zip keeps it both before the data
// and in the directory at the end. from and to must have the same length, or the offsets and sizes
// recorded in the archive no longer fit. Checksums are left as they were.
void patchFile(const QString &path, const QByteArray &from, const QByteArray &to)
{
    QByteArray bytes = readFile(path);
    QVERIFY(bytes.contains(from));
    bytes.replace(from, to);
    writeFile(path, bytes);
}

// Every file and folder under root (hidden ones too) with its content.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> result;
    // Hidden entries matter because staging folders have names that start with a dot. Links to
    // folders are not followed, since FollowSymlinks is not set.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        // Folders are recorded with a marker, so an empty folder left behind also changes the
        // snapshot.
        result.insert(relative, it.fileInfo().isDir() ? QByteArray("<folder>") : readFile(path));
    }
    return result;
}

// Gives 0, 138, 25, 163 and so on, repeating every 251 bytes, so the content is easy to compress
// yet a shifted or lost piece is noticed. The product is unsigned because at 300 KiB it reaches
// about 2.4 billion, more than an int can hold.
QByteArray patterned(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((quint32(i) * 7919u) % 251u);
    return bytes;
}

// The same seed gives the same bytes on every run, so a failure can be repeated. Deflate cannot
// shrink such data to any useful degree.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// Stretches of text that compress well between stretches of noise that do
// not, of odd lengths so they straddle the block boundaries.
QByteArray mixedBytes(qsizetype size)
{
    QByteArray bytes;
    quint32 seed = 1;
    while (bytes.size() < size) {
        for (int line = 0; line < 1500; ++line)
            bytes += QByteArray("2026-01-31;Продукты;") + QByteArray::number(line * 37 % 1000) + ";руб.\n";
        // A new seed for each stretch keeps the noise from repeating, which deflate could
        // otherwise match against an earlier stretch.
        bytes += randomBytes(70001, seed++);
    }
    // Whole stretches are added until the size is passed, so the surplus is cut off to give
    // exactly the size asked for. The cut may fall inside a UTF-8 character; the tests compare
    // bytes only.
    bytes.truncate(size);
    return bytes;
}

// The member's bytes as libzip inflates them, or "<unreadable>".
QByteArray readMember(const QString &zipPath, const char *name)
{
    int code = 0;
    // ZIP_CHECKCONS makes libzip compare the directory with the headers in front of the members,
    // so an archive whose parts disagree does not open.
    zip_t *za = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!za)
        return "<unreadable>";
    QByteArray bytes;
    zip_file_t *zf = zip_fopen(za, name, 0);
    bool ok = zf != nullptr;
    char buffer[65536];
    zip_int64_t n = 0;
    while (ok && (n = zip_fread(zf, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, qsizetype(n));
    // The loop ends on 0 at the end of the member or on a negative value for an error, a wrong
    // checksum among them. Only 0 counts as read, so partial data is never returned as if it were
    // whole.
    ok = ok && n == 0;
    if (zf)
        zip_fclose(zf);
    zip_discard(za);
    return ok ? bytes : QByteArray("<unreadable>");
}

} // namespace

// Holds the folder of the current test. Assigning a new QTemporaryDir in init() destroys the one
// before it and removes its files.
class TestZipArchive : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The folder that extraction writes to. It lies inside m_dir, so a snapshot of m_dir also
    // catches files that land beside the target.
    QString m_target;

    QString path(const QString &name) const { return m_dir->filePath(name); }

    // A data folder as the restore finds it: its own files plus one of the user's.
    void fillTarget()
    {
        writeFile(m_target + QStringLiteral("/Family.DB"), "old family");
        writeFile(m_target + QStringLiteral("/user.txt"), "the user's own file");
    }

private Q_SLOTS:
    // QTest calls this before every test function and again for every data row, so rows do not see
    // each other's files.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_target = path(QStringLiteral("target"));
        QVERIFY(QDir().mkdir(m_target));
    }

    void roundTrip()
    {
        // At 300 KiB this is larger than one 256 KiB block, so the member is put together from
        // two.
        const QByteArray big = patterned(300 * 1024);
        writeFile(path(QStringLiteral("a.bin")), big);
        writeFile(path(QStringLiteral("Family.DB")), "family table");
        writeFile(path(QStringLiteral("Заметки.txt")), "notes");
        writeFile(path(QStringLiteral("Empty.PX")), QByteArray());

        QList<double> written;
        const QString zipPath = path(QStringLiteral("архив от 2026-01-31.ldg"));
        archive::writeZip(zipPath,
                          {{QStringLiteral("a.bin"), path(QStringLiteral("a.bin"))},
                           {QStringLiteral("Family.DB"), path(QStringLiteral("Family.DB"))},
                           {QStringLiteral("Заметки.txt"), path(QStringLiteral("Заметки.txt"))},
                           {QStringLiteral("Empty.PX"), path(QStringLiteral("Empty.PX"))}},
                          [&](double f) { written.append(f); });
        QVERIFY(!written.isEmpty());
        QCOMPARE(written.last(), 1.0);
        // Progress may repeat a value but must not go backwards, and the check before this one
        // wants it to end at exactly 1.
        QVERIFY(std::is_sorted(written.cbegin(), written.cend()));

        const auto entries = archive::listZip(zipPath);
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries[0].name, QStringLiteral("a.bin"));
        QCOMPARE(entries[0].size, qint64(big.size()));
        QVERIFY(entries[0].compressedSize < entries[0].size); // deflated
        QCOMPARE(entries[2].name, QStringLiteral("Заметки.txt"));
        QCOMPARE(entries[3].size, qint64(0));
        QVERIFY(!entries[1].isSymlink && !entries[1].isDirectory && !entries[1].isEncrypted);

        // Expected names match in any case; the output takes their spelling.
        ExtractOptions options;
        // a.bin is left out on purpose: a member that is not expected is reported as skipped and
        // not unpacked.
        options.expectedNames = {QStringLiteral("family.db"), QStringLiteral("EMPTY.px"),
                                 QStringLiteral("Заметки.TXT")};
        QList<double> read;
        options.progress = [&](double f) { read.append(f); };
        const auto result = archive::extractZip(zipPath, m_target, options);
        QCOMPARE(result.skipped, QStringList{QStringLiteral("a.bin")});
        QCOMPARE(result.extracted.size(), 3);
        QCOMPARE(read.last(), 1.0);

        const auto files = snapshot(m_target);
        // QMap keeps its keys in code unit order, so capitals come before small letters and
        // Cyrillic after both. The names are those of expectedNames, not the ones stored in the
        // archive.
        QCOMPARE(files.keys(), (QStringList{QStringLiteral("EMPTY.px"), QStringLiteral("family.db"),
                                            QStringLiteral("Заметки.TXT")}));
        QCOMPARE(files.value(QStringLiteral("family.db")), QByteArray("family table"));
        QCOMPARE(files.value(QStringLiteral("EMPTY.px")), QByteArray());
        QCOMPARE(files.value(QStringLiteral("Заметки.TXT")), QByteArray("notes"));

        // A second run into the same target takes the large member that was skipped before and
        // checks its content.
        options.expectedNames = {QStringLiteral("a.bin")};
        options.progress = {};
        archive::extractZip(zipPath, m_target, options);
        QCOMPARE(readFile(m_target + QStringLiteral("/a.bin")), big);
    }

    void writeKeepsPreviousArchiveOnFailure()
    {
        const QString zipPath = path(QStringLiteral("backup.ldg"));
        writeFile(path(QStringLiteral("one.DB")), "one");
        archive::writeZip(zipPath, {{QStringLiteral("one.DB"), path(QStringLiteral("one.DB"))}});
        const QByteArray before = readFile(zipPath);
        const auto folderBefore = snapshot(m_dir->path());

        // The missing source comes second, after one that can be read, so the failure is not
        // simply a matter of the first file.
        QVERIFY_THROWS_EXCEPTION(
            ZipError,
            archive::writeZip(zipPath, {{QStringLiteral("one.DB"), path(QStringLiteral("one.DB"))},
                                        {QStringLiteral("gone.DB"), path(QStringLiteral("gone.DB"))}}));
        QCOMPARE(readFile(zipPath), before);
        QCOMPARE(snapshot(m_dir->path()), folderBefore); // no temporary file left

        // A successful write replaces it.
        writeFile(path(QStringLiteral("two.DB")), "two");
        archive::writeZip(zipPath, {{QStringLiteral("two.DB"), path(QStringLiteral("two.DB"))}});
        const auto entries = archive::listZip(zipPath);
        // One entry means that the new archive took the place of the old one; one.DB was not
        // carried over.
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].name, QStringLiteral("two.DB"));
    }

    // Each member is deflated in blocks on several threads and joined into
    // one stream: sizes on either side of a block's end, and a few megabytes
    // of text and noise, come back byte for byte through libzip and unzip,
    // with the checksum of the whole file.
    void blocksJoinIntoOneMember_data()
    {
        constexpr qsizetype Block = archive::FileDeflater::BlockSize;
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one byte") << QByteArray("x");
        QTest::newRow("exactly one block") << mixedBytes(Block);
        QTest::newRow("one block and a byte") << mixedBytes(Block + 1);
        QTest::newRow("two blocks less a byte") << mixedBytes(2 * Block - 1);
        // This is 20 full blocks of 256 KiB and a last one of 12345 bytes.
        QTest::newRow("several megabytes") << mixedBytes(5 * 1024 * 1024 + 12345);
    }
    void blocksJoinIntoOneMember()
    {
        QFETCH(QByteArray, data);
        writeFile(path(QStringLiteral("book.sqlite")), data);
        // Reading this member depends on where the first one ends, so a wrong compressed size
        // after joining the blocks would show here.
        writeFile(path(QStringLiteral("second.txt")), "the member after it");
        const QString zipPath = path(QStringLiteral("backup.ldg"));
        // The name in the archive comes from the first field and the content from the path in the
        // second, so the two can differ.
        archive::writeZip(zipPath, {{QStringLiteral("ledgora.sqlite"), path(QStringLiteral("book.sqlite"))},
                                    {QStringLiteral("second.txt"), path(QStringLiteral("second.txt"))}});

        QCOMPARE(readMember(zipPath, "ledgora.sqlite"), data);
        QCOMPARE(readMember(zipPath, "second.txt"), QByteArray("the member after it"));
        // The stored checksum against zlib's over the whole file at once.
        int code = 0;
        zip_t *za = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &code);
        QVERIFY(za);
        zip_stat_t st;
        QCOMPARE(zip_stat(za, "ledgora.sqlite", 0, &st), 0);
        zip_discard(za);
        // The checksum in the archive has to be that of the uncompressed file as a whole, even
        // though the file was compressed in blocks.
        QCOMPARE(quint32(st.crc), quint32(crc32_z(0, reinterpret_cast<const Bytef *>(data.constData()),
                                                  z_size_t(data.size()))));
        // This holds for the empty and one-byte rows as well: small members are deflated too, not
        // stored.
        QCOMPARE(st.comp_method, zip_uint16_t(ZIP_CM_DEFLATE));

        const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
        // unzip is a second opinion from another implementation. Without it the libzip checks
        // above still stand. The -t option tests the members without unpacking them, and exit code
        // 0 means that no errors were found.
        if (!unzip.isEmpty()) {
            QProcess process;
            process.start(unzip, {QStringLiteral("-tq"), zipPath});
            QVERIFY(process.waitForFinished(60000));
            QVERIFY2(process.exitCode() == 0, process.readAllStandardOutput().constData());
        }
    }

    // Each block is primed with the end of the one before it, so matches
    // reach across the cut as in one stream. A 16 KiB unit of noise
    // repeated over 4 MiB (16 blocks): the unit once in full (16 KiB), then
    // nothing but 258-byte matches 16 KiB back, about 2 bytes each (length
    // code 285, distance code 27 with 12 extra bits); 4 bytes each would be
    // 4 MiB / 258 x 4 = 64 KiB. Blocks that started cold would store the
    // unit again in each of the 16, 256 KiB on top.
    void blocksArePrimedWithThePreviousBlock()
    {
        // The unit is half of deflate's 32 KiB window, so the end of the previous block always
        // holds a complete copy of it for the next block to refer to.
        const QByteArray unit = randomBytes(16 * 1024, 7);
        writeFile(path(QStringLiteral("repeats")), unit.repeated(256));
        const QString zipPath = path(QStringLiteral("repeats.ldg"));
        archive::writeZip(zipPath, {{QStringLiteral("repeats"), path(QStringLiteral("repeats"))}});
        const auto entries = archive::listZip(zipPath);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].size, qint64(4 * 1024 * 1024));
        // The limit is 16384 + 65536 = 81920 bytes. Storing the unit again in all 16 blocks would
        // take at least 262144, so the two cases cannot be confused.
        QVERIFY2(entries[0].compressedSize < 16 * 1024 + 64 * 1024,
                 qPrintable(QString::number(entries[0].compressedSize)));
    }

    // "Отмена" while the blocks are still being compressed: the earlier
    // archive of the name stays byte for byte and nothing else is left.
    void cancelWhilePacking()
    {
        const QString zipPath = path(QStringLiteral("backup.ldg"));
        // The content need not be a zip: the writer has to leave whatever was under that name
        // alone until the new archive is complete.
        writeFile(zipPath, "an older archive");
        // 6 MiB in blocks of 256 KiB gives 24 blocks, enough for the cancel to arrive long before
        // packing is done.
        writeFile(path(QStringLiteral("noise")), randomBytes(6 * 1024 * 1024, 3));
        const auto before = snapshot(m_dir->path());
        double reached = 0;
        int asked = 0;
        // Packing reports up to 0.9; the third question comes with two of
        // the 24 blocks written.
        QVERIFY_THROWS_EXCEPTION(
            archive::Cancelled,
            archive::writeZip(
                zipPath, {{QStringLiteral("ledgora.sqlite"), path(QStringLiteral("noise"))}},
                [&reached](double fraction) { reached = fraction; }, [&asked] { return ++asked >= 3; }));
        // Above 0 shows that work had begun before the cancel, below 0.9 that packing was still
        // going on. Otherwise the snapshot below would prove little.
        QVERIFY2(reached > 0 && reached < 0.9, qPrintable(QString::number(reached)));
        QCOMPARE(snapshot(m_dir->path()), before);
    }

    void writeRefusesBadNames_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("parent") << QStringList{QStringLiteral("../x")};
        QTest::newRow("folder") << QStringList{QStringLiteral("a/b")};
        // A backslash and a drive letter are plain characters in a Unix file name but part of a
        // path on Windows, so both are refused on every platform.
        QTest::newRow("backslash") << QStringList{QStringLiteral("a\\b")};
        QTest::newRow("drive") << QStringList{QStringLiteral("C:x")};
        QTest::newRow("empty") << QStringList{QString()};
        // On a file system that ignores case these two would be unpacked into the same file.
        QTest::newRow("same name in another case")
            << QStringList{QStringLiteral("A.DB"), QStringLiteral("a.db")};
        QTest::newRow("no files") << QStringList{};
    }
    void writeRefusesBadNames()
    {
        QFETCH(QStringList, names);
        // The source exists and can be read, so a refusal can only be due to the names, or to the
        // empty list in the last row.
        writeFile(path(QStringLiteral("src")), "x");
        QList<ZipSource> files;
        for (const QString &name : names)
            files.append({name, path(QStringLiteral("src"))});
        const QString zipPath = path(QStringLiteral("out.ldg"));
        QVERIFY_THROWS_EXCEPTION(ZipError, archive::writeZip(zipPath, files));
        QVERIFY(!QFile::exists(zipPath));
    }

    // In the first five rows kind is itself the name of the bad member; in the others it selects a
    // branch of the test. message is a part of the expected error text, so an archive refused for
    // a different reason fails the row.
    void refusesHostileArchives_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("parent folder") << "../evil"
                                       << "выходит за пределы папки";
        QTest::newRow("parent inside a path") << "sub/../../evil"
                                              << "выходит за пределы папки";
        QTest::newRow("parent with backslashes") << "..\\evil"
                                                 << "выходит за пределы папки";
        QTest::newRow("absolute") << "/abs"
                                  << "абсолютный путь";
        QTest::newRow("drive") << "C:/evil"
                               << "абсолютный путь";
        QTest::newRow("symbolic link") << "symlink"
                                       << "символическая ссылка";
        QTest::newRow("same name twice") << "duplicate"
                                         << "повторяется";
        QTest::newRow("same name in another case") << "duplicate-case"
                                                   << "повторяется";
        QTest::newRow("member over the cap") << "oversized"
                                             << "файл слишком велик";
        QTest::newRow("members over the total cap") << "total"
                                                    << "слишком велики";
        QTest::newRow("required file missing") << "required"
                                               << "нет файла \"Money.DB\"";
        QTest::newRow("not a zip") << "garbage"
                                   << "не является zip-архивом";
        QTest::newRow("cut short") << "truncated"
                                   << "Не удалось открыть архив";
        QTest::newRow("damaged data") << "crc"
                                      << "контрольной суммы";
        QTest::newRow("password") << "encrypted"
                                  << "паролем";
        QTest::newRow("no such archive") << "missing"
                                         << "файл не найден";
    }
    void refusesHostileArchives()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        fillTarget();
        const QString zipPath = path(QStringLiteral("hostile.ldg"));
        const Member good{QStringLiteral("Family.DB"), "new family"};
        const Member money{QStringLiteral("Money.DB"), "new money"};
        ExtractOptions options;
        options.expectedNames = {QStringLiteral("Family.DB"), QStringLiteral("Money.DB")};
        // The caps are small so that members of about a kilobyte can break them one at a time.
        options.maxEntrySize = 1000;
        options.maxTotalSize = 1500;

        if (kind == QLatin1String("symlink")) {
            // The link carries an expected name, so it has to be refused for being a link and
            // cannot just be skipped as unknown.
            QVERIFY(buildZip(zipPath, {good, {QStringLiteral("Money.DB"), "/etc/passwd", true}}));
        } else if (kind == QLatin1String("duplicate")) {
            // libzip will not store a name twice, so one name is rewritten in
            // the bytes (same length; names are outside the checksums).
            QVERIFY(buildZip(zipPath, {good, {QStringLiteral("Xamily.DB"), "second family"}}));
            patchFile(zipPath, "Xamily.DB", "Family.DB");
        } else if (kind == QLatin1String("duplicate-case")) {
            // Expected names match in any case, so both members would end up as the one file
            // Family.DB.
            QVERIFY(buildZip(zipPath, {good, {QStringLiteral("FAMILY.db"), "second family"}}));
        } else if (kind == QLatin1String("oversized")) {
            // 1001 bytes is one over the cap for a single file, while the total with the other
            // member stays well under 1500.
            QVERIFY(buildZip(zipPath, {good, {QStringLiteral("Money.DB"), patterned(1001)}}));
        } else if (kind == QLatin1String("total")) {
            // Each member passes the cap of 1000 by itself, but together they come to 1600, over
            // the total of 1500.
            QVERIFY(buildZip(zipPath, {{QStringLiteral("Family.DB"), patterned(800)},
                                       {QStringLiteral("Money.DB"), patterned(800)}}));
        } else if (kind == QLatin1String("required")) {
            options.requiredNames = {QStringLiteral("Money.DB")};
            QVERIFY(buildZip(zipPath, {good}));
        } else if (kind == QLatin1String("garbage")) {
            writeFile(zipPath, patterned(4096));
        } else if (kind == QLatin1String("truncated")) {
            QVERIFY(buildZip(zipPath, {good, money}));
            // A zip's directory is at its end, so the first 60 bytes contain members but nothing
            // that lists them.
            writeFile(zipPath, readFile(zipPath).left(60));
        } else if (kind == QLatin1String("crc")) {
            // The good member goes first so the damage is found after one file
            // was already unpacked.
            QVERIFY(buildZip(zipPath, {good, money}));
            // Both texts are nine bytes long, so the sizes still agree and only the checksum can
            // give the change away.
            patchFile(zipPath, "new money", "new honey");
        } else if (kind == QLatin1String("encrypted")) {
            if (!buildZip(zipPath, {good, {QStringLiteral("Money.DB"), "new money", false, true}}))
                QSKIP("this libzip cannot encrypt");
        } else if (kind == QLatin1String("missing")) {
            // nothing written
        } else {
            // These names are not among the expected ones, yet the whole archive must be refused,
            // not unpacked with the bad member skipped.
            QVERIFY(buildZip(zipPath, {good, {kind, "evil"}}));
        }

        // Taken after the archive is built and over the whole of m_dir, so a member written one
        // level above the target, as ../evil would be, is seen too.
        const auto before = snapshot(m_dir->path());
        try {
            archive::extractZip(zipPath, m_target, options);
            QFAIL("the archive was accepted");
        } catch (const ZipError &error) {
            QVERIFY2(error.message().contains(message), qPrintable(error.message()));
        }
        QCOMPARE(snapshot(m_dir->path()), before);
    }

    void replacesOnlyExpectedNames_data()
    {
        QTest::addColumn<bool>("removeStale");
        QTest::newRow("stale files stay") << false;
        QTest::newRow("stale files go") << true;
    }
    void replacesOnlyExpectedNames()
    {
        QFETCH(bool, removeStale);
        // Three spellings meet here: family.db in the target, FAMILY.DB in the archive and
        // Family.DB as expected. The old file must go and the expected spelling must remain, even
        // where the file system tells them apart.
        writeFile(m_target + QStringLiteral("/family.db"), "old family");
        writeFile(m_target + QStringLiteral("/Budget.DB"), "old budget");
        writeFile(m_target + QStringLiteral("/user.txt"), "the user's own file");
        const QString zipPath = path(QStringLiteral("backup.ldg"));
        // sub/Budget.DB does not count as Budget.DB because it lies in a folder. The target's own
        // Budget.DB is therefore stale: expected, but not supplied by the archive.
        QVERIFY(buildZip(zipPath, {{QStringLiteral("FAMILY.DB"), "new family"},
                                   {QStringLiteral("extra.txt"), "not ours"},
                                   {QStringLiteral("sub/Budget.DB"), "not flat"}}));

        ExtractOptions options;
        options.expectedNames = {QStringLiteral("Family.DB"), QStringLiteral("Budget.DB")};
        options.removeStaleExpected = removeStale;
        const auto result = archive::extractZip(zipPath, m_target, options);
        QCOMPARE(result.extracted, QStringList{QStringLiteral("Family.DB")});
        QCOMPARE(result.skipped, (QStringList{QStringLiteral("extra.txt"), QStringLiteral("sub/Budget.DB")}));

        QMap<QString, QByteArray> expected{{QStringLiteral("Family.DB"), "new family"},
                                           {QStringLiteral("user.txt"), "the user's own file"}};
        // Only the stale expected file depends on the option. user.txt is not an expected name and
        // stays in both rows.
        if (removeStale)
            QCOMPARE(result.removed, QStringList{QStringLiteral("Budget.DB")});
        else
            expected.insert(QStringLiteral("Budget.DB"), "old budget");
        QCOMPARE(snapshot(m_target), expected);
    }

    void verifyRefusalLeavesTarget()
    {
        fillTarget();
        const QString zipPath = path(QStringLiteral("backup.ldg"));
        QVERIFY(buildZip(zipPath, {{QStringLiteral("Family.DB"), "new family"}}));
        const auto before = snapshot(m_dir->path());

        ExtractOptions options;
        options.expectedNames = {QStringLiteral("Family.DB")};
        QByteArray seen;
        // verify is given the folder with the unpacked files while the target is still untouched,
        // and an exception from it calls off the replacement.
        options.verify = [&](const QString &staged) {
            seen = readFile(staged + QStringLiteral("/Family.DB"));
            throw ZipError(QStringLiteral("Архив не прошёл проверку"));
        };
        QVERIFY_THROWS_EXCEPTION(ZipError, archive::extractZip(zipPath, m_target, options));
        // Shows that verify really ran and found the new content under its expected name; without
        // this, a refusal for some other reason would pass as well.
        QCOMPARE(seen, QByteArray("new family"));
        QCOMPARE(snapshot(m_dir->path()), before);
    }

    void failedReplacementPutsFilesBack()
    {
        // "Budget.DB" is a folder in the target, so it cannot be replaced:
        // the first file, already moved into place, must be taken back.
        fillTarget();
        QVERIFY(QDir(m_target).mkdir(QStringLiteral("Budget.DB")));
        // With a file inside, the snapshot would also notice if the folder were moved away and put
        // back empty.
        writeFile(m_target + QStringLiteral("/Budget.DB/inside"), "x");
        const QString zipPath = path(QStringLiteral("backup.ldg"));
        QVERIFY(buildZip(zipPath, {{QStringLiteral("Family.DB"), "new family"},
                                   {QStringLiteral("Budget.DB"), "new budget"}}));
        const auto before = snapshot(m_dir->path());

        ExtractOptions options;
        options.expectedNames = {QStringLiteral("Family.DB"), QStringLiteral("Budget.DB")};
        QVERIFY_THROWS_EXCEPTION(ZipError, archive::extractZip(zipPath, m_target, options));
        QCOMPARE(snapshot(m_dir->path()), before);
    }

    // A small archive must not fill the disk: a member that unpacks far
    // beyond what deflate does to real files is refused before anything is
    // written, while a small, mostly empty file still unpacks.
    void compressionRatioIsCapped_data()
    {
        QTest::addColumn<int>("zeroBytes");
        QTest::addColumn<bool>("accepted");
        // Zeros compress at nearly the same ratio in both rows, so the ratio alone does not
        // decide; the unpacked size counts as well.
        QTest::newRow("20 MiB of zeros") << (20 << 20) << false;
        QTest::newRow("4 MiB of zeros") << (4 << 20) << true;
    }
    void compressionRatioIsCapped()
    {
        QFETCH(int, zeroBytes);
        QFETCH(bool, accepted);
        fillTarget();
        writeFile(path(QStringLiteral("zeros")), QByteArray(zeroBytes, '\0'));
        const QString zipPath = path(QStringLiteral("bomb.ldg"));
        archive::writeZip(zipPath, {{QStringLiteral("Family.DB"), path(QStringLiteral("zeros"))}});
        // Makes sure the archive really is extreme, with a ratio above 200: less than 104857 bytes
        // for 20 MiB and less than 20971 for 4 MiB.
        QVERIFY(QFileInfo(zipPath).size() < zeroBytes / 200);
        QFile::remove(path(QStringLiteral("zeros")));

        ExtractOptions options;
        options.expectedNames = {QStringLiteral("Family.DB")};
        const auto before = snapshot(m_target);
        if (accepted) {
            archive::extractZip(zipPath, m_target, options);
            QCOMPARE(QFileInfo(m_target + QStringLiteral("/Family.DB")).size(), zeroBytes);
            return;
        }
        // No size caps are set here, and the text of the error is checked, so the refusal has to
        // come from the ratio.
        try {
            archive::extractZip(zipPath, m_target, options);
            QFAIL("the archive was accepted");
        } catch (const ZipError &error) {
            QVERIFY2(error.message().contains(QStringLiteral("сжат неправдоподобно сильно")),
                     qPrintable(error.message()));
        }
        QCOMPARE(snapshot(m_target), before);
    }

    // A run killed in the middle of an extraction leaves its staging folder;
    // the next start removes exactly such folders and nothing a link reaches.
    void leftoverStagingFoldersAreRemoved()
    {
        fillTarget();
        // A staging folder is .unzip- followed by exactly six characters. Two of these names fit,
        // one of them with files in new and old as in an interrupted run; the long name does not
        // fit and has to stay.
        for (const char *folder :
             {"/.unzip-a1B2c3/new", "/.unzip-a1B2c3/old", "/.unzip-mine-too-long", "/.unzip-q1w2e3"})
            QVERIFY(QDir().mkpath(m_target + QLatin1String(folder)));
        writeFile(m_target + QStringLiteral("/.unzip-a1B2c3/new/Family.DB"), QByteArray(1000, 'x'));
        writeFile(m_target + QStringLiteral("/.unzip-a1B2c3/old/0"), "old family");
        writeFile(m_target + QStringLiteral("/.unzip-mine-too-long/keep"), "not ours");
        QTemporaryDir elsewhere;
        writeFile(elsewhere.filePath(QStringLiteral("precious")), "the user's");
        // This name has the right form but belongs to a link, not a folder, so it is neither
        // removed nor counted.
        QVERIFY(QFile::link(elsewhere.path(), m_target + QStringLiteral("/.unzip-ZZZZZZ")));
        // This link lies inside a folder that does get removed. The link itself must go without
        // the removal following it into the other folder.
        QVERIFY(QFile::link(elsewhere.path(), m_target + QStringLiteral("/.unzip-q1w2e3/link")));

        QCOMPARE(archive::removeLeftoverStaging(m_target), 2);
        // By default QDir sorts names without regard to case, which puts .unzip-mine-too-long
        // before .unzip-ZZZZZZ.
        QCOMPARE(
            QDir(m_target).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            (QStringList{".unzip-mine-too-long", ".unzip-ZZZZZZ", "Family.DB", "user.txt"}));
        QCOMPARE(readFile(elsewhere.filePath(QStringLiteral("precious"))), QByteArray("the user's"));
    }

    void refusesMissingTargetAndBadExpectedNames()
    {
        const QString zipPath = path(QStringLiteral("backup.ldg"));
        // The archive itself is good, so the two refusals below can only come from the missing
        // target and from the expected name.
        QVERIFY(buildZip(zipPath, {{QStringLiteral("Family.DB"), "new family"}}));
        ExtractOptions options;
        options.expectedNames = {QStringLiteral("Family.DB")};
        QVERIFY_THROWS_EXCEPTION(ZipError,
                                 archive::extractZip(zipPath, path(QStringLiteral("nowhere")), options));
        // Expected names become the names of the output files, so a path that leads out of the
        // target is refused there just as it is in an archive.
        options.expectedNames = {QStringLiteral("../Family.DB")};
        QVERIFY_THROWS_EXCEPTION(ZipError, archive::extractZip(zipPath, m_target, options));
        // fillTarget() was not called, so the target began empty and must still be empty, with no
        // staging folder in it.
        QVERIFY(snapshot(m_target).isEmpty());
    }
};

LEDGORA_TEST(TestZipArchive)
#include "tst_ziparchive.moc"
