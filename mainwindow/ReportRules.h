#pragma once
// The main window's reports without widgets: the report titles, the period
// balances and the standard parameter set shared by the workbook reports,
// the journal's rows as a report table (in the order the grid shows them),
// the transaction log's rows with their article levels and running balance,
// and where the templates lie.
#include "ProjectRules.h"
#include "ReportData.h"
#include "TemplatePages.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QAbstractItemModel;
class TDM;
namespace db {
class Database;
class Dataset;
} // namespace db

namespace reportrules {

struct TitleInput {
    QString currencyText; // the account panel's currency box
    QString familyName;   // "FamilyName" of the settings row
    QDate today;
    QDate start; // the journal period
    QDate end;
};

struct Titles {
    QString title1;
    QString dateRange;
};

// Summary report and receipt-lines summary: "<cur>, сводный отчет [<family>]
// от <today, long>" and " с  <start, long> до <end, long>" (the padded text
// entries as stored).
Titles LongTitles(const TitleInput &input);
// User templates and the transaction log: "<cur>, отчет от <today, long>,
// за отчетный период: с <start> по <end>" and "Отчетный период: с<start> по
// <end>" with the dates in the short date format.
Titles ShortTitles(const TitleInput &input);

// The project statistics: "<tab currency>, статистика проектов [<family>]
// от <today, long>" and the long period line.
Titles ProjectStatisticsTitles(const TitleInput &input, const QString &tabCurrencyText);

// How a report turns amounts into the base currency. Every figure of one
// report follows one rule, the one its rows follow (the journal's rows
// follow the settings' "totals at today's rates"): otherwise the header
// and the running balance would not add up with the rows under them.
// Opening balances have no rate of their own: always the current one.
enum class RateRule {
    Current, // each currency's current rate ("CurCurs")
    Deal, // the rate stored with each operation ("Curs"), each amount rounded to the kopeck as the rows are
};

// "RemDateStart", "RemDateFinish", "Profit", "Expense" in the working
// currency: actual operations only (planned ones never count), the period
// as whole days.
struct PeriodBalances {
    double remDateStart = 0;
    double remDateFinish = 0;
    double profit = 0;
    double expense = 0;
};
PeriodBalances PeriodBalancesOf(db::Database &database, int accountFilterId, const QDate &start,
                                const QDate &end, double workRate, RateRule rule = RateRule::Current);

// The standard parameters with their design defaults ("заголовок
// страницы", "отчетный период", zeros, "руб.", "счет").
void SetStandardDefaults(report::ReportData &data);
struct StandardValues {
    Titles titles;
    QString currencyText;
    QDate start;
    QDate end;
    QString accountName;
};
void SetStandardParameters(report::ReportData &data, const StandardValues &values);
void SetBalances(report::ReportData &data, const PeriodBalances &balances);

// The journal rows of a grid in the order it shows them (group rows,
// footers and receipt lines left out): rows of the grid's source model.
QList<int> RowsInViewOrder(const QAbstractItemModel &view);

// Every field of the dataset (or those of `only`, when given), one report
// row per dataset row given.
report::ReportTable &DatasetTable(report::ReportData &data, const QString &alias, const db::Dataset &set,
                                  const QList<int> &rows, const QSet<QString> &only = {});

// The short report's rows of the journal (dm.Query1): the fields `only`
// names with "IN", "OUT", "Curs" and "Valuta" (every field when empty),
// plus "IN_Report" and "OUT_Report", the amounts in the working currency
// converted at today's rates ("CurCurs") or at each deal's own rate
// ("Curs"); and the totals "ИтогДоход", "ИтогРасход" and "ИтогРезультат"
// as parameters.
report::ReportTable &ShortReportTable(report::ReportData &data, const QString &alias, TDM &dm,
                                      const QList<int> &rows, bool dealRates, double workRate,
                                      const QSet<QString> &only = {});

// The totals ShortReportTable sets, from the journal's amounts alone.
void ShortReportTotals(report::ReportData &data, TDM &dm, const QList<int> &rows, bool dealRates,
                       double workRate);

class ShortAmounts;
struct ShortFields;

// ShortReportTable's rows as a band of a template, each row read from the
// journal when a page shows it: a report of a million rows holds none.
class ShortReportBand : public report::BandSource {
public:
    ShortReportBand(TDM &dm, QList<int> rows, bool dealRates, double workRate, const QSet<QString> &only);
    ~ShortReportBand() override;
    int rowCount() const override { return int(m_rows.size()); }
    int columnCount() const override;
    int columnIndex(const QString &column) const override;
    void values(int row, QVariant *out) const override;
    QStringList columns() const;

private:
    const db::Dataset &m_journal;
    QList<int> m_rows;
    std::unique_ptr<ShortAmounts> m_amounts;
    std::unique_ptr<ShortFields> m_fields;
};

// ---- transaction log

// The article's parent folders, top first, in five levels, and the depth
// count: the number of parents when five or more, else 5. An article
// missing from the directory has five empty levels and depth 5.
struct ArticleLevels {
    QString level[5];
    int depth = 5;
};

class ArticleTree {
public:
    explicit ArticleTree(db::Database &database);
    ArticleLevels levels(int articleId) const;

private:
    struct Node {
        int parent = 0;
        QString name;
    };
    QHash<int, Node> m_nodes;
};

// The balance of the filtered accounts right after an operation, in the
// base currency: the opening remainders plus every actual operation dated
// before the moment, plus those at the same moment whose ID is not greater.
// Read in one pass and answered by a binary search per row.
class RunningBalance {
public:
    RunningBalance(db::Database &database, int accountFilterId, RateRule rule = RateRule::Current);
    // The same for rows dated from `from` on (a log of one month in a book
    // of many years): the operations dated before it come as one total,
    // only those from it on are read one by one. A row asked for before
    // `from` has every operation read then, as the constructor above does.
    RunningBalance(db::Database &database, int accountFilterId, RateRule rule, const QDateTime &from);
    ~RunningBalance();
    RunningBalance(const RunningBalance &) = delete;
    RunningBalance &operator=(const RunningBalance &) = delete;

    double after(const QDateTime &moment, qint64 operationId) const;

private:
    struct Point {
        qint64 moment; // yyyyMMddhhmmss, to the second as stored
        qint64 id;
        double total; // remainders + everything up to this operation
    };
    // Reads the operations from `from` on (every one when null) onto
    // `opening`, the balance before them.
    void readPoints(const QDateTime *from, double opening);
    const RunningBalance &whole() const;

    db::Database &m_database;
    const int m_accountFilterId;
    const RateRule m_rule;
    std::vector<Point> m_points; // ordered by moment, then ID
    double m_opening = 0;        // before the first point
    qint64 m_fromKey = 0;        // rows dated before this ask whole()
    mutable std::unique_ptr<RunningBalance> m_whole;
};

// The project statistics rows: "LevelMain", "LevelParent", "NameProject",
// "SumValue", "SumPercent", "State".
report::ReportTable &StatisticsTable(report::ReportData &data, const QString &alias,
                                     const QList<projectrules::StatisticsRow> &rows);

QStringList TransactionLogColumns();
// One row per journal row given, in that order. `progress` is called with
// the count done after each row. Given the data module whose journal
// `journal` is, the rows are read in one statement (JournalRows) when the
// journal's rows are its statement's; else from the journal's fields.
report::ReportTable &TransactionLogTable(report::ReportData &data, const QString &alias,
                                         const db::Dataset &journal, const QList<int> &rows,
                                         db::Database &database, int accountFilterId, double workRate,
                                         const std::function<void(int)> &progress = {},
                                         RateRule rule = RateRule::Current, TDM *dm = nullptr);
// Every field of the data module's journal (or those of `only`, when
// given: the fields a template names), one report row per journal row
// given, in that order: the values DatasetTable gives.
report::ReportTable &JournalTable(report::ReportData &data, const QString &alias, TDM &dm,
                                  const QList<int> &rows, const QSet<QString> &only = {});

// ---- templates

// The document template of a short report: the text entry's name with its
// extension replaced by ".html", in <home>/Template.
QString DocumentTemplatePath(const QString &home, const QString &entry);
// The caption of a "My Report" item: the file name with its extension
// replaced by the text entry (". (отчет)").
QString MyReportCaption(const QString &fileName);

} // namespace reportrules
