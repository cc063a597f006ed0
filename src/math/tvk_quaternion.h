#pragma once

#include "math/tvk_matrix.h"

namespace tvk {

/// A rotation as (cos(angle / 2), axis sin(angle / 2)), for hosts that keep or blend orientations in that form.
/// Products read the conventional way, unlike those of `Matrix`: `a * b` applies `b` first.
class TVK_API Quaternion {
public:
    /// All zero, which is no rotation at all: the identity is (1, 0, 0, 0).
    Quaternion() = default;
    Quaternion(float scalar, float vectorX, float vectorY, float vectorZ)
        : w(scalar), x(vectorX), y(vectorY), z(vectorZ)
    {}
    /// The pure quaternion (0, v). For a rotation vector, see `setFromRotationVector`.
    explicit Quaternion(Vector const& v) : Quaternion(0.0f, v[0], v[1], v[2]) {}
    explicit Quaternion(Matrix const& rotation);

    float getW() const { return w; }
    float getX() const { return x; }
    float getY() const { return y; }
    float getZ() const { return z; }

    Quaternion operator+(Quaternion const& b) const { return {w + b.w, x + b.x, y + b.y, z + b.z}; }
    Quaternion operator-(Quaternion const& b) const { return {w - b.w, x - b.x, y - b.y, z - b.z}; }
    Quaternion operator*=(Quaternion const& b) { return *this = *this * b; }

    Quaternion operator*(Quaternion const& b) const
    {
        return {w * b.w - x * b.x - y * b.y - z * b.z, w * b.x + x * b.w + y * b.z - z * b.y,
                w * b.y - x * b.z + y * b.w + z * b.x, w * b.z + x * b.y - y * b.x + z * b.w};
    }

    Quaternion getConjugate() const { return {w, -x, -y, -z}; }
    Quaternion negate() const { return {-w, -x, -y, -z}; }

    /// The unit quaternion along this one; zero stays zero.
    Quaternion normalize() const
    {
        float const normSquared = dot(*this);
        return normSquared > 0.0f ? scale(reciprocalSqrt(normSquared)) : *this;
    }

    /// Rotates, and scales by the squared norm.
    Vector transform(Vector const& v) const { return (*this * Quaternion(v) * getConjugate()).getVectorPart(); }
    Point transform(Point const& p) const { return transform(Vector(p)); }

    void setFromRotationVector(Vector const& rotation)
    {
        float const halfAngle = 0.5f * rotation.getLength();
        *this = Quaternion(rotation.normalize() * std::sin(halfAngle));
        w = std::cos(halfAngle);
    }

    /// Axis times angle of a unit quaternion. With a negative w the angle exceeds pi.
    Vector getRotationVector() const;

    /// The rotation matrix of a unit quaternion.
    Matrix getMatrix() const
    {
        return {Vector(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y)),
                Vector(2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x)),
                Vector(2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y))};
    }

    /// Turns at a steady rate, the short way, from this rotation at `t` = 0 to `target` at `t` = 1.
    Quaternion slerp(Quaternion const& target, float t) const;

private:
    Vector getVectorPart() const { return {x, y, z}; }
    Quaternion scale(float factor) const { return {w * factor, x * factor, y * factor, z * factor}; }
    float dot(Quaternion const& b) const { return w * b.w + x * b.x + y * b.y + z * b.z; }

    float w = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

} // namespace tvk
