#pragma once
// Rules of the articles panel without widgets: where the three insert
// commands put a new row, which deletions are refused before and after the
// question, and which rows may not be edited.
#include "TreeInsertRules.h"

#include <QString>

namespace db {
class Database;
}

namespace articlespanel {

using FocusedNode = treeinsert::Node;
using InsertTarget = treeinsert::Target;

enum class InsertCommand { Folder, SubFolder, Article };

// "Добавить папку": beside the focused node; on the root folder, or
// without a parent, it does what "Вложенная папка" does. "Вложенная папка":
// inside the focused folder; on an article it does what "Добавить папку"
// does. The two hand over to each other once only, so a node that suits
// neither leaves both without a row. "Добавить статью": inside the focused
// folder, beside the focused article.
InsertTarget ResolveInsert(InsertCommand command, const FocusedNode &node);

enum class DeleteVerdict {
    Allowed,
    Root,      // refused before the question
    Transfers, // refused before the question
    Hidden,    // a hidden service row, refused before the question
    NotEmpty,  // a folder with rows under it, refused after the question
    InUse      // referred to by operations and the like, refused after the question
};
// The checks made before the question (the fixed rows).
DeleteVerdict CheckBeforeQuestion(int id, int visibleInd);
// The checks made after the question (children and references).
DeleteVerdict CheckAfterQuestion(db::Database &database, int id);
// The refusal's message (empty for Allowed).
QString RefusalText(DeleteVerdict verdict);
// "ВНИМАНИЕ! Удалить папку:<name> ?" or the same for an article.
QString DeleteQuestion(bool folder, const QString &name);

// The transfers article and the hidden service rows are never edited here.
bool EditRefused(int id, int visibleInd);

// The tree picture of a row: 4 for the root folder, 0 for any other
// folder, 2 for an article.
int TreePicture(int id, bool folder);

} // namespace articlespanel
