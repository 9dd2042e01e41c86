#pragma once
// Rules of the client directory, without the window: whether a client can
// go and the texts of the refusals and the question.
#include "DirectoryRules.h"

#include <QString>

namespace db {
class Database;
}

namespace nopclient {

inline constexpr int ProtectedClientId = 1;

using DeleteRefusal = dir::DeleteRefusal;

DeleteRefusal deleteRefusal(db::Database &database, int clientId);
// "Эта запись не может быть удалена!" or the in-use text.
QString refusalText(DeleteRefusal refusal);
// "ВНИМАНИЕ! Удалить группу клиентов: <name>?\nВложенные объекты НЕ
// УДАЛЯЮТСЯ." or "ВНИМАНИЕ! Удалить клиента: <name>?".
QString deleteQuestion(bool folder, const QString &name);

} // namespace nopclient
