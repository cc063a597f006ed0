#include "rigidbody/solver_model.h"
#include "support/matchers.h"
#include "support/random_geometry.h"
#include "support/rounding_mode.h"
#include "support/world.h"

#include <algorithm>
#include <deque>
#include <sstream>

using namespace tvk;
using namespace test;

namespace {

/// Bodies awake, asleep and static (one of them moving), and random rows of every kind among them, in runs of one to
/// four between the same two bodies; and contacts of awake bodies with a still one along lines through their centres,
/// which come apart and touch again as the steps go.
class RandomScene {
public:
    RandomScene(World& world, unsigned int seed) : random(seed), centralRandom(seed + 1000)
    {
        for (int index = 0; index < bodyCount; ++index)
            bodies.push_back(index < staticFrom ? addDynamicBody(world, index) : addStaticBody(world, index));
        for (int index = awakeCount; index < staticFrom; ++index)
            bodies[index]->setActive(false);
        RigidBody* const activeStatic = bodies[staticFrom + 1];
        activeStatic->setActive(true);

        while (rows.size() < rowCount)
            addRun();
        // A row that no active body touches is not solved at all; one that moves no dynamic body gets no impulse; one
        // between a sleeping body and an active static one has an impulse, which moves neither.
        addRow(bodies[awakeCount], bodies[staticFrom + 2], random.below(5));
        addRow(bodies[staticFrom], activeStatic, random.below(5));
        addRow(bodies[awakeCount + 1], activeStatic, random.below(5));
        for (int index = 0; index < centralCount; ++index)
            addCentralContact(world);
    }

    /// Sets the central contacts for the coming step: apart in even steps, touching in odd ones. Before one step the
    /// game sends a body that has just arrived away at 1 m/s.
    void moveCentralContacts(int step)
    {
        for (RBContactConstraint* contact : centrals) {
            RigidBody* body = contact->getBody2();
            contact->setPoint(body->getOrigin() - contact->getAxis1() * centralRadius);
            contact->setConstraintError(step % 2 == 0 ? 0.03f : 0.0f);
        }
        if (step == 1) {
            RBContactConstraint const* contact = centrals.front();
            Vector const away = contact->getAxis1();
            contact->getBody2()->setVelocity(away.getX(), away.getY(), away.getZ(), false);
        }
    }

    /// What the rigid-body module would hand over: the active bodies and those that a row touches.
    std::vector<RigidBody*> getBodySet() const
    {
        std::vector<RigidBody*> set;
        for (RigidBody* body : bodies) {
            bool const isTouched = std::any_of(rows.begin(), rows.end(), [&](RBConstraint const* row) {
                return row->getBody1() == body || row->getBody2() == body;
            });
            if (body->isActive() || isTouched)
                set.push_back(body);
        }
        return set;
    }

    /// Forces and torques for the coming step.
    void accelerate()
    {
        for (RigidBody* body : bodies) {
            if (body->isActive() && body->isDynamic()) {
                body->setAcceleration(Vector(0, -gravity, 0) + randomVector(random), false);
                body->setAngularAcceleration(randomVector(random, 3), false);
            }
        }
    }

    std::string describe(RigidBody const* body) const
    {
        return "body " + std::to_string(std::find(bodies.begin(), bodies.end(), body) - bodies.begin());
    }

    std::string describe(RBConstraint const* row) const
    {
        std::ostringstream out;
        out << "row " << std::find(rows.begin(), rows.end(), row) - rows.begin() << " (" << row->getClassName()
            << " from " << describe(row->getBody1()) << " to " << describe(row->getBody2()) << ")";
        return out.str();
    }

    static constexpr int awakeCount = 12;
    static constexpr int staticFrom = awakeCount + 3;
    static constexpr int bodyCount = staticFrom + 3;
    static constexpr std::size_t rowCount = 60;
    static constexpr int centralCount = 4;
    static constexpr float centralRadius = 0.5f;

    std::vector<RigidBody*> bodies;
    std::vector<RBConstraint*> rows;

private:
    RigidBody* addDynamicBody(World& world, int index)
    {
        Vector const moments = randomVector(random, 0.5f, 2);
        Vector const products = randomVector(random, 0.2f);
        InertiaTensor const tensors[] = {InertiaTensor(moments.getX()),
                                         InertiaTensor(moments.getX(), moments.getY(), moments.getZ()),
                                         InertiaTensor(moments.getX(), moments.getY(), moments.getZ(), products.getX(),
                                                       products.getY(), products.getZ())};
        RigidBody* body = world.addBody(randomFrame(random, 2), random.uniform(0.5f, 4), tensors[index % 3]);
        // A sleeping body keeps the velocities that it had when it was stopped.
        body->setVelocity(randomVector(random, 2), false);
        body->setAngularVelocity(randomVector(random, 2), false);
        return body;
    }

    RigidBody* addStaticBody(World& world, int index)
    {
        RigidBody* body = world.addStaticBody(randomFrame(random, 2));
        if (index == staticFrom) {
            body->setVelocity(randomVector(random), false);
            body->setAngularVelocity(randomVector(random), false);
        }
        return body;
    }

    /// A body of its own, on the normal from the still static body through its centre, closing at 2 to 4 m/s. Its
    /// numbers come from a stream of their own, which leaves the rest of the scene as it would be without them.
    void addCentralContact(World& world)
    {
        RigidBody* body = world.addBody(randomFrame(centralRandom, 2), centralRandom.uniform(0.5f, 4),
                                        InertiaTensor(centralRandom.uniform(0.5f, 2)));
        bodies.push_back(body);
        RBContactConstraint& contact = contacts.emplace_back();
        Direction const normal = randomDirection(centralRandom);
        contact.setAxis(normal);
        contact.setStaticFriction(0.5f);
        contact.setDynamicFriction(0.4f);
        contact.setRestitution(centralRandom.uniform(0.3f, 1));
        contact.setBody1(bodies[staticFrom + 2]);
        contact.setBody2(body);
        Vector const closing = Vector(normal) * -centralRandom.uniform(2, 4);
        body->setVelocity(closing.getX(), closing.getY(), closing.getZ(), false);
        centrals.push_back(&contact);
        rows.push_back(&contact);
    }

    void addRun()
    {
        RigidBody* awake = bodies[random.below(awakeCount)];
        RigidBody* other = bodies[random.below(bodyCount)];
        bool const isSelf = awake == other;
        if (random.chance(0.5f))
            std::swap(awake, other);
        for (unsigned int count = 1 + random.below(4); count > 0; --count)
            // A contact of a body with itself means nothing.
            addRow(awake, other, isSelf ? 1 + random.below(4) : random.below(5));
    }

    void addRow(RigidBody* body1, RigidBody* body2, unsigned int kind)
    {
        RBConstraint* row = nullptr;
        if (kind == 0) {
            RBContactConstraint& contact = contacts.emplace_back();
            contact.setAxis(randomDirection(random));
            contact.setPoint(randomPoint(random, 2));
            contact.setStaticFriction(random.uniform(0.3f, 1));
            contact.setDynamicFriction(contact.getStaticFriction() * random.uniform(0.5f, 1));
            if (random.chance(0.5f))
                contact.setRestitution(random.uniform(0, 0.6f));
            if (random.chance(0.3f))
                contact.setRelativeSurfaceVelocity(randomVector(random, 0.5f));
            row = &contact;
        } else {
            if (kind == 1) {
                RBPointConstraint& point = points.emplace_back();
                point.setPoint(randomPoint(random, 2));
                row = &point;
            } else if (kind == 2) {
                row = &linears.emplace_back();
            } else if (kind == 3) {
                row = &angulars.emplace_back();
            } else {
                row = &angularLinears.emplace_back();
            }
            Vector const axis = randomDirection(random) * random.uniform(0.5f, 1.5f);
            row->setAxis1(axis);
            row->setAxis2(random.chance(0.7f) ? axis : randomDirection(random) * random.uniform(0.5f, 1.5f));
            row->setTarget(random.chance(0.5f) ? random.uniform(-1, 1) : 0);
            setBounds(*row);
        }
        row->setBody1(body1);
        row->setBody2(body2);
        row->setConstraintError(random.uniform(-0.05f, 0.05f));
        if (random.chance(0.3f))
            row->setMagnitude(random.uniform(0, 2));
        rows.push_back(row);
    }

    void setBounds(RBConstraint& row)
    {
        unsigned int const bounds = random.below(4);
        if (bounds == 1) {
            row.setMinimumMagnitude(0);
            row.setMaximumMagnitude(random.uniform(0.1f, 2));
        } else if (bounds == 2) {
            row.setMinimumMagnitude(-random.uniform(0.1f, 1));
            row.setMaximumMagnitude(random.uniform(0.1f, 1));
        } else if (bounds == 3) {
            row.setMinimumMagnitude(-random.uniform(0.1f, 2));
            row.setMaximumMagnitude(0);
        }
    }

    Random random;
    Random centralRandom;
    std::vector<RBContactConstraint*> centrals;
    std::deque<RBContactConstraint> contacts;
    std::deque<RBPointConstraint> points;
    std::deque<RBLinearConstraint> linears;
    std::deque<RBAngularConstraint> angulars;
    std::deque<RBAngularLinearConstraint> angularLinears;
};

/// The settings that the world's solver and module have now.
SolverModel::Settings getSettings(World const& world)
{
    SorvanicSolver const& solver = *world.solver;
    SolverModel::Settings settings;
    settings.frictionModel = solver.getFrictionModel();
    settings.iterations = solver.getMaximumIterations();
    settings.tolerance = solver.getTolerance();
    settings.errorReduction = solver.getErrorReduction();
    settings.rotationEpsilon = solver.getRotationEpsilon();
    settings.linearDamping = solver.getLinearDamping();
    settings.angularDamping = solver.getAngularDamping();
    settings.restVelocity = world.module->getRestVelocity();
    settings.collisionEpsilon = world.module->getCollisionEpsilon();
    return settings;
}

/// Of a vector, relative to its length where that is over 1.
double getDeviation(Vec3 const& actual, Vec3 const& expected)
{
    double const scale = std::max(1.0, expected.length());
    return (actual - expected).length() / scale;
}

double getDeviation(Tuple const& actual, Vec3 const& expected)
{
    return getDeviation(Vec3(actual), expected);
}

double getDeviation(Matrix const& actual, Mat3 const& expected)
{
    double deviation = 0;
    for (int column = 0; column < 3; ++column) {
        Vec3 const wanted(expected.m[0][column], expected.m[1][column], expected.m[2][column]);
        deviation = std::max(deviation, getDeviation(actual.getColumnVector(column), wanted));
    }
    return deviation;
}

} // namespace

TEST(SolverModel, TheSolverDoesWhatARowByRowSolveDoes)
{
    struct Case {
        char const* name;
        SorvanicSolver::FrictionModel model;
        unsigned int iterations;
        float tolerance, rotationEpsilon, damping;
        unsigned int seed;
    } const cases[] = {
        {"without friction", SorvanicSolver::NO_FRICTION, 20, 0.01f, 0.04f, 0, 1},
        {"along the sliding direction", SorvanicSolver::SLIDING_DIRECTION_FRICTION, 20, 0.01f, 0.04f, 0, 2},
        {"along two tangents", SorvanicSolver::TANGENT_BASIS_FRICTION, 20, 0.01f, 0.04f, 0, 3},
        {"before the solve", SorvanicSolver::PRESTEP_FRICTION, 20, 0.01f, 0.04f, 0, 4},
        {"along the sliding direction, exact, damped, with tight spin bounds",
         SorvanicSolver::SLIDING_DIRECTION_FRICTION, 7, 0, 0.004f, 0.1f, 5},
        {"along two tangents, exact, damped, with tight spin bounds", SorvanicSolver::TANGENT_BASIS_FRICTION, 7, 0,
         0.004f, 0.1f, 6},
        {"before the solve, exact, damped, with tight spin bounds", SorvanicSolver::PRESTEP_FRICTION, 7, 0, 0.004f,
         0.1f, 7},
        {"in one iteration", SorvanicSolver::PRESTEP_FRICTION, 1, 0.01f, 0.04f, 0, 8},
    };
    // The solver works in single precision, rounding toward zero, so that each operation may lose 1.2e-7 of its
    // value, all in one direction. A velocity takes some hundreds of dependent updates in a solve (a few rows a body,
    // two sides, every iteration), so that it may drift from the model by 1e-4 of the scale of the scene, which is 1
    // (unit speeds, masses and impulses); a slip in the rules moves it by a good part of that scale.
    constexpr double allowance = 2e-4;
    constexpr int stepCount = 6;

    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        World world(c.model);
        RandomScene scene(world, c.seed);
        world.solver->setMaximumIterations(c.iterations);
        world.solver->setTolerance(c.tolerance);
        world.solver->setRotationEpsilon(c.rotationEpsilon);
        world.solver->setLinearDamping(c.damping);
        world.solver->setAngularDamping(2 * c.damping);
        SolverModel model(getSettings(world));

        std::vector<RigidBody*> const bodySet = scene.getBodySet();
        Set<RigidBody*> bodies;
        for (RigidBody* body : bodySet)
            bodies.insert(body);
        Array<RBConstraint*> rows;
        for (RBConstraint* row : scene.rows)
            rows.insert(row);

        int mismatches = 0;
        auto const isClose = [&](double deviation) {
            if (deviation <= allowance)
                return testing::AssertionSuccess();
            ++mismatches;
            return testing::AssertionFailure() << "deviates by " << deviation << ": ";
        };
        // After the first step that parts from the model, all would.
        for (int step = 0; step < stepCount && mismatches == 0; ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            scene.accelerate();
            scene.moveCentralContacts(step);
            model.solve(bodySet, scene.rows, timeStep);
            {
                ScopedRoundingMode const rounding(FE_TOWARDZERO); // as in a step
                world.solver->solve(&bodies, &rows, timeStep);
            }

            for (RigidBody const* body : bodySet) {
                std::string const name = scene.describe(body);
                SolverModel::BodyState const& expected = model.getBody(body);
                EXPECT_TRUE(isClose(getDeviation(body->getVelocity(), expected.velocity)))
                    << name << " velocity " << body->getVelocity() << ", model " << expected.velocity;
                EXPECT_TRUE(isClose(getDeviation(body->getAngularVelocity(), expected.angularVelocity)))
                    << name << " angular velocity " << body->getAngularVelocity() << ", model "
                    << expected.angularVelocity;
                EXPECT_TRUE(isClose(getDeviation(body->getOrigin(), expected.origin)))
                    << name << " origin " << body->getOrigin() << ", model " << expected.origin;
                EXPECT_TRUE(isClose(getDeviation(body->getBase(), expected.base))) << name << " rotation";
            }
            for (RBConstraint const* row : scene.rows) {
                double const expected = model.getMagnitude(row);
                EXPECT_TRUE(isClose(std::abs(row->getMagnitude() - expected) / std::max(1.0, std::abs(expected))))
                    << scene.describe(row) << " magnitude " << row->getMagnitude() << ", model " << expected;
                if (row->isContactConstraint()) {
                    auto const* contact = static_cast<RBContactConstraint const*>(row);
                    Vector const friction = contact->getFrictionDirection().scale(contact->getFrictionMagnitude());
                    EXPECT_TRUE(isClose(getDeviation(friction, model.getFrictionImpulse(row))))
                        << scene.describe(row) << " friction " << friction << ", model "
                        << model.getFrictionImpulse(row);
                }
            }
        }
    }
}
