// For a long run, TOVAK_SOAK="first count" has `ManyGames` and the test of repetition play `count` seeds from `first`
// on.

#include "library/careless_game.h"
#include "support/memory_check.h"
#include "support/rising_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace test {

using namespace tvk;

namespace {

constexpr unsigned int stepsPerGame = 1000;

struct Seeds {
    unsigned int first = 0;
    unsigned int count = 0;
};

Seeds chooseSeeds(Seeds seeds)
{
    if (char const* const choice = std::getenv("TOVAK_SOAK")) {
        EXPECT_EQ(std::sscanf(choice, "%u %u", &seeds.first, &seeds.count), 2) << choice;
    }
    return seeds;
}

/// Returns the game's digest.
std::uint64_t play(unsigned int seed, unsigned int steps, CarelessGame::Tally* tally = nullptr)
{
    CarelessGame game(seed, tally);
    game.play(steps);
    EXPECT_EQ(game.getFault(), "") << "seed " << seed;
    return game.getDigest();
}

TEST(Soak, AShortGame)
{
    MemoryCheck const memory;
    play(0, 300);
}

TEST(SoakSlow, ManyGames)
{
    auto const [first, count] = chooseSeeds({1, 10});
    for (unsigned int seed = first; seed < first + count; ++seed) {
        // A sanitizer's report ends the process, so the seed has to be out by then.
        std::printf("seed %u\n", seed);
        std::fflush(stdout);
        MemoryCheck const memory;
        play(seed, stepsPerGame);
    }
}

/// A change that made the game skip a deed, or its things miss each other, would leave the other tests passing.
TEST(SoakSlow, TheGameDoesEverythingAndItsThingsMeet)
{
    std::vector<std::string> expected;
    for (std::string const& deed : CarelessGame::getDeedNames()) {
        expected.push_back(deed + " between steps");
        if (deed.find("module") == std::string::npos && deed != "flush memory")
            expected.push_back(deed + " in a handler");
    }
    auto const expect = [&](std::string const& prefix, std::initializer_list<char const*> names) {
        for (char const* name : names)
            expected.push_back(prefix + name);
    };
    expect("deed: ", {"step hook", "notice hook", "action", "two others deep", "RBContactEvent", "RBMotionEvent",
                      "RBSolveConstraintsEvent", "RBBrokenJointEvent", "EntityActivationEvent", "CharacterMotionEvent",
                      "InteractionCreatedEvent", "InteractionDestroyedEvent", "VWheelGroundContactEvent",
                      "VMotorDrivingEvent", "SensorEnterEvent", "SensorLeaveEvent", "ShapeCastEvent", "UserDataEvent"});
    expect("contact of ",
           {"RBSphereElement", "RBCapsuleElement", "RBBoxElement", "RBConvexPolyhedronElement", "RBTriangleMeshElement",
            "RBCustomTriangleMeshElement", "RBHeightFieldElement", "CharacterRigidBody"});
    expect("put back: ", {"itself", "another action", "an action from outside", "a newcomer"});
    expect("material: ", {"none on a character", "bare capsules"});
    expect("prototype: ", {"of another class"});
    expect("deleted from a creation: ", {"a ragdoll at its joint's insertion", "a ragdoll at its bone's insertion",
                                         "a ragdoll at its body's insertion", "a side of a new pair"});
    expect("deleted from a departure: ", {"a ragdoll at its own deactivation", "a ragdoll at its joint's leaving",
                                          "a ragdoll at its joint's deactivation", "a ragdoll at its bone's leaving",
                                          "a ragdoll at its body's leaving", "a ragdoll at its body's deactivation"});
    expect("limb: ", {"moved to another ragdoll", "lost with a ragdoll that a hook deleted"});
    expect("module: ",
           {"replaced under a world joint", "absent while bodies move", "world anchor given to a joint outside",
            "joint made outside with the world anchor", "world joint put back after the replacement",
            "world joint put back with the anchor of a module that has gone"});
    expect("wheel on ", {"RBTriangleMeshElement", "RBHeightFieldElement"});
    expect("sensed by ", {"SphereSensor", "LineSensor", "BoxSensor"});
    expect("hit by ",
           {"PointShapeCastElement", "SphereShapeCastElement", "CapsuleShapeCastElement", "BoxShapeCastElement"});
    expect("hit on ", {"RBTriangleMeshElement", "CharacterElement", "RBBoxElement"});

    // On rising addresses each game takes the same course in every run, so the tally does not depend on where the
    // heap happens to lie.
    constexpr std::size_t capacity = 256 << 20;
    CarelessGame::Tally tally;
    auto const isMissing = [&](std::string const& name) { return tally.count(name) == 0; };
    // The games stop once everything has happened. A rare deed may need fifty of them, and a build that rounds
    // differently sends each game its own way, so the bound leaves twice as many.
    for (unsigned int seed = 100; seed < 200 && std::any_of(expected.begin(), expected.end(), isMissing); ++seed) {
        RisingAllocator arena(capacity);
        MemoryManager::setAllocator(&arena);
        play(seed, stepsPerGame, &tally);
        MemoryManager::flush();
        EXPECT_TRUE(arena.isEmpty()) << "seed " << seed;
        MemoryManager::setAllocator(nullptr);
    }
    for (std::string const& name : expected)
        EXPECT_FALSE(isMissing(name)) << name;
}

TEST(SoakSlow, OnRisingAddressesAGameRepeatsBitForBit)
{
    constexpr std::size_t capacity = 96 << 20;
    constexpr unsigned int steps = 500;
    auto const [first, count] = chooseSeeds({20, 2});

    for (unsigned int seed = first; seed < first + count; ++seed) {
        // Both arenas exist at once, so they lie at different addresses.
        RisingAllocator cold(capacity), warm(capacity);

        MemoryManager::setAllocator(&cold);
        std::uint64_t const digest = play(seed, steps);
        MemoryManager::flush();
        EXPECT_TRUE(cold.isEmpty());

        // Another game first leaves the scratch containers grown, and the library's counters advanced.
        MemoryManager::setAllocator(&warm);
        EXPECT_NE(play(seed + 1, steps / 5), digest);
        EXPECT_EQ(play(seed, steps), digest) << "seed " << seed;
        MemoryManager::flush();
        EXPECT_TRUE(warm.isEmpty());
        MemoryManager::setAllocator(nullptr);
    }
}

} // namespace

} // namespace test
