#include "tk_sap.h"

#include "foundation/tvk_assert.h"
#include "tk_memory.h"
#include "tk_sapcontext.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>

namespace tvk {

namespace {

/// A new object has to walk past half of every list. From this many on, it is cheaper to merge them in together.
constexpr int fewestArrivalsToMerge = 8;

BroadPhaseContext* current = nullptr;

SweepObject& objectAt(int index)
{
    TVK_ASSERT(tk_list_contains(&current->objects, index));
    return tk_sap_object(current, index);
}

bool isRemoved(int index)
{
    return objectAt(index).isRemoved;
}

bool isWaiting(int index)
{
    return tk_sap_endpoints(current, 0)[tk_sap_lower_id(index)].value == waitingCoordinate;
}

float justAbove(float value)
{
    return std::nextafter(value, INFINITY);
}

/// The float next to `value` upwards or downwards, as `std::nextafter` gives it, stepped in its bits: every moving box
/// takes this in every step, and read as bits a denormal is not taken for zero. `value` is not NaN, and not an infinity
/// stepped further out.
float stepped(float value, bool upwards)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    constexpr std::uint32_t sign = 0x80000000u;
    if ((bits & ~sign) == 0)
        return upwards ? FLT_TRUE_MIN : -FLT_TRUE_MIN;
    bool const negative = (bits & sign) != 0;
    // Away from zero the magnitude grows by one step, towards it it shrinks by one.
    bits = negative != upwards ? bits + 1 : bits - 1;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The ends of a box are rounded outwards, whatever the rounding mode: a box that the sweep saw smaller than it is
// would miss a neighbour that it overlaps, as a thin one far from the origin does by a whole float step. In a double,
// the centre plus or minus the reach stays on its side of the centre unless the reach is below the double's step there.
float roundedDown(double value)
{
    float const rounded = static_cast<float>(value);
    return rounded > value ? stepped(rounded, false) : rounded;
}

float roundedUp(double value)
{
    float const rounded = static_cast<float>(value);
    return rounded < value ? stepped(rounded, true) : rounded;
}

void appendPair(BroadPhaseContext const* context, RecordArray* pairs, int first, int second)
{
    tk_array_push(pairs, BroadPhasePair{first, second, tk_sap_object(context, first).user,
                                        tk_sap_object(context, second).user, nullptr});
}

void linkPairs(RecordArray* pairs)
{
    BroadPhasePair* const records = tk_array_records<BroadPhasePair>(pairs).first;
    for (int index = 1; index < pairs->count; ++index)
        records[index - 1].next = &records[index];
}

BroadPhasePair const* firstPair(RecordArray const* pairs)
{
    return pairs->count > 0 ? tk_array_records<BroadPhasePair>(pairs).first : nullptr;
}

/// Gives every record of the object list room for its ends.
void reserveEndpoints()
{
    int const capacity = 2 * current->objects.capacity;
    TVK_ASSERT(static_cast<std::uint64_t>(capacity) * sizeof(SweepEndpoint) <= noLink);
    for (RecordArray& endpoints : current->endpoints) {
        if (endpoints.capacity < capacity)
            tk_array_grow(&endpoints, capacity);
    }
}

void createWaitingEndpoint(int axis, EndpointId id, EndpointLink previous)
{
    SweepEndpoint* const endpoints = tk_sap_endpoints(current, axis);
    endpoints[id] = SweepEndpoint();
    endpoints[id].object = id / 2;
    endpoints[id].isLower = id == tk_sap_lower_id(id / 2);
    tk_sap_link(endpoints, &current->heads[axis], id, previous);
}

void destroyObject(int index)
{
    for (int axis = 0; axis < axisCount; ++axis) {
        for (EndpointId id : {tk_sap_lower_id(index), tk_sap_upper_id(index)})
            tk_sap_unlink(tk_sap_endpoints(current, axis), &current->heads[axis], id);
    }
    tk_indexset_free(&objectAt(index).overlaps);
    tk_list_remove(&current->objects, index);
}

/// Strikes `index` and every removed object above it from a set, so that a floor loses all that stood on it in one
/// pass.
void strikeRemovedFrom(SortedIndexSet* overlaps, int index)
{
    int const position = tk_indexset_find(overlaps, index);
    if (position < 0)
        return;
    int const* const end = std::remove_if(overlaps->begin() + position, overlaps->end(), isRemoved);
    overlaps->count = static_cast<int>(end - overlaps->begin());
}

void applyRemovals()
{
    RecordRange<int> const removals = tk_array_records<int>(&current->pendingRemovals);
    std::sort(removals.first, removals.last);
    for (int index : removals) {
        for (int other : objectAt(index).overlaps) {
            if (!isRemoved(other))
                strikeRemovedFrom(&objectAt(other).overlaps, index);
        }
    }
    std::for_each(std::reverse_iterator(removals.last), std::reverse_iterator(removals.first), destroyObject);
    tk_array_clear(&current->pendingRemovals);
}

/// The dirty objects that have not been removed since, in ascending order.
RecordRange<int> sortDirtyObjects()
{
    RecordRange<int> dirty = tk_array_records<int>(&current->dirtyObjects);
    dirty.last = std::remove_if(dirty.first, dirty.last, isRemoved);
    std::sort(dirty.first, dirty.last);
    return dirty;
}

void setTargets(int index)
{
    SweepBox const& box = objectAt(index).box;
    for (int axis = 0; axis < axisCount; ++axis) {
        SweepEndpoint& lower = tk_sap_endpoints(current, axis)[tk_sap_lower_id(index)];
        SweepEndpoint& upper = tk_sap_endpoints(current, axis)[tk_sap_upper_id(index)];
        lower.target = upper.oppositeTarget = box.lower[axis];
        upper.target = lower.oppositeTarget = box.upper[axis];
    }
}

/// Moves a large batch of new objects to the end of the range and returns where it starts. Both parts ascend.
int* setArrivalsAside(RecordRange<int> dirty)
{
    if (std::count_if(dirty.first, dirty.last, isWaiting) < fewestArrivalsToMerge)
        return dirty.last;
    int* arrivals = dirty.first;
    for (int& index : dirty) {
        if (!isWaiting(index))
            std::swap(*arrivals++, index);
    }
    std::sort(arrivals, dirty.last);
    return arrivals;
}

void applyBounds(RecordRange<int> dirty)
{
    // With all targets known before anything moves, each crossing is judged by where both boxes end up.
    for (int index : dirty)
        setTargets(index);

    RecordRange<int> rest = dirty;
    RecordRange<int> const walkers = {dirty.first, setArrivalsAside(dirty)};
    if (tk_sap_walk(current, walkers)) {
        for (int index : walkers)
            objectAt(index).isDirty = false;
        rest.first = walkers.last;
    }
    if (rest.first != rest.last)
        tk_sap_merge(current, rest);
    for (int index : rest)
        objectAt(index).isDirty = false;
}

} // namespace

BroadPhaseContext* tk_sap_create_context()
{
    current = new (tk_alloc(sizeof(BroadPhaseContext))) BroadPhaseContext;
    tk_list_init(&current->objects, sizeof(SweepObject));
    for (RecordArray& endpoints : current->endpoints)
        tk_array_init(&endpoints, sizeof(SweepEndpoint));
    reserveEndpoints();
    for (RecordArray* indices : {&current->dirtyObjects, &current->pendingRemovals})
        tk_array_init(indices, sizeof(int));
    for (RecordArray* pairs : {&current->addedPairs, &current->removedPairs, &current->queriedPairs})
        tk_array_init(pairs, sizeof(BroadPhasePair));
    return current;
}

void tk_sap_destroy_context(BroadPhaseContext* context)
{
    RecordListIterator object;
    for (tk_list_begin(&object, &context->objects); object.index >= 0; tk_list_next(&object))
        tk_indexset_free(&tk_sap_object(context, object.index).overlaps);
    tk_list_free(&context->objects);
    for (RecordArray& endpoints : context->endpoints)
        tk_array_free(&endpoints);
    for (RecordArray* array : {&context->dirtyObjects, &context->pendingRemovals, &context->addedPairs,
                               &context->removedPairs, &context->queriedPairs})
        tk_array_free(array);
    if (current == context)
        current = nullptr;
    tk_free(context);
}

void tk_sap_set_current_context(BroadPhaseContext* context)
{
    current = context;
}

BroadPhaseContext* tk_sap_get_current_context()
{
    return current;
}

int tk_sap_add_object()
{
    int const index = tk_list_add(&current->objects);
    reserveEndpoints();
    SweepObject& object = objectAt(index);
    int const skipWord = object.skipWord;
    object = {};
    object.skipWord = skipWord;
    object.group = static_cast<std::uintptr_t>(index);
    for (int axis = 0; axis < axisCount; ++axis) {
        createWaitingEndpoint(axis, tk_sap_lower_id(index), noLink);
        createWaitingEndpoint(axis, tk_sap_upper_id(index), tk_sap_link_to(tk_sap_lower_id(index)));
    }
    // Left without storage until the box first meets another: boxes that stand apart then cost nothing here.
    object.overlaps = {};
    return index;
}

void tk_sap_remove_object(int object)
{
    TVK_ASSERT(!isRemoved(object));
    objectAt(object).isRemoved = true;
    tk_array_push(&current->pendingRemovals, object);
}

bool tk_sap_has_object(int object, std::uintptr_t user)
{
    return tk_list_contains(&current->objects, object) && !isRemoved(object) && objectAt(object).user == user;
}

void tk_sap_set_user_data(int object, std::uintptr_t user)
{
    objectAt(object).user = user;
}

void tk_sap_set_group(int object, std::uintptr_t group)
{
    objectAt(object).group = group;
}

void tk_sap_set_bounds(int object, float const centre[3], float const halfExtent[3])
{
    SweepBox box;
    for (int axis = 0; axis < axisCount; ++axis) {
        // No endpoint can pass a NaN, so one would cut its list in two.
        if (!std::isfinite(centre[axis]) || std::isnan(halfExtent[axis]))
            return;
        double const reach = std::max(halfExtent[axis], FLT_EPSILON);
        float const lower = roundedDown(centre[axis] - reach);
        float const upper = roundedUp(centre[axis] + reach);
        box.lower[axis] = lower > waitingCoordinate ? lower : justAbove(waitingCoordinate);
        // Both ends fall on one value, where the upper one would sort first, for a box that reaches the waiting
        // coordinate, and for one whose reach is lost even in a double, as FLT_EPSILON is 1e10 from the origin.
        box.upper[axis] = upper > box.lower[axis] ? upper : justAbove(box.lower[axis]);
    }

    SweepObject& record = objectAt(object);
    record.box = box;
    if (!record.isDirty)
        tk_array_push(&current->dirtyObjects, object);
    record.isDirty = true;
}

void tk_sap_update()
{
    tk_array_clear(&current->addedPairs);
    tk_array_clear(&current->removedPairs);

    RecordRange<int> const dirty = sortDirtyObjects();
    applyRemovals();
    applyBounds(dirty);
    tk_array_clear(&current->dirtyObjects);

    linkPairs(&current->addedPairs);
    linkPairs(&current->removedPairs);
}

bool tk_sap_has_changes()
{
    return current->addedPairs.count > 0 || current->removedPairs.count > 0;
}

BroadPhasePair const* tk_sap_get_added_pairs()
{
    return firstPair(&current->addedPairs);
}

BroadPhasePair const* tk_sap_get_removed_pairs()
{
    return firstPair(&current->removedPairs);
}

BroadPhasePair const* tk_sap_get_pairs_of(int object)
{
    RecordArray* const pairs = &current->queriedPairs;
    tk_array_clear(pairs);
    for (int other : objectAt(object).overlaps) {
        if (!isRemoved(other))
            appendPair(current, pairs, object, other);
    }
    linkPairs(pairs);
    return firstPair(pairs);
}

bool tk_sap_has_pair(int first, int second)
{
    return tk_indexset_contains(&objectAt(first).overlaps, second);
}

void tk_sap_add_pair(BroadPhaseContext* context, int first, int second)
{
    if (!tk_indexset_insert(&tk_sap_object(context, first).overlaps, second))
        return;
    tk_indexset_insert(&tk_sap_object(context, second).overlaps, first);
    appendPair(context, &context->addedPairs, first, second);
}

void tk_sap_remove_pair(BroadPhaseContext* context, int first, int second)
{
    if (!tk_indexset_remove(&tk_sap_object(context, first).overlaps, second))
        return;
    tk_indexset_remove(&tk_sap_object(context, second).overlaps, first);
    appendPair(context, &context->removedPairs, first, second);
}

} // namespace tvk
