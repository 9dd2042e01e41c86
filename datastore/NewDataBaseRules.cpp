#include "NewDataBaseRules.h"

#include "AppPaths.h"
#include "BalanceRule.h"
#include "BaseManagerRules.h"
#include "CreateMissingTables.h"
#include "DataModule.h"
#include "Database.h"
#include "FirstDataFolder.h"
#include "IniFile.h"
#include "LockFileTakeover.h"
#include "SchemaCatalogue.h"
#include "SchemaUpgrade.h"
#include "Servis.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <filesystem>
#include <system_error>

namespace {

const QString TemporarySuffix = QStringLiteral(".new");

std::filesystem::path toPath(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

QString quoted(const QString &name)
{
    return db::quoteIdentifier(name);
}

// Copies every row of a table of the open database into the same table of
// the new one, field by field for the fields both have. Reading through our
// own statements keeps the open file out of any file copy.
void copyRows(db::Database &source, db::Database &target, const QString &table)
{
    QHash<QString, QString> sourceFields;
    for (const db::ColumnInfo &column : source.columns(table))
        sourceFields.insert(column.name.toLower(), column.name);
    QStringList fields;
    for (const db::ColumnInfo &column : target.columns(table)) {
        if (sourceFields.contains(column.name.toLower()))
            fields.append(column.name);
    }
    if (fields.isEmpty())
        return;
    QStringList names;
    QStringList placeholders;
    for (const QString &field : fields) {
        names.append(quoted(field));
        placeholders.append(QStringLiteral("?"));
    }
    const QString canonical = target.resolveTable(table);
    db::Statement read(source, QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                   .arg(names.join(QLatin1Char(',')), quoted(canonical)));
    db::Statement write(target, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(quoted(canonical), names.join(QLatin1Char(',')),
                                         placeholders.join(QLatin1Char(','))));
    const int count = int(fields.size());
    while (read.step()) {
        for (int column = 0; column < count; ++column)
            write.bind(column + 1, read.value(column));
        write.step();
        write.reset();
    }
}

class Builder {
public:
    Builder(db::Database &source, db::Database &target, const NewDataBaseOptions &options,
            const std::function<void(int)> &progress, const std::function<void(const QString &)> &beforeCopy)
        : m_source(source), m_target(target), m_options(options), m_progress(progress),
          m_beforeCopy(beforeCopy)
    {
    }

    void run()
    {
        // Without these three the new folder cannot be opened at all, so
        // a failure here stops the build.
        step(1);
        copyTable(QStringLiteral("Family"), true);
        step(2);
        copyTable(QStringLiteral("Money"), true);
        step(3);
        copyTable(QStringLiteral("Curs"), true);

        // Fresh accounts, articles, clients, operations and postings with
        // their first rows; the settings row names account 1 and client 1.
        step(4);
        datastore::createCoreTables(m_target);
        step(10);

        if (m_options.accounts || m_options.carryBalances)
            replaceTable(QStringLiteral("Schet"));
        step(11);
        if (m_options.articles || m_options.carryBalances)
            replaceTable(QStringLiteral("NOp"));
        if (m_options.clients)
            replaceTable(QStringLiteral("NOpClient"));
        if (m_options.projects && copyTable(QStringLiteral("Dolg"), false))
            m_target.exec(QStringLiteral("UPDATE \"Dolg\" SET \"SUM_Value\" = 0"));
        if (m_options.scheduler) {
            copyTable(QStringLiteral("tblScheduler"), false);
            copyTable(QStringLiteral("shedulerres"), false);
        }
        if (m_options.scenarios) {
            copyTable(QStringLiteral("tPrv"), false);
            copyTable(QStringLiteral("tPrvDetail"), false);
        }
        if (m_options.budgets) {
            copyTable(QStringLiteral("Budget"), false);
            copyTable(QStringLiteral("BudgetM"), false);
            copyTable(QStringLiteral("b_lim"), false);
        }
        if (m_options.carryBalances)
            carryBalances();

        // Everything not copied or created above, in the current layout.
        datastore::SchemaUpgrade(m_target).run();
        step(12);
    }

private:
    void step(int position)
    {
        if (m_progress)
            m_progress(position);
    }

    // Creates the table in the new database and fills it from the open one.
    // A list the open folder lacks is left to the upgrade (answers false);
    // a required table that is missing is an error.
    bool copyTable(const QString &table, bool required)
    {
        if (!m_source.tableExists(table)) {
            if (required)
                throw NewDataBaseError(QStringLiteral(" Ошибка копирования! >> ") + table);
            return false;
        }
        if (m_beforeCopy)
            m_beforeCopy(table);
        if (!m_target.tableExists(table))
            m_target.createTable(table);
        copyRows(m_source, m_target, table);
        return true;
    }

    void replaceTable(const QString &table)
    {
        if (!m_source.tableExists(table))
            return;
        if (m_beforeCopy)
            m_beforeCopy(table);
        m_target.exec(QStringLiteral("DELETE FROM %1").arg(quoted(table)));
        copyRows(m_source, m_target, table);
    }

    // Each account's balance at the end of the balance date, in the working
    // currency, becomes its opening balance: its opening balance at today's
    // rate plus its actual operations up to that date at the rates the open
    // folder's "CC" holds (today's, filled when the wizard opened).
    void carryBalances()
    {
        const double workRate = m_options.workCurrencyRate > 1e-9 ? m_options.workCurrencyRate : 1.0;
        struct Movement {
            int account;
            double in;
            double out;
        };
        QList<Movement> movements;
        {
            db::Statement statement(
                m_source,
                QStringLiteral("SELECT S.\"ID\", TOTAL(N.\"IN\" * M.\"CC\"), TOTAL(N.\"OUT\" * M.\"CC\") "
                               "FROM \"NOpM\" N "
                               "INNER JOIN \"Money\" M ON (N.\"Valuta\" = M.\"ID\") "
                               "INNER JOIN \"Schet\" S ON (N.\"Schet\" = S.\"ID\") "
                               "WHERE %1 AND N.\"DATE_M\" < ? "
                               "GROUP BY S.\"ID\"")
                    .arg(datastore::countsInBalance(QStringLiteral("N"))));
            statement.bind(1, m_options.balanceDate.addDays(1));
            while (statement.step())
                movements.append({int(statement.int64(0)), statement.real(1), statement.real(2)});
        }
        db::Statement opening(m_target,
                              QStringLiteral("SELECT TOTAL(S.\"Remainder\" * M.\"CurCurs\") FROM \"Money\" M "
                                             "INNER JOIN \"Schet\" S ON (S.\"Remainder_Curr\" = M.\"ID\") "
                                             "WHERE S.\"ID\" = ?"));
        db::Statement write(m_target, QStringLiteral("UPDATE \"Schet\" SET \"Remainder\" = ?, "
                                                     "\"Remainder_Curr\" = ? WHERE \"ID\" = ?"));
        for (const Movement &movement : movements) {
            opening.bind(1, movement.account);
            const double base = opening.step() ? opening.real(0) : 0.0;
            opening.reset();
            write.bind(1, RoundDigits(base / workRate + movement.in / workRate - movement.out / workRate, 3));
            write.bind(2, m_options.workCurrencyId);
            write.bind(3, movement.account);
            write.step();
            write.reset();
        }
    }

    db::Database &m_source;
    db::Database &m_target;
    const NewDataBaseOptions &m_options;
    const std::function<void(int)> &m_progress;
    const std::function<void(const QString &)> &m_beforeCopy;
};

void removeTemporary(const QString &file)
{
    for (const QString &suffix : {QString(), QStringLiteral("-journal")})
        QFile::remove(file + suffix);
}

// The complete new file becomes the folder's data file. The old data file of
// that folder (and its engine side files, which would otherwise be applied
// to the new file) is replaced; nothing else in the folder is touched.
void install(const QString &temporary, const QString &dataFile)
{
    QLockFile lock(dataFile + QStringLiteral(".lock"));
    if (!db::tryLockOrTakeOver(lock))
        throw NewDataBaseError(QStringLiteral("Папка данных уже используется другой программой: %1")
                                   .arg(QDir::toNativeSeparators(QFileInfo(dataFile).absolutePath())));
    for (const QString &suffix : {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(dataFile + suffix);
    std::error_code error;
    std::filesystem::rename(toPath(temporary), toPath(dataFile), error);
    if (error)
        throw NewDataBaseError(
            QStringLiteral("Не удалось записать файл %1: %2")
                .arg(QDir::toNativeSeparators(dataFile), QString::fromStdString(error.message())));
}

} // namespace

QString NewDataBaseRules::proposeTargetFolder(const QString &base)
{
    const QDir dir(base);
    const QString name = QStringLiteral("Новые данные");
    QString candidate = dir.filePath(name);
    for (int number = 1; QFileInfo::exists(candidate); ++number)
        candidate = dir.filePath(name + QLatin1Char(' ') + QString::number(number));
    return candidate;
}

QString NewDataBaseRules::absoluteFolder(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QString path = QDir::isAbsolutePath(trimmed) ? trimmed : QDir(AppPaths::home()).filePath(trimmed);
    return QDir::cleanPath(path);
}

bool NewDataBaseRules::isSameFolder(const QString &a, const QString &b)
{
    const QString first = absoluteFolder(a);
    const QString second = absoluteFolder(b);
    if (first.isEmpty() || second.isEmpty())
        return false;
    // The file system decides when both exist: links, mounts and "."/".."
    // all lead to the same folder.
    std::error_code error;
    if (std::filesystem::equivalent(toPath(first), toPath(second), error))
        return true;
    const QString canonicalFirst = QFileInfo(first).canonicalFilePath();
    const QString canonicalSecond = QFileInfo(second).canonicalFilePath();
    if (!canonicalFirst.isEmpty() && !canonicalSecond.isEmpty())
        return canonicalFirst == canonicalSecond;
    return first == second;
}

QString NewDataBaseRules::dataFile(const QString &folder)
{
    return QDir(folder).filePath(QLatin1String(db::Database::FileName));
}

bool NewDataBaseRules::holdsDataFile(const QString &folder)
{
    return QFileInfo::exists(dataFile(folder));
}

QString NewDataBaseRules::sameFolderMessage()
{
    return QStringLiteral(" Путь не должен совпадать с открытыми данными!..\n Попробуйте снова...");
}

QString NewDataBaseRules::replaceDataQuestion()
{
    return QStringLiteral("В выбранной директории найдены данные!\n"
                          "Продолжение безвозвратно ЗАМЕНИТ файл данных \"%1\" в целевой директории "
                          "(другие файлы останутся)...\nПРОДОЛЖИТЬ?")
        .arg(QLatin1String(db::Database::FileName));
}

void NewDataBaseRules::buildNewDatabase(db::Database &source, const QString &target,
                                        const NewDataBaseOptions &options,
                                        const std::function<void(int)> &progress,
                                        const std::function<void(const QString &)> &beforeCopy)
{
    const QString folder = absoluteFolder(target);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw NewDataBaseError(QStringLiteral(" Директория не существует! "));
    if (isSameFolder(folder, source.folder()))
        throw NewDataBaseError(sameFolderMessage());

    const QString finalFile = dataFile(folder);
    const QString temporary = finalFile + TemporarySuffix;
    removeTemporary(temporary); // left by a build that was cut off
    try {
        {
            db::OpenOptions openOptions;
            openOptions.create = true;
            openOptions.exclusive = true;
            auto fresh = db::Database::openFile(temporary, datastore::dataFolderCatalogue(), openOptions);
            db::Transaction transaction(*fresh);
            Builder(source, *fresh, options, progress, beforeCopy).run();
            transaction.commit();
        }
        install(temporary, finalFile);
    } catch (...) {
        removeTemporary(temporary);
        throw;
    }
}

bool NewDataBaseRules::createAndSwitch(TDM &dm, const QString &target, const NewDataBaseOptions &options,
                                       const std::function<void(int)> &progress,
                                       const std::function<void(const QString &)> &beforeCopy)
{
    const QString openFolder = dm.database().folder();
    const QString folder = absoluteFolder(target);
    if (folder.isEmpty())
        throw NewDataBaseError(QStringLiteral(" Директория не существует! "));
    if (isSameFolder(folder, openFolder))
        throw NewDataBaseError(sameFolderMessage());
    // Only the last level is made: a mistyped parent should not grow a tree.
    if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder))
        throw NewDataBaseError(QStringLiteral(" Директория не существует! "));

    // Pending edits are saved before the open database is read.
    dm.CloseAllDataSets();
    try {
        buildNewDatabase(dm.database(), folder, options, progress, beforeCopy);
    } catch (...) {
        dm.OpenAllDataSets();
        throw;
    }

    const bool afterConnectBound = dm.AfterConnectBound;
    dm.AfterConnectBound = false;
    try {
        dm.connect(folder);
        dm.UpgradeSchema();
    } catch (...) {
        // Back to the folder the user was working in.
        try {
            dm.connect(openFolder);
            dm.OpenAllDataSets();
        } catch (...) {
        }
        dm.AfterConnectBound = afterConnectBound;
        throw;
    }
    dm.AfterConnectBound = afterConnectBound;
    dm.DataPath = folder;

    ini::IniFile settings(AppPaths::iniPath());
    settings.writeString(QLatin1String(BaseManagerRules::Section),
                         QLatin1String(BaseManagerRules::KeyDataDir), folder);
    try {
        settings.save();
    } catch (const ini::IniError &error) {
        // The new folder is in use; only the next start would not know it.
        qWarning("writing DIRDATA: %s", error.what());
    }
    return dm.OpenAllDataSets();
}
