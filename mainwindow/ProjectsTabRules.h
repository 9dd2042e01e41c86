#pragma once
// Rules of the projects tab without widgets: the balance caption of the
// card, its colours by the repayment date, the interest still due, the
// deals list's filter and where the tree's insert commands put a row.
#include "MainPeriodRules.h"
#include "TreeInsertRules.h"

#include <QDate>
#include <QString>

namespace projectstab {

// "Тип остатка": for a folder by the subtree's sum, for a project by its
// balance; debts (type 0) say who owes, business projects (type 1) profit
// or loss, other types "Остаток по сделкам". Zero counts as "we are owed"
// and as a loss.
QString BalanceTypeText(bool folder, int dolgType, double balance);

// The card's colours: the two repayment-date edits, the balance box and the
// interest box.
enum class Tone {
    Window,      // the window colour with window text
    LightRed,    // 11316479 with black text: the repayment date has passed
    LightYellow, // 8976885 with maroon text: the repayment date is today
    Caption,     // active caption with white text (the balance box's own)
    Highlight,   // menu highlight with white text (the interest box's own)
    Warning,     // yellow with red text: due today
    Alarm        // red with yellow text: overdue
};
struct CardTones {
    Tone dates = Tone::Window;
    Tone balance = Tone::Caption;
    Tone interest = Tone::Highlight;
};
// `expiration` invalid: no repayment date. `paid` is the interest paid in
// the tab currency.
CardTones ProjectCardTones(const QDate &expiration, const QDate &today, double sumValue,
                           double plannedInterest, double paid);

// The interest still due in the tab currency: the planned interest
// ("fPercent", in the project currency at `projectRate`) less what was
// paid. A project without planned interest has nothing due and no text.
struct InterestDue {
    double due = 0; // the member InterestDue
    QString text;   // "<number>(<code>)"
    QString hint;   // text + " осталось выплатить"
};
InterestDue InterestDueFor(double plannedInterest, double projectRate, double tabRate, double paid,
                           const QString &tabCurrencyCode);

// The deals list: the operations of the subtree (`subtreeCondition` over
// "SysTag1"), within the ticked ends of the journal period as the journal
// counts them (the day after the end is left out).
mainrules::SqlFilter DealsFilter(const QString &subtreeCondition, bool useStart, bool useEnd,
                                 const QDate &start, const QDate &end);

// The focused node of the project tree.
using ProjectNode = treeinsert::Node;
using InsertTarget = treeinsert::Target;
enum class InsertCommand { Folder, SubFolder, Project };
// "Добавить папку": beside the focused node (the top level without one).
// "Вложенная папка": inside the focused folder; on a project it does what
// "Добавить папку" does. "Добавить проект": inside the focused folder,
// beside the focused project, never at the top level.
InsertTarget ResolveInsert(InsertCommand command, const ProjectNode &node);

// "ВНИМАНИЕ! Удалить папку:<name> ?" or the projects' own question.
QString DeleteQuestion(bool folder, const QString &name);

} // namespace projectstab
