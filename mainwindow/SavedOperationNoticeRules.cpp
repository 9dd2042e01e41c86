/*
 * Tests one saved operation against the journal's filters and period, and words the result.
 * whyHidden reads the row and sets a flag per filter that leaves it out; whyTransferHidden merges
 * two such results for the two rows of a transfer. noticeText then turns the flags into one
 * sentence, and showIn uses the same flags to change the view context.
 */
#include "SavedOperationNoticeRules.h"

#include "Database.h"
#include "DateTexts.h"
#include "Subtree.h"
#include "ViewContext.h"

namespace savednotice {

namespace {

// Whether the operation's `field` lies in the subtree of `id`.
bool inSubtree(db::Database &database, datastore::TreeKind kind, const char *field, int id, qint64 operation)
{
    // The condition is SQL text naming the bare column, which works because NOpM is the only table
    // in this FROM. The operation's ID is the only value bound, so the condition must bring no
    // placeholder of its own. EXISTS gives 0 or 1, so an operation that is gone reads as false.
    const QString condition = datastore::SubtreeCondition(database, kind, QString::fromLatin1(field), id);
    return database
        .scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM \"NOpM\" WHERE \"ID_NOP_M\" = ? AND (%1))")
                    .arg(condition),
                {operation})
        .toBool();
}

} // namespace

std::optional<HiddenOperation> whyHidden(db::Database &database, const ViewContext &view, qint64 operationId)
{
    // The LEFT JOIN keeps an operation whose account has no row in Schet; an inner join would make
    // it look deleted.
    db::Statement row(database,
                      QStringLiteral("SELECT N.\"Schet\", S.\"SchetName\", N.\"DATE_M\" FROM \"NOpM\" N "
                                     "LEFT JOIN \"Schet\" S ON S.\"ID\" = N.\"Schet\" "
                                     "WHERE N.\"ID_NOP_M\" = ?"));
    row.bind(1, operationId);
    if (!row.step())
        return std::nullopt;
    HiddenOperation hidden;
    hidden.id = operationId;
    hidden.account = int(row.int64(0));
    hidden.accountName = row.text(1);
    // Only the day counts: "2024-03-05 14:20:00" is cut to "2024-03-05". Text that doesn't parse
    // gives an invalid date, which never sets byPeriod.
    hidden.date = QDate::fromString(row.text(2).left(10), Qt::ISODate);
    using datastore::TreeKind;
    hidden.byAccount = view.accountFilterId > 0 &&
                       !inSubtree(database, TreeKind::Account, "Schet", view.accountFilterId, operationId);
    // Article filters 0 and 1 both mean no filter here, while for accounts, projects and clients 1
    // is already a real choice.
    hidden.byArticle = view.articleFilterId > 1 &&
                       !inSubtree(database, TreeKind::Article, "ID_NOP", view.articleFilterId, operationId);
    hidden.byProject = view.projectFilterId > 0 &&
                       !inSubtree(database, TreeKind::Project, "SysTag1", view.projectFilterId, operationId);
    hidden.byClient = view.filterClientId > 0 &&
                      !inSubtree(database, TreeKind::Client, "CLIENT", view.filterClientId, operationId);
    // Both bounds are inclusive and each counts only when switched on, so an operation dated on
    // DateEdit2 itself is still in the period.
    hidden.byPeriod = hidden.date.isValid() && ((view.startBoundOn && hidden.date < view.DateEdit1) ||
                                                (view.endBoundOn && hidden.date > view.DateEdit2));
    if (!hidden.byAccount && !hidden.byArticle && !hidden.byProject && !hidden.byClient && !hidden.byPeriod)
        return std::nullopt;
    return hidden;
}

std::optional<HiddenOperation> whyTransferHidden(db::Database &database, const ViewContext &view,
                                                 qint64 expenseId, qint64 incomeId)
{
    std::optional<HiddenOperation> hidden = whyHidden(database, view, expenseId);
    // An empty result means the expense row is not filtered out or is gone; an income ID below 1
    // leaves the expense row's result to stand alone.
    if (!hidden || incomeId < 1)
        return hidden;
    const std::optional<HiddenOperation> income = whyHidden(database, view, incomeId);
    if (!income)
        return std::nullopt;
    hidden->transfer = true;
    hidden->targetAccountName = income->accountName;
    // Named together only when the account filter leaves out both sides.
    hidden->byAccount = hidden->byAccount && income->byAccount;
    // One side outside the period is enough for this flag, whereas the account flag needs both.
    // The article, project and client flags stay those of the expense row.
    hidden->byPeriod = hidden->byPeriod || income->byPeriod;
    return hidden;
}

QString noticeText(const HiddenOperation &hidden)
{
    if (hidden.transfer) {
        // The first matching reason wins: a transfer hidden by both account and period is told by
        // its accounts only. Both names go into one arg call, so a "%2" inside the first name is
        // not replaced by the second.
        if (hidden.byAccount)
            return QStringLiteral("Перевод сохранен со счета «%1» на счет «%2», они не входят в выборку")
                .arg(hidden.accountName, hidden.targetAccountName);
        if (hidden.byPeriod)
            return QStringLiteral("Перевод сохранен на дату %1, она не входит в период выборки")
                .arg(ShortDateText(hidden.date));
        return QStringLiteral(
            "Перевод сохранен, но фильтр журнала по статье, проекту или клиенту его скрывает");
    }
    if (hidden.byAccount)
        return QStringLiteral("Операция сохранена на счет «%1», он не входит в выборку")
            .arg(hidden.accountName);
    if (hidden.byPeriod)
        return QStringLiteral("Операция сохранена на дату %1, она не входит в период выборки")
            .arg(ShortDateText(hidden.date));
    return QStringLiteral("Операция сохранена, но фильтр журнала по статье, проекту или клиенту её скрывает");
}

void showIn(ViewContext &view, const HiddenOperation &hidden)
{
    // Only filters flagged as hiding the operation are reset, to 0, which whyHidden takes as no
    // filter; the others keep narrowing the journal.
    if (hidden.byArticle)
        view.articleFilterId = 0;
    if (hidden.byProject)
        view.projectFilterId = 0;
    if (hidden.byClient)
        view.filterClientId = 0;
    if (hidden.byPeriod) {
        // Only the bound that the date lies beyond moves: with a period of 1 to 31 March and an
        // operation on 5 April, the end becomes 5 April and the start stays.
        if (hidden.date < view.DateEdit1)
            view.DateEdit1 = hidden.date;
        if (hidden.date > view.DateEdit2)
            view.DateEdit2 = hidden.date;
    }
}

} // namespace savednotice
