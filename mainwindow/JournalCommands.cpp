#include "JournalCommands.h"

#include "CommandBoundary.h"
#include "DataModule.h"
#include "DatasetModel.h"
#include "EditGroupRules.h"
#include "EditNOpRules.h"
#include "EditNOpUnit.h"
#include "JournalGrid.h"
#include "JournalRules.h"
#include "Languageconst.h"
#include "MainServices.h"
#include "Messages.h"
#include "MoveToRules.h"
#include "Refusal.h"
#include "Servis.h"
#include "uEditGroup.h"

#include <QApplication>
#include <QDialog>
#include <QLocale>
#include <QScopeGuard>
#include <QTableView>
#include <exception>

JournalCommands::JournalCommands(TDM &dm, JournalGrid *grid, MainServices *main, QObject *parent)
    : QObject(parent), m_dm(dm), m_grid(grid), m_main(main)
{
    runEditor = [this](QWidget *owner, const QString &caption, bool isNew, bool duplicate) {
        TfmEditNOp editor(m_dm, owner);
        prepareEditor(editor, caption, isNew, duplicate);
        // A command opens the article chooser at once (see InsertExecute).
        editor.PickArticleOnActivate = isNew && m_pickArticleOnShow;
        m_pickArticleOnShow = false;
        return editor.exec();
    };
    runGroupEdit = [this](QWidget *owner, const QList<qint64> &selected, qint64 focused) {
        return TfmEditGroup::RunGroupEdit(m_dm, owner, selected, focused);
    };
}

void JournalCommands::prepareEditor(TfmEditNOp &editor, const QString &caption, bool isNew, bool duplicate)
{
    editor.setWindowTitle(caption);
    if (isNew)
        editor.DBLookupComboBox2Click(); // the rate of the row's currency
    // The editor repeats the row as it opens and stands on the copy.
    editor.aDouble->setProperty("Tag", duplicate ? -1 : 0);
}

bool JournalCommands::EditExecute(QWidget *owner)
{
    bool edited = false;
    if (RunCommand([&] { edited = editFocused(owner); }, EngineText))
        return edited;
    // Whatever failed, the one-row table is left browsing.
    if (m_dm.Table1 && m_dm.Table1->isEditing())
        m_dm.Table1->cancel();
    return false;
}

bool JournalCommands::editFocused(QWidget *owner)
{
    const qint64 id = focusedId();
    if (id < 1)
        return false;
    db::Table &journal = *m_dm.Query1;
    if (const qint64 posting = journalrules::PostingOfOperation(m_dm, id); posting > 0) {
        if (runPostingEditor)
            runPostingEditor(owner, posting, false);
        else
            msg::ask(tx::wrn_txt(), msg::PromptIcon::Information, journalrules::PostingRefusedText(),
                     msg::PromptButton::Ok);
        return false;
    }
    // A duplicate copies the focused row only; the question is Edit's.
    if (JournalGrid *grid = shownGrid(); !m_duplicating && grid && grid->multiSelect()) {
        const int selected = int(grid->selectedRows().size());
        if (selected > 1) {
            const QString article = journal.fieldByName(QStringLiteral("NOPDESCR_Template")).asString();
            switch (msg::yesNoCancel(journalrules::EditSeveralQuestion(selected, article))) {
            case msg::PromptButton::Yes:
                return NEditGroupClick(owner) > 0;
            case msg::PromptButton::No:
                break;
            default:
                return false;
            }
        }
    }
    if (journal.fieldByName(QStringLiteral("IsMove")).asInt() > 0) {
        // A row whose link the other row does not return is no transfer the
        // dialog could rewrite: it is edited alone, as an ordinary operation.
        if (!moveto::transferLink(m_dm.database(), id).broken())
            return editTransfer(owner, id);
        msg::ask(tx::wrn_txt(), msg::PromptIcon::Warning, moveto::brokenPairEditText(),
                 msg::PromptButton::Ok);
    }

    db::Table &row = *m_dm.Table1;
    {
        TSaveCursor wait;
        if (!row.isActive() || !m_dm.SafeLocate(&row, QStringLiteral("ID_NOP_M"), id))
            return false;
    }
    row.edit();
    const int result = runEditor(owner, tx::lg_Edit(), false, m_duplicating);
    if (result != QDialog::Accepted) {
        if (row.isEditing())
            row.cancel();
        return false;
    }
    TSaveCursor wait;
    if (row.isEditing()) {
        try {
            row.post();
        } catch (const std::exception &) {
            // The data module's post-error rule has reported it and cancelled.
            if (row.isEditing())
                row.cancel();
            return false;
        }
    }
    // After a duplicate (or the editor's New) the table stands on the row
    // saved last, which is the one to show.
    const qint64 saved = row.isEmpty() ? 0 : row.fieldByName(QStringLiteral("ID_NOP_M")).asInt64();
    LocateJournalRecord(int(saved > 0 ? saved : id));
    if (m_main)
        m_main->RecalcAccountInfo();
    return true;
}

bool JournalCommands::editTransfer(QWidget *owner, qint64 id)
{
    if (!runTransferEditor)
        return false;
    std::exception_ptr failure;
    qint64 saved = 0;
    try {
        saved = runTransferEditor(owner, id, m_duplicating);
    } catch (...) {
        failure = std::current_exception();
    }
    // The dialog writes both rows itself: the views follow whatever it ended
    // with, also when it failed.
    if (m_dm.Table1 && m_dm.Table1->isActive() && !m_dm.Table1->isEditing())
        m_dm.Table1->refresh();
    // The pair saved (a copy, or this one moved to another date or
    // account) must not seem to vanish; an edit stays on the row it began on
    // while that row is shown.
    if (saved > 0)
        LocateSavedTransfer(saved, m_duplicating ? 0 : id);
    else
        LocateJournalRecord(int(id));
    if (m_main)
        m_main->RecalcAccountInfo();
    if (failure)
        std::rethrow_exception(failure);
    return false;
}

void JournalCommands::DoubleRecExecute(QWidget *owner)
{
    const qint64 id = focusedId();
    if (id < 1)
        return;
    const qint64 posting = m_dm.Query1->fieldByName(QStringLiteral("id_PrvList")).asInt64();
    if (posting > 0) {
        RunCommand([&] { duplicatePosting(owner, posting); }, EngineText);
        return;
    }
    m_duplicating = true;
    const auto restore = qScopeGuard([this] { m_duplicating = false; });
    EditExecute(owner);
}

void JournalCommands::duplicatePosting(QWidget *owner, qint64 postingId)
{
    std::optional<journalrules::PostingCopy> copy;
    {
        TSaveCursor wait;
        copy = journalrules::DuplicatePosting(m_dm, postingId);
    }
    if (!copy) {
        msg::ask(tx::wrn_txt(), msg::PromptIcon::Error, journalrules::PostingNotFoundText(),
                 msg::PromptButton::Ok);
        return;
    }
    // The rows were written behind the data module's tables.
    for (db::Table *set : {m_dm.tPrvList.get(), m_dm.qPrvList.get(), m_dm.Table1.get()}) {
        if (set && set->isActive() && !set->isEditing())
            set->refresh();
    }
    // The central refresh keeps a journal whose filter did not change as it
    // is, so the journal reads the new rows itself.
    if (m_main)
        m_main->FilterChange();
    db::Table *journal = m_dm.Query1.get();
    bool shown = false;
    if (journal && journal->isActive()) {
        db::ControlsDisabler quiet(*journal);
        journal->refresh();
        shown = m_dm.SafeLocate(journal, QStringLiteral("id_PrvList"), copy->postingId);
    }
    if (!shown) {
        msg::ask(tx::wrn_txt(), msg::PromptIcon::Error, journalrules::PostingCopyHiddenText(),
                 msg::PromptButton::Ok);
        return;
    }
    if (runPostingEditor)
        runPostingEditor(owner, copy->postingId, true);
}

int JournalCommands::NEditGroupClick(QWidget *owner)
{
    const QList<qint64> ids = selectedIds();
    if (ids.isEmpty() || !runGroupEdit)
        return 0;
    const qint64 focused = focusedId();
    int written = 0;
    try {
        // The rows the dialog may change, to know where the journal goes.
        const QList<qint64> editable = editgroup::collectRows(m_dm, ids, focused).ids;
        written = runGroupEdit(owner, ids, focused);
        if (written < 1)
            return 0;
        if (!editable.isEmpty())
            LocateJournalRecord(int(editable.contains(focused) ? focused : editable.last()));
    } catch (const db::SilentAbort &abort) {
        ui::showIfRefusal(abort);
        return written;
    } catch (const std::exception &error) {
        msg::error(QString::fromUtf8(error.what()));
        return written;
    }
    if (m_main)
        m_main->RecalcAccountInfo();
    return written;
}

QList<qint64> JournalCommands::selectedIds() const
{
    QList<qint64> ids;
    db::Table *journal = m_dm.Query1.get();
    if (!journal || !journal->isActive() || journal->isEmpty())
        return ids;
    JournalGrid *grid = shownGrid();
    if (!grid) {
        ids << focusedId();
        return ids;
    }
    const int idColumn = journal->fieldByName(QStringLiteral("ID_NOP_M")).index();
    for (int row : grid->selectedRows()) {
        if (row >= 0 && row < journal->recordCount())
            ids << journal->valueAt(row, idColumn).toLongLong();
    }
    return ids;
}

bool JournalCommands::LocateJournalRecord(int operationId)
{
    db::Table *journal = m_dm.Query1.get();
    if (!journal || !journal->isActive())
        return false;
    const bool shown = refreshAndLocate({operationId});
    if (savedOutOfView)
        savedOutOfView(shown ? 0 : operationId);
    return shown;
}

bool JournalCommands::LocateSavedTransfer(qint64 expenseId, qint64 preferredRow)
{
    db::Table *journal = m_dm.Query1.get();
    if (!journal || !journal->isActive() || expenseId < 1)
        return false;
    const qint64 incomeId =
        m_dm.database()
            .scalar(QStringLiteral("SELECT \"IsMove\" FROM \"NOpM\" WHERE \"ID_NOP_M\" = ?"), {expenseId})
            .toLongLong();
    const bool shown = refreshAndLocate({preferredRow, expenseId, incomeId});
    if (savedTransferOutOfView)
        savedTransferOutOfView(shown ? 0 : expenseId, incomeId);
    return shown;
}

bool JournalCommands::refreshAndLocate(std::initializer_list<qint64> operationIds)
{
    db::Table &journal = *m_dm.Query1;
    db::ControlsDisabler quiet(journal);
    // Read anew knowing what was written: a long journal keeps the order of
    // its rows it had learned, the rows saved moved to their places.
    m_dm.refreshWritten(journal);
    if (journal.isEmpty())
        return false;
    db::Field &id = journal.fieldByName(QStringLiteral("ID_NOP_M"));
    for (const qint64 operationId : operationIds) {
        if (operationId < 1)
            continue;
        if (id.asInt64() != operationId)
            m_dm.SafeLocate(&journal, QStringLiteral("ID_NOP_M"), int(operationId));
        if (id.asInt64() == operationId)
            return true;
    }
    return false;
}

JournalGrid *JournalCommands::shownGrid() const
{
    // While another tab shows its rows through the journal (a project's
    // deals) the grid keeps the rows it showed before: the commands act on
    // the journal's current row, which that tab's grid follows.
    return m_grid && m_grid->isFollowing() ? m_grid : nullptr;
}

qint64 JournalCommands::focusedId() const
{
    db::Table *journal = m_dm.Query1.get();
    if (!journal || !journal->isActive() || journal->isEmpty())
        return 0;
    if (JournalGrid *grid = shownGrid()) {
        // The commands act on the highlighted row and nothing else: a group
        // row stands for no operation, and the journal's current row is
        // brought to the highlighted one before any of its fields is read.
        const int row = grid->focusedOperationRow();
        if (row < 0 || row >= journal->recordCount())
            return 0;
        if (journal->currentRow() != row)
            journal->setCurrentRow(row);
    }
    return journal->fieldByName(QStringLiteral("ID_NOP_M")).asInt();
}

int JournalCommands::DeleteExecute()
{
    if (focusedId() < 1)
        return 0;
    return shownGrid() && shownGrid()->multiSelect() ? deleteSelected() : deleteOne();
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
        journalrules::DeleteOneQuestion(journal.fieldByName(QStringLiteral("NOPDESCR_Template")).asString(),
                                        journal.fieldByName(QStringLiteral("DATE_M")).asDateTime().date());
    if (msg::yesNo(question) != msg::PromptButton::Yes)
        return 0;
    TSaveCursor wait;
    const journalrules::DeleteOutcome outcome = journalrules::DeleteOperations(m_dm, {id});
    afterDelete(outcome);
    return int(outcome.deleted.size());
}

int JournalCommands::deleteSelected()
{
    const QList<qint64> ids = selectedIds();
    if (ids.isEmpty())
        return 0;
    if (msg::yesNo(journalrules::DeleteSeveralQuestion(int(ids.size()))) != msg::PromptButton::Yes)
        return 0;
    TSaveCursor wait;
    const journalrules::DeleteOutcome outcome = journalrules::DeleteOperations(m_dm, ids);
    afterDelete(outcome);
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
    afterDelete(outcome);
    return int(outcome.deleted.size());
}

void JournalCommands::afterDelete(const journalrules::DeleteOutcome &outcome)
{
    // The rest of the journal is as it was: its rows go without the grid
    // laying out the others again.
    if (m_dm.Query1 && m_dm.Query1->isActive()) {
        QList<QVariantList> keys;
        for (const qint64 id : outcome.deleted)
            keys.append(QVariantList{id});
        m_dm.Query1->refreshWithout(keys);
    }
    if (m_dm.Table1 && m_dm.Table1->isActive())
        m_dm.ReopenDataSet(m_dm.Table1.get());
    if (m_main)
        m_main->RecalcAccountInfo();
    if (!outcome.unpaired.isEmpty())
        msg::ask(tx::wrn_txt(), msg::PromptIcon::Warning,
                 moveto::brokenPairDeleteText(int(outcome.unpaired.size())), msg::PromptButton::Ok);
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
    journalrules::InsertRequest request;
    // A folder in the filter leaves the account to the settings' default.
    if (accountFilterId > 0) {
        const QVariant folder =
            m_dm.Table_Schet->lookup(QStringLiteral("ID"), accountFilterId, QStringLiteral("ISFOLDER"));
        request.accountFilter =
            folder.isValid() && folder.toString() != QLatin1String("F") ? accountFilterId : -1;
    }
    request.planned = planned;
    return InsertExecute(owner, request);
}

JournalCommands::Inserted JournalCommands::InsertExecute(QWidget *owner,
                                                         const journalrules::InsertRequest &request)
{
    Inserted inserted;
    db::Table &row = *m_dm.Table1;
    if (!row.isActive())
        return inserted;
    // Pending edits of the shared project and article rows go first.
    for (db::Table *pending : {m_dm.tblDolg.get(), m_dm.Table_NOP.get()}) {
        if (pending && pending->isActive() && pending->isEditing())
            pending->post();
    }
    row.append();
    // Whatever ends the command, the one-row table is left browsing.
    const auto leaveBrowsing = qScopeGuard([&row] {
        if (row.isEditing())
            row.cancel();
    });
    journalrules::ApplyInsertDefaults(m_dm, row, request);
    // Every command opens the article chooser at once; only the articles
    // panel, which brings its own article, does not.
    m_pickArticleOnShow = !request.fromArticlesPanel;
    const int result = runEditor(owner, tx::lg_RecAdd(), true, false);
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
    }
    return inserted;
}
