#include "math/tvk_aabb.h"

namespace tvk {
namespace {

/// How far beside the box a segment may cross its entry plane and still hit.
constexpr float segmentMargin = 0.1f;

} // namespace

bool AABB::intersects(Point const& start, Vector const& travel) const
{
    if (contains(start))
        return true;

    // The segment can only enter through the last that it reaches of the faces turned toward its start.
    Point const lowest = getMin();
    Point const highest = getMax();
    Vector arrivals(-1.0f, -1.0f, -1.0f);
    for (int axis = 0; axis < 3; ++axis) {
        bool const below = start[axis] < lowest[axis];
        bool const above = start[axis] > highest[axis];
        if ((below && travel[axis] <= 0.0f) || (above && travel[axis] >= 0.0f))
            return false;
        if (below || above)
            arrivals[axis] = ((below ? lowest : highest)[axis] - start[axis]) / travel[axis];
    }
    float const entry = maxOf3(arrivals[0], arrivals[1], arrivals[2]);
    if (entry < 0.0f || entry > 1.0f)
        return false;

    Point const hit = start + travel * entry;
    for (int axis = 0; axis < 3; ++axis) {
        if (!(lowest[axis] - segmentMargin < hit[axis] && hit[axis] < highest[axis] + segmentMargin))
            return false;
    }
    return true;
}

} // namespace tvk
