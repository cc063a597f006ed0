#include "tk_sapcontext.h"

namespace tvk {

namespace {

// What a merge costs, counted in endpoints passed. The fixed part keeps small worlds from ever needing one.
constexpr std::int64_t mergeCost = 16384;
constexpr std::int64_t mergeCostPerObject = 32;
constexpr std::int64_t mergeCostPerMovedObject = 128;

enum class Heading { down, up };

/// The boxes of two objects whose ends have met on one axis: they overlap once they do on all three.
void meetObjects(BroadPhaseContext* context, int moved, int passed)
{
    SweepObject const& mover = tk_sap_object(context, moved);
    SweepObject const& other = tk_sap_object(context, passed);
    if (tk_sap_boxes_overlap(mover.box, other.box) && mover.group != other.group)
        tk_sap_add_pair(context, moved, passed);
}

/// A lower endpoint has passed another object's upper one, or the reverse, so that they no longer separate the boxes.
/// A long walk passes mostly boxes that the other ends keep apart, so this test belongs inside its loop and only the
/// rest reads the objects.
inline void meet(BroadPhaseContext* context, SweepEndpoint const& moved, SweepEndpoint const& passed)
{
    bool const overlapOnAxis =
        moved.isLower ? passed.oppositeTarget < moved.oppositeTarget : moved.oppositeTarget < passed.oppositeTarget;
    if (overlapOnAxis)
        meetObjects(context, moved.object, passed.object);
}

/// They have passed the other way, or stood level. The boxes part once they stand apart: not while they touch, nor
/// while the passed endpoint is yet to follow.
void part(BroadPhaseContext* context, SweepEndpoint const& moved, SweepEndpoint const& passed)
{
    if (moved.isLower ? passed.target < moved.target : moved.target < passed.target)
        tk_sap_remove_pair(context, moved.object, passed.object);
}

/// An endpoint that sets off from where other boxes' opposite endpoints stand, the way that shrinks its box, leaves the
/// boxes that it touched: they part, though it passes none of those endpoints, for at equal values upper endpoints come
/// first and so stand behind a lower one.
/// `behind` names the endpoint that stood next to it on the side it leaves, and `from` is where it set off.
template <Heading heading>
void leaveTouching(BroadPhaseContext* context, SweepEndpoint const* endpoints, SweepEndpoint const& moved,
                   EndpointLink behind, float from)
{
    constexpr auto away = heading == Heading::up ? &SweepEndpoint::previous : &SweepEndpoint::next;
    for (EndpointLink link = behind; link != noLink;) {
        SweepEndpoint const& level = tk_sap_follow(endpoints, link);
        if (level.value != from)
            break;
        if (level.isLower != moved.isLower)
            part(context, moved, level);
        link = level.*away;
    }
}

/// Whether a box that the moved endpoint's box has a pair with has its opposite endpoint at `from`: only such a pair
/// can part as the endpoint leaves. The endpoints that stand level with it may be many that have none, as the bottoms
/// of a row of like boxes resting on a floor are, and its pairs are few.
bool touchesAPartnerAt(BroadPhaseContext const* context, SweepEndpoint const* endpoints, SweepEndpoint const& moved,
                       float from)
{
    SortedIndexSet const& partners = tk_sap_object(context, moved.object).overlaps;
    for (int position = 0; position < partners.count; ++position) {
        int const partner = partners.data[position];
        if (endpoints[moved.isLower ? tk_sap_upper_id(partner) : tk_sap_lower_id(partner)].value == from)
            return true;
    }
    return false;
}

/// One round of insertion sort. Returns the number of endpoints passed.
template <Heading heading>
int walkEndpoint(BroadPhaseContext* context, int axis, EndpointId id)
{
    constexpr bool up = heading == Heading::up;
    constexpr auto ahead = up ? &SweepEndpoint::next : &SweepEndpoint::previous;

    SweepEndpoint* const endpoints = tk_sap_endpoints(context, axis);
    float const from = endpoints[id].value;
    EndpointLink const behind = up ? endpoints[id].previous : endpoints[id].next;
    endpoints[id].value = endpoints[id].target;
    SweepEndpoint const moved = endpoints[id];
    bool const boxGrows = up != static_cast<bool>(moved.isLower);

    int passedCount = 0;
    SweepEndpoint const* lastPassed = nullptr;
    for (EndpointLink other = moved.*ahead; other != noLink;) {
        SweepEndpoint const* const passed = &tk_sap_follow(endpoints, other);
        if (!(up ? tk_sap_precedes(*passed, moved) : tk_sap_precedes(moved, *passed)))
            break;
        if (passed->isLower != moved.isLower)
            boxGrows ? meet(context, moved, *passed) : part(context, moved, *passed);
        lastPassed = passed;
        ++passedCount;
        other = passed->*ahead;
    }

    if (lastPassed) {
        tk_sap_unlink(endpoints, &context->heads[axis], id);
        tk_sap_link(endpoints, &context->heads[axis], id,
                    up ? tk_sap_link_to(endpoints, lastPassed) : lastPassed->previous);
    }
    // The endpoints that it leaves have not moved. A box that waits for its first bounds touches nothing.
    if (!boxGrows && behind != noLink && tk_sap_follow(endpoints, behind).value == from && from != waitingCoordinate &&
        touchesAPartnerAt(context, endpoints, moved, from))
        leaveTouching<heading>(context, endpoints, moved, behind, from);
    return passedCount;
}

int walkToTarget(BroadPhaseContext* context, int axis, EndpointId id)
{
    SweepEndpoint const& endpoint = tk_sap_endpoints(context, axis)[id];
    if (endpoint.target == endpoint.value)
        return 0;
    return endpoint.target > endpoint.value ? walkEndpoint<Heading::up>(context, axis, id)
                                            : walkEndpoint<Heading::down>(context, axis, id);
}

} // namespace

bool tk_sap_walk(BroadPhaseContext* context, RecordRange<int> objects)
{
    // Walking is quadratic when many boxes in one plane move together, as each passes all the others.
    std::int64_t budget = mergeCost + mergeCostPerObject * context->objects.count +
                          mergeCostPerMovedObject * (objects.last - objects.first);

    for (int axis = 0; axis < axisCount; ++axis) {
        for (int index : objects) {
            if (budget < 0)
                return false;
            SweepEndpoint const& lower = tk_sap_endpoints(context, axis)[tk_sap_lower_id(index)];
            // The leading end goes first, so that a box's own ends never cross.
            bool const upperLeads = lower.target > lower.value;
            budget -= walkToTarget(context, axis, upperLeads ? tk_sap_upper_id(index) : tk_sap_lower_id(index));
            budget -= walkToTarget(context, axis, upperLeads ? tk_sap_lower_id(index) : tk_sap_upper_id(index));
        }
    }
    return true;
}

} // namespace tvk
