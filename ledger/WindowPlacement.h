#pragma once
// A kept window's place and size in "Ledgora.ini" of the home, in a section
// named after the window's class ("TfmMoney", "TfmCalc"), keys "Left",
// "Top", "Width" and "Height". A place off every screen is not restored.
class QWidget;

void RestoreWindowPlacement(QWidget &window, const char *section);
void SaveWindowPlacement(const QWidget &window, const char *section);
