#pragma once
// The rules of the currency window, without the window: what may be deleted,
// the questions asked first, the command names for the chosen rate source and
// what closing the window recomputes. They act on the data module's currency
// table (Table_Money) and its rate history (Table_Curse, a detail of the
// current currency).
//
//     MoneyRules rules(dm);
//     if (rules.canDeleteCurrency() && msg::okCancel(rules.deleteCurrencyQuestion()) == Ok
//         && rules.deleteCurrency() == MoneyRules::Deletion::Refused)
//         msg::forbidden(MoneyRules::inUseMessage());
#include "ProgressUnit.h"

#include <QDate>
#include <QString>

class TDM;

class MoneyRules {
public:
    explicit MoneyRules(TDM &dm);

    // The two download commands, named after the source ("BankCheck") the
    // window was opened with.
    static QString todayDownloadCaption(int bankCheck);
    static QString periodDownloadCaption(int bankCheck);

    // The settings row's source (0 when there is no row).
    int bankCheck() const;

    // ---- rates
    // The rate table is open and the current currency has a rate.
    bool canDeleteRate() const;
    // "ВНИМАНИЕ! Удалить курс (" + DESCR + ") от " + the long date + " ?"
    QString deleteRateQuestion() const;
    static QString deleteRateQuestion(const QString &currencyName, const QDate &date);
    // Deletes the current rate row (the changed-rates flag is set by the table's rules).
    void deleteRate();

    // ---- currencies
    // The currency table has rows.
    bool canDeleteCurrency() const;
    // "ВНИМАНИЕ! Удалить :" + DESCR + " ?"
    QString deleteCurrencyQuestion() const;
    static QString deleteCurrencyQuestion(const QString &currencyName);
    // The base currency (ID 1), or a currency of any operation, planned or
    // actual. Accounts and projects that name it do not count.
    bool currencyInUse(int currencyId) const;
    enum class Deletion { Deleted, Refused };
    // Deletes the current currency unless it is in use. Its rate rows stay
    // in the history (keys are never reused, so they cannot come back to
    // another currency).
    Deletion deleteCurrency();
    // "Данная запись участвует в документообороте и не может быть удалена!"
    static QString inUseMessage();

    // ---- pages and closing
    // Saves a pending edit or insert of the currency table, then of the
    // rate table. A currency that cannot be saved has been reported by the
    // data module's save-error rule and ends the command (db::SilentAbort);
    // a rate that cannot be saved throws its error for the caller to show.
    void postPending();
    // Saves a pending edit (not an insert) of the settings row; a failure
    // has been reported by the save-error rule (db::SilentAbort).
    void postSettingsEdit();
    // What closing the window does: saves pending edits, sets every
    // currency's "CurCurs" to today's rate and, once any rate changed in
    // this run, recomputes every project's balance, reporting to `progress`
    // (the window shows "Проверки..."). Answers whether the projects were
    // recomputed.
    bool closeWindow(const ProgressReport &progress = {});

private:
    TDM &m_dm;
};
