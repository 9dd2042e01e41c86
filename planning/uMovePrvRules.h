#pragma once
// Postings: a posting row of "tPrvList" with the operation rows of "NOpM"
// that carry its ID. The posting editor works on a private copy of the rows
// (PostingRows, a memory table), generates them from the scenario, and
// writes them back at OK in one transaction; cancelling drops the copy.
// Creating and deleting a posting live here too, so the editor, the
// postings tab and the journal share them.
#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class TDM;

namespace db {
class Database;
class Dataset;
class MemTable;
} // namespace db

namespace moveprv {

// The posting as its rows see it (the tPrvList row, with its pending edit).
struct PostingHeader {
    qint64 id = 0;
    QDateTime date;
    int scenario = 0;
    int project = -1;
    int client = 0;
    double value = 0.0;
    int currency = 1;
    QString memo;
    int plan = 0;
    static PostingHeader fromRow(const db::Dataset &postings);
};

// A line whose amount could not be computed during a generation.
struct LineFailure {
    int position = 0; // the row's "Art_PrvDetail"
    QString article;  // the line's article name
    QString error;    // the evaluator's reason
};

// "Сохранение задним числом запрещено (Запрет на редактирование)!"
QString LockedText();
// "ВНИМАНИЕ! Проводка будет создана заново.\nПродолжить?"
QString RegenerateQuestion();
// The message listing the lines whose amounts were kept.
QString FailuresText(const QList<LineFailure> &failures);
// Whether the edit lock refuses a posting of this date (an invalid date
// counts as now).
bool IsLocked(TDM &dm, const QDateTime &date, const QDateTime &now = QDateTime::currentDateTime());

// The posting's rows as the editor holds them until OK.
class PostingRows {
public:
    explicit PostingRows(TDM &dm);
    ~PostingRows();
    PostingRows(const PostingRows &) = delete;
    PostingRows &operator=(const PostingRows &) = delete;

    // The cache: every data field of "NOpM" ("ID_NOP_M" empty for a new
    // row) plus the display fields "SchetText", "NOpText", "ValutaText",
    // "txtProject" and "Image_Type", in "Art_PrvDetail" order as loaded.
    db::MemTable &table() const { return *m_table; }

    // The header new rows and generation take (kept current by the editor).
    PostingHeader header;

    // Reads the stored rows of the posting (header.id) and forgets changes.
    void load();
    bool hasRows() const;
    // Whether anything differs from what is stored.
    bool isChanged() const { return m_changed; }

    // Fills the rows from the scenario's lines (one row per line, position
    // 1, 2, 3 ...; extra rows deleted from the current one on; with
    // `keepAccounts` a generated row keeps the account it had for the same
    // line). Amounts are the line formulas rounded half up to `digits`
    // decimals; a line that fails keeps its old amounts and is reported.
    QList<LineFailure> generate(bool keepAccounts, int digits);
    // The last generation's failures (empty after load and save).
    const QList<LineFailure> &failures() const { return m_failures; }

    // A row added by hand after the last one: the settings' default account,
    // the posting's date, currency (at its rate that day), client and
    // project, no article.
    void appendRow();
    void deleteCurrentRow();
    void deleteAllRows();

    // Writes the posting: the posting row's pending edit, every row (with
    // the note copied when asked, the posting's project for rows without
    // their own), the deleted rows with their receipt lines, then the
    // posting's date, client and plan flag on all its rows, and the balance
    // of every project its rows had before or have now. One transaction;
    // throws db::DbError and then nothing is written.
    void save(bool copyMemo);

private:
    void applyRowRules(db::Dataset &set);
    void newRowDefaults(db::Dataset &set);

    TDM &m_dm;
    std::unique_ptr<db::MemTable> m_table;
    QList<qint64> m_deleted;
    QList<LineFailure> m_failures;
    bool m_changed = false;
    bool m_loading = false;
};

// The "Сохранять" tick beside the posting date: a new posting then takes
// TDM::LastPostingDate.
bool &KeepDateForNewPosting();

// Appends and posts a posting of the scenario through TDM::tPrvList (its
// defaults: project, client, currency and value of the scenario; the date
// now, or the kept date). Answers its ID, nothing when the scenario is
// missing.
std::optional<qint64> CreatePosting(TDM &dm, int scenarioId);

// Deletes a posting with its operations and their receipt lines and
// recomputes the balances of the projects those operations had. One
// transaction. Answers whether the posting existed.
bool DeletePosting(TDM &dm, qint64 postingId);

// Refreshes the postings and operations datasets of the data module after a
// posting changed (those not being edited).
void RefreshAfterChange(TDM &dm);

} // namespace moveprv
