/// Four vectors or matrices side by side, one in each lane. Every formula has its terms in the order that `Vector` and
/// `Matrix` have them in, so it rounds as theirs do.
#pragma once

#include "math/tvk_matrix.h"
#include "platform/tvk_lanes.h"

namespace tvk {

// Stored by component: `x` holds the four x values, so lane 2 of `x`, `y` and `z` together is the
// third vector.
struct VectorLanes {
    Lanes x;
    Lanes y;
    Lanes z;

    // Loads each vector as a row of four words and transposes, which turns the rows into
    // components. The loads rely on the fourth word of `Tuple`; those words end up in `fourth` and
    // are dropped.
    static VectorLanes gather(Vector const& a, Vector const& b, Vector const& c, Vector const& d)
    {
        VectorLanes result{Lanes::load(a.getData()), Lanes::load(b.getData()), Lanes::load(c.getData())};
        Lanes fourth = Lanes::load(d.getData());
        transpose(result.x, result.y, result.z, fourth);
        return result;
    }

    // Undoes `gather` with the same transpose. Each store writes four floats, so the fourth word
    // of each target is overwritten as well.
    void scatter(Vector& a, Vector& b, Vector& c, Vector& d) const
    {
        Lanes first = x, second = y, third = z, fourth;
        transpose(first, second, third, fourth);
        first.store(&a[0]);
        second.store(&b[0]);
        third.store(&c[0]);
        fourth.store(&d[0]);
    }

    Vector operator[](unsigned int lane) const { return {x[lane], y[lane], z[lane]}; }

    // Replaces the vector of one lane and leaves the other three as they are.
    void set(unsigned int lane, Tuple const& v)
    {
        x.set(lane, v.getX());
        y.set(lane, v.getY());
        z.set(lane, v.getZ());
    }

    VectorLanes operator+(VectorLanes const& v) const { return {x + v.x, y + v.y, z + v.z}; }
    VectorLanes operator-(VectorLanes const& v) const { return {x - v.x, y - v.y, z - v.z}; }
    VectorLanes operator*(Lanes factor) const { return {x * factor, y * factor, z * factor}; }
    /// Multiplies by the reciprocal.
    VectorLanes operator/(Lanes divisor) const { return *this * (1.0f / divisor); }
    void operator+=(VectorLanes const& v) { *this = *this + v; }
    void operator-=(VectorLanes const& v) { *this = *this - v; }
    // True in a lane when at least one component differs; a NaN component counts as different,
    // even from itself.
    LaneMask operator!=(VectorLanes const& v) const { return (x != v.x) | (y != v.y) | (z != v.z); }

    Lanes dot(VectorLanes const& v) const { return x * v.x + y * v.y + z * v.z; }
    VectorLanes cross(VectorLanes const& v) const { return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x}; }
    Lanes getLength() const { return sqrt(dot(*this)); }

    // Works on each component separately, so the result can mix both vectors: (1, 5, 0) and (2, 3,
    // 0) give (1, 3, 0).
    friend VectorLanes min(VectorLanes const& a, VectorLanes const& b)
    {
        return {min(a.x, b.x), min(a.y, b.y), min(a.z, b.z)};
    }
    friend VectorLanes max(VectorLanes const& a, VectorLanes const& b)
    {
        return {max(a.x, b.x), max(a.y, b.y), max(a.z, b.z)};
    }
    // Lanes outside the mask become the zero vector.
    friend VectorLanes keep(LaneMask mask, VectorLanes const& a)
    {
        return {keep(mask, a.x), keep(mask, a.y), keep(mask, a.z)};
    }
    // Takes the whole vector of a lane from `a` or from `b`; both are computed beforehand,
    // whatever the mask says.
    friend VectorLanes select(LaneMask mask, VectorLanes const& a, VectorLanes const& b)
    {
        return {select(mask, a.x, b.x), select(mask, a.y, b.y), select(mask, a.z, b.z)};
    }
};

// Lane i of `rows[r].x` is the first element of row r of matrix i.
struct MatrixLanes {
    VectorLanes rows[3];

    void set(unsigned int lane, Matrix const& matrix)
    {
        for (int row = 0; row < 3; ++row)
            rows[row].set(lane, matrix.getRowVector(row));
    }

    VectorLanes transform(VectorLanes const& v) const { return {rows[0].dot(v), rows[1].dot(v), rows[2].dot(v)}; }
    // Sums the rows weighted by the components of `v`, which multiplies by the transpose without
    // building it. For a pure rotation this undoes `transform`, up to rounding.
    VectorLanes transformTransposed(VectorLanes const& v) const
    {
        return rows[0] * v.x + rows[1] * v.y + rows[2] * v.z;
    }
};

} // namespace tvk
