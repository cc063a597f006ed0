#pragma once

#include "math/tvk_vector.h"
#include "platform/tvk_export.h"

/// Johnson's sub-algorithm: the point of a simplex that is nearest to the origin.
///
/// A simplex is a mask over four slots. Each subset X of it has one determinant per member; divided by their sum,
/// these are the barycentric weights of the point of X's affine hull that is nearest to the origin.
namespace tvk::johnson {

constexpr int slotCount = 4;
/// The mask of a tetrahedron, which survives the subset search only when it encloses the origin.
constexpr int fullSimplex = 15;

constexpr int bitOf(int slot)
{
    return 1 << slot;
}

constexpr bool contains(int mask, int slot)
{
    return (mask & bitOf(slot)) != 0;
}

/// The lowest slot that a simplex, which must not be full, leaves free.
constexpr int firstFreeSlot(int mask)
{
    int slot = 0;
    while (contains(mask, slot))
        ++slot;
    return slot;
}

// The tables are double: a determinant is a small difference of products of up to six coordinates, and in float
// nothing is left of it when a small shape meets a large one.
using Points = Vector[slotCount];
using DotProducts = double[slotCount][slotCount];
using Determinants = double[fullSimplex + 1][slotCount];

inline double dot(Vector const& a, Vector const& b)
{
    return double{a.getX()} * b.getX() + double{a.getY()} * b.getY() + double{a.getZ()} * b.getZ();
}

/// Adds the point in slot `last` to the simplex `bits`: fills in the tables for every subset that holds it.
TVK_API void updateDeterminants(Points const& y, int bits, int last, DotProducts& dp, Determinants& det);
/// Fills in the tables for the whole simplex, after its points have moved.
TVK_API void recomputeDeterminants(Points const& y, int bits, DotProducts& dp, Determinants& det);

/// The subset with the new point whose interior holds the nearest point of the simplex; 0 when rounding leaves none.
TVK_API int findClosestSubset(Determinants const& det, int bits, int lastBit);
/// Whether the subset's weights are all positive.
TVK_API bool isProperSubset(Determinants const& det, int mask);
/// The proper subset with the new point that comes nearest to the origin, found by measuring each; 0 for none.
TVK_API int findBackupSubset(Points const& y, Determinants const& det, int bits, int lastBit);

/// The points of `mask`, combined with that subset's weights. Weights that sum to zero are not normalised.
TVK_API Vector combine(Points const& points, Determinants const& det, int mask);

} // namespace tvk::johnson
