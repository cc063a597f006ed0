#pragma once

#include "core/tvk_item.h"
#include "foundation/tvk_array.h"
#include "foundation/tvk_set.h"
#include "foundation/tvk_string.h"
#include "math/tvk_frame.h"

#include <cfloat>

namespace tvk {

class Character;
class CharacterJoint;
class CharacterRigidBody;
class Engine;
class InteractionBlock;
class RBElement;
class RemovalWatch;

/// A node of a character's tree, with a frame relative to its parent; the root's is its world frame.
///
/// A simulated bone follows a body of its own, which a joint can tie to the nearest simulated ancestor. An animated
/// bone follows its animation target, and that ancestor's body carries its mass and its rigid-body elements.
///
/// A bone owns its body, joint and elements, but not its children: a character deletes all the bones of its tree, and
/// those outside a character are the host's. Any event handler may change, move or delete bones.
class TVK_API Bone : public Item {
    TVK_ITEM(Bone, Item, 8007)

public:
    enum BoneType : int { SIMULATED, ANIMATED };

    /// One of a bone's rigid-body elements.
    struct RBElementInfo {
        TVK_ALLOCATED_AS(L"\"RBElementInfo\"")

        /// Relative to the bone.
        Frame frame;
        RBElement* element = nullptr;
        InteractionBlock* block = nullptr;
        bool interactionsBlocked = false;
        /// Of the sphere that stands for the element when the bone's mass is spread.
        float radius = 0;
    };

    /// These two make an animated bone. `parent` may be null.
    Bone() = default;
    Bone(char const* name, Frame const& frame, Bone* parent);
    /// A simulated bone.
    Bone(char const* name, Frame const& frame, float mass, Bone* parent);
    Bone(Bone const&) = delete;
    Bone& operator=(Bone const&) = delete;
    /// Takes the bone out of its tree. Its children leave the character too, as roots that belong to the host.
    ~Bone() override;

    char const* getName() const { return name.getArray(); }
    void setName(char const* newName) { name = newName; }

    BoneType getType() const { return type; }
    /// A bone without a parent is never made animated. Making a bone animated deletes its body, so first remove any
    /// actions and joints of your own from that.
    void setType(BoneType newType);
    /// Null for an animated bone. The body has the bone's axes, and its origin is the centre of mass. Give it shapes
    /// through `insertRBElement` only.
    CharacterRigidBody* getRigidBody() const { return rigidBody; }

    /// The mass is spread, by volume, over a sphere between the bone and each child and one around each element.
    float getMass() const { return mass; }
    void setMass(float newMass);
    /// Has the body's mass, centre and inertia worked out anew at the next `Character::synchronize`.
    void invalidateCenterOfMass() { centerOfMassValid = false; }

    // The tree

    Character* getCharacter() const { return character; }
    Bone* getParent() const { return parent; }
    /// This bone if it is simulated, else its nearest simulated ancestor, else null.
    Bone* getParentSimulatedBone() const;
    unsigned int getChildBoneCount() const { return children.getCardinality(); }
    /// The children are in the order of their addresses.
    Bone* getChildBone(unsigned int index) const { return children[index]; }

    /// Brings `child` and its descendants into this bone's character, and returns it. A character's root, this bone
    /// and its ancestors are refused. A hook that deletes the child's character, or this one, while the child moves
    /// between their engines deletes the child with it, and the answer is then null.
    virtual Bone* addChildBone(Bone* child);
    /// Hands `child` and its descendants over to the caller, and returns it. Their capsules are removed. A hook that
    /// deletes the character before they have left its engine deletes them with it, and the answer is then null.
    virtual Bone* removeChildBone(Bone* child);
    /// Moves the bone and its descendants along to `newParent`, keeping the relative frame. Does nothing for null, or
    /// where `addChildBone` would refuse.
    void changeParent(Bone* newParent);

    // Frames and animation

    Frame getFrame() const { return frame; }
    /// The descendants and the bodies follow at `Character::reshape`.
    void setFrame(Frame const& newFrame);
    /// The frame in world coordinates.
    Frame const& getAbsoluteFrame() const
    {
        if (!absoluteFrameValid)
            refreshAbsoluteFrame();
        return absoluteFrame;
    }

    /// Relative to the parent. An animated bone jumps there in each step; a simulated bone's joint turns it there.
    Frame const& getAnimationTarget() const { return animationTarget; }
    void setAnimationTarget(Frame const& target) { animationTarget = target; }
    /// The target counts only while this is above 0. For a simulated bone it is the greatest angular impulse that the
    /// joint applies about each world axis in one step.
    float getAnimationStrength() const { return animationStrength; }
    void setAnimationStrength(float strength) { animationStrength = strength; }
    /// How fast the joint may turn the bone towards its target, about each world axis, in radians per second.
    float getMaximumAngularVelocity() const { return maximumAngularVelocity; }
    void setMaximumAngularVelocity(float speed) { maximumAngularVelocity = speed; }

    /// The velocity that the last step's animation gave a world point, relative to the body that carries the bone.
    Vector getVirtualVelocity(Point const& point) const;

    /// Gives the body the velocities that take the bone to `next`, relative to its parent, in `dt` seconds.
    void setDynamicsFromNextFrame(Frame const& next, float dt);
    /// Gives the body the velocities with which the bone came from `previous`, relative to its parent, in `dt` seconds.
    void setDynamicsFromPreviousFrame(Frame const& previous, float dt);

    // The joint

    CharacterJoint* getJoint() { return joint; }
    CharacterJoint const* getJoint() const { return joint; }
    /// Takes over the joint, which may be null, and hands the previous one back. The new one acts from the next
    /// `Character::synchronize`, which takes the pose of that moment as the one its limits are measured from. When a
    /// hook of the old joint's removal deletes the bone, both joints go with it and the answer is null.
    CharacterJoint* setJoint(CharacterJoint* newJoint);
    /// `CharacterJoint::setFrozenPct` for this bone's joint and all below it.
    void setJointFrozenPercent(float share);

    // Rigid-body elements

    /// Takes over the element; its local frame counts as relative to the bone. With `blockInteractions` it never
    /// collides with the character's own capsules.
    void insertRBElement(RBElement* element, bool blockInteractions);
    /// Deletes the element if the bone holds it. The last element takes its index.
    void removeRBElement(RBElement* element);
    /// Takes the elements of this bone and its descendants off their bodies. The bones keep them, and they are put back
    /// when the character next rebuilds its elements.
    void removeRBElements();

    unsigned int getRBElementCount() const { return rbElements.getCardinality(); }
    RBElement* getRBElement(unsigned int index) const { return rbElements[index]->element; }
    Frame const& getRBElementFrame(unsigned int index) const { return rbElements[index]->frame; }
    void setRBElementFrame(unsigned int index, Frame const& elementFrame);
    bool areRBElementInteractionsBlocked(unsigned int index) const { return rbElements[index]->interactionsBlocked; }
    void setRBElementInteractionsBlocked(unsigned int index, bool blocked);

protected:
    virtual void setParent(Bone* newParent);
    /// Moves the subtree into a character, or out of it with null, and so into and out of their engines.
    void setCharacter(Character* newCharacter);
    /// Restores the links from the subtree's bones to their parents, and from their joints to both.
    void backpatchBone(Character* owner, Bone* newParent);

    void updateFrame(float dt);
    void updateFrameWithChildren(float dt);
    /// Puts the subtree's bodies where the bones are. Only with `keepCachedFrames` are the world frames trusted.
    void reshapeWithChildren(bool keepCachedFrames);

    void updateCenterOfMass();
    /// Adds the first moment and the mass of this bone and the animated ones that hang from it. `reference` is the
    /// frame that the moment is wanted in, given in this bone's.
    void computeCenterOfMass(Frame const& reference, Vector& moment, float& totalMass) const;
    /// Likewise adds the moments of inertia about the three axes of `reference`.
    void computeInertia(Frame const& reference, Vector& inertia) const;

    void createRigidBody();
    void deleteRigidBody();
    void insertRigidBody();
    void removeRigidBody();
    bool isRigidBodyInserted() const;

    void insertJoint();
    /// Also makes a joint that is not inserted let go of its bodies. False when a hook has deleted this bone.
    bool removeJoint();
    bool isJointInserted() const;

    // These work on the whole subtree.
    void insertJoints();
    void removeJoints();
    void updateJointProperties();
    void insertRBElements();
    void repositionRBElements();
    void requestDeactivation();
    void postProcessContacts();

private:
    friend class Character;
    friend class CharacterJoint;

    /// Visits this bone and then its descendants, depth first. The visits must leave the tree as it is.
    template <class Visit>
    void forEachInSubtree(Visit const& visit)
    {
        visit(*this);
        for (Bone* child : children)
            child->forEachInSubtree(visit);
    }

    /// The same for visits that put items into the engine or take them out, and so reach the modules' hooks, which
    /// may change the tree or remove the character. After each visit the walk asks before it goes on: it ends when
    /// the character leaves its engine, and passes over the bones that a hook deleted or moved.
    void forEachInSubtreeReachingHooks(void (*visit)(Bone&));
    void walkSubtreeReachingHooks(RemovalWatch const& characterWatch, void (*visit)(Bone&));

    // tvk_bone.cpp
    Engine* getEngine() const;
    CharacterRigidBody* getCarryingBody() const;
    CharacterRigidBody* getParentBody() const;
    bool hasBodyInSubtree() const;
    /// Of all that a bone does to its engine, only taking an element off a body can reach the host: a sensor reports
    /// the element's leaving at once. So every change to the tree begins with this, and only then looks at what there
    /// is to change (`isDueAfterHooks`).
    bool prepareForChange();
    bool canAdopt(Bone const* child) const;
    bool prepareToAdopt(Bone* child);
    void leaveParent();
    bool moveUnder(Bone* newParent);
    void noteChangedChildren();
    void enterEngine();
    void leaveEngine();
    bool removeJointsToAncestors();

    // tvk_boneframes.cpp
    Frame toWorld(Frame const& relativeFrame) const;
    Frame toBodyFrame(Frame boneFrame) const;
    void refreshAbsoluteFrame() const;
    void invalidateAbsoluteFrames();
    void followBody();
    void followTarget(float dt);
    Vector getOwnVirtualVelocity(Point const& point) const;

    // tvk_bonemass.cpp
    template <class Visit>
    float forEachMassSphere(Frame const& reference, Visit const& visit) const;
    void invalidateMassOfCarriers();
    void fitBody(float totalMass);
    Vector getInheritedVelocity(Point const& point) const;

    // tvk_boneelements.cpp
    bool detachRBElements();
    RBElement* findAttachedRBElement() const;
    RBElementInfo* findBlockedRecord(Bone*& holder);
    unsigned int findRBElement(RBElement const* element) const;
    Bone const* findHolder(RBElement const* element) const;
    void createBlock(RBElementInfo& record);
    void destroyBlock(RBElementInfo& record);
    void reposition(RBElementInfo const& record);
    void setSurfaceVelocities(RBElement* element) const;

    BoneType type = ANIMATED;
    String name;
    Frame frame;
    Bone* parent = nullptr;
    Set<Bone*> children;
    Character* character = nullptr;
    CharacterRigidBody* rigidBody = nullptr;
    CharacterJoint* joint = nullptr;
    Frame animationTarget;
    float animationStrength = 0;
    float maximumAngularVelocity = FLT_MAX;
    float mass = 0;
    /// Of all that the bone carries, in its own frame.
    Vector centerOfMass;
    bool centerOfMassValid = false;
    mutable Frame absoluteFrame;
    mutable bool absoluteFrameValid = false;
    /// The last step's jump to the target, relative to the parent and in world axes.
    Vector virtualAngularVelocity;
    Vector virtualVelocity;
    Array<RBElementInfo*> rbElements;
    bool isBeingDeleted = false;
};

} // namespace tvk
