#pragma once
// The new-database wizard's rules: the proposed target folder, the checks on
// the folder the user typed, the build of the new data file and the switch of
// the data module to it. GUI-free; the wizard asks its questions and calls
// createAndSwitch().
//
// The build never touches the open data file (it reads it through its own
// connection) and never empties a folder: the new database is written into a
// temporary file in the target folder, in one transaction, and only when it
// is complete does it become that folder's data file, replacing an old one
// and nothing else.
#include "DbError.h"

#include <QDate>
#include <QString>
#include <functional>

class TDM;

namespace db {
class Database;
}

// A refusal or failure of the wizard, in the user's words.
class NewDataBaseError : public db::DbError {
public:
    using db::DbError::DbError;
};

struct NewDataBaseOptions {
    bool accounts = true; // "Сохранить список счетов"
    bool articles = true; // "Сохранить список статей"
    bool clients = true;  // "Сохранить список клиентов"
    bool projects = true; // "Сохранить список бизн.проектов" (balances start at 0)
    bool scheduler = true; // "Сохранить события ежедневника"
    bool scenarios = true; // "Сохранить сценарии проводок"
    bool budgets = true;   // "Сохранить бюджеты"
    // "Перенести остатки": each account with operations up to the balance
    // date (included) gets its balance on that date, in the working
    // currency, as its opening balance. Needs the accounts copied.
    bool carryBalances = false;
    QDate balanceDate = QDate::currentDate();
    int workCurrencyId = 1;
    double workCurrencyRate = 1.0;
};

class NewDataBaseRules {
public:
    static constexpr int ProgressMaximum = 12;

    // "Новые данные" in `base`, or the first "Новые данные N" (N = 1, 2, ...)
    // that does not exist there.
    static QString proposeTargetFolder(const QString &base);
    // The folder as the wizard uses it: absolute (a relative text counts from
    // the home), cleaned, without a trailing separator. "" for a blank text.
    static QString absoluteFolder(const QString &text);
    // Whether two texts name the same folder: compared as canonical paths,
    // so a trailing separator, "." and ".." parts and links do not hide it.
    static bool isSameFolder(const QString &a, const QString &b);
    // Whether the folder already holds a data file of the program.
    static bool holdsDataFile(const QString &folder);
    static QString dataFile(const QString &folder);

    // The refusal of the open data folder as target, and the question before
    // an existing data file is replaced.
    static QString sameFolderMessage();
    static QString replaceDataQuestion();

    // Builds <target>/ledgora.sqlite from the open database `source`:
    // settings row, currencies and rate history copied; accounts, articles
    // and clients fresh with their first rows or copied; operations and
    // postings empty; the chosen lists copied (project balances at 0); the
    // balances carried when asked; every other table as the schema upgrade
    // creates it. The target folder must exist. An old data file there is
    // replaced only when the build is complete; no other file is touched.
    // Throws NewDataBaseError / db::DbError; a failed build leaves the folder
    // as it was. `progress` gets the positions 1 to ProgressMaximum.
    static void buildNewDatabase(db::Database &source, const QString &target,
                                 const NewDataBaseOptions &options,
                                 const std::function<void(int)> &progress = {},
                                 const std::function<void(const QString &table)> &beforeCopy = {});

    // The whole Create after the questions: refuses the open folder, creates
    // the target's last level (a missing parent: " Директория не существует! "),
    // closes the data module's datasets, builds, connects the data module to
    // the new folder, upgrades it, writes DIRDATA into Ledgora.ini (section
    // DM) and opens every dataset again. On any failure the data module
    // stays on (or goes back to) the open folder with its datasets open, and
    // the error reaches the caller. Answers false when a dataset could not be
    // opened afterwards (its message has been shown).
    static bool createAndSwitch(TDM &dm, const QString &target, const NewDataBaseOptions &options,
                                const std::function<void(int)> &progress = {},
                                const std::function<void(const QString &table)> &beforeCopy = {});
};
