#pragma once
// Connects the main window's commands to the windows of the data store and
// the ledger: directories, currencies and rates, the calculator, the cash
// counter, the settings dialog, the new-database and clearing wizards, the
// access password, the language and the about box. Each command refreshes
// the view afterwards where the data may have changed.
#include <QString>
#include <functional>

class QDialog;
class QUrl;
class TfmMain;
class TDM;

namespace launchers {
// How the commands show their modal dialogs and open the shipped help: the
// real ones unless the caller, a test, puts others in (it fills the dialog
// and answers for the user).
struct Runners {
    std::function<int(QDialog &dialog)> runDialog;      // empty: exec()
    std::function<bool(const QUrl &file)> openHelpFile; // empty: the desktop's program for it
};
} // namespace launchers

void wireLedgerCommands(TfmMain &window, TDM &dm, const launchers::Runners &runners = {});

namespace launchers {
// The help: the shipped "help.htm" (or the file given), or, when it is
// missing and the user agrees, the online help.
void aHelpExecute(TfmMain &window, const QString &helpFile = QString(), const Runners &runners = {});
// The access password change: the current password first (when one is
// set), then the new one twice; an empty new one removes it. Stored only as
// PasswordHash; the password itself never appears in a message.
void ActionPASSExecute(TfmMain &window, TDM &dm, const Runners &runners = {});
// The interface language: stored, loaded and applied to the window, with
// the warning that the rest changes at the next start.
void aSelectLanguageExecute(TfmMain &window, const Runners &runners = {});
// Opens an address from the language file (http, https or mailto only).
void openAddress(const QString &address);
} // namespace launchers
