#include "DatabaseFiles.h"

#include "AppPaths.h"
#include "BackgroundWait.h"
#include "BaseManagerRules.h"
#include "BaseManagerUnit.h"
#include "DataModule.h"
#include "DataPath.h"
#include "DatabaseFilesRules.h"
#include "IniFile.h"
#include "Languageconst.h"
#include "Main.h"
#include "MainActions.h"
#include "MainPeriodFilters.h"
#include "Messages.h"
#include "NewDataBaseUnit.h"
#include "PasswordUnit.h"
#include "ProgressUnit.h"
#include "SchemaCatalogue.h"
#include "SelDirUnit.h"
#include "Servis.h"
#include "ufmToFTP.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QTimer>

namespace {

const QString ArchiveFilter = QStringLiteral("Файлы Ледгора (*.ldg)");
const QString DmSection = QStringLiteral("DM");
const QString MainSection = QString::fromLatin1(MainStateStore::Section);

QString recentKey(int index)
{
    return QStringLiteral("BaseUrl_%1").arg(index + 1);
}

QString databaseFile(const QString &folder)
{
    return QDir(folder).filePath(QString::fromLatin1(db::Database::FileName));
}

QString withoutTrailingSeparator(QString folder)
{
    folder = folder.trimmed();
    while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    return folder;
}

QString runSaveDialog(QWidget *parent, const QString &proposed)
{
    QFileDialog dialog(parent, QStringLiteral("Создать архив данных"), proposed, ArchiveFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("ldg"));
    dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString runOpenDialog(QWidget *parent, const QString &folder)
{
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Восстановить из архива"), folder,
                                        ArchiveFilter);
}

std::optional<QString> runFolderDialog(QWidget *parent, const QString &current)
{
    TfmSelDir dialog(parent);
    dialog.Directory()->setText(QDir::toNativeSeparators(current));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Directory()->text();
}

std::optional<QString> runBaseManager(QWidget *parent)
{
    TfmBaseManager manager(parent);
    if (manager.exec() != QDialog::Accepted)
        return std::nullopt;
    return manager.SelectedPath;
}

std::optional<QString> runNewDataBase(TDM &dm, QWidget *parent)
{
    TfmNewDataBase wizard(dm, parent);
    if (wizard.exec() != QDialog::Accepted)
        return std::nullopt;
    return wizard.TargetFolder;
}

void runFtpDialog(QWidget *parent, const QString &archive)
{
    TfmToFTP dialog(parent);
    dialog.ArchiveName = archive;
    dialog.exec();
}

} // namespace

DatabaseFiles::DatabaseFiles(TfmMain &window, TDM &dm,
                             std::function<QString(QWidget *, const QString &)> openArchive)
    : QObject(&window), saveArchiveDialog(runSaveDialog),
      openArchiveDialog(openArchive ? std::move(openArchive) : runOpenDialog),
      selectFolderDialog(runFolderDialog), baseManagerDialog(runBaseManager),
      newDataBaseDialog([&dm](QWidget *parent) { return runNewDataBase(dm, parent); }),
      ftpDialog(runFtpDialog),
      passwordDialog([](QWidget *parent, const QString &stored) { return AdmitByPassword(stored, parent); }),
      m_window(window), m_dm(dm)
{
    setObjectName(QStringLiteral("DatabaseFiles"));
    window.backupHook = [this](bool interactive) { return ActionCopyInArchivExecute(interactive); };
    window.saveDataHook = [this](bool withNotice) { aSaveDataExecute(withNotice); };
    window.restoreHook = [this] { ActionRestoreOfArchiveExecute(); };
    wireCommands();
    buildRecentItems();
    url_run(nullptr);
}

void DatabaseFiles::wireCommands()
{
    MainActions &actions = m_window.actions();
    actions.wire(QStringLiteral("ActionCopyInArchiv"), [this] { ActionCopyInArchivExecute(true); });
    actions.wire(QStringLiteral("ActionRestoreOfArchive"), [this] { ActionRestoreOfArchiveExecute(); });
    actions.wire(QStringLiteral("AChangeDir"), [this] { AChangeDirExecute(true); });
    actions.wire(QStringLiteral("aBaseManager"), [this] { aBaseManagerExecute(); });
    actions.wire(QStringLiteral("aSaveData"), [this] { aSaveDataExecute(true); });
    actions.wire(QStringLiteral("aToFTP"), [this] { aToFTPExecute(); });
    // The exchange buffer and the statement import come with their own
    // windows; until a command is wired it is not offered at all.
    for (const char *name : {"aChengData", "aBankImportsXML"}) {
        QAction *action = actions.action(QString::fromLatin1(name));
        if (!action->isEnabled()) {
            action->setProperty(MainActions::HiddenUntilWired, true);
            action->setVisible(false);
        }
    }
}

// ---------------------------------------------------------------- settings

QString DatabaseFiles::settingsText(const QString &field) const
{
    if (!m_dm.isConnected())
        return {};
    return m_dm.database()
        .scalar(QStringLiteral("SELECT \"%1\" FROM \"Family\" LIMIT 1").arg(field))
        .toString();
}

int DatabaseFiles::settingsInt(const QString &field) const
{
    return settingsText(field).toInt();
}

void DatabaseFiles::reopenTables()
{
    if (!m_dm.isConnected())
        return;
    if (!m_dm.Table_NOP->isActive())
        m_dm.OpenAllDataSets();
    // The same book opens again: the filters the user chose stay.
    const ViewContext kept = m_window.view();
    m_window.filters().InitFilterBoxes(&kept);
}

void DatabaseFiles::connectFolder(const QString &folder, bool admit)
{
    // The switch brings the layout up to date itself, whatever the
    // after-connect rule is set to.
    const bool bound = m_dm.AfterConnectBound;
    m_dm.AfterConnectBound = false;
    try {
        m_dm.connect(folder);
        // Another folder is another book: its own password guards it, as at
        // a start on it.
        if (admit && !passwordDialog(&m_window, StoredPassword(m_dm.database())))
            throw PasswordRefused();
        m_dm.UpgradeSchema();
    } catch (...) {
        m_dm.AfterConnectBound = bound;
        m_dm.disconnect();
        throw;
    }
    m_dm.AfterConnectBound = bound;
    // A book whose tables do not open is not taken: the switch or the
    // restore goes back to the book before and says why. Kept, it left the
    // window on closed tables after reporting success.
    try {
        m_dm.OpenAllDataSetsOrRefuse();
    } catch (...) {
        m_dm.CloseAllDataSets();
        m_dm.disconnect();
        throw;
    }
    m_window.filters().InitFilterBoxes();
}

// ---------------------------------------------------------------- backup

bool DatabaseFiles::ActionCopyInArchivExecute(bool manual)
{
    const QString dataFolder = m_dm.DataPath;
    if (m_saveFolder.isEmpty())
        m_saveFolder = AppPaths::home();
    const QString prefix = settingsText(QStringLiteral("A1"));
    // No folder set: the home's own backup folder, as the settings dialog does.
    const QString configuredFolder = settingsText(QStringLiteral("PATH_Autosave")).trimmed();
    const QString backupFolder = configuredFolder.isEmpty() ? AppPaths::autoSaveDir() : configuredFolder;

    const QString archivePath = backupArchivePath(manual, backupFolder, prefix);
    if (archivePath.isEmpty())
        return false;

    m_dm.CloseAllDataSets();
    if (!m_dm.isConnected() || !QFileInfo(databaseFile(dataFolder)).isFile()) {
        msg::error(tx::lg_NotEtalonData());
        if (manual)
            reopenTables();
        return false;
    }
    if (!makeBackup(archivePath)) {
        if (manual)
            reopenTables();
        return false;
    }
    finishBackup(archivePath, manual, backupFolder, prefix);
    return true;
}

QString DatabaseFiles::backupArchivePath(bool manual, const QString &backupFolder, const QString &prefix)
{
    const QDate today = QDate::currentDate();
    if (manual) {
        const QString proposed =
            QDir(m_saveFolder).filePath(dbfiles::manualArchiveName(tx::lg_ArchiveFtom(), today));
        const QString archivePath = saveArchiveDialog(&m_window, proposed);
        if (!archivePath.isEmpty())
            m_window.repaint();
        return archivePath;
    }
    if (!QFileInfo(backupFolder).isDir() && !QDir().mkdir(backupFolder)) {
        msg::error(tx::lg_ErrorDirCreate() + QStringLiteral(" [") + QDir::toNativeSeparators(backupFolder) +
                   QStringLiteral("]\n") + tx::lg_ArchiveNotCreate());
        return QString();
    }
    return dbfiles::automaticArchivePath(backupFolder, prefix, tx::lg_Del(), today);
}

bool DatabaseFiles::makeBackup(const QString &archivePath)
{
    // The copy goes through the window's connection a few pages at a time,
    // the check and the zip on a thread of their own: the window stays live
    // and "Отмена" leaves no archive behind.
    std::atomic<bool> cancelled{false};
    // "Отмена" pressed as the archive was being put in place comes too late:
    // the archive is whole and read back, and it counts.
    bool written = false;
    // Noted while the job runs: a run killed half-way leaves a whole copy of
    // the book beside the archive, which the next start then clears.
    const auto noteFolder = [this](const QString &folder) {
        try {
            ini::IniFile settings(m_window.stateStore().iniPath());
            dbfiles::noteBackupFolder(settings, folder);
            settings.save();
        } catch (const ini::IniError &error) {
            qWarning("noting the backup folder: %s", error.what());
        }
    };
    noteFolder(QFileInfo(archivePath).absolutePath());
    const auto clearNote = qScopeGuard([&noteFolder] { noteFolder(QString()); });
    try {
        dbfiles::BackupJob job(m_dm.database(), archivePath);
        BackgroundJob steps;
        steps.text = tx::lg_CopyToArchive();
        steps.step = [&job](double &share) {
            const bool copied = job.copyStep();
            share = 0.2 * job.copied();
            return copied;
        };
        steps.work = [&job, &cancelled, &written](const BackgroundProgress &progress) {
            job.finish([&progress](double fraction) { progress(0.2 + 0.8 * fraction); },
                       [&cancelled] { return cancelled.load(); });
            written = true;
        };
        runInBackground(steps, cancelled);
    } catch (const dbfiles::Cancelled &) {
    } catch (const dbfiles::FilesError &error) {
        msg::error(tx::lg_ArchiveNotCreate() + QStringLiteral("\n") + error.message());
        return false;
    }
    if (!written)
        msg::warning(QStringLiteral("Копирование в архив прервано.\n") + tx::lg_ArchiveNotCreate());
    return written;
}

void DatabaseFiles::finishBackup(const QString &archivePath, bool manual, const QString &backupFolder,
                                 const QString &prefix)
{
    TPauseProgress progress(95, tx::lg_CopyToArchive());
    LastArchiveName = archivePath;
    progress.SetPosition(95);

    // Old automatic archives go only once the new one has been read back.
    const QString listFolder = QFileInfo(backupFolder).isDir() ? backupFolder : AppPaths::home();
    const bool newOneListed =
        dbfiles::sameFolder(QFileInfo(archivePath).absolutePath(), listFolder) &&
        dbfiles::isAutomaticArchiveName(QFileInfo(archivePath).fileName(), prefix, tx::lg_Del());
    dbfiles::pruneAutomaticArchives(listFolder, prefix, tx::lg_Del(),
                                    dbfiles::archivesToKeep(settingsInt(QStringLiteral("P6"))) +
                                        (newOneListed ? 1 : 0));
    if (manual) {
        m_saveFolder = QFileInfo(archivePath).absolutePath();
        reopenTables();
        progress.Hide();
        msg::info(tx::lg_CopyToArchiveComplete());
    }
}

// ---------------------------------------------------------------- restore

namespace {

// A refused restore is said as such, not as a failed save.
bool refuseRestore(const QString &reason)
{
    msg::error(QStringLiteral("Восстановление из архива не выполнено.\n") + reason);
    return false;
}

} // namespace

bool DatabaseFiles::ActionRestoreOfArchiveExecute()
{
    const bool restoreOnly = m_window.restoreOnly();
    const QString folder = m_dm.DataPath;
    const QString archive =
        openArchiveDialog(&m_window, m_openFolder.isEmpty() ? AppPaths::home() : m_openFolder);
    if (archive.isEmpty())
        return false;
    m_window.repaint();
    if (folder.isEmpty() || !QFileInfo(databaseFile(folder)).isFile()) {
        msg::error(tx::lg_NotEtalonData());
        return false;
    }
    const QString question = QStringLiteral(" ") + tx::lg_Warn01() + QStringLiteral("\n [") +
                             QDir::toNativeSeparators(folder) + QStringLiteral("]\n ") + tx::lg_Warn02();
    if (msg::okCancel(question) != msg::PromptButton::Ok)
        return false;

    m_openFolder = QFileInfo(archive).absolutePath();
    dbfiles::RestoreJob job(archive, folder, datastore::dataFolderCatalogue());
    if (!prepareRestore(job))
        return false;
    // Without a connection (restore-only mode) the next start asks it.
    if (!restoreOnly && !admitRestored(job))
        return false;

    TPauseProgress progress(5, tx::lg_RestoreFromArchive());
    progress.SetPosition(2);
    const QString failure = placeRestored(job, folder, restoreOnly, progress);
    if (!failure.isEmpty()) {
        progress.Hide();
        return refuseRestore(failure);
    }

    progress.SetPosition(5);
    progress.Hide();
    if (QAction *deleteLast = m_window.actions().action(QStringLiteral("aDeleteEndRec")))
        deleteLast->setEnabled(false);
    QString done = tx::lg_RestoreComlete();
    if (restoreOnly)
        done += QStringLiteral("\n ") + tx::lg_RebootApp();
    msg::info(done);
    if (!restoreOnly)
        m_window.FilterChange();
    return true;
}

bool DatabaseFiles::prepareRestore(dbfiles::RestoreJob &job)
{
    // The archive is unpacked and checked on a thread of its own while the
    // current data stays open: a refused or cancelled archive changes
    // nothing at all.
    std::atomic<bool> cancelled{false};
    try {
        BackgroundJob unpack;
        unpack.text = tx::lg_RestoreFromArchive();
        unpack.work = [&job, &cancelled](const BackgroundProgress &progress) {
            job.prepare(progress, [&cancelled] { return cancelled.load(); });
        };
        runInBackground(unpack, cancelled);
    } catch (const dbfiles::Cancelled &) {
    } catch (const dbfiles::FilesError &error) {
        return refuseRestore(error.message());
    }
    if (cancelled)
        msg::warning(QStringLiteral("Восстановление из архива прервано.\nТекущие данные не изменены."));
    return !cancelled;
}

bool DatabaseFiles::admitRestored(const dbfiles::RestoreJob &job)
{
    // The restored book is guarded by its own password, as at a start on it.
    // It is asked before the book takes the place of the data: a refusal
    // changes nothing, and no book is left in the folder that the user who
    // restored it cannot open.
    QString stored;
    try {
        stored = job.stagedPassword();
    } catch (const dbfiles::FilesError &error) {
        return refuseRestore(error.message());
    }
    if (passwordDialog(&m_window, stored))
        return true;
    return refuseRestore(
        QStringLiteral("Не введён пароль восстанавливаемой базы данных. Текущие данные не изменены."));
}

QString DatabaseFiles::placeRestored(dbfiles::RestoreJob &job, const QString &folder, bool restoreOnly,
                                     TPauseProgress &progress)
{
    if (!restoreOnly) {
        m_dm.CloseAllDataSets();
        m_dm.disconnect();
    }
    progress.SetPosition(3);
    QString failure;
    bool swapped = false;
    try {
        job.swapIn();
        swapped = true;
    } catch (const dbfiles::FilesError &error) {
        failure = error.message();
    }
    progress.SetPosition(4);
    if (!restoreOnly) {
        try {
            connectFolder(folder);
        } catch (const std::exception &error) {
            if (failure.isEmpty())
                failure = QString::fromUtf8(error.what());
            // The restored book does not open here: the one it replaced
            // comes back, so "Данные не восстановлены" holds.
            if (swapped) {
                try {
                    job.putBack();
                    swapped = false;
                    connectFolder(folder);
                } catch (const std::exception &again) {
                    failure += QLatin1Char('\n') + QString::fromUtf8(again.what());
                }
            }
        }
    }
    if (swapped)
        job.discardPrevious();
    return failure;
}

// ---------------------------------------------------------------- switching

bool DatabaseFiles::AChangeDirExecute(bool withDialog)
{
    using mainrules::MainTab;
    if (m_window.activeTab() == MainTab::Planning) {
        m_window.setActiveTab(MainTab::Summary);
        m_window.FilterChange();
    }
    const QString current = m_dm.DataPath;
    PreviousDataFolder = current;

    QString folder;
    for (;;) {
        if (withDialog) {
            const std::optional<QString> chosen = selectFolderDialog(&m_window, current);
            if (!chosen)
                return false;
            folder = withoutTrailingSeparator(datastore::NormalizeDataPath(*chosen));
        } else {
            folder = withoutTrailingSeparator(PendingDataFolder);
        }
        if (dbfiles::sameFolder(folder, current))
            return false;
        if (datastore::folderHoldsData(folder))
            break;
        msg::error(tx::lg_WarnDataFind());
        // Without a dialog there is nothing to choose again.
        if (!withDialog)
            return false;
    }

    m_dm.CloseAllDataSets();
    const auto backToCurrent = [&] {
        try {
            if (!current.isEmpty())
                connectFolder(current);
        } catch (const std::exception &again) {
            msg::error(QString::fromUtf8(again.what()));
        }
    };
    try {
        connectFolder(folder, true);
    } catch (const PasswordRefused &) {
        // Not let in: the book in use again; the dialog has said why.
        backToCurrent();
        return false;
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
        backToCurrent();
        return false;
    }

    ini::IniFile settings(m_window.stateStore().iniPath());
    settings.writeString(DmSection, QStringLiteral("DIRDATA"), QDir::toNativeSeparators(folder));
    settings.save();
    UpdateRecentBases(folder);
    m_window.updateCaption();
    msg::info(tx::lg_ConnectComplete());
    url_run(nullptr);
    m_window.FilterChange();
    return true;
}

namespace {

// The database list keeps every folder the program worked in: after a new
// database the list's first entry named the new folder and the one left was
// nowhere, so its data seemed lost. A list that cannot be had is no reason
// to stop (the manager says why when it is opened).
void keepInBaseList(const QString &folder, const QString &name = QString())
{
    const QString path = withoutTrailingSeparator(folder);
    if (path.isEmpty())
        return;
    try {
        BaseManagerRules list(AppPaths::home());
        list.keepFolder(name.isEmpty() ? QDir(path).dirName() : name, path);
    } catch (const std::exception &error) {
        qWarning("%s", error.what());
    }
}

} // namespace

void DatabaseFiles::aCreareBaseExecute()
{
    PreviousDataFolder = m_dm.DataPath;
    // Made before the wizard rewrites "DIRDATA", the list's first entry is
    // the folder being left.
    keepInBaseList(PreviousDataFolder);
    // The wizard shows its own progress while it builds the folder.
    const std::optional<QString> created = newDataBaseDialog(&m_window);
    if (!created)
        return;
    keepInBaseList(*created);
    // The window shows the new book, with its captions and lists, before
    // the notice is read, as after a switch of folders.
    m_window.filters().InitFilterBoxes();
    m_window.RecalcAccountInfo();
    UpdateRecentBases(withoutTrailingSeparator(*created));
    m_window.updateCaption();
    msg::info(tx::lg_CreateComplete());
    url_run(nullptr);
    m_window.FilterChange();
}

void DatabaseFiles::aBaseManagerExecute()
{
    std::optional<QString> chosen;
    try {
        chosen = baseManagerDialog(&m_window);
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
        return;
    }
    if (!chosen)
        return;
    QString folder = datastore::NormalizeDataPath(*chosen);
    if (QDir::isRelativePath(folder))
        folder = QDir(AppPaths::home()).filePath(folder);
    if (!QFileInfo(folder).isDir())
        return;
    PendingDataFolder = folder;
    AChangeDirExecute(false);
}

// ---------------------------------------------------------------- recent folders

QStringList DatabaseFiles::recentBases() const
{
    const ini::IniFile settings(m_window.stateStore().iniPath());
    QStringList entries;
    for (int i = 0; i < dbfiles::RecentCount; ++i)
        entries << settings.readString(MainSection, recentKey(i), QString());
    return entries;
}

void DatabaseFiles::writeRecentBases(const QStringList &entries) const
{
    ini::IniFile settings(m_window.stateStore().iniPath());
    for (int i = 0; i < dbfiles::RecentCount; ++i)
        settings.writeString(MainSection, recentKey(i), entries.value(i));
    settings.save();
}

void DatabaseFiles::UpdateRecentBases(const QString &folder)
{
    const QStringList before = recentBases();
    const QStringList after = dbfiles::UpdateRecentBases(before, folder, PreviousDataFolder);
    if (after != before)
        writeRecentBases(after);
    url_run(nullptr);
}

void DatabaseFiles::buildRecentItems()
{
    QMenu *bases =
        m_window.FileMenu ? m_window.FileMenu->findChild<QMenu *>(QStringLiteral("NDataBase")) : nullptr;
    for (int i = 0; i < dbfiles::RecentCount; ++i) {
        auto *item = new QAction(QStringLiteral("База %1").arg(i + 1), &m_window);
        item->setObjectName(QStringLiteral("url%1").arg(i + 1));
        item->setVisible(false);
        connect(item, &QAction::triggered, this, [this, item] { url_run(item); });
        if (bases) {
            if (i == 0)
                bases->addSeparator();
            bases->addAction(item);
        }
        m_urlItems << item;
    }
}

void DatabaseFiles::url_run(QAction *item)
{
    const QStringList entries = recentBases();
    if (!item) {
        for (int i = 0; i < m_urlItems.size(); ++i) {
            QAction *url = m_urlItems.at(i);
            const QString folder = entries.value(i);
            const bool filled = !folder.trimmed().isEmpty();
            url->setVisible(filled);
            if (!filled)
                continue;
            url->setText(tx::lg_Base() + folder);
            url->setIcon(QIcon::fromTheme(dbfiles::sameFolder(folder, m_dm.DataPath)
                                              ? QStringLiteral("folder-open")
                                              : QStringLiteral("folder")));
        }
        return;
    }
    const QString folder = entries.value(int(m_urlItems.indexOf(item)));
    if (!folder.trimmed().isEmpty() && QFileInfo(folder).isDir()) {
        PendingDataFolder = folder;
        AChangeDirExecute(false);
        return;
    }
    msg::error(tx::lg_Dir() + QStringLiteral("\n [") + folder + QStringLiteral("]\n") + tx::lg_NotFindDir());
}

// ---------------------------------------------------------------- rates command

void DatabaseFiles::updateRatesCaption()
{
    // Only while the settings row can be read; otherwise the caption stays.
    if (!m_dm.isConnected() || !m_dm.Table_FirmInfo || !m_dm.Table_FirmInfo->isActive() ||
        m_dm.Table_FirmInfo->isEmpty())
        return;
    if (QAction *rates = m_window.actions().action(QStringLiteral("aGetCurrencyFromInet")))
        rates->setText(dbfiles::ratesCommandCaption(settingsInt(QStringLiteral("BankCheck"))));
}

// ---------------------------------------------------------------- save data

void DatabaseFiles::aSaveDataExecute(bool withNotice)
{
    {
        TSaveCursor busy;
        m_dm.CloseAllDataSets();
        reopenTables();
    }
    if (withNotice)
        showSavedNotice();
    updateRatesCaption();
    m_window.FilterChange();
}

void DatabaseFiles::showSavedNotice()
{
    // A small notice in the window's corner that goes by itself.
    auto *notice = new QLabel(&m_window, Qt::ToolTip);
    notice->setObjectName(QStringLiteral("suiMSNPopForm"));
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setTextFormat(Qt::PlainText);
    notice->setMargin(12);
    notice->setFrameShape(QFrame::StyledPanel);
    notice->setText(QStringLiteral("Информация\n\nДанные успешно сохранены!"));
    notice->adjustSize();
    const QRect frame = m_window.geometry();
    notice->move(frame.right() - notice->width() - 16, frame.bottom() - notice->height() - 16);
    notice->show();
    QTimer::singleShot(3000, notice, &QWidget::close);
}

// ---------------------------------------------------------------- FTP

void DatabaseFiles::aToFTPExecute()
{
    {
        TSaveCursor busy;
        // A backup that could not be written leaves the last name empty; the
        // dialog then says the archive is missing.
        LastArchiveName.clear();
        ActionCopyInArchivExecute(false);
        reopenTables();
    }
    ftpDialog(&m_window, LastArchiveName);
    m_window.repaint();
}
