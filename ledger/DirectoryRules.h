#pragma once
// Rules shared by the three tree directories (articles, accounts, clients):
// where a new row goes, when the focused row may be chosen, which drops are
// allowed, the manual order ("SysTag1") and the store operations behind
// them. GUI-free; the windows wire their trees to these.
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace db {
class Database;
class Dataset;
} // namespace db

namespace dir {

// One tree table of the data folder: its name and fields. A folder holds "F"
// in "ISFOLDER".
struct TreeTable {
    QString table;       // "NOp"
    QString keyField;    // "ID_NOP"
    QString parentField; // "ID_PARENT"
    QString nameField;   // "DESCR"
};

const TreeTable &articleTable(); // "NOp": ID_NOP, DESCR
const TreeTable &accountTable(); // "Schet": ID, SchetName
const TreeTable &clientTable();  // "NOpClient": ID_CLIENT_NOP, Name

inline const QString FolderMark = QStringLiteral("F");

// No field has this name: a tree sorted by it keeps the table's own order
// among siblings (the manual order).
inline const QString TableOrder = QStringLiteral("(table order)");

// ---- pictures ("img_Tree") ----------------------------------------------------

// The descriptions of the picture values a tree row may take, by value: 20
// for accounts ("Группа счетов" ... "Закрыт"), 15 for clients ("Папка" ...
// "Закрыт").
const QList<QString> &accountPictureNames();
const QList<QString> &clientPictureNames();
// The description of a value; empty for a value outside the list.
QString pictureName(const QList<QString> &names, int value);

// ---- insert commands --------------------------------------------------------

enum class InsertKind {
    Folder,    // beside the focused node ("Добавить папку"/"Добавить группу")
    SubFolder, // inside the focused folder ("Вложенная папка"/"Вложенная группа")
    Item       // inside the focused folder, else beside the focused item
};

// The focused node of the tree when an insert command runs.
struct Focus {
    int key = 0;
    int parent = 0;
    bool folder = false;
};

// The parent a new row takes, or nothing when the command inserts nothing:
// a folder goes beside the focused node (top level when none is focused); a
// subfolder goes into the focused folder (beside a focused item, as a
// folder would) and needs a parent above 0; an item needs a focused node and
// a parent above 0.
std::optional<int> insertParent(InsertKind kind, const std::optional<Focus> &focus);

// "Выбрать" is enabled on a folder only when the caller allows folders.
inline bool selectEnabled(bool allowFolderSelect, bool isFolder)
{
    return allowFolderSelect || !isFolder;
}

// ---- drag and drop ----------------------------------------------------------

enum class DropRefusal {
    None,
    OntoItem,  // the target is not a folder
    OwnBranch, // the target is the dragged node or lies below it
    NoNode     // nothing is dragged
};

// Whether `dragged` may move under `target` (0 = the top level). parentOf
// answers a key's parent (0 for the top or an unknown key); the walk up from
// the target stops at a loop, so a damaged table never hangs it.
DropRefusal dropRefusal(int dragged, int target, const std::function<int(int)> &parentOf,
                        const std::function<bool(int)> &isFolder);

// ---- manual order -----------------------------------------------------------

// Moving row `key` (number `number`) up or down onto its neighbour
// `neighbourKey` (number `neighbourNumber`): the two rows exchange their
// numbers when the neighbour is another row that is not a folder; otherwise
// only the focus moves.
struct SortSwap {
    int key;
    int number;
};
std::optional<std::pair<SortSwap, SortSwap>> manualOrderSwap(int key, int number, int neighbourKey,
                                                             int neighbourNumber, bool neighbourIsFolder);

// ---- delete refusal (accounts, clients) ---------------------------------------

enum class DeleteRefusal {
    None,
    Protected, // the row every new operation falls back to (key 1)
    InUse      // an operation, planned or actual, names the row
};

// What a directory whose rows the operations name says about deleting one.
struct DeletePolicy {
    int protectedKey;       // the row every new operation falls back to
    QString operationField; // the operations' field naming a row ("Schet", "CLIENT")
    QString protectedText;  // the refusal for the protected row
    QString folderQuestion; // asked before a folder goes; %1 is its name
    QString rowQuestion;    // asked before another row goes; %1 is its name
};

// Whether the row `key` may go: never the protected row, never a row an
// operation names. Folders are asked the same.
DeleteRefusal deleteRefusal(db::Database &database, int key, const DeletePolicy &policy);
// The refusal's text: the policy's own for the protected row, the in-use
// text ("Данная запись участвует в документообороте и не может быть
// удалена!") for a row in use, empty for none.
QString refusalText(DeleteRefusal refusal, const DeletePolicy &policy);
// The question before the row `name` (a folder or not) goes.
QString deleteQuestion(const DeletePolicy &policy, bool folder, const QString &name);

// The directories whose rows the operations name, and their policies: row 1,
// where new operations fall back to, stays in both.
enum class NamedDirectory { Accounts, Clients };
const DeletePolicy &deletePolicy(NamedDirectory directory);

// ---- store ------------------------------------------------------------------

// "ISFOLDER" of a row is "F"; false for a missing row.
bool isFolder(db::Database &database, const TreeTable &table, int key);
// The row's parent; 0 for a top-level or missing row.
int parentOf(db::Database &database, const TreeTable &table, int key);
// Any row of `tableName` whose `field` equals `value`.
bool anyRowWith(db::Database &database, const QString &tableName, const QString &field, int value);
// Writes a row's manual order number (no stamp: the order is not a change
// of the row that the exchange should carry).
void setSortNumber(db::Database &database, const TreeTable &table, int key, int number);
// Every key in alphabetical order, folders first, each group by name
// (Russian collation, case-free).
QList<int> alphabeticalOrder(db::Database &database, const TreeTable &table);
// Numbers the rows 1, 2, 3 ... in alphabetical order in one transaction;
// `progress` hears each position. Answers the number of rows.
int renumberAlphabetically(db::Database &database, const TreeTable &table,
                           const std::function<void(int)> &progress = {});
// Moves the children of `key` to the top level, so that deleting a folder
// never hides what it held. The caller holds the transaction that also
// deletes the folder. Answers how many rows moved.
int reparentChildrenToTop(db::Database &database, const TreeTable &table, int key);
// Deletes the current row of `set` (a data module table on `table`), first
// moving its children to the top level, in one transaction: either both
// happen or neither. The table's own delete rules run inside it.
void deleteCurrentKeepingChildren(db::Dataset &set, const TreeTable &table);

} // namespace dir
