/*
 * Applies the shared directory rules to the CLIENT table: the table name and protected id go in,
 * and the refusal that comes back is worded by the same shared module, with this file's sentence
 * passed along.
 */
#include "NOpClientRules.h"

#include "Database.h"
#include "DirectoryRules.h"

namespace nopclient {

DeleteRefusal deleteRefusal(db::Database &database, int key)
{
    return dir::deleteRefusal(database, key, ProtectedClientId, QStringLiteral("CLIENT"));
}

QString refusalText(DeleteRefusal refusal)
{
    return dir::refusalText(refusal, QStringLiteral("Эта запись не может быть удалена!"));
}

QString deleteQuestion(bool folder, const QString &name)
{
    if (folder)
        return QStringLiteral("ВНИМАНИЕ! Удалить группу клиентов: ") + name +
               QStringLiteral("?\nВложенные объекты НЕ УДАЛЯЮТСЯ.");
    return QStringLiteral("ВНИМАНИЕ! Удалить клиента: ") + name + QStringLiteral("?");
}

} // namespace nopclient
