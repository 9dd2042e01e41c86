#pragma once
// What the data store, the ledger, planning and exchange windows ask of the
// main window. Declared here, low, and implemented by the main window; until
// it exists (during start-up) and in tests, callers hold a null pointer or a
// fake and skip the call.
#include <QtGlobal>

class MainServices {
public:
    virtual ~MainServices() = default;

    // Recomputes the account information panel.
    virtual void RecalcAccountInfo() = 0;
    // Refreshes the journal and moves it to the operation, when shown.
    virtual void LocateJournalRecord(int operationId) = 0;
    // The same for a transfer just saved, told by its expense row: the
    // journal goes to either of its rows, and the main window says so when
    // the selection leaves out both.
    virtual void LocateSavedTransfer(qint64 expenseId) { LocateJournalRecord(int(expenseId)); }
    // The central refresh of the current tab.
    virtual void FilterChange() = 0;
    // Backs the data folder up into a zip archive: interactive (asks for the
    // file) or automatic (the settings row's backup folder and rules).
    // Answers false when no archive was written.
    virtual bool BackupToArchive(bool interactive) = 0;
    // Refreshes everything after data changed behind the windows' back
    // (rates downloaded, a clearing); withNotice shows the pop-up notice.
    virtual void SaveData(bool withNotice) = 0;
};
