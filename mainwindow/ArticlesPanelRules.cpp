/*
 * Decides, without touching widgets, where a new row goes, which deletions are refused and how a
 * row is drawn. An insert command becomes a target through resolve(), which may pass the command
 * to its sibling once. A deletion passes CheckBeforeQuestion(), then DeleteQuestion(), then
 * CheckAfterQuestion(), the one step here that needs the database; RefusalText() turns either
 * verdict into a message.
 */
#include "ArticlesPanelRules.h"

#include "CreateMissingTables.h"
#include "Languageconst.h"
#include "NOpRules.h"

namespace articlespanel {

namespace {

// handedOver stops the two folder commands from calling each other endlessly. For an article whose
// parent is 0, Folder passes to SubFolder, which finds no folder and returns the default target.
InsertTarget resolve(InsertCommand command, const FocusedNode &node, bool handedOver)
{
    InsertTarget target;
    switch (command) {
    case InsertCommand::Folder: {
        const int parent = node.present ? node.parent : 0;
        // Without a focused node parent is 0, so this case also goes to SubFolder and ends with
        // the default target.
        if ((node.id == datastore::RootArticleId && node.folder) || parent <= 0)
            return handedOver ? target : resolve(InsertCommand::SubFolder, node, true);
        target = {true, parent, true};
        return target;
    }
    case InsertCommand::SubFolder: {
        const int parent = node.present ? node.id : 0;
        if (!node.present || !node.folder)
            return handedOver ? target : resolve(InsertCommand::Folder, node, true);
        if (parent <= 0)
            return target;
        target = {true, parent, true};
        return target;
    }
    case InsertCommand::Article:
        return treeinsert::ItemTarget(node);
    }
    return target;
}

} // namespace

InsertTarget ResolveInsert(InsertCommand command, const FocusedNode &node)
{
    return resolve(command, node, false);
}

DeleteVerdict CheckBeforeQuestion(int id, int visibleInd)
{
    // The fixed IDs are tested before visibility, so a root with visibleInd -1 still gets the root
    // message.
    if (id == datastore::RootArticleId)
        return DeleteVerdict::Root;
    if (id == datastore::TransferArticleId)
        return DeleteVerdict::Transfers;
    if (visibleInd == -1)
        return DeleteVerdict::Hidden;
    return DeleteVerdict::Allowed;
}

DeleteVerdict CheckAfterQuestion(db::Database &database, int id)
{
    // -1 means rows lie under the article and 1 means it is referred to; other answers allow the
    // deletion.
    switch (nop::ArticleInUse(database, id)) {
    case -1:
        return DeleteVerdict::NotEmpty;
    case 1:
        return DeleteVerdict::InUse;
    default:
        return DeleteVerdict::Allowed;
    }
}

QString RefusalText(DeleteVerdict verdict)
{
    switch (verdict) {
    case DeleteVerdict::Root:
        return tx::lg_DelWarnRoot();
    case DeleteVerdict::Transfers:
        return tx::lg_DelWarnMoveCash();
    case DeleteVerdict::Hidden:
        return tx::lg_DelWarnHideRec();
    case DeleteVerdict::NotEmpty:
        return tx::lg_DelFolderStop();
    case DeleteVerdict::InUse:
        return tx::lg_WarnDelStopBusy();
    case DeleteVerdict::Allowed:
        break;
    }
    return {};
}

QString DeleteQuestion(bool folder, const QString &name)
{
    return (folder ? tx::lg_DelGroup() : tx::lg_WarnDelNop()) + name + QStringLiteral(" ?");
}

bool EditRefused(int id, int visibleInd)
{
    return id == datastore::TransferArticleId || visibleInd == -1;
}

int TreePicture(int id, bool folder)
{
    if (!folder)
        return 2;
    return id == datastore::RootArticleId ? 4 : 0;
}

} // namespace articlespanel
