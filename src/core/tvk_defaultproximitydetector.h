#pragma once

#include "core/tvk_proximitydetector.h"
#include "foundation/tvk_array.h"

namespace tvk {

struct BroadPhaseContext;
struct BroadPhasePair;

/// The library's broad phase: a three-axis sweep and prune, whose cost follows how far the elements move.
///
/// Bounds that only touch do not overlap. An element whose bounds hold a NaN, or whose centre is not finite, is judged
/// by the last sound bounds it had. Several detectors may coexist, but only one thread may use any of them at a time.
class TVK_API DefaultProximityDetector : public ProximityDetector {
    TVK_ALLOCATED(DefaultProximityDetector)

public:
    DefaultProximityDetector();
    ~DefaultProximityDetector() override;

    void onElementInserted(Element* element) override;
    void onElementRemoved(Element* element) override;
    /// Creates the interactions of all pairs that have met, then destroys those of all pairs that have parted.
    void update(Array<Element*> const* elements) override;
    void synchronize(Array<Element*> const* elements) override;
    /// What the last update found. A fresh test could differ, since the rounding mode changes outside the step.
    bool areOverlapping(Element* element1, Element* element2) const override;

private:
    /// The elements may have been deleted by the time the pair's turn comes; the ids tell.
    struct Pair {
        Element* element1 = nullptr;
        Element* element2 = nullptr;
        int id1 = 0;
        int id2 = 0;
        bool overlaps = false;
    };

    void queuePairs(BroadPhasePair const* list, bool overlap);
    void handlePairsFrom(unsigned int first);
    bool isStillTrue(Pair const& pair) const;

    BroadPhaseContext* context = nullptr;
    /// A stack: a hook that runs a query puts that query's pairs on top of those being handled.
    Array<Pair> pairs;
};

} // namespace tvk
