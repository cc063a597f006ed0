/*
 * Shares triangles by index through counted slots and gives each one keys by which neighbours can
 * recognise common vertices and edges. A slot whose count falls to zero is queued, and keeps its
 * entry until `optimize` reaches it.
 */
#include "detectors/tvk_rbtrianglecache.h"

#include <cstring>

namespace tvk {

namespace {

/// A cache of this many entries is not worth trimming.
constexpr unsigned int smallCache = 32;

unsigned int bitsOf(float value)
{
    unsigned int bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The differing weights keep apart vertices whose coordinates are merely swapped; the sum may
// wrap.
unsigned int keyOf(Point const& vertex)
{
    return bitsOf(vertex.getX()) + 2 * bitsOf(vertex.getY()) + 3 * bitsOf(vertex.getZ());
}

} // namespace

int RBTriangleCache::insertTriangle(RBTriangle const& triangle)
{
    int const slot = entries.findOrInsert(triangle.getIndex());
    RBCachedTriangle& cached = entries[slot].triangle;
    cached.triangle = triangle;
    registerTriangle(cached);
    cached.addRef();
    return slot;
}

void RBTriangleCache::removeTriangle(int slot)
{
    Entry& entry = entries[slot];
    TVK_ASSERT(entry.triangle.getRefCount() > 0);
    entry.triangle.release();
    if (entry.triangle.getRefCount() == 0 && !entry.isQueued) {
        entry.isQueued = true;
        releasedSlots.enqueue(slot);
    }
}

void RBTriangleCache::optimize()
{
    // Each eviction lowers both counts: with 40 entries and 21 queued, all unreferenced, two go,
    // and it stops at 38 and 19.
    while (entries.getCardinality() > smallCache && 2 * releasedSlots.getCardinality() > entries.getCardinality()) {
        int const slot = releasedSlots.dequeue();
        entries[slot].isQueued = false;
        if (entries[slot].triangle.getRefCount() == 0)
            entries.removeSlot(slot);
    }
}

void RBTriangleCache::registerTriangle(RBCachedTriangle& cached)
{
    unsigned int* const vertexKeys = cached.vertexKeys;
    for (unsigned int number = 0; number < 3; ++number)
        vertexKeys[number] = keyOf(cached.triangle.getTriangle().getVertex(number));
    // A sum ignores direction, so triangles that run along a shared edge in opposite ways get the
    // same key.
    cached.edgeKeys[0] = vertexKeys[0] + vertexKeys[1];
    cached.edgeKeys[1] = vertexKeys[0] + vertexKeys[2];
    cached.edgeKeys[2] = vertexKeys[1] + vertexKeys[2];
}

} // namespace tvk
