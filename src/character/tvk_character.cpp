#include "character/tvk_character.h"

#include "character/tvk_bone.h"
#include "character/tvk_charactercontacts.h"
#include "character/tvk_characterelement.h"
#include "character/tvk_charactermodule.h"
#include "character/tvk_characterrigidbody.h"
#include "core/tvk_engine.h"
#include "core/tvk_entityinteraction.h"
#include "rigidbody/tvk_rbmaterial.h"
#include "rigidbody/tvk_rigidbodymodule.h"

#include <algorithm>
#include <utility>

namespace tvk {

/// Makes a character and its root bone's body wake and sleep together.
class EntityConnection : public EntityInteraction {
    TVK_ITEM(EntityConnection, EntityInteraction, 1028)

public:
    EntityConnection() = default;
    EntityConnection(Entity* entity1, Entity* entity2) : EntityInteraction(entity1, entity2) {}

protected:
    bool hasContact() const override { return true; }
};

namespace {

constexpr float defaultStaticFriction = 0.95f;
constexpr float defaultDynamicFriction = 0.9f;
constexpr float defaultRestitution = 0.05f;

/// Whether `ancestor` lies above `bone` with only animated bones between them.
bool isRigidlyAbove(Bone const* ancestor, Bone const* bone)
{
    Bone const* above = bone->getParent();
    while (above && above != ancestor && above->getType() == Bone::ANIMATED)
        above = above->getParent();
    return above == ancestor;
}

template <class Visit>
void forEachCharacterElement(Character const& character, Visit visit)
{
    for (Element* element : *character.getElements()) {
        if (CharacterElement* const capsules = asCharacterElement(element))
            visit(*capsules);
    }
}

template <class Visit>
void forEachBody(Character const& character, Visit visit)
{
    for (Bone const* bone : *character.getBones()) {
        if (RigidBody* const body = bone->getRigidBody())
            visit(*body);
    }
}

} // namespace

Character::Character(Bone* root)
    : rootBone(root), material(new RBMaterial(defaultStaticFriction, defaultDynamicFriction, defaultRestitution)),
      element(new CharacterElement(material))
{
    material->setManaged(true);
    insertElement(element);
    if (!root)
        return;
    TVK_ASSERT(!root->getParent() && !root->getCharacter());
    root->setCharacter(this);
    root->updateCenterOfMass();
}

Character::~Character()
{
    Array<Bone*> const owned = bones;
    if (rootBone)
        rootBone->setCharacter(nullptr);
    // The latest to join are mostly leaves, which have no subtree to walk.
    for (unsigned int index = owned.getCardinality(); index > 0;)
        delete owned[--index];
    delete material;
}

// Bones

Bone* Character::getBone(char const* name) const
{
    return getBoneAt(getBoneIndex(name));
}

int Character::getBoneIndex(char const* name) const
{
    for (unsigned int index = 0; index < bones.getCardinality(); ++index) {
        if (bones[index]->name.compareToIgnoreCase(name) == 0)
            return static_cast<int>(index);
    }
    return -1;
}

void Character::insertBone(Bone* bone)
{
    if (bones.find(bone) == notFound)
        bones.insert(bone);
}

/// Takes the bone off the list, which keeps its order.
void Character::removeBone(Bone* bone)
{
    bones.resize(static_cast<unsigned int>(std::remove(bones.begin(), bones.end(), bone) - bones.begin()));
}

/// Forgets all about a bone that leaves.
void Character::releaseBone(Bone* bone)
{
    removeBone(bone);
    removeBoneGeometries(bone);
    if (bone == rootBone)
        rootBone = nullptr;
}

void Character::noteChangedJoints()
{
    jointsValid = false;
    // Only an active character is synchronized, and until then bodies may be without their joints.
    if (isInsertedIntoEngine())
        requestActivation();
}

void Character::noteChangedStructure()
{
    rbElementsValid = false;
    candidatesValid = false;
    invalidateBounds();
}

// The element and its capsules

CharacterElement* Character::getOwnElement() const
{
    for (Element* candidate : *getElements()) {
        if (candidate == element)
            return asCharacterElement(candidate);
    }
    return nullptr;
}

RBMaterial* Character::getMaterial() const
{
    CharacterElement const* const own = getOwnElement();
    return own ? own->getMaterial() : nullptr;
}

RBMaterial* Character::getSurfaceMaterial() const
{
    RBMaterial* const own = getMaterial();
    return own ? own : material;
}

void Character::setMaterial(RBMaterial* newMaterial)
{
    if (CharacterElement* const own = getOwnElement())
        own->setMaterial(newMaterial);
}

void Character::insertGeometry(Bone* bone1, Bone* bone2, float radius, unsigned int mask)
{
    CharacterElement* const own = getOwnElement();
    if (!own || !bone1 || !bone2 || bone1->getCharacter() != this)
        return;
    if (isRigidlyAbove(bone1, bone2))
        own->insertGeometry(bone1, bone2, radius, mask);
    else if (isRigidlyAbove(bone2, bone1))
        own->insertGeometry(bone2, bone1, radius, mask);
}

void Character::insertGeometry(int index1, int index2, float radius, unsigned int mask)
{
    insertGeometry(getBoneAt(index1), getBoneAt(index2), radius, mask);
}

void Character::insertGeometry(char const* name1, char const* name2, float radius, unsigned int mask)
{
    insertGeometry(getBone(name1), getBone(name2), radius, mask);
}

void Character::removeGeometry(Bone const* bone1, Bone const* bone2)
{
    forEachCharacterElement(*this, [&](CharacterElement& capsules) { capsules.removeGeometry(bone1, bone2); });
}

void Character::removeGeometry(int index1, int index2)
{
    removeGeometry(getBoneAt(index1), getBoneAt(index2));
}

void Character::removeGeometry(char const* name1, char const* name2)
{
    removeGeometry(getBone(name1), getBone(name2));
}

void Character::removeBoneGeometries(Bone const* bone)
{
    forEachCharacterElement(*this, [&](CharacterElement& capsules) { capsules.removeBoneGeometries(bone); });
}

void Character::removeBoneGeometries(int index)
{
    removeBoneGeometries(getBoneAt(index));
}

void Character::removeBoneGeometries(char const* name)
{
    removeBoneGeometries(getBone(name));
}

void Character::setGeometryCollisionGroupMask(Bone* bone1, Bone* bone2, unsigned int mask)
{
    forEachCharacterElement(
        *this, [&](CharacterElement& capsules) { capsules.setGeometryCollisionGroupMask(bone1, bone2, mask); });
}

void Character::setGeometryCollisionGroupMask(int index1, int index2, unsigned int mask)
{
    setGeometryCollisionGroupMask(getBoneAt(index1), getBoneAt(index2), mask);
}

void Character::setGeometryCollisionGroupMask(char const* name1, char const* name2, unsigned int mask)
{
    setGeometryCollisionGroupMask(getBone(name1), getBone(name2), mask);
}

unsigned int Character::getGeometryCollisionGroupMask(Bone* bone1, Bone* bone2) const
{
    for (Element* candidate : *getElements()) {
        CharacterElement const* const capsules = asCharacterElement(candidate);
        if (capsules && capsules->findGeometry(bone1, bone2) != notFound)
            return capsules->getGeometryCollisionGroupMask(bone1, bone2);
    }
    return 0;
}

unsigned int Character::getGeometryCollisionGroupMask(int index1, int index2, unsigned int /*unused*/) const
{
    return getGeometryCollisionGroupMask(getBoneAt(index1), getBoneAt(index2));
}

unsigned int Character::getGeometryCollisionGroupMask(char const* name1, char const* name2,
                                                      unsigned int /*unused*/) const
{
    return getGeometryCollisionGroupMask(getBone(name1), getBone(name2));
}

// The engine

void Character::onInsert()
{
    jointsValid = rbElementsValid = candidatesValid = false;
    // The bones and bodies that go in reach the modules, which may remove the character again.
    RemovalWatch const watch(getEngine(), this);
    if (rootBone)
        rootBone->setCharacter(this);
    if (watch.isRemoved())
        return;
    connectToRootBody();
    findModules();
}

void Character::onRemove()
{
    // The parts that leave reach the modules, which may delete the character; the rows go back before that.
    releaseInternalContacts();
    RemovalWatch const watch = RemovalWatch::forDeletion(this);
    if (rootBone && rootBone->detachRBElements())
        rootBone->leaveEngine();
    if (watch.isRemoved())
        return;
    rigidBodyModule = nullptr;
    characterModule = nullptr;
}

void Character::onElementRemoved()
{
    candidatesValid = false;
    releaseInternalContacts();
}

void Character::findModules()
{
    releaseInternalContacts();
    rigidBodyModule = static_cast<RigidBodyModule*>(getEngine()->findModule(RigidBodyModule::classID()));
    characterModule = static_cast<CharacterModule*>(getEngine()->findModule(CharacterModule::classID()));
}

void Character::releaseInternalContacts()
{
    withdrawRows(rigidBodyModule, internalContacts);
}

void Character::connectToRootBody()
{
    if (connection || !isInsertedIntoEngine() || !rootBone || !rootBone->getRigidBody())
        return;
    connection = new EntityConnection(this, rootBone->getRigidBody());
    connection->setManaged(true);
    getEngine()->insert(connection);
}

void Character::disconnectFromRootBody()
{
    if (EntityConnection* const old = std::exchange(connection, nullptr)) {
        getEngine()->remove(old);
        delete old;
    }
}

void Character::requestDeactivation()
{
    Entity::requestDeactivation();
    if (rootBone)
        rootBone->requestDeactivation();
}

// The step

void Character::update(float dt)
{
    RemovalWatch const watch(getEngine(), this);
    synchronize(dt);
    if (!watch.isRemoved() && motionEventHandler && characterModule)
        getEngine()->queueEvent(characterModule->getMotionEvent(this), motionEventHandler);
}

void Character::synchronize(float dt)
{
    if (!isInsertedIntoEngine() || !rootBone)
        return;
    // Elements that are to be rebuilt come off before anything else, because that can reach a handler, which may
    // change anything. The root goes with the character.
    if (!rbElementsValid && !(rootBone->prepareForChange() && isInsertedIntoEngine()))
        return;

    // The frames go first: they refit the bodies' masses, which the joints' anchors follow, and a new joint measures
    // its limits from the pose that the bones take here. The elements are then placed on the bones as they stand.
    rootBone->updateFrameWithChildren(dt);
    // Joints and blocks that go in or out reach the modules, which may remove the character or change its tree.
    RemovalWatch const watch(getEngine(), this);
    refreshJoints();
    if (!watch.isRemoved())
        refreshRBElements();
}

void Character::refreshJoints()
{
    // A joint fits itself to its bones when it goes in, so rebuilt joints need no refit. The flags are set first, so
    // that a change that a hook makes meanwhile is caught up with at the next synchronization.
    if (!jointsValid) {
        jointsValid = true;
        jointPropertiesValid = true;
        RemovalWatch const watch(getEngine(), this);
        rootBone->removeJoints();
        if (!watch.isRemoved())
            rootBone->insertJoints();
        if (watch.isRemoved())
            return;
    }
    if (!jointPropertiesValid) {
        rootBone->updateJointProperties();
        jointPropertiesValid = true;
    }
}

void Character::refreshRBElements()
{
    if (!rbElementsValid) {
        rbElementsValid = true;
        RemovalWatch const watch(getEngine(), this);
        rootBone->insertRBElements();
        if (watch.isRemoved())
            return;
    }
    rootBone->repositionRBElements();
}

void Character::postProcessContacts()
{
    if (rootBone)
        rootBone->postProcessContacts();
}

// Moving the whole figure

/// Brings the bones to their bodies. False when there is nothing, or nothing left, to move.
bool Character::prepareToMove()
{
    if (!rootBone)
        return false;
    RemovalWatch const watch = RemovalWatch::forDeletion(rootBone);
    synchronize(0);
    if (watch.isRemoved())
        return false;
    rootBone->invalidateAbsoluteFrames();
    return true;
}

void Character::translate(Vector const& offset)
{
    if (!prepareToMove())
        return;
    rootBone->frame.translate(offset);
    forEachBody(*this, [&](RigidBody& body) { body.translate(offset); });
}

void Character::rotate(Vector const& rotation)
{
    if (prepareToMove())
        rotateSynchronized(rotation, rootBone->frame.getOrigin());
}

void Character::rotate(Vector const& rotation, Point const& pivot)
{
    if (prepareToMove())
        rotateSynchronized(rotation, pivot);
}

void Character::rotateSynchronized(Vector const& rotation, Point pivot)
{
    rootBone->frame.rotate(rotation, pivot);
    forEachBody(*this, [&](RigidBody& body) { body.rotate(rotation, pivot); });
}

void Character::reshape()
{
    if (!rootBone)
        return;
    // A frame that was read since its bone was posed looks current, so no cached frame can be trusted.
    rootBone->reshapeWithChildren(/*keepCachedFrames*/ false);
    invalidateBounds();
}

void Character::resetDynamics()
{
    forEachBody(*this, [](RigidBody& body) {
        body.setVelocity(0, 0, 0, /*activate*/ false);
        body.setAngularVelocity(0, 0, 0, /*activate*/ false);
    });
}

} // namespace tvk
