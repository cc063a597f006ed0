#include "detectors/tvk_rbconvexpolyhedroncapsuledetector.h"

#include "detectors/tvk_polyhedroncapsulecontacts.h"
#include "foundation/tvk_scratch.h"
#include "gjk/tvk_gjk.h"
#include "shapes/tvk_shapeadapters.h"

namespace tvk {

namespace {

/// The capsule's axis has two ends, and one contact comes from each once the axis enters the polyhedron.
constexpr unsigned int axisEndCount = 2;

/// One end of an axis that is being clipped to a polyhedron, in the polyhedron's frame.
struct AxisEnd {
    void noteHeight(float heightAboveFace, unsigned int index)
    {
        if (heightAboveFace > height) {
            height = heightAboveFace;
            face = index;
        }
    }

    Point point;
    /// Whether the end lay outside, and has been moved to where the axis meets the surface.
    bool isClipped = false;
    /// The face that the end stood highest above, or least deep below, and that signed height.
    unsigned int face = 0;
    float height = -FLT_MAX;
};

void clipAxis(RBConvexPolyhedronGeometry const& polyhedron, AxisEnd& start, AxisEnd& end)
{
    for (unsigned int face = 0; face < polyhedron.getFaceCount(); ++face) {
        Plane const& plane = polyhedron.getFace(face)->plane;
        float const startHeight = plane.getNormalProjection(start.point);
        float const endHeight = plane.getNormalProjection(end.point);
        if (startHeight * endHeight < 0.0f) {
            AxisEnd& outside = startHeight > 0.0f ? start : end;
            outside.point = LineSegment(start.point, end.point).getPointAt(startHeight / (startHeight - endHeight));
            outside.isClipped = true;
        }
        start.noteHeight(startHeight, face);
        end.noteHeight(endHeight, face);
    }
}

/// The face whose normal pushes the capsule out, and the height of each end of the clipped axis along it.
struct Push {
    unsigned int face = 0;
    float heights[axisEndCount] = {};
};

/// A clipped end lies on the surface, at height 0. An end inside keeps its own height, above the face that it is least
/// deep below: the least depth from which one face can push it out. Where both ends are clipped, the axis passes right
/// through, and the end whose face is not chosen lies elsewhere on the surface, so it is measured from the chosen face,
/// on or below it. The higher end is the one with the greater height; the end of the axis is higher in a tie.
///
///     start clipped | end clipped | higher end | face    | height of the start | height of the end
///     yes           | no          | either     | start's | 0                   | its own
///     no            | yes         | either     | end's   | its own             | 0
///     yes           | yes         | start      | start's | 0                   | above start's face
///     yes           | yes         | end        | end's   | above end's face    | 0
///     no            | no          | start      | start's | its own             | its own
///     no            | no          | end        | end's   | its own             | its own
Push choosePush(RBConvexPolyhedronGeometry const& polyhedron, AxisEnd const& start, AxisEnd const& end)
{
    auto const heightAboveFaceOf = [&polyhedron](AxisEnd const& owner, AxisEnd const& measured) {
        return polyhedron.getFace(owner.face)->plane.getNormalProjection(measured.point);
    };
    bool const isStartHigher = end.height < start.height;

    if (start.isClipped && !end.isClipped)
        return {start.face, {0.0f, end.height}};
    if (!start.isClipped && end.isClipped)
        return {end.face, {start.height, 0.0f}};
    if (start.isClipped && end.isClipped && isStartHigher)
        return {start.face, {0.0f, heightAboveFaceOf(start, end)}};
    if (start.isClipped && end.isClipped)
        return {end.face, {heightAboveFaceOf(end, start), 0.0f}};
    if (isStartHigher)
        return {start.face, {start.height, end.height}};
    return {end.face, {start.height, end.height}};
}

} // namespace

void RBConvexPolyhedronCapsuleDetector::onInsert()
{
    putFirst(CONVEX_POLYHEDRON_ELEMENT);
    RBMultipleContactCollisionDetector::onInsert();
    hint = getGeometry1<RBConvexPolyhedronGeometry>()->getStartingSupport();
}

void RBConvexPolyhedronCapsuleDetector::onInteract__(float dt)
{
    RBMultipleContactCollisionDetector::onInteract(dt);
    auto const* const polyhedron = getGeometry1<RBConvexPolyhedronGeometry>();
    if (polyhedron->isEmpty())
        return;

    Frame const frame1 = getRBElement1()->getGlobalGeometryFrame();
    Frame const frame2 = getRBElement2()->getGlobalGeometryFrame();
    GJKSolver<RBConvexPolyhedronAdapter, RBCapsuleCoreAdapter> const gjk(
        frame1, frame2, polyhedron, getGeometry2<RBCapsuleGeometry>(), hint, Point(),
        gjkIterationLimit(2 * polyhedron->getVertexCount()), true);
    hint = *gjk.getSupportA();

    if (gjk.isIntersecting())
        handleEnteringAxis(frame1, frame2);
    else
        handleClearAxis(frame1, frame2, Direction(gjk.getSeparation()), dt);
}

void RBConvexPolyhedronCapsuleDetector::handleClearAxis(Frame const& frame1, Frame const& frame2,
                                                        Direction const& separation, float dt)
{
    auto const* const capsule = getGeometry2<RBCapsuleGeometry>();
    float const margin = getCollisionEpsilon();
    float const distance = separation.getOriginalLength();
    float const reach = capsule->getRadius() + margin + (distance > margin ? getApproach(separation, dt) : 0.0f);
    if (separation.isZero() || distance > reach)
        return;

    Point const lower = frame2.transformToParent(Point(-capsule->getExtent()));
    Point const upper = frame2.transformToParent(Point(capsule->getExtent()));
    CapsuleProbe const probe{{lower, upper}, LineSegment(upper, lower), capsule->getRadius(), 0.0f, reach};

    static Scratch<Array<PolyhedronCapsuleContact>> contacts;
    ScopedClear const clearContacts(contacts);
    findPolyhedronCapsuleContacts(*getGeometry1<RBConvexPolyhedronGeometry>(), frame1, probe, contacts);
    for (PolyhedronCapsuleContact const& contact : contacts)
        insertContactConstraint(contact.point, contact.normal, contact.gap - 0.5f * margin, 0, 0, 0);
}

void RBConvexPolyhedronCapsuleDetector::handleEnteringAxis(Frame const& frame1, Frame const& frame2)
{
    auto const* const polyhedron = getGeometry1<RBConvexPolyhedronGeometry>();
    auto const* const capsule = getGeometry2<RBCapsuleGeometry>();
    AxisEnd ends[axisEndCount] = {{frame1.transformToLocal(frame2.transformToParent(Point(-capsule->getExtent())))},
                                  {frame1.transformToLocal(frame2.transformToParent(Point(capsule->getExtent())))}};
    clipAxis(*polyhedron, ends[0], ends[1]);

    Push const push = choosePush(*polyhedron, ends[0], ends[1]);
    Direction const normal = frame1.transformToParent(polyhedron->getFace(push.face)->plane.getNormal());
    for (unsigned int index = 0; index < axisEndCount; ++index)
        insertContactConstraint(frame1.transformToParent(ends[index].point), normal,
                                push.heights[index] - capsule->getRadius(), 0, 0, 0);
}

} // namespace tvk
