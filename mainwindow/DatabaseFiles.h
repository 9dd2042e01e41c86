#pragma once
// The main window's commands on the data folder as a whole: the backup
// archive (manual and automatic), the restore (also in restore-only mode),
// connecting another data folder (folder dialog, the four recent folders,
// the database list manager), a new database, saving the data (closing and
// reopening every table) and the FTP upload of a backup. The rules sit in
// DatabaseFilesRules; this unit asks the user, closes and reopens the tables
// and reports.
//
// The dialogs these commands show run through members that default to the
// real dialogs; a test puts its own answers in.
#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

class QAction;
class QWidget;
class TDM;
class TfmMain;
class TPauseProgress;
namespace dbfiles {
class RestoreJob;
}

// The access password of a folder switched to was not given.
struct PasswordRefused : std::exception {
    const char *what() const noexcept override { return "access refused"; }
};

class DatabaseFiles : public QObject {
    Q_OBJECT
public:
    // Wires the commands of `window` and fills its backup, restore and
    // save-data hooks. Runs in the window's constructor, before a
    // restore-only start runs the restore: that restore's open dialog is
    // `openArchive` when given.
    DatabaseFiles(TfmMain &window, TDM &dm,
                  std::function<QString(QWidget *parent, const QString &startFolder)> openArchive = {});

    // "Создать архив данных": manual asks for the file, automatic takes the
    // settings row's folder and prefix. Answers whether an archive was written
    // and read back. Automatic leaves the tables closed for the caller.
    bool ActionCopyInArchivExecute(bool manual);
    // "Восстановить из архива". Answers whether the data was replaced.
    bool ActionRestoreOfArchiveExecute();
    // "Подключить базу данных": with the folder dialog, or PendingDataFolder.
    // Answers whether another folder is now connected.
    bool AChangeDirExecute(bool withDialog);
    void aCreareBaseExecute();
    void aBaseManagerExecute();
    // A recent folder's menu item; null rebuilds the four items.
    void url_run(QAction *item);
    void aSaveDataExecute(bool withNotice);
    void aToFTPExecute();

    // The rates command's caption after the settings row's rate source; the
    // window calls it whenever it rebuilds its caption.
    void updateRatesCaption();

    // The four recent folders as the ini file holds them.
    QStringList recentBases() const;
    QList<QAction *> recentItems() const { return m_urlItems; }

    QString LastArchiveName;    // the archive the last backup wrote
    QString PendingDataFolder;  // the folder to connect without the dialog
    QString PreviousDataFolder; // the folder before a switch or a new database

    // ---- the dialogs (the real ones unless the owner, a test, puts others in)
    // The save dialog ("ldg", asks before overwriting): the chosen path, "" for Cancel.
    std::function<QString(QWidget *parent, const QString &proposedPath)> saveArchiveDialog;
    // The open dialog: the chosen archive, "" for Cancel.
    std::function<QString(QWidget *parent, const QString &startFolder)> openArchiveDialog;
    // The folder dialog TfmSelDir: the typed or picked folder, nothing for Cancel.
    std::function<std::optional<QString>(QWidget *parent, const QString &current)> selectFolderDialog;
    // The database list manager: the chosen folder, nothing for Cancel.
    std::function<std::optional<QString>(QWidget *parent)> baseManagerDialog;
    // The new-database wizard (it builds and connects the folder itself): the
    // new folder, nothing for Cancel.
    std::function<std::optional<QString>(QWidget *parent)> newDataBaseDialog;
    // The FTP upload dialog on the given archive.
    std::function<void(QWidget *parent, const QString &archivePath)> ftpDialog;
    // The access check of a folder switched to or a book restored (its
    // stored password): true when the user is let in.
    std::function<bool(QWidget *parent, const QString &storedPassword)> passwordDialog;

private:
    void wireCommands();
    void buildRecentItems();
    void writeRecentBases(const QStringList &entries) const;
    void UpdateRecentBases(const QString &folder);
    // Connects `folder`, brings its layout up to date and opens every table.
    // With `admit` the folder's own access password is asked first, before
    // anything is written to it. Throws on failure (PasswordRefused when the
    // user is not let in) with nothing connected.
    void connectFolder(const QString &folder, bool admit = false);
    void reopenTables();
    // Where this backup goes: the save dialog's choice (manual) or the next
    // automatic name in the backup folder; empty when there is none (any
    // message already shown).
    QString backupArchivePath(bool manual, const QString &backupFolder, const QString &prefix);
    // Makes the archive while the window stays live: false when it was
    // refused (the message shown) or cancelled.
    bool makeBackup(const QString &archivePath);
    // After an archive is made: the older automatic ones pruned, the notice.
    void finishBackup(const QString &archivePath, bool manual, const QString &backupFolder,
                      const QString &prefix);
    // Unpacks and checks the archive while the window stays live: false when
    // it was refused (the message shown) or cancelled.
    bool prepareRestore(dbfiles::RestoreJob &job);
    // Asks the unpacked book's own access password: false when the user is
    // not let in or it cannot be read (the message shown), nothing changed.
    bool admitRestored(const dbfiles::RestoreJob &job);
    // Puts the unpacked book in place and connects the folder again: the
    // failure's words, empty when all went well.
    QString placeRestored(dbfiles::RestoreJob &job, const QString &folder, bool restoreOnly,
                          TPauseProgress &progress);
    QString settingsText(const QString &field) const;
    int settingsInt(const QString &field) const;
    void showSavedNotice();

    TfmMain &m_window;
    TDM &m_dm;
    QList<QAction *> m_urlItems;
    QString m_saveFolder; // the save dialog's last folder this run
    QString m_openFolder; // the open dialog's last folder this run
};
