#pragma once

#include "core/tvk_item.h"

#include <cstdint>

namespace tvk {

class Engine;
class Entity;
class EventHandler;

/// A relation between two entities, which the engine runs in every step while either of them is active.
class TVK_API Interaction : public Item {
    TVK_ITEM_WITHOUT_FACTORY(Interaction, Item, 1011)

public:
    Interaction() = default;
    /// The copy is in no engine.
    Interaction(Interaction const& other) : Item(other), interactionEventHandler(other.interactionEventHandler) {}
    Interaction& operator=(Interaction const& other);

    /// Null for a pair that has been retired.
    virtual Entity* getEntity1() const = 0;
    virtual Entity* getEntity2() const = 0;

    /// True while at least one of the entities is active.
    bool isActive() const;

    /// The first entity's engine, or else the second's.
    Engine* getEngine() const;
    bool isInsertedIntoEngine() const { return getEngine() != nullptr; }

    /// Receives the events of this interaction's creation, activation, deactivation and destruction.
    EventHandler* getInteractionEventHandler() const { return interactionEventHandler; }
    void setInteractionEventHandler(EventHandler* handler) { interactionEventHandler = handler; }

protected:
    virtual void onInteract(float /*dt*/) {}
    virtual void onInsert() {}
    virtual void onRemove() {}
    virtual void onActivate() {}
    virtual void onDeactivate() {}
    virtual void onNotify() {}
    /// Whether the two sides touch. Touching entities wake each other, and go to sleep only together.
    virtual bool hasContact() const { return false; }
    /// By default an entity asks its persistent interactions these two before it wakes by contact or goes to sleep.
    virtual bool canActivate() const { return true; }
    virtual bool canDeactivate() const { return true; }

    /// Asks the first entity's engine, if any, for one call of `onNotify` at the start of the next step in which
    /// the interaction is inserted.
    void requestNotification();

private:
    friend class Engine;
    friend class Entity;

    /// Only a live interaction can be activated. A new pair is first `INSERTING` (its `onInsert` runs, nobody has heard
    /// of it) and then `ANNOUNCING` (its creation notice runs) before it is `LIVE`, so that its end is announced only
    /// with its beginning. A pair's retirement calls out at each later stage, and a second one started from there
    /// carries on from the stage that the first has reached.
    enum class Stage : unsigned char { OUTSIDE, INSERTING, ANNOUNCING, LIVE, LEAVING, DESTRUCTION_ANNOUNCED };

    bool isLive() const { return stage == Stage::ANNOUNCING || stage == Stage::LIVE; }

    EventHandler* interactionEventHandler = nullptr;
    Stage stage = Stage::OUTSIDE;
    /// The step in which the interaction last ran since it was inserted, so that a hook that lulls and wakes one of its
    /// entities cannot have it run again in a later pass.
    std::uint64_t lastRunStep = 0;
    bool notifyOnInsertion = false;
};

} // namespace tvk
