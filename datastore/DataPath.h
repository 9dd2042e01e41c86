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

} // namespace datastore
