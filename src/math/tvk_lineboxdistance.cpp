#include "math/tvk_lineboxdistance.h"

#include "math/tvk_closestpoints.h"
#include "math/tvk_vector.h"

namespace tvk {
namespace {

/// A line and a box about (0, 0, 0), mirrored so that no component of the direction is negative. The line then leaves
/// the box's slabs through their upper faces, which leaves few features that can be closest.
struct LineAndBox {
    Vector origin;
    Vector direction;
    Vector extent;

    float aboveUpperFace(int axis) const { return origin[axis] - extent[axis]; }
    float aboveLowerFace(int axis) const { return origin[axis] + extent[axis]; }

    /// Whether the line reaches the upper face on `first` no later than the one on `second`.
    bool leavesFirst(int first, int second) const
    {
        return direction[second] * aboveUpperFace(first) >= direction[first] * aboveUpperFace(second);
    }
};

struct Closest {
    Vector boxPoint;
    float t = 0.0f;
    float squaredDistance = 0.0f;
};

/// The point of a line nearest to a point of the box.
Closest approach(Vector const& origin, Vector const& direction, Vector const& boxPoint)
{
    Vector const offset = origin - boxPoint;
    float const t = -direction.dot(offset) / direction.getLengthSquared();
    return {boxPoint, t, (offset + direction * t).getLengthSquared()};
}

/// Where a line reaches the upper face on `axis`.
Closest crossUpperFace(LineAndBox const& query, int axis)
{
    float const t = -query.aboveUpperFace(axis) / query.direction[axis];
    Closest closest{query.origin + query.direction * t, t};
    closest.boxPoint[axis] = query.extent[axis];
    return closest;
}

/// Accounts for an axis along which the line does not move.
void clampAxis(LineAndBox const& query, int axis, Closest& closest)
{
    closest.boxPoint[axis] = clamp(query.origin[axis], -query.extent[axis], query.extent[axis]);
    closest.squaredDistance += square(query.origin[axis] - closest.boxPoint[axis]);
}

/// The edge that runs along `along`, where the upper face on `face` meets the lower face on `across`.
struct FaceEdge {
    FaceEdge(LineAndBox const& query, int face, int along, int across) : along(along)
    {
        Vector const& d = query.direction;
        lowerEnd = -query.extent;
        lowerEnd[face] = query.extent[face];
        weight = square(d[face]) + square(d[across]);
        weightedOffset = weight * query.aboveLowerFace(along) -
                         d[along] * (d[face] * query.aboveUpperFace(face) + d[across] * query.aboveLowerFace(across));
    }

    Closest closestTo(LineAndBox const& query) const
    {
        float const length = 2.0f * query.extent[along];
        Vector boxPoint = lowerEnd;
        boxPoint[along] += length * clampedRatio(weightedOffset, weight * length);
        return approach(query.origin, query.direction, boxPoint);
    }

    /// Whether the line passes closest to the edge's line at or beyond the lower end.
    bool passesBeyondLowerEnd() const { return weightedOffset >= 0.0f; }

    int along;
    Vector lowerEnd;
    /// The line passes closest at weightedOffset / weight from the lower end.
    float weight = 0.0f;
    float weightedOffset = 0.0f;
};

/// For a line that leaves the slab of `face` first. Where it reaches the upper face's plane it is below the upper
/// faces of the two sides, and whether it is above their lower faces too, within their slabs, decides what is closest:
///
///     within the slab of side1 | of side2 | closest to the line
///     yes                      | yes      | the face, which the line crosses there
///     yes                      | no       | the edge along side1, below the face
///     no                       | yes      | the edge along side2, below the face
///     no                       | no       | the edge along side1 where the line passes it beyond its lower end,
///                              |          | else the edge along side2
///
/// An edge gives the point of it nearest to the line, or one of its ends, which are corners. The two edges start at
/// the one corner, so in the last row the edge along side2 also covers a line that passes that corner.
Closest boxLineFace(LineAndBox const& query, int face, int side1, int side2)
{
    auto const isWithinSlab = [&](int side) {
        return query.direction[face] * query.aboveLowerFace(side) >= query.direction[side] * query.aboveUpperFace(face);
    };
    bool const within1 = isWithinSlab(side1);
    bool const within2 = isWithinSlab(side2);
    if (within1 && within2)
        return crossUpperFace(query, face);

    FaceEdge const alongSide1(query, face, side1, side2);
    auto const alongSide2 = [&] { return FaceEdge(query, face, side2, side1); };
    if (within1)
        return alongSide1.closestTo(query);
    if (within2)
        return alongSide2().closestTo(query);
    return alongSide1.passesBeyondLowerEnd() ? alongSide1.closestTo(query) : alongSide2().closestTo(query);
}

Closest boxLineCaseNoZeros(LineAndBox const& query)
{
    int const earlier = query.leavesFirst(0, 1) ? 0 : 1;
    int const face = query.leavesFirst(earlier, 2) ? earlier : 2;
    return boxLineFace(query, face, (face + 1) % 3, (face + 2) % 3);
}

/// A line and a rectangle in the plane of the two moving axes.
Closest boxLineCaseOneZero(LineAndBox const& query, int moving1, int moving2, int still)
{
    int const face = query.leavesFirst(moving1, moving2) ? moving1 : moving2;
    int const side = face == moving1 ? moving2 : moving1;
    bool const passesCorner =
        query.direction[side] * query.aboveUpperFace(face) >= query.direction[face] * query.aboveLowerFace(side);

    Vector corner = query.origin;
    corner[face] = query.extent[face];
    corner[side] = -query.extent[side];
    Closest closest = passesCorner ? approach(query.origin, query.direction, corner) : crossUpperFace(query, face);
    clampAxis(query, still, closest);
    return closest;
}

Closest boxLineCaseTwoZeros(LineAndBox const& query, int moving, int still1, int still2)
{
    Closest closest = crossUpperFace(query, moving);
    clampAxis(query, still1, closest);
    clampAxis(query, still2, closest);
    return closest;
}

Closest boxLineCaseThreeZeros(LineAndBox const& query)
{
    Closest closest;
    for (int axis = 0; axis < 3; ++axis)
        clampAxis(query, axis, closest);
    return closest;
}

Closest findClosest(LineAndBox const& query)
{
    int moving[3] = {};
    int still[3] = {};
    int movingCount = 0;
    int stillCount = 0;
    for (int axis = 0; axis < 3; ++axis) {
        if (query.direction[axis] > 0.0f)
            moving[movingCount++] = axis;
        else
            still[stillCount++] = axis;
    }

    switch (stillCount) {
    case 0:
        return boxLineCaseNoZeros(query);
    case 1:
        return boxLineCaseOneZero(query, moving[0], moving[1], still[0]);
    case 2:
        return boxLineCaseTwoZeros(query, moving[0], still[0], still[1]);
    default:
        return boxLineCaseThreeZeros(query);
    }
}

} // namespace

float getSquaredLineBoxDistance(float const* origin, float const* direction, float const* extent, float* t, float* x,
                                float* y, float* z)
{
    Vector mirror;
    for (int axis = 0; axis < 3; ++axis)
        mirror[axis] = static_cast<float>(sign(direction[axis]));

    Closest const closest =
        findClosest({Vector(origin).multiplyComponentWise(mirror), Vector(direction).abs(), Vector(extent)});

    Vector const boxPoint = closest.boxPoint.multiplyComponentWise(mirror);
    report(t, closest.t);
    report(x, boxPoint.getX());
    report(y, boxPoint.getY());
    report(z, boxPoint.getZ());
    return closest.squaredDistance;
}

} // namespace tvk
