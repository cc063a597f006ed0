#pragma once

#include "core/tvk_item.h"

#include <cstddef>

namespace tvk {

class ElementInteraction;
class Engine;
class Entity;
class Interaction;

/// A row of a module's table of pairs: the class that handles two element types.
///
///     constexpr InteractionPair pairs[] = {
///         InteractionPair::of<RBBoxSphereDetector>(BOX_ELEMENT, SPHERE_ELEMENT),
///         ...
///     };
struct InteractionPair {
    template <class Prototype>
    static constexpr InteractionPair of(unsigned int typeA, unsigned int typeB)
    {
        return {typeA, typeB, []() -> ElementInteraction* { return new Prototype; }};
    }

    unsigned int typeA = 0;
    unsigned int typeB = 0;
    ElementInteraction* (*createPrototype)() = nullptr;
};

/// A default-constructed object of whichever of the classes has the ID, or null: the body of a `createInstanceOf`.
template <class Class, class... Others>
Item* createOneOf(unsigned int classId)
{
    if (classId == Class::classID())
        return new Class;
    if constexpr (sizeof...(Others) > 0)
        return createOneOf<Others...>(classId);
    return nullptr;
}

/// A plug-in that adds a kind of simulation to an engine. It is called at fixed points of every step, and hears of
/// everything that enters, leaves, wakes or sleeps.
///
/// The `onItem`, `onEntity` and `onInteraction` hooks run in the middle of the call that made the change. They must not
/// delete what that call is removing. Nor may they remove or change a character while it is being inserted, removed,
/// changed or synchronized, as it is in every step between `afterInteract` and `afterSimulate`.
class TVK_API Module : public Item {
    TVK_ITEM(Module, Item, 1017)

public:
    Engine* getEngine() const { return engine; }

    /// A new object of one of the module's classes, owned by the caller; null for any other ID.
    virtual Item* createInstanceOf(unsigned int /*classId*/) { return nullptr; }

protected:
    Module() = default;
    /// The copy is in no engine.
    Module(Module const& other) : Item(other) {}
    Module& operator=(Module const& other);

    /// The engine is set during both.
    virtual void onInsert() {}
    virtual void onRemove() {}

    /// After the actions.
    virtual void beforeInteract(float /*dt*/) {}
    /// After the last interaction.
    virtual void afterInteract(float /*dt*/) {}
    /// After the entities' updates.
    virtual void afterUpdate(float /*dt*/) {}
    /// After every module's `afterUpdate`, before entities are put to sleep.
    virtual void afterSimulate(float /*dt*/) {}
    /// After the events have been delivered.
    virtual void endSimulationStep(float /*dt*/) {}

    virtual void onItemInserted(Item* /*item*/) {}
    virtual void onItemRemoved(Item* /*item*/) {}
    virtual void onEntityActivated(Entity* /*entity*/) {}
    virtual void onEntityDeactivated(Entity* /*entity*/) {}
    virtual void onInteractionActivated(Interaction* /*interaction*/) {}
    virtual void onInteractionDeactivated(Interaction* /*interaction*/) {}
    virtual void onInteractionCreated(Interaction* /*interaction*/) {}
    virtual void onInteractionDestroyed(Interaction* /*interaction*/) {}

    /// For `onInsert`: registers a new prototype for every row.
    template <std::size_t count>
    void registerPairs(InteractionPair const (&pairs)[count])
    {
        for (InteractionPair const& pair : pairs)
            registerPair(pair);
    }

    /// For `onRemove`, with the same table.
    template <std::size_t count>
    void unregisterPairs(InteractionPair const (&pairs)[count])
    {
        for (InteractionPair const& pair : pairs)
            unregisterPair(pair);
    }

private:
    friend class Engine;

    void setEngine(Engine* newEngine) { engine = newEngine; }
    void registerPair(InteractionPair const& pair);
    void unregisterPair(InteractionPair const& pair);

    Engine* engine = nullptr;
};

} // namespace tvk
