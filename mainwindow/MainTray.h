#pragma once
// Tray mode of the main window: the window hides, the tables close and an
// icon in the tray brings it back. A desktop without a tray would leave the
// window hidden with no way back, so there the window is only minimised and
// its tables stay open.
#include <QObject>
#include <functional>

class QMenu;
class QSystemTrayIcon;
class QWidget;

class MainTray : public QObject {
    Q_OBJECT
public:
    MainTray(QWidget *window, QMenu *menu);

    // What the window does around the switch: closing its tables before
    // hiding, reopening them after showing.
    std::function<void()> beforeHide;
    std::function<void()> afterRestore;
    // Overrides the desktop's answer (tests).
    std::function<bool()> trayAvailable;

    // GoToTrey
    void goToTray();
    // trayRestoreFromExecute
    void restoreFromTray();
    bool inTray() const { return m_inTray; }
    // The close was asked for from the tray menu (no exit question, no
    // layout save).
    bool closeFromTray = false;
    QSystemTrayIcon *icon() const { return m_icon; }
    // The name the tray shows for the program.
    void setToolTip(const QString &text);

private:
    QWidget *m_window;
    QSystemTrayIcon *m_icon;
    bool m_inTray = false;
};
