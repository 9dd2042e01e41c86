/*
 * Pure decisions behind the projects tab: captions, card tones, interest still due, the deals
 * filter and where a new tree row goes. The functions share no state; each builds its answer from
 * its arguments, so callers pass in today's date, the rates and the focused node. Starting values
 * stand whenever an early return applies.
 */
#include "ProjectsTabRules.h"

#include "FormatFloat.h"
#include "Languageconst.h"
#include "Servis.h"

namespace projectstab {

QString BalanceTypeText(bool folder, int dolgType, double balance)
{
    const bool positive = balance > 0;
    if (folder) {
        if (dolgType == 0)
            return positive ? tx::lg_ComplOut() : tx::lg_ComplIN();
        if (dolgType == 1)
            return positive ? tx::lg_ProfitTitle() : tx::lg_LossTitle();
        return tx::lg_OstPayms();
    }
    if (dolgType == 0)
        return positive ? tx::lg_I_must() : tx::lg_We_must();
    if (dolgType == 1)
        return positive ? tx::lg_titleProfit() : tx::lg_titleLosses();
    return tx::lg_Rem();
}

CardTones ProjectCardTones(const QDate &expiration, const QDate &today, double sumValue,
                           double plannedInterest, double paid)
{
    CardTones tones;
    // Without this return an invalid date would compare as earlier than today and the card would
    // look overdue.
    if (!expiration.isValid())
        return tones;
    if (expiration > today)
        tones.dates = Tone::Window;
    else if (expiration < today)
        tones.dates = Tone::LightRed;
    else
        tones.dates = Tone::LightYellow;
    // Exact zero is the only settled balance; a negative sum is toned just like a positive one. A
    // future date leaves the box's own tone.
    if (sumValue != 0.0) {
        if (expiration == today)
            tones.balance = Tone::Warning;
        else if (expiration < today)
            tones.balance = Tone::Alarm;
    }
    if (plannedInterest > 0 && plannedInterest != paid) {
        if (expiration == today)
            tones.interest = Tone::Warning;
        else if (expiration < today)
            tones.interest = Tone::Alarm;
    }
    return tones;
}

InterestDue InterestDueFor(double plannedInterest, double projectRate, double tabRate, double paid,
                           const QString &tabCurrencyCode)
{
    InterestDue result;
    if (plannedInterest == 0.0)
        return result;
    // A missing or zero tab rate becomes 1, which avoids dividing by zero. Planned 100 at project
    // rate 90 and tab rate 45 gives 200; with 50 paid, 150 is due.
    const double rate = tabRate > 1e-9 ? tabRate : 1.0;
    const double planned = projectRate * plannedInterest / rate;
    result.due = planned - paid;
    // Only the text is rounded to two digits; due keeps full precision and turns negative after
    // overpayment.
    result.text = formatFloat(RoundDigits(result.due, 2), QString()) + QStringLiteral("(") + tabCurrencyCode +
                  QStringLiteral(")");
    result.hint = result.text + QStringLiteral(" ") + tx::lg_OstPay();
    return result;
}

mainrules::SqlFilter DealsFilter(const QString &subtreeCondition, bool useStart, bool useEnd,
                                 const QDate &start, const QDate &end)
{
    // The brackets keep an OR inside the subtree condition from escaping the period joined with
    // AND.
    mainrules::SqlFilter filter{QStringLiteral("(") + subtreeCondition + QStringLiteral(")"), {}};
    if (useStart || useEnd) {
        const mainrules::SqlFilter period =
            mainrules::periodCondition(start, end, useStart, useEnd, QStringLiteral("DATE_M"));
        filter.text += QStringLiteral(" AND ") + period.text;
        filter.params = period.params;
    }
    return filter;
}

InsertTarget ResolveInsert(InsertCommand command, const ProjectNode &node)
{
    InsertTarget target;
    switch (command) {
    case InsertCommand::SubFolder:
        if (node.present && node.folder) {
            // A folder without a positive id yields the default target and does not fall through
            // to the sibling case.
            if (node.id > 0)
                target = {true, node.id, true};
            return target;
        }
        [[fallthrough]];
    case InsertCommand::Folder:
        target = {true, node.present ? node.parent : 0, true};
        return target;
    case InsertCommand::Project:
        return treeinsert::ItemTarget(node);
    }
    return target;
}

QString DeleteQuestion(bool folder, const QString &name)
{
    return (folder ? tx::lg_DelGroup() : tx::lg_DelProject()) + name + QStringLiteral(" ?");
}

} // namespace projectstab
