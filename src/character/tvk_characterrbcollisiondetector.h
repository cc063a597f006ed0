#pragma once

#include "character/tvk_character.h"
#include "character/tvk_characterelement.h"
#include "core/tvk_elementinteraction.h"
#include "rigidbody/tvk_rbelement.h"
#include "rigidbody/tvk_rigidbodymodule.h"

namespace tvk {

/// The base of the detectors between a rigid body's shape, element 1, and a character's capsules, element 2.
///
/// A row joins the shape's body to the body that carries the capsule, with the normal towards the capsule. It has no
/// element 2, names the `CharacterGeometry` in its second geometry data, and lasts for one step.
class TVK_API CharacterRBCollisionDetector : public ElementInteraction {
    TVK_ITEM(CharacterRBCollisionDetector, ElementInteraction, 8021)

public:
    CharacterRBCollisionDetector() = default;

    /// The rows of the detector's last step. A change to the character since then may have freed what they name.
    Array<RBContactConstraint*> const& getContactConstraints() const { return contacts; }

    RBElement* getRBElement() const { return static_cast<RBElement*>(getElement1()); }
    RigidBody* getRigidBody() const { return static_cast<RigidBody*>(ElementInteraction::getEntity1()); }
    CharacterElement* getCharacterElement() const { return static_cast<CharacterElement*>(getElement2()); }
    Character* getCharacter() const { return static_cast<Character*>(ElementInteraction::getEntity2()); }

protected:
    /// Drops the last step's rows. Every detector calls it first.
    void onInteract(float dt) override;
    void onInsert() override;
    void onRemove() override { clear(); }
    void onDeactivate() override;
    bool hasContact() const override { return !contacts.isEmpty(); }
    bool usesModule(Module const* candidate) const override { return candidate == module; }

    /// Makes a row, for a capsule that `canTouch` admits, and hands it to the module. With a hash code other than 0,
    /// the contact replaces this step's of the same code, and is dropped when another one already stands for it.
    void insertContactConstraint(Point const& point, Direction const& normal, float error, int hashCode,
                                 int geometryData, CharacterGeometry* capsule);
    /// Gives all rows back to the module.
    void clear();

    /// False for a capsule that no body carries, or that the shape's own body does, and without a rigid-body module.
    bool canTouch(CharacterGeometry* capsule) const;

    /// Calls `test(capsule, index)` for every capsule that can touch the shape.
    template <class Test>
    void forEachCapsule(Test const& test) const
    {
        Array<CharacterGeometry*> const& capsules = *getCharacterElement()->getGeometries();
        for (unsigned int index = 0; index < capsules.getCardinality(); ++index) {
            if (canTouch(capsules[index]))
                test(capsules[index], index);
        }
    }

    template <class Geometry>
    Geometry const& getShape() const
    {
        return *static_cast<Geometry const*>(getRBElement()->getGeometry());
    }

    float getCollisionEpsilon() const { return module->getCollisionEpsilon(); }

    /// The linear velocity of the shape's body, relative to the capsule's.
    Vector getRelativeVelocity(CharacterGeometry* capsule) const;
    /// How far the two bodies close along a world normal in this step, so that a row can appear before the shapes
    /// meet. It is 0 when they part, and for a `distance` within the collision margin.
    float getApproach(CharacterGeometry* capsule, float distance, Vector const& normal, float dt) const;

    /// Whether a pair that falls asleep gives up its rows.
    bool flushesOnDeactivation() const { return !module || module->getDeactivationFlushing(); }

    Array<RBContactConstraint*> contacts;
    /// The calls of `onInteract` since `onInsert`; it may wrap.
    int stepCounter = 0;
    /// Null until `onInsert`.
    RigidBodyModule* module = nullptr;

private:
    RBContactConstraint* findRow(Point const& point, Direction const& normal, int hashCode) const;
    RBContactConstraint* createRow(int hashCode);
};

} // namespace tvk
