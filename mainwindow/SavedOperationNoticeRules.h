#pragma once
// Why an operation just saved is not in the journal: the journal's account,
// article, project or client filter, or its period, leaves it out. The
// window then says so at once and offers to show it, so a new entry never
// seems to vanish (a salary saved on "Карта" while the journal showed the
// default account). GUI-free.
#include <QDate>
#include <QString>
#include <optional>

class ViewContext;

namespace db {
class Database;
}

namespace savednotice {

struct HiddenOperation {
    qint64 id = 0;
    int account = 0;
    QString accountName;
    QDate date;
    // Which of the journal's choices leave it out.
    bool byAccount = false;
    bool byPeriod = false;
    bool byArticle = false;
    bool byProject = false;
    bool byClient = false;
    // A transfer: the account of its income row, the other side's.
    bool transfer = false;
    QString targetAccountName;
};

// Nothing when the operation is gone or none of the filters leaves it out
// (the journal shows it, or something else hides it).
std::optional<HiddenOperation> whyHidden(db::Database &database, const ViewContext &view, qint64 operationId);

// A transfer just saved is out of view only when both of its rows are; it
// is then told by its expense row, with the income row's account.
std::optional<HiddenOperation> whyTransferHidden(db::Database &database, const ViewContext &view,
                                                 qint64 expenseId, qint64 incomeId);

// What the window says: the account first, as that is what a new user meets.
QString noticeText(const HiddenOperation &hidden);

// The context that shows the operation: the account filter moved onto its
// account, the article, project and client filters that hide it cleared,
// and the period widened to its day.
void showIn(ViewContext &view, const HiddenOperation &hidden);

} // namespace savednotice
