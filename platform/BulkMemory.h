#pragma once

#include <QtGlobal>

#include <atomic>
#include <memory>

// Memory for many pieces that are made at one time and let go together, such as the word bases read
// for an insult: one reservation of address space, handed out front to back. A large reservation
// asks the system for huge pages, so that filling it costs a page fault every two megabytes rather
// than every four kilobytes; a page fault is dear, on a virtual machine above all. Nothing of it is
// touched until a piece is written, and what no piece took can be given back.
class BulkMemory
{
public:
    // Room for `capacity` bytes; none when the system has no address space to give.
    static std::shared_ptr<BulkMemory> reserve(qsizetype capacity);
    ~BulkMemory();
    BulkMemory(const BulkMemory &) = delete;
    BulkMemory &operator=(const BulkMemory &) = delete;

    // `size` bytes, aligned for any number, after the pieces taken before; nullptr when they do not
    // fit in what is left. Several threads may take pieces at once.
    char *take(qsizetype size);
    // Gives what is left after the last piece back to the system; nothing more can be taken.
    void trim();

    // The bytes taken so far.
    qsizetype used() const { return m_used.load(std::memory_order_relaxed); }

private:
    BulkMemory() = default;

    char *m_start = nullptr;
    // What can be taken, and the length of the mapping of its own (0 for a block of the heap).
    qsizetype m_capacity = 0;
    qsizetype m_mappedLength = 0;
    std::atomic<qsizetype> m_used = 0;
};
