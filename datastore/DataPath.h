#pragma once
// The text of a data-folder setting as the user or an old installation wrote
// it.
#include <QString>

namespace datastore {

// ":." at the start is dropped, blanks around are trimmed; "" stays "".
QString NormalizeDataPath(const QString &text);

} // namespace datastore
