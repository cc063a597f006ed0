// Ragdolls and their bones.

#include "library/careless_game.h"
#include "support/humanoid.h"

#include <algorithm>

namespace test {

using namespace tvk;

Character* CarelessGame::makeRagdoll(Frame const& place)
{
    Character* const ragdoll = makeHumanoid(place.getOrigin() - Vector(0, 0.5f, 0));
    ragdoll->rotate(randomVector(random, 2));
    ragdoll->setInternalCollisions(random.chance(0.5f));
    ragdoll->setJointErrorCompensation(random.chance(0.5f));
    ragdoll->setMotionEventHandler(this);
    listenTo(ragdoll->getRootBone()->getRigidBody());
    // Sensors see these elements, so that changes to the skeleton reach a handler.
    for (unsigned int left = random.below(3); left > 0; --left) {
        Bone* const bone = ragdoll->getBone(random.below(ragdoll->getBoneCount()));
        RBElement* const element = makeElement();
        bone->insertRBElement(element, random.chance(0.8f));
    }
    return ragdoll;
}

/// As a game does that wants the joints to act from the first step. Unless a hook does a deed meanwhile, every joint
/// that the tree calls for is in the engine afterwards.
void CarelessGame::synchronizeAtOnce(Thing const& ragdoll)
{
    unsigned int const deedsBefore = deedsLeftInStep;
    ragdoll.as<Character>()->synchronize(0);
    if (deedsLeftInStep != deedsBefore || !ragdoll.isInserted())
        return;
    auto const& items = *engine.getItems();
    for (Bone* bone : *ragdoll.as<Character>()->getBones()) {
        Bone const* const parent = bone->getParent();
        if (bone->getRigidBody() && bone->getJoint() && parent && parent->getParentSimulatedBone())
            require(std::find(items.begin(), items.end(), bone->getJoint()) != items.end(),
                    "a ragdoll's joints are in the engine once it has synchronized");
    }
}

/// A ragdoll and its root bone's body sleep and wake together, and so its bones keep up with their bodies.
void CarelessGame::inspectRagdoll(Thing const& ragdoll)
{
    auto const* const character = ragdoll.as<Character>();
    RigidBody const* const rootBody = character->getRootBone() ? character->getRootBone()->getRigidBody() : nullptr;
    if (!ragdoll.isInserted() || !rootBody)
        return;
    auto const& ties = *character->getPersistentInteractions();
    require(std::any_of(ties.begin(), ties.end(),
                        [&](EntityInteraction const* tie) { return tie->getEntity2() == rootBody; }),
            "a ragdoll in the engine stays tied to its root bone's body");
}

/// There always is one, since the root is never taken away.
Bone* CarelessGame::pickBone(Thing const& ragdoll)
{
    auto const* const character = ragdoll.as<Character>();
    return character->getBone(random.below(character->getBoneCount()));
}

/// Deletes a bone that is in no character, and all below it.
void CarelessGame::deleteLimb(Bone* bone)
{
    if (std::find(bonesBeingDeleted.begin(), bonesBeingDeleted.end(), bone) != bonesBeingDeleted.end())
        return;
    std::vector<Bone*> children;
    for (unsigned int index = 0; index < bone->getChildBoneCount(); ++index)
        children.push_back(bone->getChildBone(index));
    forget(bone);
    delete bone;
    for (Bone* child : children)
        deleteLimb(child);
}

// Deeds

bool CarelessGame::poseRagdoll()
{
    ThingRef const thing = pick(RAGDOLL);
    if (!thing)
        return false;
    auto* const ragdoll = thing->as<Character>();
    Bone* const bone = pickBone(*thing);
    Frame pose = bone->getFrame();
    pose.rotate(randomVector(random));

    switch (random.below(5)) {
    case 0:
        bone->setFrame(pose);
        ragdoll->reshape();
        break;
    case 1:
        bone->setAnimationTarget(pose);
        bone->setAnimationStrength(random.uniform(-1, 3));
        break;
    case 2:
        bone->setJointFrozenPercent(random.chance(0.5f) ? 1 : random.uniform(0, 1));
        break;
    case 3:
        ragdoll->setInternalCollisions(!ragdoll->hasInternalCollisions());
        break;
    default:
        ragdoll->synchronize(0);
    }
    return true;
}

bool CarelessGame::equipRagdoll()
{
    ThingRef const thing = pick(RAGDOLL);
    if (!thing)
        return false;
    auto* const ragdoll = thing->as<Character>();
    Bone* bone = pickBone(*thing);

    switch (random.below(7)) {
    case 0:
    case 1: {
        RBElement* const element = makeElement();
        bone->insertRBElement(element, random.chance(0.8f));
        break;
    }
    case 2:
        for (int tries = 0; tries < 10 && bone->getRBElementCount() == 0; ++tries)
            bone = pickBone(*thing);
        if (bone->getRBElementCount() > 0 && random.chance(0.3f))
            bone->setRBElementInteractionsBlocked(0, !bone->areRBElementInteractionsBlocked(0));
        else if (bone->getRBElementCount() > 0)
            bone->removeRBElement(bone->getRBElement(0));
        break;
    case 3:
        ragdoll->removeBoneGeometries(bone);
        break;
    case 4:
        ragdoll->insertGeometry(bone, bone->getParent(), random.uniform(0.05f, 0.2f), ~0u);
        break;
    case 5:
        if (CharacterElement const* const capsules = asCharacterElement(ragdoll->getElements()->getHead());
            !capsules->getGeometries()->isEmpty())
            capsules->getGeometries()->getLastElement()->setRadius(random.uniform(0.05f, 0.3f));
        break;
    default:
        delete bone->setJoint(random.chance(0.2f) ? nullptr : new CharacterJointBall(0.5f));
    }
    return true;
}

bool CarelessGame::switchBoneType()
{
    ThingRef const thing = pick(RAGDOLL);
    if (!thing || !cutLinks(thing))
        return false;
    Raise const surgery(thing->surgeries);
    Bone* const bone = pickBone(*thing);
    if (bone->getMass() == 0)
        bone->setMass(1);
    bone->setType(bone->getType() == Bone::SIMULATED ? Bone::ANIMATED : Bone::SIMULATED);
    return true;
}

/// A second element of capsules, made without a material, between some bones and their parents.
bool CarelessGame::addBareCapsules(Character* ragdoll)
{
    constexpr unsigned int mostElements = 2;
    if (ragdoll->getElements()->getCardinality() >= mostElements)
        return false;
    auto* const capsules = new CharacterElement;
    for (unsigned int left = 1 + random.below(3); left > 0; --left) {
        Bone* const bone = ragdoll->getBone(random.below(ragdoll->getBoneCount()));
        if (bone->getParent())
            capsules->insertGeometry(bone->getParent(), bone, random.uniform(0.05f, 0.25f), ~0u);
    }
    ragdoll->insertElement(capsules);
    count("material: ", "bare capsules");
    return true;
}

/// Onto the same ragdoll or another.
bool CarelessGame::moveLimb()
{
    ThingRef const donor = pick(RAGDOLL);
    if (!donor || !cutLinks(donor))
        return false;
    ThingRef const receiver = pick(RAGDOLL);
    Raise const surgery(donor->surgeries);
    Raise const otherSurgery(receiver->surgeries);
    Bone* const limb = pickBone(*donor);
    Bone* const parent = pickBone(*receiver);
    // The bone is the donor's until it has left the donor's engine, and the receiver's from when it enters the
    // receiver's: a hook that deletes either ragdoll then deletes the bone with it.
    Hold const hold(*this, limb);
    if (random.chance(0.5f)) {
        limb->changeParent(parent);
    } else {
        Bone const* const answer = parent->addChildBone(limb);
        require(answer == hold.item, "addChildBone answers with the bone, or with null once it has gone");
    }
    if (!hold.item)
        count("limb: ", "lost with a ragdoll that a hook deleted");
    else if (donor != receiver && receiver->entity && limb->getCharacter() == receiver->entity)
        count("limb: ", "moved to another ragdoll");
    return true;
}

bool CarelessGame::severLimb()
{
    ThingRef const thing = pick(RAGDOLL);
    if (!thing || !cutLinks(thing))
        return false;
    Raise const surgery(thing->surgeries);
    Bone* const bone = pickBone(*thing);
    if (!bone->getParent())
        return false;

    if (bone->getChildBoneCount() == 0) {
        forget(bone);
        bonesBeingDeleted.push_back(bone);
        delete bone;
        bonesBeingDeleted.pop_back();
        return true;
    }
    Hold const hold(*this, bone);
    bone->getParent()->removeChildBone(bone);
    if (hold.item && !bone->getCharacter())
        deleteLimb(bone);
    return true;
}

} // namespace test
