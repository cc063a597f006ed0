// Games remove and delete objects from every hook and handler. The sanitizers and the leak check judge these tests as
// much as their assertions do.
#include "core/scene.h"
#include "support/random.h"

#include <algorithm>
#include <utility>

namespace scene {
namespace {

/// The last module to be told: whatever the others do, it must hear every change once and in order.
struct Ledger : Module {
    void onEntityActivated(Entity* entity) override { EXPECT_TRUE(active.insert(entity).second); }
    void onEntityDeactivated(Entity* entity) override { active.erase(entity); }
    void onInteractionActivated(Interaction* which) override { EXPECT_TRUE(active.insert(which).second); }
    void onInteractionDeactivated(Interaction* which) override { EXPECT_EQ(active.erase(which), 1u); }
    void onInteractionCreated(Interaction* which) override { EXPECT_TRUE(pairs.insert(which).second); }
    void onInteractionDestroyed(Interaction* which) override { EXPECT_EQ(pairs.erase(which), 1u); }

    std::set<Item*> active;
    std::set<Item*> pairs;
};

struct BusyScene : Scene {
    explicit BusyScene(Engine::InteractionMode mode) : Scene(mode)
    {
        engine.setEntityEventHandler(&reporter);
        engine.setInteractionEventHandler(&reporter);
    }

    template <class T>
    std::vector<T*> all() const
    {
        std::vector<T*> found;
        for (Item* item : *engine.getItems()) {
            if (item->hasCapability(T::classID()))
                found.push_back(static_cast<T*>(item));
        }
        return found;
    }

    bool holds(Item* item) const { return engine.getItems()->find(item) != notFound; }

    /// As a host must: first all that names the body.
    void destroyBody(Entity* body)
    {
        std::vector<Item*> doomed;
        for (Joint* joint : all<Joint>()) {
            if (joint->getEntity1() == body || joint->getEntity2() == body)
                doomed.push_back(joint);
        }
        for (Chore* chore : all<Chore>()) {
            if (chore->getEntity() == body)
                doomed.push_back(chore);
        }
        for (InteractionBlock* block : all<InteractionBlock>()) {
            if (block->getFeature1()->getBoundedEntity() == body || block->getFeature2()->getBoundedEntity() == body)
                doomed.push_back(block);
        }
        doomed.push_back(body);
        for (Item* item : doomed)
            engine.destroy(item);
    }

    /// The body that a hook's subject is about, if it is still there.
    Body* getBodyOf(Item* subject) const
    {
        Entity* entity = nullptr;
        if (subject->hasCapability(Entity::classID()))
            entity = static_cast<Entity*>(subject);
        else if (subject->hasCapability(Element::classID()))
            entity = static_cast<Element*>(subject)->getBoundedEntity();
        else if (subject->hasCapability(Interaction::classID()))
            entity = static_cast<Interaction*>(subject)->getEntity1();
        else if (subject->hasCapability(Action::classID()))
            entity = static_cast<Action*>(subject)->getEntity();
        else if (subject->hasCapability(EntityActivationEvent::classID()))
            entity = static_cast<EntityActivationEvent*>(subject)->getSource();
        return holds(entity) ? static_cast<Body*>(entity) : nullptr;
    }

    void expectConsistent() const
    {
        std::set<Item*> active;
        std::set<Item*> pairs;
        for (Body* body : all<Body>()) {
            if (body->isActive())
                active.insert(body);
            for (Element* element : *body->getElements())
                pairs.insert(element->getVolatileInteractions()->begin(), element->getVolatileInteractions()->end());
        }
        for (Item* pair : pairs) {
            if (static_cast<Pair*>(pair)->isActive())
                active.insert(pair);
        }
        for (Joint* joint : all<Joint>()) {
            if (joint->isActive())
                active.insert(joint);
        }
        std::set<Item*> listed(engine.getActiveEntities()->begin(), engine.getActiveEntities()->end());
        listed.insert(engine.getActiveInteractions()->begin(), engine.getActiveInteractions()->end());

        EXPECT_EQ(listed, active);
        EXPECT_EQ(ledger->active, active);
        EXPECT_EQ(ledger->pairs, pairs);
    }

    /// After a quiet step the pairs are the overlaps, except those between sleepers that the mode leaves out.
    void expectPairsMatchOverlaps()
    {
        script = nullptr;
        step();
        for (Body* a : all<Body>()) {
            for (Body* b : all<Body>()) {
                // Boxes that touch stay a pair if they came to touch from an overlap, which this does not follow.
                bool const isOptional = (!a->isActive() && !b->isActive() &&
                                         engine.getInteractionMode() != Engine::CREATE_SLEEPING_PAIRS) ||
                                        std::abs(a->x - b->x) == 2;
                if (!a->getBox() || !b->getBox() || isOptional)
                    continue;
                EXPECT_EQ(findPair(a, b) != nullptr, std::abs(a->x - b->x) < 2 && a != b && a->canInteractWith(b));
            }
        }
    }

    /// Takes a few bodies through every hook, with the script free to remove anything at any point.
    void playStory()
    {
        Body* bodies[4] = {};
        for (int index = 0; index < 4; ++index)
            bodies[index] = addBody(static_cast<float>(index), index < 2, 2);
        // An address can be used again, but only by an object that is no body.
        auto const forEachBody = [&](std::function<void(Body*)> const& deed) {
            for (Body* body : bodies) {
                std::vector<Body*> const present = all<Body>();
                if (std::count(present.begin(), present.end(), body))
                    deed(body);
            }
            step();
            expectConsistent();
        };
        forEachBody([&](Body* body) { add(new Joint(body, all<Body>().back())); });
        forEachBody([&](Body* body) { add(new Chore(body)); });
        for (Joint* joint : all<Joint>())
            joint->requestNotification();
        for (Chore* chore : all<Chore>())
            chore->requestNotification();
        forEachBody([](Body* body) { body->requestNotification(); });
        forEachBody([](Body* body) { body->isTired = true; });
        forEachBody([](Body* body) { body->isTired = false, body->setActive(true); });
        forEachBody([](Body* body) { body->insertElement(new Box); });
        forEachBody([&](Body* body) { destroyBox(body); });
        forEachBody([](Body* body) { body->moveTo(body->x * 1.5f); });
        forEachBody([&](Body* body) { engine.destroy(add(new InteractionBlock(body, all<Body>().back()))); });
        forEachBody([&](Body* body) { engine.synchronize(body); });
        forEachBody([&](Body* body) { body == bodies[1] ? destroyBody(body) : void(); });
    }

    /// A hook of the removal may delete the box first, alone or along with its body.
    static void destroyBox(Body* body)
    {
        Box* const box = body->getBox();
        if (!box)
            return;
        std::weak_ptr<int> const life = box->life;
        body->removeElement(box);
        if (!life.expired())
            delete box;
    }

    Ledger* ledger = add(new Ledger);
};

struct Deed {
    char const* name;
    void (*perform)(BusyScene& scene, Body* body);
};

Deed const deeds[] = {
    {"destroy the body", [](BusyScene& scene, Body* body) { scene.destroyBody(body); }},
    {"destroy every body",
     [](BusyScene& scene, Body*) {
         for (Body* body : scene.all<Body>())
             scene.destroyBody(body);
     }},
    {"destroy the joints and actions",
     [](BusyScene& scene, Body*) {
         for (Item* item : scene.all<Joint>())
             scene.engine.destroy(item);
         for (Item* item : scene.all<Chore>())
             scene.engine.destroy(item);
     }},
    {"destroy an element", [](BusyScene&, Body* body) { BusyScene::destroyBox(body); }},
    {"wake or lull the body", [](BusyScene&, Body* body) { body->setActive(!body->isActive()); }},
    {"move the body", [](BusyScene& scene, Body* body) { body->moveTo(body->x + 1), scene.engine.commit(body); }},
    {"reset the body", [](BusyScene& scene, Body* body) { scene.engine.resetInteractions(body); }},
    {"synchronize the body", [](BusyScene& scene, Body* body) { scene.engine.synchronize(body); }},
};

TEST(Lifetime, EveryHookMayRemoveOrChangeAnything)
{
    std::set<std::string> hooks;
    {
        BusyScene scene(Engine::CREATE_SLEEPING_PAIRS);
        for (std::string const& hook : Scene::record([&] { scene.playStory(); }))
            hooks.insert(hook);
    }
    ASSERT_EQ(hooks.size(), 45u) << "the story must reach every hook and event";

    unsigned int row = 0;
    for (std::string const& chosen : hooks) {
        for (Deed const& deed : deeds) {
            Engine::InteractionMode const mode = allModes[row++ % 3];
            SCOPED_TRACE(chosen + ": " + deed.name + ", mode " + std::to_string(mode));
            BusyScene scene(mode);
            bool isDone = false;
            script = [&](std::string const& hook, Item* subject) {
                if (isDone || hook != chosen)
                    return;
                Body* const body = scene.getBodyOf(subject);
                if (!body && scene.all<Body>().empty())
                    return;
                isDone = true;
                deed.perform(scene, body ? body : scene.all<Body>().front());
            };
            scene.playStory();
            scene.expectPairsMatchOverlaps();
            ASSERT_FALSE(HasFailure());
        }
    }
}

TEST(LifetimeSlow, HooksMayActInsideTheHooksOfOtherDeeds)
{
    for (unsigned int seed = 0; seed < 2000; ++seed) {
        SCOPED_TRACE(seed);
        BusyScene scene(allModes[seed % 3]);
        test::Random random(seed);
        int depth = 0;
        int deedsLeft = 40;
        script = [&](std::string const&, Item* subject) {
            if (deedsLeft == 0 || depth == 4 || !random.chance(depth == 0 ? 0.01f : 0.1f))
                return;
            std::vector<Body*> const bodies = scene.all<Body>();
            if (bodies.empty())
                return;
            Body* body = scene.getBodyOf(subject);
            if (!body || random.chance(0.3f))
                body = bodies[random.below(static_cast<unsigned int>(bodies.size()))];
            --deedsLeft;
            ++depth;
            deeds[random.below(std::size(deeds))].perform(scene, body);
            --depth;
        };
        scene.playStory();
        if (seed % 2 == 0)
            scene.expectPairsMatchOverlaps();
        scene.engine.destroyAll();
        ASSERT_FALSE(HasFailure());
    }
}

TEST(Lifetime, RemovalsFromAWalkSkipNobodyElse)
{
    for (std::string const chosen : {"Entity::onUpdate", "Entity::onNotify", "Entity::onDeactivate", "Action::onUpdate",
                                     "Joint::onInteract", "Pair::onInteract"}) {
        SCOPED_TRACE(chosen);
        Scene scene;
        Body* const hub = scene.addBody(-5);
        for (int index = 0; index < 20; ++index) {
            if (chosen == "Action::onUpdate") {
                scene.add(new Chore(hub));
            } else if (chosen == "Joint::onInteract") {
                scene.add(new Joint(hub, scene.addBody(5.0f * static_cast<float>(index))));
            } else {
                Body* const body = scene.addBody(chosen == "Pair::onInteract" ? -5 : 1);
                body->getBox()->type = SPHERE_ELEMENT;
                body->requestNotification();
                body->isTired = true;
            }
        }

        // In turn the subject destroys itself, is spared, and destroys the one before it.
        int calls = 0;
        std::set<Item*> seen;
        Item* spared = nullptr;
        script = [&](std::string const& hook, Item* subject) {
            if (hook == "Pair::onInteract" && hook == chosen) {
                auto* const pair = static_cast<Pair*>(subject);
                subject = pair->getEntity1() == hub ? pair->getEntity2() : pair->getEntity1();
            }
            if (hook != chosen || subject == hub)
                return;
            EXPECT_TRUE(seen.insert(subject).second);
            switch (calls++ % 3) {
            case 0:
                scene.engine.destroy(subject);
                break;
            case 1:
                spared = subject;
                break;
            default:
                scene.engine.destroy(spared);
            }
        };
        scene.step();
        EXPECT_EQ(calls, 20);
    }
}

TEST(Lifetime, ActionThatAnotherActionPutsBackRunsOnceInTheStep)
{
    struct Case {
        char const* name;
        bool returnsFromOutside;
        bool runsBeforeItIsPutBack;
    };
    Case const cases[] = {{"removed before the step", true, false},
                          {"removed and put back after it ran", false, true},
                          {"removed and put back before it ran", false, false}};
    for (Case const& row : cases) {
        SCOPED_TRACE(row.name);
        Scene scene;
        Body* const body = scene.addBody(0);
        Chore* const returner = new Chore(body);
        Chore* const mover = new Chore(body);
        for (Chore* chore : row.runsBeforeItIsPutBack ? std::vector{returner, mover} : std::vector{mover, returner})
            scene.add(chore);
        scene.step();
        if (row.returnsFromOutside)
            scene.engine.remove(returner);

        Chore* const newcomer = new Chore(body);
        std::map<Item*, int> runs;
        script = [&](std::string const& hook, Item* subject) {
            if (hook != "Action::onUpdate")
                return;
            ++runs[subject];
            if (subject == mover && runs[mover] == 1) {
                if (!row.returnsFromOutside)
                    scene.engine.remove(returner);
                scene.add(returner);
                scene.add(newcomer);
            }
        };
        scene.step();
        EXPECT_EQ(runs, (std::map<Item*, int>{{returner, 1}, {mover, 1}, {newcomer, 1}}));
    }
}

TEST(Lifetime, ItemThatIsBeingRemovedRefusesASecondRemoval)
{
    Scene scene;
    Body* const body = scene.addBody(0);
    scene.addBody(1);
    scene.step();
    int leaves = 0;
    script = [&](std::string const& hook, Item*) {
        if (hook != "Pair::onRemove")
            return;
        ++leaves;
        EXPECT_FALSE(scene.engine.destroy(body));
    };
    EXPECT_TRUE(scene.engine.destroy(body));
    EXPECT_EQ(leaves, 1);
}

TEST(Lifetime, ItemThatIsBeingRemovedCannotBePutBackByItsOwnHooks)
{
    Scene scene;
    Body* const body = scene.addBody(0);
    scene.addBody(10);
    script = [&](std::string const& hook, Item*) {
        if (hook == "Element::onRemove" || hook == "Module::onItemRemoved")
            scene.engine.insert(body);
    };
    scene.engine.destroy(body);

    EXPECT_EQ(scene.recordStep("Entity::onUpdate").size(), 1u);
}

TEST(Lifetime, ElementLeavesItsEntityOnceWhateverItsHookRemoves)
{
    // Taking the entity out of the engine leaves the element for the first removal to unlink; removing the element
    // again unlinks it there, and the first removal stops.
    for (bool const hookRemovesEntity : {true, false}) {
        SCOPED_TRACE(hookRemovesEntity ? "the hook removes the entity" : "the hook removes the element");
        Scene scene;
        Body* const body = scene.addBody(0, true, 2);
        scene.addBody(1);
        scene.step();
        Box* const box = body->getBox();
        int elementHooks = 0;
        int entityHooks = 0;
        script = [&](std::string const& hook, Item* subject) {
            if (hook == "Entity::onElementRemoved")
                ++entityHooks;
            if (hook != "Element::onRemove" || subject != box || elementHooks++)
                return;
            if (hookRemovesEntity)
                scene.engine.remove(body);
            else
                body->removeElement(box);
        };
        body->removeElement(box);
        script = nullptr;

        EXPECT_EQ(elementHooks, 1);
        EXPECT_EQ(entityHooks, 1);
        EXPECT_EQ(box->getBoundedEntity(), nullptr);
        EXPECT_EQ(body->getElements()->getCardinality(), 1u);
        EXPECT_EQ(body->isInsertedIntoEngine(), !hookRemovesEntity);
        scene.step();
        delete box;
        if (hookRemovesEntity)
            delete body;
    }
}

TEST(Lifetime, PairsGoWithAModuleTheyUseAndComeBackWithItsSuccessor)
{
    for (bool isRegistrar : {true, false}) {
        SCOPED_TRACE(isRegistrar);
        Scene scene;
        Body* const body = scene.addBody(0);
        Body* const other = scene.addBody(1);
        Module* const lender = scene.add(new Ledger);
        scene.step();
        scene.findPair(body, other)->lender = lender;

        Calls const calls = Scene::record([&] { scene.engine.destroy(scene.add(new Ledger)); }, "Pair::");
        EXPECT_EQ(calls, Calls{}) << "another module's removal is no concern of the pair";

        scene.engine.destroy(isRegistrar ? scene.module : lender);
        EXPECT_EQ(scene.findPair(body, other), nullptr);

        scene.add(new BoxModule);
        EXPECT_NE(scene.findPair(body, other), nullptr);
    }
}

TEST(Lifetime, ModuleInsertionBringsBackOnlyThePairsThatARemovalTookAway)
{
    struct Bystander : Module {};
    for (bool isSuccessorLate : {false, true}) {
        SCOPED_TRACE(isSuccessorLate ? "an unrelated module comes first" : "the successor comes at once");
        Scene scene;
        Body* const body = scene.addBody(0);
        Body* const other = scene.addBody(1);
        Body* const left = scene.addBody(10);
        Body* const right = scene.addBody(11);
        left->getBox()->setInteractionLayer(1u << 1);
        right->getBox()->setInteractionLayer(1u << 2);
        right->getBox()->type = SPHERE_ELEMENT;
        scene.step();
        scene.engine.enableInteractionLayer(1u << 1, 1u << 2);
        scene.step();
        ASSERT_EQ(scene.findPair(left, right), nullptr) << "a pair that overlaps already stays as it is";

        scene.engine.destroy(scene.module);
        if (isSuccessorLate) {
            scene.add(new Bystander);
            EXPECT_EQ(scene.findPair(body, other), nullptr);
        }
        scene.add(new BoxModule);
        EXPECT_NE(scene.findPair(body, other), nullptr);
        EXPECT_EQ(scene.findPair(left, right), nullptr);

        scene.add(new Bystander);
        EXPECT_EQ(scene.findPair(left, right), nullptr);
    }
}

TEST(Lifetime, NotificationAskedForOutsideTheEngineWaitsForTheInsertion)
{
    Scene scene;
    Body* const body = scene.addBody(0);
    Body* const other = scene.addBody(5);
    auto const ask = [](auto* item) {
        item->requestNotification();
        return item;
    };
    delete ask(new Joint(body, other));
    delete ask(new Chore(body));
    Item* const joint = ask(new Joint(body, other));
    Item* const chore = ask(new Chore(body));
    EXPECT_EQ(scene.recordStep("onNotify"), Calls{});

    scene.add(joint);
    scene.add(chore);
    EXPECT_EQ(scene.recordStep("onNotify"), (Calls{"Joint::onNotify", "Action::onNotify"}));
    EXPECT_EQ(scene.recordStep("onNotify"), Calls{});
}

TEST(Lifetime, PairThatItsOnInsertRetiresIsNeverAnnouncedCreated)
{
    Scene scene;
    Body* const body = scene.addBody(0);
    Body* const other = scene.addBody(5);
    script = [&](std::string const& hook, Item*) {
        EXPECT_NE(hook, "Module::onInteractionCreated");
        if (hook == "Pair::onInsert")
            scene.engine.destroy(body);
    };
    EXPECT_EQ(scene.engine.createVolatileInteractionBetween(body->getBox(), other->getBox()), nullptr);
}

/// A pair that loses a body while it is being made is announced to modules and handlers either not at all (from its
/// `onInsert`) or both made and ended (from the activation inside its creation notice), never only ended.
TEST(Lifetime, PairThatLosesABodyWhileItIsMadeIsAnnouncedMadeAsOftenAsEnded)
{
    struct Case {
        char const* hook;
        bool removesSecondBody;
        bool deletes;
        int announcements;
    };
    Case const cases[] = {
        {"Pair::onInsert", false, false, 0},
        {"Pair::onInsert", true, true, 0},
        {"Pair::onActivate", false, true, 1},
        {"Pair::onActivate", true, false, 1},
    };
    for (Case const& row : cases) {
        SCOPED_TRACE(std::string(row.hook) + (row.removesSecondBody ? ", second body" : ", first body"));
        Scene scene;
        scene.engine.setInteractionEventHandler(&scene.reporter);
        Body* const bodies[] = {scene.addBody(0), scene.addBody(5)};
        scene.step();
        Body* const doomed = bodies[row.removesSecondBody ? 1 : 0];
        bool isDone = false;
        Calls calls;
        script = [&](std::string const& hook, Item*) {
            calls.push_back(hook);
            if (hook != row.hook || std::exchange(isDone, true))
                return;
            if (row.deletes)
                scene.engine.destroy(doomed);
            else
                scene.engine.remove(doomed);
        };
        bodies[1]->moveTo(1);
        scene.step();
        auto const count = [&](char const* name) { return std::count(calls.begin(), calls.end(), name); };

        EXPECT_TRUE(isDone);
        EXPECT_EQ(count("Module::onInteractionCreated"), row.announcements);
        EXPECT_EQ(count("Module::onInteractionDestroyed"), row.announcements);
        EXPECT_EQ(count("InteractionCreatedEvent"), row.announcements);
        EXPECT_EQ(count("InteractionDestroyedEvent"), row.announcements);
        EXPECT_EQ(count("Module::onInteractionActivated"), count("Module::onInteractionDeactivated"));
        if (!row.deletes)
            delete doomed;
    }
}

/// The hooks of an interaction's notice may wake or lull its body and then undo that, from the interaction's own hook
/// and from a module's. Each change of activity finishes the notice before it, and must then look at the activity that
/// the hooks left, so that the active set and the modules still follow the bodies.
TEST(Lifetime, InteractionActivityFollowsABodyThatTheHooksOfItsNoticeTurnAndTurnBack)
{
    for (bool const isJoint : {false, true}) {
        for (bool const wakes : {false, true}) {
            SCOPED_TRACE(std::string(isJoint ? "joint" : "pair") + (wakes ? ", waking" : ", lulling"));
            Scene scene;
            Ledger* const ledger = scene.add(new Ledger);
            Body* const body = scene.addBody(0, !wakes);
            Body* const sleeper = scene.addBody(isJoint ? 10.0f : 1.0f, false);
            sleeper->isFixed = true;
            Joint* const joint = isJoint ? scene.add(new Joint(body, sleeper)) : nullptr;
            scene.step();
            Interaction* const link = joint ? static_cast<Interaction*>(joint) : scene.findPair(body, sleeper);
            ASSERT_NE(link, nullptr);

            // The interaction's own hook turns the body back, and then a module that hears of the same notice turns
            // it once more, from inside the change that the first turn began.
            std::string const ownHook =
                std::string(isJoint ? "Joint::" : "Pair::") + (wakes ? "onActivate" : "onDeactivate");
            std::string const moduleHook =
                wakes ? "Module::onInteractionActivated" : "Module::onInteractionDeactivated";
            int turns = 0;
            script = [&](std::string const& hook, Item* subject) {
                if (subject == link && hook == (turns == 0 ? ownHook : turns == 1 ? moduleHook : "")) {
                    ++turns;
                    body->setActive(!body->isActive());
                }
            };
            body->setActive(wakes);
            script = nullptr;

            ASSERT_EQ(turns, 2);
            EXPECT_EQ(link->isActive(), wakes);
            EXPECT_EQ(scene.engine.getActiveInteractions()->contains(link), wakes);
            EXPECT_EQ(ledger->active.count(link), wakes ? 1u : 0u);
        }
    }
}

/// While a joint leaves, a hook of its last notice wakes the other body, whose walk finishes that notice, and a
/// module that hears of it deletes the first body. The joint must not then read the deleted body.
TEST(Lifetime, LeavingJointAsksNothingOfABodyThatTheHooksOfItsLastNoticeDelete)
{
    Scene scene;
    Body* const body = scene.addBody(0);
    Body* const sleeper = scene.addBody(10, false);
    Joint* const joint = scene.add(new Joint(body, sleeper));
    script = [&](std::string const& hook, Item* subject) {
        if (subject == joint && hook == "Joint::onDeactivate")
            sleeper->setActive(true);
        else if (subject == joint && hook == "Module::onInteractionDeactivated")
            scene.engine.destroy(body);
    };
    EXPECT_TRUE(scene.engine.destroy(joint));
    script = nullptr;

    EXPECT_TRUE(sleeper->isActive());
    EXPECT_TRUE(scene.engine.getActiveInteractions()->isEmpty());
}

/// A hook of a leaving joint deletes it and then removes one of its bodies, whose walk of its joints still lists the
/// deleted one.
TEST(Lifetime, BodyThatLeavesAfterItsLeavingJointIsDeletedAnnouncesNothingOfThatJoint)
{
    for (std::string const chosen : {"Joint::onDeactivate", "Module::onInteractionDeactivated", "Joint::onRemove"}) {
        for (bool const first : {true, false}) {
            SCOPED_TRACE(chosen + (first ? " first body" : " second body"));
            Scene scene;
            Body* const body = scene.addBody(0);
            Body* const other = scene.addBody(10);
            Joint* const joint = scene.add(new Joint(body, other));
            scene.step();
            bool struck = false;
            script = [&](std::string const& hook, Item* subject) {
                if (subject != joint || hook != chosen || std::exchange(struck, true))
                    return;
                delete joint;
                scene.engine.destroy(first ? body : other);
            };
            EXPECT_FALSE(scene.engine.remove(joint) && !struck);
            script = nullptr;

            EXPECT_TRUE(struck);
            EXPECT_TRUE(scene.engine.getActiveInteractions()->isEmpty());
            EXPECT_TRUE((first ? other : body)->getPersistentInteractions()->isEmpty());
        }
    }
}

/// A body that deletes itself as it is lulled on its way out leaves the active set all the same.
TEST(Lifetime, BodyThatItsOwnDeactivationDeletesOnItsWayOutLeavesTheActiveSet)
{
    Scene scene;
    Body* const body = scene.addBody(0);
    Body* const other = scene.addBody(10);
    scene.step();
    script = [&](std::string const& hook, Item* subject) {
        if (subject == body && hook == "Entity::onDeactivate")
            delete body;
    };
    scene.engine.remove(body);
    script = nullptr;

    std::vector<Entity*> const active(scene.engine.getActiveEntities()->begin(),
                                      scene.engine.getActiveEntities()->end());
    EXPECT_EQ(active, std::vector<Entity*>{other});
}

/// Counts the objects of its kind that are alive, so that one deleted twice shows (where the sanitizer does not stop
/// the test at once).
template <class Base>
struct Counted : Base {
    template <class... Args>
    explicit Counted(Args... args) : Base(args...)
    {
        ++alive;
    }
    ~Counted() override { --alive; }

    static inline int alive = 0;
};

/// `destroyAll` deletes what it removed once all is removed. By then a hook of a removal may have deleted its own
/// subject or an item that left in an earlier pass, perhaps with a new item at its address since (which leaves later
/// and is the engine's to delete), or have put back an item that left, which leaves a second time.
TEST(Lifetime, DestroyAllDeletesNothingThatAHookDeletedOnItsWayOut)
{
    struct Cast {
        Scene& scene;
        Counted<Body>* second;
        Counted<Joint>* joint;
        Counted<Chore>* chore;
    };
    struct Case {
        char const* hook;
        char const* deed;
        void (*perform)(Cast const& cast, Item* subject);
    };
    auto const deleteIt = [](Cast const&, Item* subject) { delete subject; };
    auto const deleteItForANewBody = [](Cast const& cast, Item* subject) {
        delete subject;
        cast.scene.add(new Counted<Body>);
    };
    // The bodies leave after the joint, and the joint after the chore.
    auto const deleteTheJoint = [](Cast const& cast, Item*) { delete cast.joint; };
    auto const deleteTheChoreForANewOne = [](Cast const& cast, Item*) {
        delete cast.chore;
        cast.scene.add(new Counted<Chore>(cast.second));
    };
    auto const putBackTheChore = [](Cast const& cast, Item*) { cast.scene.add(cast.chore); };
    Case const cases[] = {
        {"Entity::onRemove", "deletes it", deleteIt},
        {"Entity::onDeactivate", "deletes it", deleteIt},
        {"Module::onItemRemoved", "deletes it", deleteIt},
        {"Joint::onRemove", "deletes it", deleteIt},
        {"Action::onRemove", "deletes it", deleteIt},
        {"Entity::onRemove", "deletes it, then inserts a new body", deleteItForANewBody},
        {"Joint::onDeactivate", "deletes it, then inserts a new body", deleteItForANewBody},
        {"Entity::onRemove", "deletes the joint, which has left", deleteTheJoint},
        {"Entity::onDeactivate", "deletes the joint, which has left", deleteTheJoint},
        {"Joint::onRemove", "deletes the chore, which has left, then inserts a new chore", deleteTheChoreForANewOne},
        {"Joint::onRemove", "puts back the chore, which has left", putBackTheChore},
    };
    for (Case const& chosen : cases) {
        SCOPED_TRACE(std::string(chosen.hook) + " " + chosen.deed);
        {
            Scene scene;
            auto* const first = scene.add(new Counted<Body>);
            auto* const second = scene.add(new Counted<Body>);
            auto* const joint = scene.add(new Counted<Joint>(first, second));
            auto* const chore = scene.add(new Counted<Chore>(second));
            Cast const cast{scene, second, joint, chore};
            bool struck = false;
            script = [&](std::string const& hook, Item* subject) {
                bool const isSubject = subject == second || subject == joint || subject == chore;
                if (hook != chosen.hook || !isSubject || std::exchange(struck, true))
                    return;
                chosen.perform(cast, subject);
            };
            scene.engine.destroyAll();
            script = nullptr;

            EXPECT_TRUE(struck);
            EXPECT_TRUE(scene.engine.getItems()->isEmpty());
        }
        EXPECT_EQ(Counted<Body>::alive, 0);
        EXPECT_EQ(Counted<Joint>::alive, 0);
        EXPECT_EQ(Counted<Chore>::alive, 0);
    }
}

/// A hook that deletes a joint or an action on its way out may go on to wake, lull or remove one of its bodies, whose
/// walks of its joints and actions must not meet the deleted one; nor may the pair of a body that touches it, which
/// asks both sides whether they may wake when it goes.
TEST(Lifetime, JointOrActionThatAHookDeletesOnItsWayOutLeavesItsBodiesAtOnce)
{
    auto const lullAndWake = [](Scene&, Body* body) { body->setActive(false), body->setActive(true); };
    auto const takeOutAndPutBack = [](Scene& scene, Body* body) {
        scene.engine.remove(body), scene.engine.insert(body);
    };
    struct Case {
        char const* hook;
        bool isJoint;
        char const* deed;
        void (*perform)(Scene&, Body*);
    };
    Case const cases[] = {
        {"Joint::onDeactivate", true, "lull and wake", lullAndWake},
        {"Module::onInteractionDeactivated", true, "lull and wake", lullAndWake},
        {"Joint::onRemove", true, "take out and put back", takeOutAndPutBack},
        {"Action::onDeactivate", false, "take out and put back", takeOutAndPutBack},
        {"Action::onRemove", false, "lull and wake", lullAndWake},
    };
    for (Case const& chosen : cases) {
        for (bool const first : {true, false}) {
            SCOPED_TRACE(std::string(chosen.hook) + ", then " + chosen.deed + (first ? " the first" : " the second"));
            Scene scene;
            Body* const body = scene.addBody(0);
            Body* const other = scene.addBody(10);
            scene.addBody(1);
            auto* const joint = scene.add(new Joint(body, other));
            auto* const chore = scene.add(new Chore(body));
            scene.step();
            Item* const leaving = chosen.isJoint ? static_cast<Item*>(joint) : chore;
            bool struck = false;
            script = [&](std::string const& hook, Item* subject) {
                if (subject != leaving || hook != chosen.hook || std::exchange(struck, true))
                    return;
                delete leaving;
                EXPECT_EQ(body->getPersistentInteractions()->isEmpty(), chosen.isJoint);
                EXPECT_EQ(other->getPersistentInteractions()->isEmpty(), chosen.isJoint);
                EXPECT_EQ(body->getActions()->isEmpty(), !chosen.isJoint);
                chosen.perform(scene, first ? body : other);
            };
            scene.engine.remove(leaving);
            script = nullptr;

            EXPECT_TRUE(struck);
            EXPECT_EQ(body->getPersistentInteractions()->isEmpty(), chosen.isJoint);
            EXPECT_EQ(body->getActions()->isEmpty(), !chosen.isJoint);
        }
    }
}

/// A module that takes a new joint out and puts it back when it hears of its insertion, as one does that binds a joint
/// to another body first.
struct Rebinder : Module {
    void onItemInserted(Item* item) override
    {
        if (item != joint || std::exchange(isRebinding, true))
            return;
        getEngine()->remove(item);
        getEngine()->insert(item);
        isRebinding = false;
    }

    Item* joint = nullptr;
    bool isRebinding = false;
};

/// A host that removes a joint from an earlier module's notice of its insertion makes the engine finish that notice
/// first, and a later module then takes the joint out and puts it back. The joint is still the host's to remove: the
/// removal must not fail and leave it in the engine, where the host would delete it.
TEST(Lifetime, RemovalGoesOnWhenTheHooksOfAnOpenNoticePutTheItemBack)
{
    Scene scene;
    auto* const rebinder = scene.add(new Rebinder);
    Body* const body = scene.addBody(0);
    Body* const other = scene.addBody(10);
    auto* const joint = new Joint(body, other);
    rebinder->joint = joint;
    bool removed = false;
    bool struck = false;
    script = [&](std::string const& hook, Item* subject) {
        if (subject == joint && hook == "Module::onItemInserted" && !std::exchange(struck, true))
            removed = scene.engine.remove(joint);
    };
    scene.engine.insert(joint);
    script = nullptr;

    ASSERT_TRUE(struck);
    ASSERT_TRUE(removed);
    EXPECT_EQ(scene.engine.getItems()->find(joint), notFound);
    EXPECT_TRUE(body->getPersistentInteractions()->isEmpty());
    EXPECT_TRUE(other->getPersistentInteractions()->isEmpty());
    delete joint;
    scene.step();
}

} // namespace
} // namespace scene
