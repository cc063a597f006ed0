#include "foundation/tvk_defaultallocator.h"

#include "foundation/tvk_list.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <kwcommon.h>
#include <new>

namespace tvk {

namespace {

constexpr unsigned int blockAlignment = 8;
constexpr unsigned int slotsPerChunk = 32;

/// The largest request of a size class: 0, 4, 12, 28, 60, 124, 252, 508.
constexpr unsigned int largestRequest(int sizeClass)
{
    return (4u << sizeClass) - 4;
}

constexpr unsigned int largestPooledRequest = 508;

constexpr unsigned int aligned(unsigned int size)
{
    return (size + blockAlignment - 1) / blockAlignment * blockAlignment;
}

int getSizeClass(unsigned int size)
{
    int sizeClass = 0;
    while (size > largestRequest(sizeClass))
        ++sizeClass;
    return sizeClass;
}

struct Chunk;

/// Lies right before the bytes of every block, pooled or large.
struct alignas(blockAlignment) BlockHeader {
    /// The chunk of a slot in use, null otherwise.
    Chunk* owner = nullptr;
    /// The size asked for; 0 in a free slot.
    unsigned int size = 0;
};

BlockHeader* getHeader(void* pointer)
{
    return static_cast<BlockHeader*>(pointer) - 1;
}

/// Lies before its slots, in one block of the system allocator.
struct alignas(blockAlignment) Chunk {
    Chunk* getNext() const { return next; }
    void setNext(Chunk* chunk) { next = chunk; }
    Chunk* getPrevious() const { return previous; }
    void setPrevious(Chunk* chunk) { previous = chunk; }

    unsigned char* getSlots() { return reinterpret_cast<unsigned char*>(this + 1); }

    Chunk* next = nullptr;
    Chunk* previous = nullptr;
    /// The indices of the free slots, as a stack: the slot freed last is the first to be reused.
    unsigned char freeSlots[slotsPerChunk] = {};
    unsigned int freeCount = 0;
};

} // namespace

/// The chunks of one size class. The full ones are kept apart, so that finding a free slot needs no search.
class DefaultAllocator::SizeClassPool {
public:
    SizeClassPool(Allocator* system, int sizeClass)
        : system(system), slotSize(sizeof(BlockHeader) + aligned(largestRequest(sizeClass)))
    {}

    SizeClassPool(SizeClassPool const&) = delete;
    SizeClassPool& operator=(SizeClassPool const&) = delete;

    ~SizeClassPool()
    {
        for (List<Chunk>* const chunks : {&chunksWithRoom, &fullChunks}) {
            while (!chunks->isEmpty())
                system->deallocate(chunks->remove(chunks->getHead()));
        }
    }

    BlockHeader* take(unsigned int size)
    {
        if (chunksWithRoom.isEmpty() && !addChunk())
            return nullptr;
        Chunk* const chunk = chunksWithRoom.getTail();
        std::size_t const slot = chunk->freeSlots[--chunk->freeCount];
        if (chunk->freeCount == 0)
            fullChunks.insert(chunksWithRoom.remove(chunk));
        return new (chunk->getSlots() + slot * slotSize) BlockHeader{chunk, size};
    }

    void giveBack(BlockHeader* header)
    {
        Chunk* const chunk = header->owner;
        if (chunk->freeCount == 0)
            chunksWithRoom.insert(fullChunks.remove(chunk));
        auto const offset = static_cast<unsigned int>(reinterpret_cast<unsigned char*>(header) - chunk->getSlots());
        chunk->freeSlots[chunk->freeCount++] = static_cast<unsigned char>(offset / slotSize);
        *header = BlockHeader();
    }

    void flush()
    {
        for (List<Chunk>::Iterator chunks(chunksWithRoom); chunks.hasNext();) {
            Chunk* const chunk = chunks.next();
            if (chunk->freeCount == slotsPerChunk)
                system->deallocate(chunksWithRoom.remove(chunk));
        }
    }

private:
    bool addChunk()
    {
        void* const block = system->allocate(sizeof(Chunk) + slotsPerChunk * slotSize);
        if (!block)
            return false;
        Chunk* const chunk = chunksWithRoom.insert(new (block) Chunk);
        for (unsigned char slot = 0; slot < slotsPerChunk; ++slot)
            chunk->freeSlots[chunk->freeCount++] = slot;
        return true;
    }

    Allocator* system = nullptr;
    unsigned int slotSize = 0;
    List<Chunk> chunksWithRoom;
    List<Chunk> fullChunks;
};

DefaultAllocator::DefaultAllocator(Allocator* system) : system(system)
{
    static_assert(largestRequest(sizeClassCount - 1) == largestPooledRequest);
    for (int sizeClass = 0; sizeClass < sizeClassCount; ++sizeClass) {
        if (void* const block = system->allocate(sizeof(SizeClassPool)))
            pools[sizeClass] = new (block) SizeClassPool(system, sizeClass);
    }
}

DefaultAllocator::~DefaultAllocator()
{
    for (SizeClassPool* const pool : pools) {
        if (pool) {
            pool->~SizeClassPool();
            system->deallocate(pool);
        }
    }
}

void* DefaultAllocator::allocate(unsigned int size)
{
    BlockHeader* header = nullptr;
    if (size <= largestPooledRequest) {
        if (SizeClassPool* const pool = pools[getSizeClass(size)])
            header = pool->take(size);
    } else if (size <= UINT_MAX - sizeof(BlockHeader)) {
        kwMallocScopedMemoryTag const tag(L"DefaultAllocatorLargeBlock", false);
        if (void* const block = system->allocate(size + sizeof(BlockHeader)))
            header = new (block) BlockHeader{nullptr, size};
    }
    return header ? header + 1 : nullptr;
}

void* DefaultAllocator::reallocate(void* pointer, unsigned int size)
{
    if (!pointer)
        return allocate(size);
    if (size == 0) {
        deallocate(pointer);
        return allocate(0);
    }

    void* const moved = allocate(size);
    if (moved) {
        std::memcpy(moved, pointer, std::min(size, getHeader(pointer)->size));
        deallocate(pointer);
    }
    return moved;
}

void DefaultAllocator::deallocate(void* pointer)
{
    if (!pointer)
        return;
    BlockHeader* const header = getHeader(pointer);
    if (header->size > largestPooledRequest)
        system->deallocate(header);
    else if (header->owner)
        pools[getSizeClass(header->size)]->giveBack(header);
}

void DefaultAllocator::flush()
{
    for (SizeClassPool* const pool : pools) {
        if (pool)
            pool->flush();
    }
}

} // namespace tvk
