#pragma once
// The step both dataset models take when the user moves a view's current row:
// the dataset follows to `row` unless it is there already or the models are
// the ones moving the view (`syncing`). A failed save of the row being left
// keeps the dataset where it was and is logged. Answers whether it tried;
// the caller then shows the dataset's current row again.
#include "Dataset.h"

#include <QtGlobal>

namespace ui {

inline bool moveDatasetToViewRow(db::Dataset *set, int row, bool &syncing)
{
    if (syncing || !set || !set->isActive() || row < 0 || row >= set->recordCount() ||
        row == set->currentRow())
        return false;
    syncing = true;
    try {
        set->setCurrentRow(row);
    } catch (const std::exception &error) {
        qWarning("%s: %s", qPrintable(set->name()), error.what());
    }
    syncing = false;
    return true;
}

} // namespace ui
