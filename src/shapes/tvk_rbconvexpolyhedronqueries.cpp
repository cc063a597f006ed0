// The queries of RBConvexPolyhedronGeometry: support mapping, segment crossings and closest point.
#include "shapes/tvk_rbconvexpolyhedrongeometry.h"

#include "gjk/tvk_gjk.h"
#include "shapes/tvk_shapeadapters.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace tvk {

namespace {

using Vertex = RBConvexPolyhedronGeometry::Vertex;
using Face = RBConvexPolyhedronGeometry::Face;
using Support = RBConvexPolyhedronGeometry::Support;

/// The point's side of a closest-point query: a sphere of radius 0.
class RBConvexPolyhedronPoint : public RBSphereGeometry {};

float heightAlong(Vector const& direction, Vertex const& vertex)
{
    return direction.dot(Vector(vertex.point));
}

/// Where a segment passes through a face's plane. Without a face, the parameter lies far outside the segment.
struct FaceCrossing {
    float t = 0.0f;
    Face const* face = nullptr;
};

/// The stretch of a segment that lies behind all face planes.
struct Passage {
    FaceCrossing entry{-FLT_MAX};
    FaceCrossing exit{FLT_MAX};
};

/// False when no part of the segment lies in the solid.
bool clipSegment(Array<Face*> const& faces, Point const& from, Point const& to, Passage& passage)
{
    for (Face const* face : faces) {
        float const fromHeight = face->plane.getNormalProjection(from);
        float const toHeight = face->plane.getNormalProjection(to);
        if (fromHeight <= 0.0f && toHeight <= 0.0f)
            continue;
        if (fromHeight > 0.0f && toHeight > 0.0f)
            return false;

        float const t = fromHeight / (fromHeight - toHeight);
        if (std::isnan(t))
            return false;
        if (fromHeight > 0.0f && t > passage.entry.t)
            passage.entry = {t, face};
        else if (toHeight > 0.0f && t < passage.exit.t)
            passage.exit = {t, face};
        if (passage.exit.t < passage.entry.t)
            return false;
    }
    return !faces.isEmpty();
}

/// Where a climb ended: a vertex that no neighbour rises above, its height, and its lowest neighbour's.
struct ClimbEnd {
    Vertex const* top = nullptr;
    float topHeight = 0.0f;
    float lowestNeighbour = 0.0f;

    /// How far the top stands above its lowest neighbour; 0 for a top without neighbours.
    float getDrop() const { return topHeight - lowestNeighbour; }
};

/// Moves to the first neighbour that rises above the current vertex, until none does. Each move starts on the new
/// vertex's neighbours afresh, so when the climb ends it has seen all of the top's neighbours since the last move.
ClimbEnd climb(Vertex const* const* neighbours, Vector const& direction, Vertex const* start)
{
    ClimbEnd end{start, heightAlong(direction, *start)};
    end.lowestNeighbour = end.topHeight;
    for (unsigned int index = 0; index < end.top->neighbourCount;) {
        Vertex const* const neighbour = neighbours[end.top->firstNeighbour + index++];
        float const height = heightAlong(direction, *neighbour);
        if (height > end.topHeight) {
            end.top = neighbour;
            end.topHeight = height;
            index = 0;
            end.lowestNeighbour = height;
        }
        end.lowestNeighbour = std::min(end.lowestNeighbour, height);
    }
    return end;
}

/// The highest of all vertices; the climb's top wins among equals.
Vertex const* findTopByScan(Vertex const* vertices, unsigned int count, Vector const& direction, ClimbEnd const& end)
{
    Vertex const* top = end.top;
    float topHeight = end.topHeight;
    for (Vertex const* vertex = vertices; vertex != vertices + count; ++vertex) {
        float const height = heightAlong(direction, *vertex);
        if (height > topHeight) {
            top = vertex;
            topHeight = height;
        }
    }
    return top;
}

} // namespace

Support RBConvexPolyhedronGeometry::Face::support(Vector const& direction, Support const& /*hint*/) const
{
    auto const isLower = [&](Vertex const* a, Vertex const* b) {
        return heightAlong(direction, *a) < heightAlong(direction, *b);
    };
    return *std::max_element(getVertices(), getVertices() + vertexCount, isLower);
}

Support RBConvexPolyhedronGeometry::support(Vector const& direction, Support const& hint) const
{
    Vertex const* const start = getValidSupport(hint).vertex;
    if (!start)
        return Support();

    // A vertex that no neighbour rises above is the top when its edges lead into every direction in which the solid
    // extends from it. Two kinds of vertex lack such edges. From a straight corner of a face no edge leads into the
    // face, however steeply that rises, so a climb over a solid that has one is never taken on trust. A vertex in the
    // middle of a flat side has edges in that side alone; it stalls a climb only along the side's normal, which leaves
    // all its neighbours level with it, so one neighbour clearly below it rules that out. Level means within the
    // rounding of the heights: roundingError for each unit of each component of the direction.
    ClimbEnd const end = climb(neighbours, direction, start);
    float const heightRounding = roundingError * direction.abs().dot(1.0f, 1.0f, 1.0f);
    if (!hasStraightCorners && end.getDrop() > heightRounding)
        return end.top;
    return findTopByScan(vertices, vertexCount, direction, end);
}

bool RBConvexPolyhedronGeometry::getLineIntersection(Point const& from, Point const& to, float* t, Direction* normal,
                                                     int* /*reserved*/, int* /*geometryData*/,
                                                     int* /*extraGeometryData*/) const
{
    Passage passage;
    if (!clipSegment(faces, from, to, passage))
        return false;

    FaceCrossing const& first = passage.entry.face ? passage.entry : passage.exit;
    if (!first.face)
        return false;
    *t = first.t;
    if (normal)
        *normal = first.face->plane.getNormal();
    return true;
}

bool RBConvexPolyhedronGeometry::getLineIntersections(Point const& from, Point const& to, Array<float>* ts,
                                                      Array<Direction>* normals, int* /*reserved*/,
                                                      Array<int>* geometryData, Array<int>* extraGeometryData) const
{
    Passage passage;
    if (!clipSegment(faces, from, to, passage))
        return false;

    Crossings const crossings{ts, normals, geometryData, extraGeometryData};
    auto const report = [&](FaceCrossing const& crossing) {
        bool const isBetweenTheEnds = crossing.t > 0.0f && crossing.t < 1.0f;
        if (isBetweenTheEnds)
            crossings.append(crossing.t, crossing.face->plane.getNormal());
        return isBetweenTheEnds;
    };

    bool const onlyTouches = passage.entry.t == passage.exit.t;
    if (onlyTouches)
        return report(passage.entry);
    report(passage.entry);
    report(passage.exit);
    return true;
}

Plane const& RBConvexPolyhedronGeometry::findNearestPlane(Point const& point) const
{
    TVK_ASSERT(!isEmpty());
    auto const isFarther = [&](Face const* a, Face const* b) {
        return a->plane.getNormalProjection(point) < b->plane.getNormalProjection(point);
    };
    return (*std::max_element(faces.begin(), faces.end(), isFarther))->plane;
}

Point RBConvexPolyhedronGeometry::getClosestPoint(Point const& point, bool* inside, Direction* normal,
                                                  int* /*reserved*/, int* /*geometryData*/, int* /*extraGeometryData*/,
                                                  ElementInteraction* /*interaction*/) const
{
    if (isEmpty()) {
        if (inside)
            *inside = false;
        return Point();
    }

    RBConvexPolyhedronPoint const pointShape;
    GJKSolver<RBConvexPolyhedronAdapter, GJKAdapter<RBConvexPolyhedronPoint>> const gjk(
        Frame(), Frame(Matrix(), point), this, &pointShape, getStartingSupport(), point, gjkIterationLimit(vertexCount),
        true);
    if (inside)
        *inside = gjk.isIntersecting();

    if (gjk.isIntersecting()) {
        Plane const& plane = findNearestPlane(point);
        if (normal)
            *normal = plane.getNormal();
        return point - plane.getNormal().scale(plane.getNormalProjection(point));
    }

    Vector const separation = gjk.getSeparation();
    if (normal)
        *normal = separation.getLength() > 0.0f ? Direction(separation, false) : Direction(0.0f, 1.0f, 0.0f, true);
    return point - separation;
}

} // namespace tvk
