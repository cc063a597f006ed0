// The cast's modes, its caching, its events and its elements.
#include "sensor/tvk_sensormodule.h"
#include "sensor/tvk_sensorshapes.h"
#include "shapecast/cast_world.h"
#include "shapecast/tvk_shapecastevent.h"
#include "shapecast/tvk_shapecastinteraction.h"
#include "shapes/tvk_rbshapeelements.h"

#include <set>

using namespace tvk;
using namespace test;

namespace {

constexpr ShapeCast::ShapeCastMode modes[] = {ShapeCast::NEAREST_CONTACT, ShapeCast::ANY_CONTACT,
                                              ShapeCast::ALL_CONTACTS};

// Sorted by element and length, so two lists compare equal whatever order the contacts came in,
// while duplicates still count. Use it on casts in `ALL_CONTACTS` mode, as the list is null in the
// other modes.
std::multiset<std::pair<Element*, float>> listContacts(ShapeCast& cast)
{
    std::multiset<std::pair<Element*, float>> listed;
    for (ShapeCast::ShapeCastContact const& contact : *cast.getAllContacts())
        listed.emplace(contact.remoteElement, contact.length);
    return listed;
}

/// A pair that never hits, and counts its tests.
struct CountingPair : ShapeCastInteraction {
    // The counter belongs to the test. New instances share it through the pointer, so tests add up
    // over all the pairs that the engine makes from the registered one.
    explicit CountingPair(int* tests) : tests(tests) {}
    Item* createNewInstance() const override { return new CountingPair(tests); }
    // Returning false reports a miss, which is what lets the caching test see whether a miss is
    // tried again.
    bool forceCast(float) override
    {
        ++*tests;
        return false;
    }
    int* tests = nullptr;
};

} // namespace

TEST(ShapeCast, EachModeKeepsWhatItPromises)
{
    CastWorld world;
    // Maps each box to the distance of its near face: 6.5, 2.5 and 4.5. The boxes are added out of
    // order, so the nearest is not simply the first.
    std::map<Element*, float> distances;
    for (float x : {7.0f, 3.0f, 5.0f})
        distances[getElement(world.addBox(at(x, 0, 0), {1, 1, 1}, 0))] = x - 0.5f;
    world.attach<RBHeightFieldElement>(world.addStaticBody(at(0, -1, 0)), world.make<HeightField>(Terrain(4, 4)));
    ShapeCast* const cast = world.addCast(POINT_CAST_ELEMENT);

    for (ShapeCast::ShapeCastMode mode : modes) {
        SCOPED_TRACE(mode);
        // The same cast goes through the modes in turn, so direction and length are set back from
        // what the end of the last pass left.
        cast->setShapeCastMode(mode);
        cast->setDirection(alongX);
        cast->setMaximumLength(10);
        ASSERT_TRUE(world.hits(cast));
        // With `ANY_CONTACT` the box may be any of the three, but the length has to belong to the
        // one that is named.
        EXPECT_NEAR(cast->getLength(), distances.at(cast->getRemoteElement()), 1e-5f);
        if (mode != ShapeCast::ANY_CONTACT) {
            EXPECT_TRUE(isNear(cast->getPoint(), {2.5f, 0, 0}));
        }
        if (mode == ShapeCast::ALL_CONTACTS)
            EXPECT_EQ(listContacts(*cast).size(), 3u);
        else
            EXPECT_EQ(cast->getAllContacts(), nullptr);

        // The nearest face is at exactly 2.5, and a hit has to be nearer than the end.
        cast->setMaximumLength(2.5f);
        EXPECT_FALSE(world.hits(cast)) << "a hit at the very end";
        EXPECT_EQ(cast->getRemoteElement(), nullptr);
        // After a miss the length is the full length of the cast.
        EXPECT_EQ(cast->getLength(), 2.5f);
        // The list is less strict than `hasContact`: a ray's hit at exactly the end is listed,
        // though it does not count as the cast's contact. The faces at 4.5 and 6.5 are out of
        // reach.
        if (mode == ShapeCast::ALL_CONTACTS) {
            EXPECT_EQ(listContacts(*cast).size(), 1u);
        }
        cast->setMaximumLength(2.5f + 1e-3f);
        ASSERT_TRUE(world.hits(cast));
        // Only one box is within reach now, so even `ANY_CONTACT` has to name it, and the length
        // is exact.
        EXPECT_EQ(distances.at(cast->getRemoteElement()), 2.5f);
        cast->setMaximumLength(2.5f);

        // The height field lies 1 below the start, well within the length of 2.5, and is still
        // expected to give no hit.
        cast->setDirection(Direction(0, -1, 0));
        EXPECT_FALSE(world.hits(cast)) << "a height field";
        EXPECT_EQ(cast->getRemoteElement(), nullptr);
        EXPECT_EQ(cast->getLength(), 2.5f);
        // After a miss the point is the end of the sweep. The normal is -x, as on the boxes'
        // faces, although the cast now looks down, so do not read it without a contact.
        EXPECT_TRUE(isNear(cast->getPoint(), {0, -2.5f, 0}));
        EXPECT_TRUE(isNear(cast->getNormal(), {-1, 0, 0}));
    }
}

TEST(ShapeCast, OfTwoHitsAtTheSameLengthTheFirstReportedStays)
{
    /// Notes the order in which the pairs report their hits.
    struct RecordingCast : ShapeCast {
        using ShapeCast::ShapeCast;
        float noteContact(ShapeCastInteraction* pair, float length, Point const& point, Vector const& normal,
                          std::intptr_t remoteData, int extraRemoteData, int localData) override
        {
            // The hit is noted before the base class judges it, so hits that it turns down are
            // recorded too.
            reported.emplace_back(pair->getNonShapeCastElement(), length);
            return ShapeCast::noteContact(pair, length, point, normal, remoteData, extraRemoteData, localData);
        }
        std::vector<std::pair<Element*, float>> reported;
    };

    // `ANY_CONTACT` is left out, since it keeps its first hit whatever the lengths are.
    for (ShapeCast::ShapeCastMode mode : {ShapeCast::NEAREST_CONTACT, ShapeCast::ALL_CONTACTS}) {
        for (ElementType castType : castTypes) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", cast " << castType);
            CastWorld world;
            // Two shapes of the cast, side by side, each run into a box of their own 2 ahead of their reach.
            auto* const cast = world.add<RecordingCast>(Frame(), alongX, 10, mode);
            // The box's near face is at 2.5. A solid that reaches 0.5 ahead runs into it at 2, and
            // a ray at 2.5.
            for (float y : {-2.0f, 2.0f}) {
                cast->insertElement(makeCastElement(castType, at(0, y, 0)));
                world.addBox(at(3, y, 0), {1, 1, 1}, 0);
            }

            ASSERT_TRUE(world.hits(cast));
            // The cast has no handler, so the step does not cast, and both reports come from the
            // one forced update.
            ASSERT_EQ(cast->reported.size(), 2u);
            float const length = castType == POINT_CAST_ELEMENT ? 2.5f : 2;
            // The lengths are compared exactly, because the rule for ties is tested only if the
            // two are the same float.
            EXPECT_EQ(cast->reported[0].second, length);
            EXPECT_EQ(cast->reported[1].second, length);
            EXPECT_NE(cast->reported[0].first, cast->reported[1].first);
            // Which pair comes first is left open, so the recorded order decides what to expect. A
            // later hit has to be strictly nearer to replace the one that is kept.
            EXPECT_EQ(cast->getRemoteElement(), cast->reported[0].first);
            EXPECT_EQ(cast->getLength(), length);
        }
    }
}

TEST(ShapeCast, AHitAtOrPastTheEndIsNoContact)
{
    // A pair may report a hit at its bound, and a mesh pair one a rounding past it.
    struct ReportedCast : ShapeCast {
        using ShapeCast::noteContact;
        using ShapeCast::ShapeCast;
    };
    constexpr float end = 2;
    constexpr float past = 2.001f;
    constexpr float nearer = 1.5f;
    constexpr float nearest = 1.0f;
    for (ShapeCast::ShapeCastMode mode : modes) {
        for (float beyond : {end, past}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", first hit at " << beyond);
            CastWorld world;
            // The cast has no elements and is not updated. Hits are handed to `noteContact`
            // directly, so their lengths are exactly those chosen above.
            auto* const cast = world.add<ReportedCast>(Frame(), alongX, end, mode);
            int tests = 0;
            CountingPair pair(&tests);
            bool const keepsNearest = mode != ShapeCast::ANY_CONTACT;

            // The return value is the bound for the tests that follow. A hit that does not count
            // leaves it at the end of the cast.
            EXPECT_EQ(cast->noteContact(&pair, beyond, {}, {-1, 0, 0}, 0, 0, 0), end);
            EXPECT_FALSE(cast->hasContact());
            EXPECT_EQ(cast->getLength(), end);
            EXPECT_EQ(cast->getRemoteElement(), nullptr);

            // A mode that looks for the nearest hit lowers the bound to 1.5. `ANY_CONTACT` takes
            // the hit as well but returns the unchanged 2.
            EXPECT_EQ(cast->noteContact(&pair, nearer, {}, {-1, 0, 0}, 0, 0, 0), keepsNearest ? nearer : end);
            EXPECT_TRUE(cast->hasContact());
            EXPECT_EQ(cast->getLength(), nearer);
            // The hit at 1 replaces the one at 1.5, except with `ANY_CONTACT`, which stays with
            // its first.
            EXPECT_EQ(cast->noteContact(&pair, nearest, {}, {-1, 0, 0}, 0, 0, 0), keepsNearest ? nearest : end);
            EXPECT_EQ(cast->getLength(), keepsNearest ? nearest : nearer);
            // A late hit past the end changes neither the bound nor the contact.
            EXPECT_EQ(cast->noteContact(&pair, past, {}, {-1, 0, 0}, 0, 0, 0), keepsNearest ? nearest : end);
            EXPECT_EQ(cast->getLength(), keepsNearest ? nearest : nearer);
        }
    }
}

TEST(ShapeCast, OnlyARealChangeWakesItAndMakesItDirty)
{
    CastWorld world;
    ShapeCast* const cast = world.addCast(SPHERE_CAST_ELEMENT);
    // Called with 0, each setter repeats the value that the cast already has. For the direction,
    // (2, 0, 0) is the same as the present (1, 0, 0) once its length is taken out.
    std::function<void(float)> const setters[] = {
        [&](float change) { cast->setFrame(at(change, 0, 0)); },
        [&](float change) {
            // The origin is passed on as it is, since the setter before has moved it, and a shift
            // would hide whether the rotation alone is noticed.
            cast->setFrame({Matrix().rotate(Vector(change, 0, 0)), cast->getOrigin()});
        },
        [&](float change) { cast->setDirection(Direction(2, change, 0)); },
        [&](float change) { cast->setMaximumLength(10 + change); },
        [&](float change) { cast->setSpeed(change); },
    };
    for (auto const& set : setters) {
        // 0 has to come before 1, because after the change the same call with 0 would be a real
        // change itself.
        for (float change : {0.0f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << "setter " << &set - setters << ", change " << change);
            // Brings the cast up to date and lets it fall asleep, so that what follows is due to
            // the setter.
            world.hits(cast);
            set(change);
            EXPECT_EQ(cast->isDirty(), change != 0);
            // The forced update settles the change, but the cast stays awake, and so the step
            // marks it dirty once more. A cast that was not changed sleeps through the step.
            cast->forceUpdate(ShapeCast::CAST_ALL);
            world.step();
            EXPECT_EQ(cast->isDirty(), change != 0) << "a step leaves a cast without a handler dirty if it was awake";
        }
    }
}

TEST(ShapeCast, AMissIsTestedAgainOnlyWhenSomethingMayHaveChanged)
{
    CastWorld world;
    int tests = 0;
    // Point casts on spheres use the counting pair from here on. It has to be registered before
    // the two meet, as they would otherwise already have the usual pair.
    world.engine.registerVolatileInteraction(POINT_CAST_ELEMENT, SPHERE_ELEMENT, new CountingPair(&tests));
    RigidBody* const target = world.addSphere(at(5, 0, 0), 1, 0);
    ShapeCast* const cast = world.addCast(POINT_CAST_ELEMENT);
    // Runs a forced update and hands back the number of tests since the last reset, setting the
    // counter to 0 for the next call.
    auto const countTests = [&](ShapeCast::ForceUpdateType type) {
        cast->forceUpdate(type);
        return std::exchange(tests, 0);
    };

    world.step();
    // The new pair has not been tested yet. After one more step without a change, its miss is
    // remembered and `CAST_CHANGED` leaves it alone, while `CAST_ALL` tests it regardless.
    EXPECT_EQ(countTests(ShapeCast::CAST_CHANGED), 1);
    world.step();
    EXPECT_EQ(countTests(ShapeCast::CAST_CHANGED), 0);
    EXPECT_EQ(countTests(ShapeCast::CAST_ALL), 1);
    cast->setFrame(at(0, 0.1f, 0));
    EXPECT_EQ(countTests(ShapeCast::CAST_CHANGED), 1);

    // The pair reports no hit, so an event would be wrong.
    Handler<ShapeCastEvent> handler([](ShapeCastEvent&) { ADD_FAILURE(); });
    cast->setShapeCastEventHandler(&handler);
    world.step();
    // The handler makes the step look for hits, but the remembered miss still stands.
    EXPECT_EQ(tests, 0);
    // An active target may have moved, so being awake is enough for the pair to be tested again,
    // even though this one stays where it is.
    target->setActive(true);
    world.step();
    EXPECT_EQ(tests, 1);
}

TEST(ShapeCast, ForcedUpdatesSeeAMoveWithoutAStep)
{
    for (auto type :
         {ShapeCast::SYNCHRONIZE_AND_CAST, ShapeCast::COMMIT_AND_CAST, ShapeCast::CAST_ALL, ShapeCast::CAST_CHANGED}) {
        SCOPED_TRACE(type);
        CastWorld world;
        // A mesh whose box the cast is in from the start, but whose walls are far from it.
        MeshData walls = wallData();
        // A lone triangle up at y = 20 stretches the mesh's box from the wall past the cast's
        // start at y = 10. Mesh and cast are therefore a pair from the first step on, while the
        // sphere at y = -10 is not yet paired.
        walls.addTriangle({0, 20, 0}, {0, 21, 0}, {0, 20, 1});
        world.addMeshTarget(TRIANGLE_MESH_ELEMENT, walls, at(5, 0, 0));
        world.addSphere(at(5, -10, 0), 1, 0);
        ShapeCast* const cast = world.addCast(SPHERE_CAST_ELEMENT, at(0, 10, 0));
        EXPECT_FALSE(world.hits(cast));

        // The wall is now straight ahead and already paired, so all four kinds of update find it.
        cast->setFrame(Frame());
        cast->forceUpdate(type);
        EXPECT_TRUE(cast->hasContact());

        cast->setFrame(at(0, -10, 0));
        cast->forceUpdate(type);
        // The sphere has to be discovered first. That takes a broad phase update, which two of the
        // four kinds carry out, and the other two see just the pairs they have.
        EXPECT_EQ(cast->hasContact(), type == ShapeCast::SYNCHRONIZE_AND_CAST || type == ShapeCast::COMMIT_AND_CAST);
    }
}

TEST(ShapeCast, AKeptCastFindsWhatAFreshOneDoes)
{
    for (ElementType castType : castTypes) {
        SCOPED_TRACE(castType);
        Random random(castType);
        CastWorld world;
        ShapeCast* const nearest = world.addCast(castType);
        ShapeCast* const all = world.addCast(castType, Frame(), alongX, 10, ShapeCast::ALL_CONTACTS);
        std::vector<RigidBody*> targets;

        int hitCount = 0;
        for (int round = 0; round < 200; ++round) {
            SCOPED_TRACE(round);
            // A round moves the casts, adds a target or removes one. These are the changes after
            // which a remembered result may be out of date.
            if (random.chance(0.3f)) {
                Frame const frame = randomFrame(random, 2);
                Direction const direction(randomPoint(random) - frame.getOrigin());
                for (ShapeCast* cast : {nearest, all}) {
                    cast->setFrame(frame);
                    cast->setDirection(direction);
                }
            } else if (targets.size() < 3 + random.below(8)) {
                targets.push_back(addConvexTarget(world, convexTypes[random.below(4)], randomFrame(random, 2)));
            } else {
                // With fewer than 3 targets the branch above adds one, so there is something to
                // choose from here.
                auto const chosen = targets.begin() + random.below(static_cast<unsigned int>(targets.size()));
                world.engine.destroy(*chosen);
                targets.erase(chosen);
            }
            world.step();

            // The reference has no history. It is not inserted, but asks the engine directly, and
            // must not remain there afterwards.
            ShapeCast fresh(all->getFrame(), all->getDirection(), 10, ShapeCast::ALL_CONTACTS);
            fresh.insertElement(makeCastElement(castType));
            fresh.forceUpdate(&world.engine);
            EXPECT_FALSE(fresh.isInsertedIntoEngine());
            // The kept cast tests the changed pairs alone, so a change that it overlooks leaves it
            // with an old result and breaks the comparison. The other kept cast is refreshed when
            // its contacts are listed.
            nearest->forceUpdate(ShapeCast::CAST_CHANGED);

            ASSERT_EQ(nearest->hasContact(), fresh.hasContact());
            // The floats are compared exactly: keeping results may save work but must not alter
            // them, and the nearest hit has to be the same in both modes.
            ASSERT_EQ(nearest->getLength(), fresh.getLength());
            ASSERT_EQ(listContacts(*all), listContacts(fresh));
            hitCount += fresh.hasContact();
        }
        // Guards against rounds that agree merely because nothing was hit.
        EXPECT_GT(hitCount, 40);
    }
}

TEST(ShapeCastEvents, ComeInEachStepWhileATargetIsAwakeAndHit)
{
    CastWorld world;
    RigidBody* const ball = world.addSphere(at(5, 3, 0));
    ball->setVelocity(0, -6, 0, true);
    ShapeCast* const cast = world.addCast(POINT_CAST_ELEMENT);
    int events = 0;
    Handler<ShapeCastEvent> handler([&](ShapeCastEvent& event) {
        ++events;
        EXPECT_EQ(event.getSource(), cast);
        // The ball is moving, so this also shows that the event comes with the hit at the ball's
        // present place, 0.5 from its centre.
        EXPECT_NEAR(cast->getPoint().getDistanceTo(ball->getOrigin()), 0.5f, 1e-3f);
    });
    cast->setShapeCastEventHandler(&handler);
    // The ball starts 3 above the ray and has not reached it after two steps, so the cast has gone
    // to sleep despite its handler.
    world.step(2);
    EXPECT_FALSE(cast->isActive());

    world.run(1);

    // The ball is 1 across and moves at 6, so it covers the ray for 1/6 of a second. At 60 steps
    // per second that would be 10 events, give or take one for where the steps fall.
    EXPECT_NEAR(events, /*diameter*/ 1 / (6 * timeStep), 1);
    EXPECT_FALSE(cast->isActive());
}

TEST(ShapeCastEvents, AreWithdrawnWithTheCastOrWhatItHit)
{
    enum Victim { CASTS, TARGET, TARGET_ELEMENT };
    for (Victim victim : {CASTS, TARGET, TARGET_ELEMENT}) {
        SCOPED_TRACE(victim);
        CastWorld world;
        RigidBody* const target = world.addSphere(at(5, 0, 0), 1, 0);
        ShapeCast* const casts[] = {world.addCast(POINT_CAST_ELEMENT), world.addCast(BOX_CAST_ELEMENT)};
        int events = 0;
        Handler<ShapeCastEvent> handler([&](ShapeCastEvent& event) {
            // Both casts hit in the same step, so a second event is due when the first is
            // delivered. It has to be dropped, as its cast or its target is gone by then.
            ASSERT_EQ(++events, 1);
            Element* const element = event.getSource()->getRemoteElement();
            if (victim == CASTS) {
                // This includes the cast whose event is being handled.
                for (ShapeCast* cast : casts)
                    world.engine.destroy(cast);
            } else if (victim == TARGET) {
                world.engine.destroy(target);
            } else {
                // Once removed, the element is no longer the body's, so the test deletes it.
                target->removeElement(element);
                delete element;
            }
        });
        for (ShapeCast* cast : casts)
            cast->setShapeCastEventHandler(&handler);

        world.step(2);

        EXPECT_EQ(events, 1);
    }
}

TEST(ShapeCastEvents, AHookMayDestroyTheCastWhileItLooksForTargets)
{
    // Each query brings the broad phase up to date before it casts, and the sensor's event comes
    // in the middle of that. The query has to notice that its cast is gone, and `getAllContacts`
    // then returns null.
    std::function<void(ShapeCast*)> const queries[] = {
        [](ShapeCast* cast) { cast->forceUpdate(ShapeCast::SYNCHRONIZE_AND_CAST); },
        [](ShapeCast* cast) { cast->forceUpdate(ShapeCast::COMMIT_AND_CAST); },
        [](ShapeCast* cast) { EXPECT_EQ(cast->getAllContacts(), nullptr); },
    };
    for (auto const& query : queries) {
        CastWorld world;
        world.add<SensorModule>();
        world.addSphere(at(5, 0, 0), 1, 0);
        // The sphere enters the broad phase before the cast exists, so this step cannot use up the
        // event meant for the query.
        world.step();
        ShapeCast* cast = world.addCast(SPHERE_CAST_ELEMENT, Frame(), alongX, 10, ShapeCast::ALL_CONTACTS);
        // Clearing the variable marks the cast as destroyed, which the check after the query uses
        // to prove that the handler ran in time.
        Handler<Event> handler([&](Event&) { world.engine.destroy(std::exchange(cast, nullptr)); });
        // The sensor finds the sphere at the broad phase's next update, which is the cast's.
        Sensor* const sensor = world.add<SphereSensor>(1.0f, at(5, 0, 0));
        sensor->setSensorEventHandler(&handler);
        world.engine.resetInteractions(sensor);

        query(cast);

        EXPECT_EQ(cast, nullptr);
        sensor->setSensorEventHandler(nullptr);
    }
}

TEST(ShapeCastElements, BoundsAreTheSweepsTightBox)
{
    // A quarter turn about z lays the shapes' x axes along the world's y.
    Frame const frame({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {1, 2, 3});
    // Half sizes in world axes, in the order of `castTypes`. The box's 0.5, 0.2 and 0.35 become
    // 0.2, 0.5 and 0.35 by the quarter turn.
    Vector const shapeExtents[] = {{0, 0, 0}, {0.5f, 0.5f, 0.5f}, {0.2f, 0.5f, 0.2f}, {0.2f, 0.5f, 0.35f}};
    CastWorld world;
    world.engine.setBoundsEnlargementFactor(0);
    for (int index = 0; index < 4; ++index) {
        ShapeCast* const cast = world.addCast(castTypes[index], frame, Direction(-3, 0, 4));
        world.step();
        AABB const& bounds = cast->getElements()->getHead()->getBounds();
        // The direction has length 5, so a sweep of 10 covers (-6, 0, 8) from (1, 2, 3). The
        // middle is (-2, 2, 7), and half the way adds (3, 0, 4) to the shape's own extent.
        EXPECT_TRUE(isNear(bounds.getOrigin(), {-2, 2, 7}));
        EXPECT_TRUE(isNear(bounds.getExtent(), shapeExtents[index] + Vector(3, 0, 4)));
    }
}

TEST(ShapeCastElements, NormalsPointOutOfTheShape)
{
    CastWorld world;
    Random random(1);
    auto* const cast = world.add<ShapeCast>(randomFrame(random), alongX, 1.0f, ShapeCast::NEAREST_CONTACT);
    // Points and normals are in the element's own coordinates. For the capsule of radius 5 and
    // height 4, the point (-5, 4, 0) lies beyond the axis end at x = -2, so the normal is (-3, 4,
    // 0) / 5.
    struct {
        ShapeCastElement* element;
        Point point;
        Vector normal;
    } const cases[] = {
        {new PointShapeCastElement, {0, 0, -2}, {0, 0, -1}},
        {new SphereShapeCastElement(5), {3, 4, 0}, {0.6f, 0.8f, 0}},
        {new CapsuleShapeCastElement(5, 4), {1.5f, 0, 5}, {0, 0, 1}},
        {new CapsuleShapeCastElement(5, 4), {-5, 4, 0}, {-0.6f, 0.8f, 0}},
        {new BoxShapeCastElement(Point(4, 1, 2)), {3, -1, 1}, {0, -1, 0}},
        {new BoxShapeCastElement(Point(4, 1, 0)), {3, 0.5f, -1}, {0, 0, 1}},
    };
    for (auto const& row : cases) {
        cast->insertElement(row.element);
        // The local frame changes after the insertion, so the element has to combine it with the
        // cast's frame when asked.
        row.element->setLocalFrame(randomFrame(random));
        Frame const frame = cast->getFrame().transformToParent(row.element->getLocalFrame());
        EXPECT_TRUE(isNear(row.element->getNormalAtGlobalPoint(frame.transformToParent(row.point)),
                           frame.transformToParent(row.normal)));
    }
    // At a corner three faces are equally near, and x wins.
    EXPECT_TRUE(isNear(BoxShapeCastElement(2, 2, 2).getNormalAtLocalPoint({1, 1, 1}), {1, 0, 0}));
}

TEST(ShapeCastModule, MakesItsClassesByIdAndTakesItsPairsAway)
{
    CastWorld world;
    std::set<unsigned int> expected = {11001, 11003, 11004, 11005, 11006, 11007, 11010, 11011, 11012};
    for (unsigned int first : {11020, 11030, 11040}) {
        for (unsigned int id = first; id < first + 6; ++id)
            expected.insert(id);
    }
    std::set<unsigned int> made;
    // The range reaches past the expected ids on both sides, so a class that turns up where none
    // is expected fails the test as well. Ids without a class give null and are skipped.
    for (unsigned int id = 10990; id < 11060; ++id) {
        if (std::unique_ptr<Item> const item{world.engine.createInstanceOf(id)})
            made.insert(item->getClassID());
    }
    EXPECT_EQ(made, expected);

    // With the module gone, its pairs must be gone too: the sphere stands right in the path, and
    // the cast passes through it.
    world.engine.destroy(world.engine.findModule(ShapeCastModule::classID()));
    world.addSphere(at(5, 0, 0), 1, 0);
    EXPECT_FALSE(world.hits(world.addCast(SPHERE_CAST_ELEMENT)));
}
