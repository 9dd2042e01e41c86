/*
 * Decides what may be inserted, dropped, swapped or deleted in a tree table, and carries out the
 * matching changes in the database. The deciding functions work on plain keys or callbacks where
 * they can and answer with an enum or an empty optional, so the caller chooses how to tell the
 * user. The database functions build their SQL from a TreeTable, which lets one statement serve
 * several tables. Their UPDATE statements go past any open dataset, so a caller showing the rows
 * has to reload them.
 */
#include "DirectoryRules.h"

#include "Database.h"
#include "Dataset.h"

#include <QSet>

namespace dir {

const TreeTable &articleTable()
{
    static const TreeTable table{QStringLiteral("NOp"), QStringLiteral("ID_NOP"), QStringLiteral("ID_PARENT"),
                                 QStringLiteral("DESCR")};
    return table;
}

const QList<QString> &accountPictureNames()
{
    static const QList<QString> names{QStringLiteral("Группа счетов"),
                                      QStringLiteral("Открытая папка"),
                                      QStringLiteral("Полная папка"),
                                      QStringLiteral("Выбран"),
                                      QStringLiteral("Ящик"),
                                      QStringLiteral("Рабочий"),
                                      QStringLiteral("Мультивалютный"),
                                      QStringLiteral("Основной"),
                                      QStringLiteral("Наличные"),
                                      QStringLiteral("Кошелек"),
                                      QStringLiteral("Портмоне"),
                                      QStringLiteral("RUR"),
                                      QStringLiteral("VISA"),
                                      QStringLiteral("MASTERCARD"),
                                      QStringLiteral("$"),
                                      QStringLiteral("EUR"),
                                      QStringLiteral("WM"),
                                      QStringLiteral("Ya.money"),
                                      QStringLiteral("Кубышка"),
                                      QStringLiteral("Закрыт")};
    return names;
}

const QList<QString> &clientPictureNames()
{
    static const QList<QString> names{
        QStringLiteral("Папка"),    QStringLiteral("Папка откр."), QStringLiteral("Полная"),
        QStringLiteral("Ок"),       QStringLiteral("ОнЛайн"),      QStringLiteral("Мисс"),
        QStringLiteral("Мистер"),   QStringLiteral("Организация"), QStringLiteral("Он"),
        QStringLiteral("Она"),      QStringLiteral("Сын"),         QStringLiteral("Дочь"),
        QStringLiteral("Родители"), QStringLiteral("Мы"),          QStringLiteral("Закрыт")};
    return names;
}

QString pictureName(const QList<QString> &names, int value)
{
    // An unknown picture number stored in a row thus gives an empty text and no out-of-range
    // access.
    return value >= 0 && value < names.size() ? names.at(value) : QString();
}

const TreeTable &accountTable()
{
    static const TreeTable table{QStringLiteral("Schet"), QStringLiteral("ID"), QStringLiteral("ID_PARENT"),
                                 QStringLiteral("SchetName")};
    return table;
}

const TreeTable &clientTable()
{
    static const TreeTable table{QStringLiteral("NOpClient"), QStringLiteral("ID_CLIENT_NOP"),
                                 QStringLiteral("ID_PARENT"), QStringLiteral("Name")};
    return table;
}

std::optional<int> insertParent(InsertKind kind, const std::optional<Focus> &focus)
{
    // Example: an item with key 7 under parent 3 gives 3 for all three kinds. A folder with key 7
    // under parent 3 gives 3 for Folder but 7 for SubFolder and Item. An item at the top level
    // gives 0 for Folder and nothing for the other two.
    switch (kind) {
    case InsertKind::Folder:
        // Here 0 is a real answer, the top level, and differs from the empty optional that stops
        // the insert.
        return focus ? focus->parent : 0;
    case InsertKind::SubFolder: {
        const int parent = !focus ? 0 : (focus->folder ? focus->key : focus->parent);
        return parent > 0 ? std::optional<int>(parent) : std::nullopt;
    }
    case InsertKind::Item: {
        if (!focus)
            return std::nullopt;
        const int parent = focus->folder ? focus->key : focus->parent;
        return parent > 0 ? std::optional<int>(parent) : std::nullopt;
    }
    }
    return std::nullopt;
}

DropRefusal dropRefusal(int dragged, int target, const std::function<int(int)> &parentOf,
                        const std::function<bool(int)> &isFolder)
{
    if (dragged <= 0)
        return DropRefusal::NoNode;
    if (target <= 0)
        return DropRefusal::None; // the top level takes anything
    // Tested before the walk, which starts at the target's parent and so would not meet the target
    // itself.
    if (target == dragged)
        return DropRefusal::OwnBranch;
    if (!isFolder(target))
        return DropRefusal::OntoItem;
    // Climbs from the target to the top looking for the dragged node. With 1 above 2 above 3, all
    // folders, dragging 1 onto 3 visits 2 and then 1 and is refused; dragging 3 onto 1 finds no
    // parent and is allowed. The keys already visited end the walk when the parents form a ring.
    QSet<int> seen{target};
    for (int up = parentOf(target); up > 0 && !seen.contains(up); up = parentOf(up)) {
        if (up == dragged)
            return DropRefusal::OwnBranch;
        seen.insert(up);
    }
    return DropRefusal::None;
}

std::optional<std::pair<SortSwap, SortSwap>> manualOrderSwap(int key, int number, int neighbourKey,
                                                             int neighbourNumber, bool neighbourIsFolder)
{
    if (key < 1 || neighbourKey < 1 || neighbourKey == key || neighbourIsFolder)
        return std::nullopt;
    // Row 5 with number 2 moving onto row 8 with number 3 gives {5, 3} and {8, 2}. Two equal
    // numbers come back equal, so such a swap leaves the order as it was.
    return std::make_pair(SortSwap{key, neighbourNumber}, SortSwap{neighbourKey, number});
}

namespace {

QString q(const QString &identifier)
{
    // Quotes a table or field name for SQL, keeping its letter case and avoiding clashes with
    // keywords. Names cannot be bound as parameters, so they are put into the text; values go
    // through placeholders.
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

} // namespace

bool isFolder(db::Database &database, const TreeTable &table, int key)
{
    const QVariant mark =
        database.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                            .arg(q(QStringLiteral("ISFOLDER")), q(table.table), q(table.keyField)),
                        {key});
    // An invalid answer turns into an empty string, which is not the folder mark.
    return mark.toString() == FolderMark;
}

int parentOf(db::Database &database, const TreeTable &table, int key)
{
    const QVariant parent = database.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                                .arg(q(table.parentField), q(table.table), q(table.keyField)),
                                            {key});
    return parent.isValid() ? parent.toInt() : 0;
}

DeleteRefusal deleteRefusal(db::Database &database, int key, const DeletePolicy &policy)
{
    // Comes first, so the protected row is refused without a query and gets its own text even when
    // operations name it too.
    if (key == policy.protectedKey)
        return DeleteRefusal::Protected;
    if (anyRowWith(database, QStringLiteral("NOpM"), policy.operationField, key))
        return DeleteRefusal::InUse;
    return DeleteRefusal::None;
}

QString refusalText(DeleteRefusal refusal, const DeletePolicy &policy)
{
    switch (refusal) {
    case DeleteRefusal::Protected:
        return policy.protectedText;
    case DeleteRefusal::InUse:
        return QStringLiteral("Данная запись участвует в документообороте и не может быть удалена!");
    case DeleteRefusal::None:
        break;
    }
    return QString();
}

QString deleteQuestion(const DeletePolicy &policy, bool folder, const QString &name)
{
    // The chosen text holds a single %1, which takes the name.
    return (folder ? policy.folderQuestion : policy.rowQuestion).arg(name);
}

const DeletePolicy &deletePolicy(NamedDirectory directory)
{
    // The order matters: the index below picks entry 0 for accounts and entry 1 for every other
    // value. Being static, the entries outlive the call, so callers may keep the reference.
    static const DeletePolicy policies[] = {
        {1, QStringLiteral("Schet"), QStringLiteral("Эту запись удалить нельзя!"),
         QStringLiteral("ВНИМАНИЕ! Удалить группу счетов: %1?\nВложенные счета НЕ УДАЛЯЮТСЯ."),
         QStringLiteral("ВНИМАНИЕ! Удалить счет: %1?")},
        {1, QStringLiteral("CLIENT"), QStringLiteral("Эта запись не может быть удалена!"),
         QStringLiteral("ВНИМАНИЕ! Удалить группу клиентов: %1?\nВложенные объекты НЕ УДАЛЯЮТСЯ."),
         QStringLiteral("ВНИМАНИЕ! Удалить клиента: %1?")},
    };
    return policies[directory == NamedDirectory::Accounts ? 0 : 1];
}

bool anyRowWith(db::Database &database, const QString &tableName, const QString &field, int value)
{
    // Selects the constant 1, so validity of the answer depends only on whether a row exists and
    // not on what its fields hold. LIMIT 1 ends the search at the first match. Unlike the other
    // functions here, this one passes the table name through resolveTable().
    return database
        .scalar(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1")
                    .arg(q(database.resolveTable(tableName)), q(field)),
                {value})
        .isValid();
}

void setSortNumber(db::Database &database, const TreeTable &table, int key, int number)
{
    // Touches only "SysTag1" of the one row. A dataset that is already open is not told, which is
    // why moveInOrder() and resortAlphabetically() reopen theirs afterwards.
    database.exec(
        QStringLiteral("UPDATE %1 SET \"SysTag1\" = :D WHERE %2 = :I").arg(q(table.table), q(table.keyField)),
        db::NamedParams{{QStringLiteral("D"), number}, {QStringLiteral("I"), key}});
}

QList<int> alphabeticalOrder(db::Database &database, const TreeTable &table)
{
    // The key as the last sort term gives rows of equal name a fixed order, so numbering twice
    // yields the same numbers. %1 stands in the text twice and is filled in both places.
    db::Statement rows(database,
                       QStringLiteral("SELECT %1 FROM %2 ORDER BY \"ISFOLDER\", %3 COLLATE ru_nocase, %1")
                           .arg(q(table.keyField), q(table.table), q(table.nameField)));
    QList<int> keys;
    while (rows.step())
        keys.append(int(rows.int64(0)));
    return keys;
}

int renumberAlphabetically(db::Database &database, const TreeTable &table,
                           const std::function<void(int)> &progress)
{
    // The keys are read in full before the first update, so the writes cannot disturb the query
    // that supplies them.
    const QList<int> keys = alphabeticalOrder(database, table);
    db::Transaction transaction(database);
    for (int position = 0; position < keys.size(); ++position) {
        setSortNumber(database, table, keys[position], position + 1);
        // Runs inside the open transaction; if it throws, commit() is not reached.
        if (progress)
            progress(position + 1);
    }
    transaction.commit();
    return int(keys.size());
}

int reparentChildrenToTop(db::Database &database, const TreeTable &table, int key)
{
    // The second condition leaves out a row that is its own parent. Both placeholders take the
    // same key, first as the parent to look for and then as the row to skip.
    database.exec(QStringLiteral("UPDATE %1 SET %2 = 0 WHERE %2 = ? AND %3 <> ?")
                      .arg(q(table.table), q(table.parentField), q(table.keyField)),
                  {key, key});
    // Counts the rows of the statement just run, so no other statement may come between.
    return database.changes();
}

void deleteCurrentKeepingChildren(db::Dataset &set, const TreeTable &table)
{
    db::Database &database = *set.database();
    // Read before deleteRecord(), after which the set no longer stands on this row. The set must
    // have a database and a current row when this is called.
    const int key = set.fieldByName(table.keyField).asInt();
    db::Transaction transaction(database);
    // The children move while their parent still exists; if the deletion then throws, commit() is
    // skipped and their move is not kept.
    reparentChildrenToTop(database, table, key);
    set.deleteRecord();
    transaction.commit();
}

} // namespace dir
