// Steps of zero length, in a scene of each kind: nothing moves, and nothing becomes infinite.
#include "support/car.h"
#include "support/characters.h"
#include "support/matchers.h"
#include "tovak.h"

#include <cmath>
#include <functional>
#include <vector>

using namespace tvk;
using namespace test;

namespace {

Direction const xAxis(1, 0, 0), yAxis(0, 1, 0), zAxis(0, 0, 1);
/// Each step squares up the bodies' axes, which moves them by a rounding or two even when the bodies stand still.
constexpr float orthonormalizationDrift = 1e-6f;

bool isFinite(Vector const& v)
{
    return std::isfinite(v.getX()) && std::isfinite(v.getY()) && std::isfinite(v.getZ());
}

bool isFinite(Frame const& frame)
{
    bool finite = isFinite(frame.getOrigin());
    for (int column = 0; column < 3; ++column)
        finite = finite && isFinite(frame.getBase().getColumnVector(column));
    return finite;
}

bool isFinite(RBConstraint const& row)
{
    return std::isfinite(row.getTarget()) && std::isfinite(row.getConstraintError()) &&
           std::isfinite(row.getMagnitude()) && std::isfinite(row.getMinimumMagnitude()) &&
           std::isfinite(row.getMaximumMagnitude());
}

bool isFinite(VWheel const& wheel)
{
    return std::isfinite(wheel.getSpringTarget()) && std::isfinite(wheel.getSpringMagnitude()) &&
           std::isfinite(wheel.getDamperMagnitude()) && std::isfinite(wheel.getLongitudinalMagnitude()) &&
           std::isfinite(wheel.getLateralMagnitude()) && std::isfinite(wheel.getBrakeMagnitude()) &&
           std::isfinite(wheel.getAngularVelocity());
}

/// A floor, the vehicle module and a character module, with whatever one case puts in them. It counts the rows that
/// reach the solver with a value that is not finite.
struct Scene : CharacterWorld {
    Scene()
    {
        preventSleep();
        add<VehicleModule>();
        addFloor();
        module->setConstraintEventHandler(&rowCheck);
    }

    /// Every body the case made, bones' bodies aside, which come and go with their types.
    std::vector<RigidBody*> bodies;
    std::vector<Character*> figures;
    std::vector<VWheel*> wheels;
    unsigned int badRows = 0;
    Handler<RBSolveConstraintsEvent> rowCheck{[this](RBSolveConstraintsEvent& event) {
        for (RBConstraint const* row : event.getConstraints())
            badRows += isFinite(*row) ? 0 : 1;
    }};
    /// What the host does before each step of positive length.
    std::function<void(float time)> drive = [](float) {};
    float time = 0;

    void play(int steps)
    {
        for (int count = 0; count < steps; ++count) {
            time += timeStep;
            drive(time);
            step();
        }
    }

    std::vector<RigidBody const*> getAllBodies() const
    {
        std::vector<RigidBody const*> all(bodies.begin(), bodies.end());
        for (Character const* figure : figures) {
            for (Bone const* bone : *figure->getBones()) {
                if (bone->getRigidBody())
                    all.push_back(bone->getRigidBody());
            }
        }
        return all;
    }

    std::vector<Frame> getFrames() const
    {
        std::vector<Frame> frames;
        for (RigidBody const* body : getAllBodies())
            frames.push_back(body->getFrame());
        for (Character const* figure : figures) {
            for (Bone const* bone : *figure->getBones())
                frames.push_back(bone->getAbsoluteFrame());
        }
        return frames;
    }
};

/// Frames and velocities of every body, the frames and animated motion of every bone, the rows of every wheel and
/// every row that the solver saw.
testing::AssertionResult isFinite(Scene const& scene)
{
    if (scene.badRows > 0)
        return testing::AssertionFailure() << scene.badRows << " rows are not finite";
    for (VWheel const* wheel : scene.wheels) {
        if (!isFinite(*wheel))
            return testing::AssertionFailure() << "a wheel's spring aims at " << wheel->getSpringTarget();
    }
    for (RigidBody const* body : scene.getAllBodies()) {
        if (!isFinite(body->getFrame()) || !isFinite(body->getVelocity()) || !isFinite(body->getAngularVelocity()))
            return testing::AssertionFailure() << "a body reads " << body->getFrame() << ", moving at "
                                               << body->getVelocity() << ", turning at " << body->getAngularVelocity();
    }
    for (Character const* figure : scene.figures) {
        for (Bone const* bone : *figure->getBones()) {
            Frame const& frame = bone->getAbsoluteFrame();
            Vector const motion = bone->getVirtualVelocity(frame.getOrigin() + Vector(0.1f, 0.1f, 0.1f));
            if (!isFinite(frame) || !isFinite(motion))
                return testing::AssertionFailure()
                       << "bone " << bone->getName() << " reads " << frame << ", moved at " << motion;
        }
    }
    return testing::AssertionSuccess();
}

RigidBody* addHanging(Scene& scene, Point const& at)
{
    RigidBody* const body = scene.addSphere(Frame(at), 0.2f);
    scene.bodies.push_back(body);
    return body;
}

void addCar(Scene& scene)
{
    Car const car = makeCar(at(0, Car::rideHeight, 0));
    scene.insertBody(car.vehicle);
    car.drive(Car::FIRST, 1);
    car.steer(0.3f);
    car.wheels[Car::FRONT_LEFT]->setBrakeTorque(100);
    scene.bodies.push_back(car.vehicle);
    scene.wheels.assign(car.wheels.begin(), car.wheels.end());
}

/// Every bone but the root animated, the legs kicking into the floor while the pelvis drops onto them.
void addAnimatedFigure(Scene& scene)
{
    Character* const figure = scene.addHumanoid(Point(0, 0.1f, 0));
    scene.figures.push_back(figure);
    for (Bone* bone : *figure->getBones()) {
        if (!bone->getParent())
            continue;
        bone->setType(Bone::ANIMATED);
        bone->setAnimationStrength(1);
        bone->setAnimationTarget(bone->getFrame());
    }
    for (char const* name : {"left thigh", "right thigh"}) {
        Bone* const thigh = figure->getBone(name);
        Frame const start = thigh->getFrame();
        scene.drive = [thigh, start, kick = scene.drive](float time) {
            kick(time);
            thigh->setAnimationTarget(turned(Vector(std::sin(8 * time), 0, 0), start.getOrigin()));
        };
    }
}

/// A simulated figure that drops onto the floor, a simulated limb driven to a bent target, and an animated arm.
void addSimulatedFigure(Scene& scene)
{
    Character* const figure = scene.addHumanoid(Point(0, 0.3f, 0));
    scene.figures.push_back(figure);
    Bone* const thigh = figure->getBone("left thigh");
    thigh->setAnimationStrength(50);
    thigh->setAnimationTarget(turned(Vector(-1, 0, 0), thigh->getFrame().getOrigin()));
    Bone* const arm = figure->getBone("right arm");
    arm->setType(Bone::ANIMATED);
    arm->setAnimationStrength(1);
    Frame const start = arm->getFrame();
    scene.drive = [arm, start](float time) { arm->setAnimationTarget(turned(Vector(0, 0, time), start.getOrigin())); };
}

void addSpringDampers(Scene& scene)
{
    RigidBody* const ground = scene.addStaticBody();
    for (RBJoint::SimulationMode mode : {RBJoint::SIMULATION_CONSTRAINTS, RBJoint::SIMULATION_FORCES}) {
        float const x = mode == RBJoint::SIMULATION_FORCES ? 2.0f : 0.0f;
        RigidBody* const weight = addHanging(scene, Point(x, 3, 0));
        scene.add<RBSpringDamper>(ground, Point(x, 4, 0), weight, weight->getOrigin(), 100.0f, 2.0f, 0.5f)
            ->setSimulationMode(mode);
        scene.add<RBAngularSpringDamper>(ground, xAxis, weight, yAxis, 5.0f, 1.0f)->setSimulationMode(mode);
    }
}

void addMotors(Scene& scene)
{
    RigidBody* const ground = scene.addStaticBody();
    RigidBody* const rotor = addHanging(scene, Point(0, 3, 0));
    scene.add<RBHingeJoint>(ground, rotor, rotor->getOrigin(), zAxis, true);
    scene.add<RBAngularMotor>(rotor, ground, zAxis, 3.0f)->setMaximumTorque(5);
    RigidBody* const slider = addHanging(scene, Point(2, 3, 0));
    scene.add<RBLinearMotor>(ground, slider, yAxis, 1.0f)->setMaximumForce(30);
}

/// A weight that swings out against a rope and a cone.
void addLimits(Scene& scene)
{
    RigidBody* const ground = scene.addStaticBody();
    RigidBody* const weight = addHanging(scene, Point(0, 3, 0));
    weight->setVelocity(4, 0, 1, true);
    scene.add<RBLinearJointLimit>(ground, Point(0, 4, 0), weight, weight->getOrigin(), 1.0f);
    scene.add<RBAngularJointLimit>(ground, yAxis, weight, yAxis, 0.3f);
}

} // namespace

TEST(ZeroStep, ChangesNoPositionAndLeavesEverythingFinite)
{
    struct Case {
        char const* name;
        void (*build)(Scene&);
    };
    Case const cases[] = {
        {"a car on the ground", addCar},
        {"an animated figure", addAnimatedFigure},
        {"a simulated figure", addSimulatedFigure},
        {"spring-dampers", addSpringDampers},
        {"motors", addMotors},
        {"limits", addLimits},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        c.build(scene);
        scene.play(20);
        ASSERT_TRUE(isFinite(scene));

        std::vector<Frame> const before = scene.getFrames();
        for (int count = 0; count < 3; ++count) {
            scene.engine.simulate(0);
            ASSERT_TRUE(isFinite(scene)) << "after zero step " << count;
        }
        std::vector<Frame> const after = scene.getFrames();
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t index = 0; index < before.size(); ++index)
            EXPECT_TRUE(isNear(after[index], before[index], orthonormalizationDrift)) << "frame " << index;

        scene.play(20);
        EXPECT_TRUE(isFinite(scene));
    }
}

TEST(ZeroStep, GivesADriveNoSpeedToMakeUp)
{
    // Weightless, and driven to the pose it is in, the figure has no reason to move.
    Scene scene;
    scene.setGravity({});
    Character* const figure = scene.addHumanoid(Point(0, 1, 0));
    scene.figures.push_back(figure);
    for (Bone* bone : *figure->getBones()) {
        bone->setAnimationStrength(1);
        bone->setAnimationTarget(bone->getFrame());
    }
    scene.play(5);

    for (int count = 0; count < 3; ++count) {
        scene.engine.simulate(0);
        for (RigidBody const* body : scene.getAllBodies()) {
            EXPECT_TRUE(isNear(body->getVelocity(), {}, 0));
            EXPECT_TRUE(isNear(body->getAngularVelocity(), {}, 0));
        }
    }
}
