#pragma once
// Where a filled report goes and how it is shown: "<template> yyyy-MM-dd
// hh-mm.xlsx" in the given folder (" (2)", " (3)" ... when a report of the
// same minute exists), opened with the desktop's program for its type.
#include <QDateTime>
#include <QString>
#include <functional>

namespace report {

QString reportOutputPath(const QString &folder, const QString &templatePath, const QDateTime &now,
                         const QString &extension = QStringLiteral("xlsx"));

// Opens a file with the desktop's program (QDesktopServices); answers false
// when none could be started. Tests set openFileHook to see what would open.
bool openReportFile(const QString &path);
extern std::function<bool(const QString &path)> openFileHook;

} // namespace report
