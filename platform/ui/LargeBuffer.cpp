#include "LargeBuffer.h"

#include <cstdint>
#include <sys/mman.h>

namespace ui {

namespace {

constexpr std::uintptr_t HugePage = std::uintptr_t(2) << 20;

// The whole pages of `page` bytes inside a buffer of at least `least` bytes
// given `advice`.
void adviseWholePages(void *data, qsizetype bytes, std::uintptr_t page, qsizetype least, int advice)
{
    if (!data || bytes < least)
        return;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(bytes)) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, advice);
}

} // namespace

void adviseLargeBuffer(void *data, qsizetype bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    adviseWholePages(data, bytes, HugePage, qsizetype(4 * HugePage), MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

void prefaultLargeBuffer(void *data, qsizetype bytes)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    adviseWholePages(data, bytes, 4096, qsizetype(HugePage), MADV_POPULATE_WRITE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

} // namespace ui
