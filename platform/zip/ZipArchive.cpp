/*
 * Writes, lists and unpacks zip archives through libzip, with failures thrown as ZipError and a
 * cancel as Cancelled. Writing goes from a check of the sources to a hidden temporary archive
 * whose members are fed to libzip as ready-made deflate data, then a full read-back, and the old
 * archive is replaced last. Unpacking first judges the whole directory and builds a plan, stages
 * the planned files in a folder inside the target, and then swaps them in with a rollback. The
 * phases must keep this order, because the target is touched only in the final one.
 */
#include "ZipArchive.h"

#include "DeflateBlocks.h"
#include "SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace archive {

namespace {

// Buffer size for reading members back and for unpacking them. It also bounds how much data passes
// between two cancel checks there.
constexpr qint64 ChunkSize = 64 * 1024;
constexpr int DeflateLevel = 6;

// zip_discard frees the archive without writing changes, which suits read-only archives and also
// drops a half-built one when an exception unwinds. A successful zip_close frees the handle
// itself, so the pointer must be released after it.
struct ArchiveCloser {
    void operator()(zip_t *za) const { zip_discard(za); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;

struct FileCloser {
    void operator()(zip_file_t *zf) const { zip_fclose(zf); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, FileCloser>;

// Turns a libzip code into the text shown to the user. Several codes share one text where the user
// could do nothing different about them; codes not named here fall back to libzip's own message.
QString describeLibzipError(int code)
{
    switch (code) {
    case ZIP_ER_NOENT:
        return QStringLiteral("файл не найден");
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
        return QStringLiteral("файл не удаётся прочитать");
    case ZIP_ER_NOZIP:
        return QStringLiteral("файл не является zip-архивом");
    case ZIP_ER_INCONS:
    case ZIP_ER_COMPNOTSUPP:
        return QStringLiteral("архив повреждён");
    case ZIP_ER_EXISTS:
        return QStringLiteral("в архиве повторяется имя файла");
    case ZIP_ER_CRC:
        return QStringLiteral("ошибка контрольной суммы, архив повреждён");
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_ENCRNOTSUPP:
        return QStringLiteral("архив защищён паролем");
    case ZIP_ER_WRITE:
    case ZIP_ER_CLOSE:
    case ZIP_ER_TMPOPEN:
    case ZIP_ER_RENAME:
        return QStringLiteral("не удаётся записать файл");
    default: {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        // The text is copied into a QString before zip_error_fini, because the error structure
        // owns the string it returns.
        const QString text = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        return text;
    }
    }
}

// Prefers the system's reason over libzip's general one when there is one to show. A failed write
// with ENOSPC yields the write text, a colon and the reason for ENOSPC; a checksum error carries
// no system code and gets its plain text.
QString describe(zip_error_t *error)
{
    const int code = zip_error_code_zip(error);
    // The second number of a libzip error is an errno only for the ZIP_ET_SYS type. For other
    // types it may be a zlib code, which must not be read as an errno, so it counts as 0 here.
    const int system = zip_error_system_type(error) == ZIP_ET_SYS ? zip_error_code_system(error) : 0;
    // A write that the system refused says why: a full disk above all,
    // which libzip may meet while seeking in the file it writes.
    const bool writing =
        code == ZIP_ER_WRITE || code == ZIP_ER_TMPOPEN || code == ZIP_ER_RENAME || code == ZIP_ER_CLOSE;
    // These errno values mean that the disk cannot take the data, so they are reported as a write
    // failure even when libzip's code names another operation.
    const bool noRoom = system == ENOSPC || system == EFBIG || system == EDQUOT || system == EROFS;
    if ((writing && system != 0) || noRoom)
        return describeLibzipError(ZIP_ER_WRITE) + QStringLiteral(": ") + safefile::reasonText(system);
    return describeLibzipError(code);
}

// The leading space is part of the result, so callers append it straight after a word.
QString bracketed(const QString &path)
{
    return QStringLiteral(" [") + QDir::toNativeSeparators(path) + QStringLiteral("]");
}

// Being noreturn, it lets planExtraction call it as a plain statement: the code after a refusal
// may rely on the check having passed.
[[noreturn]] void refuse(const QString &archivePath, const QString &reason)
{
    throw ZipError(QStringLiteral("Архив") + bracketed(archivePath) + QStringLiteral(" отклонён: ") + reason);
}

ArchivePtr openForReading(const QString &archivePath)
{
    // Catches a missing path or a folder before libzip sees it, so that both get the same clear
    // message.
    if (!QFileInfo(archivePath).isFile())
        throw ZipError(QStringLiteral("Не удалось открыть архив") + bracketed(archivePath) +
                       QStringLiteral(": файл не найден"));
    int code = 0;
    // ZIP_CHECKCONS makes libzip compare the directory with the local headers and fail on a
    // mismatch, so a damaged archive is turned away at opening and not halfway through its
    // members.
    zip_t *za = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!za)
        throw ZipError(QStringLiteral("Не удалось открыть архив") + bracketed(archivePath) +
                       QStringLiteral(": ") + describeLibzipError(code));
    return ArchivePtr(za);
}

QString memberName(zip_t *za, zip_uint64_t index)
{
    // ZIP_FL_ENC_GUESS returns UTF-8 whatever encoding the archive stored, which is why fromUtf8
    // fits below. The raw pointer belongs to the archive, so the QString takes a copy.
    const char *raw = zip_get_name(za, index, ZIP_FL_ENC_GUESS);
    if (!raw)
        throw ZipError(QStringLiteral("Архив повреждён: ") + describe(zip_get_error(za)));
    return QString::fromUtf8(raw);
}

bool isSymlinkMember(zip_t *za, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0)
        return false;
    // Unix archivers keep the st_mode in the high half of the attributes.
    return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Holds the defaults for whatever libzip does not know: a size of 0, an invalid date, not
// encrypted. extractMember relies on the invalid date to leave the file time alone.
struct MemberStat {
    qint64 size = 0;
    qint64 compressedSize = 0;
    QDateTime modified;
    bool encrypted = false;
};

MemberStat statMember(zip_t *za, zip_uint64_t index)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, index, 0, &st) != 0)
        throw ZipError(QStringLiteral("Архив повреждён: ") + describe(zip_get_error(za)));
    MemberStat result;
    // libzip marks the fields it filled in st.valid, and a field without its bit holds nothing to
    // use, so each one is copied only under its own bit.
    if (st.valid & ZIP_STAT_SIZE)
        result.size = qint64(st.size);
    if (st.valid & ZIP_STAT_COMP_SIZE)
        result.compressedSize = qint64(st.comp_size);
    if (st.valid & ZIP_STAT_MTIME)
        result.modified = QDateTime::fromSecsSinceEpoch(qint64(st.mtime));
    if (st.valid & ZIP_STAT_ENCRYPTION_METHOD)
        result.encrypted = st.encryption_method != ZIP_EM_NONE;
    return result;
}

// Why a member name must not be unpacked anywhere, or an empty text when it is
// harmless. Backslashes count as separators: archives made on Windows use them.
QString unsafeReason(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("пустое имя файла");
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString quoted = QStringLiteral(" \"") + name + QStringLiteral("\"");
    // The second test catches drive letters: "C:\a.txt" has become "C:/a.txt", with a letter at 0
    // and a colon at 1. "C:a.txt" is refused too, since it also names a drive.
    if (path.startsWith(QLatin1Char('/')) ||
        (path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter()))
        return QStringLiteral("абсолютный путь") + quoted;
    const QStringList parts = path.split(QLatin1Char('/'));
    // Whole parts are compared, so "a/../b" is refused while "a..b" passes. A folder entry such as
    // "docs/" splits into "docs" and an empty part and passes as well.
    for (const QString &part : parts) {
        if (part == QLatin1String(".."))
            return QStringLiteral("путь выходит за пределы папки") + quoted;
    }
    for (const QChar ch : name) {
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7f)
            return QStringLiteral("недопустимый символ в имени") + quoted;
    }
    return {};
}

void report(const ProgressCallback &progress, double fraction)
{
    // An empty callback is allowed and means that nobody watches. The clamp keeps the fraction
    // within 0..1 even if more bytes are counted than were announced.
    if (progress)
        progress(qBound(0.0, fraction, 1.0));
}

// Pushes the written data to the disk before the file is relied on. It needs the open descriptor,
// so it must run after flush and before close.
void syncFile(QFile &file)
{
    // EINVAL means that this kind of file does not support syncing, which is not a failed write.
    if (::fsync(file.handle()) != 0 && errno != EINVAL)
        throw ZipError(QStringLiteral("Не удалось записать файл") + bracketed(file.fileName()));
}

// Reads every member to its end so libzip checks each checksum; the archive
// counts as written only after it has been read back.
void readBack(const QString &archivePath, int expectedCount, const CancelCheck &cancelled)
{
    ArchivePtr za = openForReading(archivePath);
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    // The count is compared before any data is read, so a lost or extra member is reported as
    // such.
    if (count != expectedCount)
        throw ZipError(QStringLiteral("Архив") + bracketed(archivePath) +
                       QStringLiteral(" записан с ошибкой: не совпадает число файлов"));
    QByteArray buffer(ChunkSize, Qt::Uninitialized);
    for (zip_int64_t i = 0; i < count; ++i) {
        ZipFilePtr zf(zip_fopen_index(za.get(), zip_uint64_t(i), 0));
        if (!zf)
            throw ZipError(QStringLiteral("Архив") + bracketed(archivePath) +
                           QStringLiteral(" записан с ошибкой: ") + describe(zip_get_error(za.get())));
        zip_int64_t n = 0;
        // The bytes themselves are thrown away. libzip computes the checksum as it reads and
        // reports a mismatch as a negative result at the end of the data, so stopping earlier
        // would leave the checksum unchecked.
        while ((n = zip_fread(zf.get(), buffer.data(), zip_uint64_t(buffer.size()))) > 0) {
            if (cancelled && cancelled())
                throw Cancelled();
        }
        if (n < 0)
            throw ZipError(QStringLiteral("Архив") + bracketed(archivePath) +
                           QStringLiteral(" записан с ошибкой: ") + describe(zip_file_get_error(zf.get())));
    }
}

// What the members of one write share: the progress over all of them and
// the caller's cancel, asked between blocks.
struct WriteState {
    ProgressCallback progress;
    CancelCheck cancelled;
    // The sum of the uncompressed sizes of the members. addMember fills it for all files before
    // zip_close starts reading, so the fraction has its full denominator from the first block.
    qint64 total = 0;
    qint64 done = 0;
    // Exceptions cannot cross libzip, so a cancel is noted here by the read callback and turned
    // into Cancelled by writeMembers once zip_close has returned.
    bool wasCancelled = false;
    QString failure; // why a member could not be read or compressed

    // Counts uncompressed bytes. With a total of 200 and 50 done, it reports 0.9 * 50 / 200 =
    // 0.225. When all files are empty the total is 0, and the division is skipped.
    void advance(qint64 bytes)
    {
        done += bytes;
        // The writing share is 0..0.9, the read-back the rest.
        if (total > 0)
            report(progress, 0.9 * double(done) / double(total));
    }
};

// A member that libzip takes as already deflated: its data is the file's
// deflate stream, compressed block by block on several threads, and its
// stat says so, with the size and, once every block is out, the checksum.
// libzip owns it through the zip_source and frees it with the source.
class DeflatedMember {
public:
    // Keeps a reference to the state, which must therefore outlive the archive handle: libzip may
    // free the member as late as zip_discard. The modification time is taken once here, so later
    // stat calls agree with each other.
    DeflatedMember(const QString &path, WriteState &state)
        : m_deflater(path, DeflateLevel), m_state(state),
          m_modified(QFileInfo(path).lastModified().toSecsSinceEpoch())
    {
        zip_error_init(&m_error);
    }
    ~DeflatedMember() { zip_error_fini(&m_error); }
    DeflatedMember(const DeflatedMember &) = delete;
    DeflatedMember &operator=(const DeflatedMember &) = delete;

    qint64 size() const { return m_deflater.size(); }

    // The single entry point through which libzip drives a member; self is the pointer given to
    // zip_source_function. Failures leave their reason in m_error and return -1, and libzip then
    // fetches the reason with ZIP_SOURCE_ERROR.
    static zip_int64_t callback(void *self, void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        auto *member = static_cast<DeflatedMember *>(self);
        switch (command) {
        // Opening does not rewind anything: the deflater runs forward once, so the data can be
        // read a single time.
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_READ:
            return member->read(static_cast<char *>(data), length);
        case ZIP_SOURCE_STAT:
            return member->stat(data, length);
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&member->m_error, data, length);
        case ZIP_SOURCE_FREE:
            // The one place where a member handed over to libzip is destroyed. No other code may
            // delete it after addMember has released it.
            delete member;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            // Seeking is left out of the list, so libzip treats the data as a plain forward
            // stream. The -1 ends the variable argument list.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&member->m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

private:
    zip_int64_t stat(void *data, zip_uint64_t length)
    {
        if (length < sizeof(zip_stat_t)) {
            zip_error_set(&m_error, ZIP_ER_INVAL, 0);
            return -1;
        }
        auto *st = static_cast<zip_stat_t *>(data);
        zip_stat_init(st);
        // Declaring ZIP_CM_DEFLATE with the uncompressed size is what makes libzip take the bytes
        // from read as already compressed.
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_MTIME;
        st->size = zip_uint64_t(m_deflater.size());
        st->comp_method = ZIP_CM_DEFLATE;
        st->mtime = time_t(m_modified);
        // The checksum and the compressed size are not known before the last block, so their bits
        // stay unset until then. m_written counts the bytes already copied out to libzip.
        if (m_deflater.finished()) {
            st->valid |= ZIP_STAT_CRC | ZIP_STAT_COMP_SIZE;
            st->crc = m_deflater.crc();
            st->comp_size = m_written;
        }
        return sizeof(zip_stat_t);
    }

    // It runs inside libzip's C frames: nothing may be thrown through them.
    zip_int64_t read(char *data, zip_uint64_t length)
    {
        zip_uint64_t copied = 0;
        try {
            // Fills the caller's buffer across block borders. With length 10 and a pending block
            // of 6, it copies 6, fetches the next block and copies 4 of it; m_at then stays at 4
            // for the next call. At the end of the data it returns what it has, and finally 0.
            while (copied < length) {
                // Both are 0 at the start, so the first call fetches a block by the same path as
                // later ones. A block that comes out empty simply leads round the loop again.
                if (m_at == m_pending.size()) {
                    if (m_deflater.finished())
                        break;
                    if (m_state.cancelled && m_state.cancelled()) {
                        m_state.wasCancelled = true;
                        zip_error_set(&m_error, ZIP_ER_CANCELLED, 0);
                        return -1;
                    }
                    // A block's compressed length says nothing about progress, so the step is
                    // measured by how far the deflater has moved through the source file.
                    const qint64 before = m_deflater.consumed();
                    m_pending = m_deflater.next();
                    m_at = 0;
                    m_state.advance(m_deflater.consumed() - before);
                    continue;
                }
                const auto piece =
                    std::min<zip_uint64_t>(length - copied, zip_uint64_t(m_pending.size() - m_at));
                std::memcpy(data + copied, m_pending.constData() + m_at, piece);
                m_at += qsizetype(piece);
                copied += piece;
            }
        } catch (const ZipError &error) {
            // libzip can carry only an error code, so the full message waits in the shared state
            // for writeMembers to pick up.
            m_state.failure = error.message();
            zip_error_set(&m_error, ZIP_ER_READ, 0);
            return -1;
        } catch (...) {
            // Anything else thrown, including from the caller's cancel or progress callback, ends
            // here and reaches libzip as a plain failure.
            zip_error_set(&m_error, ZIP_ER_MEMORY, 0);
            return -1;
        }
        m_written += copied;
        return zip_int64_t(copied);
    }

    FileDeflater m_deflater;
    WriteState &m_state;
    qint64 m_modified;
    // The compressed block being handed out; m_at is the position of its first byte not yet
    // copied.
    QByteArray m_pending;
    qsizetype m_at = 0;
    zip_uint64_t m_written = 0;
    zip_error_t m_error;
};

// Runs before any file is created, so a bad list leaves no trace on the disk. The first fault
// found is the one reported.
void checkSources(const QString &archivePath, const QList<ZipSource> &files)
{
    if (files.isEmpty())
        throw ZipError(QStringLiteral("Нет файлов для архива") + bracketed(archivePath));
    QSet<QString> seen;
    for (const ZipSource &file : files) {
        if (!isFlatFileName(file.nameInArchive))
            throw ZipError(QStringLiteral("Недопустимое имя файла в архиве: \"") + file.nameInArchive +
                           QStringLiteral("\""));
        if (!QFileInfo(file.sourcePath).isFile())
            throw ZipError(QStringLiteral("Файл не найден") + bracketed(file.sourcePath));
        // Names differing only in case count as duplicates: "Report.txt" and "REPORT.TXT" would
        // overwrite each other when unpacked on a file system that ignores case.
        const QString folded = file.nameInArchive.toCaseFolded();
        if (seen.contains(folded))
            throw ZipError(QStringLiteral("Имя файла повторяется в архиве: \"") + file.nameInArchive +
                           QStringLiteral("\""));
        seen.insert(folded);
    }
}

// A free name beside the archive for the new one while it is written and
// read back: the previous archive of that name survives until then.
QString temporaryNameFor(const QString &archivePath)
{
    const QFileInfo target(archivePath);
    const QDir folder = target.absoluteDir();
    if (!folder.exists())
        throw ZipError(QStringLiteral("Папка не найдена") + bracketed(folder.path()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For "books.zip" the first candidate is ".books.zip.part0", then ".books.zip.part1" and
        // so on. It sits in the archive's own folder, so the final replacement stays on one file
        // system.
        const QString candidate =
            folder.filePath(QStringLiteral(".") + target.fileName() + QStringLiteral(".part%1").arg(attempt));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
    throw ZipError(QStringLiteral("Не удаётся создать временный файл") + bracketed(folder.path()));
}

// Deletes the temporary archive on every way out of writeZip until keep is set: a failed write, a
// failed read-back, a cancel or a failed replacement.
struct TemporaryRemover {
    QString path;
    bool keep = false;
    ~TemporaryRemover()
    {
        if (!keep)
            QFile::remove(path);
    }
};

// Registers one file with the archive. No member data is read by libzip yet; that happens in
// zip_close.
void addMember(zip_t *za, const ZipSource &file, WriteState &state)
{
    // Ownership moves in steps: the unique_ptr holds the member until zip_source_function
    // succeeds, then the source does, and after zip_file_add the archive holds the source.
    auto member = std::make_unique<DeflatedMember>(file.sourcePath, state);
    state.total += member->size();
    zip_source_t *source = zip_source_function(za, &DeflatedMember::callback, member.get());
    if (!source)
        throw ZipError(QStringLiteral("Не удалось добавить файл") + bracketed(file.sourcePath) +
                       QStringLiteral(": ") + describe(zip_get_error(za)));
    (void)member.release(); // the source frees it
    const QByteArray name = file.nameInArchive.toUtf8();
    // The member keeps libzip's default method, so the deflated data goes in
    // as it is, without being compressed again.
    if (zip_file_add(za, name.constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
        // A failed zip_file_add leaves the source with the caller. Freeing it sends
        // ZIP_SOURCE_FREE, which deletes the member too.
        zip_source_free(source);
        throw ZipError(QStringLiteral("Не удалось добавить файл") + bracketed(file.sourcePath) +
                       QStringLiteral(": ") + describe(zip_get_error(za)));
    }
}

// Adds every file and writes the archive; libzip pulls each member's blocks
// as they come out of the compressors.
void writeMembers(const QString &archivePath, const QString &temporaryPath, const QList<ZipSource> &files,
                  WriteState &state)
{
    int code = 0;
    // ZIP_EXCL makes the opening fail if a file of that name has appeared since temporaryNameFor
    // chose it.
    ArchivePtr za(zip_open(QFile::encodeName(temporaryPath).constData(), ZIP_CREATE | ZIP_EXCL, &code));
    if (!za)
        throw ZipError(QStringLiteral("Не удалось создать архив") + bracketed(archivePath) +
                       QStringLiteral(": ") + describeLibzipError(code));
    for (const ZipSource &file : files)
        addMember(za.get(), file, state);
    report(state.progress, 0.0);
    // All the work happens in this call: libzip reads the members through their callbacks and
    // writes the file. On failure the handle stays valid and za discards it after the error has
    // been read.
    if (zip_close(za.get()) != 0) {
        // The order matters: a cancel and an unreadable source both look like a failed read to
        // libzip, so the state is asked first and libzip's own error is used only when the state
        // has nothing to say.
        if (state.wasCancelled)
            throw Cancelled();
        if (!state.failure.isEmpty())
            throw ZipError(QStringLiteral("Не удалось записать архив") + bracketed(archivePath) +
                           QStringLiteral(": ") + state.failure);
        throw ZipError(QStringLiteral("Не удалось записать архив") + bracketed(archivePath) +
                       QStringLiteral(": ") + describe(zip_get_error(za.get())));
    }
    (void)za.release(); // zip_close freed it
}

} // namespace

// Accepts a bare file name with no path in it. Names like "a..b" or ".hidden" pass; "a/b", "a\b"
// and "C:x" do not. Both the writing side and the expected names of an extraction rely on this
// test.
bool isFlatFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar ch : name) {
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch == QLatin1Char(':') ||
            ch.unicode() < 0x20 || ch.unicode() == 0x7f)
            return false;
    }
    return true;
}

void writeZip(const QString &archivePath, const QList<ZipSource> &files, const ProgressCallback &progress,
              const CancelCheck &cancelled)
{
    checkSources(archivePath, files);
    // libzip writes its own temporary file at close and renames it into place;
    // we add one more step so that the previous archive of this name survives
    // until the new one has been read back.
    const QString temporaryPath = temporaryNameFor(archivePath);
    TemporaryRemover remover{temporaryPath};
    WriteState state;
    state.progress = progress;
    state.cancelled = cancelled;
    writeMembers(archivePath, temporaryPath, files, state);
    // Checks the temporary file, not the target, so a failure or a cancel here still leaves the
    // previous archive in place.
    readBack(temporaryPath, int(files.size()), cancelled);
    try {
        safefile::replaceWith(temporaryPath, archivePath);
    } catch (const safefile::FileWriteError &error) {
        throw ZipError(error.message());
    }
    // Set after replaceWith has returned without throwing; any earlier and a failed replacement
    // would leave the temporary file behind.
    remover.keep = true;
    report(progress, 1.0);
}

// Reports the directory as it stands, unsafe names, links and encrypted members included, and
// judges none of them. No member data is read, so the sizes are the archive's own claims.
QList<ZipEntry> listZip(const QString &archivePath)
{
    ArchivePtr za = openForReading(archivePath);
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    QList<ZipEntry> entries;
    entries.reserve(qsizetype(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = zip_uint64_t(i);
        ZipEntry entry;
        entry.name = memberName(za.get(), index);
        const MemberStat st = statMember(za.get(), index);
        entry.size = st.size;
        entry.compressedSize = st.compressedSize;
        entry.modified = st.modified;
        entry.isEncrypted = st.encrypted;
        // A zip has no separate mark for folders that is relied on here; by convention their names
        // end with a slash.
        entry.isDirectory = entry.name.endsWith(QLatin1Char('/'));
        entry.isSymlink = isSymlinkMember(za.get(), index);
        entries.append(entry);
    }
    return entries;
}

namespace {

// One member that passed all checks. The index finds it in the archive, while outputName comes
// from the caller's list, so the archive's spelling is not used for the file on disk.
struct PlannedMember {
    zip_uint64_t index = 0;
    QString outputName; // the caller's spelling
    qint64 size = 0;
    QDateTime modified;
};

// Unpacks one member into a new file in the staging folder. On an exception the partial file stays
// there and goes away with the folder.
void extractMember(zip_t *za, const PlannedMember &member, const QString &outputPath, qint64 maxEntrySize,
                   const std::function<void(qint64)> &advance)
{
    ZipFilePtr zf(zip_fopen_index(za, member.index, 0));
    if (!zf)
        throw ZipError(QStringLiteral("Не удалось распаковать файл \"") + member.outputName +
                       QStringLiteral("\": ") + describe(zip_get_error(za)));
    QFile out(outputPath);
    // NewOnly refuses to write into a file that already exists.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw ZipError(QStringLiteral("Не удалось создать файл") + bracketed(outputPath));
    QByteArray buffer(ChunkSize, Qt::Uninitialized);
    qint64 written = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(zf.get(), buffer.data(), zip_uint64_t(buffer.size()));
        if (n < 0)
            throw ZipError(QStringLiteral("Не удалось распаковать файл \"") + member.outputName +
                           QStringLiteral("\": ") + describe(zip_file_get_error(zf.get())));
        if (n == 0)
            break;
        // Counted and checked before the write, so no byte beyond the claimed size reaches the
        // disk. For a claim of 100000 bytes, full reads give 65536 and then 34464; one byte more
        // stops the unpacking.
        written += n;
        // The sizes in the directory are the archive's own claim; the data
        // itself is held to them and to the cap.
        if (written > member.size || written > maxEntrySize)
            throw ZipError(QStringLiteral("Файл \"") + member.outputName +
                           QStringLiteral("\" в архиве больше заявленного размера"));
        if (out.write(buffer.constData(), n) != n)
            throw ZipError(QStringLiteral("Не удалось записать файл") + bracketed(outputPath));
        advance(n);
    }
    // The loop catches too much data, and this catches too little. An empty member passes with 0
    // on both sides and leaves an empty file.
    if (written != member.size)
        throw ZipError(QStringLiteral("Файл \"") + member.outputName +
                       QStringLiteral("\" в архиве повреждён"));
    if (!out.flush())
        throw ZipError(QStringLiteral("Не удалось записать файл") + bracketed(outputPath));
    syncFile(out);
    out.close();
    // The time is set through a second handle after the first is closed, since writing would move
    // it again. Failing to set it is not an error: the content is already complete.
    if (member.modified.isValid()) {
        QFile stamped(outputPath);
        if (stamped.open(QIODevice::ReadWrite))
            stamped.setFileTime(member.modified, QFileDevice::FileModificationTime);
    }
}

// Moves the staged files into the target, keeping what they replace aside so
// that a failure half-way puts every file back as it was.
class TargetSwap {
public:
    TargetSwap(const QString &targetFolder, const QString &stagedFolder, const QString &asideFolder)
        : m_target(targetFolder), m_staged(stagedFolder), m_aside(asideFolder)
    {
        // A snapshot of the files present before any move; folders are not in it. It is not
        // updated later, so each case-folded name may be handled once, which the plan guarantees
        // by refusing duplicates.
        const QStringList present = m_target.entryList(QDir::Files | QDir::System | QDir::Hidden);
        for (const QString &name : present)
            m_presentByFolded.insert(name.toCaseFolded(), name);
    }

    // Any exception between construction and commit lands here and undoes the moves. The folder
    // with the files put aside must still exist then, so the swap has to end before the staging
    // folder does.
    ~TargetSwap()
    {
        if (!m_committed)
            rollback();
    }

    // Every file of the target that matches the name in any case.
    QStringList presentVariants(const QString &name) const
    {
        QStringList result;
        const QString folded = name.toCaseFolded();
        for (auto it = m_presentByFolded.constFind(folded);
             it != m_presentByFolded.cend() && it.key() == folded; ++it)
            result.append(it.value());
        return result;
    }

    // Must come before placeStaged for the same name, because rename would silently replace the
    // old file and rollback could not bring it back.
    void putAside(const QString &existingName)
    {
        // Numbers serve as names aside: the first file becomes "0", the next "1". They cannot
        // clash, whatever the originals are called.
        const QString asideName = QString::number(m_asideMoves.size());
        renameOrThrow(m_target.filePath(existingName), m_aside.filePath(asideName));
        // Recorded only after the rename succeeded, so rollback touches just the moves that took
        // place.
        m_asideMoves.append({existingName, asideName});
    }

    void placeStaged(const QString &name)
    {
        renameOrThrow(m_staged.filePath(name), m_target.filePath(name));
        m_placed.append(name);
    }

    void commit() { m_committed = true; }

private:
    static void renameOrThrow(const QString &from, const QString &to)
    {
        if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
            throw ZipError(QStringLiteral("Не удалось заменить файл") + bracketed(to));
    }

    void rollback() noexcept
    {
        // New files go first, then the old ones return. The other way round, a restored file with
        // the same name as a placed one would be deleted again.
        for (auto it = m_placed.crbegin(); it != m_placed.crend(); ++it)
            QFile::remove(m_target.filePath(*it));
        for (auto it = m_asideMoves.crbegin(); it != m_asideMoves.crend(); ++it)
            std::rename(QFile::encodeName(m_aside.filePath(it->second)).constData(),
                        QFile::encodeName(m_target.filePath(it->first)).constData());
    }

    QDir m_target;
    QDir m_staged;
    QDir m_aside;
    // A multi-hash, since a case-sensitive file system can hold "a.txt" and "A.TXT" side by side,
    // and both fold to one key.
    QMultiHash<QString, QString> m_presentByFolded;
    QList<std::pair<QString, QString>> m_asideMoves; // original name, name aside
    QStringList m_placed;
    bool m_committed = false;
};

} // namespace

namespace {

QString stagingPrefix()
{
    return QStringLiteral(".unzip-");
}

} // namespace

// Removes staging folders that an interrupted extraction left in the folder and returns how many
// went. The staging folder of a running extractZip matches as well, so call it only while nothing
// is being unpacked there.
int removeLeftoverStaging(const QString &folder)
{
    QDir dir(folder);
    const QFileInfo folderInfo(folder);
    // A missing folder or a symbolic link in its place is left alone and counts as nothing
    // removed.
    if (!folderInfo.isDir() || folderInfo.isSymLink())
        return 0;
    int removed = 0;
    const QFileInfoList entries = dir.entryInfoList({QString(stagingPrefix() + QLatin1Char('*'))},
                                                    QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // QTemporaryDir's "XXXXXX": exactly six characters after the prefix.
        if (entry.fileName().size() != stagingPrefix().size() + 6 || entry.isSymLink())
            continue;
        // removeRecursively never follows a link inside the folder.
        if (QDir(entry.filePath()).removeRecursively())
            ++removed;
    }
    return removed;
}

// Returns the reason why a member breaks a limit, or an empty text when it fits. A value equal to
// a limit still passes. totalBefore is the sum of the members already accepted.
QString limitBreach(const QString &name, qint64 size, qint64 compressedSize, qint64 totalBefore,
                    const ExtractOptions &options)
{
    // arg binds to the last literal alone, so a "%1" inside the member's name is not taken for a
    // placeholder.
    if (size > options.maxEntrySize)
        return QStringLiteral("файл слишком велик \"") + name + QStringLiteral("\" (%1 байт)").arg(size);
    // With a maxRatio of 100 and 1000 compressed bytes, more than 100000 unpacked bytes are
    // refused, provided the size is above RatioExemptSize. A compressed size of 0 counts as 1, so
    // the limit does not drop to zero.
    if (size > ExtractOptions::RatioExemptSize &&
        double(size) > options.maxRatio * double(std::max<qint64>(compressedSize, 1)))
        return QStringLiteral("файл \"") + name +
               QStringLiteral("\" сжат неправдоподобно сильно (%1 байт из %2)").arg(size).arg(compressedSize);
    // Written as a subtraction so that adding a huge claimed size cannot overflow. With a limit of
    // 100 and 70 already planned, 30 still fits and 31 does not.
    if (size > options.maxTotalSize - totalBefore)
        return QStringLiteral("распакованные файлы слишком велики (более %1 байт)").arg(options.maxTotalSize);
    return QString();
}

namespace {

// The expected names by their case-folded spelling, once the options are
// known to be sound.
QHash<QString, QString> expectedNamesOf(const QString &targetFolder, const ExtractOptions &options)
{
    QHash<QString, QString> expectedByFolded;
    for (const QString &name : options.expectedNames) {
        if (!isFlatFileName(name))
            throw ZipError(QStringLiteral("Недопустимое имя файла для распаковки: \"") + name +
                           QStringLiteral("\""));
        // If two expected names differ only in case, the later spelling replaces the earlier one.
        expectedByFolded.insert(name.toCaseFolded(), name);
    }
    // A required name outside the expected ones could never be planned, so it is reported as the
    // caller's mistake before the archive is even opened.
    for (const QString &name : options.requiredNames) {
        if (!expectedByFolded.contains(name.toCaseFolded()))
            throw ZipError(QStringLiteral("Обязательный файл не входит в список распаковки: \"") + name +
                           QStringLiteral("\""));
    }
    const QFileInfo targetInfo(targetFolder);
    if (!targetInfo.isDir())
        throw ZipError(QStringLiteral("Папка не найдена") + bracketed(targetFolder));
    return expectedByFolded;
}

// What an extraction takes out of the archive, judged before a single byte
// is written.
struct ExtractionPlan {
    ExtractResult result; // its `skipped` so far
    QList<PlannedMember> members;
    // The keys are the same folded ones as in expectedByFolded, so the two can be compared
    // directly.
    QSet<QString> planned; // case-folded names taken
    qint64 total = 0;
};

// Walks the directory once and sorts each member into planned, skipped or a reason to refuse the
// whole archive. It reads only the directory's claims; extractMember later holds the data to them.
ExtractionPlan planExtraction(zip_t *za, const QString &archivePath,
                              const QHash<QString, QString> &expectedByFolded, const ExtractOptions &options)
{
    ExtractionPlan plan;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = zip_uint64_t(i);
        const QString name = memberName(za, index);
        const QString reason = unsafeReason(name);
        const bool link = reason.isEmpty() && isSymlinkMember(za, index);
        // With skipUnsafeMembers, a bad name or a link costs only that member; otherwise it
        // condemns the archive. This comes before the match with the expected names, so an unsafe
        // member matters even if nobody asked for it.
        if ((!reason.isEmpty() || link) && options.skipUnsafeMembers) {
            plan.result.skipped.append(name);
            continue;
        }
        if (!reason.isEmpty())
            refuse(archivePath, reason);
        if (link)
            refuse(archivePath, QStringLiteral("символическая ссылка \"") + name + QStringLiteral("\""));
        // The full member name is compared, and expected names have no folders, so "docs/a.txt"
        // does not match an expected "a.txt" and is skipped. So are folder entries.
        const auto expected = expectedByFolded.constFind(name.toCaseFolded());
        if (expected == expectedByFolded.cend()) {
            plan.result.skipped.append(name);
            continue;
        }
        // Concerns expected names only: "A.txt" and "a.txt" together are refused, as both would
        // land in one output file. Repeated names among skipped members do no harm.
        if (plan.planned.contains(expected.key()))
            refuse(archivePath, QStringLiteral("имя файла повторяется \"") + name + QStringLiteral("\""));
        const MemberStat st = statMember(za, index);
        if (st.encrypted)
            refuse(archivePath, QStringLiteral("файл защищён паролем \"") + name + QStringLiteral("\""));
        // plan.total does not include this member yet, as limitBreach expects; it is added below
        // only once the member has passed.
        const QString breach = limitBreach(name, st.size, st.compressedSize, plan.total, options);
        if (!breach.isEmpty())
            refuse(archivePath, breach);
        plan.total += st.size;
        plan.planned.insert(expected.key());
        plan.members.append({index, expected.value(), st.size, st.modified});
    }
    // Can be judged only after the whole directory has been seen, since the members may come in
    // any order.
    for (const QString &name : options.requiredNames) {
        if (!plan.planned.contains(name.toCaseFolded()))
            refuse(archivePath, QStringLiteral("нет файла \"") + name + QStringLiteral("\""));
    }
    return plan;
}

void unpackPlanned(zip_t *za, const ExtractionPlan &plan, const QString &stagedFolder,
                   const ExtractOptions &options)
{
    report(options.progress, 0.0);
    qint64 done = 0;
    // Runs after each written block, so a cancel takes effect within one block of at most
    // ChunkSize bytes. Empty members write no block and therefore do not call it.
    const auto advance = [&](qint64 bytes) {
        if (options.cancelled && options.cancelled())
            throw Cancelled();
        done += bytes;
        // Unpacking takes the range 0..0.95; the rest is left for the verification and the swap,
        // after which extractZip reports 1.0.
        if (plan.total > 0)
            report(options.progress, 0.95 * double(done) / double(plan.total));
    };
    for (const PlannedMember &member : plan.members)
        extractMember(za, member, QDir(stagedFolder).filePath(member.outputName), options.maxEntrySize,
                      advance);
}

// Puts the staged files in place of their namesakes (and takes the stale
// expected names away when asked): all of it, or nothing.
void placeStaged(const QString &targetFolder, const QString &stagedFolder, const QString &asideFolder,
                 const QHash<QString, QString> &expectedByFolded, ExtractionPlan &plan,
                 const ExtractOptions &options)
{
    TargetSwap swap(targetFolder, stagedFolder, asideFolder);
    for (const PlannedMember &member : plan.members) {
        // Every spelling of the name is moved aside, not just the exact one, so that no old
        // "README.TXT" stays next to a new "readme.txt".
        for (const QString &existing : swap.presentVariants(member.outputName))
            swap.putAside(existing);
        swap.placeStaged(member.outputName);
        plan.result.extracted.append(member.outputName);
    }
    // Expected names that the archive did not contain are taken out of the target. They are moved
    // aside like replaced files, so a later failure returns them, and they vanish with the staging
    // folder after the commit.
    if (options.removeStaleExpected) {
        for (auto it = expectedByFolded.cbegin(); it != expectedByFolded.cend(); ++it) {
            if (plan.planned.contains(it.key()))
                continue;
            for (const QString &existing : swap.presentVariants(it.value())) {
                swap.putAside(existing);
                // Lists the name as it was spelled on disk, which may differ from the caller's.
                plan.result.removed.append(existing);
            }
        }
    }
    // The last step, once no further move can fail; from here on the destructor leaves the new
    // files in place.
    swap.commit();
}

} // namespace

ExtractResult extractZip(const QString &archivePath, const QString &targetFolder,
                         const ExtractOptions &options)
{
    // Checks the options and the target before opening the archive, so that a caller's mistake is
    // not reported as a fault of the archive.
    const QHash<QString, QString> expectedByFolded = expectedNamesOf(targetFolder, options);
    ArchivePtr za = openForReading(archivePath);
    ExtractionPlan plan = planExtraction(za.get(), archivePath, expectedByFolded, options);

    // The staging folder lies inside the target so every later move is a
    // rename on one file system. It is removed, with whatever the swap put
    // aside, when this function leaves.
    QTemporaryDir staging(QDir(targetFolder).filePath(stagingPrefix() + QStringLiteral("XXXXXX")));
    if (!staging.isValid())
        throw ZipError(QStringLiteral("Не удаётся создать временную папку") + bracketed(targetFolder));
    const QString stagedFolder = staging.filePath(QStringLiteral("new"));
    const QString asideFolder = staging.filePath(QStringLiteral("old"));
    if (!QDir().mkdir(stagedFolder) || !QDir().mkdir(asideFolder))
        throw ZipError(QStringLiteral("Не удаётся создать временную папку") + bracketed(targetFolder));

    unpackPlanned(za.get(), plan, stagedFolder, options);
    // All data has been read, so the archive is closed before the caller's verification and the
    // swap run.
    za.reset();
    // The caller sees the complete staged files while the target is still untouched. An exception
    // thrown from here drops the staging folder and changes nothing else.
    if (options.verify)
        options.verify(stagedFolder);
    placeStaged(targetFolder, stagedFolder, asideFolder, expectedByFolded, plan, options);
    report(options.progress, 1.0);
    return plan.result;
}

} // namespace archive
