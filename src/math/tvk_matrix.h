#pragma once

#include "math/tvk_point.h"

namespace tvk {

/// A 3 x 3 matrix that maps column vectors. The columns of a rotation are the rotated axes, seen from the parent.
/// Products read from left to right: `a * b` applies `a` first.
class TVK_API Matrix {
    TVK_ALLOCATED(Matrix)

public:
    /// The identity.
    Matrix() = default;
    /// With `false`, a matrix for the caller to fill in.
    explicit Matrix(bool identity) : Matrix(identity ? Matrix() : diagonal(Vector())) {}

    Matrix(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22)
        : m{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}}
    {}

    explicit Matrix(float const rows[3][3]) : Matrix(fromRows(Vector(rows[0]), Vector(rows[1]), Vector(rows[2]))) {}

    /// The matrix with the columns `x`, `y` and `z`.
    Matrix(Vector const& x, Vector const& y, Vector const& z)
        : Matrix(x[0], y[0], z[0], x[1], y[1], z[1], x[2], y[2], z[2])
    {}

    static Matrix identity() { return {}; }
    static Matrix diagonal(Vector const& d) { return {d[0], 0.0f, 0.0f, 0.0f, d[1], 0.0f, 0.0f, 0.0f, d[2]}; }
    /// A right-handed orthonormal base whose first column lies along `v`; the identity for the zero vector.
    static Matrix createONBase(Vector v);

    void setIdentity() { *this = Matrix(); }

    float operator()(int row, int column) const { return m[row][column]; }
    float& operator()(int row, int column) { return m[row][column]; }
    Vector getRowVector(int index) const { return row(index); }
    Vector getColumnVector(int column) const { return {m[0][column], m[1][column], m[2][column]}; }
    Vector getDiagonal() const { return {m[0][0], m[1][1], m[2][2]}; }

    void setColumnVector(int column, Vector const& v)
    {
        for (int row = 0; row < 3; ++row)
            m[row][column] = v[row];
    }

    Vector transform(Vector const& v) const { return {row(0).dot(v), row(1).dot(v), row(2).dot(v)}; }

    Point transform(Point const& p) const
    {
        Point result = transform(Vector(p));
        result.words[3] = p.words[3];
        return result;
    }

    /// For a rotation, the inverse of `transform`.
    Vector transformTransposed(Vector const& v) const { return row(0) * v[0] + row(1) * v[1] + row(2) * v[2]; }
    Point transformTransposed(Point const& p) const { return transformTransposed(Vector(p)); }

    /// This matrix followed by `second`: in conventional notation, `second` times this.
    Matrix operator*(Matrix const& second) const
    {
        return fromRows(transformTransposed(second.row(0)), transformTransposed(second.row(1)),
                        transformTransposed(second.row(2)));
    }

    Matrix operator-() const { return fromRows(-row(0), -row(1), -row(2)); }
    Matrix operator+(Matrix const& b) const
    {
        return fromRows(row(0) + b.row(0), row(1) + b.row(1), row(2) + b.row(2));
    }
    Matrix operator-(Matrix const& b) const
    {
        return fromRows(row(0) - b.row(0), row(1) - b.row(1), row(2) - b.row(2));
    }
    void operator+=(Matrix const& b) { *this = *this + b; }
    void operator-=(Matrix const& b) { *this = *this - b; }
    Matrix scale(float factor) const { return fromRows(row(0) * factor, row(1) * factor, row(2) * factor); }
    /// The absolute value of each element.
    Matrix abs() const { return fromRows(row(0).abs(), row(1).abs(), row(2).abs()); }

    bool operator==(Matrix const& b) const { return row(0) == b.row(0) && row(1) == b.row(1) && row(2) == b.row(2); }
    bool operator!=(Matrix const& b) const { return !(*this == b); }

    Matrix transpose() const { return {row(0), row(1), row(2)}; }

    float getDeterminant() const
    {
        return m[0][0] * m[1][1] * m[2][2] + m[0][1] * m[1][2] * m[2][0] + m[0][2] * m[1][0] * m[2][1] -
               m[0][2] * m[1][1] * m[2][0] - m[0][1] * m[1][0] * m[2][2] - m[0][0] * m[1][2] * m[2][1];
    }

    /// The inverse; the identity for a singular matrix.
    Matrix invert() const
    {
        float const determinant = getDeterminant();
        if (determinant == 0.0f)
            return {};
        Matrix const adjugate(row(1).cross(row(2)), row(2).cross(row(0)), row(0).cross(row(1)));
        return adjugate.scale(1.0f / determinant);
    }

    /// This orientation followed by a rotation about the parent's axes.
    Matrix rotate(Vector const& rotation) const;
    /// Axis times angle of this rotation, the short way round.
    Vector getRotationVector() const;
    /// The rotation about the parent's axes that turns this orientation into `target`.
    Vector getRotationVectorTo(Matrix const& target) const { return (transpose() * target).getRotationVector(); }

    /// Whether the columns are unit and at right angles, to about a hundredth. A reflection passes.
    bool isOrthonormalized() const;

private:
    Vector row(int index) const { return Vector(m[index]); }

    static Matrix fromRows(Vector const& a, Vector const& b, Vector const& c)
    {
        return {a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]};
    }

    float m[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
};

} // namespace tvk
