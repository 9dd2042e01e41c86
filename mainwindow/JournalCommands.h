#pragma once
// The operations journal's commands: relocating the journal on an
// operation, new, edit, duplicate and group edit, deleting the focused row,
// the selected rows or the last entered operation, and copying the selected
// rows to the clipboard. Every question and refusal goes through the
// program's message boxes; the dialogs run through replaceable runners.
#include "JournalRules.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <functional>

class JournalGrid;
class MainServices;
class TDM;
class TfmEditNOp;

class JournalCommands : public QObject {
    Q_OBJECT
public:
    JournalCommands(TDM &dm, JournalGrid *grid, MainServices *main, QObject *parent = nullptr);

    // Refreshes the journal and puts it on the operation; false when the
    // journal does not hold it.
    bool LocateJournalRecord(int operationId);
    // A transfer just saved, told by its expense row: the journal refreshes
    // once and moves to `preferredRow` when given and shown, else to either
    // row of the pair; when the selection leaves out both,
    // savedTransferOutOfView says so. False when neither row is shown.
    bool LocateSavedTransfer(qint64 expenseId, qint64 preferredRow = 0);
    // "Удалить": the selected rows while multiple selection is on, else the
    // focused row. Answers the number of rows removed.
    int DeleteExecute();
    // "Удалить последнюю запись".
    int aDeleteEndRecExecute();
    void aCopyToCBExecute();
    // "Изменить": a row made by a posting that still exists goes to the
    // postings editor (runPostingEditor; without one, a notice). With several
    // rows selected it asks first: Yes edits the group, No the focused row,
    // Cancel nothing. An ordinary operation opens the editor on
    // TDM::Table1, saved on OK and the journal relocated on it; a transfer
    // row opens the transfer dialog (runTransferEditor). Answers whether the
    // operation editor or the group edit saved.
    bool EditExecute(QWidget *owner = nullptr);
    // "Дублировать": an ordinary row opens the editor on its copy, a
    // transfer the transfer dialog on a copy of the pair (no group question
    // either way); a posting's row copies the posting with its operations
    // (journalrules::DuplicatePosting), refreshes the view, puts the journal
    // on the copy and opens the postings editor on it.
    void DoubleRecExecute(QWidget *owner);
    // "Редактировать выделенное": the group edit of the selected rows (the
    // dialog leaves out transfers, postings' rows and locked rows), then the
    // journal on the focused row when it changed, else on the last changed
    // one, and the account panel recomputed. Answers the rows written.
    int NEditGroupClick(QWidget *owner);
    // True while Duplicate runs the edit: the editor copies the row at once.
    bool duplicating() const { return m_duplicating; }
    // "Новая запись": a new row of TDM::Table1 on the filtered account (a
    // folder or none: the settings' default account) in its currency, the
    // editor, saved on OK and located. Answers the new row's ID (0 when
    // cancelled) and its date, for the period rule.
    struct Inserted {
        qint64 id = 0;
        QDateTime date;
    };
    Inserted InsertExecute(QWidget *owner, int accountFilterId, bool planned);
    Inserted InsertExecute(QWidget *owner, const journalrules::InsertRequest &request);
    // Shows the operation editor (TDM::Table1 in edit; with `duplicate` the
    // editor copies the row when it opens) and answers its QDialog result;
    // tests replace it.
    std::function<int(QWidget *owner, const QString &caption, bool isNew, bool duplicate)> runEditor;
    // What the default runner does to the editor before showing it.
    static void prepareEditor(TfmEditNOp &editor, const QString &caption, bool isNew, bool duplicate);
    // Opens the transfer dialog on the transfer of a journal row (with
    // `duplicate` on a new copy of it) and answers the expense row it saved
    // (0: nothing was saved); the main window sets it. While it is empty,
    // transfers are not opened here.
    std::function<qint64(QWidget *owner, qint64 journalRowId, bool duplicate)> runTransferEditor;
    // Opens the postings editor on a posting; `freshCopy` when the posting
    // was duplicated just now. While it is empty, postings are not opened.
    std::function<void(QWidget *owner, qint64 postingId, bool freshCopy)> runPostingEditor;
    // The group edit dialog over the selected operations, with the focused
    // one as the reference; answers the rows written. Tests replace it.
    std::function<int(QWidget *owner, const QList<qint64> &selected, qint64 focused)> runGroupEdit;
    // An operation just saved that the journal's selection leaves out (the
    // journal could not be moved to it); the main window says so. Also told
    // with 0 when the operation is shown, so an earlier notice can go.
    std::function<void(qint64 operationId)> savedOutOfView;
    // The same for a transfer, by both of its rows (expense 0: shown).
    std::function<void(qint64 expenseId, qint64 incomeId)> savedTransferOutOfView;

private:
    bool editFocused(QWidget *owner);
    bool editTransfer(QWidget *owner, qint64 id);
    // Refreshes the journal once and puts it on the first of the operations
    // it holds; false when it holds none of them.
    bool refreshAndLocate(std::initializer_list<qint64> operationIds);
    void duplicatePosting(QWidget *owner, qint64 postingId);
    QList<qint64> selectedIds() const;
    int deleteOne();
    int deleteSelected();
    // The views follow a delete; rows of a broken transfer link deleted alone
    // are told of.
    void afterDelete(const journalrules::DeleteOutcome &outcome);
    qint64 focusedId() const;

    TDM &m_dm;
    JournalGrid *m_grid;
    JournalGrid *shownGrid() const; // m_grid while it shows the journal's rows
    MainServices *m_main;
    bool m_duplicating = false;
    bool m_pickArticleOnShow = false; // the next new row's editor opens the article chooser
};
