/*
 * Finds contacts between a convex polyhedron and a character's capsules. For each capsule a GJK
 * query rules out those that are too far away. The ends of the capsule's axis are then tested
 * against the surface, and the polyhedron's edges follow unless both ends touch. The support point
 * that a query ends with is where the next one starts, whichever capsule that is for.
 */
#include "character/tvk_characterrbconvexpolyhedrondetector.h"

#include "detectors/tvk_surfacepoint.h"
#include "gjk/tvk_gjk.h"
#include "shapes/tvk_shapeadapters.h"

namespace tvk {
namespace {

/// A point of the axis no further from the polyhedron's surface than this gives no normal.
constexpr float leastNormalDistance = 0.001f;

} // namespace

void CharacterRBConvexPolyhedronDetector::onInsert()
{
    CharacterRBCollisionDetector::onInsert();
    supportHint = getShape<RBConvexPolyhedronGeometry>().getStartingSupport();
}

void CharacterRBConvexPolyhedronDetector::onInteract(float dt)
{
    CharacterRBCollisionDetector::onInteract(dt);
    if (getShape<RBConvexPolyhedronGeometry>().isEmpty())
        return;
    Frame const frame = getRBElement()->getGlobalGeometryFrame();
    forEachCapsule([&](CharacterGeometry* capsule, unsigned int) { testCapsule(frame, capsule, dt); });
}

/// From the polyhedron to the capsule's surface, in world coordinates; zero when they overlap.
Vector CharacterRBConvexPolyhedronDetector::findSeparation(Frame const& polyhedronFrame,
                                                           CharacterGeometry const* capsule)
{
    auto const& polyhedron = getShape<RBConvexPolyhedronGeometry>();
    // The capsule is already in world coordinates, hence the identity frame.
    GJKSolver<RBConvexPolyhedronAdapter, GJKAdapter<CharacterGeometry>> const query(
        polyhedronFrame, Frame(), &polyhedron, capsule, supportHint, capsule->getEnd1(),
        gjkIterationLimit(2 * polyhedron.getVertexCount()), true);
    supportHint = *query.getSupportA();
    return query.getSeparation();
}

void CharacterRBConvexPolyhedronDetector::testCapsule(Frame const& polyhedronFrame, CharacterGeometry* capsule,
                                                      float dt)
{
    // The direction is normalised but remembers its length. On overlap it is zero, which does no
    // harm: the gap is then 0, and getApproach returns 0 without using the normal.
    Direction const separation(findSeparation(polyhedronFrame, capsule));
    float const gap = separation.getOriginalLength();
    float const radius = capsule->getRadius();
    float const epsilon = getCollisionEpsilon();
    // This is the distance from the axis below which a contact counts. A radius of 0.1, a margin
    // of 0.01 and an approach of 0.06 make it 0.17.
    float const reach = radius + epsilon + getApproach(capsule, gap, separation, dt);
    if (gap > reach)
        return;

    // The rest is done in the polyhedron's frame, so that no edge has to be transformed.
    auto const offer = [&](Point const& onAxis, Direction const& normal, float distance) {
        bool const touches = distance < reach && std::fabs(distance) > leastNormalDistance;
        if (touches) {
            // The point lies halfway between the two surfaces, measured back from the axis. At a
            // distance of 0.12 with a radius of 0.1 they are 0.12 and 0.1 away, so the point is
            // 0.11 away; with a margin of 0.01 the error is 0.12 - 0.1 - 0.005 = 0.015.
            Point const point = onAxis - normal.scale((distance + radius) / 2);
            insertContactConstraint(polyhedronFrame.transformToParent(point), polyhedronFrame.transformToParent(normal),
                                    distance - radius - epsilon / 2, 0, 0, capsule);
        }
        return touches;
    };

    auto const& polyhedron = getShape<RBConvexPolyhedronGeometry>();
    LineSegment const axis = polyhedronFrame.transformToLocal(capsule->getAxis());
    // Two touching ends already support the capsule along its length, so the edges are needed only
    // when an end hangs free. The second end is tested even if the first fails, since it may still
    // give a contact.
    bool bothEndsTouch = true;
    for (Point const& end : {axis.getOrigin(), axis.getEndPoint()}) {
        if (SurfacePoint const nearest(polyhedron, end); !offer(end, nearest.normal, nearest.distance))
            bothEndsTouch = false;
    }
    if (bothEndsTouch)
        return;

    for (unsigned int index = 0; index < polyhedron.getEdgeCount(); ++index) {
        RBConvexPolyhedronGeometry::Edge const* const record = polyhedron.getEdge(index);
        LineSegment const edge(record->vertex1->point, record->vertex2->point);
        float alongAxis = 0;
        float alongEdge = 0;
        // The squares save a root for edges out of reach, and equality is refused just as in the
        // offer.
        if (axis.getSquaredDistanceTo(edge, &alongAxis, &alongEdge) >= square(reach))
            continue;
        Point const onAxis = axis.getPointAt(alongAxis);
        // Where the axis crosses the edge this is zero and has no direction; its length of 0 then
        // makes the offer refuse it.
        Direction const normal(onAxis - edge.getPointAt(alongEdge));
        offer(onAxis, normal, normal.getOriginalLength());
    }
}

} // namespace tvk
