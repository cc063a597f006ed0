/*
 * Steps small worlds with hand-picked rows and compares the velocities, impulses and frames that
 * come out with values worked out on paper, replayed on copies of the bodies, or taken from a
 * second run. A test owns its rows and gives the world pointers to them, so the rows have to stay
 * in place while the world steps. Tests that need an exact answer start from ExactWorld, and the
 * Friction tests share BoxOnPlane, whose refresh callback renews the contacts as the box moves.
 * Velocities, settings and warm-start magnitudes go in before the step, and the results are read
 * back from the same bodies and rows.
 */
#include "rigidbody/row_feeder.h"
#include "support/matchers.h"
#include "support/random_geometry.h"

#include <array>
#include <deque>

using namespace tvk;
using namespace test;

namespace {

// NO_FRICTION is left out, so a test that loops over these may expect the contacts to brake or
// carry a body.
constexpr SorvanicSolver::FrictionModel frictionModels[] = {SorvanicSolver::SLIDING_DIRECTION_FRICTION,
                                                            SorvanicSolver::TANGENT_BASIS_FRICTION,
                                                            SorvanicSolver::PRESTEP_FRICTION};

/// A world without gravity or sleep, in which the solver neither tolerates an error nor bounds a spin.
struct ExactWorld : World {
    ExactWorld()
    {
        setGravity({});
        preventSleep();
        solver->setTolerance(0);
        solver->setRotationEpsilon(100);
    }
};

/// A unit cube whose four lower corners have contact rows against the plane y = 0.
struct BoxOnPlane {
    // Expects a new world, and leaves the box resting on its four rows, so that a test can set it
    // moving from a settled state.
    BoxOnPlane(World& world, float staticFriction, float dynamicFriction)
        : ground(world.addStaticBody()), box(world.addBody({0, 0.5f, 0}, 1, World::getBoxInertia({1, 1, 1}, 1)))
    {
        world.preventSleep();
        for (RBContactConstraint& row : rows) {
            // The assignment replaces the whole row, so the static coefficient has to be set after
            // it.
            row = makeSupport(ground, box, dynamicFriction);
            row.setStaticFriction(staticFriction);
        }
        // The callback holds this, and the feeder holds the addresses of the rows, so the scene
        // must be neither copied nor moved and must outlive the last step of the world.
        feed(world, {&rows[0], &rows[1], &rows[2], &rows[3]})->refresh = [this] {
            for (unsigned int corner = 0; corner < 4; ++corner) {
                // Bit 0 of the corner picks the side in x and bit 1 the side in z: corner 2 is
                // (-0.5, -0.5, 0.5).
                Point const local(corner & 1 ? 0.5f : -0.5f, -0.5f, corner & 2 ? 0.5f : -0.5f);
                rows[corner].setPoint(box->getFrame().transformToParent(local));
                // The plane is y = 0, so the height of the corner is its separation: positive when
                // apart, negative when it overlaps.
                rows[corner].setConstraintError(rows[corner].getPoint().getY());
            }
        };
        world.step(10);
    }

    RigidBody* ground;
    RigidBody* box;
    std::array<RBContactConstraint, 4> rows;
};

// The impulse along the plane that the row reports for its second body, as a vector in world axes.
Vector getFrictionImpulse(RBContactConstraint const& row)
{
    return row.getFrictionDirection().scale(row.getFrictionMagnitude());
}

} // namespace

TEST(Rows, ResetForgetsTheSolveButOnlyAContactItsBounds)
{
    RBPointConstraint point;
    RBContactConstraint contact;
    // Both pointers need the same type for the list to be deduced. The calls thus go through the
    // base type, and the different bounds at the end show that reset still acts on the actual kind
    // of row.
    for (RBPointConstraint* row : {&point, static_cast<RBPointConstraint*>(&contact)}) {
        row->setAxis({0, 0, 3});
        // The points differ by 2 along z, and the error is half of that, measured from the middle.
        // The axis length of 3 does not count: a plain dot product would give 6.
        row->setMidPoint({0, 0, 0}, {4, 0, 2});
        EXPECT_EQ(row->getPoint(), Point(2, 0, 1));
        EXPECT_FLOAT_EQ(row->getConstraintError(), 1);
        row->setMinimumMagnitude(-5);
        // Cleaning comes before setMagnitude, so the check below also shows that a new magnitude
        // does not make a row dirty, whereas reset does.
        row->clearDirty();
        row->setMagnitude(2);
        EXPECT_FALSE(row->isDirty());

        row->reset();

        EXPECT_TRUE(row->isDirty());
        EXPECT_EQ(row->getMagnitude(), 0);
        EXPECT_EQ(row->getConstraintError(), 0);
    }
    EXPECT_EQ(point.getMinimumMagnitude(), -5);
    EXPECT_EQ(contact.getMinimumMagnitude(), 0);
}

// Replays the reported magnitude on copies of the bodies, by the rule for the kind of row, and
// checks that the copies end up like the solved bodies and that the row's own velocity is the one
// asked for.
TEST(Solver, EachKindOfRowGetsItsVelocityByTheImpulseItReports)
{
    enum Kind { POINT, LINEAR, ANGULAR, ANGULAR_LINEAR };
    Random random(5);
    for (Kind kind : {POINT, LINEAR, ANGULAR, ANGULAR_LINEAR}) {
        SCOPED_TRACE(kind);
        ExactWorld world;
        RigidBody* bodies[] = {world.addBody(randomFrame(random), 2, InertiaTensor(1, 2, 3)),
                               world.addBody(randomFrame(random), 5, InertiaTensor(3, 2, 4, 0.5f, 0.2f, -0.3f))};
        for (RigidBody* body : bodies) {
            body->setVelocity(randomVector(random), false);
            body->setAngularVelocity(randomVector(random), false);
        }
        // Copied after the velocities are set and before the step, so the copies hold the state
        // that the solver starts from.
        RigidBody expected[] = {*bodies[0], *bodies[1]};
        Vector const axes[] = {randomVector(random), randomVector(random)};
        Point const point = randomPoint(random);

        RBPointConstraint pointRow;
        RBLinearConstraint linearRow;
        RBAngularConstraint angularRow;
        RBAngularLinearConstraint angularLinearRow;
        // Indexed by Kind, so the order here must follow the enumeration.
        RBConstraint* const rows[] = {&pointRow, &linearRow, &angularRow, &angularLinearRow};
        RBConstraint& row = *rows[kind];
        pointRow.setPoint(point);
        row.setBody1(bodies[0]);
        row.setBody2(bodies[1]);
        row.setAxis1(axes[0]);
        row.setAxis2(axes[1]);
        row.setTarget(1.5f);
        row.setConstraintError(0.01f);
        // A warm start, so that the replay only fits if the row reports the total impulse of the
        // step and not just what was added to the warm start.
        row.setMagnitude(4);
        feed(world, {&row});

        world.step();

        float velocity = 0;
        for (int side = 0; side < 2; ++side) {
            // An impulse acts along minus the first axis on body 1 and plus the second axis on
            // body 2. The axes are neither equal nor of unit length, so mixing them up or leaving
            // out their length would show.
            Vector const axis = side == 0 ? -axes[0] : axes[1];
            RigidBody& body = expected[side];
            if (kind == POINT) {
                body.applyImpulse(point, axis * row.getMagnitude(), false);
                velocity += axis.dot(body.getGlobalPointVelocity(point));
            } else if (kind == ANGULAR || (kind == ANGULAR_LINEAR && side == 0)) {
                body.addAngularMomentum(axis * row.getMagnitude(), false);
                velocity += axis.dot(body.getAngularVelocity());
            } else {
                body.addLinearMomentum(axis * row.getMagnitude(), false);
                velocity += axis.dot(body.getVelocity());
            }
            EXPECT_TRUE(isNear(bodies[side]->getVelocity(), body.getVelocity(), 1e-4f));
            EXPECT_TRUE(isNear(bodies[side]->getAngularVelocity(), body.getAngularVelocity(), 1e-4f));
        }
        // A point row takes its target as it stands and the other kinds take it negated. The
        // correction is 20 times the error, here 0.2, and is subtracted in both cases: 1.5 - 0.2 =
        // 1.3 for a point row and -1.5 - 0.2 = -1.7 for the others.
        EXPECT_NEAR(velocity, (kind == POINT ? 1.5f : -1.5f) - 20 * 0.01f, 1e-4f);
    }
}

TEST(Solver, KeepsAnImpulseWithinItsBoundsAndLeavesASmallResidualAlone)
{
    // The body has unit mass, so impulse and velocity are the same number. With a last magnitude
    // of 10 the warm start of 5 is cut to the maximum of 2. With 2 it is 1, and the 0.005 missing
    // from 1.005 is left alone. With 4 and a wish for -1 the impulse ends at the minimum of 0, and
    // the row goes on showing 4, so a magnitude need not be from the latest step.
    struct Case {
        char const* name;
        float wanted, lastMagnitude;
        float velocity, magnitude;
    } const cases[] = {
        {"free", 1, 0, 1, 1},
        {"at the maximum", 3, 0, 2, 2},
        {"a warm start beyond the bounds", 5, 10, 2, 2},
        {"the warm start is half the last impulse, and is within the tolerance", 1.005f, 2, 1, 1},
        {"an impulse of 0 is not stored", -1, 4, 0, 4},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Not an ExactWorld, whose tolerance of 0 would have the solver remove the small residual
        // too.
        World world;
        world.setGravity({});
        RigidBody* body = world.addBody();
        auto row = makeRow<RBLinearConstraint>(world.addStaticBody(), body, {1, 0, 0});
        // A linear row drives the velocity to minus its target, hence the sign.
        row.setTarget(-c.wanted);
        row.setMinimumMagnitude(0);
        row.setMaximumMagnitude(2);
        row.setMagnitude(c.lastMagnitude);
        feed(world, {&row});

        world.step();

        EXPECT_NEAR(body->getVelocity().getX(), c.velocity, 1e-6f);
        EXPECT_EQ(row.getMagnitude(), c.magnitude);
    }
}

TEST(Solver, PassesOverRowsThatCanMoveNothing)
{
    ExactWorld world;
    RigidBody* ground = world.addStaticBody();
    RigidBody* activeGround = world.addStaticBody();
    activeGround->setActive(true);
    RigidBody* sleeper = world.addBody();
    sleeper->setActive(false);
    // It has mass, but its default tensor gives no response to a torque, so an angular row on it
    // has a diagonal of 0, by which no impulse can be worked out.
    RigidBody* withoutTensor = world.addBody(Point(), 1, InertiaTensor());

    auto twoStatic = makeRow<RBLinearConstraint>(ground, activeGround, {1, 0, 0});
    auto twoInactive = makeRow<RBLinearConstraint>(ground, sleeper, {1, 0, 0});
    auto ofNoKind = makeRow<RBConstraint>(ground, withoutTensor, {1, 0, 0});
    auto zeroDiagonal = makeRow<RBAngularConstraint>(ground, withoutTensor, {1, 0, 0});
    std::vector<RBConstraint*> const rows{&twoStatic, &twoInactive, &ofNoKind, &zeroDiagonal};
    for (RBConstraint* row : rows) {
        // With a target to reach, a row that was solved would store an impulse of its own over the
        // 4, so a magnitude still at 4 shows that the row was passed over.
        row->setTarget(1);
        row->setMagnitude(4);
    }
    feed(world, rows);

    world.step(2);

    for (RBConstraint* row : rows)
        EXPECT_EQ(row->getMagnitude(), 4) << row->getClassName();
    for (RigidBody* body : {activeGround, sleeper, withoutTensor})
        EXPECT_TRUE(isNear(body->getFrame(), Frame()));
}

TEST(Solver, ASleepingPartnerStandsStill)
{
    ExactWorld world;
    RigidBody* sleeper = world.addBody();
    // The velocity stays stored while the body sleeps. The row must take it as 0: the partner is
    // then braked from 1 to 0, whereas counting the 5 would drag it along.
    sleeper->setVelocity(5, 0, 0, false);
    sleeper->setActive(false);
    RigidBody* body = world.addBody();
    body->setVelocity(1, 0, 0, false);
    auto row = makeRow<RBLinearConstraint>(sleeper, body, {1, 0, 0});
    feed(world, {&row});

    world.step();

    EXPECT_NEAR(body->getVelocity().getX(), 0, 1e-5f);
    EXPECT_EQ(sleeper->getVelocity(), Vector(5, 0, 0));
    EXPECT_EQ(sleeper->getOrigin(), Point());
}

TEST(Solver, BoundsTheGainOfSpinAboutEachOfTheBodysAxes)
{
    World world;
    world.setGravity({});
    Random random(2);
    Frame const frame = randomFrame(random);
    RigidBody* body = world.addBody(frame);
    body->setAngularVelocity(frame.transformToParent(Vector(0, 10, 10)), false);
    // Over 0.01 s this would add 100, 100 and -100 to the local spin of (0, 10, 10).
    body->setAngularAcceleration(frame.transformToParent(Vector(1e4f, 1e4f, -1e4f)), false);

    world.step(1, 0.01f);

    // The gain is bounded at 4, a turn of 0.04 in the step: 0 becomes 4 and 10 becomes 14. On the
    // third axis 10 - 100 = -90 ends at -4 and not at 6, because losing spin is not bounded, only
    // what builds up beyond zero in the other direction.
    EXPECT_TRUE(isNear(frame.transformToLocal(body->getAngularVelocity()), {4, 14, -4}, 1e-3f));
}

TEST(Solver, DampsByStepsAndMovesNothingInNoTime)
{
    // Each setting takes its share of its own velocity once a step, whether or not the other is set.
    struct Case {
        float linear, angular;
    };
    for (Case const c : {Case{0.1f, 0.5f}, Case{0.1f, 0}, Case{0, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << "linear " << c.linear << ", angular " << c.angular);
        World world;
        world.solver->setLinearDamping(c.linear);
        world.solver->setAngularDamping(c.angular);
        RigidBody* body = world.addBody();
        body->setVelocity(1, 0, 0, false);
        body->setAngularVelocity(0, 2, 0, false);

        // Two steps of no length. Damping counts steps and not seconds, so 0.1 leaves 1 * 0.9 *
        // 0.9 = 0.81 of the velocity and 0.5 leaves 2 * 0.5 * 0.5 = 0.5 of the spin, while gravity
        // adds nothing and the frame stays exactly as it was.
        world.step(2, 0);

        EXPECT_TRUE(isNear(body->getVelocity(), {square(1 - c.linear), 0, 0}));
        EXPECT_TRUE(isNear(body->getAngularVelocity(), {0, 2 * square(1 - c.angular), 0}));
        EXPECT_EQ(body->getFrame(), Frame());
    }
}

TEST(Solver, GrowsItsRecordsAndThenAllocatesNothing)
{
    World world(SorvanicSolver::TANGENT_BASIS_FRICTION);
    world.preventSleep();
    RigidBody* ground = world.addStaticBody();
    // Sized at once, because the feeder keeps pointers to the elements, which a growing vector
    // would move.
    std::vector<RBContactConstraint> rows(150);
    RowFeeder* feeder = feed(world, {});
    for (RBContactConstraint& row : rows) {
        // The masses run from 1 to 7 and start over, so a row that got its neighbour's record
        // would carry the wrong weight below.
        row = makeSupport(ground, world.addBody(Point(), static_cast<float>(1 + feeder->rows.size() % 7)), 0.5f);
        feeder->rows.push_back(&row);
    }

    // The first steps may allocate, as the records grow to the 150 rows; from then on the count
    // has to stand still.
    world.step(3);
    unsigned int const allocations = world.memory.getAllocationCount();
    world.step(10);

    EXPECT_EQ(world.memory.getAllocationCount(), allocations);
    // A row that holds up its own body alone gives mass * gravity * timeStep in each step.
    for (RBContactConstraint const& row : rows)
        EXPECT_NEAR(row.getMagnitude() / row.getBody2()->getMass(), gravity * timeStep, 0.02f);
}

TEST(Solver, ReallocatesNowAndThenWhileItsRowsCreepUp)
{
    World world(SorvanicSolver::TANGENT_BASIS_FRICTION);
    world.preventSleep();
    RigidBody* ground = world.addStaticBody();
    // Growing from nothing by 16 up to 128 and by an eighth after that takes about 16 allocations
    // to pass 300 records, so seven arrays need about 112, below the bound of 150.
    constexpr std::size_t steps = 300;
    std::vector<RBContactConstraint> rows(steps);
    for (RBContactConstraint& row : rows)
        row = makeSupport(ground, world.addBody(), 0.5f);
    RowFeeder* feeder = feed(world, {});
    // A step without rows first, so that what the bodies alone need is allocated before the
    // counting starts.
    world.step();

    unsigned int const allocations = world.memory.getAllocationCount();
    for (RBContactConstraint& row : rows) {
        feeder->rows.push_back(&row);
        world.step();
    }

    // Growth by one record at a time would take one for each step and array. The solver's four arrays of row
    // records and the module's three of rows each grow by an eighth, and at least by 16.
    EXPECT_LT(world.memory.getAllocationCount() - allocations, steps / 2);
}

TEST(Solver, ACopyTakesTheSettingsOnly)
{
    World world;
    // The solver has already worked for this world when it is assigned to. It must keep its module
    // and go on solving, which the step after the assignment tries out.
    world.addBody();
    world.step();
    SorvanicSolver tuned(SorvanicSolver::NO_FRICTION, 7, 0.5f);
    tuned.setLinearDamping(0.25f);
    tuned.setErrorReduction(3);
    tuned.setRotationEpsilon(0.2f);

    *world.solver = tuned;
    // A newly built copy belongs to no module, while the assigned solver keeps the one it had.
    SorvanicSolver const copy = *world.solver;
    world.step();

    EXPECT_EQ(world.solver->getRigidBodyModule(), world.module);
    EXPECT_EQ(copy.getRigidBodyModule(), nullptr);
    EXPECT_EQ(copy.getMaximumIterations(), 7u);
    EXPECT_EQ(copy.getFrictionModel(), SorvanicSolver::NO_FRICTION);
    EXPECT_EQ(copy.getLinearDamping(), 0.25f);
    EXPECT_EQ(copy.getTolerance(), 0.5f);
    EXPECT_EQ(copy.getErrorReduction(), 3);
    EXPECT_EQ(copy.getRotationEpsilon(), 0.2f);
}

TEST(Contact, SetsTheSeparatingSpeed)
{
    // With a restitution of 0.5, an approach at 1 leaves at 0.5. An overlap of 0.1 is corrected at
    // 20 * 0.1 = 2. A gap of 0.1 may be closed within the step but not passed, while 10 m/s does
    // not get across a gap of 1 in one step and so stays as it is.
    struct Case {
        char const* name;
        float speed, separation, surfaceSpeed;
        float expected;
    } const cases[] = {
        {"bounces", -1, 0, 0, 0.5f},
        {"does not bounce below the rest velocity", -0.2f, 0, 0, 0},
        {"does not pull", 1, 0, 0, 1},
        {"pushes out of an overlap", 0, -0.1f, 0, 2},
        {"lets a body that is apart close the gap in the step", -10, 0.1f, 0, -0.1f / timeStep},
        {"and one that cannot close it go on", -10, 1, 0, -10},
        {"follows the surface", 0, 0, 3, 3},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ExactWorld world;
        RigidBody* body = world.addBody();
        body->setVelocity(0, c.speed, 0, false);
        RBContactConstraint row = makeSupport(world.addStaticBody(), body);
        // A contact pushes both bodies along its first axis. The second is set askew, and the
        // expected velocity has no x part, so reading it would show.
        row.setAxis2({1, 0, 0});
        row.setRestitution(0.5f);
        row.setConstraintError(c.separation);
        row.setRelativeSurfaceVelocity({0, c.surfaceSpeed, 0});
        // The second row must see the approach speed, not what the first one's warm start has made of it.
        row.setMagnitude(3);
        // Copied after the last setting, warm start included. Both rows ask for the same speed,
        // and together they must reach it once, not twice.
        RBContactConstraint second = row;
        feed(world, {&row, &second});

        world.step();

        EXPECT_TRUE(isNear(body->getVelocity(), {0, c.expected, 0}, 1e-4f));
    }
}

// A push that turns the body brings its other points on faster than their own contacts foresaw, so a contact off the
// line through the body's centre lets a gap close no faster than the rate of correction allows for the margin.
TEST(Contact, OffTheCentreLetsAGapCloseOnlyAtTheRateOfCorrection)
{
    ExactWorld world;
    RigidBody* body = world.addBody();
    body->setVelocity(0, -10, 0, false);
    RBContactConstraint row = makeSupport(world.addStaticBody(), body);
    // Half a unit beside the centre, across the normal, so that the push also turns the body.
    Point const point = body->getOrigin() + Vector(0.5f, 0, 0);
    row.setPoint(point);
    row.setConstraintError(0.1f);
    feed(world, {&row});

    world.step();

    float const margin = world.module->getCollisionEpsilon();
    // Measured at the contact point, since the centre moves at another speed once the body turns.
    // The separation of 0.1 does not enter: a contact through the centre would have allowed 0.1 /
    // timeStep.
    EXPECT_NEAR(body->getGlobalPointVelocity(point).getY(), -world.solver->getErrorReduction() * margin, 1e-4f);
}

TEST(Contact, TakesTheModulesRestVelocityAndMarginAndTheSolversErrorReduction)
{
    // Unlike the values that the tests above rely on, so a constant built into the solver would
    // show: an approach at exactly 0.7 still does not bounce, 0.8 leaves at 0.4, and an overlap of
    // 0.1 is corrected at 7 * 0.1 = 0.7 instead of 2.
    constexpr float restVelocity = 0.7f, margin = 0.13f, errorReduction = 7, restitution = 0.5f;
    struct Case {
        char const* name;
        float speed, separation;
        float expected;
    } const cases[] = {
        {"does not bounce below the rest velocity", -0.6f, 0, 0},
        {"nor at it", -restVelocity, 0, 0},
        {"bounces above it", -0.8f, 0, restitution * 0.8f},
        {"pushes out of an overlap at the rate of correction", 0, -0.1f, errorReduction * 0.1f},
        {"lets a body that is apart close a gap wider than the margin in the step", -20, 2 * margin,
         -2 * margin / timeStep},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ExactWorld world;
        world.module->setRestVelocity(restVelocity);
        world.module->setCollisionEpsilon(margin);
        world.solver->setErrorReduction(errorReduction);
        RigidBody* body = world.addBody();
        body->setVelocity(0, c.speed, 0, false);
        RBContactConstraint row = makeSupport(world.addStaticBody(), body);
        row.setRestitution(restitution);
        row.setConstraintError(c.separation);
        feed(world, {&row});

        world.step();

        EXPECT_TRUE(isNear(body->getVelocity(), {0, c.expected, 0}, 1e-4f));
    }
}

TEST(Friction, SlidingBoxStopsAtTheCoulombDistance)
{
    for (auto model : frictionModels) {
        SCOPED_TRACE(model);
        World world(model);
        BoxOnPlane scene(world, 0.4f, 0.4f);
        scene.box->setVelocity(4, 0, 0, true);

        world.run(2);

        // Friction slows the box by 0.4 * gravity, so from 4 m/s it stops after 10 / gravity
        // seconds, within the run, and v * v / (2 * a) gives the way it slides.
        float const distance = 4 * 4 / (2 * 0.4f * gravity);
        EXPECT_NEAR(scene.box->getOrigin().getX(), distance, 0.04f * distance);
        EXPECT_LT(scene.box->getVelocity().getLength(), 0.03f);
    }
}

TEST(Friction, IsStaticOnlyUpToTheRestVelocity)
{
    for (auto model : frictionModels) {
        for (float speed : {0.2f, 2.0f}) {
            SCOPED_TRACE(testing::Message() << model << " at " << speed);
            World world(model);
            // With no dynamic friction only the static coefficient can brake, so the slow box
            // stops and the fast one keeps its speed.
            BoxOnPlane scene(world, /*static*/ 0.5f, /*dynamic*/ 0);
            scene.box->setVelocity(speed, 0, 0, true);

            world.run(0.5f);

            // The 0.3 only separates the two speeds of the loop.
            EXPECT_NEAR(scene.box->getVelocity().getX(), speed < 0.3f ? 0 : speed, 0.02f);
        }
    }
}

TEST(Friction, AMovingGroundOrSurfaceCarriesTheBoxAlong)
{
    for (auto model :
         {SorvanicSolver::NO_FRICTION, SorvanicSolver::TANGENT_BASIS_FRICTION, SorvanicSolver::PRESTEP_FRICTION}) {
        for (bool isBelt : {false, true}) {
            SCOPED_TRACE(testing::Message() << model << (isBelt ? " belt" : " ground"));
            World world(model);
            BoxOnPlane scene(world, 0.5f, 0.5f);
            Vector const velocity(1, 0, -0.5f);
            // Either the ground has a velocity or its surface has, never both, and the box must
            // end up with the same velocity either way.
            scene.ground->setVelocity(isBelt ? Vector() : velocity, false);
            for (RBContactConstraint& row : scene.rows)
                row.setRelativeSurfaceVelocity(isBelt ? velocity : Vector());

            world.run(1);

            EXPECT_TRUE(
                isNear(scene.box->getVelocity(), model == SorvanicSolver::NO_FRICTION ? Vector() : velocity, 0.03f));
            // The velocity of a static body carries what rests on it, but does not move the body
            // itself.
            EXPECT_EQ(scene.ground->getFrame(), Frame());
        }
    }
}

TEST(Friction, TheRowsReportTheMomentumThatTheBoxLost)
{
    // Across the tangents of the contacts' basis, and along each of them alone.
    Direction const tangent1 = Direction(0, 1, 0).getPerpendicular();
    Vector const tangent2 = tangent1.cross(Vector(0, 1, 0));
    for (auto model : frictionModels) {
        for (Vector const& slide : {Vector(3, 0, -4), tangent1 * 5, tangent2 * 5}) {
            SCOPED_TRACE(testing::Message() << model << ", sliding " << slide);
            World world(model);
            BoxOnPlane scene(world, 0.2f, 0.2f);
            scene.box->setVelocity(slide, true);
            world.step(5);
            Vector const before = scene.box->getVelocity();
            // A corner that takes no friction in a step would go on reporting its last.
            for (RBContactConstraint& row : scene.rows)
                row.setFrictionMagnitude(0);

            world.step();

            Vector reported;
            for (RBContactConstraint const& row : scene.rows)
                reported += getFrictionImpulse(row);
            Vector change = scene.box->getVelocity() - before;
            // Friction acts in the plane only; the vertical part belongs to the normal impulses
            // and gravity. The box has mass 1, so its change of velocity is the impulse itself.
            change.setY(0);
            // Without this, friction that did nothing would pass as 0 equal to 0.
            EXPECT_GT(change.getLength(), 0.02f);
            EXPECT_TRUE(isNear(reported, change, 1e-3f));
        }
    }
}

TEST(PrestepFriction, ARowThatMissedASolveDoesNotReportAnothers)
{
    World world;
    RigidBody* ground = world.addStaticBody();
    RigidBody* slider = world.addBody();
    slider->setVelocity(5, 0, 0, false);
    RBContactConstraint sliding = makeSupport(ground, slider, 0.5f);
    RBContactConstraint frictionless = makeSupport(ground, world.addBody());
    RowFeeder* feeder = feed(world, {&frictionless});
    world.step();
    feeder->rows = {&sliding};
    world.step();

    // The frictionless row now stands first, where the sliding one stood in the step before. A
    // result remembered by place instead of by row would give it the other's friction.
    feeder->rows = {&frictionless, &sliding};
    world.step();

    EXPECT_GT(sliding.getFrictionMagnitude(), 0);
    EXPECT_EQ(frictionless.getFrictionMagnitude(), 0);
}

TEST(PrestepFriction, LeavesAloneWhatHasChangedSinceTheLastSolve)
{
    enum Change { GROUND_DELETED_UNDER_ANOTHER_MODEL, BODY_MADE_STATIC };
    for (Change change : {GROUND_DELETED_UNDER_ANOTHER_MODEL, BODY_MADE_STATIC}) {
        SCOPED_TRACE(change);
        World world(SorvanicSolver::NO_FRICTION);
        RigidBody* ground = world.addStaticBody();
        RigidBody* body = world.addBody();
        body->setVelocity(5, 0, 0, false);
        RBContactConstraint row = makeSupport(ground, body, 0.5f);
        world.module->insertConstraint(&row);
        world.step();

        if (change == BODY_MADE_STATIC)
            body->setDynamic(false);
        else
            world.destroyBody(ground);
        // Switched only after the change, so the first friction before a solve meets bodies that
        // are no longer what they were when the row was last solved. Any friction would take
        // something off the speed of 5.
        world.solver->setFrictionModel(SorvanicSolver::PRESTEP_FRICTION);
        world.step();

        EXPECT_EQ(body->getVelocity().getX(), 5);
    }
}

TEST(PrestepFriction, DoesNotClampTheSpinOfABodyThatSleptThroughTheLastSolve)
{
    ExactWorld world;
    RigidBody* sleeper = world.addBody();
    sleeper->setActive(false);
    RBContactConstraint row = makeSupport(sleeper, world.addBody());
    world.module->insertConstraint(&row);
    world.solver->setRotationEpsilon(0.04f);
    world.step();

    // The solver had no part in this spin. Measured against a standstill it would count as a gain
    // and be cut to 0.04 / timeStep.
    sleeper->setAngularVelocity(0, 30, 0, true);
    world.step();

    EXPECT_TRUE(isNear(sleeper->getAngularVelocity(), {0, 30, 0}));
}

namespace {

/// Random rows of every kind, in runs of one to four, among awake, sleeping and moving static bodies. Returns all that
/// some steps do to the bodies and the rows.
std::vector<float> solveTangle(SorvanicSolver::FrictionModel model, bool oneByOne)
{
    // A fixed seed gives both variants the same scene, as long as the oneByOne branch below draws
    // no numbers from it.
    Random random(11);
    // A deque leaves its elements in place when it grows at the end, so the pointers collected in
    // rows stay valid.
    std::deque<RBContactConstraint> contacts;
    std::deque<RBPointConstraint> points;
    std::deque<RBLinearConstraint> linears;
    std::deque<RBAngularConstraint> angulars;
    std::deque<RBAngularLinearConstraint> racks;
    std::deque<RBLinearConstraint> ties;
    World world(model);

    constexpr int awakeCount = 70;
    std::vector<RigidBody*> bodies;
    for (int index = 0; index < awakeCount + 8; ++index) {
        // Bodies 0 to 69 are awake, 70 to 73 are put to sleep, and 74 to 77 are static.
        bool const isStatic = index >= awakeCount + 4;
        RigidBody* const body =
            isStatic ? world.addStaticBody() : world.addBody(randomPoint(random, 2), 2, InertiaTensor(1, 2, 3));
        body->rotate(randomVector(random, 2));
        body->setVelocity(randomVector(random), false);
        body->setAngularVelocity(randomVector(random), false);
        if (index >= awakeCount)
            body->setActive(false);
        bodies.push_back(body);
    }

    std::vector<RBConstraint*> rows;
    // Takes the type of row from the store, draws what the kinds have in common and returns the
    // row for the settings that only its kind has.
    auto const add = [&](auto& store, RigidBody* body1, RigidBody* body2) {
        using Row = typename std::remove_reference_t<decltype(store)>::value_type;
        Row* const row = &store.emplace_back(makeRow<Row>(body1, body2, randomDirection(random)));
        row->setConstraintError(random.uniform(-0.05f, 0.05f));
        row->setMaximumMagnitude(random.uniform(0, 2));
        rows.push_back(row);
        return row;
    };
    RigidBody* lastAwake = bodies[0];
    for (int run = 0; run < 150; ++run) {
        RigidBody* const awake = bodies[random.below(awakeCount)];
        // Four times in ten the partner is one of the eight bodies that are not awake. Otherwise
        // it may be the awake body itself, which gives a row between a body and itself.
        RigidBody* const other = bodies[random.chance(0.4f) ? awakeCount + random.below(8) : random.below(awakeCount)];
        if (oneByOne) {
            // A row that can give no impulse changes nothing, but makes the run after it wait for the one before.
            RBLinearConstraint& tie = ties.emplace_back(makeRow<RBLinearConstraint>(lastAwake, awake, {1, 0, 0}));
            tie.setMinimumMagnitude(0);
            tie.setMaximumMagnitude(0);
            rows.push_back(&tie);
            lastAwake = awake;
        }
        RigidBody* const body1 = run % 2 == 0 ? awake : other;
        RigidBody* const body2 = run % 2 == 0 ? other : awake;
        for (unsigned int count = 1 + random.below(4); count > 0; --count) {
            unsigned int const kind = random.below(8);
            if (kind == 0) {
                add(linears, body1, body2);
            } else if (kind == 1) {
                add(angulars, body1, body2);
            } else if (kind == 2) {
                add(racks, body1, body2);
            } else if (kind == 3) {
                add(points, body1, body2)->setPoint(randomPoint(random, 2));
            } else {
                RBContactConstraint* const contact = add(contacts, body1, body2);
                contact->setPoint(randomPoint(random, 2));
                contact->setStaticFriction(0.8f);
                contact->setDynamicFriction(0.5f);
                contact->setRelativeSurfaceVelocity(randomVector(random, 0.2f));
            }
        }
    }
    feed(world, rows);
    world.step(4);
    // If the first sleeper had been woken, the scene would no longer cover rows with a sleeping
    // body.
    EXPECT_FALSE(bodies[awakeCount]->isActive());

    std::vector<float> outcome;
    auto const note = [&](Vector const& v) { outcome.insert(outcome.end(), v.getData(), v.getData() + 3); };
    for (RigidBody const* body : bodies) {
        note(body->getVelocity());
        note(body->getAngularVelocity());
    }
    // The ties are left out of the outcome, so both variants give lists of the same length and
    // order.
    for (RBContactConstraint const& contact : contacts) {
        note(getFrictionImpulse(contact));
        outcome.push_back(contact.getMagnitude());
    }
    return outcome;
}

} // namespace

TEST(Solver, RowsSolvedSideBySideGiveExactlyWhatTheyGiveOneByOne)
{
    for (auto model : frictionModels) {
        SCOPED_TRACE(model);
        // Compared without tolerance: solving independent rows together must not change even the
        // rounding.
        EXPECT_EQ(solveTangle(model, false), solveTangle(model, true));
    }
}

TEST(Solver, RowBetweenABodyAndItselfActsWithBothOfItsAxes)
{
    ExactWorld world;
    RigidBody* const screw = world.addBody({0, 0, 0}, 1, InertiaTensor(1));
    screw->setAngularVelocity(0, 2, 0, true);
    auto thread = makeRow<RBAngularLinearConstraint>(screw, screw, {0, 1, 0});
    feed(world, {&thread});

    world.step();

    // The row turns the body by minus its impulse and pushes it by plus the same. With unit mass
    // and inertia, v = p and w = 2 - p, and the row asks for v = w, so p = 1 and both speeds are
    // 1.
    EXPECT_NEAR(screw->getVelocity().getY(), 1, 1e-5f);
    EXPECT_NEAR(screw->getAngularVelocity().getY(), 1, 1e-5f);
}
