#pragma once

#include "foundation/tvk_set.h"
#include "gjk/tvk_gjkadapter.h"
#include "gjk/tvk_johnson.h"
#include "math/tvk_frame.h"

#include <cfloat>
#include <cstdint>

namespace tvk {

class ShapeCastInteraction;

/// An absolute squared length. A distance query stops once it cannot improve the squared distance by more than this,
/// and a ray cast once the squared gap is no larger, which is a gap of about 0.011.
constexpr double gjkTolerance = 1000.0 * FLT_EPSILON;

/// The iteration limit for a caller that budgets by a shape's vertex count. The steps needed depend on the other
/// shape too, so shapes of few vertices get a floor.
constexpr int gjkIterationLimit(unsigned int budget)
{
    constexpr unsigned int least = 16;
    return static_cast<int>(budget < least ? least : budget);
}

/// The iteration limit for casting a shape against a solid. Reaching it counts as a hit, so it is high enough to tell
/// a near miss from one.
constexpr int gjkCastIterationLimit = 32;

/// The distance between two convex shapes, and the sweep of one against the other, by the Gilbert-Johnson-Keerthi
/// iteration. `A` and `B` are adapters (see `GJKAdapter`). The work is done in B's frame on the difference set B - A,
/// which holds the origin exactly when the shapes intersect.
///
/// The object is empty: each pair of adapters keeps one query in static storage. Read the results before the next
/// query on the same pair, and start none from a support function.
template <class A, class B>
class GJKSolver {
public:
    using ShapeA = typename A::Shape;
    using ShapeB = typename B::Shape;
    using SupportA = typename A::Support;
    using SupportB = typename B::Support;

    /// Sets a query up and, with `run`, computes the distance. The frames place the shapes, which must not be empty,
    /// in one parent frame. The start supports are points of the shapes; the last step's make the search shortest.
    GJKSolver(Frame const& frameA, Frame const& frameB, ShapeA const* shapeA, ShapeB const* shapeB, SupportA startA,
              SupportB startB, int maxIterations, bool run)
    {
        s_frameA = frameA;
        s_frameB = frameB;
        s_relativeFrame = frameB.transformToLocal(frameA);
        s_maxIterations = maxIterations;
        restart(shapeA, shapeB, startA, startB, run);
    }

    /// A new query with the same frames and iteration limit: the next triangle of a mesh, for instance.
    void restart(ShapeA const* shapeA, ShapeB const* shapeB, SupportA startA, SupportB startB, bool run)
    {
        s_shapeA = shapeA;
        s_shapeB = shapeB;
        s_supportA = A::start(shapeA, startA);
        s_supportB = B::start(shapeB, startB);
        s_bits = run ? computeDistance() : 0;
    }

    /// Shapes that only touch may count as intersecting.
    bool isIntersecting() const { return s_bits == johnson::fullSimplex; }
    /// The last supports, to start the next step's query from.
    SupportA const* getSupportA() const { return &s_supportA; }
    SupportB const* getSupportB() const { return &s_supportB; }

    /// From A's closest point to B's, in the parent frame; zero when the shapes intersect.
    Vector getSeparation() const
    {
        return isIntersecting() ? Vector() : s_frameB.transformToParent(computeVector(s_bits));
    }

    /// Each point is in its own shape's frame. The shapes must not intersect.
    void getClosestPoints(Point& pointA, Point& pointB) const
    {
        TVK_ASSERT(!isIntersecting());
        computeClosestPoints(s_bits, pointA, pointB);
    }

    /// Adds the supports that span A's closest feature. The shapes must not intersect.
    void collectSupportFeatures(Set<SupportA>& features) const
    {
        TVK_ASSERT(!isIntersecting());
        for (int slot = 0; slot < johnson::slotCount; ++slot) {
            if (johnson::contains(s_bits, slot))
                features.insert(s_supportsA[slot]);
        }
    }

    /// Moves A along `direction`, without turning it, until it touches B after `lambda` times the direction; false
    /// when that does not happen up to `maxLambda`. Reaching the iteration limit counts as touching.
    ///
    /// The direction, the point of contact and the normal are in the parent frame. The normal points out of B and is
    /// not of unit length; it is zero when the shapes touch from the start. The outputs may be null, and a miss
    /// leaves them alone. The cast overwrites the simplex of a distance query.
    bool rayCast(Vector const& direction, float* lambda, Point* point, Vector* normal, float maxLambda);

    /// A whole query for a shape cast, whose element A is: a hit strictly before `maxLambda` goes to A's `noteContact`,
    /// and the answer to `newBound`, which may be null. False when there is no such hit.
    static bool castShape(ShapeCastInteraction* interaction, Frame const& frameA, Frame const& frameB,
                          ShapeA const* shapeA, ShapeB const* shapeB, SupportA const& startA, SupportB const& startB,
                          int maxIterations, Vector const& direction, float maxLambda, std::intptr_t remoteData,
                          float* newBound)
    {
        GJKSolver query(frameA, frameB, shapeA, shapeB, startA, startB, maxIterations, /*run*/ false);
        float lambda = 0.0f;
        Point point;
        Vector normal;
        if (!query.rayCast(direction, &lambda, &point, &normal, maxLambda) || !(lambda < maxLambda))
            return false;

        float const bound = shapeA->noteContact(interaction, lambda, point, normal, remoteData, 0, 0);
        if (newBound)
            *newBound = bound;
        return true;
    }

private:
    int computeDistance();

    /// The point of B - A that is made from a point of A and a point of B, each given in its shape's frame.
    Vector pointDifference(Point const& pointA, Point const& pointB) const
    {
        return pointB - s_relativeFrame.transformToParent(pointA);
    }
    Vector currentDifference() const { return pointDifference(A::position(s_supportA), B::position(s_supportB)); }

    /// The point of B - A that lies farthest along -v.
    Vector support(Vector const& v)
    {
        s_supportA = A::support(s_shapeA, s_relativeFrame.transformToLocal(v), s_supportA);
        s_supportB = B::support(s_shapeB, -v, s_supportB);
        return currentDifference();
    }

    /// Puts the point that `support` has just returned into a slot of the simplex.
    void storeVertex(int slot, Vector const& w)
    {
        s_y[slot] = w;
        s_supportsA[slot] = s_supportA;
        s_supportsB[slot] = s_supportB;
    }

    void computeClosestPoints(int mask, Point& pointA, Point& pointB) const
    {
        pointA = combineSupports<A>(s_supportsA, mask);
        pointB = combineSupports<B>(s_supportsB, mask);
    }

    template <class Adapter>
    Point combineSupports(typename Adapter::Support const* supports, int mask) const
    {
        johnson::Points positions;
        for (int slot = 0; slot < johnson::slotCount; ++slot) {
            if (johnson::contains(mask, slot))
                positions[slot] = Vector(Adapter::position(supports[slot]));
        }
        return Point(johnson::combine(positions, s_det, mask));
    }

    void updateDeterminants(int bits, int last) { johnson::updateDeterminants(s_y, bits, last, s_dp, s_det); }
    Vector computeVector(int mask) const { return johnson::combine(s_y, s_det, mask); }

    void updateRayDeterminants(int bits, int last) { johnson::updateDeterminants(s_p, bits, last, s_dp, s_det); }
    void recomputeRayDeterminants(int bits) { johnson::recomputeDeterminants(s_p, bits, s_dp, s_det); }
    Vector computeRayVector(int mask) const { return johnson::combine(s_p, s_det, mask); }

    /// Sees the simplex `bits` from a new point `x` of the ray.
    void moveRayPoint(Vector const& x, int bits)
    {
        for (int slot = 0; slot < johnson::slotCount; ++slot)
            s_p[slot] = s_y[slot] - x;
        recomputeRayDeterminants(bits);
    }

    static inline ShapeA const* s_shapeA = nullptr;
    static inline ShapeB const* s_shapeB = nullptr;
    static inline SupportA s_supportA{};
    static inline SupportB s_supportB{};
    static inline Frame s_frameA;
    static inline Frame s_frameB;
    /// A's frame, seen from B's.
    static inline Frame s_relativeFrame;
    /// The simplex's points of B - A, and the supports that each was made from.
    static inline johnson::Points s_y;
    static inline SupportA s_supportsA[johnson::slotCount]{};
    static inline SupportB s_supportsB[johnson::slotCount]{};
    static inline johnson::Determinants s_det{};
    static inline johnson::DotProducts s_dp{};
    static inline int s_maxIterations = 0;
    /// The simplex that the distance query ended with.
    static inline int s_bits = 0;
    /// The simplex's points, seen from the point that a ray cast has reached.
    static inline johnson::Points s_p;
};

template <class A, class B>
int GJKSolver<A, B>::computeDistance()
{
    int bits = 0;
    double squaredDistance = FLT_MAX;
    bool provenApart = false;

    Vector w = support(currentDifference());
    for (int iteration = 0; iteration == 0 || iteration < s_maxIterations; ++iteration) {
        int const last = johnson::firstFreeSlot(bits);
        storeVertex(last, w);
        updateDeterminants(bits, last);
        int subset = johnson::findClosestSubset(s_det, bits, johnson::bitOf(last));
        if (subset == 0)
            subset = johnson::findBackupSubset(s_y, s_det, bits, johnson::bitOf(last));

        Vector const v = computeVector(subset);
        w = support(v);

        // v.v bounds the squared distance from above. No point of B - A has a smaller product with v than w has, so a
        // positive v.w shows a plane between the shapes. Without one, a short v may just as well be a simplex that
        // passes through the origin deep inside B - A.
        double const vv = johnson::dot(v, v);
        double const vw = johnson::dot(v, w);
        bool const enclosed = subset == johnson::fullSimplex;
        provenApart = provenApart || vw > 0.0;
        if ((provenApart || enclosed) && vv - vw <= gjkTolerance)
            return subset;

        // The new point went into a free slot, so the simplex before it is still whole.
        if (iteration > 0 && !(vv < squaredDistance))
            break;
        if (enclosed)
            return subset;
        squaredDistance = vv;
        bits = subset;
    }
    return !provenApart && bits != 0 && squaredDistance <= gjkTolerance ? johnson::fullSimplex : bits;
}

template <class A, class B>
bool GJKSolver<A, B>::rayCast(Vector const& direction, float* lambda, Point* point, Vector* normal, float maxLambda)
{
    // A moved by x touches B when x lies in B - A, so this casts a ray from the origin against that set. The ray point
    // x only ever advances to a plane that has the whole set behind it.
    Vector const ray = s_frameB.transformToLocal(direction);
    float reached = 0.0f;
    Vector x;
    Vector lastNormal;

    // v starts as a point of B - A, and is then the point of the simplex nearest to x, seen from x. The cast is over,
    // and A touches B, once v is within the tolerance (a NaN counts as within), or once the subset searches that
    // found a subset have used up the iterations.
    Vector v = currentDifference();
    int iterations = 0;
    auto const isSettled = [&] { return !(v.getLengthSquared() > gjkTolerance) || iterations >= s_maxIterations; };

    int bits = 0;
    while (!isSettled()) {
        // A pass grows a simplex from empty, one point of B - A at a time. It starts over when the simplex fills up
        // while v is still long, or when rounding leaves no subset that holds the nearest point. A pass begins with a
        // single point, which always is such a subset, so every new pass takes at least one counted step.
        bits = 0;
        do {
            int const last = johnson::firstFreeSlot(bits);
            storeVertex(last, support(v));
            s_p[last] = s_y[last] - x;

            // No point of B - A lies further along -v than w = s_y[last], so when v.(w - x) > 0 the plane through w
            // across v has the whole set on its far side and x on its near side. The ray meets the set only if it
            // heads for that plane, and x may go along it as far as the plane.
            if (float const gap = v.dot(s_p[last]); gap > 0.0f) {
                float const approach = v.dot(ray);
                if (approach <= 0.0f)
                    return false;
                reached += gap / approach;
                if (reached > maxLambda)
                    return false;
                x = ray.scale(reached);
                lastNormal = -v;
                // The subset search compares points seen from one ray point, so the old ones move with it.
                moveRayPoint(x, bits);
            }

            updateRayDeterminants(bits, last);
            bits = johnson::findClosestSubset(s_det, bits, johnson::bitOf(last));
            if (bits == 0)
                break;
            v = computeRayVector(bits);
            ++iterations;
        } while (bits != johnson::fullSimplex && !isSettled());
    }

    if (lambda)
        *lambda = reached;
    if (point)
        *point = s_frameA.transformToParent(combineSupports<A>(s_supportsA, bits)) + s_frameB.transformToParent(x);
    if (normal)
        *normal = s_frameB.transformToParent(lastNormal);
    return true;
}

} // namespace tvk
