/*
 * Decides for each pairing of a sensor shape and a rigid-body shape whether the two overlap now.
 * `SensorInteraction` calls these tests when a pair is dirty, and keeps the answer. `Sides`
 * collects both shapes and their frames, and each test then works in whichever coordinates suit
 * its formula.
 */
#include "sensor/tvk_sensorpairs.h"

#include "gjk/tvk_gjk.h"
#include "rigidbody/tvk_rbelement.h"
#include "sensor/tvk_sensorshapes.h"
#include "shapes/tvk_shapeadapters.h"

namespace tvk {

namespace {

/// The two sides of a pair, as the classes that its element types stand for.
template <class SensorClass, class Geometry>
struct Sides {
    // The casts are unchecked. They rely on the module's table of pairs and on the sensor being
    // element 1.
    explicit Sides(SensorInteraction const* pair)
        : sensor(static_cast<SensorClass const*>(pair->getSensor())),
          element(static_cast<RBElement const*>(pair->getElement2())),
          shape(static_cast<Geometry const*>(element->getGeometry())), sensorFrame(sensor->getFrame()),
          shapeFrame(element->getGlobalGeometryFrame())
    {}

    // Members are initialised in the order of declaration, so `sensor` and `element` must stay
    // ahead of the members read from them.
    SensorClass const* sensor = nullptr;
    RBElement const* element = nullptr;
    Geometry const* shape = nullptr;
    Frame sensorFrame;
    Frame shapeFrame;
};

/// Such a shape has no closest point, though it answers with its origin.
bool isEmptyPolyhedron(RBElement const* element)
{
    return element->getElementId() == CONVEX_POLYHEDRON_ELEMENT &&
           static_cast<RBConvexPolyhedronGeometry const*>(element->getGeometry())->isEmpty();
}

} // namespace

bool SphereSensorRBInteraction::computeOverlap()
{
    Sides<SphereSensor, RBGeometry> const sides(this);
    if (isEmptyPolyhedron(sides.element))
        return false;

    Point const centre = sides.shapeFrame.transformToLocal(sides.sensorFrame.getOrigin());
    bool inside = false;
    Point const closest = sides.shape->getClosestPoint(centre, &inside, nullptr, nullptr, nullptr, nullptr, nullptr);
    // `inside` is needed because the surface of a large shape can be further off than the radius
    // while the centre lies within it. The comparison is strict: with radius 2, a closest point
    // 1.5 away overlaps (2.25 < 4), and one exactly 2 away does not.
    return inside || closest.getSquaredDistanceTo(centre) < square(sides.sensor->getRadius());
}

bool LineSensorRBInteraction::computeOverlap()
{
    Sides<LineSensor, RBGeometry> const sides(this);
    Point const start = sides.shapeFrame.transformToLocal(sides.sensorFrame.getOrigin());
    Vector const along = sides.shapeFrame.transformToLocal(Vector(sides.sensorFrame.getXAxis()));
    Point const end = start + along * sides.sensor->getLength();
    float t = 0.0f;
    return sides.shape->getLineIntersection(start, end, &t, nullptr, nullptr, nullptr, nullptr);
}

bool BoxSensorRBSphereInteraction::computeOverlap()
{
    Sides<BoxSensor, RBSphereGeometry> const sides(this);
    AABB const box(sides.sensor->getCorner());
    Point const centre = sides.sensorFrame.transformToLocal(sides.shapeFrame.getOrigin());
    // A centre within the box counts whatever the radius, so the distance only has to settle
    // centres outside. With half sizes of 1, a centre at (2.5, 0, 0) is 1.5 away and overlaps from
    // any radius above that.
    return box.contains(centre) || box.getDistanceTo(centre) < sides.shape->getRadius();
}

bool BoxSensorRBBoxInteraction::computeOverlap()
{
    Sides<BoxSensor, RBBoxGeometry> const sides(this);
    return sides.sensor->getBox().intersects(sides.shapeFrame.transformToParent(AABB(sides.shape->getCorner())));
}

bool BoxSensorRBCapsuleInteraction::computeOverlap()
{
    Sides<BoxSensor, RBCapsuleGeometry> const sides(this);
    AABB const box(sides.sensor->getCorner());
    Frame const capsuleFrame = sides.sensorFrame.transformToLocal(sides.shapeFrame);
    float const radius = sides.shape->getRadius();

    // The core is this line from t = -1 to 1. The distance is convex in t, so past either end that end is nearest.
    LineSegment const line(capsuleFrame.getOrigin(), capsuleFrame.transformToParent(sides.shape->getExtent()));
    float t = 0.0f;
    float const squaredDistance = box.getSquaredDistanceTo(line, &t);
    if (std::fabs(t) <= 1.0f)
        return squaredDistance < square(radius);
    // At t = 2.5 the nearest point of the core is its end at t = 1. The distance is measured again
    // from there, as `squaredDistance` belongs to a point beyond the capsule's core.
    return box.getDistanceTo(line.getPointAt(t < 0.0f ? -1.0f : 1.0f)) < radius;
}

bool BoxSensorRBConvexPolyhedronInteraction::computeOverlap()
{
    Sides<BoxSensor, RBConvexPolyhedronGeometry> const sides(this);
    if (sides.shape->isEmpty())
        return false;

    RBBoxGeometry const box(sides.sensor->getCorner());
    // Frames, shapes and starting points all go in the order polyhedron, box. The query gets the
    // address of the local `box`, which is declared first and so outlives it. The iteration limit
    // grows with the vertex count: 20 vertices ask for `gjkIterationLimit(40)`.
    GJKSolver<RBConvexPolyhedronAdapter, RBBoxAdapter> const query(
        sides.shapeFrame, sides.sensorFrame, sides.shape, &box, sides.shape->getStartingSupport(), Point(),
        gjkIterationLimit(2 * sides.shape->getVertexCount()), /*run*/ true);
    return query.isIntersecting();
}

} // namespace tvk
