#pragma once
// Rules of the deal chooser "Выберите операцию" without the window: the
// deal codes behind the items of its two pages, which pages a project kind
// shows, when the interest helper is shown and the interest it proposes.
#include "ServiceArticles.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace selectop {

// The deal codes: the service codes of the hidden service articles
// (ServiceArticles.h), and two that only the chooser knows.
enum DealCode {
    NoDeal = 0,
    WeBorrow = datastore::service::WeBorrow,
    WeRepay = datastore::service::WeRepay,
    WeLend = datastore::service::WeLend,
    DebtReturned = datastore::service::DebtReturned,
    Investment = datastore::service::Investment,
    BusinessProfit = datastore::service::BusinessProfit,
    DebtWrittenOff = datastore::service::DebtWrittenOff,
    FundsWrittenOff = datastore::service::FundsWrittenOff,
    WePayInterest = datastore::service::WePayInterest,
    WeReceiveInterest = datastore::service::WeReceiveInterest,
    OrdinaryPayment = 11 // an ordinary article, chosen by the user
};

enum class Page { Debt, Business };

// The items of a page in their order, and the code of each.
QStringList PageItems(Page page);
QList<int> PageCodes(Page page);
// The code of item `item` of the page; 0 for an item that is not there.
int CodeOf(Page page, int item);

// Which pages a project kind shows: "долг" the debt page alone, "бизнес"
// the business page alone, anything else (a language file that renamed the
// two kinds) both, with the debt page in front.
struct Pages {
    bool debtVisible = true;
    bool businessVisible = true;
    Page active = Page::Debt;
};
Pages PagesFor(const QString &dealKind);

// The interest helper is shown exactly while its box is ticked once the box
// was clicked by hand; before that, exactly for the two interest codes.
bool InterestPanelShown(int code, bool boxSetByHand, bool boxTicked);

// Rate (percent) of the base amount, rounded to 3 decimals.
double InterestAmount(double ratePercent, double base);

} // namespace selectop
