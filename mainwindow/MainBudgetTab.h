#pragma once
// The budget page of the main window: the budget window is made on the
// first refresh that finds the page in front, placed into it and recomputed
// at every such refresh; the journal's insert, edit, delete and print
// commands act on its positions while the page is in front.
class TDM;
class TfmMain;

void wireBudgetTab(TfmMain &window, TDM &dm);
