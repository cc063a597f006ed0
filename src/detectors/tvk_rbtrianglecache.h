#pragma once

#include "detectors/tvk_keyedslottable.h"
#include "detectors/tvk_rbcachedtriangle.h"
#include "foundation/tvk_queue.h"

namespace tvk {

/// The triangles of one shape that its triangle managers hold: one counted entry for each triangle index.
class TVK_API RBTriangleCache {
    TVK_ALLOCATED(RBTriangleCache)

public:
    /// Adds a reference to the entry of the triangle's index and returns its slot, which stays while a reference does.
    /// An entry that is there already takes the triangle as given, since its shape may have been reloaded.
    int insertTriangle(RBTriangle const& triangle);
    /// Drops a reference. The entry stays until `optimize` evicts it.
    void removeTriangle(int slot);

    /// The pointer is good until the next `insertTriangle`.
    RBCachedTriangle const* getCachedTriangle(int slot) const { return &entries[slot].triangle; }

    /// Evicts the entries released longest ago, while the cache is large and mostly released.
    void optimize();

protected:
    /// Computes the triangle's vertex and edge keys.
    void registerTriangle(RBCachedTriangle& cached);

private:
    struct Entry {
        RBCachedTriangle triangle;
        /// An entry waits in the queue at most once, which bounds the queue however rarely anything is evicted.
        bool isQueued = false;
    };

    /// Slots whose last reference has gone; they may have been referenced again since.
    Queue<int> releasedSlots;
    KeyedSlotTable<Entry> entries;
};

} // namespace tvk
