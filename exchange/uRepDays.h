#pragma once
// The reports by day and by client over the journal period ("Остатки на
// счетах (по дням)", "По клиентам"): master–detail workbooks whose figures
// come from uRepDaysRules. Never shown as a window; the main window runs one
// report per command with its current period, filters and currency.
#include "WorkbookReport.h"
#include "uRepDaysRules.h"

namespace db {
class Database;
}

class TfmRepDays {
public:
    struct Context {
        repdays::Scope scope;
        QString currencyText; // the working currency box: the title's and "CurrencyName"
    };

    explicit TfmRepDays(db::Database &database) : m_database(database) {}

    workbook::Outcome RunDaysReport(const Context &context);
    // With no client in the period nothing is built and nothing is said.
    workbook::Outcome RunClientReport(const Context &context);

    // The filled report data (tests read it without a workbook).
    void FillDays(report::ReportData &data, const Context &context) const;
    bool FillClients(report::ReportData &data, const Context &context) const;

private:
    void setParameters(report::ReportData &data, const Context &context) const;
    db::Database &m_database;
};
