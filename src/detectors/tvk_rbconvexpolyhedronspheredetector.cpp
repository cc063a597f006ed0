/*
 * Reduces the sphere to its centre, runs GJK between that point and the polyhedron, and turns the
 * answer into at most one contact a step. The radius enters only afterwards, in the distances. A
 * centre outside takes its normal from a face or from the separation, and one inside takes the
 * nearest face plane. Each query leaves its support in `hint` for the next.
 */
#include "detectors/tvk_rbconvexpolyhedronspheredetector.h"

#include "foundation/tvk_scratch.h"
#include "gjk/tvk_gjk.h"
#include "shapes/tvk_shapeadapters.h"

namespace tvk {

namespace {

using Polyhedron = RBConvexPolyhedronGeometry;
using CentreQuery = GJKSolver<RBConvexPolyhedronAdapter, GJKFixedPointAdapter>;

/// The face in which the closest point lies; null when that is a vertex or on an edge.
Polyhedron::Face const* findClosestFace(CentreQuery const& gjk)
{
    static Scratch<Set<Polyhedron::Support>> feature;
    ScopedClear const clearFeature(feature);
    gjk.collectSupportFeatures(feature);

    // Two supports that no edge joins span a diagonal, so the closest point lies inside the face
    // they share.
    if (feature.getCardinality() == 2 && !Polyhedron::findEdge(feature[0].vertex, feature[1].vertex))
        return Polyhedron::findFace(feature[0].vertex, feature[1].vertex);
    if (feature.getCardinality() == 3)
        return Polyhedron::findFace(feature[0].vertex, feature[1].vertex, feature[2].vertex);
    return nullptr;
}

} // namespace

void RBConvexPolyhedronSphereDetector::onInsert()
{
    // The swap comes first, since `getGeometry1` below must find the polyhedron.
    putFirst(CONVEX_POLYHEDRON_ELEMENT);
    RBSingleContactCollisionDetector::onInsert();
    hint = getGeometry1<Polyhedron>()->getStartingSupport();
}

void RBConvexPolyhedronSphereDetector::onInteract__(float dt)
{
    RBSingleContactCollisionDetector::onInteract(dt);
    auto const* const polyhedron = getGeometry1<Polyhedron>();
    if (polyhedron->isEmpty())
        return;

    Frame const frame = getRBElement1()->getGlobalGeometryFrame();
    Point const centre = getRBElement2()->getGlobalGeometryFrame().getOrigin();
    Point const localCentre = frame.transformToLocal(centre);
    float const radius = getGeometry2<RBSphereGeometry>()->getRadius();
    // Both frames are the identity, so the query runs in the polyhedron's frame and its separation
    // must be turned to the world afterwards.
    CentreQuery const gjk(Frame(), Frame(), polyhedron, nullptr, hint, localCentre,
                          gjkIterationLimit(polyhedron->getVertexCount()), true);
    hint = *gjk.getSupportA();

    if (gjk.isIntersecting()) {
        // The projection is not positive in here: a centre 0.2 behind the plane with radius 1
        // gives -1.2.
        Plane const& nearest = polyhedron->findNearestPlane(localCentre);
        insertContactConstraint(centre, frame.transformToParent(nearest.getNormal()),
                                nearest.getNormalProjection(localCentre) - radius, 0, 0);
        return;
    }

    Vector const separation = frame.transformToParent(gjk.getSeparation());
    float const distance = separation.getLength();
    // Written negated so that a NaN distance leaves too, before the division.
    if (!(distance > 0.0f))
        return;
    Direction const towardsCentre(separation / distance, true);
    float const margin = getCollisionEpsilon();
    float const approach = distance > margin ? getApproach(towardsCentre, dt) : 0.0f;
    if (distance > approach + radius + margin)
        return;

    // A face's own normal is steadier than the one from the closest points.
    float const error = distance - (0.5f * margin + radius);
    // With radius 1 and margin 0.04, a distance of 1.01 gives an error of -0.01, as rest is at
    // 1.02.
    if (Polyhedron::Face const* const face = findClosestFace(gjk)) {
        Direction const normal = frame.transformToParent(face->plane.getNormal());
        insertContactConstraint(centre - normal.scale(face->plane.getNormalProjection(localCentre)), normal, error, 0,
                                0);
    } else {
        insertContactConstraint(centre - separation, towardsCentre, error, 0, 0);
    }
}

} // namespace tvk
