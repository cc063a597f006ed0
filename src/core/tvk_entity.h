#pragma once

#include "core/tvk_item.h"
#include "foundation/tvk_array.h"
#include "foundation/tvk_set.h"

#include <cstdint>

namespace tvk {

class Action;
class Engine;
class EntityInteraction;
class EventHandler;

/// Anything that takes part in the simulation and is either active or asleep.
///
/// Remove an entity from its engine before deleting it, and its joints and actions too: they are items of their own
/// and stay inserted when the entity leaves.
class TVK_API Entity : public Item {
    TVK_ITEM(Entity, Item, 1003)

public:
    Entity() = default;
    Entity(unsigned int entityType, bool awake) : active(awake), type(entityType) {}
    /// The copy is in no engine and has no interactions or actions.
    Entity(Entity const& other);
    /// The target keeps its engine, interactions and actions, and its activity while it is inserted.
    Entity& operator=(Entity const& other);

    Engine* getEngine() const { return engine; }
    bool isInsertedIntoEngine() const { return engine != nullptr; }

    /// What an `InteractionBlock` can name a whole class of entities by; 0 is no type.
    unsigned int getType() const { return type; }
    void setType(unsigned int newType) { type = newType; }

    bool isActive() const { return active; }
    /// Takes effect at once, and cancels a pending request.
    void setActive(bool isActive);
    /// A request is met at the start of the next step; the last one counts. Outside an engine it is met at once.
    virtual void requestActivation();
    virtual void requestDeactivation();

    Set<EntityInteraction*> const* getPersistentInteractions() const { return &persistentInteractions; }

    /// Receives this entity's `EntityActivationEvent`s.
    EventHandler* getEntityEventHandler() const { return entityEventHandler; }
    void setEntityEventHandler(EventHandler* handler) { entityEventHandler = handler; }

protected:
    /// Once in every step while active, after the interactions.
    virtual void onUpdate(float /*dt*/) {}
    virtual void onNotify() {}
    virtual void onActivate() {}
    virtual void onDeactivate() {}
    virtual void onInsert() {}
    virtual void onRemove() {}
    /// Whether contact may wake the entity; by default, when all its actions and persistent interactions agree.
    virtual bool canActivate() const;
    /// Whether the entity is ready to sleep; by default, when all its actions and persistent interactions agree.
    virtual bool canDeactivate() const;

    /// Asks for one call of `onNotify` at the start of the next step. A request from inside `onNotify` is dropped.
    void requestNotification();

    Array<Action*> const* getActions() const { return &actions; }
    Action* getAction(int index) const { return actions[static_cast<unsigned int>(index)]; }
    unsigned int getActionCount() const { return actions.getCardinality(); }
    void insertAction(Action* action) { actions.insert(action); }
    void removeAction(Action* action) { actions.remove(action); }

private:
    friend class Engine;

    void setEngine(Engine* newEngine) { engine = newEngine; }
    void insertPersistentInteraction(EntityInteraction* interaction) { persistentInteractions.insert(interaction); }
    void removePersistentInteraction(EntityInteraction* interaction) { persistentInteractions.remove(interaction); }

    // The small fields first, in the padding at the end of `Item`.
    bool active = true;
    /// Whether the group that this entity was last found in refused to sleep; it counts only while `sleepGroup` is
    /// that of a group of the current deactivation pass.
    bool refusesSleep = false;
    unsigned int type = 0;
    Engine* engine = nullptr;
    Set<EntityInteraction*> persistentInteractions;
    Array<Action*> actions{1};
    EventHandler* entityEventHandler = nullptr;
    /// The serial number of the last group of touching entities that this one was found in; those of a deactivation
    /// pass are greater than the pass's own.
    std::uint64_t sleepGroup = 0;
};

} // namespace tvk
