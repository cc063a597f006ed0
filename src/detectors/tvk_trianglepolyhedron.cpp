#include "detectors/tvk_trianglepolyhedron.h"

#include "math/tvk_pointbuffer.h"

#include <algorithm>

namespace tvk {

namespace {

/// A triangle is large when the squares of two of its edges add up to more than this many squared half sizes.
constexpr float largeTriangle = 10.0f;

} // namespace

TrianglePolyhedron::TrianglePolyhedron(RBTriangle const& triangle, Point const& centre, float halfSize)
    : triangle(triangle)
{
    Triangle const& whole = triangle.getTriangle();
    if (whole.getEdge0().getLengthSquared() + whole.getEdge1().getLengthSquared() <= largeTriangle * square(halfSize))
        return;

    for (unsigned int corner = 0; corner < 3; ++corner)
        polygon[pointCount++] = whole.getVertex(corner);
    for (int axis = 0; axis < 3; ++axis) {
        for (float const outward : {-1.0f, 1.0f})
            clipToFace(axis, outward, centre[axis] + outward * halfSize);
    }
}

void TrianglePolyhedron::clipToFace(int axis, float outward, float position)
{
    auto const heightOf = [&](Point const& point) { return outward * (point[axis] - position); };
    if (std::all_of(polygon, polygon + pointCount, [&](Point const& point) { return heightOf(point) <= 0.0f; }))
        return;

    // A corner that lies on the face comes out twice, and rounding can add corners to a sliver.
    PointBuffer<maxPoints> clipped;
    auto const keep = [&](Point const& point) {
        int const count = clipped.getCount();
        bool const isRepeat = count > 0 && (point == clipped[count - 1] || point == clipped[0]);
        if (!isRepeat && count < maxPoints)
            clipped.append(point);
    };

    for (int index = 0; index < pointCount; ++index) {
        Point const& from = polygon[index];
        Point const& to = polygon[index + 1 < pointCount ? index + 1 : 0];
        float const fromHeight = heightOf(from);
        float const toHeight = heightOf(to);
        if (fromHeight <= 0.0f)
            keep(from);
        if ((fromHeight <= 0.0f) != (toHeight <= 0.0f))
            keep(from + (to - from) * (fromHeight / (fromHeight - toHeight)));
    }

    pointCount = clipped.copyTo(polygon);
}

} // namespace tvk
