/*
 * Fills and runs two master-detail workbooks, one by day and one by client. A Run method passes
 * workbook::run the template, the names of the master and detail tables and a callback. The
 * callback calls the matching Fill method, which sets the parameters, adds the master table, adds
 * detail rows worked out from those same master rows, and then links the two. Both reports use one
 * alias for their detail table.
 */
#include "uRepDays.h"

#include "Languageconst.h"
#include "Servis.h"

namespace {

const QString Detail = QStringLiteral("DaysDetail");

} // namespace

void TfmRepDays::setParameters(report::ReportData &data, const Context &context) const
{
    data.setParameter(QStringLiteral("Title1"),
                      repdays::ReportTitle(context.currencyText, context.scope.start, context.scope.end));
    // The fallback affects this parameter alone; the title above takes the currency text as it
    // stands.
    data.setParameter(QStringLiteral("CurrencyName"),
                      context.currencyText.isEmpty() ? QStringLiteral("RUR") : context.currencyText);
    data.setParameter(QStringLiteral("DateStart"), context.scope.start);
    data.setParameter(QStringLiteral("DateFinish"), context.scope.end);
}

void TfmRepDays::FillDays(report::ReportData &data, const Context &context) const
{
    setParameters(data, context);
    const QList<repdays::DayRow> days = repdays::DayRows(m_database, context.scope);
    repdays::DaysTable(data, QStringLiteral("Days"), days);
    // The day rows are handed on so that the details carry the numbers just written to the master
    // table, which the link below matches.
    repdays::DayDetailTable(data, Detail, m_database, context.scope, days);
    data.linkDetail(Detail, QStringLiteral("Days"), QStringLiteral("id_day"), QStringLiteral("id_day"));
}

bool TfmRepDays::FillClients(report::ReportData &data, const Context &context) const
{
    const QList<repdays::ClientRow> clients = repdays::ClientRows(m_database, context.scope);
    // Leaving here keeps data untouched: no parameter, table or link has been added yet.
    if (clients.isEmpty())
        return false;
    setParameters(data, context);
    repdays::ClientsTable(data, QStringLiteral("Contragent"), clients);
    repdays::ClientDetailTable(data, Detail, m_database, context.scope, clients);
    // The key is named differently on the two sides: id_Client in the master, id_Contragent in the
    // details.
    data.linkDetail(Detail, QStringLiteral("Contragent"), QStringLiteral("id_Client"),
                    QStringLiteral("id_Contragent"));
    return true;
}

workbook::Outcome TfmRepDays::RunDaysReport(const Context &context)
{
    TSaveCursor hourglass;
    return workbook::run(
        tx::lg_aToExcelExecute(), workbook::templatePath(tx::lg_AccReportDay()),
        {{QStringLiteral("SourceRange"), QStringLiteral("Days")}, {QStringLiteral("DetailRange"), Detail}},
        [&](report::ReportData &data) {
            FillDays(data, context);
            return true;
        });
}

workbook::Outcome TfmRepDays::RunClientReport(const Context &context)
{
    TSaveCursor hourglass;
    return workbook::run(tx::lg_aToExcelExecute(), workbook::templatePath(tx::lg_AccReportClient()),
                         {{QStringLiteral("SourceRange"), QStringLiteral("Contragent")},
                          {QStringLiteral("DetailRange"), Detail}},
                         [&](report::ReportData &data) { return FillClients(data, context); });
}
