#include "math/tvk_quaternion.h"

#include "math/tvk_matrixtoquaternion.h"

namespace tvk {
namespace {

/// Below this, the sine of half the angle cannot be recovered from w, but equals half the angle.
constexpr float smallSine = 0.001f;

int largestDiagonalIndex(Matrix const& m)
{
    int const larger = m(0, 0) < m(1, 1) ? 1 : 0;
    return m(larger, larger) < m(2, 2) ? 2 : larger;
}

} // namespace

Quaternion::Quaternion(Matrix const& rotation)
    : Quaternion(getTrace(rotation) > 0.0f ? quaternionFromTrace(rotation)
                                           : quaternionFromDiagonal(rotation, largestDiagonalIndex(rotation)))
{}

Vector Quaternion::getRotationVector() const
{
    float const cosine = clampToUnitRange(w);
    float const sine = std::sqrt((1.0f - cosine) * (1.0f + cosine));
    // Next to w = -1, all but a full turn is the same as a small turn the other way.
    if (sine < smallSine)
        return getVectorPart() * (cosine > 0.0f ? 2.0f : -2.0f);
    return getVectorPart() * (2.0f * std::acos(cosine) / sine);
}

Quaternion Quaternion::slerp(Quaternion const& target, float t) const
{
    Quaternion const difference = *this - target;
    Quaternion const sum = *this + target;
    Quaternion const end = sum.dot(sum) < difference.dot(difference) ? target.negate() : target;

    float const angle = clampedAcos(dot(end));
    if (angle == 0.0f)
        return scale(1.0f - t) + end.scale(t);
    float const inverseSine = 1.0f / std::sin(angle);
    return scale(std::sin((1.0f - t) * angle) * inverseSine) + end.scale(std::sin(t * angle) * inverseSine);
}

} // namespace tvk
