/*
 * Checks the simulation engine from outside: a test places bodies on the x axis, lets the engine
 * step or commit them, and compares what happened with an expected list, set or count. The
 * evidence comes from three places: the hook calls that record and recordStep collect, the pairs
 * that findPair still finds, and the instance counters of Pair and Note. Tests interfere in the
 * middle of a step through script, a callback that receives the name of the hook and its subject.
 * Most state lives in a Scene, but script and the counters are shared beyond it, so absolute
 * counts rely on earlier objects being gone. Two randomized tests compare the engine with a simple
 * model that is updated alongside it.
 */
#include "core/scene.h"
#include "support/random.h"

#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>

namespace scene {
namespace {

// Inheriting from Scene lets test bodies use engine, addBody and step unqualified. GoogleTest
// constructs a new fixture for each test, so no engine carries over. Tests that go through the
// interaction modes or need a scene per table row use TEST and build a local Scene.
class EngineTest : public testing::Test, public Scene {};

// Divides at run time, under the floating-point mode in force at the call, and returns the bit
// pattern, so that a difference in the last place or a flushed denormal shows up in an integer
// comparison.
std::uint32_t bitsOfQuotient(float dividend, float divisor)
{
    // Volatile operands stop the compiler from folding the division, which would use the rounding
    // of the compiler and not that of the running step.
    float volatile const top = dividend;
    float volatile const bottom = divisor;
    // The volatile store also forces the quotient into a real float, without excess precision.
    float volatile const quotient = top / bottom;
    float const result = quotient;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &result, sizeof bits);
    return bits;
}

/// An event that counts its instances.
struct Note : Event {
    explicit Note(Item const* source = nullptr, bool pooled = false) : Event(pooled), source(source) { ++instances; }
    ~Note() override { --instances; }
    // Lets the engine find the queued events that refer to an item. A Note without a source
    // matches only a null item.
    bool dependsOn(Item const* item) const override { return item == source; }

    static inline int instances = 0;
    Item const* source;
};

TEST_F(EngineTest, ModulesAreFoundByCapabilityAndMakeOnlyTheirOwnClasses)
{
    EXPECT_EQ(engine.findModule(Module::classID()), module);
    EXPECT_EQ(engine.findModule(2019), nullptr);
    // The created instance belongs to the caller, so the unique_ptr deletes it after the
    // comparison.
    EXPECT_STREQ(std::unique_ptr<Item>(engine.createInstanceOf(Pair::classID()))->getClassName(), "Pair");
    // An id that the module does not make, even that of the existing class Entity, has to give
    // null and not some base object.
    for (unsigned int id : {Entity::classID(), 2002u, ~0u})
        EXPECT_EQ(engine.createInstanceOf(id), nullptr) << id;
}

TEST_F(EngineTest, ContainersRemoveEveryEntryOfAnItemAndFillTheHoleFromTheEnd)
{
    ItemContainer plain;
    Engine bare(nullptr);
    // Engine is an ItemContainer too, and both must keep the same order of entries, so they go
    // through the same checks.
    for (ItemContainer* container : {&plain, static_cast<ItemContainer*>(&bare)}) {
        Item a, b, c, d;
        auto const contents = [&] { return std::vector(container->getItems()->begin(), container->getItems()->end()); };
        for (Item* item : {&a, &b, &c, &b, &d})
            container->insert(item);

        // From a, b, c, b, d both entries of b go. Filling a hole with the last entry gives a, d,
        // c, whereas closing the gap would give a, c, d. Removing a then moves c to the front.
        EXPECT_TRUE(container->remove(&b));
        EXPECT_EQ(contents(), (std::vector{&a, &d, &c}));
        EXPECT_TRUE(container->remove(&a));
        EXPECT_EQ(contents(), (std::vector{&c, &d}));
        // The item is a local that has already been removed. Destroying something that is not
        // contained must report false and leave it alone, since deleting a local would be
        // undefined.
        EXPECT_FALSE(container->destroy(&a));
        EXPECT_FALSE(container->remove(nullptr));
        // c and d are still contained and are locals, so they must leave by removal. Only then may
        // destroyAll run, on the one item that was made with new.
        container->removeAll();
        container->insert(new Entity);
        container->destroyAll();
        EXPECT_TRUE(contents().empty());
    }
}

TEST_F(EngineTest, StepRunsItsPhasesInOrder)
{
    Body* const body = addBody(0, false);
    // The neighbour overlaps the body, which gives the step a pair to insert, activate, run and
    // deactivate.
    addBody(1, false)->isFixed = true;
    add(new Chore(body))->requestNotification();
    body->requestNotification();
    // The later request wins: the expected list has one activation before the update and no
    // deactivation until the tired body falls asleep after the simulation.
    body->requestDeactivation();
    body->requestActivation();
    body->isTired = true;
    body->setEntityEventHandler(&reporter);

    // The comparison covers the full sequence, so an extra, missing or swapped call fails. The two
    // events at the end stand for waking and falling asleep in the same step, both delivered after
    // the simulation.
    EXPECT_EQ(recordStep(), (Calls{"Entity::onNotify",
                                   "Action::onNotify",
                                   "Pair::onInsert",
                                   "Module::onInteractionCreated",
                                   "Entity::onActivate",
                                   "Module::onEntityActivated",
                                   "Pair::onActivate",
                                   "Module::onInteractionActivated",
                                   "Action::onUpdate",
                                   "Module::beforeInteract",
                                   "Pair::onInteract",
                                   "Module::afterInteract",
                                   "Entity::onUpdate",
                                   "Module::afterUpdate",
                                   "Module::afterSimulate",
                                   "Entity::onDeactivate",
                                   "Module::onEntityDeactivated",
                                   "Pair::onDeactivate",
                                   "Module::onInteractionDeactivated",
                                   "EntityActivationEvent",
                                   "EntityActivationEvent",
                                   "Module::endSimulationStep"}));
}

TEST_F(EngineTest, HooksRoundTowardZeroAndFlushDenormalsAndTheHostDoesNot)
{
    // The start values differ from the expected 0x3EAAAAAA and 0, so the test also fails if no
    // hook runs.
    std::uint32_t third = 0;
    std::uint32_t tiny = 1;
    int hostFlagsInHook = -1;
    script = [&](std::string const&, Item*) {
        // Only the first hook call takes the sample, because later ones would see flags raised by
        // the divisions below.
        if (hostFlagsInHook < 0)
            hostFlagsInHook = std::fetestexcept(FE_INVALID);
        third = bitsOfQuotient(1, 3);
        tiny = bitsOfQuotient(FLT_MIN, 4);
        // Leaves a division by zero pending, which the host must find after the step.
        bitsOfQuotient(1, 0);
    };
    // The host enters the step with exactly one flag raised. It must be hidden from the hooks and
    // must not come back afterwards.
    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(FE_INVALID);
    step();

    EXPECT_EQ(hostFlagsInHook, 0) << "the step starts with no exception pending";
    EXPECT_TRUE(std::fetestexcept(FE_DIVBYZERO)) << "the flags that the step raised stay for the host to read";
    EXPECT_FALSE(std::fetestexcept(FE_INVALID));
    // The 24-bit significand of 1/3 is 0xAAAAAA followed by a remainder above one half, so cutting
    // it off gives ...AA and rounding to nearest gives ...AB.
    EXPECT_EQ(third, 0x3EAAAAAAu);
    // FLT_MIN / 4 is 2^-128, below the normal range but still representable as a denormal. It is
    // zero only where denormals are flushed, and the host must still get a value other than zero.
    EXPECT_EQ(tiny, 0u);
    EXPECT_EQ(bitsOfQuotient(1, 3), 0x3EAAAAABu);
    EXPECT_NE(bitsOfQuotient(FLT_MIN, 4), 0u);
}

TEST_F(EngineTest, SteadyStepAllocatesNothing)
{
    engine.setEntityEventHandler(&reporter);
    Body* const waker = addBody(0);
    // Both bodies agree to sleep, so each round wakes them and puts them back to sleep, passing
    // through activation, pair and event handling again.
    waker->isTired = addBody(1)->isTired = true;
    auto const wakeAndSleep = [&] {
        for (int round = 0; round < 3; ++round) {
            waker->requestActivation();
            step();
        }
    };
    // The first three rounds may allocate while buffers and pools grow to their working size. Only
    // the three rounds after the count is taken must do without.
    wakeAndSleep();
    unsigned int const before = memory.getAllocationCount();
    wakeAndSleep();
    EXPECT_EQ(memory.getAllocationCount(), before);
}

TEST_F(EngineTest, RequestFromInsideOnNotifyIsDropped)
{
    Body* const body = addBody(0);
    body->requestNotification();
    int calls = 0;
    script = [&](std::string const& hook, Item*) {
        // The limit of five ends the test even if the request were served within the same
        // notification phase, which would otherwise loop forever.
        if (hook == "Entity::onNotify" && ++calls < 5)
            body->requestNotification();
    };
    // Two steps are needed: the first would show a request served at once, the second one that was
    // merely postponed.
    step();
    step();
    EXPECT_EQ(calls, 1);
}

TEST_F(EngineTest, BoundsAreRefittedOnlyWhenTheTightBoxLeavesThemOrShrinks)
{
    struct Case {
        char const* name;
        bool active;
        float x, halfSize;
        bool refits;
    };
    engine.setBoundsEnlargementFactor(1.1f);
    // With half size 1 the bounds reach 1.1. A move of 0.05 puts the tight face at 1.05, inside,
    // and one of 0.2 puts it at 1.2, outside. 1.1f - 1.0f is exact in float, so that face lands on
    // 1.1f itself, which still counts as inside. A sleeping body gets no such slack and is
    // refitted after the small move too.
    for (Case const& row : {Case{"small move", true, 0.05f, 1, false}, Case{"large move", true, 0.2f, 1, true},
                            Case{"moves onto the face of its bounds", true, 1.1f - 1.0f, 1, false},
                            Case{"shrinks a little", true, 0, 0.95f, false}, Case{"shrinks a lot", true, 0, 0.5f, true},
                            Case{"asleep", false, 0.05f, 1, true}}) {
        SCOPED_TRACE(row.name);
        Body* const body = addBody(0, row.active);
        // Fits the bounds at x = 0 and half size 1, the state that the change below is measured
        // against.
        step();
        body->getBox()->halfSize = row.halfSize;
        body->moveTo(row.x);
        engine.commit(body);

        // A refit centres the bounds on the new x, so the origin tells the cases apart, except
        // where only the size changes. There the y extent decides: 0.55 after shrinking to 0.5,
        // but still 1.1 after shrinking to 0.95.
        EXPECT_EQ(body->getBox()->getBounds().getOrigin().getX(), row.refits ? row.x : 0);
        EXPECT_NEAR(body->getBox()->getBounds().getExtent().getY(), 1.1f * (row.refits ? row.halfSize : 1), 1e-6f);
        // Empties the engine again, so that the body of one row never meets that of the next.
        engine.destroy(body);
    }
}

TEST(Sleep, FallingAsleepLeavesTheBoundsAndTheirPairsAsTheyWere)
{
    for (Engine::InteractionMode mode : allModes) {
        SCOPED_TRACE(mode);
        Scene scene(mode);
        scene.engine.setBoundsEnlargementFactor(1.1f);
        // The bounds of the two reach 1.1 from their centres, so they overlap by 0.02 on x.
        Body* const sleeper = scene.addBody(0);
        Body* const neighbour = scene.addBody(-2.18f);
        scene.step();
        ASSERT_NE(scene.findPair(sleeper, neighbour), nullptr);

        // Refitted at its new place, the sleeper's bounds would end at -1.05 and miss the neighbour's.
        sleeper->moveTo(0.05f);
        // Committed while awake, the move of 0.05 stays within the slack of 0.1 and leaves the
        // bounds alone. The commit after falling asleep must not catch up on it, although a body
        // that moves while asleep is refitted.
        scene.engine.commit(sleeper);
        sleeper->setActive(false);
        scene.engine.commit(sleeper);

        EXPECT_EQ(sleeper->getBox()->getBounds().getOrigin().getX(), 0.0f);
        EXPECT_NE(scene.findPair(sleeper, neighbour), nullptr);
    }
}

TEST_F(EngineTest, PointThatNeverMovesStillGetsItsPairs)
{
    engine.setBoundsEnlargementFactor(1.1f);
    Body* const box = addBody(0);
    Body* const point = addBody(0);
    // Enlarging by a factor does nothing for a size of zero: 1.1 times 0 is 0. The bounds are a
    // single point with no slack, and the pair has to come without any move or change of size.
    point->getBox()->halfSize = 0;
    step();
    EXPECT_NE(findPair(box, point), nullptr);
}

TEST_F(EngineTest, ResetAndSynchronizeMakeThePairsAfresh)
{
    Body* const body = addBody(0);
    Body* const other = addBody(1);
    step();

    engine.resetInteractions(body);
    // Synchronizing two bodies refreshes what exists between them. After the reset there is
    // nothing, so no pair may appear before the next step.
    engine.synchronize(body, other);
    EXPECT_EQ(findPair(body, other), nullptr);
    step();
    EXPECT_NE(findPair(body, other), nullptr);
    // With a single body, its pair is taken down and rebuilt within the call, without a step.
    EXPECT_EQ(record([&] { engine.synchronize(body); }, "Pair::"),
              (Calls{"Pair::onDeactivate", "Pair::onRemove", "Pair::onInsert", "Pair::onActivate"}));

    // The reset leaves work for the next step. Destroying the body in between must cancel it, or
    // the step would deal with a deleted body.
    engine.resetInteractions(body);
    engine.destroy(body);
    EXPECT_EQ(recordStep("Pair::"), Calls{});
}

TEST_F(EngineTest, ElementsJoinAndLeaveAnInsertedEntity)
{
    Body* const body = addBody(0, true, 0);
    Body* const other = addBody(1);
    // The box is a local, so it has to leave the body before the test ends.
    Box box;
    EXPECT_EQ(record([&] { body->insertElement(&box); }), (Calls{"Element::onInsert", "Entity::onElementInserted"}));
    step();
    EXPECT_NE(findPair(body, other), nullptr);

    // The filter matches any part of a hook name, so "Remove" also lets onElementRemoved through.
    // The pair must go first, while the element it refers to is still attached.
    EXPECT_EQ(record([&] { body->removeElement(&box); }, "Remove"),
              (Calls{"Pair::onRemove", "Element::onRemove", "Entity::onElementRemoved"}));
    // Joining and leaving count one each. The other body gained and lost a pair but no element, so
    // its version stays 0.
    EXPECT_EQ(body->getVersion(), 2u);
    EXPECT_EQ(box.getBoundedEntity(), nullptr);
    EXPECT_EQ(other->getVersion(), 0u);
}

TEST_F(EngineTest, CopiesAreUnattached)
{
    Body* const body = addBody(0);
    body->setType(4);
    body->getBox()->setInteractionLayer(3);
    add(new Joint(body, addBody(1)));
    step();

    // A copy takes over settings such as type and layer, but not the engine, the box, the joint or
    // the pairs.
    Body copy(*body);
    Box boxCopy(*body->getBox());
    EXPECT_EQ(copy.getType(), 4u);
    EXPECT_EQ(boxCopy.getInteractionLayer(), 3u);
    EXPECT_FALSE(copy.getEngine() || copy.getBox() || !copy.getPersistentInteractions()->isEmpty());
    EXPECT_FALSE(boxCopy.getBoundedEntity() || !boxCopy.getVolatileInteractions()->isEmpty());

    // Gives the copy a different activity from the original, so the assignment would show if it
    // carried that over. It must not, as the engine would learn nothing of the change.
    copy.setActive(false);
    *body = copy;
    *body->getBox() = boxCopy;
    EXPECT_TRUE(body->getEngine() == &engine && body->isActive());
    EXPECT_EQ(body->getBox()->getVolatileInteractions()->getCardinality(), 1u);
}

TEST_F(EngineTest, PairsAreReusedAndTheirPoolShrinksByOneInEveryStep)
{
    // Pairs that exist before the first step form the baseline. They must outlive the pool, which
    // is why the last counts below return to exactly this number.
    int const prototypes = Pair::instances;
    Body* const sphere = addBody(0);
    sphere->getBox()->type = SPHERE_ELEMENT;
    Body* const boxes = addBody(1, true, 3);
    addBody(0)->getBox()->type = WHEEL_ELEMENT;
    step();
    // The sphere meets the three boxes of one body, which makes 3. Boxes of the same body do not
    // pair with each other, and the wheel adds no instance of Pair.
    EXPECT_EQ(Pair::instances, prototypes + 3);
    engine.synchronize(sphere);
    // The three pairs were given back and taken out again, so the count neither grows nor falls.
    EXPECT_EQ(Pair::instances, prototypes + 3);

    boxes->moveTo(10);
    // Moving away retires three pairs, and the step that retires them already deletes one, leaving
    // 2, then 1, then 0. The fourth round shows that the shrinking stops there.
    for (int spares : {2, 1, 0, 0}) {
        step();
        EXPECT_EQ(Pair::instances, prototypes + spares);
    }
}

TEST_F(EngineTest, LivePairOutlastsItsPrototype)
{
    Body* const body = addBody(0);
    addBody(1);
    step();
    engine.unregisterVolatileInteraction(BOX_ELEMENT, BOX_ELEMENT);
    // Overlaps both existing bodies, yet only the old pair is heard from, since no prototype is
    // left for new ones.
    addBody(0.5f);
    EXPECT_EQ(recordStep("Pair::"), Calls{"Pair::onInteract"});

    // Counted after the prototype has been unregistered, so the difference concerns the live pair
    // alone. Without a prototype to return to, the pair is deleted at once instead of being
    // pooled.
    int const before = Pair::instances;
    body->moveTo(10);
    engine.commit(body);
    EXPECT_EQ(Pair::instances, before - 1);
}

TEST_F(EngineTest, ReplacedPrototypeTakesBackOnlyInstancesOfItsOwnClass)
{
    struct Successor : ElementInteraction {
        TVK_ITEM(Successor, ElementInteraction, 50003)
    };
    Body* const body = addBody(0);
    addBody(1);
    step();
    engine.registerVolatileInteraction(BOX_ELEMENT, BOX_ELEMENT, new Successor);

    int const before = Pair::instances;
    body->moveTo(10);
    engine.commit(body);
    // No step runs here, so the drop by one cannot come from the gradual shrinking of the pool.
    EXPECT_EQ(Pair::instances, before - 1) << "the retired instance of the old class is deleted";

    body->moveTo(0.5f);
    engine.commit(body);
    ASSERT_EQ(body->getBox()->getVolatileInteractions()->getCardinality(), 1u);
    // The new pair must come from the successor. Had the old instance been pooled with it, the
    // class could be wrong here.
    EXPECT_EQ(body->getBox()->getVolatileInteractions()->getElement(0)->getClassID(), Successor::classID());
}

TEST_F(EngineTest, DestroyAllGoesFromDependantsToModulesAndSparesManagedItems)
{
    Body* const kept1 = addBody(0);
    Body* const kept2 = addBody(1);
    kept1->setManaged(true);
    kept2->setManaged(true);
    Item* const plain = add(new Item);
    Body* const body = addBody(5);
    Item* const joint = add(new Joint(body, kept1));
    Item* const chore = add(new Chore(body));
    Item* const block = add(new InteractionBlock(body, kept1));
    step();

    // Collects pointers to items that are about to be deleted. They are compared as addresses only
    // and must not be dereferenced afterwards.
    std::vector<Item*> order;
    script = [&](std::string const& hook, Item* subject) {
        if (hook == "Module::onItemRemoved")
            order.push_back(subject);
    };
    engine.destroyAll();

    EXPECT_EQ(order, (std::vector<Item*>{block, chore, joint, body, plain}));
    EXPECT_EQ(engine.getItems()->getCardinality(), 2u);
    // The two spared bodies overlap and had a pair, but pairs and prototypes belong to the module
    // and go with it, hence 0 and not merely the baseline.
    EXPECT_EQ(Pair::instances, 0) << "a pair has outlived its module";
    // Lifts the protection, so that the bodies can be destroyed along with the engine.
    kept1->setManaged(false);
    kept2->setManaged(false);
}

// Events

TEST_F(EngineTest, EventsArriveFirstThenFromTheLastBackwards)
{
    Note pooled(nullptr, true);
    // The last note is held back and queued only during delivery. The second is the local, pooled
    // one.
    std::vector<Item*> const notes = {new Note, &pooled, new Note, new Note, new Note};
    for (int index = 0; index < 4; ++index)
        engine.queueEvent(static_cast<Note*>(notes[index]), &reporter);
    std::vector<Item*> delivered;
    script = [&](std::string const& hook, Item* event) {
        // Note declares no class name of its own, so it is reported under that of Event.
        if (hook != "Event")
            return;
        delivered.push_back(event);
        if (event == &pooled)
            engine.queueEvent(static_cast<Note*>(notes[4]), &reporter);
    };
    step();

    // This is the order of taking the front and moving the last entry into the hole: 0, 1, 2, 3
    // becomes 3, 1, 2, then 2, 1, then 1. The note queued from the handler joins the same
    // delivery.
    EXPECT_EQ(delivered, (std::vector{notes[0], notes[3], notes[2], notes[1], notes[4]}));
    // The four heap notes were deleted after delivery. The pooled one stays, because its owner is
    // this function.
    EXPECT_EQ(Note::instances, 1);
}

TEST_F(EngineTest, UndeliveredEventsGoWithTheEngine)
{
    Engine doomed(nullptr);
    doomed.queueEvent(new Note, &reporter);
    doomed.queueEvent(doomed.getActivationEvent(nullptr, EntityActivationEvent::ACTIVATED), &reporter);
    Note pooled(nullptr, true);
    doomed.queueEvent(&pooled, &reporter);
}

TEST_F(EngineTest, RemovedEntityKeepsItsFlagAndDependantsButLosesItsEvents)
{
    engine.setEntityEventHandler(&reporter);
    Body* const body = addBody(0);
    Joint* const joint = add(new Joint(body, addBody(5)));
    add(new Chore(body));
    engine.queueEvent(new Note(body), &reporter);

    EXPECT_EQ(record([&] { engine.remove(body); }),
              (Calls{"Entity::onDeactivate", "Module::onEntityDeactivated", "Entity::onRemove", "Element::onRemove",
                     "Module::onItemRemoved"}));
    // The engine announces a deactivation on removal but leaves the flag set, so that a later
    // insertion can bring the body back awake.
    EXPECT_TRUE(body->isActive());
    EXPECT_TRUE(engine.getActiveInteractions()->contains(joint));
    // The note named the removed body as its source, which dependsOn confirms, so it was dropped
    // from the queue and deleted.
    EXPECT_EQ(Note::instances, 0);
    // The one event left belongs to the other body; those of the removed body are gone.
    EXPECT_EQ(recordStep("Event"), Calls{"EntityActivationEvent"});

    body->setEntityEventHandler(&reporter);
    engine.insert(body);
    // Two copies of the name, as the activation goes both to the handler of the engine and to that
    // of the body.
    EXPECT_EQ(recordStep("Event"), Calls(2, "EntityActivationEvent"));
    // The chore was never added again. It stayed attached to the body while that was outside.
    EXPECT_EQ(recordStep("Action"), Calls{"Action::onUpdate"});
}

TEST_F(EngineTest, ActivationAfterTheDeliveryKeepsItsEventUntilTheNextOne)
{
    engine.setEntityEventHandler(&reporter);
    Body* const late = addBody(0, false);
    Body* const between = addBody(5, false);
    std::multiset<Entity*> sources;
    script = [&](std::string const& hook, Item* subject) {
        // This hook comes after the events of the step have been delivered, so the activation has
        // to wait in the queue for the next step.
        if (hook == "Module::endSimulationStep")
            late->setActive(true);
        if (hook == "EntityActivationEvent")
            sources.insert(static_cast<EntityActivationEvent*>(subject)->getSource());
    };
    step();
    between->setActive(true);
    step();
    // A multiset, so that an event delivered twice or credited to the wrong body fails as well as
    // a lost one.
    EXPECT_EQ(sources, (std::multiset<Entity*>{late, between}));
}

TEST_F(EngineTest, EventsOfARetiredPairStillArriveAndFindItEmpty)
{
    engine.setInteractionEventHandler(&reporter);
    Body* const body = addBody(0);
    // Committing one body after the other creates the pair without a step, and the four events
    // stay in the queue for inspection.
    engine.commit(addBody(1));
    engine.commit(body);
    engine.destroy(body);

    Calls queued;
    for (EventQueueItem const& entry : *engine.getEventQueue()) {
        queued.push_back(entry.getEvent()->getClassName());
        // Only an interaction handler is set, so the queue holds nothing but interaction events
        // and the cast holds. The retired pair must remain a readable object as long as events
        // point to it.
        Interaction const* const source = static_cast<InteractionEvent*>(entry.getEvent())->getSource();
        EXPECT_FALSE(source->getEntity1() || source->getEntity2() || source->isActive() || source->getEngine());
    }
    EXPECT_EQ(queued, (Calls{"InteractionActivatedEvent", "InteractionCreatedEvent", "InteractionDeactivatedEvent",
                             "InteractionDestroyedEvent"}));
    EXPECT_EQ(recordStep("Event").size(), 4u);
}

// Layers and blocks

TEST_F(EngineTest, FilterAgreesWithAPlainSearch)
{
    test::Random random(1);
    std::vector<Body*> bodies;
    std::vector<Element*> elements;
    // Gives 30 bodies with two boxes each, thus 60 elements, and types from 0 to 11.
    for (int index = 0; index < 30; ++index) {
        bodies.push_back(addBody(0, true, 2));
        bodies.back()->setType(random.below(12));
        for (Element* element : *bodies.back()->getElements())
            elements.push_back(element);
    }
    auto const anyElement = [&] { return elements[random.below(60)]; };
    auto const anyBody = [&]() -> BoundedEntity* { return bodies[random.below(30)]; };
    auto const anyType = [&] { return random.below(12); };
    constexpr unsigned int usedLayers[] = {0, 1, 15, 31};
    // The two picks may coincide, so a mask has one or two bits set.
    auto const anyLayers = [&] { return 1u << usedLayers[random.below(4)] | 1u << usedLayers[random.below(4)]; };

    using Side = std::uintptr_t; // an address or a type
    // Models a block as the set of its two sides, which makes their order irrelevant. Keyed by
    // block, equal blocks can coexist, and destroying one must leave the other in force.
    std::map<InteractionBlock*, std::set<Side>> blocks;
    auto const addBlock = [&](auto first, auto second) {
        blocks[add(new InteractionBlock(first, second))] = {Side(first), Side(second)};
    };
    // The model starts with each layer linked to itself alone, as the engine is expected to.
    std::set<std::pair<unsigned int, unsigned int>> linkedLayers = {{0, 0}, {1, 1}, {15, 15}, {31, 31}};

    for (int round = 0; round < 40; ++round) {
        for (int count = 0; count < 5; ++count) {
            addBlock(anyElement(), anyElement());
            addBlock(anyElement(), anyBody());
            addBlock(anyBody(), anyBody());
        }
        addBlock(anyElement(), anyType());
        addBlock(anyBody(), anyType());
        addBlock(anyType(), anyType());
        // A round adds 18 blocks and destroys 10, so there is something to pick from and the
        // number grows by 8 a round.
        for (int count = 0; count < 10; ++count) {
            auto const doomed = std::next(blocks.begin(), random.below(static_cast<unsigned int>(blocks.size())));
            engine.destroy(doomed->first);
            blocks.erase(doomed);
        }

        // In every tenth round an element loses all its layers, which must keep it from
        // interacting with anything.
        anyElement()->setInteractionLayer(round % 10 == 0 ? 0 : anyLayers());
        anyElement()->addInteractionLayer(anyLayers());
        unsigned int const layers1 = anyLayers();
        unsigned int const layers2 = anyLayers();
        bool const enable = random.chance(0.6f);
        (engine.*(enable ? &Engine::enableInteractionLayer : &Engine::disableInteractionLayer))(layers1, layers2);
        for (unsigned int i : usedLayers) {
            for (unsigned int j : usedLayers) {
                // Links work both ways. With bit 0 in one mask and bit 15 in the other, both (0,
                // 15) and (15, 0) change, which keeps the model symmetric and lets the probe below
                // test one direction only.
                if (!((layers1 >> i & layers2 >> j & 1) || (layers1 >> j & layers2 >> i & 1)))
                    continue;
                if (enable)
                    linkedLayers.insert({i, j});
                else
                    linkedLayers.erase({i, j});
            }
        }

        std::set<std::set<Side>> blocked;
        for (auto const& block : blocks)
            blocked.insert(block.second);
        auto const anyBlocked = [&](std::vector<Side> const& sides1, std::vector<Side> const& sides2) {
            for (Side side1 : sides1) {
                for (Side side2 : sides2) {
                    // Type 0 never blocks, so a block that happened to draw it has no effect on
                    // that side.
                    if (side1 != 0 && side2 != 0 && blocked.count({side1, side2}))
                        return true;
                }
            }
            return false;
        };
        for (int probe = 0; probe < 300; ++probe) {
            Element* const a = anyElement();
            Element* const b = anyElement();
            BoundedEntity* const ownerA = a->getBoundedEntity();
            BoundedEntity* const ownerB = b->getBoundedEntity();
            bool shareLayer = false;
            for (auto [i, j] : linkedLayers)
                shareLayer |= (a->getInteractionLayer() >> i & b->getInteractionLayer() >> j & 1) != 0;

            // Elements answer to layers, to their owners being different, and to blocks that name
            // the element, its body or its type, in any combination of the two sides.
            ASSERT_EQ(a->canInteractWith(b), shareLayer && ownerA != ownerB &&
                                                 !anyBlocked({Side(a), Side(ownerA), ownerA->getType()},
                                                             {Side(b), Side(ownerB), ownerB->getType()}));
            // Between bodies only blocks on the bodies or their types count. Layers and blocks on
            // single elements have no say, and a body may even be asked about itself.
            ASSERT_EQ(ownerA->canInteractWith(ownerB),
                      !anyBlocked({Side(ownerA), ownerA->getType()}, {Side(ownerB), ownerB->getType()}));
        }
    }
}

TEST_F(EngineTest, BlocksActOnOverlappingPairsAtOnceUnlessTheyNameAType)
{
    Body* const a = addBody(0);
    Body* const b = addBody(1);
    a->setType(1);
    b->setType(2);
    step();
    // The blocks are values in this array, so they are taken out with remove and never destroyed
    // by the engine.
    std::pair<InteractionBlock, bool> cases[] = {
        {{a->getBox(), b->getBox()}, true}, {{a->getBox(), b}, true}, {{b, a}, true},
        {{a->getBox(), 2u}, false},         {{a, 2u}, false},         {{2u, 1u}, false}};
    for (auto& [block, actsAtOnce] : cases) {
        SCOPED_TRACE(block.getType());
        engine.insert(&block);
        // A block on elements or bodies retires the existing pair during insertion. One that names
        // a type leaves it in place, as no step runs here.
        EXPECT_EQ(findPair(a, b) == nullptr, actsAtOnce);
        engine.remove(&block);
        EXPECT_NE(findPair(a, b), nullptr);
    }
}

TEST(Blocks, LiftingOneMakesOnlyPairsThatTheBroadPhaseWillRetire)
{
    struct Case {
        char const* name;
        float distance;
        std::function<void(Scene&, Body*)> prepare;
        bool pairs;
    };
    // Boxes have half size 1, so centres 2 apart only touch, which makes no pair. In the row that
    // moves away without a commit, the bounds are still those of the last step and the pair is
    // made. Before the first step or outside the engine there must be none.
    Case const cases[] = {
        {"overlapping", 1, [](Scene& scene, Body*) { scene.step(); }, true},
        {"only touching", 2, [](Scene& scene, Body*) { scene.step(); }, false},
        {"before the first step", 50, [](Scene&, Body*) {}, false},
        {"moved away since", 1, [](Scene& scene, Body* body) { scene.step(), body->moveTo(50); }, true},
        {"removed", 1, [](Scene& scene, Body* body) { scene.step(), scene.engine.remove(body); }, false}};
    for (Case const& row : cases) {
        SCOPED_TRACE(row.name);
        Scene scene;
        Body* const a = scene.addBody(0);
        Body* const b = scene.addBody(row.distance);
        InteractionBlock* const block = scene.add(new InteractionBlock(a, b));
        row.prepare(scene, a);
        scene.engine.destroy(block);
        EXPECT_EQ(scene.findPair(a, b) != nullptr, row.pairs);

        if (!a->isInsertedIntoEngine())
            scene.engine.insert(a);
        // Takes the body far from the other, so a pair made by lifting the block must now go. One
        // that the broad phase did not know of would remain.
        a->moveTo(-50);
        scene.step();
        EXPECT_EQ(scene.findPair(a, b), nullptr);
    }
}

// Sleeping

TEST(Sleep, ExactlyTheGroupsWithoutARefuserFallAsleep)
{
    constexpr unsigned int count = 120;
    for (Engine::InteractionMode mode : allModes) {
        SCOPED_TRACE(mode);
        Scene scene(mode);
        test::Random random(2 + mode);
        std::vector<Body*> bodies;
        for (unsigned int index = 0; index < count; ++index)
            bodies.push_back(scene.addBody(random.uniform(0, 200)));
        scene.step();

        // Fixed bodies stay asleep, and so connect nothing.
        for (Body* body : bodies) {
            body->isFixed = random.chance(0.1f);
            body->setActive(!body->isFixed);
        }
        // Each body starts with its own label, and bodies that must sleep or stay awake together
        // end up sharing one.
        std::vector<unsigned int> group(count);
        std::iota(group.begin(), group.end(), 0);
        auto const link = [&](unsigned int i, unsigned int j) {
            bool const touches = random.chance(0.6f);
            // Unary plus passes copies of the labels, because std::replace takes references and
            // overwrites the elements behind them. With labels 5, 5, 7, i = 0 and j = 2, the first
            // write would turn the searched 5 into 7 and leave the second body behind.
            if (touches && !bodies[i]->isFixed && !bodies[j]->isFixed)
                std::replace(group.begin(), group.end(), +group[i], +group[j]);
            return touches;
        };
        for (unsigned int i = 0; i < count; ++i) {
            for (unsigned int j = 0; j < i; ++j) {
                if (Pair* const pair = scene.findPair(bodies[i], bodies[j]))
                    pair->touches = link(i, j);
                else if (random.chance(0.003f))
                    scene.add(new Joint(bodies[i], bodies[j]))->touches = link(i, j);
            }
        }
        // Filled only after the linking, since labels change until then. One restless body or
        // unfinished chore marks the whole group.
        std::set<unsigned int> refusing;
        for (unsigned int index = 0; index < count; ++index) {
            bodies[index]->isTired = random.chance(0.9f);
            Chore* const chore = scene.add(new Chore(bodies[index]));
            chore->isDone = random.chance(0.95f);
            if (!bodies[index]->isFixed && !(bodies[index]->isTired && chore->isDone))
                refusing.insert(group[index]);
        }

        // Every active body is asked once a step, also in a group that another member has already turned down.
        for (int step = 0; step < 2; ++step) {
            // Taken before the step, which changes who is active.
            std::vector<int> expectedAsks;
            for (Body* body : bodies)
                expectedAsks.push_back(body->timesAskedToSleep + (body->isActive() ? 1 : 0));
            scene.step();
            for (unsigned int index = 0; index < count; ++index) {
                // A fixed body keeps a label of its own that is never marked as refusing, so it is
                // expected to be asleep.
                EXPECT_EQ(bodies[index]->isActive(), refusing.count(group[index]) == 1) << index;
                EXPECT_EQ(bodies[index]->timesAskedToSleep, expectedAsks[index]) << index;
            }
        }
    }
}

/// Agrees to sleep only once its partner, if it has one, sleeps.
struct Follower : Body {
    bool canDeactivate() const override { return (!partner || !partner->isActive()) && Body::canDeactivate(); }

    Body const* partner = nullptr;
};

TEST(Sleep, EntityIsAskedAfterTheGroupsFoundBeforeItHaveFallenAsleep)
{
    // Groups are found from the end of the set of active entities, so the body with the greater address leads.
    Scene scene;
    Follower* bodies[] = {new Follower, new Follower};
    // Comparing unrelated pointers with the plain operator has no specified result, whereas
    // std::greater<> guarantees a total order.
    std::sort(std::begin(bodies), std::end(bodies), std::greater<>());
    Follower* const leader = bodies[0];
    Follower* const follower = bodies[1];
    follower->partner = leader;
    for (Follower* body : bodies) {
        // Ten apart, the two do not overlap and form separate groups, so only the partner check
        // ties them together.
        body->x = body == leader ? 0.0f : 10.0f;
        body->insertElement(new Box);
        body->isTired = true;
        scene.add(body);
    }

    scene.step();

    EXPECT_FALSE(leader->isActive());
    EXPECT_FALSE(follower->isActive()) << "asked before the leader's group was put to sleep";
}

TEST(Sleep, ChainWakesInOneStepWithEachLinkAnnouncedAndRunOnce)
{
    for (Engine::InteractionMode mode : allModes) {
        SCOPED_TRACE(mode);
        Scene scene(mode);
        std::vector<Body*> chain;
        // At a spacing of 1.5 a body overlaps its neighbours but not the one after, 3 away, which
        // gives 49 links.
        for (int index = 0; index < 50; ++index)
            chain.push_back(scene.addBody(1.5f * static_cast<float>(index), false));
        scene.step();

        std::map<std::string, std::multiset<Item*>> calls;
        // Set after the first step, so only the calls of the waking step are counted.
        script = [&](std::string const& hook, Item* subject) { calls[hook].insert(subject); };
        chain[0]->requestActivation();
        scene.step();

        EXPECT_EQ(scene.engine.getActiveEntities()->getCardinality(), 50u);
        std::multiset<Item*> links;
        for (int index = 1; index < 50; ++index)
            links.insert(scene.findPair(chain[index - 1], chain[index]));
        // Equal multisets mean that each link occurs exactly once per hook, including links that
        // some modes create only during the waking.
        for (char const* hook : {"Pair::onActivate", "Module::onInteractionActivated", "Pair::onInteract"})
            EXPECT_EQ(calls[hook], links) << hook;
    }
}

TEST(Sleep, PairRunsOnceInAStepThatLullsAndWakesItsEntity)
{
    // A hook in the first pass lulls the body of a pair that has run, and one in the second pass wakes it.
    Scene scene;
    Body* const wall = scene.addBody(-1.5f, false);
    wall->isFixed = true;
    Body* const body = scene.addBody(0);
    Body* const mover = scene.addBody(10);
    Body* const sleeper = scene.addBody(11.5f, false);
    Body* const neighbour = scene.addBody(13, false);
    scene.step();
    scene.findPair(wall, body)->touches = false;
    // The first step woke these two through the mover. Asleep again, they keep their own pair from
    // running until the sleeper is woken within the step.
    sleeper->setActive(false);
    neighbour->setActive(false);

    Pair* const watched = scene.findPair(wall, body);
    Pair* const waking = scene.findPair(mover, sleeper);
    Pair* const woken = scene.findPair(sleeper, neighbour);
    int runs = 0;
    script = [&](std::string const& hook, Item* subject) {
        if (hook != "Pair::onInteract")
            return;
        // The watched pair runs, is deactivated with its body, and is activated again later in the
        // step. It must not be run a second time.
        if (subject == watched)
            ++runs;
        else if (subject == waking)
            body->setActive(false);
        else if (subject == woken)
            body->setActive(true);
    };
    scene.step();
    EXPECT_EQ(runs, 1);
}

TEST(Sleep, ModeDecidesThePairsBetweenSleepers)
{
    for (Engine::InteractionMode mode : allModes) {
        SCOPED_TRACE(mode);
        Scene scene(mode);
        Body* const dozer1 = scene.addBody(0);
        Body* const dozer2 = scene.addBody(1);
        dozer1->isTired = dozer2->isTired = true;
        Body* const sleeper1 = scene.addBody(10, false);
        Body* const sleeper2 = scene.addBody(11, false);
        scene.step();

        // The dozers were awake when they met, so their pair exists until a mode drops it. The
        // sleepers never were, so only one mode gives them a pair at all.
        EXPECT_EQ(scene.findPair(dozer1, dozer2) != nullptr, mode != Engine::DESTROY_SLEEPING_PAIRS);
        EXPECT_EQ(scene.findPair(sleeper1, sleeper2) != nullptr, mode == Engine::CREATE_SLEEPING_PAIRS);
        EXPECT_EQ(scene.recordStep("Entity::"), Calls{});
        // Waking one of the two must supply the pair at once in any mode, before the next step.
        sleeper1->setActive(true);
        EXPECT_NE(scene.findPair(sleeper1, sleeper2), nullptr);

        scene.engine.setInteractionMode(static_cast<Engine::InteractionMode>(7));
        EXPECT_EQ(scene.engine.getInteractionMode(), 2);
    }
}

TEST_F(EngineTest, LosingAContactWakesThoseWhoAllowItInTheNextStep)
{
    Body* const support = addBody(0, false);
    Body* const resting = addBody(1.5f, false);
    Body* const fixed = addBody(-1.5f, false);
    Body* const apart = addBody(-1.6f, false);
    fixed->isFixed = true;
    step();
    // Overlaps the support without contact, so losing it is no reason to wake.
    findPair(support, apart)->touches = false;

    engine.destroy(support);
    // The destruction only leaves a request behind; the waking itself is work for the next step.
    EXPECT_FALSE(resting->isActive());
    step();
    EXPECT_TRUE(resting->isActive());
    EXPECT_FALSE(fixed->isActive() || apart->isActive());
}

TEST_F(EngineTest, JointFollowsWhatBefellItsBodyOutsideTheEngine)
{
    Body* const body = addBody(0, false);
    Body* const anchor = addBody(5, false);
    // A fixed, sleeping anchor leaves the activity of the joint to depend on the body alone.
    anchor->isFixed = true;
    Joint* const joint = add(new Joint(body, anchor));
    // Starting from a sleeping body, each value reverses the state. The change is made while the
    // engine cannot see it, so insertion has to bring the joint up to date.
    for (bool active : {true, false, true}) {
        engine.remove(body);
        body->setActive(active);
        engine.insert(body);
        EXPECT_EQ(engine.getActiveInteractions()->contains(joint), active);
    }

    // The body leaves awake and falls asleep outside. Destroying the joint must still take it off
    // the active list, whatever the flag says by then.
    engine.remove(body);
    body->setActive(false);
    engine.destroy(joint);
    EXPECT_TRUE(engine.getActiveInteractions()->isEmpty());
    // Once removed, the body belongs to the test. It may be deleted only now that the joint
    // referring to it is gone.
    delete body;
}

} // namespace
} // namespace scene
