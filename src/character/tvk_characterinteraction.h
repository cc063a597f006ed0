#pragma once

#include "core/tvk_elementinteraction.h"
#include "foundation/tvk_array.h"
#include "math/tvk_direction.h"
#include "math/tvk_point.h"

namespace tvk {

class CharacterElement;
class CharacterGeometry;
class RBContactConstraint;
class RigidBodyModule;

/// Collides the capsules of two characters, whatever their collision group masks. Each close pair gives one row, which
/// has no elements and names the two `CharacterGeometry` objects in its geometry data.
class TVK_API CharacterInteraction : public ElementInteraction {
    TVK_ITEM(CharacterInteraction, ElementInteraction, 8006)

public:
    CharacterInteraction() = default;

    /// The rows of the pair's last step. A change to either character since then may have freed what they name.
    Array<RBContactConstraint*> const& getContactConstraints() const { return contacts; }

protected:
    void onInteract(float dt) override;
    void onInsert() override;
    void onRemove() override { clear(); }
    void onDeactivate() override;
    bool hasContact() const override { return !contacts.isEmpty(); }
    bool usesModule(Module const* candidate) const override;

    /// Gives all rows back to the module.
    void clear();
    /// Makes a row when a capsule of element 1 and one of element 2, both with bodies, are within the collision margin.
    void checkCollision(CharacterGeometry* capsule1, CharacterGeometry* capsule2);
    void insertContactConstraint(CharacterGeometry* capsule1, CharacterGeometry* capsule2, Point const& point,
                                 Direction const& normal, float error);

private:
    Array<RBContactConstraint*> contacts;
    RigidBodyModule* module = nullptr;
};

} // namespace tvk
