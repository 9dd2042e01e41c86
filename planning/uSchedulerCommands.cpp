/*
 * Carries out a planned event or stops its reminder. A command reads the event's row by id; for a
 * payment or transfer a replaceable runner then shows the dialog, and the reminder is rewritten
 * through movedReminder and writeReminder once something was saved. That order leaves the event as
 * it was when the dialog is cancelled. Payments go through the shared Table1, so its edit state
 * has to be settled on each way out.
 */
#include "uSchedulerCommands.h"

#include "DataModule.h"
#include "EditNOpUnit.h"
#include "MainServices.h"
#include "MoveToUnit.h"
#include "Servis.h"

#include <QDialog>

namespace planner {

SchedulerCommands::SchedulerCommands(TDM &dm) : m_dm(dm)
{
    // Both runners keep a reference to the data module, which must outlive this object.
    runOperationEditor = [&dm](QWidget *owner) {
        TfmEditNOp editor(dm, owner);
        editor.setWindowTitle(QStringLiteral("Запись будет добавлена"));
        editor.PickArticleOnActivate = false;
        editor.DBLookupComboBox2Click(); // the row's currency and rate as preset
        return editor.exec();
    };
    runTransferDialog = [&dm](QWidget *owner, const moveto::TransferDraft &draft) {
        TfmMoveTo transfer(dm, owner);
        transfer.NewTransferFrom(draft);
        transfer.exec();
        return transfer.savedExpenseId();
    };
}

void SchedulerCommands::moveReminder(const PlannerRow &row, const QDate &carriedOut)
{
    writeReminder(m_dm.database(), row.id, movedReminder(row, today(), carriedOut));
}

bool SchedulerCommands::provideEvent(QWidget *owner, qint64 id)
{
    const std::optional<PlannerRow> row = loadRow(m_dm.database(), id);
    if (!row)
        return false;
    const QDate day = today();
    if (row->kind == PaymentEvent) {
        db::Table &operation = *m_dm.Table1;
        if (!operation.isActive())
            operation.open();
        operation.append();
        presetOperation(m_dm, operation, *row, day);
        if (runOperationEditor(owner) != QDialog::Accepted) {
            // The editor may have ended the edit itself; the appended row is dropped if it is
            // still pending.
            if (operation.isEditing())
                operation.cancel();
            return false;
        }
        qint64 operationId = 0;
        {
            TSaveCursor wait;
            if (operation.isEditing())
                operation.post();
            // Read after the post, when the new row is stored.
            operationId = operation.fieldByName(QStringLiteral("ID_NOP_M")).asInt64();
            // Passing the planned day keeps a payment made early from being reminded of again on
            // that day.
            moveReminder(*row, plannedDay(*row, day));
        }
        if (m_dm.main) {
            m_dm.main->LocateJournalRecord(int(operationId));
            m_dm.main->RecalcAccountInfo();
        }
        return true;
    }
    if (row->kind == TransferEvent) {
        const qint64 saved = runTransferDialog(owner, transferDraft(m_dm, *row, day));
        if (saved < 1)
            return false;
        moveReminder(*row, plannedDay(*row, day));
        for (db::Table *table : {m_dm.Table1.get(), m_dm.Query1.get()}) {
            if (table && table->isActive())
                table->refresh();
        }
        if (m_dm.main) {
            // As a payment carried out, the transfer is shown in the journal
            // or said to be out of its selection.
            m_dm.main->LocateSavedTransfer(saved);
            m_dm.main->RecalcAccountInfo();
        }
        return true;
    }
    // Without a carried-out day the next occurrence is sought from tomorrow on.
    moveReminder(*row);
    return true;
}

std::optional<ReminderUpdate> SchedulerCommands::stopEventReminder(qint64 id)
{
    const std::optional<PlannerRow> row = loadRow(m_dm.database(), id);
    if (!row)
        return std::nullopt;
    const ReminderUpdate update = movedReminder(*row, today());
    writeReminder(m_dm.database(), id, update);
    return update;
}

} // namespace planner
