#include "math/tvk_principalaxes.h"

#include <cmath>

namespace tvk {
namespace {

constexpr int maxSweeps = 8;

/// A symmetric matrix as V T V^T, with T tridiagonal: its diagonal d and its sub-diagonal e.
class Tridiagonal {
public:
    /// One Householder reflection clears m02.
    explicit Tridiagonal(Matrix const& m) : d(m.getDiagonal()), e(m(0, 1), m(1, 2), 0.0f)
    {
        if (m(0, 2) == 0.0f)
            return;
        float const length = std::sqrt(square(m(0, 1)) + square(m(0, 2)));
        // Both squares can underflow; the reflection would then divide by zero.
        if (length == 0.0f) {
            reflectable = false;
            return;
        }
        float const u = m(0, 1) / length;
        float const v = m(0, 2) / length;
        float const q = 2.0f * u * m(1, 2) + v * (m(2, 2) - m(1, 1));
        d[1] += v * q;
        d[2] -= v * q;
        e[0] = length;
        e[1] -= u * q;
        vectors = Matrix(1.0f, 0.0f, 0.0f, 0.0f, u, v, 0.0f, v, -u);
    }

    /// Sweeps until d[first] is an eigenvalue.
    bool isolate(int first)
    {
        if (!reflectable)
            return false;
        for (int sweeps = 0;; ++sweeps) {
            int const last = findBlockEnd(first);
            if (last == first)
                return true;
            if (sweeps == maxSweeps)
                return false;
            sweep(first, last);
        }
    }

    EigenSystem getEigenSystem() const { return {d, vectors}; }

    /// Whether no overflow or invalid operation has left its mark on the result.
    bool isFinite() const
    {
        for (int row = 0; row < 3; ++row) {
            if (!std::isfinite(d[row]))
                return false;
            for (int column = 0; column < 3; ++column) {
                if (!std::isfinite(vectors(row, column)))
                    return false;
            }
        }
        return true;
    }

private:
    /// The first index from `first` on whose sub-diagonal element vanishes beside the diagonal.
    int findBlockEnd(int first) const
    {
        for (int index = first; index < 2; ++index) {
            float const neighbours = std::fabs(d[index]) + std::fabs(d[index + 1]);
            if (std::fabs(e[index]) + neighbours == neighbours)
                return index;
        }
        return 2;
    }

    /// d[last] less the eigenvalue of the leading 2 x 2 block that is closer to d[first].
    float getShiftedDiagonal(int first, int last) const
    {
        float const g = (d[first + 1] - d[first]) / (2.0f * e[first]);
        float const r = std::sqrt(g * g + 1.0f);
        return d[last] - d[first] + e[first] / (g >= 0.0f ? g + r : g - r);
    }

    /// One QL step with an implicit shift: plane rotations chase the bulge f from the end of the block to its start.
    void sweep(int first, int last)
    {
        float g = getShiftedDiagonal(first, last);
        float sine = 1.0f;
        float cosine = 1.0f;
        float p = 0.0f;
        for (int index = last - 1; index >= first; --index) {
            float const f = sine * e[index];
            float const b = cosine * e[index];
            e[index + 1] = findRotation(f, g, sine, cosine);

            g = d[index + 1] - p;
            float const r = (d[index] - g) * sine + 2.0f * b * cosine;
            p = sine * r;
            d[index + 1] = g + p;
            g = cosine * r - b;
            rotateVectors(index, sine, cosine);
        }
        d[first] -= p;
        e[first] = g;
        e[last] = 0.0f;
    }

    /// Writes (f, g) as (sine, cosine) times the result, dividing by the larger of the two so that nothing overflows.
    static float findRotation(float f, float g, float& sine, float& cosine)
    {
        if (std::fabs(f) < std::fabs(g))
            return findRotation(g, f, cosine, sine);
        float const ratio = g / f;
        float const r = std::sqrt(ratio * ratio + 1.0f);
        sine = 1.0f / r;
        cosine = ratio * sine;
        return f * r;
    }

    void rotateVectors(int index, float sine, float cosine)
    {
        Vector const left = vectors.getColumnVector(index);
        Vector const right = vectors.getColumnVector(index + 1);
        vectors.setColumnVector(index, left * cosine - right * sine);
        vectors.setColumnVector(index + 1, left * sine + right * cosine);
    }

    Vector d;
    Vector e;
    Matrix vectors;
    bool reflectable = true;
};

} // namespace

bool solveSymmetricEigen(Matrix const& symmetric, EigenSystem& result)
{
    // Once two eigenvalues stand alone, so does the third. Infinite values can pass for converged ones, since a
    // sub-diagonal element vanishes beside them, so a result counts only when it is finite.
    Tridiagonal form(symmetric);
    if (!form.isolate(0) || !form.isolate(1) || !form.isFinite())
        return false;
    result = form.getEigenSystem();
    return true;
}

} // namespace tvk
