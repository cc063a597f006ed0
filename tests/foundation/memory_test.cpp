/*
 * Exercises the memory manager, its allocators and the profiler, mostly by placing a watching
 * object below the code under test. Requests run from a container through the MemoryManager to the
 * installed allocator, and from there, often through a second allocator, to the host heap, so each
 * test can look at the level it cares about. The installed allocator and the host heap are global
 * state, which the tests set before the first container is made. Cases that must stop the program
 * run as death tests.
 */
#include "foundation/tvk_arraypoolinstance.h"
#include "foundation/tvk_debugallocator.h"
#include "foundation/tvk_debugstream.h"
#include "foundation/tvk_defaultallocator.h"
#include "foundation/tvk_growablememorybuffer.h"
#include "foundation/tvk_hashmap.h"
#include "foundation/tvk_hashtable.h"
#include "foundation/tvk_memoryprofiler.h"
#include "foundation/tvk_queue.h"
#include "foundation/tvk_socket.h"
#include "support/memory_check.h"
#include "support/random.h"

#include <kwcommon.h>

#include <climits>
#include <cwchar>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

using namespace tvk;

namespace {

/// The open tags, outermost first and joined by slashes.
std::string getOpenTags()
{
    std::string path;
    // Depth 0 is the innermost tag, so each further one goes in front: "B" at depth 0 and "A" at
    // depth 1 give "A/B".
    for (unsigned int depth = 0; wchar_t const* tag = kwMallocScopedMemoryTag::GetCurrent(depth); ++depth)
        path = std::string(tag, tag + std::wcslen(tag)) + (path.empty() ? "" : "/") + path;
    return path;
}

/// Stands in for the host heap while it lives, and notes what the host would see.
class WatchedHeap : public FMalloc {
public:
    WatchedHeap() { SetMalloc(this); }
    ~WatchedHeap() override { SetMalloc(nullptr); }

    void* Malloc(std::size_t size, unsigned int alignment) override
    {
        EXPECT_EQ(alignment, 8u);
        // This comes before the counting, so a refused request leaves liveBlocks and lastTags as
        // they were.
        if (exhausted)
            return nullptr;
        ++liveBlocks;
        lastTags = getOpenTags();
        return system->Malloc(size, alignment);
    }

    void Free(void* pointer) override
    {
        // The callback runs while the block is still allocated, so it may read the bytes; after
        // the real Free it could not.
        if (onFree)
            onFree(static_cast<unsigned char*>(pointer));
        liveBlocks -= pointer ? 1 : 0;
        system->Free(pointer);
    }

    // Member initialisers run before the constructor's body, so this is the heap that was in place
    // before SetMalloc. Fetched any later, it would be this object, and Malloc would call itself
    // without end.
    FMalloc* system = GetMalloc();
    bool exhausted = false;
    int liveBlocks = 0;
    std::string lastTags;
    std::function<void(unsigned char*)> onFree;
};

/// Notes the tags of every request.
class TagRecorder : public DebugAllocator {
public:
    void* allocate(unsigned int size) override
    {
        tags.push_back(getOpenTags());
        return DebugAllocator::allocate(size);
    }

    std::vector<std::string> tags;
};

/// Has one small block, which needs no freeing.
class OneBlockAllocator : public Allocator {
public:
    // Each request that fits in 64 bytes gets the same block, so two allocations that live at once
    // would share their bytes.
    void* allocate(unsigned int size) override { return size <= sizeof block ? block : nullptr; }
    void* reallocate(void*, unsigned int size) override { return allocate(size); }
    // Counts null pointers too, which is how a test can tell whether the manager passes them on.
    void deallocate(void*) override { ++releases; }
    void flush() override { log += "allocator"; }

    alignas(8) char block[64] = {};
    int releases = 0;
    std::string log;
};

struct SilentStream : DebugStream {
    void output(char const*) override {}
};

struct DeadSocket : Socket {
    bool open(char const*, unsigned int) override { return false; }
    void close() override {}
    int read(void*, unsigned int, bool) override { return 0; }
    unsigned int write(void const*, unsigned int) override { return 0; }
};

template <class T>
void makeAndDelete()
{
    delete new T;
}

// Both objects lie on the stack, so the requests come from their buffers and not from a class's
// operator new.
template <class T>
void makeAndCopy()
{
    T const original;
    T const copy(original);
}

TEST(MemoryManager, TagsObjectsWithTheirClassAndBuffersWithTheirOwnName)
{
    struct Case {
        void (*action)();
        std::vector<std::string> tags;
    };
    // Tags stand in the order of the requests, and an empty string is a request made with no tag
    // open. The String rows mark a boundary: 15 characters need only the object itself, while 16
    // need a second request for StringData. The empty lists at the end say that these classes do
    // not take their own memory from the installed allocator.
    Case const cases[] = {
        {makeAndDelete<Array<int>>, {"Array", ""}},
        {makeAndCopy<Array<int>>, {"", "ArrayData"}},
        {makeAndCopy<Set<int>>, {"SetData", "SetData"}},
        {makeAndDelete<Set<int>>, {"Set", "SetData"}},
        {makeAndDelete<Queue<int>>, {"Queue", "QueueData"}},
        {makeAndDelete<HashTable<int*>>, {"HashTable", "HashTableData"}},
        {makeAndDelete<HashMap<String, int>>, {"HashMap", "HashMapData"}},
        {makeAndDelete<Pool<String>>, {"Pool", ""}},
        {makeAndDelete<GrowableMemoryBuffer>, {"GrowableMemoryBuffer", "GrowableMemoryBufferData"}},
        {makeAndDelete<SilentStream>, {"DebugStream", "DebugStreamData"}},
        {makeAndDelete<DeadSocket>, {"Socket", "Socket Data"}},
        {[] { delete new String("fifteen letters"); }, {"String"}},
        {[] { delete new (L"file", 7) String("sixteen letters!"); }, {"String", "StringData"}},
        {[] { delete[] new String[3]; }, {"String"}},
        {makeAndDelete<MemoryProfiler>, {}},
        {makeAndDelete<DebugAllocator>, {}},
    };
    for (Case const& row : cases) {
        TagRecorder recorder;
        // Nothing uninstalls the recorder by hand. Destroying the installed allocator clears the
        // manager's pointer, which AScratchContainerMayOutliveTheAllocator checks.
        MemoryManager::setAllocator(&recorder);
        row.action();
        EXPECT_EQ(recorder.tags, row.tags);
        EXPECT_TRUE(recorder.isEmpty());
    }
}

TEST(MemoryManager, FlushesRegisteredObjectsNewestFirstAndThenTheAllocator)
{
    struct Named {
        void flush(int argument) { *log += name + std::to_string(argument) + ' '; }
        std::string name;
        std::string* log;
    };
    OneBlockAllocator allocator;
    Named objects[] = {{"a", &allocator.log}, {"b", &allocator.log}, {"c", &allocator.log}, {"d", &allocator.log}};
    // Agents register on construction and leave on destruction; the optional lets the loop end
    // each one at a moment of its choosing.
    std::optional<FlushableObjectAgent<Named>> agents[4];
    for (int index = 0; index < 4; ++index)
        agents[index].emplace(&objects[index]);
    MemoryManager::setAllocator(&allocator);

    // Index 1 takes b out of the middle, 3 then takes the newest, 0 the oldest and 2 the last one
    // left, so each position in the list gets unlinked once. The -1 is the argument '\xFF' as the
    // objects must receive it.
    std::pair<int, std::string> const removals[] = {{1, "d-1 c-1 a-1 "}, {3, "c-1 a-1 "}, {0, "c-1 "}, {2, ""}};
    for (auto const& [removed, expected] : removals) {
        agents[removed].reset();
        allocator.log.clear();
        EXPECT_EQ(MemoryManager::flush('\xFF'), 0);
        EXPECT_EQ(allocator.log, expected + "allocator");
    }
}

TEST(MemoryManager, AScratchContainerMayOutliveTheAllocator)
{
    auto allocator = std::make_unique<OneBlockAllocator>();
    MemoryManager::setAllocator(allocator.get());
    // Its destructor runs at the end of the test, after the allocator has been reset, and so has
    // to manage without one.
    Scratch<Array<int>> const scratch;

    MemoryManager::deallocate(nullptr);
    EXPECT_EQ(allocator->releases, 0);
    // This allocator was never installed, so its destruction must leave the installed one in
    // place.
    makeAndDelete<OneBlockAllocator>();
    EXPECT_EQ(MemoryManager::getAllocator(), allocator.get());
    allocator.reset();
    EXPECT_EQ(MemoryManager::getAllocator(), nullptr);
}

TEST(MemoryManager, ThePoolOfArraysMayOutliveTheAllocator)
{
    using Borrowed = ArrayPoolInstance<int, 99>;
    // Outlives the allocator built on it, and can therefore be asked afterwards whether everything
    // was returned.
    DebugAllocator system;
    {
        DefaultAllocator allocator(&system);
        MemoryManager::setAllocator(&allocator);
        Borrowed().insert(1);
    }
    EXPECT_TRUE(system.isEmpty());

    // The pool lay in the chunks that have just gone. A flush lets go of it in the same way as the program's exit.
    Borrowed::flush();
}

TEST(MemoryManagerDeathTest, AllocatingWithoutAnAllocatorNamesTheRemedy)
{
    EXPECT_DEATH_IF_SUPPORTED(MemoryManager::allocate(1), "MemoryManager::setAllocator");
    EXPECT_DEATH_IF_SUPPORTED(Array<int>(), "MemoryManager::setAllocator");
}

TEST(StorageDeathTest, AContainerOrBufferThatCannotGrowStopsTheProgram)
{
    test::MemoryCheck const memory;
    // Times a 4-byte int this is 0x100000004, which wraps to 4 in 32 bits. A size computed without
    // a check would ask for room for one int and succeed.
    constexpr unsigned int wrapsToOneInt = 0x40000001;
    unsigned char const byte = 0;
    GrowableMemoryBuffer buffer;
    // One byte is already stored, so the later write of UINT_MAX more would bring the size to
    // 2^32, which wraps to 0.
    buffer.write(&byte, 1);

    EXPECT_DEATH_IF_SUPPORTED(Array<int>().reserve(wrapsToOneInt), "cannot grow");
    EXPECT_DEATH_IF_SUPPORTED(Set<int>{wrapsToOneInt}, "cannot grow");
    EXPECT_DEATH_IF_SUPPORTED(Queue<int>().reserve(wrapsToOneInt), "cannot grow");
    EXPECT_DEATH_IF_SUPPORTED(buffer.write(&byte, UINT_MAX), "cannot grow");
    EXPECT_DEATH_IF_SUPPORTED(DeadSocket().send(&byte, UINT_MAX), "cannot grow");
    // With one-byte elements the size does not wrap, so the request itself is what fails, and the
    // message is a different one.
    EXPECT_DEATH_IF_SUPPORTED(Array<char>{UINT_MAX}, "out of memory");
}

TEST(DefaultAllocator, RandomUseKeepsContentsAndLeavesNothingBehind)
{
    using Contents = std::vector<unsigned char>;
    struct Block {
        unsigned char* bytes = nullptr;
        Contents contents;
    };
    WatchedHeap heap;
    {
        DebugAllocator system;
        {
            DefaultAllocator allocator(&system);
            // What the allocator takes for itself on construction. Once all blocks are freed and
            // flushed, the count has to come back to this.
            unsigned int const bookkeeping = system.getAllocationCount();
            test::Random random(1);
            std::vector<Block> blocks(600);
            for (int round = 0; round < 12000; ++round) {
                Block& block = blocks[random.below(600)];
                // The limit is a power of two from 4 to 1024, chosen first, so small sizes are
                // common while some exceed the 508 bytes that are still pooled.
                unsigned int const size = random.below(4u << random.below(9));
                bool const keep = random.chance(0.5f);
                if (keep) {
                    block.bytes = static_cast<unsigned char*>(allocator.reallocate(block.bytes, size));
                    // Reallocation has to preserve only the bytes that fit both sizes: from 100
                    // bytes to 40 the first 40 count, from 40 to 100 all 40.
                    block.contents.resize(std::min<std::size_t>(size, block.contents.size()));
                }
                // Serves both branches. After a reallocation it checks the moved bytes, and
                // otherwise it checks the old block just before its release, so damage done by a
                // neighbour in between shows up.
                ASSERT_TRUE(std::equal(block.contents.begin(), block.contents.end(), block.bytes));
                if (!keep) {
                    allocator.deallocate(block.bytes);
                    block.bytes = static_cast<unsigned char*>(allocator.allocate(size));
                }
                ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block.bytes) % 8, 0u);
                block.contents.resize(size);
                // The pattern starts at the round number, so blocks filled in different rounds
                // mostly differ and a mix-up is noticed.
                std::iota(block.contents.begin(), block.contents.end(), static_cast<unsigned char>(round));
                std::copy(block.contents.begin(), block.contents.end(), block.bytes);
                // Flushing while many blocks are in use tests that only empty chunks go; the
                // comparisons in later rounds would find a lost one.
                if (round % 500 == 0) {
                    ASSERT_TRUE(system.isClean());
                    allocator.flush();
                }
            }

            EXPECT_TRUE(system.isClean());
            for (Block const& block : blocks)
                allocator.deallocate(block.bytes);
            allocator.flush();
            EXPECT_EQ(system.getAllocationCount(), bookkeeping);

            // Destruction returns chunks in use as well: here one that is full and one that is not.
            for (int index = 0; index < 33; ++index)
                allocator.allocate(1);
        }
        EXPECT_TRUE(system.isEmpty());
    }
    EXPECT_EQ(heap.liveBlocks, 0);
}

TEST(DefaultAllocator, EachSizeClassFillsChunksOf32AndFlushReturnsTheEmptyOnes)
{
    DebugAllocator system;
    DefaultAllocator allocator(&system);
    unsigned int const bookkeeping = system.getAllocationCount();
    auto const countChunks = [&] { return system.getAllocationCount() - bookkeeping; };

    unsigned int smallest = 0;
    unsigned int chunksKept = 0;
    // Each number is the largest request of its class, and the class starts one above the previous
    // number: 0 alone, then 1 to 4, 5 to 12, and so on up to 253 to 508. Alternating both ends
    // shows that they share one chunk.
    for (unsigned int const largest : {0, 4, 12, 28, 60, 124, 252, 508}) {
        SCOPED_TRACE(largest);
        std::vector<void*> blocks;
        for (int index = 0; index < 32; ++index)
            blocks.push_back(allocator.allocate(index % 2 ? largest : smallest));
        EXPECT_EQ(countChunks(), chunksKept + 1);

        // The second release is a host's mistake, which must not put the slot on offer twice.
        allocator.deallocate(blocks[7]);
        allocator.deallocate(blocks[7]);
        EXPECT_EQ(allocator.allocate(largest), blocks[7]);
        // The 33rd live block, which needs a second chunk. If the double release had offered the
        // slot twice, this would fit in the first and the count below would be one short. It is
        // never freed here, so its chunk survives the flush and chunksKept grows by one for each
        // class.
        allocator.allocate(largest);
        for (void* const block : blocks)
            allocator.deallocate(block);
        EXPECT_EQ(countChunks(), chunksKept + 2);

        allocator.flush();
        EXPECT_EQ(countChunks(), ++chunksKept);
        smallest = largest + 1;
    }
}

TEST(DefaultAllocator, TheHostSeesALargeBlockTaggedInsideItsOwnersTag)
{
    WatchedHeap heap;
    DebugAllocator system;
    DefaultAllocator allocator(&system);
    MemoryManager::setAllocator(&allocator);

    // The first request of its class makes the allocator fetch a chunk, so the host sees a request
    // under the container's tag alone. One byte more, at 509, goes past the pools.
    Set<char> const pooled(508);
    EXPECT_EQ(heap.lastTags, "SetData");
    Set<char> const large(509);
    EXPECT_EQ(heap.lastTags, "SetData/DefaultAllocatorLargeBlock");
    EXPECT_EQ(getOpenTags(), "");
}

TEST(Allocators, ARequestThatCannotBeMetGivesNullAndKeepsTheOldBlock)
{
    WatchedHeap heap;
    DebugAllocator debug;
    DefaultAllocator pooled(&debug);
    for (Allocator* const allocator : std::initializer_list<Allocator*>{&debug, &pooled}) {
        auto* const block = static_cast<char*>(allocator->allocate(1));
        *block = 'x';
        // The first three are so large that added bookkeeping wraps: UINT_MAX - 63 plus 64 guard
        // bytes is 0. The last two are ordinary, one pooled and one large, and fail only because
        // the heap is exhausted.
        for (unsigned int const size : {UINT_MAX, UINT_MAX - 3, UINT_MAX - 63, 100u, 1000u}) {
            heap.exhausted = size <= 1000;
            EXPECT_EQ(allocator->allocate(size), nullptr) << size;
            EXPECT_EQ(allocator->reallocate(block, size), nullptr) << size;
        }
        // The heap must work again before the next allocator in the list asks for its own block.
        heap.exhausted = false;
        EXPECT_EQ(*block, 'x');
        allocator->deallocate(block);
    }
}

TEST(DebugAllocator, NoticesAWriteToAnyGuardByte)
{
    DebugAllocator allocator;
    auto* const block = static_cast<unsigned char*>(allocator.allocate(10));
    // The list runs newest first, so this empty block stands ahead of the one being damaged, and
    // isClean has to look past the first entry.
    void* const newer = allocator.allocate(0);
    for (int offset = -32; offset < 10 + 32; ++offset) {
        ASSERT_EQ(block[offset], 0xAC);
        block[offset] = 0;
        EXPECT_EQ(allocator.isClean(), offset >= 0 && offset < 10) << offset;
        // Undoes the damage, so that the next offset is judged alone and the block is intact when
        // it is freed.
        block[offset] = 0xAC;
    }
    allocator.deallocate(block);
    allocator.deallocate(newer);
}

TEST(DebugAllocator, ListsLiveBlocksNewestFirstAndWipesFreedOnes)
{
    WatchedHeap heap;
    DebugAllocator allocator;
    void* const oldest = allocator.allocate(1);
    void* const middle = allocator.allocate(2);
    void* const newest = allocator.allocate(3);
    // The moved block keeps the place of the old one: the checks below find it behind newest,
    // although it was made last.
    void* const moved = allocator.reallocate(oldest, 40);

    std::vector<unsigned char> freed;
    heap.onFree = [&](unsigned char* block) {
        // The host's block begins 32 guard bytes before the pointer handed out. It spans 2 bytes
        // of data and 64 of guards, and all 66 have to be wiped.
        if (block + 32 == middle)
            freed.assign(block, block + 2 + 64);
    };
    allocator.deallocate(middle);
    heap.onFree = nullptr;
    EXPECT_EQ(freed, std::vector<unsigned char>(2 + 64, 0xDC));

    DebugAllocation const* const first = allocator.getFirstAllocation();
    ASSERT_EQ(allocator.getAllocationCount(), 2u);
    EXPECT_EQ(first->getPointer(), newest);
    EXPECT_EQ(first->getNext()->getPointer(), moved);
    EXPECT_EQ(first->getNext()->getSize(), 40u);
    EXPECT_EQ(first->getNext()->getPrevious(), first);
    allocator.deallocate(newest);
    allocator.deallocate(moved);
    EXPECT_EQ(allocator.getFirstAllocation(), nullptr);
}

TEST(MemoryProfiler, KeepsTotalsForEachTypeAndMarksThoseThatChange)
{
    char memory[4] = {};
    MemoryProfiler profiler;
    profiler.allocate(&memory[0], 10, "a.cpp", 1, "Realloc data");
    profiler.allocate(&memory[1], 5, "b.cpp", 2, "a\xFFz");
    profiler.reallocate(nullptr, &memory[2], 20);
    EXPECT_EQ(profiler.getAllocationCount(), 3u);
    EXPECT_EQ(profiler.getFirstAllocation()->getLine(), 84);

    // The character \xFF has to count as -1, not 255, whether or not char is signed: 97 - 378 +
    // 755 * 122 = 91829.
    ProfilingAllocationType const* const other = profiler.findAllocationType('a' - 378 + 755 * 'z');
    ASSERT_EQ(other, profiler.getFirstAllocationType());
    ProfilingAllocationType const& data = *other->getNext();
    EXPECT_STREQ(data.getString(), "Realloc data");
    auto const getTotals = [&] { return std::pair<int, int>(data.getCount(), data.getBytes()); };
    EXPECT_EQ(getTotals(), std::pair(2, 30));

    profiler.clearDirty();
    EXPECT_FALSE(profiler.isDirty() || data.isDirty() || other->isDirty());
    // The count stays at 2 while the bytes go from 30 to 30 - 10 + 4 = 24.
    profiler.reallocate(&memory[0], &memory[3], 4);
    EXPECT_EQ(getTotals(), std::pair(2, 24));
    EXPECT_TRUE(profiler.isDirty() && data.isDirty() && !other->isDirty());

    for (int const index : {1, 3, 2})
        profiler.deallocate(&memory[index]);
    EXPECT_TRUE(profiler.isEmpty());
    // A type outlives its last allocation, with both totals back at zero, so the reference taken
    // earlier still holds.
    EXPECT_EQ(profiler.findAllocationType(data.getType()), &data);
    EXPECT_EQ(getTotals(), std::pair(0, 0));
}

/// Reading through it, or just before it, would crash.
void* const wildPointer = reinterpret_cast<void*>(0x100);

#ifdef NDEBUG
// With assertions compiled out, an unknown pointer must be ignored. The allocator is tried both
// empty and with one live block, since the second case has an entry to compare against.
TEST(UnknownPointer, ChangesNothing)
{
    DebugAllocator allocator;
    allocator.deallocate(wildPointer);
    void* const block = allocator.allocate(1);
    allocator.deallocate(wildPointer);
    EXPECT_EQ(allocator.reallocate(wildPointer, 1), nullptr);
    EXPECT_EQ(allocator.getAllocationCount(), 1u);

    MemoryProfiler profiler;
    profiler.allocate(block, 1, "", 0, "type");
    profiler.clearDirty();
    profiler.deallocate(wildPointer);
    profiler.reallocate(wildPointer, block, 2);
    EXPECT_FALSE(profiler.isDirty());
    EXPECT_EQ(profiler.getAllocationCount(), 1u);

    profiler.deallocate(block);
    allocator.deallocate(block);
}
#else
TEST(UnknownPointerDeathTest, IsNamedByAnAssertion)
{
    EXPECT_DEATH_IF_SUPPORTED(DebugAllocator().deallocate(wildPointer), "is a live block");
    EXPECT_DEATH_IF_SUPPORTED(DebugAllocator().reallocate(wildPointer, 1), "is a live block");
    EXPECT_DEATH_IF_SUPPORTED(MemoryProfiler().deallocate(wildPointer), "has been reported");
    EXPECT_DEATH_IF_SUPPORTED(MemoryProfiler().reallocate(wildPointer, wildPointer, 1), "has been reported");
}
#endif

// Every other test trusts the check, so it has to be seen to fail.
TEST(MemoryCheckDeathTest, CatchesLeaksAndOverruns)
{
    // Unused where the platform has no death tests, hence the attribute.
    [[maybe_unused]] auto const misuse = [](bool overrun) {
        {
            // The inner block ends the check's life before HasFailure is asked, because the check
            // reports when it is destroyed.
            test::MemoryCheck const memory;
            auto* const block = static_cast<char*>(MemoryManager::allocate(5));
            if (overrun) {
                block[5] = 0;
                MemoryManager::deallocate(block);
            }
        }
        // A reported failure alone would let the child process carry on, so it is turned into the
        // death that the test expects.
        if (testing::Test::HasFailure())
            std::abort();
    };
    EXPECT_DEATH_IF_SUPPORTED(misuse(false), "");
    EXPECT_DEATH_IF_SUPPORTED(misuse(true), "");
}

} // namespace
