/// Clipping against the slab between two opposite faces of a box, in the box's own coordinates.
/// Internal to the library.
#pragma once

#include "math/tvk_pointbuffer.h"

namespace tvk {

/// How far a slab reaches past its faces, and the least travel across it at which an edge does not count as parallel.
constexpr float slabTolerance = 0.001f;

/// The most points that `clipPolygonToSlab` can produce.
constexpr int maxClippedPoints = 20;

/// -1 below the slab, +1 above it, 0 inside it or on a face.
constexpr int classifyAgainstSlab(float coordinate, float halfWidth)
{
    return coordinate < -halfWidth ? -1 : coordinate > halfWidth ? 1 : 0;
}

/// Orders the ends along `axis` and cuts off what lies outside. Returns true when the whole segment lies OUTSIDE.
inline bool clipSegmentToSlab(int axis, float const* extent, Point& p0, Point& p1)
{
    if (p1[axis] < p0[axis])
        swap(p0, p1);

    float const halfWidth = extent[axis] + slabTolerance;
    float const low = p0[axis];
    float const high = p1[axis];
    if (high - low < slabTolerance)
        return std::fabs(low) >= halfWidth;
    if (high < -halfWidth || low > halfWidth)
        return true;

    Point const start = p0;
    Vector const travel = p1 - p0;
    float const inverseSpan = 1.0f / (high - low);
    if (low < -halfWidth)
        p0 = start + travel * ((-halfWidth - low) * inverseSpan);
    if (high > halfWidth)
        p1 = start + travel * ((halfWidth - low) * inverseSpan);
    return false;
}

/// Clips a closed polygon in place, against both faces in one Sutherland-Hodgman pass that starts with the closing
/// edge. A convex polygon gains at most two points, for which `points` must have room.
inline void clipPolygonToSlab(int axis, float const* extent, Point* points, int& count)
{
    float const halfWidth = extent[axis] + slabTolerance;
    PointBuffer<maxClippedPoints> clipped;
    for (int index = 0; index < count; ++index) {
        Point const& from = points[index > 0 ? index - 1 : count - 1];
        Point const& to = points[index];
        int const fromSide = classifyAgainstSlab(from[axis], halfWidth);
        int const toSide = classifyAgainstSlab(to[axis], halfWidth);
        if (fromSide == 0)
            clipped.append(from);

        float const span = to[axis] - from[axis];
        if (fromSide == toSide || std::fabs(span) < slabTolerance)
            continue;
        float const inverseSpan = 1.0f / span;
        for (int side : {fromSide, toSide}) {
            if (side != 0)
                clipped.append(from +
                               (to - from) * ((static_cast<float>(side) * halfWidth - from[axis]) * inverseSpan));
        }
    }

    count = clipped.copyTo(points);
}

} // namespace tvk
