#include "NOpClientRules.h"

#include "Database.h"
#include "DirectoryRules.h"

namespace nopclient {

DeleteRefusal deleteRefusal(db::Database &database, int clientId)
{
    if (clientId == ProtectedClientId)
        return DeleteRefusal::Protected;
    if (dir::anyRowWith(database, QStringLiteral("NOpM"), QStringLiteral("CLIENT"), clientId))
        return DeleteRefusal::InUse;
    return DeleteRefusal::None;
}

QString refusalText(DeleteRefusal refusal)
{
    switch (refusal) {
    case DeleteRefusal::Protected:
        return QStringLiteral("Эта запись не может быть удалена!");
    case DeleteRefusal::InUse:
        return QStringLiteral("Данная запись участвует в документообороте и не может быть удалена!");
    case DeleteRefusal::None:
        break;
    }
    return QString();
}

QString deleteQuestion(bool folder, const QString &name)
{
    if (folder)
        return QStringLiteral("ВНИМАНИЕ! Удалить группу клиентов: ") + name +
               QStringLiteral("?\nВложенные объекты НЕ УДАЛЯЮТСЯ.");
    return QStringLiteral("ВНИМАНИЕ! Удалить клиента: ") + name + QStringLiteral("?");
}

} // namespace nopclient
