#pragma once
// The road from the process start to an open data module: settings file,
// registry value, exchange folders, language file, choice of the data folder,
// connection with the access-password check, repair and upgrade, opening of
// every shared table and the optional identifier fill.
//
// Every refusal on the way (a declined question, a cancelled dialog, a
// table that cannot be opened) answers RefusedExitCode, and the program ends
// with it; nothing is saved then.
#include "StartupRules.h"

#include <QString>
#include <functional>
#include <optional>

class TDM;
class QWidget;
namespace ini {
class IniFile;
}
namespace datastore {
struct DataFileVerdict;
}

class Bootstrap {
public:
    static constexpr int RefusedExitCode = -1;

    // The dialogs of the road. Each has a default that shows the real window;
    // tests replace them so nothing modal runs.
    struct Dialogs {
        // The language dialog: the chosen file, or nothing when cancelled.
        std::function<std::optional<QString>()> chooseLanguage;
        // The database list manager with its repair box: the chosen folder,
        // or nothing when not confirmed. `reindex` is set when the box was ticked.
        std::function<std::optional<QString>(bool &reindex)> chooseFromBaseManager;
        // The data-folder chooser preset with a folder: the typed or picked
        // folder, or nothing when cancelled.
        std::function<std::optional<QString>(const QString &preset)> chooseDataFolder;
        // The access-password dialog for the stored password: true when the
        // right password was entered.
        std::function<bool(const QString &storedPassword)> askPassword;
    };

    Bootstrap(const StartupFlags &flags, QWidget *splash = nullptr);

    Dialogs dialogs;

    // Runs the road on the data module. Answers 0 when the program may go on
    // (the module is connected and open, or, in archive mode, only the data
    // folder is chosen), RefusedExitCode after a refusal. Unexpected errors
    // (the connection itself failing) are thrown to the caller.
    int run(TDM &dm);

    const StartupFlags &flags() const { return m_flags; }
    // The language file in use after run().
    QString languageFile() const { return m_languageFile; }

    // True when the folder holds data: its data file exists and has the
    // operations table.
    static bool holdsData(const QString &folder);

private:
    // The road's steps: the language file (asked for when none is set), the
    // data folder the settings or the base manager name (nothing: refused),
    // the access password of the connected folder (false: disconnected).
    void loadLanguage(ini::IniFile &settings, const QString &home);
    // Offers what an interrupted restore left in the data folder.
    void settleRestoreLeftover(const QString &folder);
    std::optional<QString> chooseDataFolder(ini::IniFile &settings, const QString &home);
    bool admitPassword(TDM &dm);
    void hideSplash();
    void showSplash();
    std::optional<QString> findDataFolder(const QString &start);
    // A damaged or newer data folder: its message, and for a damaged one the
    // repair may mend, the offer of the repair. True to go on with it.
    bool acceptFolder(const datastore::DataFileVerdict &verdict);

    StartupFlags m_flags;
    QWidget *m_splash;
    QString m_languageFile;
};
