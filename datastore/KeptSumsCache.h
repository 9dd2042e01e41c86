#pragma once
// The groups of the kept operation sums as the journal's count and footer
// read them, held in memory between readings. After a write only the groups
// that write changed are read again (the connection reports the sums rows
// its triggers wrote), so that a save or a delete reads back a few groups,
// not every one.
#include "OperationSums.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace db {
class ChangeSet;
class Database;
} // namespace db

namespace datastore {

// One group of the kept operation sums as the file holds it.
struct KeptSumsGroup {
    qint64 id = 0; // its row id in the sums table
    qint64 account = 0;
    qint64 currency = 0;
    double rate = 1.0;
    int month = -1;   // yyyymm; -1 without a date
    bool odd = false; // a date whose month cannot place it
    RowSide side = RowSide::Income;
    bool actual = true; // not planned
    bool exact = true;  // the kopecks are whole numbers
    qint64 rows = 0;
    qint64 inCents = 0;
    qint64 outCents = 0;
    double in = 0; // the currency's own amounts
    double out = 0;
    bool monthAsRead = true; // the month's text is "" or reads as `month`
};

// A kept group's month as the sums table's text has it ("yyyy-MM"; "" for
// a group without a date).
QString keptMonthText(int month);

class KeptSumsCache {
public:
    // Every group, or for a scope of some accounts at least theirs (read
    // aside when every group is not held: the sums' index finds them at
    // once; a scope of other accounts than those reads every group), current
    // with the file. The account totals of the same choice take theirs from
    // the same read (OperationTotals), its accounts in any order.
    const std::vector<KeptSumsGroup> &groups(db::Database &database, const JournalScope *scope);
    // Every group as last read, whether or not current.
    const std::vector<KeptSumsGroup> &lastRead() const { return m_all.groups; }
    // Every group is held and current with the connection's writes.
    bool current(db::Database &database);
    // What a committed write changed, the sums rows among it.
    void noteWritten(const db::ChangeSet &changes);
    // A new connection: nothing held counts any more.
    void clear();

private:
    struct Held {
        std::vector<KeptSumsGroup> groups;
        // Row id -> position in groups, made when a write's groups are put
        // or removed: the readers of a whole read look nothing up.
        QHash<qint64, size_t> index;
        bool indexed = true;
        bool valid = false;
        QList<qint64> accounts; // whose groups, in order (empty: every account)
        void put(const KeptSumsGroup &group);
        void remove(qint64 id);
        void reset();
        void takeRead(std::vector<KeptSumsGroup> read, const QList<qint64> &whose);
        void makeIndex();
    };
    // Outside a transaction: the groups the noted writes changed read again.
    void catchUp(db::Database &database);
    bool quiet(db::Database &database) const;
    std::vector<KeptSumsGroup> read(db::Database &database, const QString &where, size_t expected = 0);
    void readInto(db::Database &database, Held &held, const QList<qint64> &accounts);
    Held m_all;
    Held m_some;
    QSet<qint64> m_noted;               // sums rows written since the groups were read
    bool m_notedAll = false;            // too many or unknown rows: every group
    std::optional<qint64> m_caughtUpAt; // the connection's writes then
    // Read inside an open transaction, which may yet be rolled back.
    std::vector<KeptSumsGroup> m_passing;
};

} // namespace datastore
