/*
 * Turns close capsule pairs of two characters into contact rows, step by step. onInsert looks up
 * the module that makes and takes the rows. Each onInteract first recycles the rows of the step
 * before, then filters pairs by bounding box, measures the remaining gaps exactly and hands the
 * new rows to the module.
 */
#include "character/tvk_characterinteraction.h"

#include "character/tvk_character.h"
#include "character/tvk_charactercontacts.h"
#include "core/tvk_engine.h"
#include "foundation/tvk_scratch.h"
#include "rigidbody/tvk_rigidbodymodule.h"

namespace tvk {

void CharacterInteraction::onInsert()
{
    module = static_cast<RigidBodyModule*>(getEngine()->findModule(RigidBodyModule::classID()));
}

void CharacterInteraction::onDeactivate()
{
    if (!module || module->getDeactivationFlushing()) {
        clear();
        contacts.flush();
    }
}

bool CharacterInteraction::usesModule(Module const* candidate) const
{
    return candidate == module;
}

void CharacterInteraction::clear()
{
    withdrawRows(module, contacts);
}

void CharacterInteraction::onInteract(float /*dt*/)
{
    if (!module)
        return;
    recycleRows(module, contacts);

    static Scratch<Array<AABB>> boxes2;
    // The buffer is static and so shared by all pairs; it has to be emptied on leaving. Box i
    // belongs to capsule i, so capsules without a body get a box too.
    ScopedClear const clearBoxes(boxes2);
    Array<CharacterGeometry*> const& capsules2 = *asCharacterElement(getElement2())->getGeometries();
    for (CharacterGeometry const* capsule2 : capsules2)
        boxes2.insert(getBoxAround(capsule2->getAxis(), capsule2->getRadius()));

    for (CharacterGeometry* capsule1 : *asCharacterElement(getElement1())->getGeometries()) {
        if (!capsule1->getRigidBody())
            continue;
        // Widening one box of the pair is enough, since epsilon bounds the gap between the two
        // surfaces.
        AABB const box1 = getBoxAround(capsule1->getAxis(), capsule1->getRadius() + module->getCollisionEpsilon());
        for (unsigned int index = 0; index < capsules2.getCardinality(); ++index) {
            if (box1.intersects(boxes2[index]) && capsules2[index]->getRigidBody())
                checkCollision(capsule1, capsules2[index]);
        }
    }

    for (RBContactConstraint* row : contacts)
        module->insertConstraint(row);
}

void CharacterInteraction::checkCollision(CharacterGeometry* capsule1, CharacterGeometry* capsule2)
{
    float const epsilon = module->getCollisionEpsilon();
    // The error is zero at half the margin: with epsilon 0.02, a separation of 0.015 gives 0.005
    // and one of 0.004 gives -0.006.
    if (CapsuleGap const gap(capsule1, capsule2); gap.isWithin(epsilon))
        insertContactConstraint(capsule1, capsule2, gap.point, gap.normal, gap.separation - epsilon / 2);
}

void CharacterInteraction::insertContactConstraint(CharacterGeometry* capsule1, CharacterGeometry* capsule2,
                                                   Point const& point, Direction const& normal, float error)
{
    RBContactConstraint* const row = createCapsuleRow(module, capsule1, capsule2, point, normal, error);
    // The row names no elements, so the materials are passed here, in the order of the capsules.
    module->applyMaterials(row, getSurfaceMaterial(asCharacterElement(getElement1())),
                           getSurfaceMaterial(asCharacterElement(getElement2())));
    contacts.insert(row);
}

} // namespace tvk
