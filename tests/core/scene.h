/*
 * Gives tests a small world of boxes on the x axis and turns engine callbacks into a log of names.
 * A hook calls `report`, which passes its name and the item concerned to the single global
 * `script`. `Scene::record` installs a script that collects names while it runs an action, then
 * clears it. `Scene` builds the engine, inserts the module that registers the box pairs, and adds
 * bodies already fitted with their boxes. Because the script is shared by the whole program, two
 * recordings cannot overlap.
 */
#pragma once

#include "support/memory_check.h"
#include "tovak.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

/// A world without physics, whose objects report every hook to one script.
namespace scene {

using namespace tvk;
using Calls = std::vector<std::string>;

inline std::function<void(std::string const& hook, Item* subject)> script;

/// The script may delete the subject, so this is the last thing a hook does.
inline void report(char const* hook, Item* subject)
{
    // Calling an empty `std::function` throws, so hooks that run while no script is set end here
    // silently.
    if (script)
        script(hook, subject);
}

struct Box : Element {
    explicit Box(float halfSize = 1) : halfSize(halfSize) {}

    unsigned int getElementId() const override { return type; }
    // Defined after `Body`, because it reads a member of that class.
    void computeBounds(AABB& out) override;
    void onInsert() override { report("Element::onInsert", this); }
    void onRemove() override { report("Element::onRemove", this); }

    float halfSize;
    unsigned int type = BOX_ELEMENT;
    /// Expires with the box.
    std::shared_ptr<int> life = std::make_shared<int>();
};

struct Body : BoundedEntity {
    using BoundedEntity::getActions;
    using BoundedEntity::requestNotification;

    // Gives only the first box of a body that has several, and the unchecked cast relies on the
    // head element being a `Box`.
    Box* getBox() const { return static_cast<Box*>(getElements()->getHead()); }

    void moveTo(float newX)
    {
        x = newX;
        // `Box::computeBounds` derives the bounds from `x`, so bounds worked out before the move
        // no longer match it.
        invalidateBounds();
    }

    void onUpdate(float) override { report("Entity::onUpdate", this); }
    void onNotify() override { report("Entity::onNotify", this); }
    void onActivate() override { report("Entity::onActivate", this); }
    void onDeactivate() override { report("Entity::onDeactivate", this); }
    void onInsert() override { report("Entity::onInsert", this); }
    void onRemove() override { report("Entity::onRemove", this); }
    void onElementInserted() override { report("Entity::onElementInserted", this); }
    void onElementRemoved() override { report("Entity::onElementRemoved", this); }
    bool canActivate() const override { return !isFixed && BoundedEntity::canActivate(); }
    // Every query is counted, including those that are refused, so a test can tell a body that was
    // asked and declined from one that was not asked. The counter is `mutable` because the query
    // is const.
    bool canDeactivate() const override
    {
        ++timesAskedToSleep;
        // `isTired` starts false, so a new body refuses to sleep until a test sets it.
        return isTired && BoundedEntity::canDeactivate();
    }

    float x = 0;
    mutable int timesAskedToSleep = 0;
    bool isTired = false;
    bool isFixed = false;
};

// The cast is unchecked, so a `Box` must sit in a `Body`. With x = 3 and halfSize = 1 it passes
// the point (3, 0, 0) and the vector (1, 1, 1).
inline void Box::computeBounds(AABB& out)
{
    out = AABB(Point(static_cast<Body*>(getBoundedEntity())->x, 0, 0), Vector(halfSize, halfSize, halfSize));
}

// Counts its live instances in a static that no scene resets, so compare it with an earlier value
// or with zero once the pairs are gone.
struct Pair : ElementInteraction {
    TVK_ITEM(Pair, ElementInteraction, 50001)

    Pair() { ++instances; }
    ~Pair() override { --instances; }

    /// Reads both elements, as a real detector does, so that the sanitizer sees one that was deleted too early.
    void use(char const* hook)
    {
        // A failed expectation does not stop the function, so the hook is still reported.
        EXPECT_NE(getEntity1(), getEntity2());
        report(hook, this);
    }

    void onInteract(float) override { use("Pair::onInteract"); }
    void onInsert() override { use("Pair::onInsert"); }
    void onRemove() override { use("Pair::onRemove"); }
    void onActivate() override { use("Pair::onActivate"); }
    void onDeactivate() override { use("Pair::onDeactivate"); }
    bool hasContact() const override { return touches; }
    // Compares pointers only: with `lender` left null, the pair denies using any real module.
    bool usesModule(Module const* module) const override { return module == lender; }

    static inline int instances = 0;
    Module* lender = nullptr;
    bool touches = true;
};

struct Joint : EntityInteraction {
    using EntityInteraction::requestNotification;

    Joint(Entity* entity1, Entity* entity2) : EntityInteraction(entity1, entity2) {}

    void onInteract(float) override { report("Joint::onInteract", this); }
    void onInsert() override { report("Joint::onInsert", this); }
    void onRemove() override { report("Joint::onRemove", this); }
    void onActivate() override { report("Joint::onActivate", this); }
    void onDeactivate() override { report("Joint::onDeactivate", this); }
    void onNotify() override { report("Joint::onNotify", this); }
    bool hasContact() const override { return touches; }

    bool touches = true;
};

struct Chore : Action {
    using Action::Action;
    using Action::requestNotification;

    void onUpdate(float) override { report("Action::onUpdate", this); }
    void onInsert() override { report("Action::onInsert", this); }
    void onRemove() override { report("Action::onRemove", this); }
    void onActivate() override { report("Action::onActivate", this); }
    void onDeactivate() override { report("Action::onDeactivate", this); }
    void onNotify() override { report("Action::onNotify", this); }
    // Answers from the flag alone, without asking the base class as `Body` does.
    bool canDeactivate() const override { return isDone; }

    bool isDone = true;
};

/// Pairs boxes with boxes and with spheres.
struct BoxModule : Module {
    TVK_ITEM(BoxModule, Module, 50002)

    static constexpr InteractionPair pairs[] = {InteractionPair::of<Pair>(BOX_ELEMENT, BOX_ELEMENT),
                                                InteractionPair::of<Pair>(BOX_ELEMENT, SPHERE_ELEMENT)};

    Item* createInstanceOf(unsigned int classId) override { return createOneOf<Entity, Pair, BoxModule>(classId); }
    // Insertion and removal work from the same static array, so what is unregistered matches what
    // was registered.
    void onInsert() override { registerPairs(pairs); }
    void onRemove() override { unregisterPairs(pairs); }

    void beforeInteract(float) override { report("Module::beforeInteract", this); }
    void afterInteract(float) override { report("Module::afterInteract", this); }
    void afterUpdate(float) override { report("Module::afterUpdate", this); }
    void afterSimulate(float) override { report("Module::afterSimulate", this); }
    void endSimulationStep(float) override { report("Module::endSimulationStep", this); }
    // From here on the subject is the item the event is about, not the module, so a script can act
    // on that item.
    void onItemInserted(Item* item) override { report("Module::onItemInserted", item); }
    void onItemRemoved(Item* item) override { report("Module::onItemRemoved", item); }
    void onEntityActivated(Entity* entity) override { report("Module::onEntityActivated", entity); }
    void onEntityDeactivated(Entity* entity) override { report("Module::onEntityDeactivated", entity); }
    void onInteractionActivated(Interaction* which) override { report("Module::onInteractionActivated", which); }
    void onInteractionDeactivated(Interaction* which) override { report("Module::onInteractionDeactivated", which); }
    void onInteractionCreated(Interaction* which) override { report("Module::onInteractionCreated", which); }
    void onInteractionDestroyed(Interaction* which) override { report("Module::onInteractionDestroyed", which); }
};

/// Reports an event under the name of its class.
struct Reporter : EventHandler {
    void handleEvent(Event* event) override { report(event->getClassName(), event); }
};

constexpr Engine::InteractionMode allModes[] = {Engine::DESTROY_SLEEPING_PAIRS, Engine::CREATE_SLEEPING_PAIRS,
                                                Engine::KEEP_SLEEPING_PAIRS};

/// An engine with tight bounds, and bodies in a row along x.
struct Scene {
    explicit Scene(Engine::InteractionMode mode = Engine::CREATE_SLEEPING_PAIRS)
    {
        engine.setBoundsEnlargementFactor(0);
        engine.setInteractionMode(mode);
        engine.insert(module);
    }

    // The script goes first, since `destroyAll` may run hooks and the script's captures may belong
    // to a test that is ending.
    ~Scene()
    {
        script = nullptr;
        engine.destroyAll();
    }

    template <class T>
    T* add(T* item)
    {
        engine.insert(item);
        return item;
    }

    // Position, activity and boxes are set before insertion, so the engine receives a complete
    // body. All boxes of one body share its position. With a `boxCount` of 0 there is no box for
    // `getBox` or `findPair` to work with.
    Body* addBody(float x, bool active = true, int boxCount = 1)
    {
        auto* const body = new Body;
        body->x = x;
        body->setActive(active);
        for (int box = 0; box < boxCount; ++box)
            body->insertElement(new Box);
        return add(body);
    }

    void step() { engine.simulate(0.01f); }

    // Looks only between the first boxes of the two bodies, and the cast relies on the interaction
    // found being a `Pair`.
    Pair* findPair(Body* body1, Body* body2) const
    {
        return static_cast<Pair*>(engine.findVolatileInteractionBetween(body1->getBox(), body2->getBox()));
    }

    /// The hooks that `deed` leads to whose names contain `part`.
    static Calls record(std::function<void()> const& deed, std::string const& part = "")
    {
        Calls calls;
        // The lambda refers to the local `calls`, so it must not stay installed after this
        // function returns.
        script = [&](std::string const& hook, Item*) {
            // The match is case-sensitive: "Activated" keeps "Module::onEntityActivated" but drops
            // "Module::onEntityDeactivated".
            if (hook.find(part) != std::string::npos)
                calls.push_back(hook);
        };
        deed();
        script = nullptr;
        return calls;
    }

    Calls recordStep(std::string const& part = "")
    {
        return record([this] { step(); }, part);
    }

    // Members are destroyed in reverse order, so the engine goes before the reporter, and the
    // memory check outlives both.
    test::MemoryCheck memory;
    Reporter reporter;
    Engine engine{new DefaultProximityDetector};
    BoxModule* module = new BoxModule;
};

} // namespace scene
