#pragma once
// The aggregate-query module: the sums of income and expense over a period
// that the charts, the budgets and the payment analysis share, the receipt-line
// report query with its calculated fields, the balances of account folders at
// a date and the find panel's search over operation texts.
//
// Every query runs on the connection given by setDatabase() (the data module
// hands its connection over after connecting and takes it back before it
// disconnects). A caller closes a query, sets its parameters (dates are
// bound: D1 <= "DATE_M" < D2, so the caller passes the day after the period's
// last day) and its macros SCH and M, and opens it. A macro is a condition our
// code builds from IDs and fixed texts; it defaults to "0=0" and is always put
// in parentheses. Field names in a macro that two joined tables share
// ("ID_NOP", "SysTag1") must be qualified with the alias ("Nopm.SysTag1").
#include "Database.h"

#include <QDate>
#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace db {
class Query;
class MemTable;
} // namespace db

class TSQLM {
public:
    // Kinds of the find panel's search.
    enum FindKind { FindMemo = 0, FindArticle = 1, FindProject = 2, FindClient = 3, FindPostingMemo = 4 };

    // Sets the global SQLM to this module; the destructor clears it again.
    explicit TSQLM(db::Database *database = nullptr);
    ~TSQLM();
    TSQLM(const TSQLM &) = delete;
    TSQLM &operator=(const TSQLM &) = delete;

    // Builds every query afresh on `database` (nullptr: none). The folder
    // balances and the kept search belong to the previous connection and are
    // dropped when the connection changes.
    void setDatabase(db::Database *database);
    db::Database *database() const { return m_database; }

    // ---- the queries (each throws db::DbError while no database is set) ----

    // Income and expense of the operations in [D1, D2) at the currencies'
    // current rates ("CurCurs"): fields "SUM OF  IN * Curs" and "SUM OF  OUT *
    // Curs" (0 when nothing matches). D = 1 counts the debt service articles
    // ("SysTag1" 1, 2, 3, 4, 7); any other value leaves them out. Macros SCH, M.
    db::Query &NOP() const;
    db::Query &NOP_Pay() const; // the same text; the charts keep a second set of macros in it
    // The same sums as NOP, one row per article ("ID_NOP"), for the budgets:
    // one pass over the period's operations serves every article.
    db::Query &NOP_ByArticle() const;
    // The same two sums without the debt switch.
    db::Query &q_PAY() const;
    // Receipt lines of the operations in [D1, D2) joined to an article:
    // "SUMPay_CountPay" (price x quantity at "CurCurs"), "SUMCountPay".
    db::Query &q_PAY_split() const;
    // "SUMPay_CountPay" of the lines whose article differs from their
    // operation's article.
    db::Query &q_only_ClearSplit() const;
    // The receipt-line report: one row per line text, article, group, account,
    // client, project, date, plan mark and line article, ordered by the line
    // text; calculated "PayWorkCurrency", "NOPDESCR_Template", "txtDayWeek",
    // "fYear", "fMonth". Parameters D1, D2, D; macros SCH, M.
    db::Query &qSplit() const;
    // "ID" of every account folder.
    db::Query &qAssFolder() const;
    // Opening balances ("Remainder" in "Remainder_Curr") at "CC": "Remainder_RUS".
    db::Query &RxQuery_REM() const;
    // The find panel's rows: "ID_NOP_M", "NopName", "DolgName",
    // "MemoORIGINAL", "ClientName", "PrvMemo". Macro SCH is the caller's
    // condition; macro FIND is the search's own condition on the bound
    // pattern :FindPattern.
    db::Query &fltrNopM() const;

    // Folder balances: "id_Ass" (an account folder) and "Summ_Rus" (its
    // balance in the base currency). Lives as long as the module, so the
    // accounts table may take a lookup field on it.
    db::MemTable &tbl_FolderOST() const { return *m_folderBalances; }

    // The rate of the currency amounts are shown in, for "PayWorkCurrency"
    // (the data module's WorkCurrencyRate). Unset, or a rate not above 1e-9,
    // counts as 1. After the rate changes the caller recalculates qSplit.
    std::function<double()> workCurrencyRate;

    // ---- operations ----

    // Refills tbl_FolderOST with one row per account folder: the opening
    // balances of the folder's subtree plus its actual (not planned)
    // operations dated before `date`, all at the rates of "CC", which the
    // caller has filled for that date (TDM::FillRatesForDate) beforehand.
    // Throws db::DbError; the table is then left empty.
    void CalcFolderBalances(const QDate &date);

    // The find panel's search: the operations that pass `condition` (a
    // condition of our own code over the journal's fields; its values go in
    // `params` as ":name") and whose text of `kind` contains `text` without
    // regard to case. Answers " AND (\"ID_NOP_M\" IN (0, hits...))" with the
    // hits in the order of their IDs; no hit, an empty text or an unknown
    // kind leaves only the ID 0, which no operation has. The answer is also
    // kept in SearchCondition(). A failure (a malformed condition) passes on
    // as db::DbError and leaves no search active. `scopeRows` answers about
    // how many operations `condition` keeps (none: not known); it only
    // chooses how the journal reads the hits, and is asked only where that
    // depends on it: the hits are the same.
    using RowsEstimate = std::function<std::optional<qint64>()>;
    QString BuildFindCondition(const QString &condition, int kind, const QString &text,
                               const db::NamedParams &params = {}, const RowsEstimate &scopeRows = {});
    // The condition of the last search, which the journal filter appends;
    // empty when no search is active.
    QString SearchCondition() const { return m_searchCondition; }
    // The last search found few of the operations its scope holds: its hits
    // are best read by their IDs rather than through an index of the rest of
    // the journal's filter, which would walk every operation of the scope.
    bool SearchLeads() const { return m_searchLeads; }
    // Ends the search (the find text was emptied or the panel hidden).
    void ClearSearch();
    // The text of the last search by kind (empty for the other kinds).
    QString SearchText(int kind) const;

    // ---- rules, public so that the data module and the tests reuse them ----

    // The accounts of a subtree as the folder balances count them: the
    // account itself first, then every account (not folder) below it, depth
    // first in the order of their IDs. A parent chain that loops is walked once.
    static QList<qint64> AccountSubtreeIds(db::Database &database, qint64 id);
    // `field` IN (the IDs of AccountSubtreeIds); `field` is a plain or
    // qualified field name.
    static QString AccountSubtreeCondition(db::Database &database, const QString &field, qint64 id);

    // An article name with the date placeholders of the text table filled in
    // for `date`, in this order: year, month, next month, previous month,
    // day, date, quarter. An invalid date leaves the name as it is.
    static QString TemplateText(const QString &name, const QDate &date);
    // The weekday text lg_Week1 (Monday) .. lg_Week7 (Sunday); "???" for any
    // other number.
    static QString WeekdayText(int dayOfWeek);

private:
    db::Query &query(const std::unique_ptr<db::Query> &query) const;
    // The IDs of the search's hits in their order.
    QList<qint64> findHits(const QString &condition, int kind, const QString &text,
                           const db::NamedParams &params);
    // Whether the operations `condition` keeps are at least `rows`, counted
    // no further than that.
    bool scopeHolds(const QString &condition, const db::NamedParams &params, qint64 rows);
    // Whether `hits` are few enough among the scope's operations to be read
    // by their IDs (see SearchLeads).
    bool hitsLead(qint64 hits, const QString &condition, const db::NamedParams &params, qint64 bookRows,
                  const RowsEstimate &estimate);
    void buildQueries();
    void dropQueries();
    void qSplitCalcFields();
    double checkedWorkCurrencyRate() const;

    db::Database *m_database = nullptr;
    std::unique_ptr<db::Query> m_NOP;
    std::unique_ptr<db::Query> m_NOP_Pay;
    std::unique_ptr<db::Query> m_NOP_ByArticle;
    std::unique_ptr<db::Query> m_q_PAY;
    std::unique_ptr<db::Query> m_q_PAY_split;
    std::unique_ptr<db::Query> m_q_only_ClearSplit;
    std::unique_ptr<db::Query> m_qSplit;
    std::unique_ptr<db::Query> m_qAssFolder;
    std::unique_ptr<db::Query> m_RxQuery_REM;
    std::unique_ptr<db::Query> m_fltrNopM;
    std::unique_ptr<db::MemTable> m_folderBalances;

    std::array<QString, 5> m_searchTexts; // by FindKind
    QString m_searchCondition;
    bool m_searchLeads = false;
    // The last search's hits, with what they were found from: the same
    // search asked again over a book not written since (the find text
    // cleared and typed again, "Найти" pressed twice) finds the same hits
    // without reading every comment of the scope again.
    struct KeptSearch {
        QString condition;
        int kind = 0;
        QString text;
        db::NamedParams params;
        quint64 version = 0; // of the tables the search reads
        QList<qint64> ids;   // led by the 0
        bool leads = false;
    };
    std::optional<KeptSearch> m_keptSearch;
};

// The one module of the run, created first at start-up.
extern TSQLM *SQLM;
