#pragma once
// The database list of the home ("baselist.sqlite": one row per known data
// folder) and the settings the list manager keeps in section "DM" of
// Ledgora.ini. GUI-free: the manager window only wires widgets to it.
//
// The list file is opened exclusively for the life of a BaseManagerRules. A
// missing file is created with its first entry; a file that cannot be used
// (damaged, foreign, or locked by another program) is renamed aside, never
// deleted, and a fresh list is made in its place (setAsideFile() names it so
// the user can be told).
#include "DbError.h"
#include "IniFile.h"

#include <QString>
#include <memory>

namespace db {
class Database;
class Table;
} // namespace db

// A failure of the list or of an entry, in the user's words.
class BaseListError : public db::DbError {
public:
    using db::DbError::DbError;
};

class BaseManagerRules {
public:
    static constexpr const char *ListFileName = "baselist.sqlite";
    static constexpr const char *Section = "DM";
    static constexpr const char *KeyBaseDef = "BaseDef";
    static constexpr const char *KeyStartMode = "Управление";
    static constexpr const char *KeyDataDir = "DIRDATA";
    static constexpr const char *StartModeManager = "менеджер";
    static constexpr const char *StartModeNormal = "обычно";

    // Opens (or creates, or sets aside and recreates) <home>/baselist.sqlite
    // and makes the entry named by BaseDef current (the first entry when none
    // has that id). Throws BaseListError when no usable list can be had (the
    // list is held by another Ledgora, or the home is not writable).
    explicit BaseManagerRules(const QString &home);
    ~BaseManagerRules();
    BaseManagerRules(const BaseManagerRules &) = delete;
    BaseManagerRules &operator=(const BaseManagerRules &) = delete;

    QString home() const { return m_home; }
    QString listFile() const;
    // The new name of a list that could not be opened and was set aside while
    // this one was built; empty when nothing was set aside.
    QString setAsideFile() const { return m_setAsideFile; }

    // The list, ordered by "Id_base"; its current row is the selected entry.
    // Throws BaseListError once the list is closed; the readers below answer
    // 0 or "" then.
    db::Table &table() const;
    int entryCount() const;
    qint64 currentId() const;
    QString currentName() const;
    QString currentPath() const;

    // "Управление" is exactly "менеджер".
    bool showAtStart() const;
    // Writes "менеджер" or "обычно" at once. Throws ini::IniError.
    void setShowAtStart(bool show);

    // Appends an entry and makes it current. The path is kept as typed.
    void addEntry(const QString &name, const QString &path);
    // Keeps a data folder in the list: when no entry names that folder
    // (paths compared as folders, relative ones counted from the home), an
    // entry `name` for it is appended. Answers whether one was added.
    bool keepFolder(const QString &name, const QString &path);
    // Rewrites the current entry's name and path.
    void editEntry(const QString &name, const QString &path);
    // Deletes the current entry when more than one is left (answers true);
    // with one entry left nothing happens. Only the row goes: never a folder.
    bool deleteCurrent();

    // The path of the current entry, ready to be used. Throws BaseListError
    // for an empty path (nothing is written then).
    QString chosenPath() const;
    // Remembers the current entry as BaseDef and the show-at-start choice.
    // Throws ini::IniError when Ledgora.ini cannot be written.
    void rememberChoice(bool showAtStart);

    // Closes the list and lets the file go (another manager may open it).
    void close();

    // ":." at the start becomes blanks, then blanks around are trimmed.
    // Throws BaseListError for a path that ends up empty.
    static QString NormalizeDataPath(const QString &path);
    // Whether the folder an entry names holds data: a "ledgora.sqlite" with
    // the operations table. Relative paths count from the home.
    static bool folderHoldsData(const QString &path, const QString &home);
    // The notice of the entry editor for a folder without data.
    static QString noDataMessage(const QString &path);
    // The notice for a list that was set aside.
    static QString setAsideMessage(const QString &setAsideFile);

private:
    bool hasCurrent() const;
    void openList();
    void createList(const QString &file);
    void setAside(const QString &file, const QString &reason);
    void selectDefault();
    void writeEntry(const QString &name, const QString &path);
    void writeSetting(const QString &key, const QString &value);

    QString m_home;
    QString m_setAsideFile;
    ini::IniFile m_settings; // BStorage: Ledgora.ini, section DM
    std::unique_ptr<db::Database> m_database;
    std::unique_ptr<db::Table> m_table;
};
