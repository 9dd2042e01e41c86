#pragma once
// The window the program shows until the full main window is built: the
// journal of every operation, over the data module's journal table.
#include <QMainWindow>

class TDM;

class PlaceholderWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit PlaceholderWindow(TDM &dm, QWidget *parent = nullptr);
};
