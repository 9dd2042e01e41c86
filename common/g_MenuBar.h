#pragma once
// A tool bar that shows a window's menu as a row of flat buttons, one per
// top-level item, each dropping its item's submenu down. It follows the menu
// as items come and go, uses the menu's font and colours, greys its captions
// while its window is inactive and, with AutoHideMenu, hides the window's own
// menu line so the menu shows only once.
#include <QColor>
#include <QList>
#include <QPointer>
#include <QToolBar>

#include <QMenuBar>
class QToolButton;

class TGMenuBar : public QToolBar {
    Q_OBJECT
public:
    explicit TGMenuBar(QWidget *parent = nullptr);
    ~TGMenuBar() override;

    QMenuBar *Menu() const { return m_menu; }
    void setMenu(QMenuBar *menu);

    bool AutoHideMenu() const { return m_autoHideMenu; }
    // Switching it on hides the menu's own line; switching it off later does
    // not bring the line back.
    void setAutoHideMenu(bool on);

    int buttonCount() const { return int(m_buttons.size()); }
    QToolButton *button(int index) const;
    // The colour the captions are drawn in now.
    QColor captionColor() const { return m_captionColor; }

public Q_SLOTS:
    void RebuildMenuBar();
    void HideMenu();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void SubClassParentForm();
    void RestoreWndProc();
    void applyMenuLook(bool active);

    struct Button {
        QToolButton *button;
        QAction *holder; // the tool bar's action that holds the button
    };
    QPointer<QMenuBar> m_menu;
    QPointer<QWidget> m_form; // the window whose activation we follow
    QList<Button> m_buttons;
    bool m_autoHideMenu = true;
    QColor m_captionColor;
};
