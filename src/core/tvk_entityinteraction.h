#pragma once

#include "core/tvk_interaction.h"

namespace tvk {

/// A persistent interaction, such as a joint: the host inserts it, and it stays until it is removed.
class TVK_API EntityInteraction : public Interaction {
    TVK_ITEM(EntityInteraction, Interaction, 1012)

public:
    Entity* getEntity1() const override { return entity1; }
    Entity* getEntity2() const override { return entity2; }
    Entity* getOtherEntity(Entity const* entity) const { return entity == entity1 ? entity2 : entity1; }

    /// Not while the interaction is inserted. A subclass that keeps something of its entities learns of a new one here.
    virtual void setEntity1(Entity* entity) { entity1 = entity; }
    virtual void setEntity2(Entity* entity) { entity2 = entity; }

protected:
    EntityInteraction() = default;
    EntityInteraction(Entity* first, Entity* second) : entity1(first), entity2(second) {}
    ~EntityInteraction() override = default;

private:
    Entity* entity1 = nullptr;
    Entity* entity2 = nullptr;
};

} // namespace tvk
