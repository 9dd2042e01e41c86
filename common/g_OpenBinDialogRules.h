#pragma once
// What the data-file open dialog shows beside the selected file, without the dialog.
#include <QString>
#include <QStringList>

namespace openbin {

// The description files looked for, in order: the selected file's name up to
// and including its first point, followed by each extension of filterMemo
// (each ended by ";"), in the selected file's folder. A name without a point
// gets one. Only the file's own name is cut, never its folder's.
QStringList descriptionCandidates(const QString &selectedFile, const QString &filterMemo);

// The first candidate that exists; empty when none does.
QString findDescription(const QString &selectedFile, const QString &filterMemo);

// "Длина файла: " + whole kilobytes + "Kb" for an existing file, else empty.
QString fileSizeText(const QString &selectedFile);

// A filter written as "text|patterns|text|patterns" (patterns joined by ";")
// as name filters of a file dialog: "Файлы данных (*.bin *.rom)". "*.*"
// means every file.
QStringList nameFilters(const QString &filter);

} // namespace openbin
