// The rigid-body elements that a bone holds, and a body carries for it.
#include "character/tvk_bone.h"

#include "character/tvk_character.h"
#include "character/tvk_characterrigidbody.h"
#include "core/tvk_engine.h"
#include "core/tvk_interactionblock.h"
#include "detectors/tvk_rbcollisiondetector.h"
#include "foundation/tvk_scratch.h"
#include "rigidbody/tvk_rbelement.h"

#include <utility>

namespace tvk {
namespace {

/// Null for a body that is no bone's.
Bone const* getBoneOf(RigidBody const* body)
{
    bool const isCharacterBody = body->hasCapability(CharacterRigidBody::classID());
    return isCharacterBody ? static_cast<CharacterRigidBody const*>(body)->getBone() : nullptr;
}

} // namespace

void Bone::insertRBElement(RBElement* element, bool blockInteractions)
{
    AABB bounds;
    element->computeBounds(bounds, Frame());
    element->setManaged(true);

    auto* const record = new RBElementInfo;
    record->frame = element->getLocalGeometryFrame();
    record->element = element;
    record->interactionsBlocked = blockInteractions;
    record->radius = bounds.getExtent().getLength();
    rbElements.insert(record);

    // The element's body and its block reach the modules, which may delete this bone, or take the element out again.
    RemovalWatch const watch = RemovalWatch::forDeletion(this);
    if (RigidBody* const body = getCarryingBody())
        body->insertElement(element);
    unsigned int const index = watch.isRemoved() ? notFound : findRBElement(element);
    if (index == notFound)
        return;
    createBlock(*rbElements[index]);
    if (!watch.isRemoved())
        invalidateMassOfCarriers();
}

void Bone::removeRBElement(RBElement* element)
{
    RemovalWatch const watch = RemovalWatch::forDeletion(this);
    while (!watch.isRemoved()) {
        unsigned int const index = findRBElement(element);
        if (index == notFound)
            return;
        // A handler may have removed the element, or put it back, by the time the body has let go of it.
        if (RigidBody* const body = element->getRigidBody()) {
            body->removeElement(element);
            continue;
        }

        // The block's removal reaches the modules, which may delete this bone; the record is no longer its.
        RBElementInfo* const record = rbElements.removeElement(index);
        invalidateMassOfCarriers();
        destroyBlock(*record);
        delete element;
        delete record;
        return;
    }
}

void Bone::insertRBElements()
{
    // A new block reaches the modules, which may change the bone's elements, so each record is looked up anew.
    forEachInSubtreeReachingHooks([](Bone& bone) {
        RemovalWatch const watch = RemovalWatch::forDeletion(&bone);
        for (unsigned int index = 0; !watch.isRemoved() && index < bone.rbElements.getCardinality(); ++index) {
            RigidBody* const body = bone.getCarryingBody();
            if (!body)
                return;
            RBElementInfo& record = *bone.rbElements[index];
            if (!record.element->getRigidBody())
                body->insertElement(record.element);
            if (!watch.isRemoved() && index < bone.rbElements.getCardinality())
                bone.createBlock(*bone.rbElements[index]);
        }
    });
}

void Bone::removeRBElements()
{
    detachRBElements();
}

/// False when a handler has deleted this bone meanwhile. Otherwise no element of the subtree has a body or a block.
bool Bone::detachRBElements()
{
    // Each removal may leave a different tree behind, so the search starts over.
    RemovalWatch const watch = RemovalWatch::forDeletion(this);
    while (RBElement* const element = findAttachedRBElement()) {
        element->getRigidBody()->removeElement(element);
        if (watch.isRemoved())
            return false;
    }

    // So does taking a block out, which reaches the modules.
    Bone* holder = nullptr;
    while (RBElementInfo* const record = findBlockedRecord(holder)) {
        holder->destroyBlock(*record);
        if (watch.isRemoved())
            return false;
    }
    return true;
}

/// The first record of the subtree that has a block, and the bone that holds it; null when there is none.
Bone::RBElementInfo* Bone::findBlockedRecord(Bone*& holder)
{
    for (RBElementInfo* record : rbElements) {
        if (record->block) {
            holder = this;
            return record;
        }
    }
    for (Bone* child : children) {
        if (RBElementInfo* const record = child->findBlockedRecord(holder))
            return record;
    }
    return nullptr;
}

RBElement* Bone::findAttachedRBElement() const
{
    for (RBElementInfo const* record : rbElements) {
        if (record->element->getRigidBody())
            return record->element;
    }
    for (Bone const* child : children) {
        if (RBElement* const element = child->findAttachedRBElement())
            return element;
    }
    return nullptr;
}

unsigned int Bone::findRBElement(RBElement const* element) const
{
    for (unsigned int index = 0; index < rbElements.getCardinality(); ++index) {
        if (rbElements[index]->element == element)
            return index;
    }
    return notFound;
}

/// The bone that holds the element, among this one and the animated ones that hang from it; or null.
Bone const* Bone::findHolder(RBElement const* element) const
{
    if (findRBElement(element) != notFound)
        return this;
    for (Bone const* child : children) {
        if (Bone const* const holder = child->type == ANIMATED ? child->findHolder(element) : nullptr)
            return holder;
    }
    return nullptr;
}

void Bone::setRBElementInteractionsBlocked(unsigned int index, bool blocked)
{
    rbElements[index]->interactionsBlocked = blocked;
    if (character)
        character->rbElementsValid = false;
    // Last, since the block's removal reaches the modules, which may delete this bone.
    destroyBlock(*rbElements[index]);
}

void Bone::createBlock(RBElementInfo& record)
{
    if (!record.interactionsBlocked || record.block || !getEngine())
        return;
    record.block = new InteractionBlock(record.element, character);
    record.block->setManaged(true);
    getEngine()->insert(record.block);
}

void Bone::destroyBlock(RBElementInfo& record)
{
    if (InteractionBlock* const block = std::exchange(record.block, nullptr)) {
        // `removeAll` may have taken the block out already; it is the bone's to delete either way.
        getEngine()->remove(block);
        delete block;
    }
}

void Bone::setRBElementFrame(unsigned int index, Frame const& elementFrame)
{
    rbElements[index]->frame = elementFrame;
    reposition(*rbElements[index]);
}

void Bone::repositionRBElements()
{
    forEachInSubtree([](Bone& bone) {
        for (RBElementInfo const* record : bone.rbElements)
            bone.reposition(*record);
    });
}

void Bone::reposition(RBElementInfo const& record)
{
    if (RigidBody const* const body = record.element->getRigidBody()) {
        Frame const worldFrame = getAbsoluteFrame().transformToParent(record.frame);
        record.element->setLocalGeometryFrame(body->getFrame().transformToLocal(worldFrame));
    }
}

void Bone::postProcessContacts()
{
    forEachInSubtree([](Bone& bone) {
        for (RBElementInfo const* record : bone.rbElements)
            bone.setSurfaceVelocities(record->element);
    });
}

/// A contact's surface velocity is side 1's less side 2's, and either side can be a bone's.
void Bone::setSurfaceVelocities(RBElement* element) const
{
    static Scratch<Array<RBConstraint*>> rows;

    for (ElementInteraction* pair : *element->getVolatileInteractions()) {
        if (!pair->hasCapability(RBCollisionDetector::classID()))
            continue;
        ScopedClear const clearRows(rows);
        static_cast<RBCollisionDetector*>(pair)->collectConstraints(&rows);
        if (rows.isEmpty())
            continue;

        auto const* const other = static_cast<RBElement*>(pair->getOtherElement(element));
        Bone const* const otherCarrier = getBoneOf(other->getRigidBody());
        Bone const* const otherBone = otherCarrier ? otherCarrier->findHolder(other) : nullptr;
        for (RBConstraint* row : rows) {
            if (!row->hasCapability(RBContactConstraint::classID()))
                continue;
            auto* const contact = static_cast<RBContactConstraint*>(row);
            Vector velocity = getVirtualVelocity(contact->getPoint());
            if (otherBone)
                velocity -= otherBone->getVirtualVelocity(contact->getPoint());
            contact->setRelativeSurfaceVelocity(contact->getBody1() == element->getRigidBody() ? velocity : -velocity);
        }
    }
}

} // namespace tvk
