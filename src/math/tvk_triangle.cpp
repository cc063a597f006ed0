#include "math/tvk_triangle.h"

#include "math/tvk_closestpoints.h"

namespace tvk {
namespace {

/// The squared sine of the angle, about 1.15 degrees, below which a segment counts as parallel to the triangle.
constexpr double parallelSineSquared = 0.0004;
/// A crossing is not trusted when the squared gap between its two points exceeds this share of the squared normal.
constexpr double crossingTolerance = 0.0001;
/// `intersects` reports no hit when the triple product of the segment and the edges is no larger than this.
constexpr float minimumTripleProduct = 1e-6f;

/// A pair of points: at r on a segment, and at (s, t) on the triangle.
struct Candidate {
    double squaredDistance = HUGE_VAL;
    double r = 0.0;
    double s = 0.0;
    double t = 0.0;

    void keepCloser(Candidate const& other)
    {
        if (other.squaredDistance < squaredDistance)
            *this = other;
    }
};

/// The closest-point queries of one triangle. The squared distance is convex in the parameters, so when its free
/// minimum breaks some of their bounds, the minimum within the bounds lies on one of those it breaks.
class DistanceQuery {
public:
    explicit DistanceQuery(Triangle const& triangle)
        : triangle(triangle), origin(triangle.getOrigin()), edge0(PreciseVector(triangle.getVertex(1)) - origin),
          edge1(PreciseVector(triangle.getVertex(2)) - origin), normal(edge0.cross(edge1))
    {}

    Candidate closestTo(Point const& point) const
    {
        PreciseVector const offset = PreciseVector(point) - origin;
        auto const at = [&](double s, double t) {
            return Candidate{(edge0 * s + edge1 * t - offset).getLengthSquared(), 0.0, s, t};
        };

        bool const flat = isDegenerate();
        double const inverseArea = flat ? 0.0 : 1.0 / normal.getLengthSquared();
        double const s = normal.dot(offset.cross(edge1)) * inverseArea;
        double const t = normal.dot(edge0.cross(offset)) * inverseArea;
        if (!flat && isInside(s, t))
            return at(s, t);

        Candidate best;
        if (flat || t < 0.0)
            best.keepCloser(at(parameterAlong(edge0, offset), 0.0));
        if (flat || s < 0.0)
            best.keepCloser(at(0.0, parameterAlong(edge1, offset)));
        if (flat || s + t > 1.0) {
            double const along = parameterAlong(edge1 - edge0, offset - edge0);
            best.keepCloser(at(1.0 - along, along));
        }
        return best;
    }

    Candidate closestTo(LineSegment const& segment) const
    {
        Candidate crossing;
        if (!findPlaneCrossing(segment, crossing))
            return closestToParallel(segment);
        if (isInside(crossing.s, crossing.t) && crossing.r >= 0.0 && crossing.r <= 1.0)
            return crossing;

        Candidate best;
        if (crossing.s < 0.0)
            best.keepCloser(onEdge1(segment));
        if (crossing.t < 0.0)
            best.keepCloser(onEdge0(segment));
        if (crossing.s + crossing.t > 1.0)
            best.keepCloser(onOppositeEdge(segment));
        if (crossing.r < 0.0)
            best.keepCloser(closestTo(segment.getOrigin()));
        if (crossing.r > 1.0)
            best.keepCloser(atEnd(segment));
        return best;
    }

private:
    static bool isInside(double s, double t) { return s >= 0.0 && t >= 0.0 && s + t <= 1.0; }

    static double parameterAlong(PreciseVector const& edge, PreciseVector const& offset)
    {
        return clampedRatio(edge.dot(offset), edge.getLengthSquared());
    }

    bool isDegenerate() const
    {
        return normal.getLengthSquared() <= DBL_EPSILON * edge0.getLengthSquared() * edge1.getLengthSquared();
    }

    /// Solves start + r travel = s edge0 + t edge1 by Cramer's rule; false when there is no solution to rely on.
    bool findPlaneCrossing(LineSegment const& segment, Candidate& crossing) const
    {
        PreciseVector const start = PreciseVector(segment.getOrigin()) - origin;
        PreciseVector const travel(segment.getExtent());
        double const approach = travel.dot(normal);
        double const normalSquared = normal.getLengthSquared();
        // The equality takes in a segment of no length.
        if (isDegenerate() || approach * approach <= parallelSineSquared * travel.getLengthSquared() * normalSquared)
            return false;

        PreciseVector const moment = travel.cross(start) * (1.0 / approach);
        crossing = {0.0, -start.dot(normal) / approach, moment.dot(edge1), -moment.dot(edge0)};
        PreciseVector const gap = start + travel * crossing.r - edge0 * crossing.s - edge1 * crossing.t;
        return gap.getLengthSquared() <= crossingTolerance * normalSquared;
    }

    Candidate closestToParallel(LineSegment const& segment) const
    {
        Candidate best = onEdge0(segment);
        best.keepCloser(onEdge1(segment));
        best.keepCloser(onOppositeEdge(segment));
        best.keepCloser(closestTo(segment.getOrigin()));
        best.keepCloser(atEnd(segment));
        return best;
    }

    Candidate onEdge0(LineSegment const& segment) const { return onEdge(segment, 0, 1); }
    Candidate onEdge1(LineSegment const& segment) const { return onEdge(segment, 0, 2); }
    Candidate onOppositeEdge(LineSegment const& segment) const { return onEdge(segment, 1, 2); }

    Candidate onEdge(LineSegment const& segment, unsigned int from, unsigned int to) const
    {
        float r = 0.0f;
        float along = 0.0f;
        LineSegment const edge(triangle.getVertex(from), triangle.getVertex(to));
        float const squaredDistance = segment.getSquaredDistanceTo(edge, &r, &along);

        // s and t are the weights of vertices 1 and 2.
        float weights[3] = {};
        weights[from] = 1.0f - along;
        weights[to] = along;
        return {squaredDistance, r, weights[1], weights[2]};
    }

    Candidate atEnd(LineSegment const& segment) const
    {
        Candidate candidate = closestTo(segment.getEndPoint());
        candidate.r = 1.0;
        return candidate;
    }

    Triangle const& triangle;
    PreciseVector origin;
    PreciseVector edge0;
    PreciseVector edge1;
    PreciseVector normal;
};

} // namespace

Point Triangle::getClosestPoint(Point const& point) const
{
    float s = 0.0f;
    float t = 0.0f;
    getSquaredDistanceTo(point, &s, &t);
    return getPointAt(s, t);
}

float Triangle::getSquaredDistanceTo(Point const& point, float* s, float* t) const
{
    Candidate const closest = DistanceQuery(*this).closestTo(point);
    report(s, closest.s);
    report(t, closest.t);
    return static_cast<float>(closest.squaredDistance);
}

float Triangle::getSquaredDistanceTo(LineSegment const& segment, float* r, float* s, float* t) const
{
    Candidate const closest = DistanceQuery(*this).closestTo(segment);
    report(r, closest.r);
    report(s, closest.s);
    report(t, closest.t);
    return static_cast<float>(closest.squaredDistance);
}

bool Triangle::intersects(LineSegment const& segment, float* t) const
{
    Vector const edge0 = getEdge0();
    Vector const edge1 = getEdge1();
    Vector const normal = edge0.cross(edge1);
    Vector const start = segment.getOrigin() - getOrigin();
    Vector const moment = start.cross(segment.getExtent());

    // Cramer's rule, with each parameter left multiplied by the determinant, which is made positive.
    float const signedDeterminant = -normal.dot(segment.getExtent());
    float const side = static_cast<float>(sign(signedDeterminant));
    float const determinant = side * signedDeterminant;
    float const alongSegment = side * start.dot(normal);
    float const alongEdge0 = side * moment.dot(edge1);
    float const alongEdge1 = -side * moment.dot(edge0);

    bool const isSolvable = determinant > minimumTripleProduct && determinant <= FLT_MAX;
    bool const hit = isSolvable && alongSegment >= 0.0f && alongSegment <= determinant && alongEdge0 >= 0.0f &&
                     alongEdge1 >= 0.0f && (alongEdge0 + alongEdge1) / determinant <= 1.0f;
    report(t, hit ? alongSegment / determinant : FLT_MAX);
    return hit;
}

} // namespace tvk
