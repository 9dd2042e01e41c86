#include "MainFilterRules.h"

#include "Servis.h"

#include <QSet>
#include <QStringList>

namespace mainrules {

namespace {

struct TreeTable {
    const char *table;
    const char *key;
};

TreeTable treeTable(TreeKind kind)
{
    switch (kind) {
    case TreeKind::Article:
        return {"NOp", "ID_NOP"};
    case TreeKind::Project:
        return {"Dolg", "Id_Dolg"};
    case TreeKind::Client:
        return {"NOpClient", "ID_CLIENT_NOP"};
    case TreeKind::Account:
        return {"Schet", "ID"};
    case TreeKind::Scenario:
        return {"tPrv", "Prv_id"};
    }
    return {"NOp", "ID_NOP"};
}

} // namespace

QList<qint64> SubtreeIds(db::Database &database, TreeKind kind, qint64 id)
{
    const TreeTable tree = treeTable(kind);
    // One read of the whole tree instead of one query per visited row.
    db::Statement rows(
        database, QStringLiteral("SELECT \"%1\", \"ID_PARENT\", \"ISFOLDER\" FROM \"%2\" ORDER BY \"%1\"")
                      .arg(QLatin1String(tree.key), QLatin1String(tree.table)));
    QHash<qint64, QList<QPair<qint64, bool>>> children;
    while (rows.step()) {
        if (rows.isNull(0))
            continue;
        const qint64 key = rows.int64(0);
        const qint64 parent = rows.isNull(1) ? 0 : rows.int64(1);
        children[parent].append({key, rows.text(2) == QLatin1String("F")});
    }
    QList<qint64> result{id};
    QSet<qint64> visited{id};
    // Depth first, as the tree reads from top to bottom.
    std::function<void(qint64)> visit = [&](qint64 parent) {
        for (const auto &[key, isFolder] : children.value(parent)) {
            if (visited.contains(key))
                continue; // a loop in the parent chain
            visited.insert(key);
            if (!isFolder)
                result.append(key);
            if (key > 1)
                visit(key);
        }
    };
    if (id > 0)
        visit(id);
    return result;
}

QString SubtreeCondition(db::Database &database, TreeKind kind, const QString &field, qint64 id)
{
    QStringList ids;
    for (const qint64 key : SubtreeIds(database, kind, id))
        ids << QString::number(key);
    return QuoteFieldName(field) + QStringLiteral(" IN (") + ids.join(QStringLiteral(", ")) +
           QLatin1Char(')');
}

SqlFilter JournalFilter(db::Database &database, const JournalFilterInput &input)
{
    QStringList parts;
    switch (input.tab) {
    case JournalTab::Income:
        // Income rows carry no expense (a zero amount is stored empty).
        parts << QStringLiteral("(\"OUT\" IS NULL OR \"OUT\" = 0)");
        break;
    case JournalTab::Expense:
        parts << QStringLiteral("(\"OUT\" > 0)");
        break;
    case JournalTab::Planning:
        parts << QStringLiteral("(\"PLAN_IND\" = 1)");
        break;
    default:
        break;
    }
    const SqlFilter period = periodCondition(input.start, input.end, input.useStart, input.useEnd);
    parts << period.text;
    if (input.accountId > 0)
        parts << QLatin1Char('(') +
                     SubtreeCondition(database, TreeKind::Account, QStringLiteral("Schet"), input.accountId) +
                     QLatin1Char(')');
    if (input.clientId > 0)
        parts << QLatin1Char('(') +
                     SubtreeCondition(database, TreeKind::Client, QStringLiteral("CLIENT"), input.clientId) +
                     QLatin1Char(')');
    if (input.projectId > 0)
        parts << QLatin1Char('(') +
                     SubtreeCondition(database, TreeKind::Project, QStringLiteral("SysTag1"),
                                      input.projectId) +
                     QLatin1Char(')');
    if (input.articleId > 1)
        parts << QLatin1Char('(') +
                     SubtreeCondition(database, TreeKind::Article, QStringLiteral("ID_NOP"),
                                      input.articleId) +
                     QLatin1Char(')');
    if (input.reminderOnly)
        parts << QStringLiteral("(\"Complete\" = 1)");
    QString text = parts.join(QStringLiteral(" AND "));
    if (!input.searchCondition.isEmpty())
        text += input.searchCondition;
    return {text, period.params};
}

} // namespace mainrules
