#include "detectors/tvk_rbroundcustomtrianglemeshdetectors.h"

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

/// A capsule lies flat on a triangle up to this cosine between its core and the triangle's normal.
constexpr float flatAlignment = 0.1f;

/// From a world point of the triangle to one of the core.
Direction findNormal(Point const& pointOnMesh, Point const& pointOnCore, Triangle const& triangle,
                     Frame const& triangleFrame)
{
    Direction const normal(pointOnCore - pointOnMesh);
    if (normal.getOriginalLength() < leastCoreDistance)
        return triangleFrame.transformToParent(triangle.getNormal());
    return normal;
}

/// The height field that a mesh is, or null. A field is solid below its surface; any other mesh has two sides.
RBHeightFieldGeometry const* asField(RBCustomTriangleMeshGeometry const* mesh)
{
    return mesh->hasCapability(RBHeightFieldGeometry::classID()) ? static_cast<RBHeightFieldGeometry const*>(mesh)
                                                                 : nullptr;
}

/// Whether a point in the mesh's frame lies inside a height field.
bool isInside(RBHeightFieldGeometry const* field, Point const& point)
{
    bool inside = false;
    if (field)
        field->getClosestPoint(point, &inside, nullptr, nullptr, nullptr, nullptr, nullptr);
    return inside;
}

/// A core point inside a field is pushed out through the top, whichever side of the triangle it lies on.
Direction pushOutOfField(Direction const& normal, bool inside, Frame const& triangleFrame)
{
    return inside && normal.dot(triangleFrame.getYAxis()) < 0.0f ? -normal : normal;
}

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
    bool const inside = isInside(asField(getCustomTriangleMeshGeometry()), centreInMesh);

    while (RBCachedTriangle const* const cached = getNextTriangle()) {
        Triangle const& triangle = cached->getRBTriangle().getTriangle();
        float s = 0.0f;
        float t = 0.0f;
        triangle.getSquaredDistanceTo(centreInMesh, &s, &t);
        Point const pointOnMesh = getTriangleFrame().transformToParent(triangle.getPointAt(s, t));
        Direction const normal =
            pushOutOfField(findNormal(pointOnMesh, centre, triangle, getTriangleFrame()), inside, getTriangleFrame());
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
    while (RBCachedTriangle const* const cached = getNextTriangle())
        testTriangle(cached->getRBTriangle().getTriangle(), core, capsule->getRadius(), field);
    finish();
    lineUpContacts(*getContactManager(), getTriangleFrame().transformToParent(core));
}

/// The triangle and the core are in the mesh's frame. `field` is the mesh when it is a height field.
void RBCapsuleCustomTriangleMeshDetector::testTriangle(Triangle const& triangle, LineSegment const& core, float radius,
                                                       RBHeightFieldGeometry const* field)
{
    Frame const& frame = getTriangleFrame();
    float along = 0.0f;
    float s = 0.0f;
    float t = 0.0f;
    float const squaredDistance = triangle.getSquaredDistanceTo(core, &along, &s, &t);
    Point const pointOnMesh = frame.transformToParent(triangle.getPointAt(s, t));

    // A core that may pierce the triangle has no closest point to go by: its nearer end is pushed back out.
    if (squaredDistance < max(deepShare * square(radius), FLT_EPSILON)) {
        Direction const faceNormal = triangle.getNormal();
        Direction const axis(core.getExtent());
        float const alignment = axis.isZero() ? 0.0f : faceNormal.dot(axis);
        if (std::fabs(alignment) > flatAlignment) {
            bool const isStartNearer = along < 0.5f;
            Point const endInMesh = isStartNearer ? core.getOrigin() : core.getEndPoint();
            Point const end = frame.transformToParent(endInMesh);
            Direction const normal =
                pushOutOfField(frame.transformToParent(isStartNearer == (alignment > 0.0f) ? faceNormal : -faceNormal),
                               isInside(field, endInMesh), frame);
            reportClosestPoint(pointOnMesh, end - normal.scale(radius), normal, s, t);
            return;
        }
    }

    Point const pointOnCoreInMesh = core.getPointAt(along);
    Point const pointOnCore = frame.transformToParent(pointOnCoreInMesh);
    Direction const normal = pushOutOfField(findNormal(pointOnMesh, pointOnCore, triangle, frame),
                                            isInside(field, pointOnCoreInMesh), frame);
    reportClosestPoint(pointOnMesh, pointOnCore - normal.scale(radius), normal, s, t);
}

} // namespace tvk
