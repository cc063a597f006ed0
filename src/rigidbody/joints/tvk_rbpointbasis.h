/// The axes along which a joint holds two points together.
#pragma once

#include "math/tvk_point.h"

namespace tvk {

class RigidBody;

/// Three rows that hold one point of body 1 on one point of body 2 answer an impulse with the velocity
///     K λ,  K = (1/m1 + 1/m2) 1 + [r1]ᵀ I1⁻¹ [r1] + [r2]ᵀ I2⁻¹ [r2],
/// ri being the arm from body i's centre to the point. Solved one after the other, the rows are independent only
/// where K is diagonal in their axes; a small body on a long arm makes K's turning terms thousands of times its
/// mass term, and rows in any other axes then trade their impulses back and forth far longer than the solver
/// iterates. For a body whose inertia is the same about every axis, [r]ᵀ I⁻¹ [r] = k (|r|² 1 − r rᵀ), so
///     K = (1/m1 + 1/m2 + k1 |r1|² + k2 |r2|²) 1 − (b1 b1ᵀ + b2 b2ᵀ),  bi = sqrt(ki) ri,
/// and K's axes are those of b1 b1ᵀ + b2 b2ᵀ: two in the plane of the arms, found in closed form, and the normal of
/// that plane. Other inertias are read as the even one that turns the body as much on average across its arm.
/// The rows carry their impulses from step to step, so the axes follow on from the ones that they had: each keeps the
/// direction, and where K leaves a choice the place, of the previous axis nearest to it. Where K's values lie within a
/// hundredth of their mean, as where each arm is nothing but the anchors' drift or runs along the axis that the rows
/// lie across, any axes act independently and the rows keep theirs: axes found from such arms would follow the drift,
/// which turns from step to step, and the impulse that each row starts from would push a new way.
///
/// Every joint finds these axes every step: the basis takes the rows' axes as they stand and works out a fallback axis
/// only where the arms leave the choice open.
class PointRowBasis {
public:
    /// The axes for the point at `point` of the two bodies; `previous` holds the rows' axes, which stay where no arm
    /// turns a body.
    PointRowBasis(RigidBody const& body1, RigidBody const& body2, Point const& point, Vector const (&previous)[3]);
    /// The same for two rows across `axis`, which must be of unit length; the third axis is `axis` itself.
    /// `previous` is the first row's axis, a unit vector across `axis`.
    PointRowBasis(RigidBody const& body1, RigidBody const& body2, Point const& point, Vector const& axis,
                  Vector const& previous);

    Vector const& getAxis(int axis) const { return axes[axis]; }

private:
    /// For three rows, from the bodies' weighted arms.
    void findAxesAround(Vector const& arm1, Vector const& arm2, Vector const (&previous)[3]);
    /// For two rows across `across`, from the parts of the weighted arms across it and their squared lengths.
    void findAxesAcross(Vector const& arm1, Vector const& arm2, float squared1, float squared2, Vector const& across,
                        Vector const& previous);

    Vector axes[3];
};

} // namespace tvk
