#pragma once

#include "core/tvk_boundedentity.h"
#include "foundation/tvk_array.h"
#include "math/tvk_direction.h"
#include "math/tvk_point.h"

namespace tvk {

class Bone;
class CharacterElement;
class CharacterGeometry;
class CharacterModule;
class EntityConnection;
class RBContactConstraint;
class RBMaterial;
class RigidBodyModule;

/// An articulated figure: a tree of bones, which it owns, and the capsules between them.
///
/// Inserting a character inserts its bones and their bodies; the joints and the bones' rigid-body elements follow at
/// the first `synchronize`. A `CharacterModule` in the engine synchronizes every active character once in each step.
/// Bones are named without regard to letter case. A call whose bones are not found does nothing.
class TVK_API Character : public BoundedEntity {
    TVK_ITEM(Character, BoundedEntity, 8002)

public:
    /// Takes over the tree under `root`, which has neither a parent nor a character.
    explicit Character(Bone* root);
    Character(Character const&) = delete;
    Character& operator=(Character const&) = delete;
    ~Character() override;

    Bone* getRootBone() const { return rootBone; }
    /// In the order in which they joined. Siblings join in the order of their addresses, so find bones by name.
    Array<Bone*> const* getBones() const { return &bones; }
    Array<Bone*> const* getAllBones() const { return &bones; }
    unsigned int getBoneCount() const { return bones.getCardinality(); }
    /// These three give null, or -1, when there is no such bone.
    Bone* getBone(unsigned int index) const { return index < getBoneCount() ? bones[index] : nullptr; }
    Bone* getBone(char const* name) const;
    int getBoneIndex(char const* name) const;

    /// The material of the character's own element, or null without that element. One that is set stays the caller's.
    RBMaterial* getMaterial() const;
    void setMaterial(RBMaterial* newMaterial);

    /// Receives a `CharacterMotionEvent` at the end of each step in which the character is active.
    EventHandler* getMotionEventHandler() const { return motionEventHandler; }
    void setMotionEventHandler(EventHandler* handler) { motionEventHandler = handler; }

    /// Adds a capsule between the origins of two bones, given in either order. One must be an ancestor of the other,
    /// with no simulated bone between them. Two capsules of a character collide when their masks share a bit.
    void insertGeometry(Bone* bone1, Bone* bone2, float radius, unsigned int mask);
    void insertGeometry(int index1, int index2, float radius, unsigned int mask);
    void insertGeometry(char const* name1, char const* name2, float radius, unsigned int mask);

    /// Removes one capsule between the two bones from each of the character's elements.
    void removeGeometry(Bone const* bone1, Bone const* bone2);
    void removeGeometry(int index1, int index2);
    void removeGeometry(char const* name1, char const* name2);

    /// Removes every capsule that ends at the bone.
    void removeBoneGeometries(Bone const* bone);
    void removeBoneGeometries(int index);
    void removeBoneGeometries(char const* name);

    void setGeometryCollisionGroupMask(Bone* bone1, Bone* bone2, unsigned int mask);
    void setGeometryCollisionGroupMask(int index1, int index2, unsigned int mask);
    void setGeometryCollisionGroupMask(char const* name1, char const* name2, unsigned int mask);

    /// 0 when there is no capsule between the two bones.
    unsigned int getGeometryCollisionGroupMask(Bone* bone1, Bone* bone2) const;
    unsigned int getGeometryCollisionGroupMask(int index1, int index2, unsigned int unused = 0) const;
    unsigned int getGeometryCollisionGroupMask(char const* name1, char const* name2, unsigned int unused = 0) const;

    // These move the whole figure at once, in world coordinates, and leave its velocities as they are.
    void translate(Vector const& offset);
    /// About the root bone's origin.
    void rotate(Vector const& rotation);
    void rotate(Vector const& rotation, Point const& pivot);

    /// Puts every body where its bone is. Call it after posing bones with `Bone::setFrame`.
    void reshape();
    /// Stops every body.
    void resetDynamics();
    /// Moves the simulated bones to their bodies and the animated ones to their targets, and brings the joints and the
    /// rigid-body elements up to date with the tree. Does nothing outside an engine.
    void synchronize(float dt);

    /// Whether a body that has drifted from its joint is put back, so that limbs never look stretched.
    bool hasJointErrorCompensation() const { return jointErrorCompensation; }
    void setJointErrorCompensation(bool compensate) { jointErrorCompensation = compensate; }

    /// Whether the character's capsules collide with one another.
    bool hasInternalCollisions() const { return internalCollisions; }
    void setInternalCollisions(bool collide) { internalCollisions = collide; }

    /// Asks the same of every body.
    void requestDeactivation() override;

protected:
    /// A character without bones, element or material.
    Character() = default;

    void onInsert() override;
    void onRemove() override;
    void onElementInserted() override { candidatesValid = false; }
    void onElementRemoved() override;
    /// Synchronizes and queues the motion event.
    virtual void update(float dt);

    int getBoneIndex(Bone* bone) const { return static_cast<int>(bones.find(bone)); }
    void insertBone(Bone* bone);
    /// Gives the contacts of the bones' rigid-body elements their surface velocities.
    void postProcessContacts();

    /// Makes the step's contacts between the character's own capsules.
    void resolveInternalCollisions();
    void checkCollision(CharacterGeometry* capsule1, CharacterGeometry* capsule2);
    void insertContactConstraint(CharacterGeometry* capsule1, CharacterGeometry* capsule2, Point const& point,
                                 Direction const& normal, float error);

private:
    friend class Bone;
    friend class CharacterElement;
    friend class CharacterGeometry;
    friend class CharacterModule;
    friend class CharacterMotionEvent;
    friend class CharacterRigidBody;
    friend RBMaterial* getSurfaceMaterial(CharacterElement const* element);
    template <class Class, class... Others>
    friend Item* createOneOf(unsigned int classId);

    /// Null when the host has taken the element out of the character.
    CharacterElement* getOwnElement() const;
    Bone* getBoneAt(int index) const { return getBone(static_cast<unsigned int>(index)); }
    /// What the capsules are made of: the own element's material, or the default when the host has taken that away.
    RBMaterial* getSurfaceMaterial() const;
    void removeBone(Bone* bone);
    void releaseBone(Bone* bone);
    void noteChangedJoints();
    void noteChangedStructure();

    void findModules();
    /// Gives the rows of `internalContacts` back to the rigid-body module.
    void releaseInternalContacts();
    /// Keeps the rows of a capsule that is about to be deleted from the solver, and from the contact handlers.
    void withdrawContactsOf(CharacterElement const* holder, CharacterGeometry const* capsule);
    void connectToRootBody();
    void disconnectFromRootBody();
    /// Rebuilds the joints when the tree has changed, else refits them to the bones when a mass has moved.
    void refreshJoints();
    /// Puts back the elements that `synchronize` took off, and places every element on its bone.
    void refreshRBElements();

    bool prepareToMove();
    void rotateSynchronized(Vector const& rotation, Point pivot);

    Array<Bone*> bones;
    Bone* rootBone = nullptr;
    /// The element's material until the host sets another.
    RBMaterial* material = nullptr;
    EventHandler* motionEventHandler = nullptr;
    CharacterElement* element = nullptr;

    // What `synchronize` need not rebuild.
    bool jointsValid = false;
    bool jointPropertiesValid = false;
    bool rbElementsValid = false;

    bool jointErrorCompensation = false;
    /// There while the character is inserted and its root has a body.
    EntityConnection* connection = nullptr;
    /// Each is null while the character or that module is out of the engine.
    RigidBodyModule* rigidBodyModule = nullptr;
    CharacterModule* characterModule = nullptr;

    /// Borrowed from the rigid-body module, for one step.
    Array<RBContactConstraint*> internalContacts;
    bool candidatesValid = false;
    /// For each capsule in turn, the later capsules that may collide with it, and then -1.
    Array<int> candidates;
    bool internalCollisions = false;
};

} // namespace tvk
