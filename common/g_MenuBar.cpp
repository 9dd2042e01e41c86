/*
 * Shows the top-level items of a QMenuBar as a row of tool buttons and colours their captions by
 * whether the window is active. It works through two event filters: one on the menu, which
 * rebuilds the buttons when items come or go, and one on the window, which refreshes the look on
 * activation. The buttons use the menu's own actions, so drop-down menus and triggers remain those
 * of the menu. The window is looked up again whenever the bar gets another parent.
 */
#include "g_MenuBar.h"

#include <QActionEvent>
#include <QApplication>
#include <QEvent>
#include <QMenuBar>
#include <QToolButton>

TGMenuBar::TGMenuBar(QWidget *parent) : QToolBar(parent)
{
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setAutoFillBackground(true);
    // Needed before the window lookup, which returns without setting a look when there is no
    // parent window.
    applyMenuLook(true);
    SubClassParentForm();
}

TGMenuBar::~TGMenuBar()
{
    RestoreWndProc();
    if (m_menu)
        m_menu->removeEventFilter(this);
}

QToolButton *TGMenuBar::button(int index) const
{
    return index >= 0 && index < m_buttons.size() ? m_buttons.at(index).button : nullptr;
}

void TGMenuBar::setMenu(QMenuBar *menu)
{
    if (menu == m_menu)
        return;
    if (m_menu) {
        m_menu->removeEventFilter(this);
        // Otherwise the old menu's later destruction would clear m_menu and empty the bar although
        // another menu is now set.
        disconnect(m_menu, nullptr, this, nullptr);
    }
    m_menu = menu;
    if (m_menu) {
        m_menu->installEventFilter(this);
        // A menu destroyed with its window leaves the bar empty.
        connect(m_menu, &QObject::destroyed, this, [this] {
            // Cleared before the rebuild, which then sees no items and does not ask a
            // half-destroyed menu for its actions.
            m_menu = nullptr;
            RebuildMenuBar();
        });
    }
    RebuildMenuBar();
    if (m_autoHideMenu)
        HideMenu();
}

void TGMenuBar::setAutoHideMenu(bool on)
{
    m_autoHideMenu = on;
    if (on)
        HideMenu();
}

void TGMenuBar::HideMenu()
{
    if (!m_menu)
        return;
    // A native menu bar is shown by the desktop outside the widget, so it is made an ordinary one
    // before hiding.
    m_menu->setNativeMenuBar(false);
    m_menu->hide();
}

// Matches the number of buttons to the items, then hands out the actions by position. Going from
// five items to three deletes the first two buttons, and the old third one becomes number 0, so a
// pointer from button() should not be kept across a rebuild.
void TGMenuBar::RebuildMenuBar()
{
    const QList<QAction *> items = m_menu ? m_menu->actions() : QList<QAction *>();
    while (m_buttons.size() < items.size()) {
        auto *button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        m_buttons.append({button, addWidget(button)});
    }
    // Surplus buttons go from the front; the others are renumbered below.
    while (m_buttons.size() > items.size()) {
        const Button surplus = m_buttons.takeFirst();
        removeAction(surplus.holder);
        delete surplus.button;
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        QToolButton *button = m_buttons.at(i).button;
        button->setDefaultAction(items.at(i));
        // A default action with a menu switches the button to a split
        // button; a menu title drops down on the whole button.
        button->setPopupMode(QToolButton::InstantPopup);
        // applyMenuLook reaches only buttons that exist when it runs; new ones get the current
        // look here.
        button->setPalette(palette());
        button->setFont(font());
    }
}

void TGMenuBar::applyMenuLook(bool active)
{
    setFont(QApplication::font("QMenuBar"));
    QPalette look = QApplication::palette("QMenuBar");
    m_captionColor = active ? look.color(QPalette::Active, QPalette::ButtonText)
                            : look.color(QPalette::Disabled, QPalette::ButtonText);
    // The chosen colour goes into both the active and the inactive group, so the `active` argument
    // decides the caption colour and not the group Qt picks while painting.
    look.setColor(QPalette::Active, QPalette::ButtonText, m_captionColor);
    look.setColor(QPalette::Inactive, QPalette::ButtonText, m_captionColor);
    look.setColor(QPalette::Active, QPalette::WindowText, m_captionColor);
    look.setColor(QPalette::Inactive, QPalette::WindowText, m_captionColor);
    look.setColor(QPalette::Button, look.color(QPalette::Window));
    setPalette(look);
    for (const Button &entry : std::as_const(m_buttons)) {
        entry.button->setPalette(look);
        entry.button->setFont(font());
    }
}

void TGMenuBar::SubClassParentForm()
{
    // Drops the filter on the former window first, so after a move to another parent only the new
    // window drives the look.
    RestoreWndProc();
    QWidget *form = window();
    if (!form || form == this)
        return; // no window among the parents yet
    m_form = form;
    m_form->installEventFilter(this);
    // A window not shown yet cannot be active; it counts as active so that the captions do not
    // start out grey.
    applyMenuLook(m_form->isActiveWindow() || !m_form->isVisible());
}

void TGMenuBar::RestoreWndProc()
{
    if (m_form)
        m_form->removeEventFilter(this);
    m_form = nullptr;
}

bool TGMenuBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_form && event->type() == QEvent::ActivationChange)
        applyMenuLook(m_form->isActiveWindow());
    if (watched == m_menu) {
        switch (event->type()) {
        case QEvent::ActionAdded:
        case QEvent::ActionRemoved:
            // The menu's list of items is already updated when the event comes.
            RebuildMenuBar();
            break;
        default:
            break;
        }
    }
    // Events are only observed here; the menu and the window still receive them.
    return QToolBar::eventFilter(watched, event);
}

bool TGMenuBar::event(QEvent *event)
{
    const bool handled = QToolBar::event(event);
    switch (event->type()) {
    case QEvent::ParentChange:
        SubClassParentForm();
        break;
    case QEvent::ApplicationFontChange:
    case QEvent::ApplicationPaletteChange:
        // The font and palette were copied from the application, so a change there has to be read
        // again.
        applyMenuLook(!m_form || m_form->isActiveWindow() || !m_form->isVisible());
        break;
    default:
        break;
    }
    return handled;
}
