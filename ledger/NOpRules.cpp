/*
 * Answers the questions asked around deleting an article, and handles marks and name search,
 * without keeping state between calls. ArticleInUse queries the database, deleteRefusal puts the
 * protected ids in front of it and turns its number into an enum value, and refusalText words that
 * value. None gives an empty text, so a caller can go on to deleteQuestion.
 */
#include "NOpRules.h"

#include "Collation.h"
#include "CreateMissingTables.h"
#include "Database.h"
#include "DirectoryRules.h"

namespace nop {

int ArticleInUse(db::Database &database, int articleId)
{
    // Children are tested first, so an article with both child rows and operations yields -1 and
    // is reported as a non-empty folder, not as in use.
    if (dir::anyRowWith(database, QStringLiteral("NOp"), QStringLiteral("ID_PARENT"), articleId))
        return -1;
    // Table and field pairs, tried in this order until one has a matching row. A new table that
    // refers to articles must be added here, or its rows won't block deletion.
    static const struct {
        const char *table;
        const char *field;
    } references[] = {{"NOpM", "ID_NOP"},
                      {"Split", "Id_NOP"},
                      {"b_lim", "B_id_Nop"},
                      {"tblScheduler", "MyNOP"},
                      {"tPrvDetail", "Id_Nop"}};
    for (const auto &reference : references) {
        const QString table = QString::fromLatin1(reference.table);
        if (!database.tableExists(table))
            continue;
        if (dir::anyRowWith(database, table, QString::fromLatin1(reference.field), articleId))
            return 1;
    }
    return 0;
}

DeleteRefusal deleteRefusal(db::Database &database, int articleId)
{
    // The fixed ids are compared before any query, so the root is refused as Root even when it has
    // children, which would otherwise give NotEmpty.
    if (articleId == datastore::RootArticleId)
        return DeleteRefusal::Root;
    if (articleId == datastore::TransferArticleId)
        return DeleteRefusal::Transfers;
    switch (ArticleInUse(database, articleId)) {
    case -1:
        return DeleteRefusal::NotEmpty;
    case 1:
        return DeleteRefusal::InUse;
    default:
        return DeleteRefusal::None;
    }
}

QString refusalText(DeleteRefusal refusal)
{
    switch (refusal) {
    case DeleteRefusal::Root:
        return QStringLiteral("Корневой каталог удалить нельзя...");
    case DeleteRefusal::Transfers:
        return QStringLiteral("Это служебная запись (ПЕРЕВОДЫ СРЕДСТВ), удалить ее нельзя...");
    case DeleteRefusal::NotEmpty:
        return QStringLiteral("Папка не пустая! Удаление невозможно!");
    case DeleteRefusal::InUse:
        return QStringLiteral("Данная запись участвует в документообороте и не может быть удалена!");
    case DeleteRefusal::None:
        break;
    }
    return QString();
}

QString deleteQuestion(bool folder, const QString &name)
{
    return (folder ? QStringLiteral("ВНИМАНИЕ! Удалить папку: ")
                   : QStringLiteral("ВНИМАНИЕ! Удалить статью: ")) +
           name + QStringLiteral(" ?");
}

int SetMarkToOperations(db::Database &database, int articleId, int mark)
{
    // There is no condition on the old mark, so operations that already carry it are updated as
    // well.
    database.exec(QStringLiteral("UPDATE \"NOpM\" SET \"ImageType\" = :I WHERE \"ID_NOP\" = :D"),
                  db::NamedParams{{QStringLiteral("I"), mark}, {QStringLiteral("D"), articleId}});
    // Read straight after the UPDATE, because another statement in between could replace the
    // count.
    return database.changes();
}

bool finderMatches(const QString &search, const QString &name)
{
    // Both sides are folded, so "АРЕНДА" finds "Аренда офиса"; the name must contain the search
    // text, not the reverse.
    return db::foldCase(name).contains(db::foldCase(search));
}

} // namespace nop
