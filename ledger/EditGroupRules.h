#pragma once
// The rules of the group edit, without its dialog: which fields the
// selected operations share, what the user changed, and writing the changes
// into every selected operation in one transaction through the data
// module's operation rules (stamps, project balances).
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <optional>

class TDM;

namespace editgroup {

// Shared (0): the rows agree, the editor shows the value, not applied.
// Differs (1): the rows differ, not applied. Changed (-1): applied.
enum class FieldState { Shared = 0, Differs = 1, Changed = -1 };

enum class GroupField { Schet, DATE_M, CLIENT, SysTag1, ID_NOP, IN, OUT, ImageType, Valuta };

struct GroupValues {
    int account = 0;
    QDateTime date;
    int client = 0;
    int project = -1;
    int article = 0;
    double in = 0;
    double out = 0;
    int imageType = 0;
    int currency = 1;
};

// The state of the dialog: per field, the values, the comment and the
// plan item (0 leave, 1 planned, 2 actual).
class GroupEditState {
public:
    FieldState state(GroupField field) const;
    void setDiffers(GroupField field);
    // The user changed the field: it is applied, and the dialog counts as
    // changed from now on.
    void change(GroupField field);
    // Back to "<останется без изменений>" (not applied); the dialog stays
    // changed.
    void revert(GroupField field);
    void setCommentChecked(bool checked);
    bool commentChecked() const { return m_commentChecked; }
    bool changed() const { return m_changed; }
    // Save asks for confirmation (else it closes as Cancel).
    bool needsConfirmation() const { return m_changed || planItem > 0; }

    GroupValues values;
    QString comment;
    int planItem = 0;

private:
    std::map<GroupField, FieldState> m_states;
    bool m_changed = false;
    bool m_commentChecked = false;
};

// The rows a group edit may touch, and which fields they share with the
// reference (the focused row, or the first one taken): transfers, posting
// rows and rows the edit lock covers are left out.
struct GroupSelection {
    QList<qint64> ids;
    GroupValues shared;
    GroupEditState state;
};
// How far a walk over the rows is (a ProgressReport): `position` of `total`
// rows done, 0 at the start.
using RowsWalked = std::function<void(int position, int total)>;
GroupSelection collectRows(TDM &dm, const QList<qint64> &selected, qint64 focused,
                           const RowsWalked &walked = {});

// "Свойства группы из <n> сделок (назначение параметров)".
QString groupCaption(int count);
// The question Save asks.
QString saveQuestion();
// The refusal of a date the edit lock covers.
QString lockedDateText();

struct ApplyResult {
    int written = 0;
    std::optional<QString> refusal; // nothing written
};
// Writes the changed fields into every row (one transaction). A changed
// currency takes its rate on each row's date; changed amounts drop a
// negative side and net two positive ones (2 decimals).
// `walked` hears of each row written; a refusal writes nothing and reports
// nothing.
ApplyResult applyGroupEdit(TDM &dm, const QList<qint64> &ids, const GroupEditState &state,
                           const RowsWalked &walked = {});

} // namespace editgroup
