/*
 * Carries an inertia tensor, or its inverse, from a frame's axes to those of the parent, with a
 * shortcut for each simple form. The type alone picks the route, so it must agree with the matrix.
 * Only a general tensor is inverted as a whole matrix.
 */
#include "math/tvk_inertiatensor.h"

namespace tvk {
namespace {

float invertMoment(float moment)
{
    return moment != 0.0f ? 1.0f / moment : 0.0f;
}

/// One by one, so that a zero or huge moment does not spoil the other two.
Vector invertMoments(Vector const& moments)
{
    return {invertMoment(moments[0]), invertMoment(moments[1]), invertMoment(moments[2])};
}

/// R M R^T: into the frame, through the matrix, and out again.
Matrix toParentAxes(Matrix const& matrix, Frame const& frame)
{
    return frame.getBase().transpose() * matrix * frame.getBase();
}

} // namespace

bool InertiaTensor::isZero() const
{
    if (type == ZERO)
        return true;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // Negated so that a NaN element counts as nonzero.
            if (!(matrix(row, column) <= FLT_EPSILON))
                return false;
        }
    }
    return true;
}

Vector InertiaTensor::transformInverted(Vector const& v, Frame const& frame) const
{
    switch (type) {
    case ZERO:
        return {};
    case ISOTROPIC:
        return v * invertMoment(matrix(0, 0));
    case DIAGONAL:
        return frame.transformToParent(
            frame.transformToLocal(v).multiplyComponentWise(invertMoments(matrix.getDiagonal())));
    default:
        return getWorldTensorInverted(frame).transform(v);
    }
}

InertiaTensor InertiaTensor::getWorldTensor(Frame const& frame) const
{
    if (type == ZERO)
        return {};
    // A multiple of the identity is the same along any axes.
    return type == ISOTROPIC ? *this : InertiaTensor(toParentAxes(matrix, frame));
}

InertiaTensor InertiaTensor::getWorldTensorInverted(Frame const& frame) const
{
    switch (type) {
    case ZERO:
        return {};
    case ISOTROPIC:
        return InertiaTensor(invertMoment(matrix(0, 0)));
    case DIAGONAL:
        // Inverted before the rotation, while each moment stands alone: (2, 4, 0) becomes (0.5,
        // 0.25, 0), where Matrix::invert() would give the identity. Naming the form skips the test
        // of the rotated elements.
        return {toParentAxes(Matrix::diagonal(invertMoments(matrix.getDiagonal())), frame), GENERAL};
    default:
        return InertiaTensor(toParentAxes(matrix, frame).invert());
    }
}

} // namespace tvk
