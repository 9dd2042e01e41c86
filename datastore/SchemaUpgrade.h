#pragma once
// Brings the tables of a connected data folder to the current layout of the
// table catalogue. No version number is stored: a table's version is its
// number of fields, read afresh before every step, so an old table climbs step
// by step in one run and a current one passes every test untouched.
//
// Every step runs in a transaction of its own (a savepoint when the caller
// already holds one): a step that fails leaves its table at its old field
// count with nothing half-done, and the next connection completes it. The run
// itself stops at the first error and lets it reach the caller; what the steps
// before it did stays done.
#include "CreateMissingTables.h"
#include "ProgressUnit.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace db {
class Database;
struct FieldDef;
} // namespace db

namespace datastore {

class SchemaUpgrade {
public:
    // `append` writes the rows the run adds (root folders, seed rows); the data
    // module passes one that goes through its own tables so that their new-row
    // rules apply. Without one, appendWithNewRowDefaults is used.
    explicit SchemaUpgrade(db::Database &db, RowAppender append = {});

    // One full run: indexes stored under the program's own collation rebuilt
    // without it, creation of the missing secondary tables, the field-count
    // steps of every table, the data fixes and the tree completions. Throws
    // db::DbError with the engine's words when a step fails.
    void run();

    // Called with each statement of the run's steps and fixes before it
    // executes. Tests make it throw to show that a failed step leaves nothing
    // half-done.
    void setStatementHook(std::function<void(const QString &sql)> hook) { m_hook = std::move(hook); }

    // Told how far a long data fix is (operations without a project, in a
    // book made elsewhere); not called at all for a book that needs none.
    void setProgress(ProgressReport progress) { m_progress = std::move(progress); }

private:
    struct Step;

    void runSteps(const QString &table, const QList<Step> &steps);

    void tPrvListSteps();
    void moneySteps();
    void familySteps();
    void nopSteps();
    void clientSteps();
    void schetSteps();
    void nopmSteps();
    void splitSteps();
    void dolgSteps();
    void budgetLimitSteps();
    void schedulerSteps();
    void dataFixes();
    // A fix of operation rows that runs once per row: the file keeps the
    // last key it looked at (in a pragma of its own), so a start looks only
    // at the rows added since.
    struct OperationFix {
        QString markPragma;  // "user_version" or "application_id"
        QString needed;      // the condition of the rows it writes
        QString assignments; // what it writes into them
        QStringList indexes; // the indexes that hold what it writes
        // What it writes changes no kept sum: the trigger that follows an
        // update of the operations is set aside while it writes.
        bool keepsSums = false;
    };
    void fixOperationsWithoutProject();
    void fixEmptyAmounts();
    void fixOperations(const OperationFix &fix);
    void fixOperationsInSteps(const OperationFix &fix, qint64 from, qint64 lastKey, bool rebuildIndexes);
    void markOperationsFixed(const OperationFix &fix, qint64 fixedUpTo, qint64 key);
    bool treeLacksParents(const QString &table);
    void completeClientTree();
    void completeAccountTree();

    // ALTER TABLE ... ADD of catalogue fields, in the order given.
    void addFields(const QString &table, const QStringList &fields);
    void addField(const QString &table, const db::FieldDef &field);
    void dropField(const QString &table, const QString &field);
    void exec(const QString &sql);
    void exec(const QString &sql, const QVariantList &params);

    // Re-creates a text field under its own name (its values carried over) and
    // adds the field that follows it, then rebuilds the table's indexes.
    void recreateTextField(const QString &table, const QString &field, const QString &addedField);
    // A date field becomes a date-and-time field at the end of the table:
    // "yyyy-MM-dd" values become that day at midnight, values with a time keep it.
    void recreateAsDateTime(const QString &table, const QStringList &fields, const QString &scratchPrefix);

    // Drops every named index of the table, then creates the catalogue's
    // indexes whose fields the table already has.
    void dropIndexes(const QString &table);
    void createCatalogueIndexes(const QString &table);

    db::Database &m_db;
    RowAppender m_append;
    std::function<void(const QString &sql)> m_hook;
    ProgressReport m_progress;
    bool m_clientTreeUpgraded = false;
    bool m_accountTreeUpgraded = false;
};

} // namespace datastore
