/*
 * Reports an entity's change of activity as a pooled event, which the queue hands over but never
 * deletes.
 */
#pragma once

#include "core/tvk_entity.h"
#include "core/tvk_event.h"

namespace tvk {

/// An entity woke, was inserted awake, or went to sleep.
class TVK_API EntityActivationEvent : public Event {
    TVK_ITEM(EntityActivationEvent, Event, 1018)

public:
    enum EntityActivationEventType { ACTIVATED, DEACTIVATED };

    EntityActivationEvent() : Event(true) {}
    EntityActivationEvent(Entity* entity, EntityActivationEventType change) : Event(true), source(entity), type(change)
    {}

    Entity* getSource() const { return source; }
    EntityActivationEventType getType() const { return type; }

    // Compares by identity, so that a report still queued can be withdrawn when its entity leaves.
    bool dependsOn(Item const* item) const override { return item == source; }

private:
    friend class Engine;

    // A default-constructed event has a null source until the engine sets one here.
    void setSource(Entity* entity) { source = entity; }
    void setType(EntityActivationEventType newType) { type = newType; }

    Entity* source = nullptr;
    EntityActivationEventType type = DEACTIVATED;
};

} // namespace tvk
