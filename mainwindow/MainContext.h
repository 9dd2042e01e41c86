#pragma once
// The main window's current context without widgets: the ViewContext that
// the data module and the other windows read (period, bounds, the four
// subtree filters, the reminder switch, the currency list) plus the
// article condition the charts read. The window's widgets only show it and
// hand the user's choices to it.
#include "MainPeriodRules.h"
#include "ViewContext.h"

#include <QString>
#include <QStringList>

class TDM;

class MainContext {
public:
    ViewContext view;

    // "(" + the article subtree condition + ")" of the article filter; "0=0"
    // while none is chosen.
    QString ArticleCondition = QStringLiteral("0=0");
    // The period text of the last period-menu choice (for the caption).
    QString periodText;
    // That text while the dates are still the ones it names; empty once the
    // dates were changed another way ("Все по счету", the date boxes).
    QString captionPeriodText() const
    {
        return view.DateEdit1 == m_periodTextStart && view.DateEdit2 == m_periodTextEnd ? periodText
                                                                                        : QString();
    }

    // The account filter: a single account (its ID is also the account a new
    // operation takes, with its currency) or a folder (new operations take
    // none, currency 1).
    void setAccount(int id, bool isFolder, int currencyId);
    void clearAccount();
    // The article filter also rebuilds ArticleCondition; ids above 1 only
    // (the root means every article).
    void setArticle(TDM &dm, int id);
    void clearArticle();
    void setProject(int id) { view.projectFilterId = id > 0 ? id : 0; }
    void clearProject() { view.projectFilterId = 0; }
    void setClient(int id) { view.filterClientId = id > 0 ? id : 0; }
    void clearClient() { view.filterClientId = 0; }

    void setPeriod(const mainrules::Period &period);

    // A filter whose account, article, project or client is no longer in
    // its table (deleted in its directory) is cleared: kept, it showed no
    // operation under a box that read "all". Answers whether one was.
    bool dropVanishedFilters(TDM &dm);

    // The reset of the filter boxes: the currency list from "Money" (IDs in
    // view.CurrencyIds, codes answered, the base currency selected), project,
    // article and client cleared, the account = the settings row's default
    // account ("Shet") with its currency. The tables must be open.
    QStringList resetFilters(TDM &dm);

private:
    QDate m_periodTextStart;
    QDate m_periodTextEnd;
};
