#include "detectors/tvk_rbboxdetector.h"

#include "detectors/tvk_separatingaxes.h"
#include "math/tvk_obb.h"
#include "math/tvk_slabclipping.h"
#include "shapes/tvk_rbboxgeometry.h"

namespace tvk {
namespace {

constexpr int noAxis = 0;
constexpr int firstAxisOfA = 1;
constexpr int firstAxisOfB = 4;
constexpr int firstEdgeAxis = 7;
constexpr int lastAxis = 15;

/// For each edge axis, the edge direction of box A and of box B.
constexpr struct {
    int ofA;
    int ofB;
} aaMap[] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};

constexpr int nextAxis[] = {1, 2, 0};
constexpr int previousAxis[] = {2, 0, 1};

/// Added to every cosine in the radii, so that the vanishing cross product of parallel edges cannot separate boxes.
constexpr float parallelEdgeMargin = 1e-6f;
/// Edges with a squared sine below this between them are too nearly parallel to give the normal of an overlap.
constexpr float leastEdgeAxisLengthSquared = 0.02f;
/// Lines with a squared sine below this between them have no closest points of their own.
constexpr float parallelLineThreshold = 0.001f;
constexpr float greatestSquaredDepth = 1e6f;

/// Room for a face clipped by two slabs.
constexpr int incidentPointCapacity = 10;

/// The separating-axis test of box A, about the origin and along the coordinate axes, and box B.
class SeparatingAxisTest {
public:
    /// `cosines` and `offset` are box B's rotation and centre in box A's frame.
    SeparatingAxisTest(Vector const& extentA, Matrix const& cosines, Vector const& offset, Vector const& extentB)
        : a(extentA), b(extentB), cosines(cosines), offset(offset)
    {}

    int findAxis(int cachedAxis) const
    {
        // Faces give better contacts than edges, so they come even before a cached edge axis.
        bool const cachedEdge = cachedAxis >= firstEdgeAxis;
        if (!cachedEdge && cachedAxis != noAxis && getSeparation(cachedAxis) > 0.0f)
            return cachedAxis;

        float separations[lastAxis + 1];
        for (int axis = firstAxisOfA; axis <= lastAxis; ++axis) {
            if (axis == firstEdgeAxis && cachedEdge && getSeparation(cachedAxis) > 0.0f)
                return cachedAxis;
            separations[axis] = getSeparation(axis);
            if (separations[axis] > 0.0f)
                return axis;
        }
        return findLeastOverlap(separations);
    }

private:
    float reach(int i, int j) const { return std::fabs(cosines(i, j)) + parallelEdgeMargin; }

    /// The gap between the boxes along the axis, times the axis's length.
    float getSeparation(int axis) const
    {
        if (axis < firstAxisOfB) {
            int const i = axis - firstAxisOfA;
            return std::fabs(offset[i]) - (a[i] + b[0] * reach(i, 0) + b[1] * reach(i, 1) + b[2] * reach(i, 2));
        }
        if (axis < firstEdgeAxis) {
            int const j = axis - firstAxisOfB;
            return std::fabs(offset.dot(cosines.getColumnVector(j))) -
                   (a[0] * reach(0, j) + a[1] * reach(1, j) + a[2] * reach(2, j) + b[j]);
        }
        auto const [i, j] = aaMap[axis - firstEdgeAxis];
        int const i1 = nextAxis[i];
        int const i2 = previousAxis[i];
        int const j1 = nextAxis[j];
        int const j2 = previousAxis[j];
        return std::fabs(offset[i2] * cosines(i1, j) - offset[i1] * cosines(i2, j)) -
               (a[i1] * reach(i2, j) + a[i2] * reach(i1, j) + b[j1] * reach(i, j2) + b[j2] * reach(i, j1));
    }

    float getLengthSquared(int axis) const
    {
        if (axis < firstEdgeAxis)
            return 1.0f;
        auto const [i, j] = aaMap[axis - firstEdgeAxis];
        return square(cosines(nextAxis[i], j)) + square(cosines(previousAxis[i], j));
    }

    int findLeastOverlap(float const* separations) const
    {
        LeastOverlap least(firstAxisOfA, greatestSquaredDepth);
        for (int axis = firstAxisOfA; axis <= lastAxis; ++axis) {
            if (float const lengthSquared = getLengthSquared(axis); lengthSquared >= leastEdgeAxisLengthSquared)
                least.consider(axis, separations[axis], lengthSquared);
        }
        return least.getAxis();
    }

    Vector a;
    Vector b;
    Matrix const& cosines;
    Vector offset;
};

/// The parameters of the closest points of two lines, `offset` being the first one's origin less the second's.
bool findClosestParameters(Vector const& offset, Vector const& u, Vector const& v, float& s, float& t)
{
    float const cosine = u.dot(v);
    float const sineSquared = std::fabs(1.0f - square(cosine));
    if (sineSquared < parallelLineThreshold)
        return false;
    s = (cosine * offset.dot(v) - offset.dot(u)) / sineSquared;
    t = (offset.dot(v) - cosine * offset.dot(u)) / sineSquared;
    return true;
}

/// Cuts an incident feature down to what lies over the faces on `faceAxis`, and returns the number of points left.
int clipToFace(Point const& halfExtents, int faceAxis, Point* points, int const featureSize)
{
    int count = featureSize;
    for (int axis = 0; axis < 3; ++axis) {
        if (axis == faceAxis)
            continue;
        if (featureSize == 1) {
            if (std::fabs(points[0][axis]) > halfExtents[axis])
                return 0;
        } else if (featureSize == 2) {
            if (clipSegmentToSlab(axis, halfExtents.getData(), points[0], points[1]))
                return 0;
        } else {
            clipPolygonToSlab(axis, halfExtents.getData(), points, count);
        }
    }
    return count;
}

/// Lies above the codes of edge contacts, which are their axes. It changes with the order of the elements, because a
/// row is bound to its bodies in the order it was made for.
int getFaceContactHashCode(int axis, int pointIndex, bool exchanged)
{
    return axis + 16 * (pointIndex + 1) + (exchanged ? 256 : 0);
}

} // namespace

/// The boxes of a step. All the work is done in box A's coordinates.
struct RBBoxDetector::BoxPair {
    BoxPair(RBElement const* elementA, RBElement const* elementB)
        : a(*static_cast<RBBoxGeometry*>(elementA->getGeometry())),
          b(*static_cast<RBBoxGeometry*>(elementB->getGeometry())), frameA(elementA->getGlobalGeometryFrame()),
          bInA(frameA.transformToLocal(elementB->getGlobalGeometryFrame()))
    {}

    /// `axis` or its opposite, whichever points from A towards B.
    Vector orient(Vector const& axis) const { return axis.dot(bInA.getOrigin()) < 0.0f ? -axis : axis; }

    RBBoxGeometry const& a;
    RBBoxGeometry const& b;
    Frame frameA;
    Frame bInA;
};

void RBBoxDetector::onInsert()
{
    RBMultipleContactCollisionDetector::onInsert();
    cachedAxis = noAxis;
    exchanged = false;
}

void RBBoxDetector::onInteract(float dt)
{
    RBMultipleContactCollisionDetector::onInteract(dt);
    onInteract__(dt);
}

void RBBoxDetector::onInteract__(float dt)
{
    BoxPair const boxes(getRBElement1(), getRBElement2());
    // Box A in its own frame, and box B in A's; every box detector shares the two.
    static OBB obb1;
    static OBB obb2;
    obb1.setExtent(boxes.a.getCorner());
    obb2 = OBB(boxes.bInA.getBase(), boxes.bInA.getOrigin(), boxes.b.getCorner());
    // What `findSeparatingAxis(obb1, obb2)` finds: box A lies in its own frame, so box B stands in it as it is.
    int axis =
        SeparatingAxisTest(obb1.getExtent(), obb2.getBase(), obb2.getOrigin(), obb2.getExtent()).findAxis(cachedAxis);

    if (axis >= firstEdgeAxis) {
        collideEdges(boxes, axis, dt);
    } else if (axis >= firstAxisOfB) {
        swapElements();
        exchanged = !exchanged;
        axis -= firstAxisOfB - firstAxisOfA;
        collideWithFace(BoxPair(getRBElement1(), getRBElement2()), axis, dt);
    } else {
        collideWithFace(boxes, axis, dt);
    }
    cachedAxis = static_cast<std::uint16_t>(axis);
}

int RBBoxDetector::findSeparatingAxis(OBB const& a, OBB const& b)
{
    Frame const bInA = Frame(a.getBase(), a.getOrigin()).transformToLocal(Frame(b.getBase(), b.getOrigin()));
    return SeparatingAxisTest(a.getExtent(), bInA.getBase(), bInA.getOrigin(), b.getExtent()).findAxis(cachedAxis);
}

/// The widest gap that makes a contact. Boxes that part get the same allowance as boxes that close.
float RBBoxDetector::getAllowance(Direction const& normal, float dt) const
{
    return getCollisionEpsilon() + std::fabs(getClosingSpeed(normal)) * dt;
}

void RBBoxDetector::collideEdges(BoxPair const& boxes, int axis, float dt)
{
    auto const [i, j] = aaMap[axis - firstEdgeAxis];
    Vector const edgeA = Matrix::identity().getColumnVector(i);
    Vector const edgeB = boxes.bInA.getBase().getColumnVector(j);
    Vector const normal = boxes.orient(edgeA.cross(edgeB).normalize());

    Point const cornerA = boxes.a.support(normal, Point());
    Point const cornerB = boxes.bInA.transformToParent(boxes.b.support(boxes.bInA.transformToLocal(-normal), Point()));
    float const error = normal.dot(cornerB - cornerA) - getCollisionEpsilon() / 2;

    Direction const worldNormal(boxes.frameA.transformToParent(normal));
    if (error <= getAllowance(worldNormal, dt)) {
        Point const point = boxes.frameA.transformToParent(intersect(cornerA, edgeA, cornerB, edgeB));
        insertContactConstraint(point, worldNormal, error, axis, 0, 0);
    }
}

void RBBoxDetector::collideWithFace(BoxPair const& boxes, int axis, float dt)
{
    int const faceAxis = axis - firstAxisOfA;
    float const side = boxes.bInA.getOrigin()[faceAxis] < 0.0f ? -1.0f : 1.0f;
    Point const& halfExtents = boxes.a.getCorner();

    Vector const towardsFace = boxes.bInA.getBase().getRowVector(faceAxis) * -side;
    Direction const worldNormal(boxes.frameA.getBase().getColumnVector(faceAxis) * side);
    float const allowance = getAllowance(worldNormal, dt);
    auto const getGap = [&](Point const& point) { return side * point[faceAxis] - halfExtents[faceAxis]; };
    // Neighbours that do not touch end here, with their nearest corner.
    if (getGap(boxes.bInA.transformToParent(boxes.b.support(towardsFace, Point()))) > allowance)
        return;

    Point points[incidentPointCapacity];
    int const featureSize = findIncidentFeature(boxes.b, towardsFace, points);
    for (int index = 0; index < featureSize; ++index)
        points[index] = boxes.bInA.transformToParent(points[index]);
    int const count = clipToFace(halfExtents, faceAxis, points, featureSize);
    for (int index = 0; index < count; ++index) {
        float const gap = getGap(points[index]);
        if (gap <= allowance) {
            insertContactConstraint(boxes.frameA.transformToParent(points[index]), worldNormal,
                                    gap - getCollisionEpsilon() / 2, getFaceContactHashCode(axis, index, exchanged), 0,
                                    0);
        }
    }
}

Point RBBoxDetector::intersect(Point const& p, Vector const& u, Point const& q, Vector const& v)
{
    float s = 0;
    float t = 0;
    return findClosestParameters(p - q, u, v, s, t) ? (p + u * s).getMidpointTo(q + v * t) : p;
}

float RBBoxDetector::minDistSqr(Point const& p, Vector const& u, Point const& q, Vector const& v, float sLimit,
                                float tLimit, float* s, float* t) const
{
    float alongU = 0;
    float alongV = 0;
    if (!findClosestParameters(p - q, u, v, alongU, alongV) || std::fabs(alongU) > sLimit || std::fabs(alongV) > tLimit)
        return FLT_MAX;
    *s = alongU;
    *t = alongV;
    return (p + u * alongU).getSquaredDistanceTo(q + v * alongV);
}

} // namespace tvk
