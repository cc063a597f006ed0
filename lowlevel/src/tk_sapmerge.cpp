#include "tk_sapcontext.h"

#include "tk_memory.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <numeric>
#include <tuple>

namespace tvk {

namespace {

/// What the search for overlaps needs of an object, packed for scanning.
struct Candidate {
    SweepBox box;
    int object = 0;
};

struct Overlap {
    int mover = 0;
    float otherStart = 0; ///< The other box's lower end on the first axis.
    int other = 0;
};

struct SortEntry {
    std::uint32_t key = 0;
    EndpointId endpoint = noEndpoint;
};

/// An integer that sorts as the float does, and is the same for both zeros.
std::uint32_t sortKey(float value)
{
    constexpr std::uint32_t signBit = 0x80000000;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits & signBit ? signBit - (bits & ~signBit) : signBit + bits;
}

/// A stable radix sort, a byte at a time; `spare` has room for as many entries.
void sortByKey(SortEntry* entries, SortEntry* spare, int count)
{
    for (int shift = 0; shift < 32; shift += 8) {
        int starts[257] = {};
        for (int index = 0; index < count; ++index)
            ++starts[(entries[index].key >> shift & 0xFF) + 1];
        std::partial_sum(std::begin(starts), std::end(starts), starts);
        for (int index = 0; index < count; ++index)
            spare[starts[entries[index].key >> shift & 0xFF]++] = entries[index];
        std::swap(entries, spare);
    }
}

/// Links the objects' endpoints on one axis in at their targets. `entries` has room for twice their number.
void mergeAxis(BroadPhaseContext* context, int axis, RecordRange<int> objects, SortEntry* entries)
{
    EndpointLink* const head = &context->heads[axis];
    SweepEndpoint* const endpoints = tk_sap_endpoints(context, axis);

    // Equal values keep this order: upper endpoints first, and the latest object first, as a walk from the head of the
    // list leaves them.
    int count = 0;
    for (bool isLower : {false, true}) {
        for (int const* index = objects.last; index != objects.first;) {
            --index;
            EndpointId const id = isLower ? tk_sap_lower_id(*index) : tk_sap_upper_id(*index);
            tk_sap_unlink(endpoints, head, id);
            endpoints[id].value = endpoints[id].target;
            entries[count++] = {sortKey(endpoints[id].value), id};
        }
    }
    sortByKey(entries, entries + count, count);

    EndpointLink previous = noLink;
    EndpointLink next = *head;
    for (int index = 0; index < count; ++index) {
        EndpointId const id = entries[index].endpoint;
        for (; next != noLink && tk_sap_precedes(tk_sap_follow(endpoints, next), endpoints[id]);
             next = tk_sap_follow(endpoints, next).next)
            previous = next;
        tk_sap_link(endpoints, head, id, previous);
        previous = tk_sap_link_to(id);
    }
}

void removePartedPairs(BroadPhaseContext* context, RecordRange<int> objects)
{
    for (int index : objects) {
        SweepObject const& object = tk_sap_object(context, index);
        // Backwards, since a removal shifts the rest of the set down.
        for (int position = object.overlaps.count - 1; position >= 0; --position) {
            int const other = object.overlaps.data[position];
            if (!tk_sap_boxes_meet(object.box, tk_sap_object(context, other).box))
                tk_sap_remove_pair(context, index, other);
        }
    }
}

/// The axis on which the fewest pairs of boxes overlap.
int findSparsestAxis(BroadPhaseContext const* context)
{
    std::int64_t pairCounts[axisCount] = {};
    for (int axis = 0; axis < axisCount; ++axis) {
        int openBoxes = 0;
        SweepEndpoint const* const endpoints = tk_sap_endpoints(context, axis);
        for (EndpointLink link = context->heads[axis]; link != noLink;) {
            SweepEndpoint const& endpoint = tk_sap_follow(endpoints, link);
            link = endpoint.next;
            if (endpoint.isLower)
                pairCounts[axis] += openBoxes++;
            else
                --openBoxes;
        }
    }
    return static_cast<int>(std::min_element(pairCounts, pairCounts + axisCount) - pairCounts);
}

/// Finds the boxes that overlap `candidate` among `later`, which start no earlier on the axis and are sorted along it.
void scan(BroadPhaseContext const* context, int axis, Candidate const& candidate, RecordRange<Candidate> later,
          RecordArray* overlaps)
{
    SweepBox const box = candidate.box;
    int const across = (axis + 1) % axisCount;
    for (Candidate const& other : later) {
        if (other.box.lower[axis] >= box.upper[axis])
            break;
        if (other.box.lower[across] >= box.upper[across] || !tk_sap_boxes_overlap(box, other.box))
            continue;

        SweepObject const& a = tk_sap_object(context, candidate.object);
        SweepObject const& b = tk_sap_object(context, other.object);
        if (a.group == b.group)
            continue;
        // Of two that moved, the later one finds the earlier in its way.
        if (std::tie(a.isDirty, candidate.object) > std::tie(b.isDirty, other.object))
            tk_array_push(overlaps, Overlap{candidate.object, other.box.lower[0], other.object});
        else
            tk_array_push(overlaps, Overlap{other.object, box.lower[0], candidate.object});
    }
}

/// Collects every overlap of a dirty object in one sweep. Boxes that stayed put are not tested against each other.
void findOverlaps(BroadPhaseContext const* context, RecordArray* overlaps)
{
    int const axis = findSparsestAxis(context);

    RecordArray moved;
    RecordArray still;
    tk_array_init(&moved, sizeof(Candidate));
    tk_array_init(&still, sizeof(Candidate));
    SweepEndpoint const* const endpoints = tk_sap_endpoints(context, axis);
    for (EndpointLink link = context->heads[axis]; link != noLink;) {
        SweepEndpoint const& endpoint = tk_sap_follow(endpoints, link);
        link = endpoint.next;
        if (!endpoint.isLower)
            continue;
        SweepObject const& object = tk_sap_object(context, endpoint.object);
        tk_array_push(object.isDirty ? &moved : &still, Candidate{object.box, endpoint.object});
    }

    RecordRange<Candidate> movedAhead = tk_array_records<Candidate>(&moved);
    RecordRange<Candidate> stillAhead = tk_array_records<Candidate>(&still);
    while (movedAhead.first != movedAhead.last) {
        if (stillAhead.first != stillAhead.last &&
            stillAhead.first->box.lower[axis] < movedAhead.first->box.lower[axis]) {
            scan(context, axis, *stillAhead.first++, movedAhead, overlaps);
        } else {
            Candidate const& candidate = *movedAhead.first++;
            scan(context, axis, candidate, movedAhead, overlaps);
            scan(context, axis, candidate, stillAhead, overlaps);
        }
    }

    tk_array_free(&moved);
    tk_array_free(&still);
}

/// Reports the new pairs in the order in which new objects would meet them by walking up the first axis.
void addNewPairs(BroadPhaseContext* context)
{
    RecordArray found;
    tk_array_init(&found, sizeof(Overlap));
    findOverlaps(context, &found);

    RecordRange<Overlap> const overlaps = tk_array_records<Overlap>(&found);
    std::sort(overlaps.first, overlaps.last, [](Overlap const& a, Overlap const& b) {
        return std::tie(a.mover, a.otherStart, b.other) < std::tie(b.mover, b.otherStart, a.other);
    });
    for (Overlap const& overlap : overlaps)
        tk_sap_add_pair(context, overlap.mover, overlap.other);
    tk_array_free(&found);
}

} // namespace

void tk_sap_merge(BroadPhaseContext* context, RecordRange<int> objects)
{
    std::size_t const endpointCount = 2 * (objects.last - objects.first);
    auto* const entries = static_cast<SortEntry*>(tk_alloc(2 * endpointCount * sizeof(SortEntry)));
    for (int axis = 0; axis < axisCount; ++axis)
        mergeAxis(context, axis, objects, entries);
    tk_free(entries);

    removePartedPairs(context, objects);
    addNewPairs(context);
}

} // namespace tvk
