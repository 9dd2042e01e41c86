// Memory kept ahead of the clicks: at a pause after input, the heap holds
// free memory, its pages already taken, as much as it grew between two
// pauses; the next columns of that size then cost no fault a page.
#include "HeapReserve.h"
#include "Servis.h"
#include "TestRegistry.h"

#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

long faultsSoFar()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Blocks of 8 MB, each written whole, as a click's columns are.
std::vector<void *> filledBlocks(std::size_t bytes)
{
    constexpr std::size_t Block = std::size_t(8) << 20;
    std::vector<void *> blocks;
    for (std::size_t taken = 0; taken < bytes; taken += Block) {
        blocks.push_back(std::malloc(Block));
        std::memset(blocks.back(), 1, Block);
    }
    return blocks;
}

void freeAll(const std::vector<void *> &blocks)
{
    for (void *block : blocks)
        std::free(block);
}

} // namespace

class TestHeapReserve : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void memoryIsKeptAheadAtAPause()
    {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
        QSKIP("the memory is glibc's own heap's");
#else
        constexpr std::size_t MB = std::size_t(1) << 20;
        KeepLargeBlocksForReuse();
        heapreserve::Keeper keeper; // counts from where the heap stands
        keeper.pause();
        QVERIFY(!keeper.taking());
        // Columns kept: the heap grows by 48 MB past what it held free.
        const std::vector<void *> kept = filledBlocks(mallinfo2().fordblks + 48 * MB);
        keeper.pause();
        QVERIFY(keeper.wanted() >= 48 * MB);
        QVERIFY(keeper.taking());
        QTRY_VERIFY(!keeper.taking());
        QVERIFY2(mallinfo2().fordblks >= 40 * MB, qPrintable(QString::number(mallinfo2().fordblks)));
        // The next click's columns, 32 MB, come with their pages: 8,192 faults
        // without.
        const long before = faultsSoFar();
        const std::vector<void *> next = filledBlocks(32 * MB);
        const long faults = faultsSoFar() - before;
        QVERIFY2(faults < 256, qPrintable(QString::number(faults)));
        // Kept ahead again at the next pause, in the memory the heap holds
        // free, where the next columns find it: the heap grows by a block at
        // most (what was allocated meanwhile may stand in a corner of it).
        freeAll(next);
        const std::size_t arena = mallinfo2().arena;
        keeper.pause();
        QTRY_VERIFY(!keeper.taking());
        QVERIFY2(mallinfo2().arena <= arena + 16 * MB,
                 qPrintable(QString::number(mallinfo2().arena - arena)));
        freeAll(kept);
#endif
    }

    void inputStartsTheWaitForAPause()
    {
        heapreserve::Keeper keeper;
        QWidget widget;
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QTest::qWait(50);
        QVERIFY(!keeper.waiting());
        QTest::mouseClick(&widget, Qt::LeftButton);
        QVERIFY(keeper.waiting());
    }
};

LEDGORA_TEST(TestHeapReserve)
#include "tst_heapreserve.moc"
