#pragma once
// The clearing of a database: old operations and postings go, and each
// account's opening balance takes over what they added up to, so every
// balance after the clearing date reads as before. GUI-free; the clearing
// wizard only asks its questions and calls run().
//
// The whole clearing is one transaction: it either happens completely or not
// at all.
#include <QDate>
#include <functional>

class TDM;

struct ClearOptions {
    // Operations and postings dated before this day go.
    QDate date;
    // "Сохранить остатки на счетах": carry the balances into the opening
    // balances. Off, the operations are deleted and the accounts stay as
    // they are.
    bool keepBalances = true;
    // "Удалить планируемые записи до даты очистки": planned operations and
    // postings before the date go too; off, they stay.
    bool deletePlanned = false;
};

class ClearDataBaseRules {
public:
    explicit ClearDataBaseRules(TDM &dm) : m_dm(dm) {}

    // The clearing date of "Все": the day after the latest operation; an
    // invalid date when there is no operation at all.
    QDate clearAllDate() const;

    // Accounts whose opening balance the run rewrites (the progress bar's
    // maximum).
    int accountCount() const;

    struct Result {
        int accounts = 0;
        int operations = 0;
        int postings = 0;
        int receiptLines = 0;
    };

    // Clears the connected database. With keepBalances the balance date
    // (BalanceDate) becomes the clearing date, the rates of that date are
    // filled (each currency's "CC"), and every account's opening balance
    // becomes RoundDigits((r * "Remainder" + F) / r, 2), where r is the rate
    // of the balance's currency on the date (1.0 for a currency without
    // rates) and F the account's actual operations before the date in the
    // base currency; folders stay at 0. Then the postings, the operations and
    // the receipt lines left without an operation are deleted. Saves a
    // pending account edit first; the operation being edited and the
    // postings table are closed for the run and reopened after it.
    //
    // Throws db::DbError (or whatever a hook throws): nothing has changed then.
    Result run(const ClearOptions &options);

    // Called after each account's new opening balance is written, with the
    // number done so far (the progress bar follows it; tests throw from it).
    std::function<void(int done)> afterAccount;

private:
    void carryBalances(const QDate &date, Result &result);
    void reloadAfterRun(bool table1Active, bool postingsActive);

    TDM &m_dm;
};
