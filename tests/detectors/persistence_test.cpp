// How contacts last from step to step: the contact manager, and the bases as a host's own detector sees them.
#include "detectors/tvk_rbcachingdetector.h"
#include "detectors/tvk_rbmultiplecontactcollisiondetector.h"
#include "support/contacts.h"
#include "support/matchers.h"

using namespace tvk;
using namespace test;

namespace {

// The two normals are perpendicular, so their contacts cannot share a group.
Direction const up(0, 1, 0);
Direction const sideways(1, 0, 0);

class ContactManager : public testing::Test {
protected:
    // Puts one point on the ground at `x` and its partner `gap` further along the normal. Without
    // a `surface` the ground is rubber too.
    void offer(float x, float gap = 0, Direction const& normal = up, RBMaterial* surface = nullptr, int feature = 0)
    {
        Point const point(x, 0, 0);
        manager.insertContact(point, point + normal.scale(gap), normal, feature, 0, ground, body,
                              surface ? surface : &rubber, &rubber, 0, 0);
    }

    // The places come in the manager's own order, so comparing them also checks which slot a
    // contact was put in.
    std::vector<float> getPlaces() const
    {
        std::vector<float> places;
        for (unsigned int index = 0; index < manager.getContactCount(); ++index)
            places.push_back(manager.getContact(index)->getPoint().getX());
        return places;
    }

    Space world;
    // Friction and restitution are products, so a material of ones leaves the other material's
    // values as they are.
    RBMaterial rubber{1, 1, 1};
    RigidBody* ground = world.addStaticBody();
    RigidBody* body = world.addBody(Point(0, 1, 0));
    // Declared last and so destroyed first, while the bodies and the material its rows were made
    // with still exist.
    RBContactManager manager;
};

TEST_F(ContactManager, TheSamePlaceKeepsItsImpulseAndAFullNormalGivesUpItsNearest)
{
    for (float x : {0.0f, 1.0f, 2.0f})
        offer(x);
    // The impulse marks the old rows: one that is kept still has 5, and one that is replaced
    // starts at 0.
    for (unsigned int index = 0; index < 3; ++index)
        manager.getContact(index)->setMagnitude(5);

    // 1/64 is near enough to 0 to count as the same place, and it is exact in binary, so the
    // places can be compared for equality.
    offer(0.015625f);
    // The group already holds three, so this takes the slot of its nearest member, the one at 1.
    offer(1.25f);
    // Another normal means another group with room of its own, so nothing has to give way.
    offer(7, 0, sideways);

    EXPECT_EQ(getPlaces(), (std::vector<float>{0.015625f, 1.25f, 2, 7}));
    EXPECT_EQ(manager.getContact(0)->getMagnitude(), 5);
    EXPECT_EQ(manager.getContact(1)->getMagnitude(), 0);

    // A group that is over its limit does not grow either.
    manager.setMaximumContactCount(2);
    // The group has three members with a limit of two. The new contact replaces the nearest, 2,
    // and the count stays at three.
    offer(3);
    EXPECT_EQ(getPlaces(), (std::vector<float>{0.015625f, 1.25f, 3, 7}));
    // A copy starts empty, so no row belongs to two managers.
    EXPECT_EQ(RBContactManager(manager).getContactCount(), 0u);
}

TEST_F(ContactManager, MakesNoRowsForBodiesThatNoModuleServes)
{
    // Neither body is added to a world, so there is no module to supply rows. Both `insertContact`
    // and `begin` have to cope with that.
    RigidBody loose(Frame(), 1);
    RigidBody looseGround;
    Point const point(0, 0, 0);
    manager.insertContact(point, point, Direction(0, 1, 0), 1, 0, &looseGround, &loose, &rubber, &rubber, 0, 0);
    manager.begin(1.0f / 60);

    EXPECT_EQ(manager.getContactCount(), 0u);
}

TEST_F(ContactManager, AContactLastsUntilItSlidesOrOpensBeyondTheMargin)
{
    struct Case {
        Vector move;
        float sinkingSpeed;
        float velocityScaling;
        bool lasts;
    };
    // Sliding 0.015 is forgiven and 0.025 is not, while sinking in has no limit even at 0.3. A gap
    // of 0.03 lasts only if the body approaches fast enough: 0.7 will do and 0.5 will not. With a
    // velocity scaling of 0 even a speed of 50 does not help, nor does moving away.
    Case const cases[] = {
        {{0.015f, 0.015f, 0}, 0, 1, true}, {{0, -0.3f, 0}, 0, 1, true},    {{0.025f, 0, 0}, 0, 1, false},
        {{0, 0.03f, 0}, 0.5f, 1, false},   {{0, 0.03f, 0}, 0.7f, 1, true}, {{0, 0.03f, 0}, 50, 0, false},
        {{0, 0.03f, 0}, -50, 1, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(&c - cases);
        // The cases share one manager, so each has to start without the last one's contact.
        manager.clear();
        manager.setVelocityScaling(c.velocityScaling);
        // The offer comes before the move, since a contact is judged by how far the bodies have
        // shifted after it was made. That is why the body need not be put back between cases.
        offer(1);
        body->translate(c.move);
        body->setVelocity(0, -c.sinkingSpeed, 0, false);

        manager.begin(timeStep);

        // It must stop here on a wrong count, because the lines below read contact 0.
        ASSERT_EQ(manager.getContactCount(), c.lasts ? 1u : 0u);
        if (c.lasts) {
            // The reported point is midway between the two anchors. Only one of them moved with
            // the body, so it shifts by half: 0.015 becomes 0.0075.
            EXPECT_TRUE(isNear(manager.getContact(0)->getPoint(), Point(1, 0, 0) + c.move / 2));
            EXPECT_NEAR(manager.getContact(0)->getConstraintError(), c.move.getY(), 1e-6f);
        }
    }
}

TEST_F(ContactManager, TheMarginIsTooFarApartButNotTooFarAside)
{
    // A fresh manager measures with the default margin.
    offer(1, margin);
    EXPECT_EQ(manager.getContactCount(), 0u);

    // From its first contact on, it measures with the module's, here a binary fraction so that the moves are exact.
    float const epsilon = 1.0f / 64;
    world.module->setCollisionEpsilon(epsilon);
    for (Vector const& move : {Vector(epsilon, 0, 0), Vector(0, epsilon, 0)}) {
        SCOPED_TRACE(move);
        manager.clear();
        offer(1);
        body->translate(move);

        manager.begin(timeStep);

        // The same distance is judged differently by direction: sideways a full margin still
        // lasts, while along the normal it already ends the contact.
        EXPECT_EQ(manager.getContactCount(), move.getY() == 0 ? 1u : 0u);
        // Both moves have to start from the same position.
        body->translate(-move);
    }
}

TEST_F(ContactManager, NormalsAtTheGroupsLeastCosineFallIntoSeparateGroups)
{
    // With room for one contact per group, two can survive only in separate groups.
    manager.setMaximumContactCount(1);
    offer(0, 0, sideways);
    // The cosine between this normal and `sideways` is 0.99, right on the limit, so a group must
    // demand more than that.
    offer(5, 0, Direction(0.99f, std::sqrt(1 - square(0.99f)), 0, true));

    EXPECT_EQ(getPlaces(), (std::vector<float>{0, 5}));
}

TEST_F(ContactManager, AContactThatReachesAnotherFeatureTakesItsMaterial)
{
    RBMaterial ice(0.1f, 0.05f, 0);
    // A single slot forces the contact at 1 to replace the one at 0.
    manager.setMaximumContactCount(1);
    // Whether it counts as the same place or replaces the old one, and on the same feature or another.
    for (float x : {0.01f, 1.0f}) {
        for (int feature : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "at " << x << ", feature " << feature);
            manager.clear();
            // Rubber is all ones, so the row shows the values of the ice unchanged.
            offer(0, 0, up, &ice, 1);
            EXPECT_EQ(manager.getContact(0)->getDynamicFriction(), 0.05f);

            offer(x, 0, up, &rubber, feature);

            RBContactConstraint const* const row = manager.getContact(0);
            // On feature 1 the row keeps 0.05 although rubber was offered, because the material is
            // taken over only when the feature changes.
            EXPECT_EQ(row->getDynamicFriction(), feature == 1 ? 0.05f : 1);
            if (feature == 2) {
                EXPECT_EQ(Vector(row->getStaticFriction(), row->getDynamicFriction(), row->getRestitution()),
                          Vector(1, 1, 1));
            }
        }
    }
}

/// Hands its pair test over to the running test case.
class ScriptedDetector : public RBMultipleContactCollisionDetector {
public:
    // The copy takes along the `script` pointer, so the detectors the engine makes from the
    // prototype run the fixture's function.
    Item* createNewInstance() const override { return new ScriptedDetector(*this); }

    RBContactConstraint* touch(float x, int hashCode, Direction const& normal = up)
    {
        return insertContactConstraint({x, 0, 0}, normal, 0, hashCode, 0, 0);
    }

    // It points to the fixture's variable and not to a function of its own, so a new script
    // reaches live detectors at once. It must be set before a pair runs.
    std::function<void(ScriptedDetector&)>* script = nullptr;

protected:
    void onInteract(float dt) override
    {
        // The base class does its part of the step first, so that the script reports contacts
        // where a real pair test would.
        RBMultipleContactCollisionDetector::onInteract(dt);
        (*script)(*this);
    }
};

class MultipleContacts : public testing::Test {
protected:
    MultipleContacts()
    {
        auto* const prototype = new ScriptedDetector;
        prototype->script = &script;
        // The prototype has to be registered before the spheres meet, since their detector is made
        // from it.
        world.engine.registerVolatileInteraction(SPHERE_ELEMENT, SPHERE_ELEMENT, prototype);
        world.addSphere(Frame());
        // Both spheres sit at the same place, so the pair stays in touch and the script runs in
        // each step.
        world.addSphere(Frame());
    }

    /// Returns the number of rows solved.
    std::size_t step(std::function<void(ScriptedDetector&)> pairTest)
    {
        script = std::move(pairTest);
        return stepAndGetContacts(world).size();
    }

    Space world;
    std::function<void(ScriptedDetector&)> script;
};

TEST_F(MultipleContacts, AContactReportedTwiceGetsOneRowUnlessItHasNoHashCode)
{
    std::size_t const rows = step([](ScriptedDetector& detector) {
        // The first three calls share one row, matched by hash code or by nearness, and it keeps
        // its first point. The other three each add one, which makes four. A hash code of 0 is not
        // matched even at the same place.
        RBContactConstraint const* const first = detector.touch(0, 1);
        EXPECT_EQ(detector.touch(0, 1), first);
        EXPECT_EQ(detector.touch(0.01f, 2), first);
        EXPECT_EQ(first->getPoint(), Point());

        EXPECT_NE(detector.touch(0.03f, 3), first);
        EXPECT_NE(detector.touch(0, 4, sideways), first);
        EXPECT_NE(detector.touch(0, 0), first);
    });
    EXPECT_EQ(rows, 4u);
}

TEST_F(MultipleContacts, AHashCodeKeepsItsImpulseOnlyWhileItIsReportedInEveryStep)
{
    RBContactConstraint* row = nullptr;
    step([&](ScriptedDetector& detector) {
        row = detector.touch(0, 1);
        EXPECT_TRUE(detector.hasContact());
    });
    step([&](ScriptedDetector& detector) {
        // The same row comes back for the same hash code, but a contact carried over counts only
        // once it has an impulse.
        EXPECT_EQ(detector.touch(0, 1), row);
        EXPECT_FALSE(detector.hasContact()) << "the row has never pushed";
    });

    // Stands in for a push by the solver, so that the next step has an impulse to preserve.
    row->setMagnitude(2);
    world.material->setNominalRestitution(1);
    step([&](ScriptedDetector& detector) {
        // The point is 0.3 away from the old one, so only the hash code can have found the row.
        EXPECT_EQ(detector.touch(0.3f, 1)->getMagnitude(), 2);
        EXPECT_TRUE(detector.hasContact());
        EXPECT_EQ(detector.touch(0, 2)->getRestitution(), 0) << "as the first row has it";
    });

    // A single step without a report gives the row up, so the same hash code then starts again
    // from 0.
    EXPECT_EQ(step([](ScriptedDetector&) {}), 0u);
    step([](ScriptedDetector& detector) { EXPECT_EQ(detector.touch(0.3f, 1)->getMagnitude(), 0); });
}

TEST_F(MultipleContacts, ACopyOfALiveDetectorTakesNoneOfItsRows)
{
    // Opens the protected `onRemove`, so the test can end the copy as the engine would end a pair.
    struct Copy : ScriptedDetector {
        explicit Copy(ScriptedDetector const& source) : ScriptedDetector(source) {}
        using ScriptedDetector::onRemove;
    };
    RBContactConstraint* row = nullptr;
    ScriptedDetector* live = nullptr;
    step([&](ScriptedDetector& detector) {
        row = detector.touch(0, 1);
        live = &detector;
    });
    ASSERT_TRUE(live->hasContact());

    {
        Copy copy(*live);
        EXPECT_FALSE(copy.hasContact());
        Array<RBConstraint*> rows;
        copy.collectConstraints(&rows);
        EXPECT_TRUE(rows.isEmpty());
        // Were the rows shared, they would go back to the pool here and again when the live pair ends.
        copy.onRemove();
    }

    // The live detector must still find its own row after the copy has been removed and destroyed.
    EXPECT_EQ(step([&](ScriptedDetector& detector) { EXPECT_EQ(detector.touch(0, 1), row); }), 1u);
}

/// Treats its two spheres as the points at their centres, and measures only when they may be close.
class PointDetector : public RBCachingDetector {
public:
    explicit PointDetector(int* measurements) : measurements(measurements) {}
    // Hands on only the counter, so a new instance starts without any remembered gap.
    Item* createNewInstance() const override { return new PointDetector(measurements); }

    float getVelocityScaling() const { return getContactManager()->getVelocityScaling(); }
    /// That of the last pair to run.
    static float getStepBound() { return s_maximumMovement; }

protected:
    void onInteract(float dt) override
    {
        // The base class has to run before `isClose` is asked, and `finish` ends the step whether
        // or not there was a measurement.
        RBCachingDetector::onInteract(dt);
        if (isClose()) {
            ++*measurements;
            Point const point1 = getRBElement1()->getGlobalGeometryFrame().getOrigin();
            Point const point2 = getRBElement2()->getGlobalGeometryFrame().getOrigin();
            reportClosestPoint(point1, point2, Direction(point2 - point1));
        }
        finish();
    }

private:
    // Borrowed from the fixture, and shared by the prototype and its instances.
    int* measurements = nullptr;
};

class CachingDetector : public testing::Test {
protected:
    CachingDetector()
    {
        world.engine.registerVolatileInteraction(SPHERE_ELEMENT, SPHERE_ELEMENT, new PointDetector(&measurements));
        world.addSphere(Frame(), 0.5f, 0);
        // The spheres overlap, so the engine runs the pair, but their centres are 0.5 apart, and
        // that is the gap this detector sees.
        body = world.addSphere(at(0.5f, 0, 0));
        // This step makes the first measurement, so `measurements` is 1 when a test begins.
        world.step();
    }

    PointDetector* getDetector() const
    {
        return static_cast<PointDetector*>((*getElement(body)->getVolatileInteractions())[0]);
    }

    Space world;
    RigidBody* body = nullptr;
    int measurements = 0;
};

TEST_F(CachingDetector, SkipsTheTestForAsLongAsTheGapCannotHaveClosed)
{
    // At rest a step uses up one margin of the gap of 0.5.
    world.step(23);
    // With the fixture's step this makes 24 steps on one measurement. The second has to fall
    // within steps 25 to 27, when the margins used up reach 0.5.
    EXPECT_EQ(measurements, 1);
    world.step(3);
    EXPECT_EQ(measurements, 2);

    body->setVelocity(-4, 0, 0, true);
    world.run(0.5f);
    // At speed 4 the gap is gone after an eighth of a second. A detector that trusted its old
    // distance too long would let the body pass the centre.
    EXPECT_GE(body->getOrigin().getX(), -1e-3f);
}

TEST_F(CachingDetector, AGapWithinTheMarginBoundsTheStepByTheMarginAlone)
{
    float const epsilon = 1.0f / 64;
    world.module->setCollisionEpsilon(epsilon);
    float const speed = 3;
    for (float gap : {0.0f, epsilon, 2 * epsilon}) {
        SCOPED_TRACE(gap);
        body->setFrame(at(gap, 0, 0));
        body->setVelocity(0, 0, 0, true);
        body->setAngularVelocity(0, 0, 0, true);
        // A step at rest lets the detector see the new gap before the speed is set.
        world.step();
        // The motion is across the gap, so it does not count as approach.
        body->setVelocity(0, speed, 0, true);

        world.step();

        // Up to and including one margin the bound is the margin alone. At two margins the speed
        // adds its share, 3 * timeStep.
        EXPECT_FLOAT_EQ(PointDetector::getStepBound(), gap <= epsilon ? epsilon : epsilon + speed * timeStep);
    }
}

TEST_F(CachingDetector, NoticesABodyPutDownElsewhere)
{
    // The body jumps without any velocity, so the remembered gap of 0.5 has to be dropped because
    // of the new position.
    body->setFrame(at(0.01f, 0, 0));
    EXPECT_EQ(stepAndGetContacts(world).size(), 1u);
}

TEST_F(CachingDetector, NoticesAnElementMovedOnItsBody)
{
    // Only the element moves, from 0.5 to 0.01, while the body's own frame stays the same.
    getElement(body)->setLocalGeometryFrame(at(-0.49f, 0, 0));
    EXPECT_EQ(stepAndGetContacts(world).size(), 1u);
}

TEST_F(CachingDetector, ForgetsItsLastPairWhenItIsRecycled)
{
    PointDetector* const detector = getDetector();
    // Leaves a setting that differs from a new detector's, to show later whether recycling resets
    // it.
    detector->setVelocityTest(false);
    ASSERT_EQ(detector->getVelocityScaling(), 0);
    world.destroyBody(body);

    body = world.addSphere(at(0.01f, 0, 0));

    EXPECT_EQ(stepAndGetContacts(world).size(), 1u);
    // The same address proves that the old detector was used again, without which the checks
    // around it would say nothing about recycling.
    ASSERT_EQ(getDetector(), detector);
    EXPECT_EQ(detector->getVelocityScaling(), 1);
}

} // namespace
