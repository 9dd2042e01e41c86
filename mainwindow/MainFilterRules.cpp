#include "MainFilterRules.h"

#include "Dataset.h"
#include "OperationSums.h"
#include "SchemaCatalogue.h"
#include "Servis.h"

#include <QSet>
#include <QStringList>

namespace mainrules {

namespace {

// The most rows of a project counted to weigh it against the accounts: past
// it the engine's own choice stands (a project holding much of the book).
constexpr qint64 ProjectRowsWeighed = 65536;

// How many rows `condition` keeps, counted up to `cap`: an index alone
// answers (the project's, or the accounts' with the period).
qint64 rowsUpTo(db::Database &database, const QString &condition, const db::NamedParams &params, qint64 cap)
{
    db::Statement count(database, QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM \"NOpM\" WHERE ") +
                                      condition + QStringLiteral(" LIMIT :rows_cap)"));
    db::NamedParams bound = params;
    bound.insert(QStringLiteral("rows_cap"), cap);
    db::Dataset::bindNamed(count, bound);
    return count.step() ? count.int64(0) : cap;
}

enum class Leader { Engine, Project, Accounts };

// Which of the project's rows and the accounts' rows of the period are the
// fewer, each to be looked up. The engine cannot tell: with one account
// chosen it walks that account's index in the journal's order, which spares
// a sort, and looks up every operation of the account over the years for the
// few of the project (391,000 for some 1,000 at a million operations); for a
// count it takes the project's index, however many rows it names. Two
// projects or accounts about as large, or both larger than can be weighed
// quickly, leave the choice to the engine.
Leader fewerRows(db::Database &database, const QString &projects, const QString &accounts,
                 const SqlFilter &period)
{
    const qint64 projectRows = rowsUpTo(database, projects, {}, ProjectRowsWeighed);
    const qint64 accountRows =
        rowsUpTo(database, period.text + QStringLiteral(" AND ") + accounts, period.params, projectRows + 1);
    if (accountRows > projectRows && projectRows < ProjectRowsWeighed)
        return Leader::Project;
    if (accountRows < projectRows)
        return Leader::Accounts;
    return Leader::Engine;
}

QString inParentheses(const QString &condition)
{
    return QLatin1Char('(') + condition + QLatin1Char(')');
}

// The accounts' and the project's conditions. Of the two, the one whose
// rows are the more is written so that no index serves it: every statement
// of the journal (its pages, count, footer sums, probes) then reads the
// fewer rows through their own index and checks the other condition on
// those alone.
QStringList accountAndProjectConditions(db::Database &database, const JournalFilterInput &input,
                                        const SqlFilter &period)
{
    QString accounts;
    QString projects;
    if (input.accountId > 0)
        accounts = SubtreeCondition(database, TreeKind::Account, QStringLiteral("Schet"), input.accountId);
    if (input.projectId > 0)
        projects = SubtreeCondition(database, TreeKind::Project, QStringLiteral("SysTag1"), input.projectId);
    if (!accounts.isEmpty() && !projects.isEmpty()) {
        const Leader leader = fewerRows(database, projects, accounts, period);
        if (leader == Leader::Project)
            accounts = datastore::checkedOnly(accounts);
        else if (leader == Leader::Accounts)
            projects = datastore::checkedOnly(projects);
    }
    QStringList parts;
    if (!accounts.isEmpty())
        parts << inParentheses(accounts);
    if (input.clientId > 0)
        parts << inParentheses(
            SubtreeCondition(database, TreeKind::Client, QStringLiteral("CLIENT"), input.clientId));
    if (!projects.isEmpty())
        parts << inParentheses(projects);
    return parts;
}

} // namespace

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
    parts << accountAndProjectConditions(database, input, period);
    if (input.articleId > 1)
        parts << inParentheses(
            SubtreeCondition(database, TreeKind::Article, QStringLiteral("ID_NOP"), input.articleId));
    if (input.reminderOnly)
        parts << inParentheses(datastore::reminderCondition());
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
