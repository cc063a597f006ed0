/*
 * Collects a description of a figure in records that refer to one another by name, then builds a
 * Character from them. Joints and rigid-body elements may be described before their bone: they
 * wait in the pending maps until insertBone claims them. Capsules and elements are only listed,
 * and their names are resolved during the build. computeCharacter links the bone records into a
 * tree, builds the bones from the root down, wraps them in a character, and only then adds
 * elements and capsules, which look up their bones in it.
 */
#include "character/tvk_characterfactory.h"

#include "character/tvk_character.h"
#include "character/tvk_characterelement.h"
#include "character/tvk_characterjointball.h"
#include "character/tvk_characterjointhinge.h"

#include <cmath>

namespace tvk {
namespace {

using FactoryJoint = CharacterFactory::FactoryJoint;

template <class Record>
void deleteAll(Array<Record*>& records)
{
    for (Record* record : records)
        delete record;
    // Clearing leaves no dangling pointers behind, so the array can be filled again.
    records.clear();
}

/// The angle about `axis` from `from` to `to`, between -pi/2 and 3 pi/2.
float getAngleAbout(Direction const& axis, Direction const& from, Direction const& to)
{
    // The arcsine alone cannot tell an angle from its supplement, so the sign of the dot product
    // decides. Directions 135 degrees apart give an arcsine of 45 degrees and a negative dot
    // product, hence 180 - 45 = 135. At -135 degrees the result is 225.
    float const angle = clampedAsin(axis.dot(from.cross(to)));
    return from.dot(to) < 0 ? pi - angle : angle;
}

CharacterJoint* createHinge(FactoryJoint const& joint, Frame const& boneFrame)
{
    float minBend = joint.limit1;
    float maxBend = joint.limit2;
    // A zero reference means that the limits are passed on just as they were given.
    if (!joint.direction2.isZero()) {
        float const presentBend = getAngleAbout(joint.direction1, Direction(boneFrame.getOrigin()), joint.direction2);
        // Both limits go round together: wrapped singly, a range across pi would turn into its complement.
        float const middle = 0.5f * (minBend + maxBend) - presentBend;
        // The whole turns in the shift bring the middle of the range to within half a turn of
        // zero. For limits -2 and 0 and a present bend of 4.5, the middle is -5.5, which rounds to
        // -1 turn. The shift is then 4.5 - 6.283 = -1.783, and the limits become -0.217 and 1.783.
        float const shift = presentBend + twoPi * std::round(middle / twoPi);
        minBend = min(joint.limit1, joint.limit2) - shift;
        maxBend = max(joint.limit1, joint.limit2) - shift;
    }
    return new CharacterJointHinge(joint.direction1, minBend, maxBend, joint.damping);
}

/// The joint's directions and the bone's frame are relative to the parent bone.
CharacterJoint* createJoint(FactoryJoint const& joint, Frame const& boneFrame)
{
    switch (joint.type) {
    case FactoryJoint::BALL:
        return new CharacterJointBall(joint.direction1, joint.direction2, joint.limit2, joint.limit3, joint.limit4,
                                      joint.damping);
    case FactoryJoint::HINGE:
        return createHinge(joint, boneFrame);
    default:
        // Any other type still yields a joint, a ball joint with its default settings.
        return new CharacterJointBall;
    }
}

} // namespace

// The description

void CharacterFactory::insertBone(char const* name, char const* parentName, Frame frame, float mass, bool simulated)
{
    auto* const record = new FactoryBone;
    record->name = name;
    record->parentName = parentName;
    record->frame = frame;
    record->mass = mass;
    record->simulated = simulated;
    bones.insert(record);

    // The joint is copied by value, so the waiting one can be deleted. Once the entry is gone,
    // later calls of setJoint reach the record itself.
    if (FactoryJoint** const joint = pendingJoints.find(record->name)) {
        record->joint = **joint;
        delete *joint;
        pendingJoints.remove(record->name);
    }
    if (Array<RBElementInfo*>** const waiting = pendingRBElements.find(record->name)) {
        record->rbElements.insert(*waiting);
        // Only the array is deleted here; the infos it pointed to now belong to the record.
        delete *waiting;
        pendingRBElements.remove(record->name);
    }
}

// Returns the first record of that name, so with duplicates the later ones are not reached by
// setJoint or insertRBElement.
CharacterFactory::FactoryBone* CharacterFactory::getBone(String const& name) const
{
    for (FactoryBone* record : bones) {
        if (record->name == name)
            return record;
    }
    return nullptr;
}

// A bone has one joint, so a later call replaces an earlier one, whether the bone has been
// described yet or not. insertRBElement, by contrast, accumulates.
void CharacterFactory::setJoint(char const* bone, FactoryJoint const& joint)
{
    if (FactoryBone* const record = getBone(bone))
        record->joint = joint;
    else if (FactoryJoint** const earlier = pendingJoints.find(bone))
        **earlier = joint;
    else
        pendingJoints.insert(bone, new FactoryJoint(joint));
}

void CharacterFactory::setBallJoint(char const* bone, Direction const& coneDirection, Direction const& boneVector,
                                    float coneLimitAngle, float minTwist, float maxTwist, float damping)
{
    setJoint(bone, {FactoryJoint::BALL, coneDirection, boneVector, coneLimitAngle, coneLimitAngle, damping, minTwist,
                    maxTwist});
}

void CharacterFactory::setBallJoint(char const* bone, Direction const& coneDirection, Direction const& boneVector,
                                    float coneLimitAngle, float twist, float damping)
{
    setBallJoint(bone, coneDirection, boneVector, coneLimitAngle, -twist, twist, damping);
}

void CharacterFactory::setBallJoint(char const* bone, float damping)
{
    Direction const xAxis(1, 0, 0);
    setBallJoint(bone, xAxis, xAxis, pi, pi, damping);
}

void CharacterFactory::setHingeJoint(char const* bone, Direction const& axis, Direction const& reference, float minBend,
                                     float maxBend, float damping)
{
    setJoint(bone, {FactoryJoint::HINGE, axis, reference, minBend, maxBend, damping});
}

void CharacterFactory::setHingeJoint(char const* bone, Direction const& axis, float minBend, float maxBend,
                                     float damping)
{
    // The zero direction is the sign for createHinge to leave the limits unshifted.
    setHingeJoint(bone, axis, Direction(), minBend, maxBend, damping);
}

void CharacterFactory::setHingeJoint(char const* bone, Direction const& axis, float damping)
{
    setHingeJoint(bone, axis, -pi, pi, damping);
}

void CharacterFactory::insertRBElement(char const* bone, RBElement* element, bool blockInteractions)
{
    auto* const info = new RBElementInfo{element, blockInteractions};
    if (FactoryBone* const record = getBone(bone)) {
        record->rbElements.insert(info);
        return;
    }
    // The array must exist before the lookup on the next statement, which dereferences the result
    // without a test.
    if (!pendingRBElements.find(bone))
        pendingRBElements.insert(bone, new Array<RBElementInfo*>);
    (*pendingRBElements.find(bone))->insert(info);
}

// The bones need not be described yet. A capsule that names an element goes into the elements of
// that name during the build, and is left out when there is none.
void CharacterFactory::insertGeometry(char const* bone1, char const* bone2, float radius, unsigned int mask,
                                      char const* element)
{
    geometries.insert(new FactoryGeometry(bone1, bone2, radius, mask, element));
}

void CharacterFactory::insertElement(char const* name, unsigned int interactionLayer, RBMaterial* material)
{
    elements.insert(new FactoryElement(name, interactionLayer, material));
}

void CharacterFactory::reset()
{
    // The infos are reachable only through their bone records, so they go before the records do.
    for (FactoryBone* record : bones)
        deleteAll(record->rbElements);
    deleteAll(bones);
    deleteAll(geometries);
    deleteAll(elements);

    // Clearing the maps would drop the pointers without freeing what they point to, so the values
    // are deleted first.
    for (unsigned int index = 0; index < pendingJoints.getCardinality(); ++index)
        delete *pendingJoints.getValueAt(index);
    for (unsigned int index = 0; index < pendingRBElements.getCardinality(); ++index) {
        Array<RBElementInfo*>* const waiting = *pendingRBElements.getValueAt(index);
        deleteAll(*waiting);
        delete waiting;
    }
    pendingJoints.clear();
    pendingRBElements.clear();
    coordinateType = PARENT_COORDINATES;
}

// Building

Character* CharacterFactory::computeCharacter()
{
    FactoryBone* const root = linkRecords();
    // There is no root when no bone was described, or when the parent names leave no record
    // without a parent.
    if (!root)
        return nullptr;
    boneIterator::buildBones(this, root);

    // The character takes over a finished tree, and the steps below find the bones by name in it,
    // so it has to come after buildBones and before them.
    auto* const character = new Character(root->bone);
    for (FactoryElement const* record : elements)
        buildElement(*character, *record);
    for (FactoryGeometry const* capsule : geometries) {
        // Capsules without an element name go into the character's own element; the named ones
        // were already placed by buildElement.
        if (capsule->elementName.isEmpty()) {
            character->insertGeometry(capsule->bone1Name.getArray(), capsule->bone2Name.getArray(), capsule->radius,
                                      capsule->collisionGroupMask);
        }
    }
    return character;
}

/// Links each record to the last one that has its parent's name, and returns the first that is left without a parent.
CharacterFactory::FactoryBone* CharacterFactory::linkRecords()
{
    for (unsigned int first = 0; first < bones.getCardinality(); ++first) {
        // A repeated build would otherwise list each child twice.
        bones[first]->children.clear();
        for (unsigned int second = first + 1; second < bones.getCardinality(); ++second) {
            // Each pair is looked at once and linked in one direction at most. If two records name
            // each other as parent, the earlier one becomes the child and the later one stays free
            // to be the root.
            if (bones[first]->parentName.compareToIgnoreCase(bones[second]->name) == 0)
                bones[first]->parent = bones[second];
            else if (bones[second]->parentName.compareToIgnoreCase(bones[first]->name) == 0)
                bones[second]->parent = bones[first];
        }
    }

    // Each record is listed under one parent alone, so no cycle of names can be reached from the root.
    FactoryBone* root = nullptr;
    // Further records without a parent are not built, and neither is anything below them.
    for (FactoryBone* record : bones) {
        if (record->parent)
            record->parent->children.insert(record);
        else if (!root)
            root = record;
    }
    return root;
}

// Builds a bone and then its children, so that a child always finds its parent's bone already
// made.
void CharacterFactory::boneIterator::buildBones(CharacterFactory* factory, FactoryBone* record)
{
    FactoryBone const* const parent = record->parent;
    // The conversion works on copies. The children convert against the frame in this record, which
    // must therefore stay in character coordinates. With unrotated frames, a parent at x = 2 and a
    // bone at x = 5 give a local x of 3.
    Frame frame = record->frame;
    FactoryJoint joint = record->joint;
    if (parent && factory->coordinateType == CHARACTER_COORDINATES) {
        frame = parent->frame.transformToLocal(frame);
        joint.direction1 = parent->frame.transformToLocal(joint.direction1);
        joint.direction2 = parent->frame.transformToLocal(joint.direction2);
    }

    Bone* const bone = new Bone(record->name.getArray(), frame, record->mass, parent ? parent->bone : nullptr);
    record->bone = bone;
    bone->setType(record->simulated ? Bone::SIMULATED : Bone::ANIMATED);
    // The root has no parent to be joined to, so any joint described for it is ignored.
    if (parent)
        bone->setJoint(createJoint(joint, frame));

    // Taking the infos from the front keeps the order in which the elements were described. It
    // also empties the record, so each info is used for one bone only.
    while (!record->rbElements.isEmpty()) {
        RBElementInfo* const info = record->rbElements.removeElement(0);
        bone->insertRBElement(info->element, info->blockInteractions);
        delete info;
    }
    for (FactoryBone* child : record->children)
        buildBones(factory, child);
}

void CharacterFactory::buildElement(Character& character, FactoryElement const& record) const
{
    // The character's material is read once, at this point; the element does not follow a later
    // change of it.
    auto* const element = new CharacterElement(record.material ? record.material : character.getMaterial());
    element->setInteractionLayer(record.interactionLayer);
    for (FactoryGeometry const* capsule : geometries) {
        if (capsule->elementName != record.name)
            continue;
        Bone* const bone1 = character.getBone(capsule->bone1Name.getArray());
        Bone* const bone2 = character.getBone(capsule->bone2Name.getArray());
        // A capsule with an unknown bone is left out, because the element's insertGeometry
        // requires both bones.
        if (bone1 && bone2)
            element->insertGeometry(bone1, bone2, capsule->radius, capsule->collisionGroupMask);
    }
    // The element joins the character after it has been filled. Until then it has no character to
    // notify, and joining marks the collision candidates as out of date anyway.
    character.insertElement(element);
}

} // namespace tvk
