#pragma once
// The program's home folder: it holds the program's own files and folders
// ("Ledgora.ini", "baselist", "DATA/", "InBox/", "OutBox/",
// "Language/", "Template/", "My Report/", "Skin/", "XMLCFG/", "AutoSave/").
//
// home() is, in order: $LEDGORA_HOME; the executable's folder when a file
// "ledgora.portable" lies beside it; $XDG_DATA_HOME/ledgora (default
// ~/.local/share/ledgora). A missing or new home is created and filled from
// the shipped resources the first time it is asked for; a home in use is never
// refilled (a shipped file it lacks is read from the share folder instead).
#include <QString>

class AppPaths {
public:
    static QString home();
    // <home>/<relative>; the folder is not created.
    static QString homeFile(const QString &relative);
    // The folder of the shipped, read-only files: $LEDGORA_RESOURCES when set,
    // else <executable>/../share/ledgora, else the installed share folder.
    static QString shareDir();
    // A shipped file looked up in the home first, then in the share folder;
    // empty when neither has it.
    static QString findShipped(const QString &relative);

    static QString iniPath();        // <home>/Ledgora.ini
    static QString defaultDataDir(); // <home>/DATA
    static QString autoSaveDir();    // <home>/AutoSave

    // Creates the home and, when the program has never used it, copies the
    // shipped files into it. Returns the home. Throws std::runtime_error when it cannot be created.
    static QString ensureHome();

    // Forget the cached answer (tests change LEDGORA_HOME between cases).
    static void reset();
};
