// A bone's place in its tree and its engine, with its body and its joint.
#include "character/tvk_bone.h"

#include "character/tvk_character.h"
#include "character/tvk_characterjoint.h"
#include "character/tvk_characterrigidbody.h"
#include "core/tvk_engine.h"
#include "core/tvk_removalwatch.h"
#include "core/tvk_setwalk.h"
#include "rigidbody/tvk_rbelement.h"

#include <algorithm>
#include <utility>

namespace tvk {

Bone::Bone(char const* name, Frame const& frame, Bone* parent) : name(name), frame(frame), animationTarget(frame)
{
    if (parent)
        parent->addChildBone(this);
}

Bone::Bone(char const* name, Frame const& frame, float mass, Bone* parent) : Bone(name, frame, parent)
{
    this->mass = mass;
    setType(SIMULATED);
}

Bone::~Bone()
{
    // A handler that runs while the elements come off must not find this bone in any character's list.
    isBeingDeleted = true;
    if (character)
        character->removeBone(this);
    detachRBElements();
    removeJoints();
    setCharacter(nullptr);
    leaveParent();
    while (!children.isEmpty())
        children.takeLast()->setParent(nullptr);

    delete joint;
    deleteRigidBody();
    for (RBElementInfo* record : rbElements) {
        delete record->element;
        delete record;
    }
}

Engine* Bone::getEngine() const
{
    return character ? character->getEngine() : nullptr;
}

Bone* Bone::getParentSimulatedBone() const
{
    Bone* bone = const_cast<Bone*>(this);
    while (bone && bone->type != SIMULATED)
        bone = bone->parent;
    return bone;
}

CharacterRigidBody* Bone::getCarryingBody() const
{
    Bone const* const carrier = getParentSimulatedBone();
    return carrier ? carrier->rigidBody : nullptr;
}

CharacterRigidBody* Bone::getParentBody() const
{
    return parent ? parent->getCarryingBody() : nullptr;
}

bool Bone::hasBodyInSubtree() const
{
    return rigidBody ||
           std::any_of(children.begin(), children.end(), [](Bone const* child) { return child->hasBodyInSubtree(); });
}

/// Takes the subtree's elements off until the next `synchronize`, also if a handler then makes the change needless.
/// False when a handler has deleted this bone.
bool Bone::prepareForChange()
{
    if (!detachRBElements())
        return false;
    if (character)
        character->rbElementsValid = false;
    return true;
}

void Bone::setType(BoneType newType)
{
    auto const isDue = [&] { return newType != type && (parent || newType == SIMULATED); };
    if (!isDueAfterHooks(isDue, [this] { return prepareForChange(); }))
        return;

    type = newType;
    // Taking the joints and the body out, or putting the body in, reaches the modules, which may delete this bone.
    RemovalWatch const watch = RemovalWatch::forDeletion(this);
    if (type == ANIMATED) {
        // The joints that held this body lose their frozen poses; those further down keep theirs.
        if (!removeJointsToAncestors())
            return;
        removeJoints();
        if (!watch.isRemoved())
            removeRigidBody();
        if (watch.isRemoved())
            return;
        virtualAngularVelocity = virtualVelocity = Vector();
        deleteRigidBody();
    } else {
        invalidateCenterOfMass();
        createRigidBody();
        // The body carries capsules from now on, and a step may come before its mass is fitted.
        rigidBody->setFrame(toBodyFrame(toWorld(frame)));
        insertRigidBody();
        if (watch.isRemoved())
            return;
    }

    if (Bone* const carrier = parent ? parent->getParentSimulatedBone() : nullptr)
        carrier->invalidateCenterOfMass();
    if (character) {
        character->connectToRootBody();
        character->noteChangedStructure();
        character->noteChangedJoints();
    }
}

// The tree

Bone* Bone::addChildBone(Bone* child)
{
    RemovalWatch const watch = RemovalWatch::forDeletion(this);
    // Until it has left its engine the child is still its character's, and a hook that deletes that character, or
    // the one that the child has joined, deletes the child with it.
    RemovalWatch const childWatch = RemovalWatch::forDeletion(child);
    if (prepareToAdopt(child) && child->removeJointsToAncestors() && !watch.isRemoved() && child->moveUnder(this) &&
        character && child->hasBodyInSubtree())
        character->noteChangedJoints();
    return childWatch.isRemoved() ? nullptr : child;
}

Bone* Bone::removeChildBone(Bone* child)
{
    RemovalWatch const watch = RemovalWatch::forDeletion(this);
    auto const isDue = [&] { return !watch.isRemoved() && children.contains(child); };
    if (isDueAfterHooks(isDue, [child] { return child->prepareForChange(); })) {
        if (!child->removeJointsToAncestors() || watch.isRemoved())
            return nullptr;
        // Until it has left the engine the child is still the character's, and a hook that deletes the character
        // deletes the child with it.
        RemovalWatch const childWatch = RemovalWatch::forDeletion(child);
        child->setCharacter(nullptr);
        if (childWatch.isRemoved() || watch.isRemoved())
            return nullptr;
        child->leaveParent();
    }
    return child;
}

void Bone::changeParent(Bone* newParent)
{
    if (!newParent || newParent == parent || !newParent->prepareToAdopt(this))
        return;

    bool const wasJointInserted = isJointInserted();
    RemovalWatch const parentWatch = RemovalWatch::forDeletion(newParent);
    if (!removeJointsToAncestors() || parentWatch.isRemoved() || !moveUnder(newParent))
        return;
    reshapeWithChildren(/*keepCachedFrames*/ false);
    if (character)
        character->noteChangedJoints();
    if (!joint)
        return;

    joint->setChildBone(this);
    joint->updateProperties();
    if (wasJointInserted)
        insertJoint();
}

bool Bone::canAdopt(Bone const* child) const
{
    if (!child || (child->character && !child->parent))
        return false;
    for (Bone const* bone = this; bone; bone = bone->parent) {
        if (bone == child)
            return false;
    }
    return true;
}

/// Takes the child's elements off their bodies. False when the child cannot, or can no longer, become this bone's.
bool Bone::prepareToAdopt(Bone* child)
{
    RemovalWatch const watch = RemovalWatch::forDeletion(this);
    auto const isDue = [&] { return !watch.isRemoved() && canAdopt(child); };
    return isDueAfterHooks(isDue, [child] { return child->prepareForChange(); });
}

void Bone::leaveParent()
{
    Bone* const oldParent = parent;
    if (!oldParent)
        return;
    oldParent->children.remove(this);
    setParent(nullptr);
    oldParent->noteChangedChildren();
}

/// Takes the subtree from its parent to `newParent`, and into that one's character. False when a handler has deleted
/// this bone or its new parent meanwhile; in the second case the subtree stays where it was.
bool Bone::moveUnder(Bone* newParent)
{
    // Leaving the old engine and entering the new one reach the modules, which may delete either character. The
    // subtree leaves from its place in the old tree, so that the old character, when it goes, takes all of it out of
    // the engine and deletes it; the old root keeps its tie to its body.
    RemovalWatch const watch = RemovalWatch::forDeletion(this);
    RemovalWatch const parentWatch = RemovalWatch::forDeletion(newParent);
    if (character != newParent->character) {
        leaveEngine();
        if (watch.isRemoved())
            return false;
        if (parentWatch.isRemoved()) {
            enterEngine();
            if (!watch.isRemoved() && character)
                character->noteChangedJoints();
            return false;
        }
    }
    leaveParent();
    newParent->children.insert(this);
    setParent(newParent);
    newParent->noteChangedChildren();
    if (character != newParent->character)
        setCharacter(newParent->character);
    return !watch.isRemoved() && !parentWatch.isRemoved();
}

void Bone::noteChangedChildren()
{
    invalidateMassOfCarriers();
    if (character)
        character->noteChangedStructure();
}

void Bone::setParent(Bone* newParent)
{
    parent = newParent;
    if (!parent && joint)
        joint->setChildBone(nullptr);
    invalidateAbsoluteFrames();
}

void Bone::backpatchBone(Character* owner, Bone* newParent)
{
    parent = newParent;
    if (joint && joint->childBone) {
        joint->parentBone = newParent;
        joint->childBone = this;
        joint->updateProperties();
    }
    for (Bone* child : children)
        child->backpatchBone(owner, this);
}

// The character and its engine

void Bone::setCharacter(Character* newCharacter)
{
    if (character && !prepareForChange())
        return;
    // Leaving the engine reaches the modules, which may delete either character. When the new one goes, so does the
    // parent that this bone was to have in it, and the bone stays with its old character, out of the engine.
    RemovalWatch const watch = RemovalWatch::forDeletion(this);
    RemovalWatch const newCharacterWatch = RemovalWatch::forDeletion(newCharacter);
    leaveEngine();
    if (watch.isRemoved() || newCharacterWatch.isRemoved())
        return;

    forEachInSubtree([newCharacter](Bone& bone) {
        if (bone.character == newCharacter)
            return;
        if (bone.character)
            bone.character->releaseBone(&bone);
        bone.character = newCharacter;
        bone.setManaged(newCharacter != nullptr);
        if (newCharacter && !bone.isBeingDeleted)
            newCharacter->insertBone(&bone);
    });
    enterEngine();
}

void Bone::enterEngine()
{
    if (Engine* const engine = getEngine()) {
        forEachInSubtreeReachingHooks([](Bone& bone) {
            RemovalWatch const watch = RemovalWatch::forDeletion(&bone);
            bone.getEngine()->insert(&bone);
            if (!watch.isRemoved() && bone.getEngine())
                bone.insertRigidBody();
        });
    }
}

/// The subtree's elements are off their bodies by now.
void Bone::leaveEngine()
{
    if (!getEngine())
        return;
    RemovalWatch const watch = RemovalWatch::forDeletion(this);
    if (this == character->rootBone)
        character->disconnectFromRootBody();
    if (!watch.isRemoved())
        removeJoints();
    if (watch.isRemoved())
        return;
    forEachInSubtreeReachingHooks([](Bone& bone) {
        RemovalWatch const boneWatch = RemovalWatch::forDeletion(&bone);
        bone.removeRigidBody();
        if (!boneWatch.isRemoved() && bone.getEngine())
            bone.getEngine()->remove(&bone);
    });
}

// The body

void Bone::createRigidBody()
{
    rigidBody = new CharacterRigidBody(this, Frame(), 1);
    rigidBody->setManaged(true);
}

void Bone::deleteRigidBody()
{
    removeRigidBody();
    delete std::exchange(rigidBody, nullptr);
}

void Bone::insertRigidBody()
{
    if (rigidBody && !isRigidBodyInserted() && getEngine())
        getEngine()->insert(rigidBody);
}

void Bone::removeRigidBody()
{
    if (isRigidBodyInserted())
        rigidBody->getEngine()->remove(rigidBody);
}

bool Bone::isRigidBodyInserted() const
{
    return rigidBody && rigidBody->isInsertedIntoEngine();
}

void Bone::requestDeactivation()
{
    forEachInSubtree([](Bone& bone) {
        if (bone.rigidBody)
            bone.rigidBody->requestDeactivation();
    });
}

// The joint

CharacterJoint* Bone::setJoint(CharacterJoint* newJoint)
{
    if (newJoint == joint)
        return nullptr;

    // A hook of the old joint's removal may delete this bone, with its character; the new joint then goes with it.
    if (!removeJoint()) {
        delete newJoint;
        return nullptr;
    }
    CharacterJoint* const oldJoint = std::exchange(joint, newJoint);
    // The new joint may be a copy of another bone's, and so it starts afresh too.
    for (CharacterJoint* each : {oldJoint, newJoint}) {
        if (each) {
            each->setManaged(each == newJoint);
            each->releaseBodies();
            each->setChildBone(nullptr);
        }
    }
    if (type == SIMULATED && getEngine())
        character->noteChangedJoints();
    return oldJoint;
}

void Bone::setJointFrozenPercent(float share)
{
    forEachInSubtree([share](Bone& bone) {
        if (bone.joint)
            bone.joint->setFrozenPct(share);
    });
}

bool Bone::isJointInserted() const
{
    return joint && joint->isInserted();
}

void Bone::insertJoint()
{
    if (joint->hasBodies() && getEngine() && isRigidBodyInserted())
        getEngine()->insert(joint);
}

bool Bone::removeJoint()
{
    // The modules hear of the removal, and may delete the bone with its joint. When a hook of the joint's own removal
    // comes here, perhaps from this bone's destructor after the character has left its engine, the joint stays in the
    // engine until that removal is over, which still needs the bodies; the call that began it lets go of them.
    RemovalWatch const watch = RemovalWatch::forDeletion(this);
    bool const isRefused = isJointInserted() && !joint->getOwnEngine()->remove(joint);
    if (watch.isRemoved())
        return false;
    // The removal under way may outlast a body that its block names, when the hook deletes a bone.
    if (isRefused && joint->isInserted())
        joint->releaseBlock();
    if (watch.isRemoved())
        return false;
    if (joint && !joint->isInserted())
        joint->releaseBodies();
    return true;
}

void Bone::forEachInSubtreeReachingHooks(void (*visit)(Bone&))
{
    RemovalWatch const characterWatch(getEngine(), character);
    walkSubtreeReachingHooks(characterWatch, visit);
}

void Bone::walkSubtreeReachingHooks(RemovalWatch const& characterWatch, void (*visit)(Bone&))
{
    RemovalWatch const watch = RemovalWatch::forDeletion(this);
    auto const isOver = [&] { return characterWatch.isRemoved() || watch.isRemoved(); };
    visit(*this);
    if (isOver())
        return;
    for (SetWalk walk(children); Bone* const child = walk.next();) {
        child->walkSubtreeReachingHooks(characterWatch, visit);
        if (isOver())
            return;
    }
}

void Bone::insertJoints()
{
    forEachInSubtreeReachingHooks([](Bone& bone) {
        CharacterJoint* const joint = bone.joint;
        if (!joint || !bone.rigidBody || !bone.getParentBody() || !bone.getEngine() || bone.isJointInserted())
            return;
        if (joint->getChildBone() != &bone || joint->getParentBone() != bone.parent)
            joint->setChildBone(&bone);
        joint->updateProperties();
        bone.insertJoint();
    });
}

void Bone::removeJoints()
{
    forEachInSubtreeReachingHooks([](Bone& bone) { bone.removeJoint(); });
}

/// Removes the joints that lead out of the subtree, those of its topmost simulated bones, and voids their frozen poses.
/// False when a hook has deleted this bone.
bool Bone::removeJointsToAncestors()
{
    if (!removeJoint())
        return false;
    if (joint)
        joint->forgetPose();
    if (type != ANIMATED)
        return true;
    RemovalWatch const watch = RemovalWatch::forDeletion(this);
    for (SetWalk walk(children); Bone* const child = walk.next();) {
        child->removeJointsToAncestors();
        if (watch.isRemoved())
            return false;
    }
    return true;
}

void Bone::updateJointProperties()
{
    forEachInSubtree([](Bone& bone) {
        if (bone.isJointInserted())
            bone.joint->updateProperties();
    });
}

} // namespace tvk
