#pragma once

#include "core/tvk_item.h"

#include <cstdint>

namespace tvk {

class Engine;
class Entity;

/// A behaviour that the host attaches to an entity. It is inserted into the engine as an item of its own, and must
/// be removed before its entity is deleted.
class TVK_API Action : public Item {
    TVK_ITEM_WITHOUT_FACTORY(Action, Item, 1027)

public:
    explicit Action(Entity* actor);

    Entity* getEntity() const { return entity; }

    /// These three answer for the entity.
    Engine* getEngine() const;
    bool isInsertedIntoEngine() const { return getEngine() != nullptr; }
    bool isActive() const;

protected:
    Action() = default;

    /// Once in every step while the entity is active, before the interactions.
    virtual void onUpdate(float /*dt*/) {}
    virtual void onInsert() {}
    virtual void onRemove() {}
    /// These two run when the action is inserted or removed while its entity is active.
    virtual void onActivate() {}
    virtual void onDeactivate() {}
    virtual void onNotify() {}
    /// False keeps contact from waking the entity.
    virtual bool canActivate() const { return true; }
    /// False keeps the entity awake.
    virtual bool canDeactivate() const { return true; }

    /// Asks for one call of `onNotify` at the start of the next step in which the action is inserted. A request
    /// from inside `onNotify`, or while the entity is in no engine, is dropped.
    void requestNotification();

private:
    friend class Engine;
    friend class Entity;

    // The flag first, in the padding at the end of `Item`.
    bool notifyOnInsertion = false;
    Entity* entity = nullptr;
    /// The serial number of the last step that updated the action; 0 before the first.
    std::uint64_t lastUpdatedStep = 0;
};

} // namespace tvk
