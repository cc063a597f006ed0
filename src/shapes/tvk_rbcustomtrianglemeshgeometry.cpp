/*
 * Answers segment and closest-point queries for a surface known only through the triangles that
 * `collectTriangles` hands out. Each query passes a box in the shape's frame, receives the
 * candidates in a pooled array and tests them one by one. The closest-point query passes the
 * stored extent, so a triangle outside that box may never be considered.
 */
#include "shapes/tvk_rbcustomtrianglemeshgeometry.h"

#include <cfloat>

namespace tvk {

namespace {

/// Keeps the box around an axis-parallel segment from being flat.
constexpr float segmentMargin = 0.01f;

} // namespace

RBCustomTriangleMeshGeometry& RBCustomTriangleMeshGeometry::operator=(RBCustomTriangleMeshGeometry const& other)
{
    if (this != &other) {
        RBGeometry::operator=(other);
        extent = other.extent;
    }
    return *this;
}

bool RBCustomTriangleMeshGeometry::getLineIntersections(Point const& from, Point const& to, Array<float>* ts,
                                                        Array<Direction>* normals, int* reserved,
                                                        Array<int>* geometryData, Array<int>* extraGeometryData) const
{
    LineSegment const segment(from, to);
    // A segment from (0, 0, 0) to (4, 0, 0) gives the centre (2, 0, 0) and half-extents (2, 0, 0),
    // which have no thickness in y and z until the margin is added.
    AABB box = getSegmentBox(from, segment.getExtent());
    box.enlarge(segmentMargin);
    ArrayPoolInstance<RBTriangle, 1> triangles;
    collectTriangles(box, triangles.getInstance(), reserved, nullptr);

    Crossings const crossings{ts, normals, geometryData, extraGeometryData};
    for (RBTriangle const& candidate : *triangles) {
        Triangle const& triangle = candidate.getTriangle();
        float t = 0.0f;
        if (triangle.intersects(segment, &t))
            crossings.append(t, triangle.getNormal(), candidate.getIndex(), candidate.getExtraData());
    }
    // Entries from before the call count too, so `ts` must not be null, and must come in empty if
    // the result is to speak for this segment alone.
    return !ts->isEmpty();
}

Point RBCustomTriangleMeshGeometry::getClosestPoint(Point const& point, bool* inside, Direction* normal, int*,
                                                    int* geometryData, int*, ElementInteraction* interaction) const
{
    ArrayPoolInstance<RBTriangle, 1> triangles;
    collectTriangles(extent, triangles.getInstance(), nullptr, interaction);

    Point closest;
    float bestDistance = FLT_MAX;
    RBTriangle const* best = nullptr;
    for (RBTriangle const& candidate : *triangles) {
        Point const onTriangle = candidate.getTriangle().getClosestPoint(point);
        float const distance = onTriangle.getDistanceTo(point);
        // Strictly less, so the first collected wins among equals: distances 3, 2, 2 select the
        // second triangle, whose normal and index are then reported.
        if (distance < bestDistance) {
            bestDistance = distance;
            closest = onTriangle;
            best = &candidate;
        }
    }

    // Without triangles `normal` and `geometryData` keep what the caller put there. `best` points
    // into the pooled array, so it is read before that goes out of scope.
    if (best && normal)
        *normal = best->getTriangle().getNormal();
    if (best && geometryData)
        *geometryData = best->getIndex();
    if (inside)
        *inside = false;
    return closest;
}

void RBCustomTriangleMeshGeometry::setExtent(AABB const& box)
{
    extent = box;
    changeVersion();
}

void RBCustomTriangleMeshGeometry::setExtent(float minX, float maxX, float minY, float maxY, float minZ, float maxZ)
{
    // Regroups the ranges by corner: (0, 1), (2, 3), (4, 5) become (0, 2, 4) and (1, 3, 5).
    setExtent(AABB::fromCorners(Point(minX, minY, minZ), Point(maxX, maxY, maxZ)));
}

} // namespace tvk
