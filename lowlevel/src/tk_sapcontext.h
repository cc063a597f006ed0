/// The records of the sweep and prune, and what its units share.
///
/// Each axis keeps the ends of all boxes in one sorted list. Two boxes overlap on an axis when each one's lower
/// endpoint stands before the other's upper one, so an overlap begins or ends only when two endpoints change places.
#pragma once

#include "tk_array.h"
#include "tk_indexset.h"
#include "tk_list.h"
#include "tk_pool.h"
#include "tk_sap.h"

#include <cfloat>

namespace tvk {

constexpr int axisCount = 3;

/// Objects without bounds wait here, at the head of each list. No other endpoint is ever this low.
constexpr float waitingCoordinate = -FLT_MAX;

struct SweepBox {
    float lower[axisCount] = {waitingCoordinate, waitingCoordinate, waitingCoordinate};
    float upper[axisCount] = {waitingCoordinate, waitingCoordinate, waitingCoordinate};
};

struct SweepEndpoint {
    float value = waitingCoordinate;          ///< Its key in the list.
    float target = waitingCoordinate;         ///< What `value` will be when the update is done.
    float oppositeTarget = waitingCoordinate; ///< The target of the box's other end.
    int object : 31;
    unsigned int isLower : 1;
    SweepEndpoint* next = nullptr;
    SweepEndpoint* previous = nullptr;
};

struct SweepObject {
    int skipWord = 0; ///< Belongs to the record list.
    bool isDirty = false;
    bool isRemoved = false;
    std::uintptr_t user = 0;
    std::uintptr_t group = 0;
    SweepBox box; ///< The targets of its endpoints.
    SweepEndpoint* lower[axisCount] = {};
    SweepEndpoint* upper[axisCount] = {};
    SortedIndexSet overlaps;
};

struct BroadPhaseContext {
    RecordList objects;
    BlockPool endpointPools[axisCount];
    SweepEndpoint* heads[axisCount] = {};
    RecordArray dirtyObjects;
    RecordArray pendingRemovals;
    RecordArray addedPairs;
    RecordArray removedPairs;
    RecordArray queriedPairs;
};

inline SweepObject& tk_sap_object(BroadPhaseContext const* context, int index)
{
    return tk_list_records<SweepObject>(&context->objects)[index];
}

/// Compares the very numbers that the lists are sorted by, so that it cannot disagree with their order.
inline bool tk_sap_boxes_overlap(SweepBox const& a, SweepBox const& b)
{
    bool overlap = true;
    for (int axis = 0; axis < axisCount; ++axis)
        overlap &= (a.lower[axis] < b.upper[axis]) & (b.lower[axis] < a.upper[axis]);
    return overlap;
}

/// The order of the lists. At equal values upper endpoints come first, since boxes that touch do not overlap.
inline bool tk_sap_precedes(SweepEndpoint const& a, SweepEndpoint const& b)
{
    return a.value < b.value || (a.value == b.value && a.isLower < b.isLower);
}

inline void tk_sap_unlink(SweepEndpoint** head, SweepEndpoint* endpoint)
{
    (endpoint->previous ? endpoint->previous->next : *head) = endpoint->next;
    if (endpoint->next)
        endpoint->next->previous = endpoint->previous;
}

/// Links the endpoint in after `previous`, or at the head when that is null.
inline void tk_sap_link(SweepEndpoint** head, SweepEndpoint* endpoint, SweepEndpoint* previous)
{
    SweepEndpoint*& link = previous ? previous->next : *head;
    endpoint->previous = previous;
    endpoint->next = link;
    if (link)
        link->previous = endpoint;
    link = endpoint;
}

/// Records and reports an overlap, unless it is known already.
void tk_sap_add_pair(BroadPhaseContext* context, int first, int second);
/// Forgets an overlap and reports its end, if it is known.
void tk_sap_remove_pair(BroadPhaseContext* context, int first, int second);

/// Walks the objects' endpoints to their targets, neighbour by neighbour: the fastest way for the small moves of an
/// ordinary step. Gives up and returns false once a merge would have been cheaper; the lists are then still sorted and
/// what was reported is true.
bool tk_sap_walk(BroadPhaseContext* context, RecordRange<int> objects);

/// Takes the objects' endpoints out of the lists, sorts them and merges them back in at their targets: the cost does
/// not depend on how far they go. The objects must be all those that are still dirty.
void tk_sap_merge(BroadPhaseContext* context, RecordRange<int> objects);

} // namespace tvk
