#pragma once
// Rules of the client directory, without the window: whether a client can
// go and the texts of the refusals and the question.
#include <QString>

namespace db {
class Database;
}

namespace nopclient {

inline constexpr int ProtectedClientId = 1;

enum class DeleteRefusal {
    None,
    Protected, // client 1
    InUse      // an operation, planned or actual, names the client
};

DeleteRefusal deleteRefusal(db::Database &database, int clientId);
// "Эта запись не может быть удалена!" or the in-use text.
QString refusalText(DeleteRefusal refusal);
// "ВНИМАНИЕ! Удалить группу клиентов: <name>?\nВложенные объекты НЕ
// УДАЛЯЮТСЯ." or "ВНИМАНИЕ! Удалить клиента: <name>?".
QString deleteQuestion(bool folder, const QString &name);

} // namespace nopclient
