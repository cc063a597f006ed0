#include "detectors/tvk_polyhedroncapsulecontacts.h"

#include "math/tvk_closestpoints.h"
#include "shapes/tvk_rbconvexpolyhedrongeometry.h"

namespace tvk {

namespace {

/// An edge counts as parallel to the axis when the squared cross product of their extents is below this. The band is
/// wide on purpose: the closest pair of nearly parallel segments would jump from end to end between steps.
constexpr float parallelThreshold = 0.001f;

struct PointPair {
    Point onAxis;
    Point onEdge;
};

/// Minimises |g + s u - t w|^2 over s and t in [0, 1], where u and w are the extents of the axis and the edge, and g
/// leads from the edge's start to the axis's.
PointPair findClosestPoints(LineSegment const& axis, LineSegment const& edge)
{
    Vector const u = axis.getExtent();
    Vector const w = edge.getExtent();
    Vector const g = axis.getOrigin() - edge.getOrigin();
    float const uu = u.dot(u);
    float const uw = u.dot(w);
    float const ww = w.dot(w);
    float const ug = u.dot(g);
    float const wg = w.dot(g);
    float const determinant = uu * ww - uw * uw;

    float s = determinant < parallelThreshold ? 0.0f : clampedRatio(uw * wg - ww * ug, determinant);
    float const alongEdge = wg + s * uw;
    float const t = clampedRatio(alongEdge, ww);
    if (alongEdge < 0.0f || alongEdge > ww)
        s = clampedRatio(t * uw - ug, uu);
    return {axis.getPointAt(s), edge.getPointAt(t)};
}

} // namespace

void findPolyhedronCapsuleContacts(RBConvexPolyhedronGeometry const& polyhedron, Frame const& frame,
                                   CapsuleProbe const& capsule, Array<PolyhedronCapsuleContact>& contacts)
{
    // The search runs in the polyhedron's frame, so that only the contacts found need transforming.
    auto const offer = [&](Point const& onAxis, Point const& onPolyhedron) {
        Vector const offset = onAxis - onPolyhedron;
        float const distance = offset.getLength();
        if (!(distance > capsule.leastDistance && distance < capsule.reach))
            return false;
        Direction const normal(frame.transformToParent(offset / distance));
        float const gap = distance - capsule.radius;
        contacts.insert({frame.transformToParent(onAxis) - normal.scale(capsule.radius + 0.5f * gap), normal, gap});
        return true;
    };

    bool bothEndsTouch = true;
    for (Point const& worldEnd : capsule.ends) {
        Point const end = frame.transformToLocal(worldEnd);
        if (!offer(end, polyhedron.getClosestPoint(end, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)))
            bothEndsTouch = false;
    }
    if (bothEndsTouch)
        return;

    LineSegment const axis = frame.transformToLocal(capsule.axis);
    for (unsigned int index = 0; index < polyhedron.getEdgeCount(); ++index) {
        auto const* const edge = polyhedron.getEdge(index);
        PointPair const closest = findClosestPoints(axis, LineSegment(edge->vertex1->point, edge->vertex2->point));
        offer(closest.onAxis, closest.onEdge);
    }
}

} // namespace tvk
