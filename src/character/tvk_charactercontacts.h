/// Internal to the library: what all the tests of a character's capsules share.
#pragma once

#include "character/tvk_characterelement.h"
#include "character/tvk_characterrigidbody.h"
#include "foundation/tvk_array.h"
#include "math/tvk_aabb.h"
#include "math/tvk_direction.h"

namespace tvk {

class RBContactConstraint;
class RBMaterial;
class RigidBodyModule;

/// The box around all points within `reach` of a segment.
inline AABB getBoxAround(LineSegment const& axis, float reach)
{
    return {axis.getPointAt(0.5f), (axis.getExtent() * 0.5f).abs() + Vector(reach, reach, reach)};
}

/// The element's own material, or else its character's.
RBMaterial* getSurfaceMaterial(CharacterElement const* element);

/// Where two capsules come closest.
struct CapsuleGap {
    CapsuleGap(LineSegment const& axis1, float radius1, LineSegment const& axis2, float radius2);
    CapsuleGap(CharacterGeometry const* capsule1, CharacterGeometry const* capsule2)
        : CapsuleGap(capsule1->getAxis(), capsule1->getRadius(), capsule2->getAxis(), capsule2->getRadius())
    {}

    /// Axes that meet give no normal, and so no contact.
    bool isWithin(float reach) const { return separation < reach && !normal.isZero(); }

    /// Halfway between the surfaces.
    Point point;
    /// From the first capsule towards the second.
    Direction normal;
    float axisDistance = 0;
    /// Between the surfaces; negative in an overlap.
    float separation = 0;
};

/// Borrows a row and fills it, all but friction and restitution, for a contact between two capsules with bodies.
RBContactConstraint* createCapsuleRow(RigidBodyModule* module, CharacterGeometry* capsule1, CharacterGeometry* capsule2,
                                      Point const& point, Direction const& normal, float error);

/// Gives back rows of an earlier step, and empties the array.
void recycleRows(RigidBodyModule* module, Array<RBContactConstraint*>& rows);
/// The same at any time, when the rows may still be waiting for the solver.
void withdrawRows(RigidBodyModule* module, Array<RBContactConstraint*>& rows);

} // namespace tvk
