/*
 * Computes signed distances by formula for spheres, capsules and boxes and by brute force for
 * polyhedra, then searches them for gaps and crossings. `gapBetween` slides a point along the
 * edges of each shape against the other, while `findPassage` follows a single path. Both rely on
 * `findLowest`, which needs a distance with one valley along the line, as convex shapes give.
 */
#include "support/shape_oracles.h"

#include "support/polyhedra.h"

#include <algorithm>
#include <cfloat>
#include <utility>
#include <vector>

using namespace tvk;

namespace test {
namespace {

/// Each shape is a core, grown by a radius.
struct Skeleton {
    // A sphere has one edge of no length at its centre, and a capsule has its axis.
    std::vector<std::pair<Point, Point>> edges;
    float radius = 0;
};

template <class Shape>
Shape const* as(RBGeometry const& shape)
{
    return shape.hasCapability(Shape::classID()) ? static_cast<Shape const*>(&shape) : nullptr;
}

Skeleton skeletonOf(RBGeometry const& shape)
{
    if (auto sphere = as<RBSphereGeometry>(shape))
        return {{{Point(), Point()}}, sphere->getRadius()};
    if (auto capsule = as<RBCapsuleGeometry>(shape))
        return {{{-capsule->getExtent(), capsule->getExtent()}}, capsule->getRadius()};

    Skeleton skeleton;
    if (auto polyhedron = as<RBConvexPolyhedronGeometry>(shape)) {
        for (unsigned int index = 0; index < polyhedron->getEdgeCount(); ++index) {
            auto const* const edge = polyhedron->getEdge(index);
            skeleton.edges.emplace_back(edge->vertex1->point, edge->vertex2->point);
        }
        return skeleton;
    }
    // Only a box may get this far. Each axis has four parallel edges, one for each pair of signs
    // in the other two coordinates, which makes 12.
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 4; ++side) {
            Point start = as<RBBoxGeometry>(shape)->getCorner();
            start[(axis + 1) % 3] *= side & 1 ? -1.0f : 1.0f;
            start[(axis + 2) % 3] *= side & 2 ? -1.0f : 1.0f;
            Point end = start;
            end[axis] = -end[axis];
            skeleton.edges.emplace_back(start, end);
        }
    }
    return skeleton;
}

/// Golden-section search on [0, 1].
template <class Function>
float findLowest(Function const& valueAt)
{
    // The square of this ratio is one minus the ratio, so the surviving point already divides the
    // smaller interval correctly and each step costs one evaluation. The first probe is at 0.382,
    // and 32 steps shrink the interval to about 2e-7.
    constexpr float golden = 0.618034f;
    // The best point so closeEnd lies between the two ends, nearer to `closeEnd`. Each probe goes into the larger part.
    float distantEnd = 0, closeEnd = 1;
    float best = golden;
    float bestValue = valueAt(best);
    for (int step = 0; step < 32; ++step) {
        float const probe = distantEnd + golden * (best - distantEnd);
        float const value = valueAt(probe);
        if (value < bestValue) {
            closeEnd = best;
            best = probe;
            bestValue = value;
        } else {
            distantEnd = closeEnd;
            closeEnd = probe;
        }
    }
    return best;
}

// `outside` may be the larger parameter, as it is for an exit. The result is the end at which the
// distance is negative.
float bisect(std::function<float(float)> const& distanceAt, float outside, float inside)
{
    for (int step = 0; step < 24; ++step) {
        float const middle = (outside + inside) / 2;
        (distanceAt(middle) < 0 ? inside : outside) = middle;
    }
    return inside;
}

float gapFromEdges(RBGeometry const& a, Frame const& frameInB, RBGeometry const& b)
{
    Skeleton const skeleton = skeletonOf(a);
    float gap = FLT_MAX;
    for (auto const& edge : skeleton.edges) {
        Point const start = frameInB.transformToParent(edge.first);
        Vector const span = frameInB.transformToParent(edge.second - edge.first);
        auto const distanceAt = [&](float t) { return signedDistance(b, start + span * t); };
        // The radius of `b` is already in its distance, so only that of `a` is left to subtract.
        gap = std::min(gap, distanceAt(findLowest(distanceAt)) - skeleton.radius);
    }
    return gap;
}

} // namespace

float signedDistance(RBGeometry const& shape, Point const& point)
{
    if (auto polyhedron = as<RBConvexPolyhedronGeometry>(shape))
        return signedDistance(*polyhedron, point);
    if (auto box = as<RBBoxGeometry>(shape)) {
        // With the corner at (1, 1, 1), the point (3, 0, 0) gives (2, -1, -1) and a distance of 2;
        // (0.5, 0, 0) gives (-0.5, -1, -1), where the first term is 0 and the second -0.5.
        Vector const beyond = Vector(point).abs() - box->getCorner();
        return componentMax(beyond, Point()).getMagnitude() +
               std::min(std::max({beyond[0], beyond[1], beyond[2]}), 0.0f);
    }
    if (auto capsule = as<RBCapsuleGeometry>(shape)) {
        Vector const extent = capsule->getExtent();
        // A zero extent would divide by zero; the capsule is then a sphere.
        float const along = extent == Vector() ? 0 : extent.dot(point) / extent.getLengthSquared();
        return point.getDistanceTo(extent * std::clamp(along, -1.0f, 1.0f)) - capsule->getRadius();
    }
    TVK_ASSERT(as<RBSphereGeometry>(shape));
    return point.getMagnitude() - static_cast<RBSphereGeometry const&>(shape).getRadius();
}

float signedDistance(RBGeometry const& shape, Frame const& frame, Point const& point)
{
    return signedDistance(shape, frame.transformToLocal(point));
}

// Both directions are needed: a box corner above the middle of a wide face is found only from the
// box's own edges.
float gapBetween(RBGeometry const& a, Frame const& frameA, RBGeometry const& b, Frame const& frameB)
{
    // Of the closest points of two convex solids, one pair has a point on an edge.
    return std::min(gapFromEdges(a, frameB.transformToLocal(frameA), b),
                    gapFromEdges(b, frameA.transformToLocal(frameB), a));
}

Passage findPassage(std::function<float(float)> const& distanceAt)
{
    float const lowest = findLowest(distanceAt);
    Passage passage;
    passage.clearance = distanceAt(lowest);
    // A path that starts inside has no entry, and one that ends inside has no exit. For |t - 0.5|
    // - 0.2 the lowest point is 0.5, the entry 0.3 and the exit 0.7.
    if (passage.clearance < 0 && distanceAt(0) > 0)
        passage.entry = bisect(distanceAt, 0, lowest);
    if (passage.clearance < 0 && distanceAt(1) > 0)
        passage.exit = bisect(distanceAt, 1, lowest);
    return passage;
}

Passage findPassage(RBGeometry const& shape, Point const& from, Point const& to)
{
    return findPassage([&](float t) { return signedDistance(shape, from + (to - from) * t); });
}

} // namespace test
