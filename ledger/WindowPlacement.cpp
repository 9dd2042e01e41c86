/*
 * Stores a window's geometry as four integers and applies it again later; both calls must be given
 * the same section name. A std::exception in either ends as a logged warning, so a failing ini
 * file does not stop the caller.
 */
#include "WindowPlacement.h"

#include "AppPaths.h"
#include "IniFile.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

void RestoreWindowPlacement(QWidget &window, const char *section)
{
    try {
        const ini::IniFile file(AppPaths::iniPath());
        const QString name = QString::fromLatin1(section);
        // Without a stored "Width" the window keeps the geometry it already has.
        if (!file.valueExists(name, QStringLiteral("Width")))
            return;
        const QRect place(file.readInteger(name, QStringLiteral("Left")),
                          file.readInteger(name, QStringLiteral("Top")),
                          file.readInteger(name, QStringLiteral("Width")),
                          file.readInteger(name, QStringLiteral("Height")));
        if (place.width() < 50 || place.height() < 50)
            return;
        for (const QScreen *screen : QGuiApplication::screens()) {
            // Partial overlap is enough: on a single screen 1920 wide, "Left" 1900 still passes,
            // 1920 does not.
            if (screen->availableGeometry().intersects(place)) {
                window.resize(place.size());
                window.move(place.topLeft());
                return;
            }
        }
    } catch (const std::exception &error) {
        qWarning("window placement: %s", error.what());
    }
}

void SaveWindowPlacement(const QWidget &window, const char *section)
{
    try {
        ini::IniFile file(AppPaths::iniPath());
        const QString name = QString::fromLatin1(section);
        // x() and y() include the window frame while width() and height() exclude it, matching
        // move() and resize() on restore.
        file.writeInteger(name, QStringLiteral("Left"), window.x());
        file.writeInteger(name, QStringLiteral("Top"), window.y());
        file.writeInteger(name, QStringLiteral("Width"), window.width());
        file.writeInteger(name, QStringLiteral("Height"), window.height());
        file.save();
    } catch (const std::exception &error) {
        qWarning("window placement: %s", error.what());
    }
}
