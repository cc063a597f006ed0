#include "gjk/tvk_johnson.h"
#include "support/random_geometry.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using namespace tvk;
using namespace test;

namespace {

using Vector3 = std::array<double, 3>;

double dotOf(Vector3 const& a, Vector3 const& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vector3 toDouble(Vector const& v)
{
    return {v[0], v[1], v[2]};
}

/// The point of a subset's affine hull nearest to the origin, as barycentric weights by slot.
struct AffineNearest {
    bool solvable = false;
    std::array<double, johnson::slotCount> weights{};
    Vector3 point{};
};

/// Minimises |p0 + sum mu_i (p_i - p0)| over the mu by the normal equations, in double, with partial pivoting.
AffineNearest nearestOfAffineHull(johnson::Points const& y, int mask)
{
    std::vector<int> slots;
    for (int slot = 0; slot < johnson::slotCount; ++slot) {
        if (johnson::contains(mask, slot))
            slots.push_back(slot);
    }
    Vector3 const origin = toDouble(y[slots[0]]);
    int const n = static_cast<int>(slots.size()) - 1;
    std::vector<Vector3> edges;
    for (int i = 1; i <= n; ++i) {
        Vector3 const p = toDouble(y[slots[i]]);
        edges.push_back({p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]});
    }
    double gram[3][4] = {};
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            gram[i][j] = dotOf(edges[i], edges[j]);
        gram[i][n] = -dotOf(edges[i], origin);
    }
    for (int column = 0; column < n; ++column) {
        int pivot = column;
        for (int row = column + 1; row < n; ++row) {
            if (std::fabs(gram[row][column]) > std::fabs(gram[pivot][column]))
                pivot = row;
        }
        std::swap(gram[column], gram[pivot]);
        // A subset whose points do not span its dimension has its nearest point on a smaller subset.
        if (std::fabs(gram[column][column]) < 1e-14)
            return {};
        for (int row = 0; row < n; ++row) {
            if (row == column)
                continue;
            double const factor = gram[row][column] / gram[column][column];
            for (int k = column; k <= n; ++k)
                gram[row][k] -= factor * gram[column][k];
        }
    }
    AffineNearest result;
    result.solvable = true;
    result.point = origin;
    double rest = 1.0;
    for (int i = 0; i < n; ++i) {
        double const mu = gram[i][n] / gram[i][i];
        result.weights[slots[i + 1]] = mu;
        rest -= mu;
        for (int axis = 0; axis < 3; ++axis)
            result.point[axis] += mu * edges[i][axis];
    }
    result.weights[slots[0]] = rest;
    return result;
}

struct HullNearest {
    double distance = HUGE_VAL;
    /// The subset that holds the nearest point in its interior; 0 when two subsets come too close to tell apart.
    int support = 0;
};

/// The nearest point of the simplex's convex hull: the nearest of the affine nearest points that lie in their subsets.
HullNearest nearestOfHull(johnson::Points const& y, int simplex)
{
    constexpr double weightFloor = -1e-9;
    struct Candidate {
        int mask;
        double distance;
        double leastWeight;
    };
    std::vector<Candidate> candidates;
    for (int mask = 1; mask <= simplex; ++mask) {
        if ((mask & simplex) != mask)
            continue;
        AffineNearest const nearest = nearestOfAffineHull(y, mask);
        double leastWeight = HUGE_VAL;
        for (int slot = 0; slot < johnson::slotCount; ++slot) {
            if (johnson::contains(mask, slot))
                leastWeight = std::min(leastWeight, nearest.weights[slot]);
        }
        if (nearest.solvable && leastWeight >= weightFloor)
            candidates.push_back({mask, std::sqrt(dotOf(nearest.point, nearest.point)), leastWeight});
    }
    HullNearest result;
    for (Candidate const& candidate : candidates)
        result.distance = std::min(result.distance, candidate.distance);

    // The support is clear when one subset reaches the distance with weights well inside it and no other does.
    int reaching = 0;
    for (Candidate const& candidate : candidates) {
        if (candidate.distance <= result.distance + 1e-6) {
            ++reaching;
            result.support = candidate.leastWeight > 1e-3 ? candidate.mask : 0;
        }
    }
    if (reaching != 1)
        result.support = 0;
    return result;
}

/// The search as a distance loop runs it: the closest subset, or the backup when rounding leaves none.
int findNearestSubset(johnson::Determinants const& det, johnson::Points const& y, int bits, int lastBit)
{
    int const subset = johnson::findClosestSubset(det, bits, lastBit);
    return subset != 0 ? subset : johnson::findBackupSubset(y, det, bits, lastBit);
}

enum class NewPoint { ANYWHERE, NEAR_THE_LINE, NEAR_THE_PLANE, NEAR_A_POINT };

struct Simplex {
    johnson::Points y{};
    int bits = 0;
};

/// A triangle of width 1e-4 whose nearest point to the origin lies inside it, close to its long side.
Simplex randomSliver(Random& random)
{
    Direction const normal = randomDirection(random);
    Vector const along = normal.getPerpendicular();
    Vector const across = normal.cross(along) * 1e-4f;
    Vector const centre = normal * random.uniform(-1, 1);
    Simplex sliver;
    sliver.y[0] = centre + along * random.uniform(0.1f, 1);
    sliver.y[1] = centre - along * random.uniform(0.1f, 1) + across;
    sliver.y[2] = centre - along * random.uniform(0.1f, 1) - across;
    sliver.bits = 0b111;
    return sliver;
}

/// A simplex whose nearest point lies inside it, as the one before each new point of a distance loop does.
Simplex randomInnerSimplex(Random& random, int size, bool flat)
{
    for (;;) {
        Simplex simplex;
        if (flat) {
            simplex = randomSliver(random);
        } else {
            for (int slot = 0; slot < size; ++slot) {
                simplex.y[slot] = randomVector(random);
                simplex.bits |= johnson::bitOf(slot);
            }
        }
        if (nearestOfHull(simplex.y, simplex.bits).support == simplex.bits)
            return simplex;
    }
}

/// A point that brings the simplex closer to the origin, as the support point of a distance loop does.
Vector randomNewPoint(Random& random, Simplex const& simplex, Vector const& nearest, NewPoint kind)
{
    Vector const toOrigin = Vector(-nearest[0], -nearest[1], -nearest[2]);
    for (;;) {
        Vector w;
        float const offset = random.uniform(1e-6f, 1e-3f);
        switch (kind) {
        case NewPoint::ANYWHERE:
            w = randomVector(random, 2);
            break;
        case NewPoint::NEAR_THE_LINE:
            w = simplex.y[0] + (simplex.y[1] - simplex.y[0]) * random.uniform(-2, 3) + toOrigin * offset;
            break;
        case NewPoint::NEAR_THE_PLANE:
            w = simplex.y[0] + (simplex.y[1] - simplex.y[0]) * random.uniform(-2, 3) +
                (simplex.y[2] - simplex.y[0]) * random.uniform(-2, 3) + toOrigin * offset;
            break;
        case NewPoint::NEAR_A_POINT:
            w = simplex.y[random.below(johnson::firstFreeSlot(simplex.bits))] + toOrigin * offset +
                randomVector(random, 1e-6f);
            break;
        }
        if (johnson::dot(w, nearest) < johnson::dot(nearest, nearest))
            return w;
    }
}

TEST(Johnson, NearestPointOfASimplexMatchesEverySubsetTried)
{
    constexpr double enclosureReach = 1e-3;
    struct {
        int oldSize;
        bool flat;
        NewPoint newPoint;
    } const cases[] = {
        {0, false, NewPoint::ANYWHERE},       {1, false, NewPoint::ANYWHERE},      {2, false, NewPoint::ANYWHERE},
        {3, false, NewPoint::ANYWHERE},       {2, false, NewPoint::NEAR_THE_LINE}, {3, false, NewPoint::NEAR_THE_LINE},
        {3, false, NewPoint::NEAR_THE_PLANE}, {3, true, NewPoint::ANYWHERE},       {2, false, NewPoint::NEAR_A_POINT},
        {3, false, NewPoint::NEAR_A_POINT},
    };
    Random random(17);
    for (auto const& row : cases) {
        for (int trial = 0; trial < 400; ++trial) {
            SCOPED_TRACE(testing::Message() << row.oldSize << " points, flat " << row.flat << ", new point "
                                            << static_cast<int>(row.newPoint) << ", trial " << trial);
            Simplex simplex = randomInnerSimplex(random, row.oldSize, row.flat);
            johnson::DotProducts dp{};
            johnson::Determinants det{};
            johnson::recomputeDeterminants(simplex.y, simplex.bits, dp, det);
            Vector const nearest = johnson::combine(simplex.y, det, simplex.bits);

            int const last = johnson::firstFreeSlot(simplex.bits);
            simplex.y[last] =
                row.oldSize == 0 ? randomVector(random, 2) : randomNewPoint(random, simplex, nearest, row.newPoint);
            johnson::updateDeterminants(simplex.y, simplex.bits, last, dp, det);
            int const subset = findNearestSubset(det, simplex.y, simplex.bits, johnson::bitOf(last));
            Vector const found = johnson::combine(simplex.y, det, subset);

            HullNearest const expected = nearestOfHull(simplex.y, simplex.bits | johnson::bitOf(last));
            if (subset == johnson::fullSimplex) {
                // The weights of a tetrahedron of almost no volume are rounding noise, so it may claim the origin
                // when it passes very close.
                ASSERT_LT(expected.distance, enclosureReach);
                continue;
            }
            ASSERT_NEAR(found.getLength(), expected.distance, 1e-5 + 1e-4 * expected.distance);
            if (expected.support != 0) {
                ASSERT_EQ(subset, expected.support);
            }
        }
    }
}

TEST(Johnson, ARepeatedPointAddsNoInterior)
{
    johnson::Points const y = {Vector(1, 2, 3), Vector(1, 2, 3)};
    johnson::DotProducts dp{};
    johnson::Determinants det{};
    johnson::updateDeterminants(y, 0, 0, dp, det);
    EXPECT_EQ(johnson::findClosestSubset(det, 0, 0b01), 0b01);
    EXPECT_EQ(johnson::combine(y, det, 0b01), y[0]);

    johnson::updateDeterminants(y, 0b01, 1, dp, det);
    EXPECT_FALSE(johnson::isProperSubset(det, 0b11));
    EXPECT_EQ(findNearestSubset(det, y, 0b01, 0b10), 0b10);
    EXPECT_EQ(johnson::combine(y, det, 0), Vector());
}

} // namespace
