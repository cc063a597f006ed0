#include "detectors/tvk_rbcustomtrianglemeshcollisiondetector.h"

#include "detectors/tvk_fieldfootprint.h"

#include <cfloat>

namespace tvk {

namespace {

/// A contact is on the face, wherever its point lies, when the cosine between its normal and the face's is above this.
constexpr float faceAlignment = 0.99f;

/// Triangles whose normals are closer than 60 degrees, this cosine, are parts of one surface for a body sunk into it.
constexpr float sameSurfaceAlignment = 0.5f;

/// A centre farther than this cosine from the normal of the nearest triangle lies beside its border, not over it.
constexpr float wayOutAlignment = 0.999f;

float s_timeStep = 0.0f;

} // namespace

Frame RBCustomTriangleMeshCollisionDetector::s_triangleFrame;
Frame RBCustomTriangleMeshCollisionDetector::s_objectFrame;
Frame RBCustomTriangleMeshCollisionDetector::s_objectInTriangleFrame;
float RBCustomTriangleMeshCollisionDetector::s_maximumMovement = 0.0f;
AABB RBCustomTriangleMeshCollisionDetector::s_sweptBox;
Vector RBCustomTriangleMeshCollisionDetector::s_wayOutOfSurface;
Direction RBCustomTriangleMeshCollisionDetector::s_faceNormal;
Vector RBCustomTriangleMeshCollisionDetector::s_worldFaceNormal;
Direction RBCustomTriangleMeshCollisionDetector::s_worldFaceDirection;
bool RBCustomTriangleMeshCollisionDetector::s_isWorldFaceDirectionKnown = false;

void RBCustomTriangleMeshCollisionDetector::onInsert()
{
    if (!getRBElement1()->getGeometry()->hasCapability(RBCustomTriangleMeshGeometry::classID()))
        swapElements();
    triangleContactManager.setElement(getRBElement1());
    triangleContactManager.getTriangleManager()->setElementInteraction(this);
    RBCollisionDetector::onInsert();

    // The detector may have served another pair.
    getContactManager()->setVelocityScaling(1);
    versionStamp = 0;
    heldNormal = Vector();
}

void RBCustomTriangleMeshCollisionDetector::onDeactivate()
{
    if (flushesOnDeactivation()) {
        triangleContactManager.clear();
        triangleContactManager.flush();
    }
}

void RBCustomTriangleMeshCollisionDetector::onInteract(float dt)
{
    s_triangleFrame = getRBElement1()->getGlobalGeometryFrame();
    s_objectFrame = getRBElement2()->getGlobalGeometryFrame();
    s_objectInTriangleFrame = s_triangleFrame.transformToLocal(s_objectFrame);
    s_timeStep = dt;
    isField = asField(getCustomTriangleMeshGeometry()) != nullptr;

    if (noticeChangedShapes())
        triangleContactManager.clear();
    // When the host has put either shape elsewhere, no velocity accounts for the move.
    if (unsigned int const version = getPlacementVersion(); version != versionStamp) {
        triangleContactManager.voidTriangleDistances();
        versionStamp = version;
    }

    s_sweptBox = computeSweptBox(dt);
    s_wayOutOfSurface = Vector();
    s_maximumMovement = computeMovementBound(s_sweptBox, dt);
    triangleContactManager.begin(s_sweptBox, s_maximumMovement);
}

RBCachedTriangle const* RBCustomTriangleMeshCollisionDetector::getNextTriangle()
{
    RBCachedTriangle const* const next = triangleContactManager.getNextTriangle();
    if (next) {
        s_faceNormal = next->getRBTriangle().getTriangle().getNormal();
        s_worldFaceNormal = s_triangleFrame.transformToParent(Vector(s_faceNormal));
        s_isWorldFaceDirectionKnown = false;
    }
    return next;
}

Direction const& RBCustomTriangleMeshCollisionDetector::getWorldFaceDirection() const
{
    // As `Frame::transformToParent` turns a direction: the turned normal, normalised again against rounding.
    if (!s_isWorldFaceDirectionKnown) {
        s_worldFaceDirection = s_faceNormal.isZero() ? s_faceNormal : Direction(s_worldFaceNormal);
        s_isWorldFaceDirectionKnown = true;
    }
    return s_worldFaceDirection;
}

/// The object's box in the mesh's frame, drawn out along its travel in the step and grown by the collision margin.
AABB RBCustomTriangleMeshCollisionDetector::computeSweptBox(float dt) const
{
    AABB box;
    getRBElement2()->computeBounds(box, s_objectInTriangleFrame);

    Point const& origin = s_objectFrame.getOrigin();
    Vector const velocity =
        getRigidBody2()->getGlobalPointVelocity(origin) - getRigidBody1()->getGlobalPointVelocity(origin);
    Vector const halfTravel = s_triangleFrame.transformToLocal(velocity * dt) * 0.5f;
    // Every axis grows by the whole half travel: the travel is that of the origin, and the points of a turning object
    // stray from its line.
    float const growth = halfTravel.getLength() + getCollisionEpsilon();
    return {box.getOrigin() + halfTravel, box.getExtent() + Vector(growth, growth, growth)};
}

/// The object turns within its swept box, and the mesh about its own origin.
float RBCustomTriangleMeshCollisionDetector::computeMovementBound(AABB const& sweptBox, float dt) const
{
    RigidBody const* const mesh = getRigidBody1();
    RigidBody const* const object = getRigidBody2();
    return getCollisionEpsilon() + object->getVelocity().getLength() * dt +
           object->getAngularVelocity().getLength() * sweptBox.getExtent().getLength() * dt +
           mesh->getVelocity().getLength() * dt +
           mesh->getAngularVelocity().getLength() * sweptBox.getOrigin().getMagnitude() * dt;
}

void RBCustomTriangleMeshCollisionDetector::reportClosestPoint(Point const& pointOnMesh, Point const& pointOnObject,
                                                               Direction const& normal, float s, float t)
{
    reportCandidate(pointOnMesh, pointOnObject, normal, s, t, true);
}

void RBCustomTriangleMeshCollisionDetector::reportCandidate(Point const& pointOnMesh, Point const& pointOnObject,
                                                            Direction const& normal, float s, float t, bool mayOverlap)
{
    auto const isAlongFaceNormal = [&] { return std::fabs(normal.dot(s_worldFaceNormal)) > faceAlignment; };

    // A negative distance means an overlap, which the whole face pushes out of; but the distance of shapes known to be
    // apart has the margin taken off, and their closest features still tell which triangle holds them.
    float const distance = normal.dot(pointOnObject - pointOnMesh);
    if ((mayOverlap && distance < 0.0f) || isAlongFaceNormal())
        triangleContactManager.reportClosestFeature(RBTriangleContactManager::FACE, 0, distance);
    else if (s >= 0.0f && t >= 0.0f)
        triangleContactManager.reportClosestFeature(s, t, distance);
    else
        triangleContactManager.reportClosestFeature(s_triangleFrame.transformToLocal(pointOnMesh), distance);

    if (distance <= s_maximumMovement) {
        triangleContactManager.reportContact(pointOnMesh, pointOnObject, normal, getRigidBody2(),
                                             getRBElement2()->getMaterial());
    }
}

void RBCustomTriangleMeshCollisionDetector::reportSeparation(Point const& pointInMesh, Point const& pointInObject,
                                                             Direction const& normal)
{
    Vector const skin = normal.scale(0.25f * getCollisionEpsilon());
    reportCandidate(s_triangleFrame.transformToParent(pointInMesh) + skin,
                    s_objectFrame.transformToParent(pointInObject) - skin, normal, -1.0f, -1.0f, false);
}

bool RBCustomTriangleMeshCollisionDetector::isInsideField(Point const& pointInObject) const
{
    // Asked of the centre in every step, and of each corner once the centre is inside; on any other mesh no query.
    if (!isField)
        return false;
    bool inside = false;
    asField(getCustomTriangleMeshGeometry())
        ->getClosestPoint(s_objectInTriangleFrame.transformToParent(pointInObject), &inside, nullptr, nullptr, nullptr,
                          nullptr, nullptr);
    return inside;
}

bool RBCustomTriangleMeshCollisionDetector::liftOutOfField(Triangle const& triangle, Point const& pointInObject)
{
    Point const point = s_objectInTriangleFrame.transformToParent(pointInObject);
    if (!isField || !isUnder(point, triangle))
        return false;

    float const depth = getDepthBelow(point, triangle);
    if (!(depth > 0.0f))
        return false;

    // A neighbouring triangle's plane runs beside the point, and its nearest way out leads sideways or down.
    Direction const normal = s_triangleFrame.transformToParent(triangle.getNormal());
    Point const pointOnObject = s_objectFrame.transformToParent(pointInObject);
    Vector const skin = normal.scale(0.25f * getCollisionEpsilon());
    reportClosestPoint(pointOnObject + normal.scale(depth) + skin, pointOnObject - skin, normal);
    return true;
}

bool RBCustomTriangleMeshCollisionDetector::pushesIntoField(Direction const& normal) const
{
    return isField && normal.dot(s_triangleFrame.getYAxis()) < 0.0f;
}

int RBCustomTriangleMeshCollisionDetector::findSlabSide(RBCachedTriangle const& triangle, Point const& centre)
{
    // Across an edge that a neighbour shares, the way out of this triangle leads into the neighbour: the surface as a
    // whole is left along its normal.
    if (!isSurroundedInReach(triangle))
        return 0;
    // Over a bend, the centre may lie above the surface and yet behind the plane of a triangle beside the one under
    // it; the triangle nearest the centre tells the side, and comparing normals makes it hold whatever the winding.
    if (s_wayOutOfSurface.getLengthSquared() == 0.0f)
        s_wayOutOfSurface = findWayOutOfSurface(centre);
    // A triangle that turns far from the surface under the centre, a wall beside a floor or the other face of a
    // groove, is a surface of its own: the object leaves it as its closest features say.
    Triangle const& shape = triangle.getRBTriangle().getTriangle();
    float const agreement = shape.getNormal().dot(s_wayOutOfSurface);
    if (std::fabs(agreement) < sameSurfaceAlignment)
        return 0;
    // So is one that the way out leads towards, the far wall of a narrow corridor or a ceiling over a floor: it faces
    // the object from the other side, and leaving the surface through it would throw the object across it.
    float s = 0.0f;
    float t = 0.0f;
    shape.getSquaredDistanceTo(centre, &s, &t);
    if ((shape.getPointAt(s, t) - centre).dot(s_wayOutOfSurface) > 0.0f)
        return 0;
    return agreement > 0.0f ? 1 : -1;
}

Vector RBCustomTriangleMeshCollisionDetector::findWayOutOfSurface(Point const& centre)
{
    RBTriangleManager<TriangleDistance> const& held = *triangleContactManager.getTriangleManager();
    float nearest = FLT_MAX;
    Vector wayOut;
    for (unsigned int position = 0; position < held.getTriangleCount(); ++position) {
        Triangle const& triangle = held.getCachedTriangle(position)->getRBTriangle().getTriangle();
        Direction const up = triangle.getNormal();
        if (up.isZero())
            continue;
        float s = 0.0f;
        float t = 0.0f;
        if (float const squaredDistance = triangle.getSquaredDistanceTo(centre, &s, &t); squaredDistance < nearest) {
            nearest = squaredDistance;
            // From an edge or a corner, the surface is left towards the centre, whichever triangle it belongs to.
            Vector const fromSurface = centre - triangle.getPointAt(s, t);
            if (std::fabs(up.dot(fromSurface)) < wayOutAlignment * fromSurface.getLength())
                wayOut = fromSurface.normalize();
            else
                wayOut = up.dot(fromSurface) > 0.0f ? Vector(up) : -Vector(up);
        }
    }
    return wayOut;
}

bool RBCustomTriangleMeshCollisionDetector::isSurroundedInReach(RBCachedTriangle const& triangle)
{
    // Edge numbers 0, 1 and 2 join these vertices.
    constexpr int edgeStarts[] = {0, 0, 1};
    constexpr int edgeEnds[] = {1, 2, 2};

    Triangle const& shape = triangle.getRBTriangle().getTriangle();
    for (int edge = 0; edge < 3; ++edge) {
        Point const start = shape.getVertex(static_cast<unsigned int>(edgeStarts[edge]));
        Point const end = shape.getVertex(static_cast<unsigned int>(edgeEnds[edge]));
        if (!s_sweptBox.intersects(AABB::fromCorners(componentMin(start, end), componentMax(start, end))))
            continue;
        // A neighbour that shares the edge near the object overlaps its swept box, so the pass holds it.
        if (!isEdgeShared(triangle, edge))
            return false;
    }
    return true;
}

bool RBCustomTriangleMeshCollisionDetector::isEdgeShared(RBCachedTriangle const& triangle, int edge)
{
    RBTriangleManager<TriangleDistance> const& held = *triangleContactManager.getTriangleManager();
    for (unsigned int position = 0; position < held.getTriangleCount(); ++position) {
        RBCachedTriangle const* const other = held.getCachedTriangle(position);
        if (other == &triangle)
            continue;
        for (int number = 0; number < 3; ++number) {
            if (other->getEdge(number) == triangle.getEdge(edge))
                return true;
        }
    }
    return false;
}

int RBCustomTriangleMeshCollisionDetector::findHeldSide()
{
    // A contact with a neighbour of the triangle holds the object on the same side of the surface, when their normals
    // agree as a surface's do.
    Vector const& up = s_worldFaceNormal;
    RBContactManager const& lasting = *getContactManager();
    float closest = sameSurfaceAlignment;
    int side = 0;
    for (unsigned int index = 0; index < lasting.getContactCount(); ++index) {
        float const agreement = lasting.getContact(index)->getAxis1().dot(up);
        if (std::fabs(agreement) >= closest) {
            closest = std::fabs(agreement);
            side = agreement > 0.0f ? 1 : -1;
        }
    }
    // An object that slid off its last contact's anchor has none left, and stays on the side that it was on.
    if (float const agreement = s_triangleFrame.transformToParent(heldNormal).dot(up);
        side == 0 && std::fabs(agreement) >= sameSurfaceAlignment)
        side = agreement > 0.0f ? 1 : -1;
    return side;
}

void RBCustomTriangleMeshCollisionDetector::finish()
{
    triangleContactManager.finish(s_timeStep);
    if (getContactManager()->getContactCount() > 0)
        heldNormal = s_triangleFrame.transformToLocal(getContactManager()->getContact(0)->getAxis1());
    submitContacts(*getContactManager());
}

} // namespace tvk
