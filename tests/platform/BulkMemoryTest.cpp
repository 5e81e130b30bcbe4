#include "platform/BulkMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Small reservations come from the heap, large ones from a mapping of their own: both hand out
// pieces front to back, aligned, until they are used up.
class BulkMemoryOfSize : public testing::TestWithParam<qsizetype>
{
};

TEST_P(BulkMemoryOfSize, HandsOutAlignedPiecesUntilItIsUsedUp)
{
    const qsizetype capacity = GetParam();
    const std::shared_ptr<BulkMemory> memory = BulkMemory::reserve(capacity);
    ASSERT_TRUE(memory);
    char *first = memory->take(3);
    char *second = memory->take(capacity / 2);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(second) % 16, 0u);
    EXPECT_GE(second - first, 3);
    // Every piece can be written whole, and keeps what was written.
    std::memset(first, 'a', 3);
    std::memset(second, 'b', size_t(capacity / 2));
    EXPECT_EQ(first[2], 'a');
    EXPECT_EQ(second[capacity / 2 - 1], 'b');
    EXPECT_EQ(memory->take(capacity), nullptr);
    EXPECT_NE(memory->take(0), nullptr);
}

TEST_P(BulkMemoryOfSize, AfterTrimmingNothingMoreIsTakenAndThePiecesStay)
{
    const std::shared_ptr<BulkMemory> memory = BulkMemory::reserve(GetParam());
    ASSERT_TRUE(memory);
    char *piece = memory->take(100);
    ASSERT_TRUE(piece);
    std::memset(piece, 'x', 100);
    memory->trim();
    EXPECT_EQ(memory->take(1), nullptr);
    EXPECT_EQ(memory->used(), 112);
    EXPECT_EQ(piece[99], 'x');
}

INSTANTIATE_TEST_SUITE_P(Sizes, BulkMemoryOfSize, testing::Values(qsizetype(1000), qsizetype(24) * 1024 * 1024));

TEST(BulkMemory, NothingReservedGivesOnlyEmptyPieces)
{
    const std::shared_ptr<BulkMemory> memory = BulkMemory::reserve(0);
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->take(1), nullptr);
}

} // namespace
