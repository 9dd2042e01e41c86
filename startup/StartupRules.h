#pragma once
// The GUI-free rules of the road from process start to the event loop:
// the command-line switch, the data-folder text, the language-file choice and
// the housekeeping of the home folder.
#include <QString>
#include <QStringList>

// At most one flag is set: only the first argument is looked at.
struct StartupFlags {
    bool ArchiveMode = false;      // "archiv": find the data folder, offer a restore, end
    bool ReindexOnStart = false;   // "reindex": repair the tables before use
    bool StartInTray = false;      // "totray": start minimised to the tray
    bool MakeGuidsOnStart = false; // "makguid": give every operation an exchange identifier
};

// arguments without the program name.
StartupFlags parseStartupFlags(const QStringList &arguments);

// The data folder a setting names, relative texts taken against the home.
QString resolveDataFolder(const QString &setting, const QString &home);

// The language file named by "LanguageFileName": "Russian" names the shipped
// Russian file without testing it; an existing file is taken as it is;
// anything else (the default "nofile") gives an empty text: ask the user.
QString languageFileFromSetting(const QString &setting, const QString &home);

// Writes the home to "registry.ini" (section "Software\Ledgora", key
// "AppPath"). Returns false when it cannot be written; nothing reads it back.
bool writeAppPathValue(const QString &home);

// Removes what a run killed in the middle of an extraction or a restore left
// in the folder: the extraction's staging folders and the restore's own
// staging folder, by their exact names, never through a link. Call it only
// while this program holds the folder (nothing else can be writing there).
int removeLeftoverTemporaryFolders(const QString &folder);
