/// The records of the sweep and prune, and what its units share.
///
/// Each axis keeps the ends of all boxes in one sorted list. Two boxes overlap on an axis when each one's lower
/// endpoint stands before the other's upper one, so an overlap begins only when two endpoints change places. A pair
/// lasts while its boxes touch, and ends when two endpoints change places the other way, or part from the same value.
#pragma once

#include "tk_array.h"
#include "tk_indexset.h"
#include "tk_list.h"
#include "tk_sap.h"

#include <cfloat>
#include <cstdint>
#include <type_traits>

namespace tvk {

constexpr int axisCount = 3;

/// Objects without bounds wait here, at the head of each list. No other endpoint is ever this low.
constexpr float waitingCoordinate = -FLT_MAX;

struct SweepBox {
    float lower[axisCount] = {waitingCoordinate, waitingCoordinate, waitingCoordinate};
    float upper[axisCount] = {waitingCoordinate, waitingCoordinate, waitingCoordinate};
};

/// Where an endpoint sits in its axis's array: the lower end of object i is 2i, its upper end 2i + 1. The ends of the
/// objects that move together, such as the links of a chain, are thus neighbours in memory as well as in the lists.
using EndpointId = int;
constexpr EndpointId noEndpoint = -1;

constexpr EndpointId tk_sap_lower_id(int object)
{
    return 2 * object;
}

constexpr EndpointId tk_sap_upper_id(int object)
{
    return 2 * object + 1;
}

/// A link from one endpoint to its neighbour in the list: the neighbour's offset in bytes from the start of the axis's
/// array. A walk is a chain of loads, each of which needs the one before; an offset goes straight into the address of
/// the next load, where an id would first have to be scaled by the size of an endpoint, on every step of the chain.
using EndpointLink = std::uint32_t;
constexpr EndpointLink noLink = ~EndpointLink{0};

/// 24 bytes on every platform. A walk reads nothing but the endpoints it passes, so their links are 32-bit offsets into
/// the axis's array rather than pointers, and the fields it compares come first.
struct SweepEndpoint {
    float value = waitingCoordinate;          ///< Its key in the list.
    float target = waitingCoordinate;         ///< What `value` will be when the update is done.
    float oppositeTarget = waitingCoordinate; ///< The target of the box's other end.
    int object : 31;
    unsigned int isLower : 1;
    EndpointLink next = noLink;
    EndpointLink previous = noLink;
};

/// The offsets fit in 32 bits, since no block of the sweep reaches 4 GiB (`tk_alloc`). The object list meets that bound
/// first: in a 64-bit build a context holds at most 33,554,432 objects (2^25 records of 64 bytes; the next doubling
/// would take 4 GiB), and one update reports at most 67,108,864 pairs that begin and as many that end (32 bytes each).
inline EndpointLink tk_sap_link_to(EndpointId id)
{
    return static_cast<EndpointLink>(static_cast<std::uint32_t>(id) * sizeof(SweepEndpoint));
}

inline EndpointLink tk_sap_link_to(SweepEndpoint const* endpoints, SweepEndpoint const* endpoint)
{
    return static_cast<EndpointLink>(reinterpret_cast<unsigned char const*>(endpoint) -
                                     reinterpret_cast<unsigned char const*>(endpoints));
}

/// The endpoint that `link` names; it must not be `noLink`.
template <class Endpoint>
Endpoint& tk_sap_follow(Endpoint* endpoints, EndpointLink link)
{
    using Byte = std::conditional_t<std::is_const_v<Endpoint>, unsigned char const, unsigned char>;
    return *reinterpret_cast<Endpoint*>(reinterpret_cast<Byte*>(endpoints) + link);
}

struct SweepObject {
    int skipWord = 0; ///< Belongs to the record list.
    bool isDirty = false;
    bool isRemoved = false;
    std::uintptr_t user = 0;
    std::uintptr_t group = 0;
    SweepBox box; ///< The targets of its endpoints.
    SortedIndexSet overlaps;
};

struct BroadPhaseContext {
    RecordList objects;
    /// One per axis, indexed by endpoint id, with room for the ends of every record of the object list.
    RecordArray endpoints[axisCount];
    EndpointLink heads[axisCount] = {noLink, noLink, noLink};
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

/// Good until an object is added.
inline SweepEndpoint* tk_sap_endpoints(BroadPhaseContext const* context, int axis)
{
    return static_cast<SweepEndpoint*>(context->endpoints[axis].data);
}

/// Compares the very numbers that the lists are sorted by, so that it cannot disagree with their order. Boxes that only
/// touch do not overlap.
inline bool tk_sap_boxes_overlap(SweepBox const& a, SweepBox const& b)
{
    bool overlap = true;
    for (int axis = 0; axis < axisCount; ++axis)
        overlap &= (a.lower[axis] < b.upper[axis]) & (b.lower[axis] < a.upper[axis]);
    return overlap;
}

/// Whether the boxes touch or overlap. A pair lasts until its boxes stand apart.
inline bool tk_sap_boxes_meet(SweepBox const& a, SweepBox const& b)
{
    bool meet = true;
    for (int axis = 0; axis < axisCount; ++axis)
        meet &= (a.lower[axis] <= b.upper[axis]) & (b.lower[axis] <= a.upper[axis]);
    return meet;
}

/// The order of the lists. At equal values upper endpoints come first, since boxes that only touch begin no pair: a
/// lower endpoint passes an upper one only into an overlap.
inline bool tk_sap_precedes(SweepEndpoint const& a, SweepEndpoint const& b)
{
    return a.value < b.value || (a.value == b.value && a.isLower < b.isLower);
}

inline void tk_sap_unlink(SweepEndpoint* endpoints, EndpointLink* head, EndpointId id)
{
    SweepEndpoint const& endpoint = endpoints[id];
    (endpoint.previous != noLink ? tk_sap_follow(endpoints, endpoint.previous).next : *head) = endpoint.next;
    if (endpoint.next != noLink)
        tk_sap_follow(endpoints, endpoint.next).previous = endpoint.previous;
}

/// Links the endpoint in after `previous`, or at the head when that is `noLink`.
inline void tk_sap_link(SweepEndpoint* endpoints, EndpointLink* head, EndpointId id, EndpointLink previous)
{
    EndpointLink const self = tk_sap_link_to(id);
    EndpointLink& link = previous != noLink ? tk_sap_follow(endpoints, previous).next : *head;
    endpoints[id].previous = previous;
    endpoints[id].next = link;
    if (link != noLink)
        tk_sap_follow(endpoints, link).previous = self;
    link = self;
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
