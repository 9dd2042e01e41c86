#pragma once
// The service codes ("SysTag1") of the hidden service articles: the deal
// articles that move a project's balance or pay its interest, and the
// folders that hold them. Ordinary articles carry no code (read as 0). Every
// rule that singles out a service article names it here.
#include <QString>

namespace datastore::service {

inline constexpr int WeBorrow = 1;           // "Мы Берем в долг!"
inline constexpr int WeRepay = 2;            // "Мы Возвращаем долг!"
inline constexpr int WeLend = 3;             // "Даем в долг!"
inline constexpr int DebtReturned = 4;       // "Возврат долга!"
inline constexpr int Investment = 5;         // "Вклад в дело!"
inline constexpr int BusinessProfit = 6;     // "Прибыль от дела!"
inline constexpr int DebtWrittenOff = 7;     // "Списание долга!"
inline constexpr int FundsWrittenOff = 8;    // "Списать средства!"
inline constexpr int WePayInterest = 9;      // "Платим проценты!"
inline constexpr int WeReceiveInterest = 10; // "Получаем проценты!"

inline constexpr int DebtFolder = 100;     // "Долги"
inline constexpr int BusinessFolder = 200; // "Бизнес"
inline constexpr int InterestFolder = 300; // "Проценты"

// The codes as an SQL list for IN: "(1, 2, 3, 4, 7)", the debt deals whose
// operations a receipt report leaves out unless asked; "(9, 10)", the
// interest deals, which pay a project's interest and leave its balance as it
// is; "(100, 200, 300)", the service folders.
QString debtCodesSql();
QString interestCodesSql();
QString folderCodesSql();

} // namespace datastore::service
