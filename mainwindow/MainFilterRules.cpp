#include "MainFilterRules.h"

#include "OperationSums.h"
#include "SchemaCatalogue.h"
#include "Servis.h"

#include <QSet>
#include <QStringList>

namespace mainrules {

SqlFilter JournalFilter(db::Database &database, const JournalFilterInput &input)
{
    QStringList parts;
    switch (input.tab) {
    case JournalTab::Income:
        // The kept sums count these rows by the same texts.
        parts << datastore::sideCondition(datastore::RowSide::Income);
        break;
    case JournalTab::Expense:
        parts << datastore::sideCondition(datastore::RowSide::Expense);
        break;
    case JournalTab::Planning:
        parts << datastore::plannedCondition();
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
        parts << QLatin1Char('(') + datastore::reminderCondition() + QLatin1Char(')');
    QString text = parts.join(QStringLiteral(" AND "));
    if (!input.searchCondition.isEmpty()) {
        // The unary plus keeps the engine from walking an index of the
        // other conditions (every operation of the accounts or the period)
        // and checking each against the hits: the hits are looked up by
        // their IDs, the other conditions checked on them alone.
        if (input.searchLeads)
            text = QStringLiteral("+(") + text + QLatin1Char(')');
        text += input.searchCondition;
    }
    return {text, period.params};
}

} // namespace mainrules
