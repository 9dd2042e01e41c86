#pragma once
// The journal's rows for a report, read in one statement: the journal's own
// select (its filter, its order), the look-ups answered from the directories'
// rows by key (each key asked once per report, not once per row), and the
// calculated fields computed by the journal's own rule in the same pass. A
// report of every row thus costs what the engine reads, not what the
// dataset pays per cell. Every value is the one the journal's valueAt()
// gives for that row and field.
#include <QList>
#include <QVariant>
#include <functional>

class TDM;

class JournalRows {
public:
    // `fields`: the journal's fields wanted (indexes of dm.Query1), in the
    // order their values come.
    JournalRows(TDM &dm, const QList<int> &fields);

    // Whether the journal's rows are those its statement reads now, in the
    // same order: open, not being edited, nothing written since it loaded,
    // and no row filter of its own. Otherwise the caller reads the journal.
    bool matchesJournal() const;

    // Calls `row` for every row of the journal's statement with the source
    // row it is (0 first) and the wanted fields' values. Answers false when
    // the journal does not match (nothing called), or when the statement
    // reads another count of rows than the journal holds (some rows may
    // have been passed then: the caller starts over from the journal).
    bool read(const std::function<void(int sourceRow, const QVariant *values)> &row);

private:
    TDM &m_dm;
    QList<int> m_fields;
};
