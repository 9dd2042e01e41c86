#pragma once
// The bank statement without widgets: the statement XML read into a model,
// the rows it gives the import table, the mirror of the bank's catalogue of
// operation types in the article tree, and the opening balances.
//
// The statement comes from outside (a file or the internet bank): it is read
// whole and bounded, in the encoding it declares (or its BOM), with or
// without a SOAP envelope around it, on one line or many; a DTD is refused.
// A statement that fails to read gives "Ошибка получения данных!" and
// nothing of it is used. Nothing here writes to the data folder until the
// import is confirmed: the mirror and the balances are applied then.
#include "ImportTableRules.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

class TDM;

namespace exchange {

class ImportService;

struct StatementOperation {
    QString operationId;
    QDateTime date;
    QString amount; // the number with a point, rounded to 2 places; empty = none
    QString currency;
    QString rate;
    QString title;
    int payType = 0;
    QString details;
    QString projectName; // the account's type when the operation says so
    QString typeText;    // the article the bank's operation type maps to
};

struct StatementAccount {
    QString accountNumber;
    QString initialBalance; // the number with a point, "0" when empty
    QString currency;
    QString name;
    QString importName; // the name the import uses (see StatementImportRows)
    QString type;
    QString ownerName;
    QList<StatementOperation> operations; // those with a "payType" above 0
};

struct CatalogueEntry {
    int id = 0;
    QString group;
    QString name;
};

struct BankStatement {
    QList<StatementAccount> accounts;
    QList<CatalogueEntry> catalogue;
    int operationCount() const;
};

// "Ошибка получения данных!", with the reason on a second line.
QString StatementErrorText();

// Reads a statement. Throws ExchangeError (StatementErrorText and reason).
BankStatement ParseBankStatement(const QByteArray &bytes);
BankStatement ReadBankStatement(const QString &path);
// "yyyy-mm-ddThh:mm:ss" at fixed places; the time may be missing. Throws
// ExchangeError for parts that are no numbers or no date.
QDateTime ParseStatementDate(const QString &text);
// Single quotes become blanks: earlier imports named things so.
QString QuotesToBlanks(const QString &text);

// Fills each operation's article from the article tree (an article whose
// "Tag2" is the operation type) or else the bank's catalogue. Reads only.
// ("Tag1" of an article is its default project, so the type lives beside it.)
void ResolveOperationTypes(BankStatement &statement, TDM &dm);

// Settles the book account each statement account goes to (its
// `importName`), reading only: the account that carries its number first
// (an import marks each account it fills with its number in "Schet_CS"),
// then an account of its name ("name number" where the statement has two of
// the name, then the bare name) that carries no other number and that no
// other account of the statement took; else a new account, named with its
// number where its name is shared or already another number's.
void ResolveStatementAccounts(BankStatement &statement, TDM &dm);

struct StatementChoices {
    QString projectName;   // chosen in the window; empty = none
    QString defaultClient; // for operations without an owner
    bool withComment = false;
    QString comment;
};
// The import rows of the operations that have an amount, in statement
// order. Accounts of one name are told apart by their numbers.
QList<ImportRow> StatementImportRows(const BankStatement &statement, const StatementChoices &choices);

// Applies what the import needs before its rows, inside the import's
// transaction: the catalogue mirrored into the article tree (folders by
// group under the root folder, one article per type with "Tag2" = the
// type), then each statement account found or created with its currency and
// the opening balance that makes its balance just before the statement's
// first operation the statement's own (what the book holds of the account
// before then counts in it, so statements in a row never count twice).
void MirrorCatalogue(TDM &dm, const BankStatement &statement);
void SetOpeningBalances(TDM &dm, ImportService &service, const BankStatement &statement);

} // namespace exchange
