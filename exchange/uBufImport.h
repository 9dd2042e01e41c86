#pragma once
// "Импортировать в базу" without widgets: rows of the import table or of a
// received buffer become operations of the data folder.
//
// Names are matched to accounts, clients, articles, projects and
// currencies: the exact name first, then the same name in any case
// (Cyrillic included); what is still missing is created under the import
// folders ("Импортированные счета", "Импортированные клиенты",
// "Импортированные проекты" or the partner bank's group "Orvi",
// "Импортированные статьи" with "Импорт.Доход" and "Импорт.Расход").
// Names are only ever bound into statements.
//
// Each imported row (a transfer with its other side) is complete or absent:
// a savepoint of the import's transaction holds a row that writes more than
// its operation (an import-table row takes one at its first such write). A failure stops the
// import at that row; the rows before it stay. A stop the user asks for
// undoes the whole transaction: nothing of the import stays. A row whose "UIN" (buffer) or
// "opID" (import table) is already in the data folder, in any case, is
// skipped, so running an import again adds nothing.
#include "ImportTableRules.h"

#include <QHash>
#include <QSet>
#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

class TDM;
namespace db {
class Database;
class Dataset;
class Statement;
class Table;
class Transaction;
} // namespace db

namespace exchange {

class ImportService {
public:
    explicit ImportService(TDM &dm, db::Database *buffer = nullptr);
    ~ImportService();
    ImportService(const ImportService &) = delete;
    ImportService &operator=(const ImportService &) = delete;

    // Appended to the comment of every operation the import creates.
    QString memoSuffix;
    // Runs inside each row's savepoint before the row is written, with the
    // row's position; a failure thrown here aborts that row like any other.
    std::function<void(int)> beforeRow;
    // Runs first inside the import's transaction (what the import needs in
    // place before its rows); a failure here leaves everything as it was.
    std::function<void(ImportService &)> beforeRows;
    // Progress: the position of the row about to be imported.
    std::function<void(int)> progress;
    // Asked after each progress step and before the end: true undoes
    // everything the import wrote (what beforeRows did among it).
    std::function<bool()> stopRequested;

    // A row of the import table left out for what it holds.
    struct Refused {
        int position = 0;
        qint64 id = 0; // its "ID" in the import table
        QString reason;
    };
    struct Outcome {
        int imported = 0;
        int skipped = 0;
        int failedAt = -1;      // the position of the row that failed
        QString error;          // its reason
        QList<Refused> refused; // rows ImportRowRefusal keeps out; the others go in
        bool cancelled = false; // stopped on request: nothing was written
    };
    // The rows in the order given. `hasOpId`: the table carries "opID".
    Outcome importTableRows(const QList<ImportRow> &rows, bool hasOpId);
    // The buffer rows ("ID_NOP_M" of the buffer) in the order given.
    Outcome importBufferRows(const QList<qint64> &bufferIds);

    // ---- the single steps (each expects to run inside a transaction)
    bool UinInDatabase(const QString &uin);
    // The data folder's operation of the import-table row: an existing one
    // for a known "opID", else a new one.
    qint64 ImportTableRow(const ImportRow &row, bool hasOpId);
    // A buffer row with its other side and receipt lines; the data folder's
    // operation (existing one for a known "UIN"), 0 when the buffer has no
    // such row.
    qint64 ImportBufferRow(qint64 bufferId);

    // `mode` "imp": find by name or create; anything else ("buf"): copy the
    // buffer's row `bufferId` (0 when the buffer has none).
    int FindOrCreateAccount(qint64 bufferId, const QString &name, const QString &mode);
    int FindOrCreateClient(qint64 bufferId, const QString &name, const QString &mode);
    int FindOrCreateProject(qint64 bufferId, const QString &name, const QString &mode);
    // `income` chooses "Импорт.Доход" over "Импорт.Расход" for new articles.
    int FindOrCreateArticle(qint64 bufferId, const QString &name, const QString &mode, bool income = false);
    int CreateCurrency(qint64 bufferId, const QString &code, double rate, const QString &mode);
    // What follows the last backslash (the whole text without one).
    static QString ImportArticleName(const QString &text);
    // The "UIN" an operation takes from an import-table row's "opID": the
    // identifier itself when it fits the field's 32 characters, else a digest
    // of it (in any case) that does, so that two long identifiers that only
    // differ past the 32nd character stay apart and a second import still
    // knows each of them.
    static QString UinOfOpId(const QString &opId);

    // One directory table as the look-ups see it.
    struct Tree;

private:
    qint64 findByName(const Tree &tree, const QString &name, bool folderFirst = false);
    // A folder of that name anywhere in the tree (exact, then in any case); 0: none.
    qint64 findFolderByName(const Tree &tree, const QString &name);
    // A row of that name directly under `parent` (exact, then in any case); 0: none.
    qint64 findChildByName(const Tree &tree, qint64 parent, const QString &name);
    qint64 importFolder(const Tree &tree, const QString &name, qint64 parent);
    qint64 appendTreeRow(const Tree &tree, qint64 parent, const QVariantHash &values);
    // The row named `name` (cut to the table's size) in `tree`, or a new one
    // under `parent` with `values` besides the name.
    qint64 findOrAppend(const Tree &tree, qint64 parent, const QString &name, QVariantHash values);
    // The buffer's row `bufferId` of `tree`: its name (cut to size),
    // "ISFOLDER" and `columns` as they are; none without a buffer or row.
    std::optional<QVariantHash> bufferRow(const Tree &tree, qint64 bufferId,
                                          std::initializer_list<const char *> columns);
    int accountCurrency(int account);
    int projectGroup();
    db::Table &table(std::unique_ptr<db::Table> &slot, const char *name, const char *key);
    qint64 importOneBufferRow(qint64 bufferId, QList<QPair<qint64, qint64>> &created);
    // ImportTableRow; `known` tells that the row's "opID" was in the book.
    qint64 importTableRow(const ImportRow &row, bool hasOpId, bool &known);
    // The directory rows and the rate an import-table row's operation takes.
    struct RowKeys {
        int article = 0;
        int client = 0;
        int currency = 0;
        int account = 0;
        int project = 0;
        double rate = 1.0;
    };
    qint64 appendRowOperation(const ImportRow &row, const QString &opId, const RowKeys &keys);
    QDateTime newOperationDate();
    // The id of the row named `name` in `tree`; 0 for an empty name or none.
    int idByName(const Tree &tree, const QString &name);
    // This book's currency for the buffer's currency `bufferId` (its code
    // `code`, read from the buffer when empty): found by code, or copied.
    int bufferCurrency(qint64 bufferId, const QString &code = QString());
    // The directory rows a buffer operation names, found by name or made.
    struct BufferRowKeys {
        int account = 0;
        int client = 0;
        int article = 0;
        int currency = 0;
        int project = 0;
        // "SysTag2": the account a transfer goes to, as this book numbers
        // it (the sender's number as it came when it names no account).
        QVariant transferTarget;
    };
    BufferRowKeys bufferRowKeys(db::Statement &row);
    qint64 appendBufferOperation(db::Statement &row, const QString &uin, const BufferRowKeys &keys);
    void copyBufferLines(qint64 bufferId, qint64 newId);
    void forgetCaches();
    void finish(db::Transaction &transaction, Outcome &outcome);
    void noteProject(db::Dataset &operation);
    // The current row's savepoint, opened by its first write other than its
    // operation (none outside importTableRows).
    std::optional<db::Transaction> *m_rowSavepoint = nullptr;
    void openRowSavepoint();
    // Points the service at a row's savepoint while the row is imported.
    struct RowSavepoint {
        RowSavepoint(ImportService &service, std::optional<db::Transaction> &row);
        ~RowSavepoint();
        RowSavepoint(const RowSavepoint &) = delete;
        RowSavepoint &operator=(const RowSavepoint &) = delete;
        ImportService &m_service;
    };
    bool stopping() const { return stopRequested && stopRequested(); }
    // Leaves the transaction to its guard, which undoes it.
    Outcome cancelled();

    // A directory's names, read once per run (the import is the only writer
    // while it runs): the first item and the first folder of each name, as
    // written and folded (the folded ones among the rows a case-free match
    // may take).
    // Names are looked up several times for every row: the standard hash of
    // their UTF-16 text costs a fraction of the keyed one of QHash.
    struct NameHash {
        size_t operator()(const QString &name) const noexcept
        {
            return std::hash<std::u16string_view>{}(
                std::u16string_view(QStringView(name).utf16(), size_t(name.size())));
        }
    };
    struct Directory {
        struct First {
            qint64 item = 0;
            qint64 folder = 0;
        };
        std::unordered_map<QString, First, NameHash> exact;
        std::unordered_map<QString, First, NameHash> folded;
    };
    Directory &directory(const Tree &tree);
    void remember(Directory &directory, qint64 id, const QString &name, bool folder, bool open);

    TDM &m_dm;
    db::Database &m_db;
    db::Database *m_buffer;
    qint64 operationOfUin(const QString &uin);
    void rememberUin(const QString &uin, qint64 operation);
    std::unique_ptr<db::Table> m_ops, m_accounts, m_clients, m_articles, m_projects, m_money, m_split;
    std::unique_ptr<db::Statement> m_uinProbe;
    std::unique_ptr<db::Statement> m_insertOperation;
    // Folded keys holding other than ASCII -> operation; read on the first
    // such key of a run.
    std::optional<QHash<QString, qint64>> m_wideUins;
    QHash<const Tree *, Directory> m_directories;
    QHash<QString, qint64> m_names; // the import's folders
    // An import-table row's article text, for an expense [0] and an income [1].
    std::array<std::unordered_map<QString, int, NameHash>, 2> m_rowArticles;
    // The text of the moment now, which stamps each new operation, and the
    // second it is of.
    const QString &stampNow();
    QString m_stampText;
    qint64 m_stampSecond = 0;
    QHash<int, double> m_todayRates;
    QHash<int, int> m_accountCurrencies;
    // Projects whose balances the run changed; written once at its end.
    QSet<int> m_touchedProjects;
    void writeProjectBalances();
    double todayRate(int currency);
    QDateTime m_bufferDate;
};

} // namespace exchange
