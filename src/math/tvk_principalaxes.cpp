#include "math/tvk_principalaxes.h"

#include <cfloat>
#include <cmath>

namespace tvk {
namespace {

constexpr int maxSweeps = 8;

/// (x, y) as its length sqrt(x^2 + y^2) times the unit vector (cosine, sine), for (x, y) not (0, 0).
struct PolarForm {
    /// Both are divided first by a power of two near the larger, so that neither square leaves the range of floats,
    /// and the unit vector is taken from the quotients, so that it stays a unit vector where the length itself is
    /// too small for all of a float's digits. Where the squares are in range, the divisions by the power and the
    /// multiplication back are exact, and the results are the plain formulas' to the bit.
    PolarForm(float x, float y)
    {
        int exponent = 0;
        std::frexp(std::fmax(std::fabs(x), std::fabs(y)), &exponent);
        float const scaledX = std::ldexp(x, -exponent);
        float const scaledY = std::ldexp(y, -exponent);
        float const scaledLength = std::sqrt(square(scaledX) + square(scaledY));
        cosine = scaledX / scaledLength;
        sine = scaledY / scaledLength;
        length = std::ldexp(scaledLength, exponent);
    }

    float length = 0.0f;
    float cosine = 1.0f;
    float sine = 0.0f;
};

/// The exponent of the power of two that brings the largest element of the upper triangle below 1 and not below
/// one half; false when an element is not finite. Every step of the solve is linear in the matrix or free of its
/// scale, so a solve of the matrix divided by that power, with its values multiplied back, is the same solve to the
/// bit for a matrix of ordinary size, while no product inside it can overflow, whatever the size.
bool findScaleExponent(Matrix const& m, int& exponent)
{
    float largest = 0.0f;
    for (int row = 0; row < 3; ++row) {
        for (int column = row; column < 3; ++column) {
            if (!std::isfinite(m(row, column)))
                return false;
            largest = std::fmax(largest, std::fabs(m(row, column)));
        }
    }
    std::frexp(largest, &exponent);
    return true;
}

Matrix scaleUpperTriangle(Matrix m, int exponent)
{
    for (int row = 0; row < 3; ++row) {
        for (int column = row; column < 3; ++column)
            m(row, column) = std::ldexp(m(row, column), exponent);
    }
    return m;
}

/// A symmetric matrix as V T V^T, with T tridiagonal: its diagonal d and its sub-diagonal e (e[i] joins d[i] and
/// d[i + 1]; e[2] stays 0). The QL iteration turns T diagonal, and V into the eigenvectors, one block at a time.
class Tridiagonal {
public:
    /// One Householder reflection clears m02. With
    ///     L = sqrt(m01^2 + m02^2),  u = m01 / L,  v = m02 / L,  H = [1 0 0; 0 u v; 0 v -u],
    /// H m H is tridiagonal, and with q = 2 u m12 + v (m22 - m11) it holds
    ///     d = (m00, m11 + v q, m22 - v q),  e = (L, m12 - u q, 0).
    /// H is its own inverse, so m = H T H and H is the first transform V.
    explicit Tridiagonal(Matrix const& m) : d(m.getDiagonal()), e(m(0, 1), m(1, 2), 0.0f)
    {
        if (m(0, 2) == 0.0f)
            return;
        PolarForm const row(m(0, 1), m(0, 2));
        float const L = row.length;
        float const u = row.cosine;
        float const v = row.sine;
        float const q = 2.0f * u * m(1, 2) + v * (m(2, 2) - m(1, 1));
        d[1] += v * q;
        d[2] -= v * q;
        e[0] = L;
        e[1] -= u * q;
        vectors = Matrix(1.0f, 0.0f, 0.0f, 0.0f, u, v, 0.0f, v, -u);
    }

    /// Sweeps until d[first] is an eigenvalue.
    bool isolate(int first)
    {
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

    /// d[last] less the shift: the eigenvalue of the block [d[first] e[first]; e[first] d[first + 1]] that is
    /// closer to d[first]. With
    ///     g = (d[first + 1] - d[first]) / (2 e[first]),  r = sqrt(g^2 + 1),
    /// the block's eigenvalues are d[first] + e[first] (g +- r), and the one closer to d[first] is
    ///     d[first] - e[first] / (g + sign(g) r),
    /// written so that the sum in the denominator never cancels.
    float getShiftedDiagonal(int first, int last) const
    {
        float const g = (d[first + 1] - d[first]) / (2.0f * e[first]);
        float const r = std::sqrt(g * g + 1.0f);
        return d[last] - d[first] + e[first] / (g >= 0.0f ? g + r : g - r);
    }

    /// One QL step with an implicit shift: plane rotations in the planes (i, i + 1), for i from last - 1 down to
    /// first, chase the bulge that the shift makes from the end of the block to its start. The step begins with
    /// g = d[last] - shift, s = c = 1 and p = 0, and each rotation takes, with e[i] as the step found it,
    ///     f = s e[i],  b = c e[i]                the bulge beside e[i], and what e[i] keeps of the last rotation
    ///     (s, c) = (f, g) / l                    the rotation that clears the bulge, with l = +-sqrt(f^2 + g^2)
    ///                                            signed as the larger of f and g (`findRotation`); l becomes e[i + 1]
    ///     g = d[i + 1] - p,  r = (d[i] - g) s + 2 b c
    ///     p = s r,  d[i + 1] = g + p             p: what the rotation moves from d[i] to d[i + 1]
    ///     g = c r - b                            the entry beside the next bulge
    /// and rotates columns i and i + 1 of V alike. Each rotation takes from d[i + 1] the p that the one before moved
    /// on, and d[first], which no rotation follows, gives up the last p at the end: the trace stays. Then
    /// e[first] = g, and the block is closed with e[last] = 0.
    void sweep(int first, int last)
    {
        float g = getShiftedDiagonal(first, last);
        float s = 1.0f;
        float c = 1.0f;
        float p = 0.0f;
        for (int i = last - 1; i >= first; --i) {
            float const f = s * e[i];
            float const b = c * e[i];
            e[i + 1] = findRotation(f, g, s, c);

            g = d[i + 1] - p;
            float const r = (d[i] - g) * s + 2.0f * b * c;
            p = s * r;
            d[i + 1] = g + p;
            g = c * r - b;
            rotateVectors(i, s, c);
        }
        d[first] -= p;
        e[first] = g;
        e[last] = 0.0f;
    }

    /// Writes (f, g) as (sine, cosine) times a length, +-sqrt(f^2 + g^2) with the sign of the larger of the two, and
    /// returns the length. It divides by the larger, so that no square overflows; with f the larger,
    ///     ratio = g / f,  root = sqrt(ratio^2 + 1),  sine = 1 / root,  cosine = ratio sine,  length = f root,
    /// and the sine is positive. Either sign gives a rotation that clears the bulge, as (sine, cosine) and the length
    /// change sign together.
    static float findRotation(float f, float g, float& sine, float& cosine)
    {
        if (std::fabs(f) < std::fabs(g))
            return findRotation(g, f, cosine, sine);
        float const ratio = g / f;
        float const root = std::sqrt(ratio * ratio + 1.0f);
        sine = 1.0f / root;
        cosine = ratio * sine;
        return f * root;
    }

    /// V = V G, with G the rotation by (sine, cosine) in the plane of columns index and index + 1.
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
};

} // namespace

bool solveSymmetricEigen(Matrix const& symmetric, EigenSystem& result)
{
    int exponent = 0;
    if (!findScaleExponent(symmetric, exponent))
        return false;

    // Once two eigenvalues stand alone, so does the third. Infinite values can pass for converged ones, since a
    // sub-diagonal element vanishes beside them, so a result counts only when it is finite.
    Tridiagonal form(scaleUpperTriangle(symmetric, -exponent));
    if (!form.isolate(0) || !form.isolate(1) || !form.isFinite())
        return false;

    // The values of a matrix near the largest float can lie beyond it. They are scaled back in double, since a
    // float that overflows while rounding toward zero, as a step rounds, becomes the largest float and not infinity.
    EigenSystem solved = form.getEigenSystem();
    for (int index = 0; index < 3; ++index) {
        double const value = std::ldexp(double{solved.values[index]}, exponent);
        if (!(std::fabs(value) <= FLT_MAX))
            return false;
        solved.values[index] = static_cast<float>(value);
    }
    result = solved;
    return true;
}

} // namespace tvk
