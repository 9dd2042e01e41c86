/*
 * Moves the window between the screen and a tray icon, with m_inTray as the record of which holds.
 * Both callbacks run ahead of the visible switch: beforeHide before the window hides, afterRestore
 * before it shows again maximised.
 */
#include "MainTray.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

MainTray::MainTray(QWidget *window, QMenu *menu) : QObject(window), m_window(window)
{
    m_icon = new QSystemTrayIcon(this);
    m_icon->setObjectName(QStringLiteral("TrayIcon"));
    m_icon->setContextMenu(menu);
    m_icon->setIcon(QApplication::windowIcon());
    m_icon->setToolTip(QStringLiteral("Ledgora"));
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            restoreFromTray();
    });
}

void MainTray::goToTray()
{
    const bool available = trayAvailable ? trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
    // Minimising runs no beforeHide and does not set m_inTray, so a restore afterwards takes the
    // showNormal() branch.
    if (!available) {
        m_window->showMinimized();
        return;
    }
    if (m_inTray)
        return;
    if (beforeHide)
        beforeHide();
    m_inTray = true;
    m_icon->show();
    m_window->hide();
}

void MainTray::restoreFromTray()
{
    if (!m_inTray) {
        m_window->showNormal();
        m_window->raise();
        return;
    }
    // Cleared before afterRestore runs, so the callback already sees inTray() false.
    m_inTray = false;
    m_icon->hide();
    if (afterRestore)
        afterRestore();
    m_window->showMaximized();
    m_window->raise();
    m_window->activateWindow();
}

void MainTray::setToolTip(const QString &text)
{
    m_icon->setToolTip(text);
}
