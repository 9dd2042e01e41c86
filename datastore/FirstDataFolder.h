#pragma once
#include "RateServiceAddresses.h"
// The tables a new data folder starts from: the settings row, the currencies
// and the rate history, and the core tables (accounts, articles, clients,
// operations, postings) with their first rows. The build generates the
// installation's first data folder with it; the new-database wizard uses the
// core tables; tests build real folders with it.
#include <QString>

namespace db {
class Database;
}

namespace datastore {

// The shipped first data folder's rate service and base currency.
inline constexpr const char *BaseCurrencyCode = "RUR";

// "Family" with its one settings row, "Money" with the base currency as key 1
// (rate 1), the US dollar (2) and the euro (3), and an empty "Curs". Each
// table is created only when missing and filled only when created.
void createReferenceTables(db::Database &db);

// The core tables "Schet", "NOp", "NOpClient", "NOpM" and "tPrvList", each
// created when missing and, when created, given its first rows with fixed keys:
// accounts 1 "Основной счет" in folder 2 "Мои счета"; articles 1 "Мои статьи"
// (root), 2 "Доходы", 3 "Расходы", 4 "Перевод средств" (transfers) in 5
// "Служебные"; clients 1 "не представился" in folder 2 "Клиенты". Then the
// settings row, when there is one, names the new account 1 and client 1.
void createCoreTables(db::Database &db);

enum class FolderContents {
    CoreOnly, // reference and core tables, as an old installation shipped them
    Complete, // every table of the catalogue with its seed rows
};

// Builds <folder>/ledgora.sqlite from nothing, in one transaction. Throws
// db::DbError when the folder already holds a data file or the build fails; a
// failed build leaves no data file behind.
void buildFirstDataFolder(const QString &folder, FolderContents contents = FolderContents::Complete);

} // namespace datastore
