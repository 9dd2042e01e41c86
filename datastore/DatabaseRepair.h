#pragma once
// Repair of the connected data folder: every table's index set is rebuilt
// exactly as the catalogue gives it (stray indexes dropped, missing ones made,
// the rest reindexed), the tables the repair knows how to make are created when
// missing, the file is compacted and then checked by the engine.
//
// It needs the database to itself: no open transaction and no open statements
// (the data module closes its tables first). The progress window and the final
// message belong to the caller; the repair reports through a callback and its
// result.
#include <QString>
#include <QStringList>
#include <functional>

namespace db {
class Database;
struct TableDef;
} // namespace db

namespace datastore {

class DatabaseRepair {
public:
    // Position 0..ProgressMaximum, one unit per table group of the rebuild.
    using Progress = std::function<void(int position)>;
    static constexpr int ProgressMaximum = 14;
    static QString caption(); // "Восстановление..."

    enum class Outcome {
        NoData,   // the folder holds no operations table: nothing was touched
        Repaired, // indexes rebuilt, file compacted, the engine's check passed
        Damaged,  // the engine found the file damaged; `details` has its words
    };

    struct Result {
        Outcome outcome = Outcome::NoData;
        QString folder;
        QString details;           // the engine's findings when damaged
        QStringList skippedTables; // tables of the rebuild that the folder lacks
        // The text the caller shows: the success text with the folder, or the
        // failure with the engine's words. Empty for NoData.
        QString message() const;
    };

    explicit DatabaseRepair(db::Database &db, Progress progress = {});

    // Errors of the engine other than a damaged file pass to the caller as
    // db::DbError; tables rebuilt before the error stay rebuilt.
    Result run();

    // The layouts the repair creates missing tables in. Some are older than the
    // catalogue's, and the schema upgrade completes them: "Split" without its
    // stamps, "b_lim" with "Budget_id" before "Id_Parent", "tblScheduler" in its
    // 35-field order with the two reminder fields as dates.
    static db::TableDef repairLayout(const db::Database &db, const QString &table);

private:
    void createMissingTables();
    void rebuild(const QString &table, Result &result);
    QString checkIntegrity();

    db::Database &m_db;
    Progress m_progress;
};

} // namespace datastore
