#include "platform/BulkMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>

namespace {

// The size of a huge page on the machines the program runs on; a reservation smaller than this comes
// from the heap.
constexpr qsizetype hugePage = qsizetype(2) * 1024 * 1024;

constexpr qsizetype alignment = 16;

constexpr qsizetype roundedUp(qsizetype size, qsizetype to)
{
    return (size + to - 1) / to * to;
}

} // namespace

std::shared_ptr<BulkMemory> BulkMemory::reserve(qsizetype capacity)
{
    std::shared_ptr<BulkMemory> memory(new BulkMemory);
    capacity = roundedUp(std::max<qsizetype>(capacity, 0), alignment);
    if (capacity < hugePage) {
        memory->m_start = static_cast<char *>(std::malloc(size_t(std::max<qsizetype>(capacity, alignment))));
        if (!memory->m_start)
            return {};
        memory->m_capacity = capacity;
        return memory;
    }
    // Huge pages begin at multiples of their size: a page more is mapped, and what lies before the
    // first boundary and after the reservation is given back at once.
    capacity = roundedUp(capacity, hugePage);
    const size_t mappedLength = size_t(capacity + hugePage);
    void *mapped
        = ::mmap(nullptr, mappedLength, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED)
        return {};
    char *const first = static_cast<char *>(mapped);
    char *const start
        = reinterpret_cast<char *>(roundedUp(qsizetype(reinterpret_cast<std::uintptr_t>(first)), hugePage));
    if (start != first)
        ::munmap(first, size_t(start - first));
    const size_t after = size_t(first + mappedLength - (start + capacity));
    if (after > 0)
        ::munmap(start + capacity, after);
#ifdef MADV_HUGEPAGE
    // A system without huge pages refuses the advice and gives small ones.
    ::madvise(start, size_t(capacity), MADV_HUGEPAGE);
#endif
    memory->m_start = start;
    memory->m_capacity = capacity;
    memory->m_mappedLength = capacity;
    return memory;
}

BulkMemory::~BulkMemory()
{
    if (m_mappedLength > 0)
        ::munmap(m_start, size_t(m_mappedLength));
    else
        std::free(m_start);
}

char *BulkMemory::take(qsizetype size)
{
    const qsizetype rounded = roundedUp(std::max<qsizetype>(size, 0), alignment);
    qsizetype used = m_used.load(std::memory_order_relaxed);
    do {
        if (rounded > m_capacity - used)
            return nullptr;
    } while (!m_used.compare_exchange_weak(used, used + rounded, std::memory_order_relaxed));
    return m_start + used;
}

void BulkMemory::trim()
{
    const qsizetype used = m_used.load(std::memory_order_relaxed);
    m_capacity = used;
    if (m_mappedLength == 0)
        return;
    // The huge page of the last piece stays whole.
    const qsizetype kept = roundedUp(used, hugePage);
    if (kept < m_mappedLength) {
        ::munmap(m_start + kept, size_t(m_mappedLength - kept));
        m_mappedLength = kept;
    }
    if (m_mappedLength == 0)
        m_start = nullptr;
}
