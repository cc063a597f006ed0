#include "detectors/tvk_rbconvexpolyhedrondetector.h"

#include "foundation/tvk_scratch.h"
#include "gjk/tvk_gjk.h"
#include "math/tvk_clipinterval.h"
#include "shapes/tvk_shapeadapters.h"

#include <type_traits>

namespace tvk {

namespace {

// The contacts kept between steps: four points span a face, which is what a polyhedron resting on a face needs.
constexpr unsigned int manifoldSize = 4;
constexpr int iterationLimit = 1000;

template <class Shape>
using AdapterOf = std::conditional_t<std::is_same_v<Shape, RBBoxGeometry>, RBBoxAdapter, RBConvexPolyhedronAdapter>;

bool isEmpty(RBConvexPolyhedronGeometry const& polyhedron)
{
    return polyhedron.isEmpty();
}

bool isEmpty(RBBoxGeometry const&)
{
    return false;
}

/// A point well inside the shape. A polyhedron may have been modelled far from its origin.
Point getMiddle(RBConvexPolyhedronGeometry const& polyhedron)
{
    return polyhedron.getVertexMean();
}

Point getMiddle(RBBoxGeometry const&)
{
    return {};
}

/// Clips one edge to the solid behind all the planes, each pushed out by `offset`. An end of what is left goes into
/// `intersections` if a plane made it, and into `critical` if it is the edge's own.
void clipEdge(Point const* start, Point const* end, Array<Plane> const& planes, Array<Point>& intersections,
              Set<Point const*>& critical, float offset)
{
    // The bounds start beyond the ends, so that an end which lies exactly on a plane survives.
    ClipInterval left{-FLT_MAX, FLT_MAX};
    for (Plane const& plane : planes) {
        if (!left.keepBehind(plane.getNormalProjection(*start) - offset, plane.getNormalProjection(*end) - offset))
            return;
    }
    if (left.entry == left.exit)
        return;

    LineSegment const edge(*start, *end);
    if (left.entry > 0.0f)
        intersections.insert(edge.getPointAt(left.entry));
    else
        critical.insert(start);
    if (left.exit < 1.0f)
        intersections.insert(edge.getPointAt(left.exit));
    else
        critical.insert(end);
}

template <class Shape>
void clipEachEdge(Shape const* shape, Array<Plane> const& planes, Array<Point>& intersections,
                  Set<Point const*>& critical, float offset)
{
    for (unsigned int edge = 0; edge < shape->getEdgeCount(); ++edge) {
        Point const* start = nullptr;
        Point const* end = nullptr;
        shape->getEdgePoints(edge, &start, &end);
        clipEdge(start, end, planes, intersections, critical, offset);
    }
}

/// Appends, in the shape's own frame, where its edges cross the solid behind `planes`, each pushed out by `offset`, and
/// inserts those of its vertices that lie behind them all.
void clipEdgesToPlanes(RBConvexPolyhedronGeometry const* polyhedron, Array<Plane> const& planes,
                       Array<Point>& intersections, Set<Point const*>& critical, float offset)
{
    clipEachEdge(polyhedron, planes, intersections, critical, offset);
}

/// The same for a box, whose vertices are its corners.
void clipBoxEdgesToPlanes(RBBoxGeometry const* box, Array<Plane> const& planes, Array<Point>& intersections,
                          Set<Point const*>& critical, float offset)
{
    clipEachEdge(box, planes, intersections, critical, offset);
}

} // namespace

template <class G, class S>
void RBConvexPolyhedronDetectorBase<G, S>::onInsert()
{
    RBCachingDetector::onInsert();
    putFirst(CONVEX_POLYHEDRON_ELEMENT);
    hint1 = getGeometry1<RBConvexPolyhedronGeometry>()->getStartingSupport();
    hint2 = getGeometry2<G>()->getStartingSupport();
    getContactManager()->setMaximumContactCount(manifoldSize);
}

template <class G, class S>
void RBConvexPolyhedronDetectorBase<G, S>::onInteract(float dt)
{
    RBCachingDetector::onInteract(dt);
    if (isClose() && !isEmpty(*getGeometry1<RBConvexPolyhedronGeometry>()) && !isEmpty(*getGeometry2<G>()))
        onInteract__(dt);
    finish();
}

template <class G, class S>
void RBConvexPolyhedronDetectorBase<G, S>::onInteract__(float /*dt*/)
{
    Frame const frame1 = getRBElement1()->getGlobalGeometryFrame();
    Frame const frame2 = getRBElement2()->getGlobalGeometryFrame();
    GJKSolver<RBConvexPolyhedronAdapter, AdapterOf<G>> const gjk(frame1, frame2,
                                                                 getGeometry1<RBConvexPolyhedronGeometry>(),
                                                                 getGeometry2<G>(), hint1, hint2, iterationLimit, true);
    hint1 = *gjk.getSupportA();
    hint2 = *gjk.getSupportB();
    if (gjk.isIntersecting()) {
        handlePenetration(frame1, frame2);
        return;
    }

    Direction const normal(gjk.getSeparation());
    if (normal.isZero())
        return;
    Point point1;
    Point point2;
    gjk.getClosestPoints(point1, point2);
    // Each shape wears a quarter of the margin, so the two come to rest half a margin apart.
    Vector const skin = normal.scale(0.25f * getCollisionEpsilon());
    reportClosestPoint(frame1.transformToParent(point1) + skin, frame2.transformToParent(point2) - skin, normal);
}

/// The two surfaces, each grown by half the margin, meet in a ring of points. The plane that fits this ring best gives
/// the normal, and a point's distance from it the depth.
template <class G, class S>
void RBConvexPolyhedronDetectorBase<G, S>::handlePenetration(Frame const& frame1, Frame const& frame2)
{
    static Scratch<Array<Plane>> planes;
    static Scratch<Array<Point>> points;
    static Scratch<Array<Point>> intersections1;
    static Scratch<Array<Point>> intersections2;
    static Scratch<Set<Point const*>> critical1;
    static Scratch<Set<Point const*>> critical2;
    ScopedClear const clearPlanes(planes);
    ScopedClear const clearPoints(points);
    ScopedClear const clearIntersections1(intersections1);
    ScopedClear const clearIntersections2(intersections2);
    ScopedClear const clearCritical1(critical1);
    ScopedClear const clearCritical2(critical2);

    auto const* const shape1 = getGeometry1<RBConvexPolyhedronGeometry>();
    auto const* const shape2 = getGeometry2<G>();
    float const halfMargin = 0.5f * getCollisionEpsilon();
    // Shape 1 as seen from shape 2, and below, the reverse.
    Frame const relative = frame2.transformToLocal(frame1);

    for (unsigned int face = 0; face < shape1->getFaceCount(); ++face)
        planes.insert(relative.transformToParent(shape1->getFacePlane(face)));
    if constexpr (std::is_same_v<G, RBBoxGeometry>)
        clipBoxEdgesToPlanes(shape2, planes, intersections2, critical2, halfMargin);
    else
        clipEdgesToPlanes(shape2, planes, intersections2, critical2, halfMargin);

    planes.clear();
    Frame const reverse = frame1.transformToLocal(frame2);
    for (unsigned int face = 0; face < shape2->getFaceCount(); ++face)
        planes.insert(reverse.transformToParent(shape2->getFacePlane(face)));
    clipEdgesToPlanes(shape1, planes, intersections1, critical1, halfMargin);

    for (Point const& intersection : intersections1)
        points.insert(frame1.transformToParent(intersection));
    for (Point const& intersection : intersections2)
        points.insert(frame2.transformToParent(intersection));

    Plane const plane(points.getArray(), static_cast<int>(points.getCardinality()));
    if (!plane.isValid())
        return;
    float const height1 = plane.getNormalProjection(frame1.transformToParent(getMiddle(*shape1)));
    float const height2 = plane.getNormalProjection(frame2.transformToParent(getMiddle(*shape2)));
    Direction const normal = height2 < height1 ? -plane.getNormal() : plane.getNormal();

    // The vertices inside take no part in the fit.
    for (Point const* vertex : critical1)
        points.insert(frame1.transformToParent(*vertex));
    for (Point const* vertex : critical2)
        points.insert(frame2.transformToParent(*vertex));

    // A point of the ring lies on one surface and half a margin outside the other, which is where shapes that are
    // apart come to rest; so the depth below the ring is all that a contact asks the solver to undo. Asking for more
    // would leave the rows holding the shapes a margin too far apart once they are pushed out, and keep them there.
    for (Point const& point : points) {
        Vector const halfDepth = normal.scale(0.5f * plane.getDistanceTo(point));
        reportClosestPoint(point + halfDepth, point - halfDepth, normal);
    }
}

template class RBConvexPolyhedronDetectorBase<RBConvexPolyhedronGeometry, RBConvexPolyhedronGeometry::Support>;
template class RBConvexPolyhedronDetectorBase<RBBoxGeometry, Point>;

} // namespace tvk
