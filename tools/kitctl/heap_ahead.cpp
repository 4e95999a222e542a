#include "tools/kitctl/heap_ahead.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace zelvo::kitctl {

namespace {

/// Blocks up to this size come from the heap; the heap is taken ahead in blocks of half of it.
constexpr std::size_t kHeapBlockLimit = std::size_t(32) << 20;
constexpr std::size_t kTakenAtLeast = std::size_t(1) << 20;

} // namespace

void keepHeapFor(std::size_t bytes)
{
    // The heap grows in large steps, and is given back to the system only past a high mark instead of at the end
    // of every burst of freeing.
    mallopt(M_TOP_PAD, 16 << 20);
    mallopt(M_MMAP_THRESHOLD, int(kHeapBlockLimit));
    mallopt(M_TRIM_THRESHOLD, int(std::min<std::size_t>(bytes + (std::size_t(64) << 20), INT_MAX)));
}

void takeHeapAhead(std::size_t bytes)
{
    if (bytes < kTakenAtLeast)
        return;
    constexpr std::size_t step = kHeapBlockLimit / 2;
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    std::vector<void *> blocks;
    for (std::size_t taken = 0; taken < bytes; taken += step) {
        const std::size_t size = std::min(step, bytes - taken);
        void *block = std::malloc(size);
        if (!block)
            break;
        blocks.push_back(block);
        const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
        const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(page - 1);
        if (end > first && ::madvise(reinterpret_cast<void *>(first), end - first, MADV_POPULATE_WRITE) != 0)
            break;
    }
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block)
        std::free(*block);
}

} // namespace zelvo::kitctl
