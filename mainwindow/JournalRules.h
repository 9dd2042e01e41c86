#pragma once
// GUI-free rules of the operations journal: deleting operations (one, the
// selected ones, the last entered), the sums and clipboard texts of the
// selected rows, the cell colours and the find condition of the find panel.
#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

#include "Database.h"

namespace db {
class Table;
}

class TDM;

namespace journalrules {

// ---- deleting

struct DeleteOutcome {
    QList<qint64> deleted;  // "ID_NOP_M" of every removed row (partners too)
    QList<qint64> skipped;  // locked rows and rows of postings
    QList<qint64> unpaired; // transfer rows deleted alone: their link was broken
    QList<int> projects;    // projects whose balance was recomputed
};

// Deletes the operations (a transfer with its partner row, when the two rows
// name each other; else the row alone) and their receipt lines in one
// transaction, then recomputes the balance of every project the
// removed rows belonged to. Rows covered by the edit lock and rows made by a
// posting are skipped without a message. Throws db::DbError; a failure
// leaves every row in place.
DeleteOutcome DeleteOperations(TDM &dm, const QList<qint64> &ids);

// Why one row may not be deleted from the journal.
enum class DeleteCheck { Allowed, NotFound, Locked, Posting };
DeleteCheck CheckDelete(TDM &dm, qint64 id);

// The last entered operation that has an article (highest "ID_NOP_M").
struct LastRecord {
    qint64 id = 0;
    QDateTime date;
    QString article; // the article's "DESCR"
    QString memo;
    qint64 isMove = 0;
    qint64 postingId = 0;
};
LastRecord FindLastRecord(TDM &dm);

// "ВНИМАНИЕ! Удалить платеж:" question for the last record.
QString LastRecordQuestion(const LastRecord &record);
// "ВНИМАНИЕ! Удалить платеж <article> от 14 декабря 2026г." through the text
// table, the date in the program's own long form.
QString DeleteOneQuestion(const QString &article, const QDate &date);
QString LockedDeleteText(); // "Удаление запрещено (Запрет на редактирование)!"
QString EmptyBaseText(); // "Нет записей для удаления! База пуста..."
QString PostingRefusedText();
QString DeleteSeveralQuestion(int count);

// ---- editing and duplicating

// The posting that made the operation, when that posting still exists; 0
// for an ordinary operation or one whose posting is gone.
qint64 PostingOfOperation(TDM &dm, qint64 operationId);

// The question of Edit while several rows are selected (Yes: the group
// edit, No: the focused row whose article text is given, Cancel: nothing).
QString EditSeveralQuestion(int count, const QString &focusedArticle);

// "Дублируемая проводка не найдена... очень странно!"
QString PostingNotFoundText();
// "Созданный дубликат проводки не доступен!"
QString PostingCopyHiddenText();

struct PostingCopy {
    qint64 postingId = 0;     // the copy's "Id_PrvList"
    QList<qint64> operations; // the copies' "ID_NOP_M", in the originals' order
};
// Copies a posting row ("Id_Prv", "Id_Prj", "Id_Client", "PrvCurr",
// "PrvValue", "PrvDate", "PrvMemo") and the operations it made, in one
// transaction. Each copy gets its own "GUID", "LastModif" and exchange
// identifier "UIN" (an import elsewhere would skip a known one), the copied
// operations point at the new posting, and a transfer link between two of
// them points at the partner's copy. Under the edit lock a date it covers
// (an empty one counting as `now`) becomes `now`, for the posting and for
// its operations alike, so the copy never lands in the closed period. The
// balances of the operations' projects are recomputed. Answers nothing when
// the posting is not there; throws db::DbError, and then writes nothing.
std::optional<PostingCopy> DuplicatePosting(TDM &dm, qint64 postingId,
                                            const QDateTime &now = QDateTime::currentDateTime());

// Where a new operation comes from and what it inherits.
struct InsertRequest {
    int accountFilter = 0;  // the filter's single account; -1 while a folder is filtered; 0 none
    int filterCurrency = 1; // the filter's currency, for an account that is not found
    bool planned = false;   // the planning tab
    // The articles panel (no sender): its current article, or 0.
    int panelArticle = 0;
    bool fromArticlesPanel = false;
    // The projects tab: its current project (0 none or a folder), the
    // project's account, and whether one of the tab's deal commands asked.
    int project = 0;
    int projectAccount = 0;
    bool projectDeal = false;
    bool fromInsertCommand = true;
};
// Fills a freshly appended journal row (TDM::Table1): the articles panel's
// article with its mark, default project and default amount on its usual
// side; the projects tab's project (kept as the editor's preset); the
// planned mark; the account (the project's for its deals, else the single
// filtered account, else the settings' default) with its currency and rate.
void ApplyInsertDefaults(TDM &dm, db::Table &row, const InsertRequest &request);

// The period rule after a new operation: a row dated up to two days (to
// the second) after the period end moves the end to its day.
std::optional<QDate> PeriodEndAfterInsert(const QDateTime &rowDate, const QDate &periodEnd);

// ---- sums and clipboard

// A number as the clipboard takes it: the program's form (a decimal comma)
// with fixed decimals and no thousands separators, so that a spreadsheet
// reads it whole; an empty value stays empty. A negative `decimals` gives up
// to that many places without trailing zeros.
QString CopyNumber(const QVariant &value, int decimals);
// Rows of cells as tab-separated lines (header line first when given).
QString CopyText(const QStringList &header, const QList<QStringList> &rows);
// The same rows as an HTML table, cells escaped.
QString CopyHtml(const QStringList &header, const QList<QStringList> &rows);

// ---- colours

struct CellColours {
    QColor background;
    QColor font;
};
// The colours of a text cell (drawn on white) of a journal row: planned rows
// greyed, the article's own colours (numbers of "tColor"/"tColorFont"), then
// the income and transfer shades; equal colours fall back to button face.
CellColours RowCellColours(bool planned, int imageType, qint64 articleBackground, qint64 articleFont);
// The date cells: planned overdue red, planned future yellow, weekends violet.
CellColours DateCellColours(bool planned, const QDate &date, const QDate &today);

// ---- find panel

// The five kinds of the box "Поиск по".
QStringList FindKinds();
// Whether the text starts a search (neither empty nor one blank).
bool IsSearchText(const QString &text);
// The scope a search looks in: the journal's account condition (over
// "Nopm"."Schet") and the ticked ends of the period, the day after the end
// counting in. Dates travel as parameters.
struct FindScope {
    QString condition;
    db::NamedParams params;
    // About how many operations it holds (none: not known); asked only by
    // a search whose reading depends on it.
    std::function<std::optional<qint64>()> rows;
};
FindScope BuildFindScope(const QString &accountCondition, bool startTicked, bool endTicked,
                         const QDate &start, const QDate &end);
// Runs the search of `kind` for `text` through the data module's SQL module
// (a text that is no search clears it); answers the condition kept there.
QString RunFind(const FindScope &scope, int kind, const QString &text);

} // namespace journalrules
