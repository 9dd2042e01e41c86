/*
 * Turns an operation's receipt lines into stored rows, a total and a memo text. ReceiptLines keeps
 * no data of its own: it works on the session's current operation row and the data module's shared
 * tSplit table, so what it does depends on which records those stand on. Totals and names are read
 * by SQL from the database and not from the open table, hence pending edits are posted or
 * cancelled and the table refreshed around such statements.
 */
#include "SplitRules.h"

#include "DataModule.h"
#include "EditNOpRules.h"
#include "Servis.h"

namespace editnop {

// TOTAL yields 0.0 and not NULL when no row matches. Lines of 10.50 × 3 and 4.25 × 2 give 31.50 +
// 8.50 = 40.00.
double ReceiptTotal(db::Database &database, int operationId)
{
    if (operationId <= 0)
        return 0.0;
    const QVariant sum = database.scalar(
        QStringLiteral(
            "SELECT TOTAL(\"Pay\" * \"CountPay\") AS SumPay FROM \"Split\" WHERE \"ID_NOP_M\" = ?"),
        {operationId});
    return RoundDigits(sum.toDouble(), 2);
}

QString ReceiptComment(const QStringList &articleNames)
{
    if (articleNames.isEmpty())
        return QString();
    QString text = QStringLiteral("Состав платежа: ");
    // The separator follows the last name too: two names A and B end as "A; B; ".
    for (const QString &name : articleNames)
        text += name + QStringLiteral("; ");
    return text;
}

ReceiptLines::ReceiptLines(TDM &dm, OperationEditSession &session) : m_dm(dm), m_session(session) {}

int ReceiptLines::operationId() const
{
    return m_session.row().fieldByName(QStringLiteral("ID_NOP_M")).asInt();
}

bool ReceiptLines::readOnly() const
{
    return m_session.isLocked();
}

ReceiptLines::AddResult ReceiptLines::AddLine(int articleId, const std::function<bool()> &askLine)
{
    if (readOnly())
        return AddResult::ReadOnly;
    db::Statement article(
        m_dm.database(),
        QStringLiteral("SELECT \"ISFOLDER\", \"DefSumm\" FROM \"NOp\" WHERE \"ID_NOP\" = :A"));
    article.bind(QStringLiteral("A"), articleId);
    // An id of 0 or less, an unknown id or an "ISFOLDER" other than "T" stops here, before
    // anything is written.
    if (articleId <= 0 || !article.step() || article.text(0) != QStringLiteral("T"))
        return AddResult::NotAnItem;
    const double price = article.real(1);

    db::Table &operation = m_session.row();
    db::Table &split = *m_dm.tSplit;
    if (!split.isActive())
        split.open();
    {
        // The operation gets its ID together with its first line: both are
        // saved or neither, and after a failure the editor holds it unsaved.
        RolledBackWrite rollback(m_dm, operation, m_session.SplitOwnerID);
        // The guard stands outside the try, so on an exception the transaction is destroyed first
        // and restore() then puts the editor's state back.
        try {
            db::Transaction transaction(m_dm.database());
            if (operationId() <= 0) {
                // The ID is read only after post(); edit() then reopens the row, since
                // TotalToAmount refuses an operation that is not being edited.
                operation.post();
                m_session.SplitOwnerID = operationId();
                operation.edit();
            }
            split.append();
            split.setValue(QStringLiteral("Id_NOP_M"), operationId());
            split.setValue(QStringLiteral("Id_NOP"), articleId);
            split.setValue(QStringLiteral("Pay"), price);
            split.post();
            transaction.commit();
        } catch (...) {
            rollback.restore();
            throw;
        }
    }
    // Runs after the commit, so a dropped line is deleted as a saved record, while an operation
    // saved along with it stays.
    if (askLine && !askLine()) {
        // The user dropped the line in its dialog.
        if (split.isEditing())
            split.cancel();
        split.deleteRecord();
        return AddResult::Dropped;
    }
    return AddResult::Added;
}

bool ReceiptLines::TotalToAmount(bool toIncome)
{
    if (readOnly())
        return false;
    // The sum is taken from the database, so a line still being edited must be posted first or it
    // would be missing from the total.
    if (m_dm.tSplit->isEditing())
        m_dm.tSplit->post();
    db::Table &operation = m_session.row();
    if (!operation.isEditing())
        return false;
    const double total = ReceiptTotal(m_dm.database(), operationId());
    operation.setValue(toIncome ? QStringLiteral("IN") : QStringLiteral("OUT"), total);
    operation.setValue(toIncome ? QStringLiteral("OUT") : QStringLiteral("IN"), 0.0);
    return true;
}

bool ReceiptLines::GenerateComment()
{
    QStringList names;
    {
        db::Statement lines(
            m_dm.database(),
            QStringLiteral("SELECT A.\"DESCR\" FROM \"Split\" S LEFT JOIN \"NOp\" A "
                           "ON A.\"ID_NOP\" = S.\"Id_NOP\" WHERE S.\"Id_NOP_M\" = :M "
                           "ORDER BY S.\"Id_NOP_M\", S.\"Id_Trade\", S.\"Id_NOP\", S.\"Id_Split\""));
        lines.bind(QStringLiteral("M"), operationId());
        while (lines.step())
            names.append(lines.text(0));
    }
    // Tested before edit(), so an empty receipt does not put the operation into edit mode.
    if (names.isEmpty() || operationId() <= 0)
        return false;
    db::Table &operation = m_session.row();
    if (!operation.isEditing())
        operation.edit();
    operation.setValue(QStringLiteral("MEMO"), ReceiptComment(names));
    return true;
}

bool ReceiptLines::Clear()
{
    if (readOnly() || operationId() <= 0)
        return false;
    // A half-edited line is discarded first, so it cannot be posted after the delete.
    if (m_dm.tSplit->isEditing())
        m_dm.tSplit->cancel();
    m_dm.database().exec(QStringLiteral("DELETE FROM \"Split\" WHERE \"ID_NOP_M\" = :M"),
                         db::NamedParams{{QStringLiteral("M"), operationId()}});
    // The DELETE bypasses the open tables, which would go on showing the old lines without a
    // refresh.
    m_dm.tSplit->refresh();
    if (m_dm.tSplit_Q1 && m_dm.tSplit_Q1->isActive())
        m_dm.tSplit_Q1->refresh();
    return true;
}

bool ReceiptLines::DeleteLine()
{
    if (readOnly() || m_dm.tSplit->isEmpty())
        return false;
    m_dm.tSplit->deleteRecord();
    return true;
}

} // namespace editnop
