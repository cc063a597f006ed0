/*
 * Checks the low-level record containers: the list, array, block pool and sorted index set, along
 * with the bit search. The random tests drive a container and a standard-library model through the
 * same steps and compare them as they go. The fixed ones pin down growth, reuse and return values,
 * mostly where the first 32 records run out. The fixture sends the library's allocations through
 * counting hooks, so a test has to free its container before it returns.
 */
#include "support/random.h"
#include "tk_array.h"
#include "tk_indexset.h"
#include "tk_list.h"
#include "tk_memory.h"
#include "tk_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <vector>

using namespace tvk;
using namespace test;

namespace {

/// Installs hooks on the C heap and fails the test if a block outlives it.
class Records : public testing::Test {
protected:
    Records() { tk_set_memory_hooks(allocate, release, reallocate); }
    ~Records() override { EXPECT_EQ(liveBlocks, 0); }

private:
    static void* allocate(unsigned int size)
    {
        ++liveBlocks;
        return std::malloc(size);
    }
    static void release(void* pointer)
    {
        // Releasing null frees nothing, so it must not lower the count.
        liveBlocks -= pointer != nullptr;
        std::free(pointer);
    }
    static void* reallocate(void* pointer, unsigned int size)
    {
        // Reallocating from null makes a new block. Resizing an existing one trades block for
        // block and leaves the count alone.
        liveBlocks += pointer == nullptr;
        return std::realloc(pointer, size);
    }

    // Static because the hooks are called without an object. It is not reset between tests, so a
    // block left behind, for instance when a failed ASSERT returns before the free, also fails
    // later tests in the same process.
    static inline int liveBlocks = 0;
};

// The list keeps its skip word in the first int of a record, so `skip` has to stay first. The
// tests read it but leave the writing to the list.
struct ListRecord {
    int skip;
    int payload;
};

int skipOf(RecordList const& list, int index)
{
    return tk_list_records<ListRecord>(&list)[index].skip;
}

/// What the list must hold: its records in use, each skip word the distance to the next, and a lowest-first walk.
void expectListHolds(RecordList const& list, std::set<int> const& used)
{
    ASSERT_EQ(list.count, static_cast<int>(used.size()));
    std::vector<int> walked;
    RecordListIterator iterator;
    for (tk_list_begin(&iterator, &list); iterator.index >= 0; tk_list_next(&iterator))
        walked.push_back(iterator.index);
    ASSERT_EQ(walked, std::vector<int>(used.begin(), used.end()));
    // With records 0, 1 and 3 in use the skip words are 1, 2 and 0. The last record in use holds
    // 0, having nothing to skip to.
    for (auto index = used.begin(); index != used.end(); ++index) {
        auto const next = std::next(index);
        ASSERT_EQ(skipOf(list, *index), next == used.end() ? 0 : *next - *index) << *index;
    }
}

TEST_F(Records, ListReusesTheLowestFreeIndexAndKeepsItsSkipWords)
{
    RecordList list;
    tk_list_init(&list, sizeof(ListRecord));
    EXPECT_EQ(list.capacity, 32);
    std::set<int> used;
    for (int expected = 0; expected < 33; ++expected) {
        ASSERT_EQ(tk_list_add(&list), expected);
        used.insert(expected);
    }
    EXPECT_EQ(list.capacity, 64);
    expectListHolds(list, used);

    tk_list_remove(&list, 5);
    EXPECT_EQ(tk_list_add(&list), 5);

    // From records 0 to 3, taking away 2 makes 1 skip to 3, and taking away 3 leaves 1 the last.
    tk_list_clear(&list);
    for (int index = 0; index < 4; ++index)
        tk_list_add(&list);
    tk_list_remove(&list, 2);
    EXPECT_EQ(skipOf(list, 1), 2);
    tk_list_remove(&list, 3);
    EXPECT_EQ(skipOf(list, 1), 0);
    tk_list_free(&list);
}

TEST_F(Records, ListMatchesASetOfIndicesThroughAnyAddsAndRemovals)
{
    Random random(21);
    RecordList list;
    tk_list_init(&list, sizeof(ListRecord));
    std::set<int> used;
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        // Adding is a little likelier than removing, 0.55 to 0.45, so 3000 steps tend towards some
        // 300 records and take the list through several growths.
        if (!used.empty() && random.chance(0.45f)) {
            auto index = used.begin();
            std::advance(index, random.below(static_cast<unsigned int>(used.size())));
            // The list goes first, because erasing the model's entry invalidates the iterator that
            // supplies the index.
            tk_list_remove(&list, *index);
            used.erase(index);
        } else {
            int lowestFree = 0;
            while (used.count(lowestFree))
                ++lowestFree;
            ASSERT_EQ(tk_list_add(&list), lowestFree);
            used.insert(lowestFree);
        }
        expectListHolds(list, used);
    }
    tk_list_free(&list);
}

TEST_F(Records, ArrayDoublesWithZerosAndKeepsOldRecordsWhenCleared)
{
    RecordArray array;
    tk_array_init(&array, sizeof(std::int64_t));
    // Reads `array.data` afresh at each call, since an append that grows the array may move the
    // records.
    auto const records = [&array] { return static_cast<std::int64_t*>(array.data); };
    EXPECT_EQ(array.capacity, 32);
    for (int expected = 0; expected < 32; ++expected) {
        ASSERT_EQ(tk_array_append(&array), expected);
        EXPECT_EQ(records()[expected], 0);
        records()[expected] = expected + 100;
    }
    EXPECT_EQ(tk_array_append(&array), 32);
    EXPECT_EQ(array.capacity, 64);
    // Growth zeroes the whole new half, including records 33 to 63, which nobody has appended yet.
    for (int index = 32; index < 64; ++index)
        ASSERT_EQ(records()[index], 0) << index;
    EXPECT_EQ(records()[31], 131);

    tk_array_clear(&array);
    EXPECT_EQ(array.capacity, 64);
    EXPECT_EQ(tk_array_append(&array), 0);
    // Clearing resets the count but not the contents: index 0 comes back with the 100 written
    // earlier. After a clear, an appended record has to be set by its user and cannot be taken for
    // zero.
    EXPECT_EQ(records()[0], 100);
    tk_array_free(&array);
}

struct PoolRecord {
    int block;
    int slot;
};

/// The first free slot of the first block with room, or slot 0 of a new block.
std::pair<int, int> lowestFreeSlot(std::vector<std::vector<bool>> const& taken)
{
    // With block 0 full and slots 0 and 1 of block 1 taken, this gives {1, 2}. With no blocks at
    // all it gives {0, 0}.
    for (std::size_t block = 0; block < taken.size(); ++block) {
        for (int slot = 0; slot < 32; ++slot) {
            if (!taken[block][slot])
                return {static_cast<int>(block), slot};
        }
    }
    return {static_cast<int>(taken.size()), 0};
}

TEST_F(Records, PoolFillsTheLowestFreeSlotAndNeverMovesARecord)
{
    Random random(22);
    BlockPool pool;
    tk_pool_init(&pool, sizeof(PoolRecord));
    // Each record holds where a lowest-first pool must have put it; records found again must still say so.
    std::map<PoolRecord*, std::pair<int, int>> live;
    // One row of 32 flags per block. A row stays when its slots empty, and the check of
    // `blockCount` holds the pool to the same: it keeps its emptied blocks.
    std::vector<std::vector<bool>> taken;
    for (int step = 0; step < 4000; ++step) {
        SCOPED_TRACE(step);
        // Releases are rare in the first 2000 steps and outnumber allocations afterwards, so the
        // pool first fills up and then thins out into scattered holes.
        if (!live.empty() && random.chance(step < 2000 ? 0.3f : 0.6f)) {
            auto record = live.begin();
            std::advance(record, random.below(static_cast<unsigned int>(live.size())));
            taken[record->second.first][record->second.second] = false;
            tk_pool_release(&pool, record->first);
            live.erase(record);
            continue;
        }
        auto const [block, slot] = lowestFreeSlot(taken);
        if (block == static_cast<int>(taken.size()))
            taken.emplace_back(32, false);
        taken[block][slot] = true;

        auto* const record = static_cast<PoolRecord*>(tk_pool_alloc(&pool));
        ASSERT_EQ(pool.blockCount, static_cast<int>(taken.size()));
        ASSERT_EQ(pool.usedMasks[block] >> slot & 1, 1u);
        *record = {block, slot};
        live[record] = {block, slot};
        // Rereads the live records through the addresses first handed out, which shows a record
        // that was moved or overwritten.
        for (auto const& [pointer, place] : live)
            ASSERT_TRUE(pointer->block == place.first && pointer->slot == place.second);
    }
    tk_pool_free(&pool);
}

TEST_F(Records, PoolOpensASecondBlockForThe33rdRecord)
{
    BlockPool pool;
    tk_pool_init(&pool, sizeof(PoolRecord));
    std::vector<void*> records;
    for (int index = 0; index < 33; ++index)
        records.push_back(tk_pool_alloc(&pool));
    EXPECT_EQ(pool.blockCount, 2);
    EXPECT_EQ(pool.usedMasks[0], 0xFFFFFFFFu);
    EXPECT_EQ(pool.usedMasks[1], 1u);

    // Slot 0 of the first block is preferred over any other free slot.
    tk_pool_release(&pool, records[7]);
    tk_pool_release(&pool, records[0]);
    EXPECT_EQ(tk_pool_alloc(&pool), records[0]);
    EXPECT_EQ(tk_pool_alloc(&pool), records[7]);
    auto const* const first = static_cast<unsigned char*>(records[0]);
    // Measured between two neighbours instead of taken as sizeof(PoolRecord), so padding between
    // slots would do no harm.
    std::ptrdiff_t const slotSize = static_cast<unsigned char*>(records[1]) - first;
    EXPECT_EQ(tk_pool_alloc(&pool), static_cast<unsigned char*>(records[32]) + slotSize);
    tk_pool_free(&pool);
}

// Insert and remove report whether they changed the set, so a duplicate insert and the removal of
// an absent value must both return false.
TEST_F(Records, IndexSetMatchesASortedSet)
{
    Random random(23);
    SortedIndexSet set;
    tk_indexset_init(&set);
    EXPECT_EQ(set.capacity, 32);
    std::set<int> model;
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        // Values run from -10 to 69, negative ones included. With inserts at 0.6 and removals at
        // 0.4 the set settles near 48 of these 80 values, well past its first capacity of 32.
        int const value = static_cast<int>(random.below(80)) - 10;
        if (random.chance(0.4f))
            ASSERT_EQ(tk_indexset_remove(&set, value), model.erase(value) == 1);
        else
            ASSERT_EQ(tk_indexset_insert(&set, value), model.insert(value).second);
        ASSERT_EQ(std::vector<int>(set.begin(), set.end()), std::vector<int>(model.begin(), model.end()));
        int const probe = static_cast<int>(random.below(80)) - 10;
        auto const position = model.find(probe);
        // The result is a position in ascending order: in {2, 5, 9}, 5 is at 1, and the absent 6
        // gives -1.
        ASSERT_EQ(tk_indexset_find(&set, probe),
                  position == model.end() ? -1 : static_cast<int>(std::distance(model.begin(), position)));
        ASSERT_EQ(tk_indexset_contains(&set, probe), position != model.end());
    }
    tk_indexset_free(&set);
}

TEST_F(Records, IndexSetDoublesForThe33rdValue)
{
    SortedIndexSet set;
    tk_indexset_init(&set);
    // Descending values put each insert in front of all the earlier ones, the case that shifts the
    // most.
    for (int value = 32; value > 0; --value)
        tk_indexset_insert(&set, value);
    EXPECT_EQ(set.capacity, 32);
    EXPECT_TRUE(tk_indexset_insert(&set, 0));
    EXPECT_EQ(set.capacity, 64);
    EXPECT_FALSE(tk_indexset_insert(&set, 0));
    EXPECT_EQ(set.count, 33);
    EXPECT_EQ(set.data[0], 0);

    tk_indexset_clear(&set);
    EXPECT_EQ(set.capacity, 64);
    // Clearing keeps the grown block, yet a value from before must no longer count as a member.
    EXPECT_FALSE(tk_indexset_remove(&set, 0));
    tk_indexset_free(&set);
}

TEST_F(Records, NoContainerGrowsTo4GiBOrMore)
{
    // The hooks take a 32-bit size, so each of these would wrap to a tiny block. The 33,554,433rd object of the sweep
    // takes its list to 2^26 records of 64 bytes, and the 67,108,865th pair of an update its array to 2^27 of 32.
    std::pair<char const*, std::function<void()>> const growths[] = {
        {"list",
         [] {
             RecordList list;
             tk_list_init(&list, 64);
             tk_list_grow(&list, 1 << 26);
         }},
        {"array",
         [] {
             RecordArray array;
             tk_array_init(&array, 32);
             tk_array_grow(&array, 1 << 27);
         }},
        {"index set",
         [] {
             SortedIndexSet set;
             tk_indexset_init(&set);
             tk_indexset_grow(&set, 1 << 30);
         }},
        {"a block", [] { tk_alloc(std::uint64_t{1} << 32); }},
        {"a grown block", [] { tk_realloc(nullptr, std::uint64_t{1} << 32); }},
    };
    // The process has to end with this message. Each growth runs in a child process, so its blocks
    // do not reach `liveBlocks` here. Where death tests are not supported, the check is skipped.
    for (auto const& [name, grow] : growths)
        EXPECT_DEATH_IF_SUPPORTED(grow(), "beyond 4 GiB") << name;
}

TEST_F(Records, BitSearchStopsAtItsBounds)
{
    // Bits 7, 8 and 17 set: either side of a byte's edge, and alone in the third byte.
    unsigned char const bits[] = {0x80, 0x01, 0x02, 0x00};
    // The range includes `from` but not `to`: 9 to 17 misses bit 17, and an empty or reversed
    // range finds nothing. Among clear bits, 7 to 9 has none, while 7 to 10 gives 9.
    struct {
        int from;
        int to;
        bool value;
        int found;
    } const forward[] = {
        {0, 32, true, 7},  {8, 32, true, 8},  {9, 32, true, 17}, {18, 32, true, -1}, {9, 17, true, -1},
        {7, 9, false, -1}, {7, 10, false, 9}, {5, 5, true, -1},  {6, 5, false, -1},
    };
    for (auto const& row : forward)
        EXPECT_EQ(tk_bits_find(bits, row.from, row.to, row.value), row.found) << row.from << " to " << row.to;

    // Here the start is included and the search runs down to bit 0. From 8 the first clear bit is
    // 6, since 8 and 7 are set. A start of -1 leaves nothing to search.
    struct {
        int from;
        bool value;
        int found;
    } const backward[] = {
        {31, true, 17}, {16, true, 8}, {8, true, 8}, {6, true, -1}, {8, false, 6}, {-1, false, -1}, {0, false, 0},
    };
    for (auto const& row : backward)
        EXPECT_EQ(tk_bits_find_backward(bits, row.from, row.value), row.found) << row.from;
}

} // namespace
