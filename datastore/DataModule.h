#pragma once
// The data module: the owner of the data folder's connection and of every
// table and query that more than one window uses, with the rules those tables
// apply by themselves (defaults of new rows, checks and stamps before a save,
// project balances after a save, calculated display fields) and the helpers
// every window calls.
//
// One instance lives for the whole run; whoever opens a window hands it the
// module it holds. The constructor only sets the members' defaults; the start-up code
// connects a data folder (connect), upgrades it (UpgradeSchema) and opens
// every dataset (OpenAllDataSets). Data sources outlive a reconnect: after
// each connect they point at the new datasets, so bound views stay bound.
//
// Rules that read the main window (the journal filter, the period, the chart
// page) read `view` and skip their part while it is null; rules that ask the
// main window to act call `main` and skip while it is null.
#include "CreateMissingTables.h"
#include "DataSource.h"
#include "Database.h"
#include "DatabaseRepair.h"
#include "DisplaySums.h"
#include "KeptSumsCache.h"
#include "MemTable.h"
#include "ProgressUnit.h"
#include "Query.h"
#include "Refusal.h"
#include "Servis.h"
#include "Table.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class ViewContext;
class MainServices;
class ReceiptLineLock;
namespace datastore {
struct JournalScope;
} // namespace datastore

// The household name of the settings row ("FamilyName"), kept current by the
// settings row's rules; the IOU and payment texts print it.
extern QString CurrentFamilyName;

class TDM : public QObject {
    Q_OBJECT
public:
    explicit TDM(QObject *parent = nullptr);
    ~TDM() override;
    TDM(const TDM &) = delete;
    TDM &operator=(const TDM &) = delete;

    // ------------------------------------------------------------ connection

    // Opens <folder>/ledgora.sqlite exclusively and creates every dataset
    // (closed) with its order, filter, links, lookup and calculated fields
    // and rules; points the data sources at them. A connection already open
    // is closed first (disconnect). Throws db::DbError (FolderInUseError when
    // another program holds the folder); on failure nothing stays connected.
    // When AfterConnectBound is set, DBAfterConnect runs on the new
    // connection. The aggregate-query module SQLM, when it exists, is handed
    // the new connection (and disconnect takes it back).
    void connect(const QString &folder);
    // Closes every dataset (saving pending edits; a failed save is shown by
    // the save-error rule and the close goes on), destroys the datasets and
    // closes the connection. Data sources stay, pointing nowhere.
    void disconnect();
    bool isConnected() const { return m_db != nullptr; }
    // The open connection; throws db::DbError when none is open.
    db::Database &database() const;

    // The database's after-connect rule: UpgradeSchema, then RepairDatabase
    // when ReindexOnStart is set. Bound (AfterConnectBound) by the start-up
    // after the first connection; the data-folder switch unbinds it meanwhile.
    void DBAfterConnect();
    bool AfterConnectBound = false;
    bool ReindexOnStart = false;

    // Code that sits above the data store binds its own rules (budgets,
    // postings) and fields to the datasets here: each binder runs at every
    // connect, after the module's own rules are bound and while the datasets
    // are still closed (fields can be added).
    std::vector<std::function<void(TDM &)>> datasetBinders;
    // Code above the data store that keeps datasets of its own on the
    // connection drops them here: each releaser runs first thing when the
    // connection closes, while the database is still open.
    std::vector<std::function<void(TDM &)>> datasetReleasers;

    // ------------------------------------------------------------ members

    QString DataPath;               // the data folder in use
    bool RatesUpdatePending = true; // the automatic rate download of this run has not happened yet
    // The formula evaluator is linked in, so it is always there.
    bool ParserLoaded = true;
    // The assistant character: none can be loaded here, so every animation
    // call is skipped.
    QObject *AgentCharacter = nullptr;
    int NewParentID = 0;                              // parent the next new row of a tree table takes
    QString WorkCurrencyText = QStringLiteral("ед."); // the journal's display currency code
    int WorkCurrencyID = 1;                           // its "Money" ID (1 = base)
    double WorkCurrencyRate = 1.0;                    // its rate; display = base / rate
    double ProjectCurrencyRate = 1.0;                 // rate of the projects tab's currency
    int ProjectCurrencyID = 1;                        // the projects tab's currency (a new IOU takes it)
    double BalanceCurrencyRate = 1.0;                 // display currency's rate on BalanceDate
    double AnalysisCurrencyRate = 1.0;                // chart analysis currency's rate
    QDate BalanceDate = QDate::currentDate();         // account balances: operations before it
    // With their time of day: "Сохранять" keeps the whole moment.
    QDateTime LastTransferDate = QDate::currentDate().startOfDay();
    QDate LastPostingDate = QDate::currentDate();
    QDateTime SavedOperationDate; // invalid = none: the next new operation's date and time
    QDate Today = QDate::currentDate();

    // Signals between rules and windows.
    int ProjectRememberedForBalance = -1; // project of the operation being edited/deleted (-1 none)
    bool RatesChanged = false;            // a rate row was saved or deleted in this run
    bool AccountsChanged = false;         // accounts were saved or deleted; the main window refreshes
    bool SchedulerImportRunning = false;  // the planner imports events: new rows are not ours
    int PresetProjectForEditor = 0;       // project a caller preset for the operation editor (0 none)

    // The main window's context and services; null until it exists.
    ViewContext *view = nullptr;
    MainServices *main = nullptr;
    // Downloads today's rates (installed by the ledger layer); the settings
    // row's first opening calls it when the row asks for it. May throw.
    std::function<void()> downloadTodayRates;
    // The folder balances ("id_Ass", "Summ_Rus") that the accounts'
    // "OstFolder_RUS" looks up; when unset, those of the aggregate-query
    // module SQLM (when it exists at connect). Must outlive the connection.
    db::Dataset *FolderBalanceTable = nullptr;

    // ------------------------------------------------------------ datasets
    // In creation order (the order OpenAllDataSets opens them).

    std::unique_ptr<db::Table> Table_NOP_Client;    // "NOpClient": clients
    std::unique_ptr<db::Table> Table_NOP;           // "NOp": articles (filter "VisibleIND<>-1", off)
    std::unique_ptr<db::Table> Table1;              // "NOpM": the operation being edited
    std::unique_ptr<db::Table> Table_Money;         // "Money": currencies
    std::unique_ptr<db::Table> Table_Schet;         // "Schet": accounts
    std::unique_ptr<db::Table> Table_FirmInfo;      // "Family": the settings row
    std::unique_ptr<db::Query> qSchet_Sort;         // visible accounts (lookup list)
    std::unique_ptr<db::Table> Table_nop_free;      // "NOp" unfiltered
    std::unique_ptr<db::Table> tblDolg;             // "Dolg": projects (filter "Dolg_State <> 8", on)
    std::unique_ptr<db::Query> qDolgOstatok;        // project balance (:D)
    std::unique_ptr<db::Query> qOST_Shet;           // account sums before :D (at "CC")
    std::unique_ptr<db::Table> tblPeriod;           // "Period": named periods
    std::unique_ptr<db::Query> qMaxPeriod;          // latest "Period_D2"
    static constexpr int RatePageRows = 64;         // rows Table_Curse reads at a time
    std::unique_ptr<db::Table> Table_Curse;         // "Curs": the current currency's rates, newest first
    std::unique_ptr<db::Query> qDolgOstatokPercent; // project interest (:D)
    std::unique_ptr<db::Table> tblReceipt;          // "Receipt": IOU of the current project
    std::unique_ptr<db::Table> tblBudget;           // "Budget"
    static constexpr int JournalPageRows = 256;     // rows Query1 reads at a time
    std::unique_ptr<db::Table> Query1;              // "NOpM": the journal (filtered by the main window)
    std::unique_ptr<db::Query> qDolgOstatok_Folder; // project folder sums (%DF)
    std::unique_ptr<db::Table> tblScheduler;        // "tblScheduler": planner
    std::unique_ptr<db::Table> ShedulerRes;         // "shedulerres"
    std::unique_ptr<db::Table> tSplit;              // "Split": lines of the operation in Table1
    std::unique_ptr<db::Table> tSplit_Q1;           // "Split": all lines
    std::unique_ptr<db::Table> tbl_b_lim;           // "b_lim": budget positions
    std::unique_ptr<db::Table> tPrv;                // "tPrv": posting scenarios
    std::unique_ptr<db::Table> tPrvDetail;          // "tPrvDetail": scenario lines
    std::unique_ptr<db::Table> tPrvList;            // "tPrvList": applied postings
    std::unique_ptr<db::Table> qPrvList;            // "tPrvList": the postings journal
    std::unique_ptr<db::MemTable> Rate_for_Date;    // "ID_Curr", "CurCurs": rates on one date
    std::unique_ptr<db::Query> qMidle;              // per-article averages (%SCH %M %SORT; :D1 :D2 :D)

    // Every dataset in creation order (empty while disconnected).
    const std::vector<db::Dataset *> &datasets() const { return m_datasets; }

    // ------------------------------------------------------------ following writes
    // Every committed write is noted; once control is back in the event loop
    // and no command holds the busy cursor (one user action), each dataset
    // of this module, and each one followed below, that is behind the book
    // reads its rows again (keeping its row; one in edit is left alone), one
    // that looks names up in those has its views read them again, and then
    // booksChanged tells the windows what was written, so that their views,
    // name lists and captions follow it.
    void followDataset(db::Dataset *set);
    void unfollowDataset(db::Dataset *set);
    // Set by the view of a dataset that reads much (the charts' averages
    // read every operation of their period): true for that dataset while its
    // view is out of sight. Writes then leave it behind the book
    // (Dataset::isOutdated), and the view reads it again when it comes back.
    std::function<bool(const db::Dataset &)> followDeferred;
    // Runs the pending follow now (what the event loop does next anyway).
    void followWrites();
    // The same, also while a command holds the busy cursor (not inside a
    // transaction): for the view refresh, which reads every view anew and
    // so must not draw from a name list that has not followed a write yet.
    void followWritesNow();
    bool followPending() const { return !m_written.isEmpty(); }
    // Reads the dataset's rows again after writes not followed yet: only the
    // rows they added when that tells all (see Dataset::refreshAfter).
    void refreshWritten(db::Dataset &set) { set.refreshAfter(m_written); }

Q_SIGNALS:
    void booksChanged(const db::ChangeSet &changes);
    // Each commit as it happens, before any dataset follows it: for a reader
    // that keeps what it read of a table and must know which rows went.
    void written(const db::ChangeSet &changes);

public:
    // ------------------------------------------------------------ data sources
    // Long-lived: re-pointed at the new datasets after every connect.

    db::DataSource *DataSource1;     // Table1
    db::DataSource *DS_NOP_Client;   // Table_NOP_Client
    db::DataSource *DS_NOP;          // Table_NOP
    db::DataSource *DS_Money;        // Table_Money
    db::DataSource *DS_Schet;        // Table_Schet
    db::DataSource *DS_FInfo;        // Table_FirmInfo
    db::DataSource *ds_tblDolg;      // tblDolg
    db::DataSource *ds_tblPeriod;    // tblPeriod
    db::DataSource *DS_Curse;        // Table_Curse
    db::DataSource *ds_tblReceipt;   // tblReceipt
    db::DataSource *ds_tblBudget;    // tblBudget
    db::DataSource *ds_Query1;       // Query1 (no automatic edit)
    db::DataSource *ds_tblScheduler; // tblScheduler
    db::DataSource *dsShedulerRes;   // ShedulerRes
    db::DataSource *ds_tSplit;       // tSplit
    db::DataSource *ds_tSplit_Q1;    // tSplit_Q1 (no automatic edit)
    db::DataSource *ds_tbl_b_lim;    // tbl_b_lim
    db::DataSource *ds_tPrv;         // tPrv
    db::DataSource *ds_tPrvDetail;   // tPrvDetail
    db::DataSource *ds_tPrvList;     // tPrvList
    db::DataSource *ds_qPrvList;     // qPrvList
    db::DataSource *ds_qMidle;       // qMidle

    // ------------------------------------------------------------ helpers

    // Moves to the first row whose key fields ("A;B") equal the values,
    // without regard to case; false on a closed or null dataset, a missing
    // row or any error. Never throws.
    bool SafeLocate(db::Dataset *set, const QString &keyFields, const QVariant &keyValues);
    // Closes (when open) and opens the dataset with its controls disabled
    // meanwhile. When it cannot be opened it stays closed and Reopen throws
    // the refusal "Ошибка открытия файла данных!.. [name]" (caption wrn_txt,
    // error icon): the form the rules use, their command shows it.
    void Reopen(db::Dataset &set);
    // Reopen for a command that goes on either way: shows the refusal and
    // answers false. Never throws.
    bool ReopenDataSet(db::Dataset *set);
    // The refusal Reopen throws for the dataset.
    static ui::Refusal OpenFailure(const db::Dataset &set);
    // An empty "GUID" gets a new braced upper-case GUID; "LastModif" := now.
    static void StampRecord(db::Dataset &set);
    // A new braced upper-case GUID (38 characters).
    static QString NewGuid();
    // Opens every plain table and query in creation order (ReopenDataSet),
    // enables the data sources, then sets each currency's "CurCurs" to its
    // rate today and saves it (stamping it). Answers false when a dataset
    // could not be opened (its message has been shown): the caller ends the
    // program with exit code -1.
    bool OpenAllDataSets();
    // The same, showing nothing: a dataset that cannot be opened throws its
    // ui::Refusal ("Ошибка открытия файла данных!.. [table]" and the reason)
    // for the caller to show or to fold into its own message.
    void OpenAllDataSetsOrRefuse();
    // Closes every plain table and query in creation order (each saving its
    // pending edit) and disables the data sources, under the hourglass.
    // Macro queries and the memory table stay as they are.
    void CloseAllDataSets();
    // Deletes the files matching `mask` ("*.*") among those the program
    // writes into its exchange folders (the buffer database and the engine's
    // side files, by exact name), directly in the home's own InBox or OutBox.
    // Any other folder, a folder that is a link, and links or folders inside
    // it are left alone. Failures are silent. Answers how many files were
    // deleted.
    int DeleteFilesByMask(const QString &folder, const QString &mask);
    // Clears `list` and `ids`, then for every row adds the text of field
    // `fieldIndex` to `list` and the first field as a number to `ids`. Opens
    // the dataset when closed; the current row stays where it was.
    void FillListFromDataSet(QStringList &list, db::Dataset *set, int fieldIndex, QList<int> &ids);
    // The book's currencies as the currency boxes list them: "CODE" in the
    // order of "ID", read from the file (so a row being typed in the currency
    // window is not listed, and no dataset moves). Empty while disconnected.
    void ListCurrencies(QStringList &codes, QList<int> &ids) const;
    // Stores the side an article's amount is entered on: 1 for side 1, 77
    // for any other side; saves a pending article edit first and refreshes
    // Table_NOP.
    void SetArticleInputSide(int articleId, int side);
    // The same store alone: no pending article edit is saved and nothing is
    // refreshed, so that it can join the caller's transaction.
    void WriteArticleInputSide(int articleId, int side);
    // The stored side (0 when empty or the article is unknown).
    int GetArticleInputSide(int articleId);
    // Gives every operation without "UIN" a new one (nothing else changes);
    // one transaction. Reports its progress over every operation (those
    // that had one count as done) when given a report.
    void MakeMissingGuids(const ProgressReport &progress = {});
    // ":." at the start dropped, blanks around trimmed.
    static QString NormalizeDataPath(const QString &text);
    // The program's version ("xxxxxxxxx" when unknown). The argument (a
    // version-resource path) is accepted for the callers that pass one and
    // not needed: the version is built in.
    static QString GetVersionString(const QString &resourcePath = QString());
    // Brings the connected folder to the current layout; the rows it adds go
    // through this module's new-row rules. Errors reach the caller.
    void UpgradeSchema();
    // Repairs the connected folder and answers how it ended; the command
    // shows the result's message (RunRepair in CommandBoundary.h does both).
    // The datasets must be closed. Errors of the engine reach the caller.
    datastore::DatabaseRepair::Result RepairDatabase(const std::function<void(int)> &progress = {});
    // The automatic backup when the program closes (the main window calls it
    // after closing its own tables). With the settings row open, the main
    // window set and automatic backups on ("DefSys1" 1): when "DefSys2" days
    // have passed since the day number in "TagSys3", or a backup was already
    // made today, main->BackupToArchive(false) runs, and when it wrote an
    // archive today's day number goes into "TagSys3".
    void DBBeforeDisconnect();
    // Display labels and formats of the journal fields from the text table.
    void SetJournalTexts();
    // An appender that writes through this module's rules (new-row defaults
    // and before-save rules of articles, clients, accounts and projects),
    // for the seed rows of the creation and upgrade steps.
    datastore::RowAppender makeRowAppender();

    // ------------------------------------------------------------ rates

    // The latest rate row of the currency dated on or before `date`, else
    // its earliest; above 1 rounded to 4 decimals; 1.0 when there is none
    // or it is not above 1e-10. Currency 1 (the base) is always 1.
    double GetRateOnDate(int currencyId, const QDate &date);
    static double RateOnDate(db::Database &database, int currencyId, const QDate &date);
    // The rate FillRatesForDate gives a currency on `date`: unrounded, so
    // balances at the date keep every digit; 1.0 without a usable rate.
    static double BalanceRateOnDate(db::Database &database, int currencyId, const QDate &date);
    // Whether the currency has a usable rate of its own in the rate history
    // (the base always has). Without one every conversion of it counts at
    // 1.0, which the windows must say where they show such a figure.
    static bool HasRateOnRecord(db::Database &database, int currencyId);
    bool HasRateOnRecord(int currencyId) { return HasRateOnRecord(database(), currencyId); }
    // Refills Rate_for_Date with every currency's rate on `date` and writes
    // it into each currency's "CC" (a currency without rates at 1.0). One
    // transaction.
    void FillRatesForDate(const QDate &date);

    // ------------------------------------------------------------ projects

    // A project's balance: income minus expense of its actual operations
    // outside the interest articles, at each currency's "CurCurs", rounded
    // to 2 decimals (0 when it has none).
    double ProjectBalance(int projectId);
    // ProjectBalance and the project's interest sum (income minus expense
    // of its actual operations on the two interest articles at "CurCurs",
    // unrounded), read in one pass over its operations.
    struct ProjectSums {
        double balance = 0;
        double interest = 0;
    };
    ProjectSums ProjectBalanceAndInterest(int projectId);
    // Writes ProjectBalance into the project's "SUM_Value" (no stamp).
    void WriteProjectBalance(int projectId);
    // The same for several projects, from one pass over their operations.
    void WriteProjectBalances(const QSet<int> &projectIds);
    // Every project that is not a folder, in one transaction, reporting its
    // progress when given a report; then tblDolg is refreshed.
    void WriteAllProjectBalances(const ProgressReport &progress = {});
    // Held by a command that saves many operations in one transaction (the
    // group edit): while it lives, the operations' after-post rule notes the
    // projects whose balance it would write after each row, and write()
    // writes each of them once (before that transaction commits), then
    // refreshes tblDolg. The balances come out as row by row.
    class DeferredProjectBalances {
    public:
        explicit DeferredProjectBalances(TDM &dm);
        ~DeferredProjectBalances();
        DeferredProjectBalances(const DeferredProjectBalances &) = delete;
        DeferredProjectBalances &operator=(const DeferredProjectBalances &) = delete;
        void write();

    private:
        TDM &m_dm;
    };

    // The averages' order (macro %SORT): the default "order by SUM_OUT",
    // the largest expenses or incomes first, or none.
    enum class AveragesSort { Default, ExpenseDescending, IncomeDescending, None };
    void SetAveragesSort(AveragesSort sort);

    // ------------------------------------------------------------ rules
    // Bound to the datasets by connect(); public so that tests and the
    // appender can run them on a dataset of their own.

    void PostBeforeClose(db::Dataset &set);
    // A failed save is reported with the engine's words and then counts as
    // reported (the caller gets db::SilentAbort). The pending edit is
    // cancelled, unless a KeepEditsOnFailure stands for the dataset: then
    // its values stay in the edit buffer for the window that shows them.
    db::PostErrorAction PostError(db::Dataset &set, const std::exception &error);

    // Held by an editor while it is open, so that a save that fails leaves
    // what the user typed in front of them.
    class KeepEditsOnFailure {
    public:
        KeepEditsOnFailure(TDM &dm, const db::Dataset *set) : m_dm(dm), m_set(set)
        {
            m_dm.m_keepEdits.push_back(set);
        }
        ~KeepEditsOnFailure()
        {
            auto it = std::find(m_dm.m_keepEdits.begin(), m_dm.m_keepEdits.end(), m_set);
            if (it != m_dm.m_keepEdits.end())
                m_dm.m_keepEdits.erase(it);
        }
        KeepEditsOnFailure(const KeepEditsOnFailure &) = delete;
        KeepEditsOnFailure &operator=(const KeepEditsOnFailure &) = delete;

    private:
        TDM &m_dm;
        const db::Dataset *m_set;
    };

    void Table1NewRecord(db::Dataset &set);
    void Table1BeforePost(db::Dataset &set);
    void Table1BeforeEdit(db::Dataset &set);
    void Table1AfterPost(db::Dataset &set);
    void Table1BeforeDelete(db::Dataset &set);
    void Query1BeforeDelete(db::Dataset &set);
    void RefreshOst(db::Dataset &set); // after delete of Table1 and Query1
    void Query1CalcFields(db::Dataset &set);
    // The journal's amounts of one row: in the base currency at `rate`
    // (not above 0: 1), in the display currency, and the balance in the
    // projects tab's currency.
    struct JournalAmounts {
        double inBase = 0;
        double outBase = 0;
        double inDisplay = 0;
        double outDisplay = 0;
        double balance = 0;
        double projectBalance = 0;
    };
    JournalAmounts JournalAmountsOf(double income, double expense, double rate);
    // JournalAmountsOf over many rows: the display and project rates read
    // once (the work currency put right first, as JournalAmountsOf does),
    // each row then worked out inline to the same figures.
    struct JournalAmountRule {
        double workRate = 1.0;
        double projectRate = 1.0;
        JournalAmounts of(double income, double expense, double rate) const
        {
            if (rate <= 0)
                rate = 1.0;
            JournalAmounts amounts;
            amounts.inBase = RoundDigits(income * rate, 2);
            amounts.outBase = RoundDigits(expense * rate, 2);
            amounts.inDisplay = RoundDigits(amounts.inBase / workRate, 2);
            amounts.outDisplay = RoundDigits(amounts.outBase / workRate, 2);
            amounts.balance = RoundDigits(amounts.inDisplay - amounts.outDisplay, 2);
            amounts.projectBalance = RoundDigits((amounts.inBase - amounts.outBase) / projectRate, 2);
            return amounts;
        }
    };
    JournalAmountRule JournalAmountRuleNow();
    // The amount a calculated amount column ("IN_Currency", "InRUS", ...)
    // shows, picked from a row's amounts; nullptr for any other column.
    using JournalAmountPick = double (*)(const JournalAmounts &);
    static JournalAmountPick JournalAmountColumn(const QString &fieldName);
    // What the journal's calculated fields read of a row: its own fields and
    // its looked-up ones.
    struct JournalRowInput {
        QDateTime moment; // "DATE_M"
        double income = 0, expense = 0;
        double storedRate = 0, todaysRate = 0; // "Curs", "Rate_ToDay"
        qint64 postingList = 0, move = 0, plan = 0;
        bool complete = false;
        QString clientName, articleName, articleGroup, accountGroup, clientGroup, projectGroup;
    };
    // The journal's calculated fields of one row, in the order the rule
    // fills them; texts that stay empty (no date, an actual row) are null.
    struct JournalRowFields {
        QString clientNameCopy;
        QDate dateOnly;
        int imageType = 0;
        QString typeInOut;
        JournalAmounts amounts;
        double inOutAbs = 0;
        int completeImage = 0;
        QString year, month, dayOfWeek;
        QString articleFromTemplate;
        QString planText, stateText;
    };
    // The one rule of the journal's calculated fields: the journal's rows
    // and the reports that read the journal without it both take it.
    JournalRowFields JournalRowFieldsOf(const JournalRowInput &row);
    // The settings ask for the journal's totals at today's rates.
    bool JournalAtTodaysRates() const;
    // Today's rate of each currency, by its key (empty unless asked for).
    QHash<qint64, double> JournalTodaysRates() const;
    // One calculated column of the journal (an amount such as "IN_Currency",
    // or "DateOnly" as a Julian day) for every row of Query1, in one typed
    // pass that computes nothing else; `present` is 0 where the row has no
    // value (no date). False for any other field.
    bool JournalColumnValues(const QString &fieldName, std::vector<double> &values,
                             std::vector<char> &present);
    // The sums of amount columns (named as above) over every row Query1
    // selects, read or not yet read: one pass of the engine over the same
    // rows that keeps none of them. False when a name is not an amount.
    bool JournalTotals(const QStringList &fieldNames, std::vector<double> &sums);
    // The same sums read from the operation sums kept in the file, where
    // they give exactly what the rows give: the journal's filter is a period
    // and accounts (and an article or client choice), the rows' count agrees
    // with the journal's; in another display currency than the base one,
    // only its columns, from groups of each row's display kopecks. False
    // otherwise (the caller reads the rows).
    bool JournalTotalsFromSums(const QStringList &fieldNames, std::vector<double> &sums);
    // How many rows Query1 selects, from the same kept sums when its filter
    // is that shape (the parts of a month at the period's ends and the row
    // kept after a write counted by the engine); nothing otherwise, or when
    // the sums have not been found to agree with the operations on this
    // connection. Query1 counts its rows so when it reads on demand.
    std::optional<qint64> JournalCountFromSums();
    // The ids of Query1's rows in its order, when a search leads its filter
    // and its hits were read with their amounts; nothing otherwise. Query1
    // reads its pages by them.
    std::optional<std::vector<qint64>> JournalHitIds();
    // The journal's rows as its scope's less the rows outside its choice,
    // when the walk that counted it read those (see JournalChoiceWalk) and
    // `fromWhere` with `params` is Query1's filter: Query1 then places its
    // rows among the table's without a pass of its own.
    // Or, with the income or the expense tab over a period and accounts, as
    // the rows of every side there less those of the other side, told apart
    // by JournalSideMarks.
    std::optional<db::Table::Narrowing> JournalNarrowing(const QString &fromWhere, const QVariantMap &params);
    // Set by the journal's reader of columns: takes off `marks` (by place
    // among the operations' whole order of stamp `order`) the rows not on
    // `side` by what it holds of every marked row's stored expense; false,
    // the marks as they were, when it does not hold them all.
    std::function<bool(datastore::RowSide side, quint64 order, std::vector<quint64> &marks)> JournalSideMarks;
    // The rows Query1 selects by day, from the days kept beside the sums,
    // when its filter is one they answer (see datastore::journalDays).
    std::optional<std::vector<datastore::DayRows>> JournalDaysFromSums();
    // After a write, a journal of fewer whole-month rows than this (by the
    // groups read before it) is counted by the engine, which is faster than
    // reading the kept groups again.
    qint64 EngineCountRows = 100'000;
    // Whether the kept sums count the operations the table holds: checked
    // once a connection (the upgrade checks and rebuilds them); false while
    // they are missing.
    bool OperationSumsAgree();

    void Table_NOPNewRecord(db::Dataset &set);
    void Table_NOPBeforePost(db::Dataset &set);
    void Table_NOPAfterPost(db::Dataset &set);
    void Table_NOPCalcFields(db::Dataset &set);
    void Table_NOPAfterOpen(db::Dataset &set);

    void Table_NOP_ClientNewRecord(db::Dataset &set);
    void Table_NOP_ClientBeforePost(db::Dataset &set);

    void Table_SchetNewRecord(db::Dataset &set);
    void Table_SchetBeforePost(db::Dataset &set);
    void RefreshSchet(db::Dataset &set);
    void Table_SchetCalcFields(db::Dataset &set);
    void qOST_ShetBeforeOpen(db::Dataset &set);
    void qOST_ShetCalcFields(db::Dataset &set);

    void tblPeriodNewRecord(db::Dataset &set);
    void tblPeriodBeforePost(db::Dataset &set);
    // What the delete command asks before a period goes (" Удалить период
    // [name]? ").
    static QString PeriodDeleteQuestion(const db::Dataset &set);

    void tblSchedulerNewRecord(db::Dataset &set);

    void tSplitNewRecord(db::Dataset &set);
    // A line of an operation the edit lock covers stays as it is: refused
    // while an edit session's ReceiptLineLock says so.
    void tSplitBeforePost(db::Dataset &set);
    void tSplitBeforeDelete(db::Dataset &set);
    void tSplitCalcFields(db::Dataset &set); // also tSplit_Q1
    void update_SplitQ1(db::Dataset &set);

    void Table_FirmInfoAfterOpen(db::Dataset &set);
    void Table_FirmInfoBeforePost(db::Dataset &set);

    void Table_MoneyBeforePost(db::Dataset &set);
    void Table_CurseBeforeInsert(db::Dataset &set);
    void Table_CurseNewRecord(db::Dataset &set);
    // The rate rule: a rate of 0 or less, or a base-currency rate other than
    // 1, becomes 1 and the save goes on with it. Answers the notice that says
    // so (nothing when the rate stood); it opens no box.
    static std::optional<ui::PromptRequest> CorrectRate(db::Dataset &set);
    // The same rule on a rate about to be written for the currency.
    static std::optional<ui::PromptRequest> CorrectRate(int currencyId, double &rate);
    // CorrectRate, its notice kept for the command that saved the row.
    void Table_CurseBeforePost(db::Dataset &set);
    // The rate rule's notices kept since the last take, oldest first; the
    // command that saved rates shows them (ShowRateNotices).
    QList<ui::PromptRequest> takeRateNotices();
    // After a rate's save: the currency's other rate of that day goes, and a
    // notice says so.
    void Table_CurseAfterPost(db::Dataset &set);
    void Modif(db::Dataset &set); // after post and delete of Table_Curse

    void tblDolgNewRecord(db::Dataset &set);
    void tblDolgBeforePost(db::Dataset &set);
    void tblDolgCalcFields(db::Dataset &set);
    void tblReceiptNewRecord(db::Dataset &set);

    void qMidleCalcFields(db::Dataset &set);
    bool qMidleFilterRecord(db::Dataset &set);

    // The article name with its date macros replaced for an operation date
    // ("{месяц}" -> "март"); macros in the order of the text table.
    static QString ArticleNameFromTemplate(const QString &name, const QDate &date);

private:
    friend class ReceiptLineLock;
    const ReceiptLineLock *m_lineLock = nullptr;
    std::optional<QList<int>> m_deferredProjects; // while a DeferredProjectBalances lives
    std::vector<const db::Dataset *> m_keepEdits;
    QList<ui::PromptRequest> m_rateNotices;
    void createDatasets();
    void defineFields();
    void bindRules();
    // The parts of bindRules: what every writable dataset does on close and
    // on a failed save; the directories and the journal; the balances, rates,
    // receipts, postings and averages.
    void bindSavingRules();
    void bindDirectoryAndJournalRules();
    void bindTotalsAndDetailRules();
    void pointDataSources();
    void destroyDatasets();
    void rememberProject(db::Dataset &set);
    void ensureFirmInfoEditing();
    int settingsInt(const QString &field) const;
    int nextSortNumber(const QString &table);

    void noteWritten(const db::ChangeSet &changes);
    void refreshOutdated(const db::ChangeSet &changes);

    std::unique_ptr<db::Database> m_db;
    // What finds a table's next sort number, prepared once per table of the
    // connection (an import numbers hundreds of new clients in a row); let
    // go before the connection.
    std::map<QString, std::unique_ptr<db::Statement>> m_sortNumberReads;
    // The kept sums' agreement with the operations, once checked on this
    // connection; between sessions anything may have written the file.
    std::optional<bool> m_sumsAgree;
    using KeptSumsGroup = datastore::KeptSumsGroup;
    // Every group, read once and after a write only the groups it changed
    // (the journal's count and its footer both ask at every reload).
    const std::vector<KeptSumsGroup> &keptSumsGroups(const datastore::JournalScope *scope = nullptr);
    datastore::KeptSumsCache m_keptSums;
    // The account totals take the kept sums' groups from m_keptSums.
    void lendKeptSums();
    // Every group in the display currency, its rows' display kopecks summed
    // (see DisplaySumsCache); nothing when they cannot be counted exactly,
    // or when they are not held and the scope has fewer whole-month rows
    // than EngineCountRows (its rows are read for less).
    const std::vector<KeptSumsGroup> *displaySumsGroups(const datastore::JournalScope &scope);
    datastore::DisplaySumsCache m_displaySums;
    // The rows of the scope's whole months in the kept groups, read anew
    // when `current` (else as read before the last write); nothing when a
    // group of its accounts holds an odd date.
    std::optional<qint64> keptWholeMonthRows(const datastore::JournalScope &scope, bool current);
    // The kept groups are current, or the scope is large enough to be worth
    // reading them again after a write.
    bool keptSumsWorthReading(const datastore::JournalScope &scope);
    // How many rows the scope selects, from the kept sums (see
    // JournalCountFromSums).
    std::optional<qint64> keptScopeCount(const datastore::JournalScope &scope);
    // JournalNarrowing's income or expense tab (see JournalSideMarks).
    std::optional<db::Table::Narrowing> journalSideNarrowing(const QString &fromWhere,
                                                             const QVariantMap &params);
    // What one walk found for a journal that chose an article or a client
    // folder: the rows outside the folder, counted and summed, which the
    // kept sums of the scope less them answer; or, with only the reminders
    // asked for, which the kept sums do not count apart, the journal's own
    // rows (the scope's reminders less those outside). The count and the
    // footer both ask after each reload, and the walk is most of their
    // cost. Kept until the filter, today's rates or the rows it read change.
    struct JournalChoiceWalk {
        struct Key {
            QString fromWhere;
            QVariantMap params;
            quint64 version = 0; // of the operations and the two trees
            bool today = false;  // summed at today's rates, these
            QHash<qint64, double> todays;
            double workRate = 1; // in the display currency of this rate
            bool operator==(const Key &) const = default;
        } key;
        std::optional<datastore::JournalScope> scope; // none: not answered so
        bool whole = false;                           // the journal's rows, not the rest
        qint64 rows = 0;
        qint64 inCents = 0; // in the display currency, rounded row by row as the journal does
        qint64 outCents = 0;
        // The ids of the rows outside, when the walk read them (not with
        // the reminders alone).
        std::shared_ptr<const std::vector<qint64>> outside = nullptr;
        // Each row walked (not with the reminders): its id and kopecks, so
        // that a save of a few rows takes theirs out and reads them again
        // instead of walking the book anew.
        std::vector<std::array<qint64, 3>> counted;
        // The operations' version the walk holds, the rows written since
        // aside; none once it cannot follow (see followChoiceWalks).
        std::optional<quint64> followed;
        std::vector<qint64> written;
    };
    // The last few, the latest last: going back and forth between folders
    // walks each one once while the book stays as it was.
    std::vector<JournalChoiceWalk> m_choiceWalks;
    // The walk of Query1's choice, or nothing when its filter is no such
    // choice or the kept sums do not serve it.
    const JournalChoiceWalk *journalChoiceWalk();
    JournalChoiceWalk readChoiceWalk(JournalChoiceWalk::Key key);
    // The amounts of the journal's rows, read in one pass when its filter
    // is led by the find panel's hits (TSQLM::SearchLeads) or by a project
    // weighed against its accounts (datastore::projectWeighed): the count and
    // the footer both ask after each reload, and each would look every row
    // up in the table again. Kept until the filter or the operations change.
    struct JournalHitsRead {
        QString fromWhere;
        QVariantMap params;
        quint64 version = 0; // of the operations
        struct Row {
            double in = 0, out = 0, storedRate = 0;
            qint64 currency = 0;
        };
        std::vector<Row> rows;   // in the order of their ids, as the footer's pass reads them
        std::vector<qint64> ids; // in the journal's order
    };
    std::optional<JournalHitsRead> m_hitsRead;
    // Query1's rows so read, or nothing when no search or project leads its
    // filter.
    const JournalHitsRead *journalHitsRead();
    // Each commit: the walks that can follow it note its rows.
    void followChoiceWalks(const db::ChangeSet &changes);
    // The walk brought to the book as it is now from the rows written since
    // it was (`key` its key now); false when it must walk anew.
    bool catchUpChoiceWalk(JournalChoiceWalk &walk, const JournalChoiceWalk::Key &key);
    db::ChangeSet m_written; // committed since the views last followed
    bool m_followQueued = false;
    bool m_hadBook = false; // a connection was made before in this run
    std::vector<db::Dataset *> m_followed;
    // What each dataset's looked-up fields read from when its views last
    // showed them (Dataset::lookupGeneration).
    std::unordered_map<const db::Dataset *, quint64> m_lookupsShown;
    std::vector<db::Dataset *> m_datasets;    // every dataset in creation order
    std::vector<db::Dataset *> m_openAllSets; // the plain tables and queries
    std::vector<db::DataSource *> m_dataSources;
};
