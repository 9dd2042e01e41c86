#include "DatabaseFilesRules.h"
#include "DataFileCheck.h"
#include "DataPath.h"
#include "HomeLinks.h"
#include "IniFile.h"
#include "PasswordUnit.h"
#include "SchemaCatalogue.h"

#include "Database.h"
#include "ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dbfiles {

namespace {

// A function rather than a static: a restore may run before static
// initialisation of this file is done (a child process's first act).
QString databaseName()
{
    return QString::fromLatin1(db::Database::FileName);
}

QString bracketed(const QString &path)
{
    return QStringLiteral(" [") + QDir::toNativeSeparators(path) + QStringLiteral("]");
}

// A restored file may be large, but never larger than the disk can take
// beside the data it replaces, and never absurdly so.
qint64 restoreSizeCap(const QString &folder)
{
    // Far above any household's data file, far below what a bomb would write.
    constexpr qint64 hardCap = qint64(4) << 30;
    const QStorageInfo storage(folder);
    const qint64 free = storage.isValid() ? storage.bytesAvailable() : hardCap;
    return std::min(hardCap, std::max<qint64>(free, 0));
}

// The directory entry of a rename survives a power cut only once the folder
// itself is synced.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A second name for `current` while the restored file takes its place: a
// hard link where the file system has them, else a copy made durable before
// anything is replaced. False when neither could be made.
bool keepUnderSecondName(const QString &current, const QString &previous)
{
    const QByteArray from = QFile::encodeName(current);
    const QByteArray to = QFile::encodeName(previous);
    if (RestoreJob::hardLink(from.constData(), to.constData()) == 0)
        return true;
    switch (errno) {
    case EPERM:
    case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
    case EXDEV:
    case EMLINK:
    case ENOSYS:
        break;
    default:
        return false;
    }
    // No hard links on this drive: the old data is copied whole; the
    // database is closed, so the copy is the book as it stands.
    QFile::remove(previous);
    bool kept = QFile::copy(current, previous);
    if (kept) {
        const int fd = ::open(to.constData(), O_RDONLY);
        kept = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
    }
    if (!kept)
        QFile::remove(previous);
    return kept;
}

// The engine takes a journal for one to roll back only when its first byte
// is not zero.
bool journalHasHeader(const QString &journal)
{
    QFile file(journal);
    if (!file.open(QIODevice::ReadOnly))
        return file.exists();
    const QByteArray head = file.read(1);
    return !head.isEmpty() && head.at(0) != '\0';
}

QStringList requiredBookTables()
{
    QStringList tables{QStringLiteral("Family"), QStringLiteral("Money"), QStringLiteral("Curs")};
    for (const QString &table : datastore::coreTableNames()) {
        if (!datastore::secondaryTableNames().contains(table))
            tables << table;
    }
    return tables;
}

// The engine's failure in the user's words: its own are English.
QString engineReason(const db::DbError &error)
{
    switch (error.code() & 0xff) {
    case SQLITE_CORRUPT:
        return QStringLiteral("файл базы данных повреждён");
    case SQLITE_NOTADB:
        return QStringLiteral("файл не является базой данных программы");
    case SQLITE_FULL:
        return QStringLiteral("на диске нет свободного места");
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
        return QStringLiteral("файл не удаётся прочитать");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("файл занят другой программой");
    case 0:
        return error.message(); // our own words
    default:
        return QStringLiteral("ошибка базы данных (код %1)").arg(error.code());
    }
}

db::Database *openForCheck(const QString &file, const db::Catalogue &catalogue,
                           std::unique_ptr<db::Database> &holder)
{
    db::OpenOptions options;
    options.create = false;
    options.exclusive = false;
    holder = db::Database::openFile(file, catalogue, options);
    return holder.get();
}

} // namespace

// ---------------------------------------------------------------- names

QString manualArchiveName(const QString &archiveFrom, const QDate &day)
{
    return archiveFrom + day.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1String(ArchiveExtension);
}

QString automaticArchivePath(const QString &folder, const QString &prefix, const QString &separator,
                             const QDate &day)
{
    return QDir(folder).filePath(prefix + separator + day.toString(QStringLiteral("yyyy-MM-dd")) +
                                 QLatin1String(ArchiveExtension));
}

bool isAutomaticArchiveName(const QString &fileName, const QString &prefix, const QString &separator)
{
    if (prefix.isEmpty())
        return false;
    const QString head = prefix + separator;
    const QString tail = QLatin1String(ArchiveExtension);
    if (!fileName.startsWith(head) || !fileName.endsWith(tail, Qt::CaseInsensitive))
        return false;
    const QString date = fileName.mid(head.size(), fileName.size() - head.size() - tail.size());
    return date.size() == 10 && QDate::fromString(date, QStringLiteral("yyyy-MM-dd")).isValid();
}

// ---------------------------------------------------------------- retention

int CompareArchiveDates(const AFileList &a, const AFileList &b)
{
    if (a.time < b.time)
        return 1;
    if (a.time > b.time)
        return -1;
    return 0;
}

QDateTime GetArchiveFileDate(const QString &path)
{
    const QFileInfo info(path);
    QDateTime time = info.birthTime();
    if (!time.isValid())
        time = info.lastModified();
    return time.isValid() ? time.toLocalTime() : QDateTime::currentDateTime();
}

int archivesToKeep(int p6)
{
    return p6 > 0 ? p6 : 7;
}

QList<AFileList> listAutomaticArchives(const QString &folder, const QString &prefix, const QString &separator)
{
    QList<AFileList> list;
    if (prefix.isEmpty())
        return list;
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (isAutomaticArchiveName(name, prefix, separator))
            list.append({name, GetArchiveFileDate(dir.filePath(name))});
    }
    std::sort(list.begin(), list.end(), [](const AFileList &a, const AFileList &b) {
        const int order = CompareArchiveDates(a, b);
        return order != 0 ? order < 0 : a.name > b.name;
    });
    return list;
}

QStringList pruneAutomaticArchives(const QString &folder, const QString &prefix, const QString &separator,
                                   int keep)
{
    QStringList deleted;
    const QList<AFileList> list = listAutomaticArchives(folder, prefix, separator);
    const QDir dir(folder);
    for (int i = std::max(keep, 1); i < list.size(); ++i) {
        if (QFile::remove(dir.filePath(list.at(i).name)))
            deleted << list.at(i).name;
    }
    return deleted;
}

// ---------------------------------------------------------------- backup

namespace {

const QString backupScratchPrefix = QStringLiteral(".ledgora-backup-");

} // namespace

int removeBackupLeftovers(const QString &folder)
{
    const QFileInfo folderInfo(folder);
    if (folder.isEmpty() || !folderInfo.isDir() || folderInfo.isSymLink())
        return 0;
    // QTemporaryDir's "XXXXXX", and the archive's temporary name with the
    // suffix the packer adds to it while it writes.
    static const QRegularExpression scratch(QStringLiteral("^\\.ledgora-backup-[^/]{6}$"));
    static const QRegularExpression partial(
        QStringLiteral("^\\..+\\.ldg\\.part[0-9]{1,2}(\\.[A-Za-z0-9]{6})?$"),
        QRegularExpression::CaseInsensitiveOption);
    int removed = 0;
    const QFileInfoList entries =
        QDir(folder).entryInfoList({QStringLiteral(".*")}, QDir::Dirs | QDir::Files | QDir::Hidden |
                                                               QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink())
            continue;
        const QString name = entry.fileName();
        if (entry.isDir() && scratch.match(name).hasMatch()) {
            // removeRecursively never follows a link inside the folder.
            if (QDir(entry.filePath()).removeRecursively())
                ++removed;
        } else if (entry.isFile() && partial.match(name).hasMatch()) {
            if (QFile::remove(entry.filePath()))
                ++removed;
        }
    }
    return removed;
}

namespace {

const QString BackupNoteSection = QStringLiteral("TfmMain");
const QString BackupNoteKey = QStringLiteral("BackupFolderInUse");

} // namespace

void noteBackupFolder(ini::IniFile &settings, const QString &folder)
{
    if (folder.isEmpty())
        settings.deleteKey(BackupNoteSection, BackupNoteKey);
    else
        settings.writeString(BackupNoteSection, BackupNoteKey, QDir::toNativeSeparators(folder));
}

int removeNotedBackupLeftovers(ini::IniFile &settings)
{
    const QString folder = settings.readString(BackupNoteSection, BackupNoteKey, QString()).trimmed();
    if (folder.isEmpty())
        return 0;
    noteBackupFolder(settings, QString());
    // The job's own names only, and never through a link into the home, as
    // the backup itself.
    if (!QFileInfo(folder).isDir() || !homelinks::firstLink(folder).isEmpty())
        return 0;
    return removeBackupLeftovers(folder);
}

void writeBackup(db::Database &database, const QString &archivePath, const Progress &progress)
{
    const auto report = [&progress](double fraction) {
        if (progress)
            progress(fraction);
    };
    BackupJob job(database, archivePath);
    report(0.0);
    while (!job.copyStep())
        report(0.2 * job.copied());
    job.finish([&](double fraction) { report(0.2 + 0.8 * fraction); });
    report(1.0);
}

BackupJob::BackupJob(db::Database &database, QString archivePath)
    : m_catalogue(database.catalogue()), m_archive(std::move(archivePath))
{
    const QFileInfo target(m_archive);
    // The home's backup folder is the program's own: never written through a link.
    if (const QString link = homelinks::firstLink(m_archive); !link.isEmpty())
        throw FilesError(homelinks::refusalText(link));
    if (!target.absoluteDir().exists())
        throw FilesError(QStringLiteral("Папка не найдена") + bracketed(target.absolutePath()));
    // A name typed in the save dialog may be the book's own: the archive
    // would take the book's place while the program still writes to it.
    if (datastore::namesBookFile(m_archive, QFileInfo(database.filePath()).absolutePath()))
        throw FilesError(QStringLiteral("Архив нельзя записать на место файла базы данных") +
                         bracketed(m_archive));
    // A backup killed half-way left a whole copy of the book here; it is of
    // no use to anyone and may be large.
    removeBackupLeftovers(target.absolutePath());
    // The snapshot sits beside the archive: the same disk, so its size has
    // been checked where it matters, and nothing of it stays behind.
    m_scratch = std::make_unique<QTemporaryDir>(
        target.absoluteDir().filePath(backupScratchPrefix + QStringLiteral("XXXXXX")));
    if (!m_scratch->isValid())
        throw FilesError(QStringLiteral("Не удаётся создать временную папку") +
                         bracketed(target.absolutePath()));
    try {
        m_copy = std::make_unique<db::StepCopy>(database, m_scratch->filePath(databaseName()));
    } catch (const db::DbError &error) {
        throw FilesError(error.message());
    }
}

BackupJob::~BackupJob() = default;

bool BackupJob::copyStep()
{
    try {
        // About a megabyte a step: the window waits no longer than that.
        return m_copy->step(256);
    } catch (const db::DbError &error) {
        throw FilesError(error.message());
    }
}

double BackupJob::copied() const
{
    return m_copy->fraction();
}

void BackupJob::finish(const Progress &progress, const CancelCheck &cancelled)
{
    const auto report = [&progress](double fraction) {
        if (progress)
            progress(fraction);
    };
    while (!copyStep()) {
    }
    const QString snapshot = m_scratch->filePath(databaseName());
    try {
        // A snapshot SQLite has just written needs no index-by-index proof;
        // the quick check reads every page and every row.
        checkDatabaseFile(snapshot, m_catalogue, CheckDepth::Quick, cancelled);
        report(0.15);
        archive::writeZip(
            m_archive, {{databaseName(), snapshot}}, [&](double fraction) { report(0.15 + 0.85 * fraction); },
            cancelled);
    } catch (const archive::ZipError &error) {
        throw FilesError(error.message());
    }
    report(1.0);
}

// ---------------------------------------------------------------- restore

void checkDatabaseFile(const QString &file, const db::Catalogue &catalogue, CheckDepth depth,
                       const CancelCheck &cancelled)
{
    if (cancelled && cancelled())
        throw Cancelled();
    std::unique_ptr<db::Database> holder;
    try {
        db::Database &database = *openForCheck(file, catalogue, holder);
        // The whole-file check reads every page: a cancel interrupts it.
        if (cancelled)
            sqlite3_progress_handler(
                database.handle(), 1000,
                [](void *check) { return (*static_cast<const CancelCheck *>(check))() ? 1 : 0; },
                const_cast<CancelCheck *>(&cancelled));
        const QString integrity =
            database
                .scalar(depth == CheckDepth::Full ? QStringLiteral("PRAGMA integrity_check")
                                                  : QStringLiteral("PRAGMA quick_check"))
                .toString();
        if (integrity != QLatin1String("ok")) {
            // The engine's findings are English and technical: the log keeps them.
            qWarning("restore check: %s", qPrintable(integrity));
            throw FilesError(QStringLiteral("База данных в архиве повреждена."));
        }
        if (!database.tableExists(QStringLiteral("NOpM")))
            throw FilesError(QStringLiteral("В архиве нет данных программы: нет таблицы операций"));
        // The settings, the currencies, the rates and the core lists are made
        // only with a new book: a file without one of them (an exchange
        // buffer holds "ledgora.sqlite" too) is no backup of a book.
        for (const QString &table : requiredBookTables()) {
            if (!database.tableExists(table))
                throw FilesError(
                    QStringLiteral("В архиве нет резервной копии данных: нет таблицы \"%1\"").arg(table));
        }
        const QString newer = datastore::newerDataReason(database);
        if (!newer.isEmpty())
            throw FilesError(QStringLiteral("База данных в архиве записана более новой версией программы "
                                            "(%1). Обновите программу, чтобы восстановить её.")
                                 .arg(newer));
    } catch (const db::DbError &error) {
        if (cancelled && cancelled())
            throw Cancelled();
        qWarning("restore check: %s", error.what());
        throw FilesError(QStringLiteral("Файл базы данных в архиве не открывается: ") + engineReason(error) +
                         QLatin1Char('.'));
    }
}

int (*RestoreJob::hardLink)(const char *, const char *) = ::link;

RestoreJob::RestoreJob(QString archivePath, QString dataFolder, const db::Catalogue &catalogue)
    : m_archive(std::move(archivePath)), m_folder(std::move(dataFolder)), m_catalogue(catalogue)
{
}

RestoreJob::~RestoreJob()
{
    removeStaging();
}

void RestoreJob::removeStaging()
{
    // Our own folder by its exact name; nothing else in the data folder.
    QDir staging(QDir(m_folder).filePath(stagingFolderName()));
    if (staging.exists())
        staging.removeRecursively();
    m_staged.clear();
}

void RestoreJob::prepare(const Progress &progress, const CancelCheck &cancelled)
{
    if (!QFileInfo(m_folder).isDir())
        throw FilesError(QStringLiteral("Папка данных не найдена") + bracketed(m_folder));
    QList<archive::ZipEntry> entries;
    try {
        entries = archive::listZip(m_archive);
    } catch (const archive::ZipError &error) {
        throw FilesError(error.message());
    }
    // Members with paths or links are judged by the extraction itself, which
    // names what is wrong with them.
    const bool flat = std::all_of(entries.cbegin(), entries.cend(), [](const archive::ZipEntry &entry) {
        return archive::isFlatFileName(entry.name) && !entry.isSymlink;
    });
    const bool hasDatabase =
        !flat || std::any_of(entries.cbegin(), entries.cend(), [](const archive::ZipEntry &entry) {
            return entry.name.compare(databaseName(), Qt::CaseInsensitive) == 0;
        });
    if (!hasDatabase) {
        const bool tableFiles =
            std::any_of(entries.cbegin(), entries.cend(), [](const archive::ZipEntry &entry) {
                return entry.name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive);
            });
        if (tableFiles)
            throw FilesError(QStringLiteral("Архив сделан старой версией программы (файлы таблиц вместо базы "
                                            "данных) и не может быть восстановлен этой версией."));
        throw FilesError(QStringLiteral("В архиве") + bracketed(m_archive) +
                         QStringLiteral(" нет базы данных программы"));
    }

    removeStaging();
    const QString staging = QDir(m_folder).filePath(stagingFolderName());
    if (!QDir().mkpath(staging))
        throw FilesError(QStringLiteral("Не удаётся создать временную папку") + bracketed(staging));
    archive::ExtractOptions options;
    options.expectedNames = {databaseName()};
    options.requiredNames = {databaseName()};
    options.maxEntrySize = restoreSizeCap(m_folder);
    options.maxTotalSize = options.maxEntrySize;
    options.verify = [this, &cancelled](const QString &stagedFolder) {
        checkDatabaseFile(QDir(stagedFolder).filePath(databaseName()), m_catalogue, CheckDepth::Full,
                          cancelled);
    };
    options.progress = progress;
    options.cancelled = cancelled;
    try {
        archive::extractZip(m_archive, staging, options);
    } catch (const archive::ZipError &error) {
        removeStaging();
        throw FilesError(error.message());
    } catch (...) {
        removeStaging();
        throw;
    }
    m_staged = QDir(staging).filePath(databaseName());
}

void RestoreJob::settleHotJournal()
{
    // A journal left by a crash belongs to the old file; beside the new one
    // SQLite would "roll it back" into data it never saw. Opening the old file
    // rolls it back where it belongs.
    const QDir folder(m_folder);
    const QString current = folder.filePath(databaseName());
    const QString journal = current + QStringLiteral("-journal");
    if (!QFileInfo::exists(journal) || !QFileInfo::exists(current))
        return;
    try {
        std::unique_ptr<db::Database> holder;
        openForCheck(current, m_catalogue, holder)
            ->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    } catch (const db::DbError &) {
    }
    // A journal whose header is zero is no journal at all: the engine leaves
    // one so behind every transaction of a connection that keeps its lock,
    // and reads it as nothing. Only a header left by a crash still counts.
    if (journalHasHeader(journal))
        throw FilesError(
            QStringLiteral("Текущая база данных занята или не закрыта. Данные не восстановлены."));
    QFile::remove(journal);
}

void RestoreJob::commit()
{
    swapIn();
    discardPrevious();
}

void RestoreJob::swapIn()
{
    if (m_staged.isEmpty())
        throw FilesError(QStringLiteral("Архив не подготовлен к восстановлению"));
    settleHotJournal();
    const QDir folder(m_folder);
    const QString current = folder.filePath(databaseName());
    const QString previous = folder.filePath(previousFileName());
    // The old file keeps a second name until the new one is in place; the
    // rename that puts it there replaces the old name in one step.
    QFile::remove(previous);
    m_hadPrevious = QFileInfo::exists(current);
    if (m_hadPrevious && !keepUnderSecondName(current, previous))
        throw FilesError(QStringLiteral("Не удаётся сохранить текущую базу данных") + bracketed(current));
    if (std::rename(QFile::encodeName(m_staged).constData(), QFile::encodeName(current).constData()) != 0) {
        QFile::remove(previous);
        m_hadPrevious = false;
        throw FilesError(QStringLiteral("Не удаётся заменить файл") + bracketed(current));
    }
    syncFolder(m_folder);
    m_staged.clear();
    removeStaging();
}

void RestoreJob::putBack()
{
    if (!m_hadPrevious)
        throw FilesError(QStringLiteral("Прежняя база данных не сохранилась") + bracketed(m_folder));
    // What the restored file's failed opening left beside it belongs to it.
    settleHotJournal();
    const QDir folder(m_folder);
    if (std::rename(QFile::encodeName(folder.filePath(previousFileName())).constData(),
                    QFile::encodeName(folder.filePath(databaseName())).constData()) != 0)
        throw FilesError(QStringLiteral("Не удаётся вернуть прежнюю базу данных") +
                         bracketed(folder.filePath(previousFileName())));
    syncFolder(m_folder);
    m_hadPrevious = false;
}

QString RestoreJob::stagedPassword() const
{
    if (m_staged.isEmpty())
        throw FilesError(QStringLiteral("Архив не подготовлен к восстановлению"));
    try {
        std::unique_ptr<db::Database> holder;
        return StoredPassword(*openForCheck(m_staged, m_catalogue, holder));
    } catch (const db::DbError &error) {
        qWarning("restore check: %s", error.what());
        throw FilesError(QStringLiteral("Файл базы данных в архиве не открывается: ") + engineReason(error) +
                         QLatin1Char('.'));
    }
}

void RestoreJob::adoptPrevious()
{
    m_hadPrevious = QFileInfo::exists(QDir(m_folder).filePath(previousFileName()));
}

void RestoreJob::discardPrevious()
{
    if (m_hadPrevious)
        QFile::remove(QDir(m_folder).filePath(previousFileName()));
    m_hadPrevious = false;
}

// ---------------------------------------------------------------- restore leftovers

RestoreLeftover findRestoreLeftover(const QString &folder)
{
    const QDir dir(folder);
    const QFileInfo previous(dir.filePath(RestoreJob::previousFileName()));
    if (previous.isSymLink() || !previous.isFile())
        return RestoreLeftover::None;
    struct stat kept {};
    struct stat current {};
    if (::stat(QFile::encodeName(previous.filePath()).constData(), &kept) == 0 &&
        ::stat(QFile::encodeName(dir.filePath(databaseName())).constData(), &current) == 0 &&
        kept.st_dev == current.st_dev && kept.st_ino == current.st_ino)
        return RestoreLeftover::SameBook;
    return RestoreLeftover::OldBook;
}

void putBackRestoreLeftover(const QString &folder, const db::Catalogue &catalogue)
{
    RestoreJob job(QString(), folder, catalogue);
    job.adoptPrevious();
    job.putBack();
}

bool removeRestoreLeftover(const QString &folder)
{
    // Our own file by its exact name, never through a link.
    const QString previous = QDir(folder).filePath(RestoreJob::previousFileName());
    if (QFileInfo(previous).isSymLink())
        return false;
    return QFile::remove(previous);
}

QString restoreLeftoverQuestion(const QString &folder)
{
    const QFileInfo previous(QDir(folder).filePath(RestoreJob::previousFileName()));
    const double megabytes = double(previous.size()) / (1024.0 * 1024.0);
    const QString size =
        megabytes < 1.0 ? QStringLiteral("меньше 1 МБ") : QStringLiteral("%1 МБ").arg(qRound64(megabytes));
    return QStringLiteral("Восстановление из архива было прервано: в папке данных осталась прежняя база "
                          "данных\n[%1]\n(%2, от %3).\n\n"
                          "«Да» — вернуть прежнюю базу данных вместо восстановленной,\n"
                          "«Нет» — удалить прежнюю базу данных,\n"
                          "«Отмена» — оставить всё как есть и спросить при следующем запуске.")
        .arg(QDir::toNativeSeparators(previous.filePath()), size,
             previous.lastModified().toString(QStringLiteral("dd.MM.yyyy hh:mm")));
}

// ---------------------------------------------------------------- rates command

QString ratesCommandCaption(int bankCheck)
{
    return bankCheck == 0 ? QStringLiteral("Обновить курсы валют: ЦентроБанк России")
                          : QStringLiteral("Обновить курсы валют: National Bank of Moldova");
}

// ---------------------------------------------------------------- recent folders

namespace {

QString comparable(const QString &folder)
{
    const QString trimmed = folder.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QFileInfo info(trimmed);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

bool sameFolder(const QString &a, const QString &b)
{
    const QString left = comparable(a);
    return !left.isEmpty() && left == comparable(b);
}

QStringList UpdateRecentBases(QStringList entries, const QString &folder, const QString &previous)
{
    while (entries.size() < RecentCount)
        entries << QString();
    entries = entries.mid(0, RecentCount);
    for (const QString &entry : std::as_const(entries)) {
        if (sameFolder(entry, folder))
            return entries;
    }
    int highest = 0;
    for (int i = 0; i < RecentCount; ++i) {
        if (!entries.at(i).trimmed().isEmpty())
            highest = i + 1;
    }
    const QString shown = QDir::toNativeSeparators(QDir::cleanPath(folder));
    if (highest == 0) {
        entries[0] = QDir::toNativeSeparators(QDir::cleanPath(previous));
        entries[1] = shown;
    } else if (highest < RecentCount) {
        entries[highest] = shown;
    } else {
        entries.removeFirst();
        entries << shown;
    }
    return entries;
}

} // namespace dbfiles
