/*
 * Tests that characters, with their bones, bodies, joints and interaction blocks, come and go in
 * the engine without leaving anything behind, even when a callback changes or deletes them
 * halfway. PartWatcher strikes once from inside a module's notice, Vandal strikes at random from
 * event handlers, and Bystander reads the items that are announced after such a strike. The tests
 * arm a watcher, make one change, and then compare the engine's item list with what the surviving
 * trees call for. Joints enter the engine at a step or synchronize, later than their bodies, so a
 * step often comes before joints are counted.
 */
#include "character/tvk_characterjointball.h"
#include "character/tvk_characterjointhinge.h"
#include "core/tvk_interactionblock.h"
#include "foundation/tvk_memorymanager.h"
#include "rigidbody/tvk_rbcontactevent.h"
#include "sensor/tvk_sensormodule.h"
#include "sensor/tvk_sensorshapes.h"
#include "support/characters.h"
#include "support/matchers.h"
#include "support/random_geometry.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace tvk;
using namespace test;

namespace {

// Counts items of the class and of classes derived from it, so asking for Interaction also finds
// joints. Every listed item is asked through a virtual call, which makes the count a test of its
// own: an item that was deleted but is still listed gets touched here.
unsigned int countItems(World& world, unsigned int classId)
{
    auto const& items = *world.engine.getItems();
    return static_cast<unsigned int>(
        std::count_if(items.begin(), items.end(), [&](Item const* item) { return item->hasCapability(classId); }));
}

RBElement* makeBall(World& world)
{
    return new RBSphereElement(world.make<RBSphereGeometry>(0.1f), world.material, Frame());
}

/// Passes every block through to the allocator that was there before, except one: once that one is freed, it goes
/// to the next request of its size, as many heaps would do, so that a new object takes the place of one deleted.
class ReusingAllocator : public Allocator {
public:
    ReusingAllocator() : heap(MemoryManager::getAllocator()) { MemoryManager::setAllocator(this); }
    ReusingAllocator(ReusingAllocator const&) = delete;
    ReusingAllocator& operator=(ReusingAllocator const&) = delete;
    // Puts the former allocator back first. A block still held back has no other owner and is
    // freed here; one that is in use belongs to whoever holds it and is left alone.
    ~ReusingAllocator() override
    {
        MemoryManager::setAllocator(heap);
        if (isHeld)
            heap->deallocate(kept);
    }

    /// The block, which this allocator gave out, is to be reused.
    void reuse(void const* block) { kept = const_cast<void*>(block); }

    // The held block goes out just when the size matches exactly. Its entry in sizes is still
    // there because deallocate() returns before erasing it. As kept stays set, the block is held
    // back again when its next user frees it.
    void* allocate(unsigned int size) override
    {
        if (isHeld && size == sizes[kept]) {
            isHeld = false;
            return kept;
        }
        void* const block = heap->allocate(size);
        sizes[block] = size;
        return block;
    }

    // A block from before this allocator was installed has no known size, so the heap below
    // resizes it. Others move to a new block, and the smaller of both sizes is copied: 16 bytes
    // whether 16 grows to 40 or 40 shrinks to 16. The iterator survives the insertion in
    // allocate(), as map iterators do. A null pointer makes this a plain allocation.
    void* reallocate(void* pointer, unsigned int size) override
    {
        auto const known = sizes.find(pointer);
        if (pointer && known == sizes.end())
            return heap->reallocate(pointer, size);
        void* const block = allocate(size);
        if (pointer) {
            std::memcpy(block, pointer, std::min(size, known->second));
            deallocate(pointer);
        }
        return block;
    }

    void deallocate(void* pointer) override
    {
        if (pointer && pointer == kept) {
            isHeld = true;
            return;
        }
        sizes.erase(pointer);
        heap->deallocate(pointer);
    }

private:
    Allocator* heap = nullptr;
    std::map<void*, unsigned int> sizes;
    void* kept = nullptr;
    bool isHeld = false;
};

/// Keeps a few characters on a floor, and does anything at all to them: between steps, and from every kind of call
/// that reaches a host.
class Vandal : public EventHandler {
public:
    // Registers for every kind of event before any character exists. The seed fixes the random
    // sequence, so that a failing run can be repeated.
    Vandal(CharacterWorld& world, unsigned int seed) : world(world), random(seed)
    {
        world.addFloor();
        world.module->setConstraintEventHandler(this);
        world.module->setContactEventHandler(this);
        world.engine.setEntityEventHandler(this);
        // A sensor calls from the middle of the interactions, and from the middle of every change to a bone.
        world.add<SensorModule>();
        for (float height : {0.0f, 1.0f})
            world.add<SphereSensor>(1.2f, at(0, height, 0))->setSensorEventHandler(this);
    }

    virtual ~Vandal()
    {
        // Silences the strikes first, since tearing down raises events as well.
        isQuiet = true;
        // Characters outside the engine are out of destroyAll()'s reach and are deleted here. It
        // has to happen first, because afterwards the pointers to the others dangle and could not
        // even be asked whether they are inserted.
        for (Character* character : characters) {
            if (!character->isInsertedIntoEngine())
                delete character;
        }
        world.engine.destroyAll();
    }

    // Whatever an earlier strike did, a report must still name a character or an element that is
    // in the engine. Contacts strike with a chance of 2 % against 15 % for other events.
    void handleEvent(Event* event) override
    {
        if (event->hasCapability(CharacterMotionEvent::classID())) {
            EXPECT_TRUE(static_cast<CharacterMotionEvent*>(event)->getCharacter()->isInsertedIntoEngine());
        }
        bool const isContact = event->hasCapability(RBContactEvent::classID());
        if (RBElement const* const element = isContact ? static_cast<RBContactEvent*>(event)->getElement1() : nullptr) {
            EXPECT_TRUE(element->isInsertedIntoEngine());
        }
        if (random.chance(isContact ? 0.02f : 0.15f))
            strike();
    }

    // A change raises events, and their handler comes back here, so strikes nest. Depths 0 to 3
    // pass the check, which allows four at once. After a change the character or bone may be gone,
    // so neither is touched again.
    void strike()
    {
        if (isQuiet || depth > 3)
            return;
        ++depth;
        if (characters.size() < 3)
            create();
        else if (Character* const character = pickCharacter(); random.chance(0.15f))
            changeCharacter(character);
        else if (Bone* const bone = pickBone(character))
            changeBone(bone);
        --depth;
    }

    /// Checks that the engine holds just what the trees call for.
    void audit()
    {
        isQuiet = true;
        unsigned int bones = 0, bodies = 0, joints = 0;
        for (Character* character : characters) {
            if (!character->isInsertedIntoEngine())
                continue;
            // Brings in joints that are still waiting for the next step, as the counts below
            // include them.
            character->synchronize(0);
            for (Bone* bone : *character->getBones()) {
                ++bones;
                bodies += bone->getRigidBody() != nullptr;
                joints += bone->getRigidBody() && bone->getJoint() && bone->getParent();
                EXPECT_EQ(bone->getCharacter(), character);
                EXPECT_TRUE(bone->getAbsoluteFrame().getOrigin().isFinite());
                // A bone without a body gives its elements to the nearest simulated bone above it,
                // so the element's body is looked up there.
                for (unsigned int index = 0; index < bone->getRBElementCount(); ++index)
                    EXPECT_EQ(bone->getRBElement(index)->getRigidBody(),
                              bone->getParentSimulatedBone()->getRigidBody());
            }
        }
        EXPECT_EQ(countItems(world, Bone::classID()), bones);
        EXPECT_EQ(countItems(world, CharacterRigidBody::classID()), bodies);
        EXPECT_EQ(countItems(world, CharacterJoint::classID()), joints);
        isQuiet = false;
    }

private:
    Character* pickCharacter() { return characters[random.below(static_cast<unsigned int>(characters.size()))]; }
    // The bound is one more than the number of bones, so the index may lie just past the last one.
    // The null that this yields is wanted: strike() skips it, and changeBone() passes it on as a
    // parent or child to be refused.
    Bone* pickBone(Character* character) { return character->getBone(random.below(character->getBoneCount() + 1)); }

    void create()
    {
        Character* const character = makeHumanoid({random.uniform(-1, 1), 0, random.uniform(-1, 1)});
        for (Bone* bone : *character->getBones()) {
            if (random.chance(0.4f))
                bone->insertRBElement(makeBall(world), random.chance(0.7f));
        }
        character->setInternalCollisions(true);
        character->setMotionEventHandler(this);
        // Listed before it is inserted, because the insertion raises events whose strikes may pick
        // this character, or even delete it. For the same reason nothing follows the insertion.
        characters.push_back(character);
        world.engine.insert(character);
    }

    // Taking the character off the list before the engine hears of it keeps nested strikes from
    // picking it while it leaves. If it is in leaving, a changeCharacter() further up the stack
    // will use it once remove() returns, so it must not be deleted here.
    void destroy(Character* character)
    {
        // The engine refuses a character that is on its way out already; whoever began that may still want it.
        auto const place = std::find(characters.begin(), characters.end(), character);
        if (std::count(leaving.begin(), leaving.end(), character) > 0)
            return;
        characters.erase(place);
        world.engine.remove(character);
        delete character;
    }

    // Of all calls 30 % destroy the character and 0.7 * 0.3 = 21 % move it a little; the remaining
    // 49 % insert it, or take it out and usually put it back.
    void changeCharacter(Character* character)
    {
        if (random.chance(0.3f)) {
            destroy(character);
        } else if (random.chance(0.3f)) {
            character->translate({0, 0.01f, 0});
        } else if (!character->isInsertedIntoEngine()) {
            world.engine.insert(character);
        } else {
            // Guards the character against destroy() for as long as the removal runs. Nested calls
            // end in reverse order, so popping the last entry removes the right one.
            leaving.push_back(character);
            bool const isRemoved = world.engine.remove(character);
            leaving.pop_back();
            if (isRemoved && random.chance(0.8f))
                world.engine.insert(character);
        }
    }

    void changeBone(Bone* bone)
    {
        switch (random.below(10)) {
        case 0:
        case 1:
            return bone->setType(random.chance(0.5f) ? Bone::ANIMATED : Bone::SIMULATED);
        case 2:
            return bone->changeParent(pickBone(pickCharacter()));
        case 3:
            bone->addChildBone(pickBone(pickCharacter()));
            return;
        case 4:
            // Deleting a bone leaves its children alive without a parent, and then nothing here
            // would own them, so leaves alone are deleted.
            if (bone->getChildBoneCount() == 0)
                delete bone;
            return;
        case 5:
            // setJoint() hands the previous joint back to the caller, who has to delete it; null
            // is fine for that.
            delete bone->setJoint(random.chance(0.2f) ? nullptr : new CharacterJointHinge({0, 0, 1}, -1, 1, 0.1f));
            return;
        case 6:
            return bone->insertRBElement(makeBall(world), true);
        case 7:
            return bone->removeRBElement(bone->getRBElementCount() > 0 ? bone->getRBElement(0) : nullptr);
        case 8:
            return bone->setJointFrozenPercent(random.chance(0.5f) ? 1.0f : 0.0f);
        default:
            (new Bone("extra", Frame(randomPoint(random, 0.3f)), 1, bone))->setJoint(new CharacterJointBall(0.1f));
        }
    }

    CharacterWorld& world;
    Random random;
    std::vector<Character*> characters;
    std::vector<Character*> leaving;
    int depth = 0;
    bool isQuiet = false;
};

} // namespace

/// A host module that removes, and may delete, a character when it first hears of one of its parts coming or going.
class PartWatcher : public Module {
public:
    // The character to strike at. It turns null as the hook fires, so a test can tell by it that
    // the awaited notice really came.
    Character* doomed = nullptr;
    unsigned int watchedClass = CharacterJoint::classID();
    bool watchesRemovals = false;
    bool watchesDeactivations = false;
    bool deletes = true;
    /// An entity that the module takes out and puts back after it has dealt with the character.
    Entity* alsoMoved = nullptr;
    /// What the module does after all that.
    std::function<void()> afterwards;

protected:
    void onItemInserted(Item* item) override
    {
        if (!watchesRemovals)
            strike(item);
    }
    void onItemRemoved(Item* item) override
    {
        if (watchesRemovals)
            strike(item);
    }
    // Insertions stay armed alongside this as long as watchesRemovals is false, so whichever
    // notice of the watched class comes first sets off the strike.
    void onInteractionDeactivated(Interaction* interaction) override
    {
        if (watchesDeactivations)
            strike(interaction);
    }

private:
    // Clears doomed before it acts, because removing the character brings further notices of the
    // same class back here; that also limits the strike to one. The item may be part of the
    // character and is not touched after the deletion.
    void strike(Item* item)
    {
        if (!doomed || !item->hasCapability(watchedClass))
            return;
        Character* const character = std::exchange(doomed, nullptr);
        getEngine()->remove(character);
        if (deletes)
            delete character;
        if (Entity* const entity = std::exchange(alsoMoved, nullptr)) {
            getEngine()->remove(entity);
            getEngine()->insert(entity);
        }
        if (afterwards)
            afterwards();
    }
};

/// A module behind the others that looks at every item it hears of, as a module may.
class Bystander : public Module {
protected:
    void onItemInserted(Item* item) override { look(item); }
    void onItemRemoved(Item* item) override { look(item); }

private:
    // Reads the class from the item itself, so an item that is announced after it was deleted gets
    // noticed here.
    void look(Item const* item) { classesSeen.insert(item->getClassID()); }

    std::set<unsigned int> classesSeen;
};

// Each row picks a notice to wait for and a change that brings it about. The watcher takes the
// character away in the middle of that change, and the code that was making it must then finish
// without its character. No bone, joint or body may stay listed.
TEST(CharacterLifetime, HookMayDeleteTheCharacterWhileItsPartsAreRebuilt)
{
    struct Case {
        char const* name;
        unsigned int watchedClass;
        bool watchesRemovals;
        void (*change)(CharacterWorld& world, Character* character);
        bool deletes = true;
    };
    auto const stepTwice = [](CharacterWorld& world, Character*) { world.step(2); };
    Case const cases[] = {
        {"a joint's insertion", CharacterJoint::classID(), false, stepTwice},
        {"a joint's removal", CharacterJoint::classID(), true, stepTwice},
        {"a block's insertion", InteractionBlock::classID(), false, stepTwice},
        {"a block's removal with its joint", InteractionBlock::classID(), true, stepTwice},
        {"a block's removal with its joint, removing only", InteractionBlock::classID(), true, stepTwice, false},
        {"a block's removal when the block is lifted", InteractionBlock::classID(), true,
         [](CharacterWorld&, Character* character) {
             character->getBone("chest")->setRBElementInteractionsBlocked(0, false);
         }},
        {"a block's removal when its bone turns animated", InteractionBlock::classID(), true,
         [](CharacterWorld&, Character* character) { character->getBone("head")->setType(Bone::ANIMATED); }},
        {"a block's removal with its element", InteractionBlock::classID(), true,
         [](CharacterWorld&, Character* character) {
             Bone* const head = character->getBone("head");
             head->removeRBElement(head->getRBElement(0));
         }},
        {"a bone's removal when the host cuts it off", Bone::classID(), true,
         [](CharacterWorld&, Character* character) {
             character->getBone("chest")->removeChildBone(character->getBone("left arm"));
         }},
        {"a block's insertion when the host gives a bone an element", InteractionBlock::classID(), false,
         [](CharacterWorld& world, Character* character) {
             character->getBone("left arm")->insertRBElement(makeBall(world), /*blockInteractions*/ true);
         }},
        {"a bone's insertion when the bone is adopted", Bone::classID(), false,
         [](CharacterWorld&, Character* character) {
             character->getBone("left hand")->addChildBone(new Bone("loose", at(0.1f, 0, 0), 1, nullptr));
         }},
        {"a bone's insertion when the bone changes parent", Bone::classID(), false,
         [](CharacterWorld&, Character* character) {
             (new Bone("loose", at(0.1f, 0, 0), 1, nullptr))->changeParent(character->getBone("left hand"));
         }},
    };
    for (Case const& row : cases) {
        SCOPED_TRACE(row.name);
        CharacterWorld world;
        auto* const watcher = world.add<PartWatcher>();
        world.add<Bystander>();
        Character* const character = makeHumanoid();
        for (char const* name : {"chest", "head"})
            character->getBone(name)->insertRBElement(makeBall(world), /*blockInteractions*/ true);
        world.engine.insert(character);
        // Removal rows need parts that are already in the engine, hence the step. Giving the head
        // another joint then leaves the next step a rebuild to do, in which joints and their
        // blocks go out. The watcher is still unarmed, so nothing strikes during this preparation.
        if (row.watchesRemovals) {
            world.step();
            delete character->getBone("head")->setJoint(new CharacterJointBall);
        }
        watcher->watchedClass = row.watchedClass;
        watcher->watchesRemovals = row.watchesRemovals;
        watcher->deletes = row.deletes;
        watcher->doomed = character;

        row.change(world, character);

        EXPECT_EQ(watcher->doomed, nullptr);
        // Where the watcher just removes the character, it still has to be deleted. Declared after
        // the world, the pointer does so while the world still exists.
        std::unique_ptr<Character> const kept(row.deletes ? nullptr : character);
        EXPECT_EQ(countItems(world, Bone::classID()), 0u);
        EXPECT_EQ(countItems(world, CharacterJoint::classID()), 0u);
        EXPECT_EQ(countItems(world, CharacterRigidBody::classID()), 0u);
    }
}

// The character is gone before the change returns, so the lambdas do not use it afterwards. In the
// last one the old joint must still come back from setJoint() as the caller's to delete, although
// its bone was deleted inside the call.
TEST(CharacterLifetime, HookMayDeleteTheCharacterWhenTheHostTakesAJointOut)
{
    // Each change takes the left arm's joint out of the engine, which a module hears of.
    std::pair<char const*, std::function<void(Character&)>> const changes[] = {
        {"an animated arm", [](Character& c) { c.getBone("left arm")->setType(Bone::ANIMATED); }},
        {"an arm cut off", [](Character& c) { c.getBone("chest")->removeChildBone(c.getBone("left arm")); }},
        {"an arm moved", [](Character& c) { c.getBone("left arm")->changeParent(c.getBone("pelvis")); }},
        {"an arm adopted", [](Character& c) { c.getBone("pelvis")->addChildBone(c.getBone("left arm")); }},
        {"an arm's joint replaced",
         [](Character& c) { delete c.getBone("left arm")->setJoint(new CharacterJointBall); }},
    };
    for (auto const& [name, change] : changes) {
        SCOPED_TRACE(name);
        CharacterWorld world;
        auto* const watcher = world.add<PartWatcher>();
        world.add<Bystander>();
        Character* const character = makeHumanoid();
        world.engine.insert(character);
        world.step();
        watcher->watchesRemovals = true;
        watcher->doomed = character;

        change(*character);

        EXPECT_EQ(watcher->doomed, nullptr);
        world.step();
        EXPECT_EQ(countItems(world, Bone::classID()), 0u);
        EXPECT_EQ(countItems(world, CharacterJoint::classID()), 0u);
    }
}

TEST(CharacterLifetime, HookMayDeleteTheCharacterWhileAJointLeaves)
{
    // When the host deletes the forearm, its joint is leaving as the module deletes the character, and with it the
    // arm's body, which the joint and its block name. When the character rebuilds its joints, the joint goes with the
    // character, while its removal still runs.
    struct Case {
        char const* name;
        unsigned int watchedClass;
        bool atDeactivation;
        bool movesAnotherEntity;
        bool rebuilds;
    };
    Case const cases[] = {
        {"a deleted bone's joint, at its deactivation", CharacterJoint::classID(), true, false, false},
        {"a deleted bone's joint, at its deactivation, then moving a body", CharacterJoint::classID(), true, true,
         false},
        {"a deleted bone's joint, at its block's removal", InteractionBlock::classID(), false, false, false},
        {"a rebuilt joint, at its deactivation, then moving a body", CharacterJoint::classID(), true, true, true},
    };
    for (Case const& row : cases) {
        SCOPED_TRACE(row.name);
        CharacterWorld world;
        auto* const watcher = world.add<PartWatcher>();
        world.add<Bystander>();
        RigidBody* const ball = world.addSphere(at(5, 0, 0));
        Character* const character = makeHumanoid();
        world.engine.insert(character);
        world.step();
        // The old joint is deleted and its successor waits, so the rebuild, and with it the
        // removal that the watcher hears of, happens inside the step below.
        if (row.rebuilds)
            delete character->getBone("head")->setJoint(new CharacterJointBall);
        watcher->watchedClass = row.watchedClass;
        watcher->watchesRemovals = !row.atDeactivation;
        watcher->watchesDeactivations = row.atDeactivation;
        // Taking a second entity out and putting it back alters the engine's lists once more while
        // the joint's removal is still under way. The ball must end up inserted all the same.
        watcher->alsoMoved = row.movesAnotherEntity ? ball : nullptr;
        watcher->doomed = character;

        if (row.rebuilds)
            world.step();
        else
            delete character->getBone("left forearm");

        EXPECT_EQ(watcher->doomed, nullptr);
        world.step();
        EXPECT_EQ(countItems(world, CharacterJoint::classID()), 0u);
        EXPECT_EQ(countItems(world, InteractionBlock::classID()), 0u);
        EXPECT_TRUE(ball->isInsertedIntoEngine());
    }
}

// When the taker dies in the middle of the move, there is nowhere left for the arm to go. The move
// has to be called off, with the arm back under its old parent and all of the giver's bones listed
// again.
TEST(CharacterLifetime, HookMayDeleteTheCharacterThatABoneMovesInto)
{
    CharacterWorld world;
    auto* const watcher = world.add<PartWatcher>();
    Character* const giver = makeHumanoid();
    Character* const taker = makeHumanoid({3, 0, 0});
    world.engine.insert(giver);
    world.engine.insert(taker);
    Bone* const arm = giver->getBone("left arm");
    // The arm's own joint stays out, so the forearm's is the first to leave.
    delete arm->setJoint(nullptr);
    world.step();
    watcher->watchesRemovals = true;
    watcher->doomed = taker;

    arm->changeParent(taker->getBone("chest"));

    EXPECT_EQ(watcher->doomed, nullptr);
    EXPECT_EQ(arm->getCharacter(), giver);
    EXPECT_EQ(arm->getParent(), giver->getBone("chest")) << "the arm stays where it was";
    EXPECT_EQ(countItems(world, Bone::classID()), giver->getBoneCount());
    world.step();
    // A humanoid has eleven bodies and ten joints, and the arm's own joint was deleted above,
    // which leaves nine.
    EXPECT_EQ(countItems(world, CharacterJoint::classID()), 9u) << "all but the arm's own";
}

namespace {

/// The two ways of moving a limb under another bone.
using LimbMove = std::pair<char const*, void (*)(Bone* limb, Bone* newParent)>;
// One call starts at the new parent and the other at the limb; both have to give the same result.
LimbMove const limbMoves[] = {
    {"adopted", [](Bone* limb, Bone* newParent) { newParent->addChildBone(limb); }},
    {"moved", [](Bone* limb, Bone* newParent) { limb->changeParent(newParent); }},
};

unsigned int countBodies(Character const* character)
{
    auto const& bones = *character->getBones();
    return static_cast<unsigned int>(
        std::count_if(bones.begin(), bones.end(), [](Bone const* bone) { return bone->getRigidBody(); }));
}

} // namespace

// Losing an arm makes the giver rebuild its parts, and the tie between the character and its root
// body has to survive that. Without it the character could fall asleep while the body still moves,
// and the pelvis bone would stay behind: then the offset would change.
TEST(CharacterLifetime, ACharacterThatGivesALimbAwayStaysTiedToItsRootBody)
{
    for (auto const& [name, move] : limbMoves) {
        SCOPED_TRACE(name);
        CharacterWorld world;
        world.addFloor();
        Character* const giver = world.addHumanoid();
        Character* const taker = world.addHumanoid({3, 0, 0});
        world.step();
        Bone* const pelvis = giver->getRootBone();
        RigidBody* const body = pelvis->getRigidBody();
        // The bone lies a fixed offset from its body's centre of mass, whichever way the body turns.
        float const offset = pelvis->getAbsoluteFrame().getOrigin().getDistanceTo(body->getOrigin());

        move(giver->getBone("left arm"), taker->getBone("chest"));
        body->setVelocity(0, 0, 2, /*activate*/ true);
        int stepsAsleepWhileItsBodyMoves = 0;
        for (int step = 0; step < 60; ++step) {
            world.step();
            stepsAsleepWhileItsBodyMoves += !giver->isActive() && body->isActive();
        }
        EXPECT_EQ(stepsAsleepWhileItsBodyMoves, 0);

        EXPECT_NEAR(pelvis->getAbsoluteFrame().getOrigin().getDistanceTo(body->getOrigin()), offset, 0.01f);
        EXPECT_GT(body->getOrigin().getZ(), 0.2f) << "the push moved the figure";
    }
}

// Whichever side is deleted, the other must end up whole. If the giver goes, the arm goes with it;
// if the taker goes, the arm stays with the giver. The expected counts are therefore taken from
// the survivor's own tree after the move.
TEST(CharacterLifetime, HookMayDeleteEitherCharacterWhileALimbMovesBetweenThem)
{
    struct Case {
        char const* name;
        unsigned int watchedClass;
        bool watchesRemovals;
        bool deletesGiver;
    };
    Case const cases[] = {
        {"the giver, as a bone leaves", Bone::classID(), true, true},
        {"the giver, as a body leaves", CharacterRigidBody::classID(), true, true},
        {"the giver, as a joint leaves", CharacterJoint::classID(), true, true},
        {"the taker, as a bone comes in", Bone::classID(), false, false},
        {"the taker, as a body comes in", CharacterRigidBody::classID(), false, false},
    };
    for (bool const adopts : {true, false}) {
        for (Case const& row : cases) {
            SCOPED_TRACE(std::string(adopts ? "adopted" : "moved") + ", deleting " + row.name);
            CharacterWorld world;
            auto* const watcher = world.add<PartWatcher>();
            world.add<Bystander>();
            Character* const giver = world.addHumanoid();
            Character* const taker = world.addHumanoid({3, 0, 0});
            world.step();
            Character* const survivor = row.deletesGiver ? taker : giver;
            Bone* const arm = giver->getBone("left arm");
            Bone* const chest = taker->getBone("chest");
            watcher->watchedClass = row.watchedClass;
            watcher->watchesRemovals = row.watchesRemovals;
            watcher->doomed = row.deletesGiver ? giver : taker;

            if (adopts) {
                EXPECT_EQ(chest->addChildBone(arm), nullptr) << "the arm went with its character";
            } else {
                arm->changeParent(chest);
            }

            EXPECT_EQ(watcher->doomed, nullptr);
            // Each item still listed is asked for its class, which a freed one cannot answer.
            EXPECT_EQ(countItems(world, Bone::classID()), survivor->getBoneCount());
            EXPECT_EQ(countItems(world, CharacterRigidBody::classID()), countBodies(survivor));
            world.step();
            // Every body but the root's hangs by one joint, so a whole figure has one joint fewer
            // than bodies: ten for eleven.
            EXPECT_EQ(countItems(world, CharacterJoint::classID()), countBodies(survivor) - 1);
        }
    }
}

TEST(CharacterLifetime, HookMayPutAFreshCharacterInWhereItDeletedOneWhileAJointLeft)
{
    // The joint is still listed at its deactivation, and no longer at the modules' notice of its removal.
    for (bool const atDeactivation : {true, false}) {
        SCOPED_TRACE(atDeactivation ? "at the joint's deactivation" : "at the joint's removal");
        CharacterWorld world;
        // Declared after the world, so it goes first, and what the world frees later goes straight
        // to the heap below. That works because blocks are passed on unchanged. The character is
        // made after this line, which is how the allocator knows the size of its joints.
        ReusingAllocator heap;
        auto* const watcher = world.add<PartWatcher>();
        world.add<Bystander>();
        Character* const character = world.addHumanoid();
        world.step();
        // Kept as an address to compare with. The joint behind it is deleted during the test, so
        // the pointer is not followed afterwards.
        CharacterJoint const* const leaving = character->getBone("left arm")->getJoint();
        heap.reuse(leaving);
        Character* fresh = nullptr;
        watcher->watchesRemovals = !atDeactivation;
        watcher->watchesDeactivations = atDeactivation;
        watcher->doomed = character;
        // Runs inside the hook, right after the deletion, so the fresh character enters while the
        // old joint's removal is still on the stack. Anything that the engine still remembers by
        // the old address now meets a different, living joint.
        watcher->afterwards = [&] {
            // The first joint that the copy makes is put where the leaving one was.
            fresh = world.insertCharacter(makeHumanoid({-3, 0, 0}));
        };

        character->getBone("left arm")->setType(Bone::ANIMATED);

        ASSERT_NE(fresh, nullptr);
        auto const& bones = *fresh->getBones();
        auto const heir =
            std::find_if(bones.begin(), bones.end(), [&](Bone const* bone) { return bone->getJoint() == leaving; });
        ASSERT_NE(heir, bones.end()) << "a joint of the copy takes the place of the one that left";
        ASSERT_TRUE((*heir)->getRigidBody() && (*heir)->getParent()) << "and it is one that goes into the engine";
        world.step();
        EXPECT_EQ(countItems(world, CharacterJoint::classID()), 10u);
        auto const& items = *world.engine.getItems();
        for (Bone* bone : bones) {
            if (bone->getParent() && bone->getRigidBody()) {
                // A leftover of the old removal would strike out the joint that now has its
                // address, and a careless repair might list it twice; exactly one entry rules out
                // both.
                EXPECT_EQ(std::count(items.begin(), items.end(), bone->getJoint()), 1) << bone->getName();
            }
        }
        EXPECT_TRUE(world.engine.getActiveInteractions()->contains((*heir)->getJoint()));
    }
}

TEST(CharacterLifetime, HookAheadOfTheRigidBodyModuleMayDeleteTheCharacterAsABodyLeaves)
{
    // The rigid-body module goes behind the watcher, so it has not yet heard of the body's leaving when that goes;
    // when it comes after the bodies, it has only found them in the engine.
    for (bool const moduleComesLast : {false, true}) {
        SCOPED_TRACE(moduleComesLast ? "the module came after the bodies" : "the module came before the bodies");
        CharacterWorld world;
        auto* const watcher = world.add<PartWatcher>();
        // Modules hear of changes in the order in which they were inserted, so taking the module
        // out and putting it back moves it behind the watcher.
        auto const putModuleBehind = [&] {
            world.engine.remove(world.module);
            world.engine.insert(world.module);
        };
        if (!moduleComesLast)
            putModuleBehind();
        world.addFloor();
        Character* const character = world.addHumanoid();
        Character* const bystander = world.addHumanoid({3, 0, 0});
        world.step();
        if (moduleComesLast) {
            putModuleBehind();
            world.step();
        }
        watcher->watchedClass = CharacterRigidBody::classID();
        watcher->watchesRemovals = true;
        watcher->doomed = character;

        character->getBone("left arm")->setType(Bone::ANIMATED);

        EXPECT_EQ(watcher->doomed, nullptr);
        // The solver starts each step from the bodies of the last, the deleted one no longer among them.
        world.step(2);
        EXPECT_EQ(countItems(world, CharacterRigidBody::classID()), countBodies(bystander));
    }
}

// Runs the same character through the engine twice, since leftovers of the first round would show
// in the second. Bodies come in with the character, joints with the first step. Afterwards the
// item count is back where it was, and the joints no longer name any bodies.
TEST(CharacterLifetime, EntersAndLeavesTheEngineWithAllItsParts)
{
    CharacterWorld world;
    unsigned int const itemsBefore = world.engine.getItems()->getCardinality();
    std::unique_ptr<Character> const character(makeHumanoid());
    std::vector<Bone*> const order(character->getBones()->begin(), character->getBones()->end());
    CharacterJoint const* const neck = character->getBone("head")->getJoint();

    for (int round = 0; round < 2; ++round) {
        world.engine.insert(character.get());
        EXPECT_EQ(countItems(world, CharacterRigidBody::classID()), 11u);
        EXPECT_EQ(countItems(world, CharacterJoint::classID()), 0u);
        world.step();
        EXPECT_EQ(countItems(world, CharacterJoint::classID()), 10u);
        // Bodies that a joint connects must not collide with each other.
        EXPECT_FALSE(neck->getRigidBody1()->canInteractWith(neck->getRigidBody2()));
        EXPECT_EQ(std::vector<Bone*>(character->getBones()->begin(), character->getBones()->end()), order);

        world.engine.remove(character.get());
        EXPECT_EQ(world.engine.getItems()->getCardinality(), itemsBefore);
        EXPECT_EQ(neck->getRigidBody1(), nullptr);
    }

    // This takes the parts out before their character as well as after it.
    world.insertCharacter(character.get());
    // removeAll() takes everything out without deleting it. The modules are listed beforehand
    // because the engine's own list is empty afterwards, and these pointers then delete them.
    std::vector<std::unique_ptr<Module>> const modules(world.engine.getModules()->begin(),
                                                       world.engine.getModules()->end());
    world.engine.removeAll();
}

TEST(CharacterLifetime, SleepsAndWakesAsOneAndWakesForAChangeOfType)
{
    CharacterWorld world;
    world.setGravity({});
    Character* const character = world.addHumanoid();
    world.run(1);
    EXPECT_TRUE(world.engine.getActiveEntities()->isEmpty());

    character->getBone("left shin")->getRigidBody()->setVelocity(0, 0, 1, true);
    world.step();
    // Eleven bodies and the character itself: a push on one shin wakes them all.
    EXPECT_EQ(world.engine.getActiveEntities()->getCardinality(), 12u);
    character->resetDynamics();
    character->requestDeactivation();
    world.step();
    EXPECT_TRUE(world.engine.getActiveEntities()->isEmpty());

    Bone* const hand = character->getBone("left hand");
    Bone* const marker = new Bone("marker", at(0.1f, 0, 0), hand);
    world.step();
    delete marker;
    world.step();
    EXPECT_FALSE(character->isActive()) << "a bone without a body comes and goes unnoticed";

    // The joint follows the nearest body above the hand: first the forearm's, and once the forearm
    // is animated and has none, the arm's. The mass shows what the arm's body then carries.
    hand->setType(Bone::SIMULATED);
    world.step();
    EXPECT_EQ(hand->getJoint()->getRigidBody1(), character->getBone("left forearm")->getRigidBody());
    character->getBone("left forearm")->setType(Bone::ANIMATED);
    world.step();
    EXPECT_EQ(hand->getJoint()->getRigidBody1(), character->getBone("left arm")->getRigidBody());
    EXPECT_FLOAT_EQ(character->getBone("left arm")->getRigidBody()->getMass(), 4.5f);
}

TEST(CharacterLifetime, ReportsItsMotionOnceAStepUntilItOrTheModuleLeaves)
{
    World world;
    std::vector<Character*> characters;
    std::map<Character*, int> reports;
    // Starts out as a function that does nothing, because calling an empty std::function throws.
    // The handler holds it by reference, so assigning a new one changes what the next report sets
    // off.
    std::function<void()> reaction = [] {};
    Handler<CharacterMotionEvent> handler([&](CharacterMotionEvent& event) {
        ++reports[event.getCharacter()];
        reaction();
    });
    for (int index = 0; index < 6; ++index) {
        characters.push_back(makeHumanoid({3.0f * static_cast<float>(index), 0, 0}));
        characters.back()->setMotionEventHandler(&handler);
        world.engine.insert(characters.back());
    }
    auto* const module = world.add<CharacterModule>();
    world.step(2);
    for (Character* character : characters)
        EXPECT_EQ(reports[character], 2);

    reports.clear();
    // The first report destroys the module that is sending the reports. The other five characters
    // must then go without theirs, in this step and the next.
    reaction = [&] { world.engine.destroy(module); };
    world.step(2);
    EXPECT_EQ(reports.size(), 1u);

    reports.clear();
    world.add<CharacterModule>();
    // Here the first report destroys all six characters, the reported one included. None of the
    // other five may still be reported.
    reaction = [&] {
        for (Character* character : characters)
            world.engine.destroy(character);
    };
    world.step();
    EXPECT_EQ(reports.size(), 1u);
}

TEST(CharacterLifetime, BonesKeepTheirElementsThroughEveryChangeOfParent)
{
    CharacterWorld world;
    Bone* const loose = new Bone("loose", at(1, 0, 0), 1, nullptr);
    loose->insertRBElement(makeBall(world), true);
    Character* const character = world.addHumanoid();
    Bone* const hand = character->getBone("left hand");
    hand->insertRBElement(makeBall(world), true);
    hand->addChildBone(loose);
    EXPECT_EQ(character->getBone("loose"), loose);

    // Null, the bone itself, a descendant, and any parent at all for the root.
    for (Bone* refused : {static_cast<Bone*>(nullptr), hand, loose})
        hand->changeParent(refused);
    // The root refuses any parent, just as the hand refused null, itself and its own child above;
    // the tree stays as it was.
    character->getRootBone()->changeParent(hand);
    EXPECT_STREQ(hand->getParent()->getName(), "left forearm");
    EXPECT_EQ(character->getRootBone()->getParent(), nullptr);

    Bone* const head = character->getBone("head");
    // The hand has no body, so its ball moves to the head's body along with it. The loose bone has
    // a body of its own and keeps its ball there.
    hand->changeParent(head);
    world.step();
    EXPECT_EQ(hand->getRBElement(0)->getRigidBody(), head->getRigidBody());
    EXPECT_EQ(loose->getRBElement(0)->getRigidBody(), loose->getRigidBody());

    // The loose bone hangs under the hand and leaves the character with it, and its body leaves
    // the engine. The capsules of the figure itself, ten geometries, stay untouched.
    head->removeChildBone(hand);
    EXPECT_EQ(loose->getCharacter(), nullptr);
    EXPECT_FALSE(loose->isManaged() || loose->getRigidBody()->isInsertedIntoEngine());
    EXPECT_EQ(getCapsules(character)->getGeometries()->getCardinality(), 10u);
    world.step();
    // Deleting the hand frees its child instead of deleting it. The loose bone can still take an
    // element and is then deleted separately.
    delete hand;
    EXPECT_EQ(loose->getParent(), nullptr);

    loose->insertRBElement(makeBall(world), true);
    delete loose;
}

TEST(CharacterLifetime, BareObjectsFromTheModuleAreHarmless)
{
    CharacterWorld world;
    for (unsigned int id = 8000; id < 8030; ++id) {
        // Ids that the module does not make yield null, which the check below counts as class 0.
        std::unique_ptr<Item> const item(world.characters->createInstanceOf(id));
        bool const isMade = id == 8002 || id == 8003 || id == 8007 || id == 8014 || id == 8015 || id == 8017;
        EXPECT_EQ(item ? item->getClassID() : 0, isMade ? id : 0);
    }

    // A character made by class id has no bones at all. Moving or reshaping it has to do nothing,
    // and a material set on it is not kept, as there is nothing to carry it.
    auto* const character = static_cast<Character*>(world.engine.createInstanceOf(Character::classID()));
    world.insertCharacter(character);
    character->translate({1, 0, 0});
    character->rotate({1, 0, 0});
    character->reshape();
    character->setMaterial(world.material);
    EXPECT_EQ(character->getMaterial(), nullptr);
    world.engine.insert(world.engine.createInstanceOf(CharacterRigidBody::classID()));

    // Given no mass, the root is animated and has no body. The limb's joint thus lacks a second
    // body to hold on to, so it stays out of the engine, frozen or not, until the root turns
    // simulated.
    Bone* const animatedRoot = new Bone("root", Frame(), nullptr);
    Bone* const limb = new Bone("limb", at(1, 0, 0), 1, animatedRoot);
    EXPECT_EQ(limb->setJoint(nullptr), nullptr);
    limb->setJoint(new CharacterJointBall);
    limb->setJointFrozenPercent(1);
    world.insertCharacter(new Character(animatedRoot));
    world.step();
    EXPECT_EQ(countItems(world, Interaction::classID()), 0u);

    animatedRoot->setType(Bone::SIMULATED);
    world.step();
    EXPECT_EQ(countItems(world, Interaction::classID()), 2u) << "the joint, and the tie to the root's body";
}

// Two strikes come before each step, and more come from the events that they and the step raise.
// With an audit every tenth step, a seed is checked 15 times in 150 steps. After a failure the
// loop ends, for the remaining seeds too, because HasFailure() stays true for the rest of the
// test.
TEST(CharacterLifetimeSlow, AnyChangeAtAnyMomentLeavesTheEngineConsistent)
{
    for (unsigned int seed = 0; seed < 3; ++seed) {
        SCOPED_TRACE(seed);
        CharacterWorld world;
        Vandal vandal(world, seed);
        for (int count = 0; count < 150 && !HasFailure(); ++count) {
            vandal.strike();
            vandal.strike();
            world.step();
            if (count % 10 == 0)
                vandal.audit();
        }
    }
}
