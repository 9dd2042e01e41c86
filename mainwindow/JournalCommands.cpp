#include "JournalCommands.h"

#include "DataModule.h"
#include "DatasetModel.h"
#include "EditNOpRules.h"
#include "EditNOpUnit.h"
#include "JournalGrid.h"
#include "JournalRules.h"
#include "Languageconst.h"
#include "MainServices.h"
#include "Messages.h"
#include "Servis.h"

#include <QApplication>
#include <QDialog>
#include <QLocale>
#include <QTableView>

JournalCommands::JournalCommands(TDM &dm, JournalGrid *grid, MainServices *main, QObject *parent)
    : QObject(parent), m_dm(dm), m_grid(grid), m_main(main)
{
    runEditor = [](QWidget *owner, const QString &caption, bool isNew) {
        TfmEditNOp editor(owner);
        editor.setWindowTitle(caption);
        if (isNew)
            editor.DBLookupComboBox2Click(); // the rate of the row's currency
        return editor.exec();
    };
}

bool JournalCommands::EditExecute(QWidget *owner)
{
    const qint64 id = focusedId();
    if (id < 1)
        return false;
    db::Table &journal = *m_dm.Query1;
    if (journal.fieldByName(QStringLiteral("IsMove")).asInt() > 0) {
        if (runTransferEditor) {
            runTransferEditor(owner, id);
            // Refreshed whatever the dialog ended with.
            LocateJournalRecord(int(id));
            if (m_main)
                m_main->RecalcAccountInfo();
        }
        return false;
    }
    if (journalrules::CheckDelete(m_dm, id) == journalrules::DeleteCheck::Posting) {
        msg::ask(tx::wrn_txt(), msg::PromptIcon::Information, journalrules::PostingRefusedText(),
                 msg::PromptButton::Ok);
        return false;
    }
    db::Table &row = *m_dm.Table1;
    bool saved = false;
    {
        TSaveCursor wait;
        if (!row.isActive() || !m_dm.SafeLocate(&row, QStringLiteral("ID_NOP_M"), id))
            return false;
    }
    row.edit();
    const int result = runEditor(owner, QStringLiteral("Запись будет изменена"), false);
    if (result == QDialog::Accepted) {
        TSaveCursor wait;
        if (row.isEditing())
            row.post();
        saved = true;
        LocateJournalRecord(int(id));
        if (m_main)
            m_main->RecalcAccountInfo();
    } else if (row.isEditing()) {
        row.cancel();
    }
    return saved;
}

bool JournalCommands::LocateJournalRecord(int operationId)
{
    db::Table *journal = m_dm.Query1.get();
    if (!journal || !journal->isActive())
        return false;
    {
        db::ControlsDisabler quiet(*journal);
        journal->refresh();
        if (journal->isEmpty())
            return false;
        if (journal->fieldByName(QStringLiteral("ID_NOP_M")).asInt() != operationId)
            m_dm.SafeLocate(journal, QStringLiteral("ID_NOP_M"), operationId);
    }
    return !journal->isEmpty() && journal->fieldByName(QStringLiteral("ID_NOP_M")).asInt() == operationId;
}

qint64 JournalCommands::focusedId() const
{
    db::Table *journal = m_dm.Query1.get();
    if (!journal || !journal->isActive() || journal->isEmpty())
        return 0;
    return journal->fieldByName(QStringLiteral("ID_NOP_M")).asInt();
}

int JournalCommands::DeleteExecute()
{
    if (focusedId() < 1)
        return 0;
    return m_grid && m_grid->multiSelect() ? deleteSelected() : deleteOne();
}

int JournalCommands::deleteOne()
{
    const qint64 id = focusedId();
    switch (journalrules::CheckDelete(m_dm, id)) {
    case journalrules::DeleteCheck::NotFound:
        return 0;
    case journalrules::DeleteCheck::Locked:
        msg::ask(tx::wrn_txt(), msg::PromptIcon::Error, journalrules::LockedDeleteText(),
                 msg::PromptButton::Ok);
        return 0;
    case journalrules::DeleteCheck::Posting:
        // A posting's rows change only with their posting.
        msg::ask(tx::wrn_txt(), msg::PromptIcon::Error, journalrules::PostingRefusedText(),
                 msg::PromptButton::Ok);
        return 0;
    case journalrules::DeleteCheck::Allowed:
        break;
    }
    db::Table &journal = *m_dm.Query1;
    const QString question =
        QStringLiteral("ВНИМАНИЕ! Удалить платеж ") +
        journal.fieldByName(QStringLiteral("NOPDESCR_Template")).asString() + QStringLiteral(" от ") +
        QLocale().toString(journal.fieldByName(QStringLiteral("DATE_M")).asDateTime().date(),
                           QLocale::LongFormat);
    if (msg::yesNo(question) != msg::PromptButton::Yes)
        return 0;
    TSaveCursor wait;
    const journalrules::DeleteOutcome outcome = journalrules::DeleteOperations(m_dm, {id});
    afterDelete();
    return int(outcome.deleted.size());
}

int JournalCommands::deleteSelected()
{
    db::Table &journal = *m_dm.Query1;
    const int idColumn = journal.fieldByName(QStringLiteral("ID_NOP_M")).index();
    QList<qint64> ids;
    for (int row : m_grid->selectedRows())
        ids << journal.valueAt(row, idColumn).toLongLong();
    if (ids.isEmpty())
        return 0;
    if (msg::yesNo(journalrules::DeleteSeveralQuestion(int(ids.size()))) != msg::PromptButton::Yes)
        return 0;
    TSaveCursor wait;
    const journalrules::DeleteOutcome outcome = journalrules::DeleteOperations(m_dm, ids);
    afterDelete();
    return int(outcome.deleted.size());
}

int JournalCommands::aDeleteEndRecExecute()
{
    const journalrules::LastRecord last = journalrules::FindLastRecord(m_dm);
    if (last.id < 1) {
        msg::ask(tx::wrn_txt(), msg::PromptIcon::Information, journalrules::EmptyBaseText(),
                 msg::PromptButton::Ok);
        return 0;
    }
    // The last record obeys the edit lock and its posting like any other.
    if (editnop::EditLock::read(m_dm).covers(last.date)) {
        msg::ask(tx::wrn_txt(), msg::PromptIcon::Error, journalrules::LockedDeleteText(),
                 msg::PromptButton::Ok);
        return 0;
    }
    if (last.postingId != 0) {
        msg::ask(tx::wrn_txt(), msg::PromptIcon::Error, journalrules::PostingRefusedText(),
                 msg::PromptButton::Ok);
        return 0;
    }
    if (msg::yesNo(journalrules::LastRecordQuestion(last)) != msg::PromptButton::Yes)
        return 0;
    TSaveCursor wait;
    const journalrules::DeleteOutcome outcome = journalrules::DeleteOperations(m_dm, {last.id});
    afterDelete();
    return int(outcome.deleted.size());
}

void JournalCommands::afterDelete()
{
    if (m_dm.Query1 && m_dm.Query1->isActive())
        m_dm.Query1->refresh();
    if (m_dm.Table1 && m_dm.Table1->isActive())
        m_dm.ReopenDataSet(m_dm.Table1.get());
    if (m_main)
        m_main->RecalcAccountInfo();
}

void JournalCommands::aCopyToCBExecute()
{
    if (!m_grid)
        return;
    TSaveCursor wait;
    m_grid->copyToClipboard();
}

JournalCommands::Inserted JournalCommands::InsertExecute(QWidget *owner, int accountFilterId, bool planned)
{
    Inserted inserted;
    db::Table &row = *m_dm.Table1;
    if (!row.isActive())
        return inserted;
    int account = accountFilterId;
    if (account > 0) {
        const QVariant folder =
            m_dm.Table_Schet->lookup(QStringLiteral("ID"), account, QStringLiteral("ISFOLDER"));
        if (!folder.isValid() || folder.toString() == QLatin1String("F"))
            account = 0;
    }
    if (account < 1 && m_dm.Table_FirmInfo->isActive() && !m_dm.Table_FirmInfo->isEmpty())
        account = m_dm.Table_FirmInfo->fieldByName(QStringLiteral("Shet")).asInt();
    row.append();
    if (planned)
        row.setValue(QStringLiteral("PLAN_IND"), 1);
    if (account > 0) {
        row.setValue(QStringLiteral("Schet"), account);
        const QVariant currency =
            m_dm.Table_Schet->lookup(QStringLiteral("ID"), account, QStringLiteral("ID_Currency"));
        if (currency.isValid())
            row.setValue(QStringLiteral("Valuta"), currency);
    }
    const int result = runEditor(owner, QStringLiteral("Запись будет добавлена"), true);
    if (result == QDialog::Accepted) {
        TSaveCursor wait;
        if (row.isEditing())
            row.post();
        inserted.id = row.fieldByName(QStringLiteral("ID_NOP_M")).asInt64();
        inserted.date = row.fieldByName(QStringLiteral("DATE_M")).asDateTime();
        LocateJournalRecord(int(inserted.id));
        if (m_main)
            m_main->RecalcAccountInfo();
    } else {
        inserted.date = row.fieldByName(QStringLiteral("DATE_M")).asDateTime();
        if (row.isEditing())
            row.cancel();
    }
    return inserted;
}
