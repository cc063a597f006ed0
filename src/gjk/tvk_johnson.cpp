#include "gjk/tvk_johnson.h"

#include <cfloat>

namespace tvk::johnson {
namespace {

/// Johnson's recursion for the determinant of `added` in the subset made of it and `members`, given as slots:
/// the sum over the members i of det[members][i] (y[i].y[pivot] - y[i].y[added]), for any one member `pivot`.
template <class... Slots>
void extend(DotProducts const& dp, Determinants& det, int added, int pivot, Slots... members)
{
    int const mask = (bitOf(members) | ...);
    det[mask | bitOf(added)][added] = (... + (det[mask][members] * (dp[members][pivot] - dp[members][added])));
}

/// The subsets of a simplex are tried from the whole down to the empty one, in decreasing order of their masks. This
/// gives the one that follows `subset`, which must not be empty.
constexpr int nextSmallerSubset(int subset, int simplex)
{
    return (subset - 1) & simplex;
}

/// Whether every member of `subset` has a positive weight, and no other point of the simplex would get one.
bool holdsNearestPoint(Determinants const& det, int subset, int simplex)
{
    for (int slot = 0; slot < slotCount; ++slot) {
        if (contains(simplex, slot) && (det[subset | bitOf(slot)][slot] > 0.0) != contains(subset, slot))
            return false;
    }
    return true;
}

} // namespace

void updateDeterminants(Points const& y, int bits, int last, DotProducts& dp, Determinants& det)
{
    dp[last][last] = dot(y[last], y[last]);
    det[bitOf(last)][last] = 1.0;

    for (int j = 0; j < slotCount; ++j) {
        if (!contains(bits, j))
            continue;
        dp[j][last] = dp[last][j] = dot(y[last], y[j]);
        extend(dp, det, j, last, last);
        extend(dp, det, last, j, j);

        for (int k = 0; k < j; ++k) {
            if (!contains(bits, k))
                continue;
            extend(dp, det, last, j, k, j);
            extend(dp, det, j, last, k, last);
            extend(dp, det, k, last, j, last);
        }
    }

    if ((bits | bitOf(last)) == fullSimplex) {
        extend(dp, det, 0, 1, 1, 2, 3);
        extend(dp, det, 1, 0, 0, 2, 3);
        extend(dp, det, 2, 0, 0, 1, 3);
        extend(dp, det, 3, 0, 0, 1, 2);
    }
}

void recomputeDeterminants(Points const& y, int bits, DotProducts& dp, Determinants& det)
{
    for (int slot = 0; slot < slotCount; ++slot) {
        if (contains(bits, slot))
            updateDeterminants(y, bits & (bitOf(slot) - 1), slot, dp, det);
    }
}

int findClosestSubset(Determinants const& det, int bits, int lastBit)
{
    for (int kept = bits;; kept = nextSmallerSubset(kept, bits)) {
        if (holdsNearestPoint(det, kept | lastBit, bits | lastBit))
            return kept | lastBit;
        if (kept == 0)
            return 0;
    }
}

bool isProperSubset(Determinants const& det, int mask)
{
    for (int slot = 0; slot < slotCount; ++slot) {
        if (contains(mask, slot) && det[mask][slot] <= 0.0)
            return false;
    }
    return true;
}

int findBackupSubset(Points const& y, Determinants const& det, int bits, int lastBit)
{
    int best = 0;
    double bestSquaredLength = FLT_MAX;
    for (int kept = bits;; kept = nextSmallerSubset(kept, bits)) {
        int const subset = kept | lastBit;
        if (isProperSubset(det, subset)) {
            Vector const nearest = combine(y, det, subset);
            if (double const squaredLength = dot(nearest, nearest); squaredLength < bestSquaredLength) {
                bestSquaredLength = squaredLength;
                best = subset;
            }
        }
        if (kept == 0)
            return best;
    }
}

Vector combine(Points const& points, Determinants const& det, int mask)
{
    double x = 0.0, y = 0.0, z = 0.0;
    double totalWeight = 0.0;
    for (int slot = 0; slot < slotCount; ++slot) {
        if (!contains(mask, slot))
            continue;
        double const weight = det[mask][slot];
        x += weight * points[slot].getX();
        y += weight * points[slot].getY();
        z += weight * points[slot].getZ();
        totalWeight += weight;
    }
    double const scale = totalWeight == 0.0 ? 1.0 : 1.0 / totalWeight;
    return Vector(static_cast<float>(x * scale), static_cast<float>(y * scale), static_cast<float>(z * scale));
}

} // namespace tvk::johnson
