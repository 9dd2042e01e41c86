#pragma once
// The rules of the transfer dialog, without its window. A transfer is two
// rows of "NOpM" on the transfers article (4): an expense on the source
// account (which keeps the target in "SysTag2") and an income on the
// target, each row's "IsMove" holding the other's "ID_NOP_M". The dialog
// edits a TransferDraft; writeTransfer stores the pair in one transaction.
#include <QDateTime>
#include <QString>
#include <optional>

class TDM;

namespace db {
class Database;
}

namespace moveto {

constexpr int TransferArticle = 4;

// ---- the pair

// The transfer link of one operation row: what its "IsMove" holds, and the
// other row of its transfer when the two rows name each other and stand on
// the same article. A book made elsewhere may carry links that do not (an
// early generator pointed every transfer row at operation 1): such a row is
// edited or deleted alone, and the row its link names is never touched.
struct TransferLink {
    qint64 linked = 0;  // the stored "IsMove" (0: not a transfer row)
    qint64 partner = 0; // the other row of a sound pair, else 0
    bool broken() const { return linked > 0 && partner == 0; }
};
TransferLink transferLink(db::Database &database, qint64 id);

// What the journal says when it acts on one row of a broken pair alone.
QString brokenPairEditText();
QString brokenPairDeleteText(int rows);

// ---- conversion: A the amount, S the source rate, T the target currency's
// rate on the date, C the converted amount, R the exchange rate; A×S/R = C.
enum class ConversionMode {
    AmountTyped, // the converted amount is typed, the rate derived
    RateTyped    // the rate is typed, the converted amount derived (the default)
};

struct Conversion {
    double converted = 0; // C
    double rate = 1;      // R
};

// A new target currency (or date, or amount): C = A×S/T, R = T, with a T not
// above 0 taken as 1.
Conversion fromTargetRate(double amount, double sourceRate, double targetRate);
// A typed value in either mode (an empty typed value passes as 0). The
// division is guarded: a typed 0 falls back to the target rate.
Conversion fromTyped(ConversionMode mode, double amount, double sourceRate, double targetRate,
                     double typedRate, double typedConverted);

// ---- the draft of one transfer

struct TransferDraft {
    qint64 expenseId = 0; // the stored expense row being re-edited (0: a new pair)
    QString uin;          // the expense row's exchange identifier (kept on re-edit)
    int sourceAccount = 0;
    int targetAccount = -1;
    double amount = 0;
    int currency = 1;
    double rate = 1;
    QDateTime date;
    int client = 1;
    int imageType = 0;
    int plan = 0;
    int project = -1;
    QString comment; // the user's comment, without the automatic text
    bool convert = false;
    int targetCurrency = 1;
    double convertedAmount = 0;
    double exchangeRate = 1;
};

// A new transfer's defaults: the date (the remembered transfer date when
// `saveDate`, else now with "P4" = 1, else today), the settings row's
// client, base currency at rate 1, no project.
TransferDraft newTransfer(TDM &dm, bool saveDate, const QDateTime &now = QDateTime::currentDateTime());
// A stored transfer opened from either of its rows: the expense side is
// edited; the comment is the text before " >>(", and the conversion is on
// when the income row is in another currency. Throws db::DbError when the
// row is not there.
TransferDraft loadTransfer(db::Database &database, qint64 journalRowId);
// The same, as a new pair (the stored one stays).
TransferDraft duplicateTransfer(db::Database &database, qint64 journalRowId);

// The source account was chosen (new transfers only): the currency of its
// opening remainder, at its rate on the date.
void sourceAccountChosen(TDM &dm, TransferDraft &draft);

// ---- checks and texts

enum class Focus { Amount, SourceAccount, TargetAccount, ConvertedAmount, ExchangeRate };
struct CheckFailure {
    QString message;
    Focus focus;
};
// The first failed check, in the dialog's order.
std::optional<CheckFailure> checkTransfer(const TransferDraft &draft);

struct TransferNames {
    QString sourceCurrencyCode;
    QString targetCurrencyCode;
    QString sourceAccount;
    QString targetAccount;
    QString client;
};
TransferNames namesOf(db::Database &database, const TransferDraft &draft);

QString confirmationText(const TransferDraft &draft, const TransferNames &names);

struct TransferMemos {
    QString expense;
    QString income;
};
// The automatic texts, each prefixed by the user's comment as
// comment + " >>(" + text + ")" when the comment is more than a blank.
TransferMemos transferMemos(const TransferDraft &draft, const TransferNames &names);

// ---- the edit lock

// Whether the edit lock forbids saving this draft: its date is before the
// lock date, or (re-editing) either stored row of the pair is. Moving a
// locked transfer's date does not unlock it, as in the operation editor.
bool transferLocked(TDM &dm, const TransferDraft &draft, const QDateTime &now = QDateTime::currentDateTime());

// ---- storing

// Writes the pair in one transaction: the expense row (updated or new), the
// old income row deleted, a new income row, both links, the projects'
// balances. Answers the expense row's "ID_NOP_M". Refuses (db::DbError) a
// draft the edit lock covers.
qint64 writeTransfer(TDM &dm, const TransferDraft &draft);

// ---- the source balance

struct SourceBalance {
    double balance = 0;   // in the account's currency
    QString currencyCode; // the currency of the account's opening remainder
    int currency = 0;
};
// Opening remainder plus actual income minus expense of the account, all at
// each currency's current rate, expressed in the account's currency.
SourceBalance sourceBalance(db::Database &database, int accountId);
// ",0.00'CODE';-,0.00'CODE'" shown as text.
QString balanceText(const SourceBalance &balance);

} // namespace moveto
