#pragma once

#include "math/tvk_frame.h"

namespace tvk {

/// A symmetric inertia matrix that knows its form, so that the common forms skip the matrix work.
/// A zero moment inverts to zero: no torque turns a body about such an axis. Of a frame, only the base is used.
class TVK_API InertiaTensor {
    TVK_ALLOCATED(InertiaTensor)

public:
    enum InertiaType : int { ZERO, ISOTROPIC, DIAGONAL, GENERAL };

    InertiaTensor() = default;
    explicit InertiaTensor(float moment) : InertiaTensor(Matrix::diagonal({moment, moment, moment}), ISOTROPIC) {}
    InertiaTensor(float ixx, float iyy, float izz) : InertiaTensor(Matrix::diagonal({ixx, iyy, izz})) {}

    InertiaTensor(float ixx, float iyy, float izz, float ixy, float ixz, float iyz)
        : InertiaTensor(Matrix(ixx, ixy, ixz, ixy, iyy, iyz, ixz, iyz, izz))
    {}

    explicit InertiaTensor(Matrix const& inertia) : matrix(inertia) { determineType(); }
    /// Takes the caller's word for the type.
    InertiaTensor(Matrix const& inertia, InertiaType form) : matrix(inertia), type(form) {}

    InertiaType getType() const { return type; }
    Matrix getMatrix() const { return matrix; }

    /// Whether no element exceeds FLT_EPSILON.
    bool isZero() const;

    Vector transform(Vector const& v) const
    {
        if (type == ZERO)
            return {};
        return type == ISOTROPIC ? v * matrix(0, 0) : matrix.transform(v);
    }

    /// R I R^T v, for a tensor given in `frame` and a vector given in its parent.
    Vector transform(Vector const& v, Frame const& frame) const
    {
        if (type == ZERO || type == ISOTROPIC)
            return transform(v);
        return frame.transformToParent(matrix.transform(frame.transformToLocal(v)));
    }

    /// (R I R^T)^-1 v.
    Vector transformInverted(Vector const& v, Frame const& frame) const;
    /// R I R^T: this tensor, given in `frame`, along the axes of the frame's parent.
    InertiaTensor getWorldTensor(Frame const& frame) const;
    /// (R I R^T)^-1. A singular general tensor gives the identity.
    InertiaTensor getWorldTensorInverted(Frame const& frame) const;

private:
    void determineType()
    {
        if (matrix(0, 1) != 0.0f || matrix(0, 2) != 0.0f || matrix(1, 2) != 0.0f)
            type = GENERAL;
        else if (matrix(0, 0) != matrix(1, 1) || matrix(1, 1) != matrix(2, 2))
            type = DIAGONAL;
        else
            type = matrix(0, 0) == 0.0f ? ZERO : ISOTROPIC;
    }

    Matrix matrix = Matrix::diagonal(Vector());
    InertiaType type = ZERO;
};

} // namespace tvk
