/*
 * Measures the gap between two capsules, fills contact rows for them and takes those rows back.
 * The rows are borrowed from the rigid-body module: createCapsuleRow takes one, recycleRows
 * returns a batch, and withdrawRows pulls the batch from the solver first. A row carries the
 * addresses of its two capsules, and withdrawContactsOf uses them to find the rows of a capsule.
 */
#include "character/tvk_charactercontacts.h"

#include "character/tvk_character.h"
#include "character/tvk_characterinteraction.h"
#include "character/tvk_characterrbcollisiondetector.h"
#include "rigidbody/tvk_rigidbodymodule.h"

namespace tvk {

RBMaterial* getSurfaceMaterial(CharacterElement const* element)
{
    // An element without a material of its own must be attached to a character, because the
    // fallback goes through it.
    RBMaterial* const material =
        element->getMaterial() ? element->getMaterial() : element->getCharacter()->getSurfaceMaterial();
    TVK_ASSERT(material);
    return material;
}

CapsuleGap::CapsuleGap(LineSegment const& axis1, float radius1, LineSegment const& axis2, float radius2)
{
    float along1 = 0;
    float along2 = 0;
    axis1.getSquaredDistanceTo(axis2, &along1, &along2);
    Point const onAxis1 = axis1.getPointAt(along1);

    normal = Direction(axis2.getPointAt(along2) - onAxis1);
    axisDistance = normal.getOriginalLength();
    // Radii 1 and 0.5 with axes 1.2 apart give a separation of -0.3. The point then lies 0.85 from
    // the first axis, midway between the surfaces at 1 and 0.7.
    separation = axisDistance - (radius1 + radius2);
    point = onAxis1 + normal.scale(radius1 + separation / 2);
}

RBContactConstraint* createCapsuleRow(RigidBodyModule* module, CharacterGeometry* capsule1, CharacterGeometry* capsule2,
                                      Point const& point, Direction const& normal, float error)
{
    RBContactConstraint* const row = module->createContactConstraint();
    row->reset();
    row->setBody1(capsule1->getRigidBody());
    row->setBody2(capsule2->getRigidBody());
    row->setElement1(nullptr);
    row->setElement2(nullptr);
    // withdrawContactsOf compares these same integers, so both places must agree on what is
    // stored.
    row->setContact(point, normal, error, reinterpret_cast<std::intptr_t>(capsule1),
                    reinterpret_cast<std::intptr_t>(capsule2));
    row->setExtraGeometryData1(0);
    row->setExtraGeometryData2(0);
    row->setRelativeSurfaceVelocity(capsule1->getVirtualVelocity(point) - capsule2->getVirtualVelocity(point));
    return row;
}

void recycleRows(RigidBodyModule* module, Array<RBContactConstraint*>& rows)
{
    for (RBContactConstraint* row : rows)
        module->destroyContactConstraint(row);
    rows.clear();
}

void withdrawRows(RigidBodyModule* module, Array<RBContactConstraint*>& rows)
{
    // Every row leaves the solver before the module gets it back.
    for (RBContactConstraint* row : rows)
        module->removeConstraint(row);
    recycleRows(module, rows);
}

void Character::withdrawContactsOf(CharacterElement const* holder, CharacterGeometry const* capsule)
{
    if (!rigidBodyModule)
        return;
    // The rows stay with their owners, which must still know that they were touching something.
    auto const withdrawFrom = [&, name = reinterpret_cast<std::intptr_t>(capsule)](auto const& rows) {
        for (RBContactConstraint* row : rows) {
            if (row->getGeometryData1() == name || row->getGeometryData2() == name)
                rigidBodyModule->removeConstraint(row);
        }
    };

    withdrawFrom(internalContacts);
    // Rows against other elements are held by the interactions; internalContacts covers only the
    // character's own capsules.
    for (ElementInteraction const* pair : *holder->getVolatileInteractions()) {
        if (pair->hasCapability(CharacterInteraction::classID()))
            withdrawFrom(static_cast<CharacterInteraction const*>(pair)->getContactConstraints());
        else if (pair->hasCapability(CharacterRBCollisionDetector::classID()))
            withdrawFrom(static_cast<CharacterRBCollisionDetector const*>(pair)->getContactConstraints());
    }
}

} // namespace tvk
