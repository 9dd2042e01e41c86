#include "BusyCursor.h"
#include "DataModule.h"

#include <QTimer>
#include <algorithm>

void TDM::followDataset(db::Dataset *set)
{
    if (set && std::find(m_followed.begin(), m_followed.end(), set) == m_followed.end())
        m_followed.push_back(set);
}

void TDM::unfollowDataset(db::Dataset *set)
{
    std::erase(m_followed, set);
    m_lookupsShown.erase(set);
}

void TDM::noteWritten(const db::ChangeSet &changes)
{
    m_keptSums.noteWritten(changes);
    m_displaySums.noteWritten(database(), changes);
    followChoiceWalks(changes);
    Q_EMIT written(changes);
    m_written.merge(changes);
    if (m_followQueued)
        return;
    m_followQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_followQueued = false;
        followWrites();
    });
}

void TDM::followWrites()
{
    if (!m_db || m_written.isEmpty())
        return;
    // A command still running (its busy cursor, its transaction) may read
    // these datasets row by row: the views follow once it is done.
    // (A transaction still open commits later, and its commit comes here again.)
    if (m_db->transactionDepth() > 0)
        return;
    if (BusyCursor::isBusy()) {
        if (!m_followQueued) {
            m_followQueued = true;
            BusyCursor::whenIdle(this, [this] {
                m_followQueued = false;
                followWrites();
            });
        }
        return;
    }
    followWritesNow();
}

void TDM::followWritesNow()
{
    if (!m_db || m_written.isEmpty() || m_db->transactionDepth() > 0)
        return;
    const db::ChangeSet changes = m_written;
    m_written.clear();
    refreshOutdated(changes);
    Q_EMIT booksChanged(changes);
}

void TDM::refreshOutdated(const db::ChangeSet &changes)
{
    std::vector<db::Dataset *> sets = m_datasets;
    sets.insert(sets.end(), m_followed.begin(), m_followed.end());
    // One in edit keeps what the user is typing; one whose controls a
    // command holds is that command's to reload.
    const auto followable = [this](const db::Dataset *set) {
        return set->isActive() && !set->isEditing() && !set->controlsDisabled() &&
               !(followDeferred && followDeferred(*set));
    };
    for (db::Dataset *set : sets) {
        if (!set->isOutdated() || !followable(set))
            continue;
        try {
            set->refreshAfter(changes);
            m_lookupsShown[set] = set->lookupGeneration();
        } catch (const std::exception &error) {
            // The view keeps its rows; the next write or refresh tries again.
            qWarning("following %s: %s", qPrintable(set->name()), error.what());
        }
    }
    // A dataset whose own rows stayed as they were may name what another
    // one holds (the postings journal names the currency of each posting):
    // when that one changed (read anew here, or saved by the window that
    // wrote), the views read the names again. Each pass may change what
    // the next one's datasets look up; each is read again once (a dataset
    // may look names up in itself).
    std::vector<bool> done(sets.size(), false);
    for (bool again = true; again;) {
        again = false;
        for (size_t i = 0; i < sets.size(); ++i) {
            db::Dataset *set = sets[i];
            if (done[i] || !followable(set))
                continue;
            const quint64 now = set->lookupGeneration();
            const auto [shown, first] = m_lookupsShown.try_emplace(set, now);
            if (first || shown->second == now)
                continue;
            set->recalculate();
            done[i] = true;
            again = true;
        }
    }
    for (size_t i = 0; i < sets.size(); ++i) {
        if (done[i])
            m_lookupsShown[sets[i]] = sets[i]->lookupGeneration();
    }
}
