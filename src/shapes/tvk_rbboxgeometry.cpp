/*
 * Keeps a box as eight corners and answers edge, face, segment and closest-point queries from
 * them. Corner 0 carries the half extents, and a resize ends in `initializeCorners`, which
 * rewrites all eight and changes the version. Segment queries clip the range 0 to 1 against the
 * six faces in turn, while closest-point queries clamp to the half extents.
 */
#include "shapes/tvk_rbboxgeometry.h"

#include <cmath>
#include <initializer_list>

namespace tvk {
namespace {

// The first row must stay all positive, because `getCorner` reads the half extents from corner 0.
// With half extents (1, 2, 3), row 2 gives (-1, -2, 3).
constexpr float cornerSigns[RBBoxGeometry::cornerCount][3] = {
    {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1},
};

constexpr unsigned char edgeCorners[12][2] = {
    {0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7},
};

// Faces f and f + 3 are opposite, so `face % 3` is the axis of either; the queries depend on this
// order.
constexpr float faceNormals[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};

Direction faceNormal(int face)
{
    return Direction(Vector(faceNormals[face]), true);
}

/// Moves a point of the box onto the nearest face. Ties go to the later axis, and to the negative side.
Point pushToNearestFace(Point point, Point const& half)
{
    // With half extents (2, 1, 1), the point (1.5, 0, 0) has depths 0.5, 1 and 1, so it moves to
    // (2, 0, 0).
    auto const depth = [&](int axis) { return half.get(axis) - std::fabs(point.get(axis)); };
    int nearest = 0;
    for (int axis : {1, 2}) {
        if (depth(axis) <= depth(nearest))
            nearest = axis;
    }
    point.set(nearest, point.get(nearest) > 0.0f ? half.get(nearest) : -half.get(nearest));
    return point;
}

} // namespace

RBBoxGeometry::RBBoxGeometry(float x, float y, float z)
{
    char const* const message =
        "RBBoxGeometry::RBBoxGeometry: the sizes x, y and z must be zero or positive, and finite";
    initializeCorners(Point(requireSize(x, message), requireSize(y, message), requireSize(z, message)).scale(0.5f));
}

RBBoxGeometry::RBBoxGeometry(Point const& halfExtents)
{
    initializeCorners(requireHalfExtents(
        halfExtents, "RBBoxGeometry::RBBoxGeometry: the half extents must be zero or positive, and finite"));
}

void RBBoxGeometry::setCorner(Point const& halfExtents)
{
    initializeCorners(requireHalfExtents(
        halfExtents, "RBBoxGeometry::setCorner: the half extents must be zero or positive, and finite"));
}

Point const& RBBoxGeometry::requireHalfExtents(Point const& halfExtents, char const* message)
{
    for (int axis = 0; axis < 3; ++axis)
        requireSize(halfExtents[axis], message);
    return halfExtents;
}

void RBBoxGeometry::initializeCorners(Point const& halfExtents)
{
    Point const half = halfExtents; // which may be one of the corners
    for (unsigned int index = 0; index < cornerCount; ++index)
        corners[index] = half.multiplyComponentWise(Vector(cornerSigns[index]));
    changeVersion();
}

void RBBoxGeometry::setSize(int axis, float size, char const* message)
{
    // The size is checked before corner 0 is written; the rebuild then spreads the new half
    // extent, with the two old ones, to the other corners.
    corners[0].set(axis, 0.5f * requireSize(size, message));
    initializeCorners(corners[0]);
}

void RBBoxGeometry::getEdgePoints(unsigned int edge, Point const** a, Point const** b) const
{
    TVK_ASSERT(edge < getEdgeCount());
    *a = &corners[edgeCorners[edge][0]];
    *b = &corners[edgeCorners[edge][1]];
}

Plane RBBoxGeometry::getFacePlane(unsigned int face) const
{
    TVK_ASSERT(face < getFaceCount());
    float const* const normal = faceNormals[face];
    // On either face of an axis, normal dot point equals the half extent, so one negative offset
    // serves both.
    return Plane(normal[0], normal[1], normal[2], -getCorner().get(static_cast<int>(face % 3)));
}

bool RBBoxGeometry::clipPlane(float denom, float numer, float& t0, float& t1) const
{
    // A positive `denom` makes numer / denom a lower bound on t, a negative one an upper bound.
    if (denom > 0.0f) {
        if (numer > denom * t1)
            return false;
        if (numer > denom * t0)
            t0 = numer / denom;
        return true;
    }
    if (denom < 0.0f) {
        if (numer > denom * t0)
            return false;
        if (numer > denom * t1)
            t1 = numer / denom;
        return true;
    }
    // The segment runs parallel to the plane, so its start alone decides.
    return numer <= 0.0f;
}

bool RBBoxGeometry::getLineIntersections(Point const& from, Point const& to, Array<float>* ts,
                                         Array<Direction>* normals, int*, Array<int>* geometryData,
                                         Array<int>* extraGeometryData) const
{
    Vector const segment = to - from;
    float entry = 0.0f;
    float exit = 1.0f;
    int entryFace = 0;
    int exitFace = 0;
    for (int face : {3, 0, 4, 1, 5, 2}) {
        int const axis = face % 3;
        float const side = faceNormals[face][axis];
        float const entryBefore = entry;
        float const exitBefore = exit;
        // Lying behind a face means side * (from + t * segment) <= half extent, rearranged here
        // for `clipPlane`. From x = -3 to 3 with half extent 1, face 3 raises entry to 2/6 and
        // face 0 lowers exit to 4/6.
        if (!clipPlane(-side * segment.get(axis), side * from.get(axis) - getCorner().get(axis), entry, exit))
            return false;
        if (entry != entryBefore)
            entryFace = face;
        if (exit != exitBefore)
            exitFace = face;
    }

    Crossings const crossings{ts, normals, geometryData, extraGeometryData};
    if (entry > 0.0f)
        crossings.append(entry, faceNormal(entryFace));
    if (exit < 1.0f)
        crossings.append(exit, faceNormal(exitFace));
    // False for a segment wholly inside, which crosses no face.
    return entry > 0.0f || exit < 1.0f;
}

Point RBBoxGeometry::getClosestPoint(Point const& point, bool* inside, Direction* normal, int*, int*, int*,
                                     ElementInteraction*) const
{
    Point const& half = getCorner();
    Point closest = componentMin(componentMax(point, half.scale(-1.0f)), half);
    bool const isInside = closest == point;
    if (isInside)
        closest = pushToNearestFace(point, half);

    if (inside)
        *inside = isInside;
    // Swapping the operands keeps the normal pointing outward from either side of the surface.
    if (normal)
        normal->set(isInside ? closest - point : point - closest, false);
    return closest;
}

} // namespace tvk
