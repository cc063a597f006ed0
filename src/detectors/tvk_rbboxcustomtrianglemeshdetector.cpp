#include "detectors/tvk_rbboxcustomtrianglemeshdetector.h"

#include "detectors/tvk_separatingaxes.h"
#include "detectors/tvk_trianglepolyhedron.h"
#include "detectors/tvk_triangleprism.h"
#include "gjk/tvk_gjk.h"
#include "math/tvk_slabclipping.h"
#include "shapes/tvk_shapeadapters.h"

namespace tvk {

namespace {

enum AxisCode { FIRST_BOX_AXIS = 1, TRIANGLE_NORMAL = 4, FIRST_EDGE_AXIS = 5, LAST_AXIS = 13 };

constexpr int maxIterations = 1000;

/// Lasting contacts for any one normal: one for each corner of a box's face that rests on a surface.
constexpr unsigned int contactsPerNormal = 4;

/// The squared length that the four face axes count with, which lets them win a tie against an edge axis.
constexpr float faceAxisSquaredLength = 1.000001f;
/// The cross product of nearly parallel edges, shorter than this when squared, has no reliable direction.
constexpr float leastAxisSquaredLength = 0.0002f;
/// Below this, an edge's travel across a plane, or the determinant of two edges, counts as zero: they are parallel.
constexpr float parallelTolerance = 0.001f;

/// The contact points of one overlap, in the box's frame.
struct Patch {
    void add(Point const& point) { points[count++] = point; }

    Point points[maxClippedPoints];
    int count = 0;
};

constexpr int boxCornerCount = 8;

/// Corner `index` of the box, whose bits choose the positive side on x, y and z.
Point getBoxCorner(Vector const& halfExtents, int index)
{
    return {(index & 1) != 0 ? halfExtents.getX() : -halfExtents.getX(),
            (index & 2) != 0 ? halfExtents.getY() : -halfExtents.getY(),
            (index & 4) != 0 ? halfExtents.getZ() : -halfExtents.getZ()};
}

/// The vertex numbers go round.
Point getCorner(Triangle const& triangle, int number)
{
    return triangle.getVertex(static_cast<unsigned int>(number % 3));
}

/// The unit axis that a positive code stands for.
Vector getAxis(int code, Triangle const& triangle)
{
    if (code == TRIANGLE_NORMAL)
        return triangle.getNormal();

    Vector boxAxis;
    if (code < TRIANGLE_NORMAL) {
        boxAxis[code - FIRST_BOX_AXIS] = 1.0f;
        return boxAxis;
    }
    int const edge = (code - FIRST_EDGE_AXIS) / 3;
    boxAxis[(code - FIRST_EDGE_AXIS) % 3] = 1.0f;
    return boxAxis.cross(getCorner(triangle, edge + 2) - getCorner(triangle, edge + 1)).normalize();
}

/// The part of the triangle that lies over the box's faces on `faceAxis`.
void clipTriangleToBoxFace(Triangle const& triangle, int faceAxis, Vector const& halfExtents, Patch& patch)
{
    for (int number = 0; number < 3; ++number)
        patch.add(getCorner(triangle, number));
    for (int axis = 0; axis < 3; ++axis) {
        if (axis != faceAxis)
            clipPolygonToSlab(axis, halfExtents.getData(), patch.points, patch.count);
    }
}

/// The part over the triangle of the corner, edge or face that the box turns towards it. `normal` is the triangle's.
void clipBoxFeatureToTriangle(Triangle const& triangle, Vector const& normal, RBBoxGeometry const& box, Patch& patch)
{
    Point* const points = patch.points;
    int const featureSize = findIncidentFeature(box, normal, points);
    patch.count = featureSize;
    for (int edge = 0; edge < 3 && patch.count > 0; ++edge) {
        Point const start = getCorner(triangle, edge);
        Vector inward = (getCorner(triangle, edge + 1) - start).cross(normal);
        if (inward.dot(getCorner(triangle, edge + 2) - start) < 0.0f)
            inward = -inward;

        if (featureSize > 2)
            clipPolygonToPlane(&start, &inward, points, &patch.count);
        else if (featureSize == 2 ? clipSegmentToPlane(&start, &inward, &points[0], &points[1])
                                  : inward.dot(points[0] - start) < 0.0f)
            patch.count = 0;
    }
}

/// The point of the box over the triangle that lies deepest behind its plane, seen from `towardsTriangle`'s side,
/// for a box whose facing corner, edge or face is not over the triangle. Nothing when no point lies behind the plane.
void findDeepestPointOverTriangle(Triangle const& triangle, Vector const& towardsTriangle, Vector const& halfExtents,
                                  Patch& patch)
{
    TrianglePrism const prism(triangle);
    float greatestDepth = 0.0f;
    for (int index = 0; index < boxCornerCount; ++index) {
        for (int axisBit = 1; axisBit < boxCornerCount; axisBit <<= 1) {
            if ((index & axisBit) != 0)
                continue;
            Point ends[] = {getBoxCorner(halfExtents, index), getBoxCorner(halfExtents, index | axisBit)};
            if (!prism.clip(ends[0], ends[1]))
                continue;
            for (Point const& end : ends) {
                float const depth = towardsTriangle.dot(end - triangle.getOrigin());
                if (depth > greatestDepth) {
                    greatestDepth = depth;
                    patch.points[0] = end;
                    patch.count = 1;
                }
            }
        }
    }
}

} // namespace

void RBBoxCustomTriangleMeshDetector::onInsert()
{
    RBCustomTriangleMeshCollisionDetector::onInsert();
    getContactManager()->setMaximumContactCount(contactsPerNormal);
}

void RBBoxCustomTriangleMeshDetector::onInteract(float dt)
{
    RBCustomTriangleMeshCollisionDetector::onInteract(dt);
    RBBoxGeometry const* const box = getGeometry2<RBBoxGeometry>();
    Vector const halfExtents = box->getCorner();
    float const epsilon = getCollisionEpsilon();
    float const reach = (halfExtents + Vector(epsilon, epsilon, epsilon) * 2.0f).getLength();

    GJKSolver<GJKAdapter<TrianglePolyhedron>, RBBoxAdapter> gjk(getTriangleFrame(), getObjectFrame(), nullptr, box,
                                                                Point(), Point(), maxIterations, false);
    // Once its centre and a corner are in a field, the triangles beside the box would push it sideways: those over the
    // corners alone lift it, as a slab does. A box that the ground pierces with no corner in it is held by the faces.
    Point corners[boxCornerCount];
    bool isSunk = false;
    if (isInsideField(Point())) {
        for (int index = 0; index < boxCornerCount; ++index) {
            corners[index] = getBoxCorner(halfExtents, index);
            isSunk = isSunk || isInsideField(corners[index]);
        }
    }
    while (RBCachedTriangle const* const cached = getNextTriangle()) {
        if (isSunk) {
            for (Point const& corner : corners)
                liftOutOfField(cached->getRBTriangle().getTriangle(), corner);
            continue;
        }
        TrianglePolyhedron const nearPart(cached->getRBTriangle(), getObjectInTriangleFrame().getOrigin(), reach);
        gjk.restart(&nearPart, box, nearPart.getPoint(), Point(), true);
        if (gjk.isIntersecting()) {
            reportOverlap(*cached, halfExtents);
        } else if (Direction const normal(gjk.getSeparation()); !normal.isZero() && !pushesIntoField(normal)) {
            Point pointOnMesh;
            Point pointOnBox;
            gjk.getClosestPoints(pointOnMesh, pointOnBox);
            reportSeparation(pointOnMesh, pointOnBox, normal);
        }
    }
    finish();
}

void RBBoxCustomTriangleMeshDetector::reportOverlap(RBCachedTriangle const& cached, Vector const& halfExtents)
{
    Triangle const& meshTriangle = cached.getRBTriangle().getTriangle();
    auto const toBox = [&](int number) {
        return getObjectInTriangleFrame().transformToLocal(getCorner(meshTriangle, number));
    };
    RBTriangle const inBoxFrame(toBox(0), toBox(1), toBox(2), 0, 0, nullptr);
    Triangle const& triangle = inBoxFrame.getTriangle();

    int signedCode = findSeparatingAxis(inBoxFrame, halfExtents);
    int slabSide =
        std::abs(signedCode) == TRIANGLE_NORMAL ? 0 : findSlabSide(cached, getObjectInTriangleFrame().getOrigin());
    // A box that only touches the surface keeps the contacts of its closest features.
    if (slabSide != 0) {
        Vector const wayOut = triangle.getNormal().scale(static_cast<float>(slabSide));
        RBBoxGeometry const& shape = *getGeometry2<RBBoxGeometry>();
        if (!isSunkBelow(wayOut.dot(triangle.getOrigin() - shape.support(-wayOut, Point()))))
            slabSide = 0;
    }
    bool const isWithinSurface = slabSide != 0;
    // The axis points from the box towards the triangle, away from the side that the box goes to.
    if (isWithinSurface)
        signedCode = -slabSide * TRIANGLE_NORMAL;
    int const code = std::abs(signedCode);
    Vector const towardsTriangle = signedCode < 0 ? -getAxis(code, triangle) : getAxis(code, triangle);
    RBBoxGeometry const& box = *getGeometry2<RBBoxGeometry>();
    Point const deepestCorner = box.support(towardsTriangle, Point());

    // The points lie on one shape, and their heights are taken over a plane of the other.
    Patch patch;
    Point onReferencePlane;
    Vector referenceNormal = -towardsTriangle;
    if (code < TRIANGLE_NORMAL) {
        clipTriangleToBoxFace(triangle, code - FIRST_BOX_AXIS, halfExtents, patch);
        onReferencePlane = deepestCorner;
        referenceNormal = towardsTriangle;
    } else if (code == TRIANGLE_NORMAL) {
        clipBoxFeatureToTriangle(triangle, towardsTriangle, box, patch);
        // On a slope, the box's lowest corner may lie over a neighbour while its side cuts into this triangle.
        if (isWithinSurface && patch.count == 0)
            findDeepestPointOverTriangle(triangle, towardsTriangle, halfExtents, patch);
        onReferencePlane = triangle.getOrigin();
    } else {
        int const edge = (code - FIRST_EDGE_AXIS) / 3;
        Point const otherCorner = mirror(deepestCorner, (code - FIRST_EDGE_AXIS) % 3);
        Point const edgeStart = getCorner(triangle, edge + 1);
        onReferencePlane = getCorner(triangle, edge + 2);
        edgeEdgeClosestPoints(&patch.points[patch.count++], &deepestCorner, &otherCorner, &edgeStart,
                              &onReferencePlane);
    }

    Direction const normal(-getObjectFrame().transformToParent(towardsTriangle));
    if (pushesIntoField(normal))
        return;
    for (int index = 0; index < patch.count; ++index) {
        float const distance =
            referenceNormal.dot(patch.points[index] - onReferencePlane) - 0.5f * getCollisionEpsilon();
        Point const point = getObjectFrame().transformToParent(patch.points[index]);
        Vector const halfGap = normal.scale(0.5f * distance);
        reportClosestPoint(point - halfGap, point + halfGap, normal);
    }
}

int RBBoxCustomTriangleMeshDetector::findSeparatingAxis(RBTriangle const& inBoxFrame, Vector const& halfExtents)
{
    struct Axis {
        /// Times the axis's length.
        float separation = 0.0f;
        float squaredLength = 0.0f;
        int signedCode = 0;
    };
    Axis axes[LAST_AXIS + 1];
    auto const separates = [&axes](int code, float separation, float squaredLength, bool isPositive) {
        axes[code] = {separation, squaredLength, isPositive ? code : -code};
        return separation > 0.0f;
    };

    Triangle const& triangle = inBoxFrame.getTriangle();
    Point const v0 = triangle.getVertex(0);
    Point const v1 = triangle.getVertex(1);
    Point const v2 = triangle.getVertex(2);

    Direction const normal = triangle.getNormal();
    float const offset = normal.dot(v0);
    if (separates(TRIANGLE_NORMAL, std::fabs(offset) - normal.abs().dot(halfExtents), faceAxisSquaredLength,
                  offset >= 0.0f))
        return axes[TRIANGLE_NORMAL].signedCode;

    AABB const bounds =
        AABB::fromCorners(componentMin(componentMin(v0, v1), v2), componentMax(componentMax(v0, v1), v2));
    for (int axis = 0; axis < 3; ++axis) {
        float const centre = bounds.getOrigin()[axis];
        if (separates(FIRST_BOX_AXIS + axis, std::fabs(centre) - bounds.getExtent()[axis] - halfExtents[axis],
                      faceAxisSquaredLength, centre >= 0.0f))
            return axes[FIRST_BOX_AXIS + axis].signedCode;
    }

    // Across an edge, the triangle's shadow is centred on the midpoint of either other edge. One cross product gives
    // that centre for all three box axes, and another the shadow's radius.
    Vector const midpoints[] = {v1.getMidpointTo(v2), v0.getMidpointTo(v2), v0.getMidpointTo(v1)};
    Vector const halfEdges[] = {midpoints[2] - midpoints[1], midpoints[0] - midpoints[2], midpoints[1] - midpoints[0]};
    for (int edge = 0; edge < 3; ++edge) {
        Vector const& halfEdge = halfEdges[edge];
        Vector const centres = midpoints[(edge + 1) % 3].cross(halfEdge);
        Vector const radii = halfEdges[(edge + 1) % 3].cross(halfEdge).abs();
        for (int axis = 0; axis < 3; ++axis) {
            int const next = (axis + 1) % 3;
            int const last = (axis + 2) % 3;
            float const boxRadius =
                halfExtents[next] * std::fabs(halfEdge[last]) + halfExtents[last] * std::fabs(halfEdge[next]);
            int const code = FIRST_EDGE_AXIS + 3 * edge + axis;
            if (separates(code, std::fabs(centres[axis]) - radii[axis] - boxRadius,
                          square(halfEdge[next]) + square(halfEdge[last]), centres[axis] > 0.0f))
                return axes[code].signedCode;
        }
    }

    LeastOverlap least(axes[FIRST_BOX_AXIS].signedCode, FLT_MAX);
    for (Axis const& axis : axes) {
        if (axis.squaredLength >= leastAxisSquaredLength)
            least.consider(axis.signedCode, axis.separation, axis.squaredLength);
    }
    return least.getAxis();
}

void clipPolygonToPlane(Point const* onPlane, Vector const* inward, Point* polygon, int* count)
{
    PointBuffer<maxClippedPoints> clipped;
    for (int index = 0; index < *count; ++index) {
        Point const& from = polygon[index > 0 ? index - 1 : *count - 1];
        Point const& to = polygon[index];
        float const fromHeight = inward->dot(from - *onPlane);
        float const toHeight = inward->dot(to - *onPlane);
        if (fromHeight >= 0.0f)
            clipped.append(from);
        if ((fromHeight >= 0.0f) != (toHeight >= 0.0f) && std::fabs(toHeight - fromHeight) >= parallelTolerance)
            clipped.append(from + (to - from) * (-fromHeight / (toHeight - fromHeight)));
    }
    *count = clipped.copyTo(polygon);
}

bool clipSegmentToPlane(Point const* onPlane, Vector const* inward, Point* a, Point* b)
{
    float low = inward->dot(*a - *onPlane);
    float high = inward->dot(*b - *onPlane);
    if (high < low) {
        swap(*a, *b);
        swap(low, high);
    }

    if (high - low < parallelTolerance)
        return low <= 0.0f;
    if (high < 0.0f)
        return true;
    if (low < 0.0f)
        *a += (*b - *a) * (-low / (high - low));
    return false;
}

void edgeEdgeClosestPoints(Point* out, Point const* a0, Point const* a1, Point const* b0, Point const* b1)
{
    // a0 + s u is closest to the line b0 + t v for s = (v.v u.w - v.w u.v) / ((u.v)^2 - v.v u.u), with w = a0 - b0.
    Vector const u = *a1 - *a0;
    Vector const v = *b0 - *b1;
    Vector const w = *a0 - *b0;
    float const determinant = square(u.dot(v)) - v.dot(v) * u.dot(u);
    if (std::fabs(determinant) < parallelTolerance)
        *out = *a0;
    else
        *out = *a0 + u * clamp((v.dot(v) * u.dot(w) - v.dot(w) * u.dot(v)) / determinant, 0.0f, 1.0f);
}

} // namespace tvk
