#include "HeapReserve.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#ifdef __GLIBC__
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace heapreserve {

namespace {

// Blocks below the size from which glibc maps memory of its own
// (KeepLargeBlocksForReuse): they come from the heap and go back to it.
constexpr std::size_t Block = std::size_t(16) << 20;
// Less missing than this is not worth a worker.
constexpr std::size_t Least = std::size_t(4) << 20;
// What a block asks for less than its size: with the heap's word before it,
// it then takes just its size, and a pause after a click that gave back what
// it took finds room for the same blocks again.
constexpr std::size_t Header = 2 * sizeof(std::size_t);

// Every page of a block taken, in one call where the system has it, else a
// write to each.
void takePages(void *data, std::size_t bytes)
{
#ifdef __GLIBC__
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
#ifdef MADV_POPULATE_WRITE
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~std::uintptr_t(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~std::uintptr_t(page - 1);
    if (end > begin && madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE) == 0)
        return;
#endif
    auto *byte = static_cast<volatile char *>(data);
    for (std::size_t at = 0; at < bytes; at += page)
        byte[at] = 0;
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

} // namespace

Keeper::Keeper(QObject *parent) : QObject(parent)
{
#ifdef __GLIBC__
    m_pause.setSingleShot(true);
    m_pause.setInterval(PauseMs);
    connect(&m_pause, &QTimer::timeout, this, &Keeper::pause);
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
    // The first clicks' growth counts from here (a whole book read, then
    // grouped): the click after the first pause is as quick as any.
    m_arena = mallinfo2().arena;
#endif
}

Keeper::~Keeper()
{
    if (m_worker.joinable())
        m_worker.join();
    for (const auto &[data, size] : m_blocks)
        std::free(data);
}

std::size_t Keeper::wanted() const
{
    return std::min(m_growth, Cap);
}

bool Keeper::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
        // Counted from the end of the work the input starts: the zero timer
        // runs once the event loop is back.
        m_pause.stop();
        if (!m_hopping) {
            m_hopping = true;
            QTimer::singleShot(0, this, [this] {
                m_hopping = false;
                m_pause.start();
            });
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void Keeper::pause()
{
#ifdef __GLIBC__
    if (taking())
        return;
    const struct mallinfo2 heap = mallinfo2();
    if (m_arena != 0 && heap.arena > m_arena)
        m_growth = std::max(m_growth, heap.arena - m_arena);
    m_arena = heap.arena;
    // Made ready whatever the heap holds free: a click's columns are blocks
    // of megabytes, and free memory between the blocks held may be in
    // pieces too small for one. The blocks come from the heap's own free
    // memory first, where taking the pages again costs little.
    for (std::size_t missing = wanted(); missing >= Least;) {
        const std::size_t size = std::min(missing, Block);
        void *block = std::malloc(size - Header);
        if (!block)
            break;
        m_blocks.emplace_back(block, size - Header);
        missing -= size;
    }
    if (m_blocks.empty())
        return;
    if (m_worker.joinable())
        m_worker.join(); // the last one, long done
    try {
        m_worker = std::thread([this, blocks = m_blocks] {
            for (const auto &[data, size] : blocks)
                takePages(data, size);
            QMetaObject::invokeMethod(
                this, [this] { taken(); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error &) {
        taken(); // no thread to be had: nothing kept ahead
    }
#endif
}

void Keeper::taken()
{
    if (m_worker.joinable())
        m_worker.join();
    for (const auto &[data, size] : m_blocks)
        std::free(data);
    m_blocks.clear();
#ifdef __GLIBC__
    // The memory kept ahead counts as the heap's own: the next growth is
    // the clicks'.
    m_arena = mallinfo2().arena;
#endif
}

} // namespace heapreserve
