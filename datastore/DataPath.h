#pragma once
// The text of a data-folder setting as the user or an old installation wrote
// it.
#include <QString>

namespace datastore {

// ":." at the start is dropped, blanks around are trimmed; "" stays "".
QString NormalizeDataPath(const QString &text);

// True when the folder holds data: its data file exists and has the
// operations table. Looks without taking the folder's lock, so the folder in
// use by a running program counts too.
bool folderHoldsData(const QString &folder);

// True when writing `path` would put something else where the book of
// `dataFolder` is: the data file itself (by any name that leads to it) or a
// file the engine or the program keeps beside it (its journal, its lock). A
// save dialog lets the user name any file; these are never a target.
bool namesBookFile(const QString &path, const QString &dataFolder);

} // namespace datastore
