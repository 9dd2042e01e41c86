#pragma once
// The first click of a kind over a large book fills new columns of a million
// rows on memory the process never had: each of its pages then costs a fault
// and a clearing, which on a virtual machine cost more than the click's own
// work (a grouped journal's "Расходы" tab: 28 MB, 60 of its 150 ms). Freed
// columns stay in the heap for the next click (KeepLargeBlocksForReuse); this
// keeps such memory ahead of the clicks: once the program has paused a while
// after the user's last input, the heap gets as much free memory, its pages
// already taken, as the most it grew between two pauses (up to a cap). A
// worker thread takes the pages; the window's thread only asks for the blocks
// and gives them back, so a click in the meantime waits for nothing.
#include <QObject>
#include <QTimer>
#include <cstddef>
#include <thread>
#include <utility>
#include <vector>

namespace heapreserve {

class Keeper final : public QObject {
public:
    // Watches the application's input from now on. Without glibc it does
    // nothing.
    explicit Keeper(QObject *parent = nullptr);
    ~Keeper() override;

    // The pause after the last input: more memory kept ahead if the heap
    // grew since the last pause more than it holds free. Run by the timer;
    // public for tests.
    void pause();
    // Pages being taken by the worker.
    bool taking() const { return !m_blocks.empty(); }
    // Input came, and its pause has not yet.
    bool waiting() const { return m_hopping || m_pause.isActive(); }
    // The most memory kept ahead now wanted.
    std::size_t wanted() const;

    static constexpr std::size_t Cap = std::size_t(64) << 20;
    static constexpr int PauseMs = 1500;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void taken(); // the worker done: the blocks given back, their pages kept

    QTimer m_pause;
    std::thread m_worker;
    std::vector<std::pair<void *, std::size_t>> m_blocks;
    std::size_t m_arena = 0;  // the heap's size at the last pause, or when made
    std::size_t m_growth = 0; // the most it grew between two pauses
    bool m_hopping = false;   // the pause starts once the event loop is back
};

} // namespace heapreserve
