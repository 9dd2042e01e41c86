#pragma once
// The settings dialog's rules: how each option box is stored in the settings
// row ("Family") and in section "DM" of Ledgora.ini, the choice of the backup
// folder and what closing the dialog saves. GUI-free; the dialog wires its
// widgets to it.
//
// The settings row is edited in place in the data module's table: a change
// puts the row into edit, a save posts it through the row's before-post rule
// (lock date never in the future, at least one archive kept, "BankScript"
// reset to the chosen source's address, the row stamped while unlocked).
// The access password ("Password") is never read or written here: it changes
// only through the change-password dialog.
#include <QString>
#include <QVariant>

namespace db {
class Dataset;
}
namespace ini {
class IniFile;
}

class FirmInfoRules {
public:
    // The option boxes stored in the settings row.
    enum class Flag {
        UpdateRates,       // "UpdateIntenet": 1 on, 0 off
        OldStyle,          // "DefSys3": 1 on, 77 off (no articles panel)
        ClientGroups,      // "P2": 1 on, 0 off
        CurrentRateTotals, // "TagSys2": 1 on, 77 off
        ColouredButtons,   // "TagSys1": 1 on, 77 off
        Captions,          // "P5": 77 on, 1 off (large buttons with captions)
        TimeOfDay,         // "P4": 1 on, 0 off
        AutoBackup,        // "DefSys1": 1 on, 0 off
        EditLock,          // "P7": 1 on, 0 off
    };
    struct FlagCoding {
        const char *field;
        int on;
        int off;
    };
    static FlagCoding coding(Flag flag);
    // A box is on only when its field holds exactly its "on" value.
    static bool isOn(Flag flag, const QVariant &stored);

    // The installation's options in Ledgora.ini, section "DM". Each is on
    // only when its key holds exactly its "on" text ("менеджер", "ON").
    struct InstallOptions {
        bool manager = false;     // "Управление": "менеджер" / "обычно"
        bool rusCheck = false;    // "RusCheck": "ON" / "OFF"
        bool currentDisk = false; // "CurrDiskCheck": "ON" / "OFF"
        bool queryExit = false;   // "QueryExit": "ON" / "OFF"
    };
    static InstallOptions readOptions(const ini::IniFile &ini);
    // Writes the four keys in the order "Управление", "RusCheck",
    // "CurrDiskCheck", "QueryExit" and saves the file (a temporary file and
    // a rename). Throws ini::IniError when it cannot be written.
    static void writeOptions(ini::IniFile &ini, const InstallOptions &options);

    // `settingsRow`: the data module's Table_FirmInfo, open.
    explicit FirmInfoRules(db::Dataset &settingsRow) : m_row(settingsRow) {}

    bool flag(Flag flag) const;
    void setFlag(Flag flag, bool on);
    // Puts the row into edit when it is not, and sets the field.
    void setValue(const QString &field, const QVariant &value);
    QVariant value(const QString &field) const;
    // "Сохранить": posts a pending edit. Errors of the post reach the caller
    // (the row's save-error rule has shown its message).
    void save();
    // "Отменить изменения": drops the pending edit.
    void cancelChanges();

    // The folder picked for the backups: created when missing; when it still
    // does not exist nothing changes (answers false); otherwise it is stored
    // in "PATH_Autosave" and saved.
    bool chooseBackupFolder(const QString &folder);

    // Closing: saves a pending edit; with automatic backups on makes sure the
    // backup folder exists (falling back to the home's AutoSave folder when
    // it cannot be made) and clears "TagSys3" so the next exit makes a
    // backup; then writes the installation's options. Answers the message
    // about a backup folder that could not be made ("" when none). Throws
    // ini::IniError when Ledgora.ini cannot be written, and the post's error.
    QString close(ini::IniFile &ini, const InstallOptions &options);

    static QString folderFailedMessage(const QString &folder, const QString &fallback);

private:
    db::Dataset &m_row;
};
