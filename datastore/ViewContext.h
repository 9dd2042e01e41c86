#pragma once
// The current context of the program as the main window shows it: the
// journal period, the journal's filter record, the currency boxes, the chart
// page and the rows picked for a group edit. The main window owns the one
// instance and keeps it up to date; the data module's rules and the windows of
// the ledger, planning and exchange read it. It knows no widgets, so rules
// are tested with a plain instance.
#include <QDate>
#include <QList>

class ViewContext {
public:
    // Journal period: DateEdit1 (first day) .. DateEdit2 (last day), both counted.
    QDate DateEdit1 = QDate::currentDate();
    QDate DateEdit2 = QDate::currentDate();

    // Which ends of the period bound the journal ("Начало", "Конец").
    bool startBoundOn = true;
    bool endBoundOn = true;

    // The journal's filter record: its client (0 or less: none), its account
    // (the single filtered account a new operation takes; -1 while a folder
    // is filtered; 0: none) and its currency.
    int filterClientId = 0;
    int filterAccountId = 0;
    int filterCurrencyId = 1;
    // The filtered account or account folder, article, project (each with
    // its whole subtree; 0: none) and the reminder switch.
    int accountFilterId = 0;
    int articleFilterId = 0;
    int projectFilterId = 0;
    bool reminderOnly = false;

    // The first currency box: one "Money" ID per position, the selected
    // position and the rate shown beside it on the main window's rate date.
    QList<int> CurrencyIds;
    int selectedCurrencyIndex = 0;
    double selectedCurrencyRate = 1.0;

    // Length in days of the last saved named period (the chart period box).
    int gbPeriodTag = 0;

    // Which chart page is in front: the averages show only income articles
    // on the income page and only expense articles on the expense page.
    enum class AveragesPage { Other, Income, Expense };
    AveragesPage averagesPage = AveragesPage::Other;

    // The tab of the main window in front.
    enum class Tab { Journal, Projects, Postings, Planning, Budget, Charts, Other };
    Tab currentTab = Tab::Journal;

    // The operations picked in the journal for a group edit ("id_nop_m").
    QList<int> memSelected;

    // Days of the journal period, both ends counted (at least 1).
    int periodDays() const
    {
        const qint64 days = DateEdit1.daysTo(DateEdit2) + 1;
        return days < 1 ? 1 : int(days);
    }
};
