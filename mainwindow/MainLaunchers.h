#pragma once
// Connects the main window's commands to the windows of the data store and
// the ledger: directories, currencies and rates, the calculator, the cash
// counter, the settings dialog, the new-database and clearing wizards, the
// access password, the language and the about box. Each command refreshes
// the view afterwards where the data may have changed.
class TfmMain;
class TDM;

void wireLedgerCommands(TfmMain &window, TDM &dm);
