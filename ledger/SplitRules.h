#pragma once
// The rules of an operation's receipt lines ("Split"), without the panel:
// adding a line (saving a new operation first so the line can carry its
// ID, in one transaction), the receipt total, the total into income or
// expense, the comment made of the lines' articles, clearing the receipt.
//
// A line of an operation the edit lock covers is refused by the data
// module's tSplit itself, through the session's ReceiptLineLock.
#include <QString>
#include <QStringList>
#include <functional>

class TDM;

namespace db {
class Database;
class Dataset;
} // namespace db

namespace editnop {

class OperationEditSession;

// Σ price × quantity of the operation's lines, rounded to 2 decimals (0
// without lines).
double ReceiptTotal(db::Database &database, int operationId);

// "Состав платежа: " + each name + "; " (empty without names).
QString ReceiptComment(const QStringList &articleNames);

class ReceiptLines {
public:
    ReceiptLines(TDM &dm, OperationEditSession &session);
    ReceiptLines(const ReceiptLines &) = delete;
    ReceiptLines &operator=(const ReceiptLines &) = delete;

    enum class AddResult { Added, NotAnItem, ReadOnly, Dropped };

    // Adds a line for the article (price = its "DefSumm", quantity 1). A new
    // operation is saved first, in the same transaction, and becomes the
    // session's SplitOwnerID. `askLine` (the line dialog, may be empty) then
    // runs on the saved line; when it answers false the line is removed.
    AddResult AddLine(int articleId, const std::function<bool()> &askLine = {});
    // The total into "IN" (toIncome) or "OUT", the other side 0. False when
    // the operation is read-only.
    bool TotalToAmount(bool toIncome);
    // "MEMO" := ReceiptComment of the lines; false (nothing changed) without
    // lines.
    bool GenerateComment();
    // Deletes every line of the operation (one statement). False when
    // read-only.
    bool Clear();
    // Deletes the current line; false when read-only or none.
    bool DeleteLine();

    int operationId() const;
    bool readOnly() const;

private:
    TDM &m_dm;
    OperationEditSession &m_session;
};

} // namespace editnop
