#include "math/tvk_matrix.h"

#include "math/tvk_direction.h"
#include "math/tvk_matrixtoquaternion.h"

namespace tvk {
namespace {

constexpr float unitLengthTolerance = 0.01f;
/// Bounds the sum of the three dot products between the columns.
constexpr float rightAngleTolerance = 0.03f;

/// Below this value of 1 + trace, a rotation is too close to a half turn to divide by its quaternion's w.
constexpr float halfTurnThreshold = 0.01f;

Quaternion toQuaternion(Matrix const& m)
{
    if (getTrace(m) + 1.0f > halfTurnThreshold)
        return quaternionFromTrace(m);
    if (m(1, 1) < m(0, 0) && m(2, 2) < m(0, 0))
        return quaternionFromDiagonal(m, 0);
    return quaternionFromDiagonal(m, m(2, 2) < m(1, 1) ? 1 : 2);
}

} // namespace

Matrix Matrix::createONBase(Vector v)
{
    float const length = v.getLength();
    if (length == 0.0f)
        return {};
    Direction const x(v / length, true);
    Direction const y = x.getPerpendicular();
    return {x, y, x.cross(y)};
}

Matrix Matrix::rotate(Vector const& rotation) const
{
    if (rotation.getLengthSquared() == 0.0f)
        return *this;
    Quaternion turn;
    turn.setFromRotationVector(rotation);
    return *this * turn.getMatrix();
}

Vector Matrix::getRotationVector() const
{
    // Of a quaternion and its negation, the one with a positive w turns by less than pi.
    Quaternion const turn = toQuaternion(*this);
    return (turn.getW() > 0.0f ? turn : turn.negate()).getRotationVector();
}

bool Matrix::isOrthonormalized() const
{
    float skew = 0.0f;
    for (int column = 0; column < 3; ++column) {
        Vector const axis = getColumnVector(column);
        if (std::fabs(axis.getLength() - 1.0f) > unitLengthTolerance)
            return false;
        skew += std::fabs(axis.dot(getColumnVector((column + 1) % 3)));
    }
    return skew <= rightAngleTolerance;
}

} // namespace tvk
