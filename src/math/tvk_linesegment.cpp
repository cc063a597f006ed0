#include "math/tvk_linesegment.h"

#include "math/tvk_closestpoints.h"
#include "math/tvk_direction.h"

namespace tvk {
namespace {

/// Segments count as parallel when the squared sine of the angle between them is at most this. The bound is on the
/// sine, not on the cross product itself, so that short segments are told apart as well as long ones.
constexpr double parallelSineSquared = FLT_EPSILON;

struct Parameters {
    double s = 0.0;
    double t = 0.0;
};

/// Minimises |offset + s first - t second|^2 over s and t in [0, 1].
Parameters findClosestPair(PreciseVector const& offset, PreciseVector const& first, PreciseVector const& second)
{
    double const alignment = first.dot(second);
    auto const bestS = [&](double t) {
        return clampedRatio(alignment * t - offset.dot(first), first.getLengthSquared());
    };
    auto const bestT = [&](double s) {
        return clampedRatio(alignment * s + offset.dot(second), second.getLengthSquared());
    };

    // |first x second|^2 = |first|^2 |second|^2 sin^2; a segment of no length is parallel to any.
    PreciseVector const normal = first.cross(second);
    double const determinant = normal.getLengthSquared();
    if (determinant <= parallelSineSquared * first.getLengthSquared() * second.getLengthSquared()) {
        // Of the equally close pairs, take the one nearest to the start of the second segment.
        double const s = bestS(0.0);
        return {s, bestT(s)};
    }

    // The closest pair of the infinite lines, and where it lies against the square [0, 1] x [0, 1] of the segments.
    double const lineS = normal.dot(second.cross(offset)) / determinant;
    double const lineT = normal.dot(first.cross(offset)) / determinant;
    Parameters const clamped{clampedRatio(lineS, 1.0), clampedRatio(lineT, 1.0)};
    bool const sWithin = clamped.s == lineS;
    bool const tWithin = clamped.t == lineT;
    if (sWithin && tWithin)
        return clamped;

    // The squared distance is a convex function of (s, t). From any point of the square that is not on an edge past
    // which the lines' pair lies, a step toward that pair stays in the square and brings the segments closer, so the
    // minimum lies on such an edge: the edge of the one parameter past an end, at that edge's own minimum.
    if (sWithin)
        return {bestS(clamped.t), clamped.t};
    if (tWithin)
        return {clamped.s, bestT(clamped.s)};

    // Past an end in both, the minimum lies on one of the two edges that meet at the corner. Where the edge of t has
    // its own minimum away from the corner, no step from there that stays in the square brings the segments closer:
    // along the edge it is the minimum, and across it the distance falls only toward the lines' pair, outside. So it
    // is the minimum of the square. Otherwise the corner is the minimum of that edge, and the same holds for the
    // minimum of the edge of s, which may be the corner too.
    double const sOnEdgeOfT = bestS(clamped.t);
    if (sOnEdgeOfT != clamped.s)
        return {sOnEdgeOfT, clamped.t};
    return {clamped.s, bestT(clamped.s)};
}

} // namespace

float LineSegment::getSquaredDistanceTo(Point const& point, float* t) const
{
    Direction const direction(extent);
    float const length = direction.getOriginalLength();
    float const along = direction.dot(point - origin);
    if (direction.isZero() || along <= 0.0f) {
        report(t, 0.0f);
        return point.getSquaredDistanceTo(origin);
    }
    if (along >= length) {
        report(t, 1.0f);
        return point.getSquaredDistanceTo(getEndPoint());
    }
    report(t, along / length);
    return point.getSquaredDistanceTo(origin + direction * along);
}

float LineSegment::getSquaredDistanceTo(LineSegment const& other, float* s, float* t) const
{
    PreciseVector const offset = PreciseVector(origin) - PreciseVector(other.origin);
    PreciseVector const first(extent);
    PreciseVector const second(other.extent);

    Parameters const closest = findClosestPair(offset, first, second);
    report(s, closest.s);
    report(t, closest.t);
    return static_cast<float>((offset + first * closest.s - second * closest.t).getLengthSquared());
}

} // namespace tvk
