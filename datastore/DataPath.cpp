#include "DataPath.h"

namespace datastore {

QString NormalizeDataPath(const QString &text)
{
    QString path = text;
    // Old settings wrote the program folder as ":."; the blanks it leaves go
    // with the trim.
    if (path.startsWith(QLatin1String(":.")))
        path.replace(0, 2, QLatin1String("  "));
    return path.trimmed();
}

} // namespace datastore
