#include "detectors/tvk_rbroundcustomtrianglemeshdetectors.h"

#include "detectors/tvk_fieldfootprint.h"
#include "rigidbody/tvk_rigidbody.h"
#include "shapes/tvk_rbcapsulegeometry.h"
#include "shapes/tvk_rbheightfieldgeometry.h"
#include "shapes/tvk_rbspheregeometry.h"

namespace tvk {

namespace {

/// Lasting contacts for any one normal: a sphere touches a surface at one point, and a capsule that lies on one is held
/// up at its two ends.
constexpr unsigned int sphereContactsPerNormal = 1;
constexpr unsigned int capsuleContactsPerNormal = 2;

/// A core nearer to a triangle than this lies on it: the vector between the two is noise.
constexpr float leastCoreDistance = 1e-4f;

/// A capsule has sunk deep when the squared distance of its core is below this share of its squared radius.
constexpr float deepShare = 0.9f;

/// A core lies across a face from its closest point there when the line between them runs along the face's normal,
/// up to this cosine.
constexpr float acrossFaceAlignment = 0.99f;

/// A capsule lies flat on a triangle up to this cosine between its core and the triangle's normal.
constexpr float flatAlignment = 0.1f;

/// Whether the parameters of a point of a triangle put it inside the face, off its edges.
bool isInsideFace(float s, float t)
{
    return s > 0.0f && t > 0.0f && s + t < 1.0f;
}

/// From a world point of the triangle, at (s, t), to one of the core. A core over the face and within `margin` of it
/// stays on the side that a lasting contact holds it on, which `getHeldSide` gives (0 for none): a core that rests on
/// a mesh sags below the face by a rounding, and a mesh has two sides and no inside to tell which is right.
/// `coreInMesh` is the core's point in the mesh's frame, and `up` the triangle's normal there, which `getWorldUp` gives
/// in the world's frame.
template <class WorldUp, class HeldSide>
Direction findNormal(Point const& pointOnMesh, Point const& pointOnCore, Triangle const& triangle, Direction const& up,
                     Frame const& triangleFrame, Point const& coreInMesh, float s, float t, float margin,
                     WorldUp const& getWorldUp, HeldSide const& getHeldSide)
{
    Direction const normal(pointOnCore - pointOnMesh);
    if (normal.getOriginalLength() < leastCoreDistance)
        return getWorldUp();
    if (!isInsideFace(s, t))
        return normal;
    // A closest point on an edge may round to inside the face, most of all on a long, steep one; the face's normal
    // applies only where the core lies across the face from its closest point.
    if (std::fabs(getWorldUp().dot(normal)) < acrossFaceAlignment)
        return normal;
    float const height = up.dot(coreInMesh - triangle.getOrigin());
    if (std::fabs(height) >= margin)
        return normal;
    int const side = getHeldSide();
    if (side == 0 || (height < 0.0f ? -1 : 1) == side)
        return normal;
    return triangleFrame.transformToParent(side > 0 ? up : Direction(-Vector(up)));
}

/// A round shape is lifted straight out of a field while the point this share of its radius below its core is inside:
/// so sunk, it meets the neighbouring triangles' edges from the side. Resting on a slope of up to 60 degrees it is not.
constexpr float liftingShare = 0.5f;

/// How a point of a core, in the mesh's frame, stands against a height field: whether the shape is sunk so deep that
/// the point `reach` below it is inside the field. Nothing is inside a mesh that is not a field.
struct FieldDepth {
    FieldDepth(RBHeightFieldGeometry const* field, Point const& point, float reach) : point(point)
    {
        if (field) {
            field->getClosestPoint(point - Vector(0.0f, reach, 0.0f), &inside, nullptr, nullptr, nullptr, nullptr,
                                   nullptr);
        }
    }

    Point point;
    bool inside = false;
};

/// The contact that lifts a point below a field's surface out along the normal of the triangle over it, by its depth
/// under that triangle's plane, as a slab's top face would; the closest point of a neighbouring triangle lies to the
/// side and would throw the shape sideways. All is in world coordinates.
struct Lift {
    Lift(FieldDepth const& depth, Triangle const& triangle, float radius, Frame const& triangleFrame)
        : pointOnMesh(triangleFrame.transformToParent(depth.point + Vector(triangle.getNormal()) *
                                                                        getDepthBelow(depth.point, triangle))),
          normal(triangleFrame.transformToParent(triangle.getNormal())),
          pointOnObject(triangleFrame.transformToParent(depth.point) - normal.scale(radius))
    {}

    Point pointOnMesh;
    Direction normal;
    Point pointOnObject;
};

} // namespace

void RBSphereCustomTriangleMeshDetector::onInsert()
{
    RBCustomTriangleMeshCollisionDetector::onInsert();
    getContactManager()->setMaximumContactCount(sphereContactsPerNormal);
}

void RBSphereCustomTriangleMeshDetector::onInteract(float dt)
{
    RBCustomTriangleMeshCollisionDetector::onInteract(dt);
    Point const centre = getObjectFrame().getOrigin();
    Point const centreInMesh = getObjectInTriangleFrame().getOrigin();
    float const radius = getGeometry2<RBSphereGeometry>()->getRadius();
    FieldDepth const depth(asField(getCustomTriangleMeshGeometry()), centreInMesh, liftingShare * radius);

    while (RBCachedTriangle const* const cached = getNextTriangle()) {
        Triangle const& triangle = cached->getRBTriangle().getTriangle();
        if (depth.inside) {
            if (isUnder(centreInMesh, triangle)) {
                Lift const lift(depth, triangle, radius, getTriangleFrame());
                reportClosestPoint(lift.pointOnMesh, lift.pointOnObject, lift.normal);
            }
            continue;
        }
        float s = 0.0f;
        float t = 0.0f;
        triangle.getSquaredDistanceTo(centreInMesh, &s, &t);
        Point const pointOnMesh = getTriangleFrame().transformToParent(triangle.getPointAt(s, t));
        Direction const normal = findNormal(
            pointOnMesh, centre, triangle, getFaceNormal(), getTriangleFrame(), centreInMesh, s, t,
            getCollisionEpsilon(), [this] { return getWorldFaceDirection(); }, [this] { return findHeldSide(); });
        reportClosestPoint(pointOnMesh, centre - normal.scale(radius), normal, s, t);
    }
    finish();
    lineUpContacts(*getContactManager(), LineSegment(centre, centre));
}

void RBCapsuleCustomTriangleMeshDetector::onInsert()
{
    RBCustomTriangleMeshCollisionDetector::onInsert();
    getContactManager()->setMaximumContactCount(capsuleContactsPerNormal);
}

void RBCapsuleCustomTriangleMeshDetector::onInteract(float dt)
{
    RBCustomTriangleMeshCollisionDetector::onInteract(dt);
    RBCapsuleGeometry const* const capsule = getGeometry2<RBCapsuleGeometry>();
    Vector const halfCore = getObjectInTriangleFrame().transformToParent(capsule->getExtent());
    LineSegment const core(getObjectInTriangleFrame().getOrigin() - halfCore, halfCore * 2.0f);

    RBHeightFieldGeometry const* const field = asField(getCustomTriangleMeshGeometry());
    float const radius = capsule->getRadius();
    float const reach = liftingShare * radius;
    FieldDepth const ends[] = {FieldDepth(field, core.getOrigin(), reach),
                               FieldDepth(field, core.getEndPoint(), reach)};
    bool const isEndInside = ends[0].inside || ends[1].inside;
    while (RBCachedTriangle const* const cached = getNextTriangle()) {
        Triangle const& triangle = cached->getRBTriangle().getTriangle();
        // The ends below a field are lifted out by the triangles over them.
        for (FieldDepth const& end : ends) {
            if (end.inside && isUnder(end.point, triangle)) {
                Lift const lift(end, triangle, radius, getTriangleFrame());
                reportClosestPoint(lift.pointOnMesh, lift.pointOnObject, lift.normal);
            }
        }
        testTriangle(triangle, core, radius, field, isEndInside, dt);
    }
    finish();
    lineUpContacts(*getContactManager(), getTriangleFrame().transformToParent(core));
}

/// The ends of a core and their heights over the plane of the current triangle, all in the mesh's frame.
struct RBCapsuleCustomTriangleMeshDetector::CoreEnds {
    CoreEnds(LineSegment const& core, Triangle const& triangle, Direction const& up)
        : points{core.getOrigin(), core.getEndPoint()}, heights{up.dot(points[0] - triangle.getOrigin()),
                                                                up.dot(points[1] - triangle.getOrigin())}
    {}

    bool isAcrossPlane() const { return (heights[0] < 0.0f) != (heights[1] < 0.0f); }

    Point points[2];
    float heights[2];
};

/// The triangle and the core are in the mesh's frame. `field` is the mesh when it is a height field, and
/// `isEndInside` tells whether an end of the core is below it.
void RBCapsuleCustomTriangleMeshDetector::testTriangle(Triangle const& triangle, LineSegment const& core, float radius,
                                                       RBHeightFieldGeometry const* field, bool isEndInside, float dt)
{
    Direction const& up = getFaceNormal();
    CoreEnds const ends(core, triangle, up);
    float endS[] = {0.0f, 0.0f};
    float endT[] = {0.0f, 0.0f};
    // Over a mesh, a core that stays on one side of the plane is held by the face wherever it lies over it, and needs
    // no closest points of its own.
    bool const mayPierce = field || ends.isAcrossPlane();
    if (!mayPierce && isOverFace(triangle, ends, endS, endT)) {
        reportEnds(triangle, ends, radius, endS, endT);
        return;
    }

    Frame const& frame = getTriangleFrame();
    float along = 0.0f;
    float s = 0.0f;
    float t = 0.0f;
    float const squaredDistance = triangle.getSquaredDistanceTo(core, &along, &s, &t);

    // A core that pierces the triangle's plane near the triangle has no closest point to go by: the end nearer to the
    // plane is pushed back to the side of the other end.
    if (squaredDistance < max(deepShare * square(radius), FLT_EPSILON) && ends.isAcrossPlane()) {
        Direction const axis(core.getExtent());
        float const alignment = axis.isZero() ? 0.0f : up.dot(axis);
        if (std::fabs(alignment) > flatAlignment) {
            // An end below a field is lifted out already.
            if (isEndInside)
                return;
            int const nearer = std::fabs(ends.heights[0]) < std::fabs(ends.heights[1]) ? 0 : 1;
            float const otherHeight = ends.heights[1 - nearer];
            // Unless a lasting contact holds the core on the side of the nearer end, or the whole core lay there a step
            // ago, as when it slides fast off a steep face onto a floor: then the other end went through.
            int side = findHeldSide();
            if (side == 0)
                side = findSideCameFrom(ends, dt);
            if (side != 0 && (otherHeight > 0.0f ? 1 : -1) != side && reportCrossing(triangle, ends, radius, side))
                return;
            // A core that crosses the plane beside the triangle, as one lying over the edge of a cliff crosses the
            // plane of its face, does not pierce it: its closest points are sound.
            if (squaredDistance < square(leastCoreDistance)) {
                Point const end = frame.transformToParent(ends.points[nearer]);
                Direction const normal = frame.transformToParent(otherHeight > 0.0f ? up : -up);
                reportClosestPoint(frame.transformToParent(triangle.getPointAt(s, t)), end - normal.scale(radius),
                                   normal, s, t);
                return;
            }
        }
    }

    Point const pointOnCoreInMesh = core.getPointAt(along);
    if (FieldDepth const depth(field, pointOnCoreInMesh, liftingShare * radius); depth.inside) {
        // A core that dips into the field between two ends in the air is lifted where it dips.
        if (!isEndInside && isUnder(pointOnCoreInMesh, triangle)) {
            Lift const lift(depth, triangle, radius, frame);
            reportClosestPoint(lift.pointOnMesh, lift.pointOnObject, lift.normal);
        }
        return;
    }
    if (mayPierce && isOverFace(triangle, ends, endS, endT)) {
        reportEnds(triangle, ends, radius, endS, endT);
        return;
    }
    if (!field && ends.isAcrossPlane() && reportCrossing(triangle, ends, radius, findCrossingSide(core)))
        return;
    if (!field && radius < getCollisionEpsilon()) {
        // A thin core that lies across the seam of two triangles has its closest point to each on the seam, and as it
        // tips its far end would swing through the surface before a contact there could form: each triangle also
        // holds the end over its face, as it holds a core that lies wholly over it. A thicker one is caught by its
        // closest points in time.
        float const height = up.dot(pointOnCoreInMesh - triangle.getOrigin());
        for (int end = 0; end < 2; ++end) {
            triangle.getSquaredDistanceTo(ends.points[end], &endS[end], &endT[end]);
            if (isInsideFace(endS[end], endT[end]) && (ends.heights[end] < 0.0f) == (height < 0.0f))
                reportCorePoint(triangle, ends.points[end], radius, endS[end], endT[end]);
        }
    }
    reportCorePoint(triangle, pointOnCoreInMesh, radius, s, t);
}

/// A core over the face is held at both ends. The nearer end is the closest point. A rolling or tipping capsule would
/// turn the lasting contact there away in a step, or swing its other end through, so the triangle holds it at both
/// ends at once. The nearer end comes last, so that the triangle is measured at its distance. `s` and `t` are the
/// ends' edge parameters on the triangle.
void RBCapsuleCustomTriangleMeshDetector::reportEnds(Triangle const& triangle, CoreEnds const& ends, float radius,
                                                     float const* s, float const* t)
{
    int const nearer = std::fabs(ends.heights[0]) < std::fabs(ends.heights[1]) ? 0 : 1;
    for (int const end : {1 - nearer, nearer})
        reportCorePoint(triangle, ends.points[end], radius, s[end], t[end]);
}

/// The side from which a core that crosses a triangle's plane came, or 0 where that is not known well enough to push
/// it back: the side that a lasting contact holds it on, or, where it lies nearly flat, the one it moves away from.
int RBCapsuleCustomTriangleMeshDetector::findCrossingSide(LineSegment const& core)
{
    if (int const side = findHeldSide(); side != 0)
        return side;
    Direction const& up = getFaceNormal();
    Direction const axis(core.getExtent());
    if (axis.isZero() || std::fabs(up.dot(axis)) > flatAlignment)
        return 0;
    Point const centre = getObjectFrame().getOrigin();
    Vector const velocity =
        getRigidBody2()->getGlobalPointVelocity(centre) - getRigidBody1()->getGlobalPointVelocity(centre);
    float const along = Vector(getTriangleFrame().transformToParent(up)).dot(velocity);
    return along < 0.0f ? 1 : along > 0.0f ? -1 : 0;
}

/// The side of the triangle's plane on which both ends of the core lay a step ago, as its velocity along the normal
/// tells, or 0 when it crossed the plane then too.
int RBCapsuleCustomTriangleMeshDetector::findSideCameFrom(CoreEnds const& ends, float dt)
{
    Point const centre = getObjectFrame().getOrigin();
    Vector const velocity =
        getRigidBody2()->getGlobalPointVelocity(centre) - getRigidBody1()->getGlobalPointVelocity(centre);
    float const travel = Vector(getWorldFaceDirection()).dot(velocity) * dt;
    float const before[] = {ends.heights[0] - travel, ends.heights[1] - travel};
    if (before[0] > 0.0f && before[1] > 0.0f)
        return 1;
    if (before[0] < 0.0f && before[1] < 0.0f)
        return -1;
    return 0;
}

/// A core that swings through a triangle's plane in a step, as a capsule that topples lands, has its closest point
/// where it crosses, or on an edge below the face, and that would hold it where it is or pull it further through. The
/// part of it that went through, where it lies over the face, is pushed back out to `side`, the side it came from (+1
/// along the triangle's normal, -1 against it, 0 for none known). Returns whether it reported.
bool RBCapsuleCustomTriangleMeshDetector::reportCrossing(Triangle const& triangle, CoreEnds const& core, float radius,
                                                         int side)
{
    Direction const& up = getFaceNormal();
    Point const* const ends = core.points;
    float const* const heights = core.heights;
    if (side == 0 || !core.isAcrossPlane())
        return false;
    int const sunk = (heights[0] < 0.0f) == (side > 0) ? 0 : 1;
    Point const crossing =
        ends[1 - sunk] + (ends[sunk] - ends[1 - sunk]) * (heights[1 - sunk] / (heights[1 - sunk] - heights[sunk]));
    // The stretch from the crossing to the sunk end, cut to the part that lies over the face.
    Vector const through = ends[sunk] - crossing;
    float first = 0.0f;
    float last = 1.0f;
    for (unsigned int edge = 0; edge < 3; ++edge) {
        Point const from = triangle.getVertex(edge);
        Vector const inward = Vector(up).cross(triangle.getVertex((edge + 1) % 3) - from);
        float const offset = inward.dot(crossing - from);
        float const rate = inward.dot(through);
        if (rate == 0.0f) {
            if (offset < 0.0f)
                return false;
        } else if (rate > 0.0f) {
            first = max(first, -offset / rate);
        } else {
            last = min(last, -offset / rate);
        }
    }
    if (first > last)
        return false;

    Frame const& frame = getTriangleFrame();
    float s = 0.0f;
    float t = 0.0f;
    // The end that stayed out holds the core too, where it is over the face; the deepest point comes last, so that the
    // triangle is measured at its depth.
    triangle.getSquaredDistanceTo(ends[1 - sunk], &s, &t);
    if (isInsideFace(s, t))
        reportCorePoint(triangle, ends[1 - sunk], radius, s, t);
    Point const deepest = crossing + through * last;
    Point const foot = deepest - Vector(up) * up.dot(deepest - triangle.getOrigin());
    triangle.getSquaredDistanceTo(foot, &s, &t);
    Direction const normal = frame.transformToParent(side > 0 ? up : Direction(-Vector(up)));
    reportClosestPoint(frame.transformToParent(foot), frame.transformToParent(deepest) - normal.scale(radius), normal,
                       s, t);
    return true;
}

/// Whether both ends of the core lie over the triangle's face, on one side of it or both within the margin of it. The
/// ends' edge parameters on the triangle go to `s` and `t`, up to the first that is not over the face.
bool RBCapsuleCustomTriangleMeshDetector::isOverFace(Triangle const& triangle, CoreEnds const& ends, float* s,
                                                     float* t) const
{
    for (int end = 0; end < 2; ++end) {
        triangle.getSquaredDistanceTo(ends.points[end], &s[end], &t[end]);
        if (!isInsideFace(s[end], t[end]))
            return false;
    }
    float const margin = getCollisionEpsilon();
    return !ends.isAcrossPlane() || (std::fabs(ends.heights[0]) < margin && std::fabs(ends.heights[1]) < margin);
}

/// The point of the core and its closest point on the triangle, at (s, t), are in the mesh's frame.
void RBCapsuleCustomTriangleMeshDetector::reportCorePoint(Triangle const& triangle, Point const& pointOnCoreInMesh,
                                                          float radius, float s, float t)
{
    Frame const& frame = getTriangleFrame();
    Point const pointOnMesh = frame.transformToParent(triangle.getPointAt(s, t));
    Point const pointOnCore = frame.transformToParent(pointOnCoreInMesh);
    Direction const normal = findNormal(
        pointOnMesh, pointOnCore, triangle, getFaceNormal(), frame, pointOnCoreInMesh, s, t, getCollisionEpsilon(),
        [this] { return getWorldFaceDirection(); }, [this] { return findHeldSide(); });
    reportClosestPoint(pointOnMesh, pointOnCore - normal.scale(radius), normal, s, t);
}

} // namespace tvk
