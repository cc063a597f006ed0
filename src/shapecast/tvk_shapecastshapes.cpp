/*
 * Computes the box around each cast shape when it is placed at a given frame, and the surface
 * normals of the capsule and the box from points in the shape's own frame.
 */
#include "shapecast/tvk_shapecastshapes.h"

namespace tvk {

void PointShapeCastElement::computeBounds(AABB& bounds, Frame const& frame)
{
    bounds = AABB(frame.getOrigin(), Vector(FLT_EPSILON, FLT_EPSILON, FLT_EPSILON));
}

void SphereShapeCastElement::computeBounds(AABB& bounds, Frame const& frame)
{
    bounds = AABB(frame.getOrigin(), Vector(radius, radius, radius));
}

void CapsuleShapeCastElement::computeBounds(AABB& bounds, Frame const& frame)
{
    // First the core segment alone: length 4 along (0.6, 0.8, 0) gives half extents (1.2, 1.6, 0).
    // The radius is added afterwards because the caps reach equally far in all directions.
    bounds = AABB(frame.getOrigin(), frame.getXAxis().scale(0.5f * length).abs());
    bounds.enlarge(radius);
}

void BoxShapeCastElement::computeBounds(AABB& bounds, Frame const& frame)
{
    bounds = frame.transformToParent(AABB(corner)).getAABB();
}

Direction CapsuleShapeCastElement::getNormalAtLocalPoint(Point const& point) const
{
    Point const onCore(clamp(point.getX(), -0.5f * length, 0.5f * length), 0.0f, 0.0f);
    return Direction(point - onCore);
}

// Half sizes (4, 1, 1) and point (3, 0.9, 0) give ratios 0.75, 0.9 and 0, so the y face wins
// although x is larger.
Direction BoxShapeCastElement::getNormalAtLocalPoint(Point const& point) const
{
    // Where the box has no thickness, every point is on a face.
    auto const ratioOn = [&](int axis) { return corner[axis] > FLT_EPSILON ? point[axis] / corner[axis] : 1.0f; };
    int faceAxis = 0;
    for (int axis = 1; axis < 3; ++axis) {
        if (std::fabs(ratioOn(axis)) > std::fabs(ratioOn(faceAxis)))
            faceAxis = axis;
    }
    Vector normal;
    normal[faceAxis] = ratioOn(faceAxis) >= 0.0f ? 1.0f : -1.0f;
    return Direction(normal, /*isUnit*/ true);
}

} // namespace tvk
