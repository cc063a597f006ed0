/*
 * In each step these detectors reduce the shape to spheres or vertices in the field's frame and
 * leave the contacts to the base class. The inherited step runs first, so that old rows are given
 * back even when the field is empty. Then update() must succeed, because the shape's frame and the
 * threshold are worked out from the field frame it stores.
 */
#include "detectors/tvk_rbheightfielddetectors.h"

#include "math/tvk_linesegment.h"
#include "shapes/tvk_rbcapsulegeometry.h"
#include "shapes/tvk_rbconvexpolyhedrongeometry.h"
#include "shapes/tvk_rbspheregeometry.h"

namespace tvk {

void RBHeightFieldSphereDetector::onInteract(float dt)
{
    RBMultipleContactCollisionDetector::onInteract(dt);
    if (update())
        handleSphere(getShapeFrame().getOrigin(), getGeometry1<RBSphereGeometry>()->getRadius(), dt);
}

void RBCapsuleHeightFieldDetector::onInteract(float dt)
{
    RBMultipleContactCollisionDetector::onInteract(dt);
    if (!update())
        return;

    auto const* const capsule = getGeometry1<RBCapsuleGeometry>();
    Frame const frame = getShapeFrame();
    // Turned as a vector, without the frame's origin, so that adding and subtracting it gives the
    // two end centres.
    Vector const extent = frame.transformToParent(capsule->getExtent());
    handleSphere(frame.getOrigin() + extent, capsule->getRadius(), dt);
    handleSphere(frame.getOrigin() - extent, capsule->getRadius(), dt);
}

Vector RBCapsuleHeightFieldDetector::closestRayDistance(Point start1, Point end1, Point start2, Point end2, float* s,
                                                        float* t)
{
    LineSegment const first(start1, end1);
    LineSegment const second(start2, end2);
    float along1 = 0.0f;
    float along2 = 0.0f;
    first.getSquaredDistanceTo(second, &along1, &along2);
    if (s)
        *s = along1;
    if (t)
        *t = along2;
    return second.getPointAt(along2) - first.getPointAt(along1);
}

void RBConvexPolyhedronHeightFieldDetector::onInteract(float dt)
{
    RBMultipleContactCollisionDetector::onInteract(dt);
    if (!update())
        return;

    auto const* const polyhedron = getGeometry1<RBConvexPolyhedronGeometry>();
    Frame const frame = getShapeFrame();
    // One reach serves all vertices, as it uses the body's velocity without its spin: falling at 2
    // with a dt of 0.01 adds 0.02 to the margin.
    float const threshold = getThreshold(dt);
    for (unsigned int index = 0; index < polyhedron->getVertexCount(); ++index)
        handlePoint(getField().normalized(polyhedron->getVertex(index)->getPoint(frame)), threshold);
}

} // namespace tvk
