#pragma once
// The progress window of an import into the book, with "Отмена": the bar
// moves and the window's events are let through a few times a second, so
// that the click is taken while the import runs on the window's thread (it
// writes through the data module's datasets and rules, which live there)
// and painting the bar never costs the import more than a sliver of its time.
// "Отмена" stops the import before its next row and undoes all of it.
//
//     ImportProgress progress(int(rows.size()));
//     progress.attach(service);
//     const ImportService::Outcome outcome = service.importTableRows(rows, hasOpId);
#include "ProgressUnit.h"

#include <QElapsedTimer>

#include <atomic>

namespace exchange {

class ImportService;

class ImportProgress {
public:
    explicit ImportProgress(int rows);
    ImportProgress(const ImportProgress &) = delete;
    ImportProgress &operator=(const ImportProgress &) = delete;

    // Sets the service's progress and stop request to this window.
    void attach(ImportService &service);

    // What the user is told after "Отмена".
    static QString cancelledText();

private:
    std::atomic<bool> m_cancelled{false}; // before the window, which points at it
    TPauseProgress m_progress;
    QElapsedTimer m_sinceShown; // since the bar last moved
};

} // namespace exchange
