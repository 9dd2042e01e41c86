#pragma once
// The main window's look: the large tool bar `PanelTop` and the small one
// `PanelTopSmall`, the switch between the default interface (large tool bar,
// drop-down file menu) and the classic one (window menu, small tool bar), the
// tool-bar look from the settings row, the skins and the interface texts.
// Pictures come from the icon registry; a skin replaces them there.
#include <QObject>
#include <QString>
#include <functional>

class MainActions;
class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class TDM;
class TfmMain;

class MainLook : public QObject {
    Q_OBJECT
public:
    MainLook(TfmMain &window, TDM &dm, MainActions &actions);

    // Reads "P5" and "TagSys1"; the settings row gives them to the window.
    std::function<int(const QString &field)> settingsInt;

    QToolBar *PanelTop = nullptr;
    QToolBar *PanelTopSmall = nullptr;
    QToolButton *btFile = nullptr;
    QToolButton *btnArcive = nullptr;
    QMenu *pmRAR = nullptr;               // the backup button's menu
    QAction *checkSizeImage = nullptr;    // "Классический интерфейс"
    QAction *aToolBarVisible = nullptr;   // "Панель инструментов"
    QAction *NRestoreInterface = nullptr; // "Интерфейс - Ледгора"
    QAction *MenuLoaded = nullptr;        // F9: the file menu under its button

    // Pictures for every menu of the window (its items and those added later).
    void attachMenus();
    // ---- skins
    // The folders of the skins and of the active one.
    static QString skinFolder();
    static QString activeSkinFolder();
    // One item per "*.skn" in the skin folder, in both skin menus.
    void BuildSkinMenu();
    // Unpacks the skin a menu item names into the active folder and loads it.
    void SetSkin(const QString &caption);
    // Reads the pictures and the style sheet of the active skin into the icon
    // registry and the application (the default look where it has none).
    void LoadSkinBitmaps();

    // ---- texts
    // Puts the loaded interface texts into the window.
    void ApplyInterfaceTexts();

    // Button size and greying from the settings row.
    void ApplyToolbarLook();
    // Applies the interface switch.
    void checkSizeImageClick();
    void NRestoreInterfaceClick();
    void aToolBarVisibleExecute();
    void MenuLoadedExecute();
    // The large tool bar's button of a command (tests look at it).
    QToolButton *toolButton(const QString &command) const;
    bool classic() const;

private:
    QToolButton *addCommand(const QString &command);
    void setTitle(const char *objectName, const QString &text);
    QToolButton *addMenuButton(const QString &name, QMenu *menu);

    TfmMain &m_window;
    TDM &m_dm;
    MainActions &m_actions;
    bool m_sheetApplied = false;
};
