#pragma once
// Whether a data folder's file can be used by this program, judged before
// anything writes to it: a damaged file (random bytes, empty, cut short, bad
// pages) and a file written by a newer version (a higher version mark, or
// tables and fields we do not know) are refused with a message that says so
// in the program's own words, and are left byte for byte as they were.
#include "DbError.h"

#include <QString>

namespace db {
class Database;
}

namespace datastore {

// A data folder written by a newer version; message() is the whole text.
class NewerDataError : public db::DbError {
public:
    using DbError::DbError;
};

struct DataFileVerdict {
    enum class State {
        NoData,  // no data file, or a file without the operations table
        Usable,  // ours, of this version or an older one
        Damaged, // the engine cannot read it as it should
        Newer,   // written by a newer version of the program
    };
    State state = State::NoData;
    QString file;            // the data file looked at
    QString reason;          // what is wrong, in Russian (Damaged, Newer)
    bool repairable = false; // the repair may mend it (damaged pages of a readable file)

    // The text shown to the user: names the file, says what is wrong and
    // that nothing was changed; for a repairable file it ends with the
    // question whether to repair it.
    QString message() const;
};

// Looks at <folder>/ledgora.sqlite through a read-only connection, down to
// the engine's check of every page when the last session may have left pages
// spoilt: it did not end cleanly (it left its lock file or a journal) and its
// lock does not show that the machine kept running since. Nothing in the
// file changes, not even its header, but for the journal of a write cut short
// there: it is rolled back first, as any connection would, and the pages are
// checked as they came back. A file in use by a running program, or one whose
// journal cannot be rolled back here, is judged by what can be read without
// taking it: its header and version mark.
DataFileVerdict inspectDataFolder(const QString &folder);

// What in an open data folder this program does not know: a version mark
// higher than its own, tables or fields of a newer layout. Empty when there
// is nothing. Reads only.
QString newerDataReason(db::Database &database);

// Throws NewerDataError (with the message of a Newer verdict) when
// newerDataReason finds something. The data module calls it on every
// connection, before the upgrade or anything else writes.
void refuseNewerData(db::Database &database);

} // namespace datastore
