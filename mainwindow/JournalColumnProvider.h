#pragma once
// The column values of the journal's calculated fields for a grouping proxy
// over a model of the journal (TDM::Query1): the amounts and the day each
// come in one typed pass over the loaded rows, so that sorting, grouping and
// summing a large journal computes no row's calculated fields.
#include "GroupingProxyModel.h"

class TDM;

namespace ui {
class DatasetModel;
}

struct JournalColumns {
    ui::GroupingProxyModel::ColumnValuesProvider values;
    ui::GroupingProxyModel::ColumnStampProvider stamps;
    ui::GroupingProxyModel::ColumnChangesProvider changes;
    ui::GroupingProxyModel::ColumnSortedNotice sorted;
};

// `model` shows the journal; both it and `dm` outlive the proxy given the
// providers.
JournalColumns journalColumnProvider(TDM &dm, const ui::DatasetModel &model);

// What the provider's passes have put in the journal's order so far, of
// columns the engine gave in another order: the values copied, and the
// buffers taken for the copies (for tests).
// Also the rows of the amounts set to nothing before a pass read them, the
// values copied out of the book of a grouped journal, and the times the
// whole book's rows were sorted by a stored amount for a filter's rows.
struct JournalReordering {
    quint64 values = 0;
    quint64 buffers = 0;
    quint64 cleared = 0;
    quint64 gathered = 0;
    quint64 booksSorted = 0;
};
JournalReordering journalReordering();
