// Scenes that nothing drives, built in several headings: their energy may fall but never rise, and whether they hold
// may not depend on which way they face.
#include "support/matchers.h"
#include "support/world.h"
#include "tovak.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace tvk;
using namespace test;

namespace {

/// A scene is built in its own axes, with gravity along −y, and then turned by a heading.
struct Heading {
    char const* name;
    // The axis times the angle in radians; a zero vector leaves the scene as built.
    Vector rotation;

    Matrix getMatrix() const { return Matrix().rotate(rotation); }
    Vector turn(Vector const& v) const { return getMatrix().transform(v); }
    // Points turn about the world's origin, so a scene's own origin stays where it is in each
    // heading.
    Point turn(Point const& p) const { return Point() + turn(p - Point()); }
    // The heading is applied outside the frame, so a body's position and its orientation turn
    // together.
    Frame turn(Frame const& frame) const { return Frame(getMatrix()).transformToParent(frame); }
};

// The quarter turn about x changes the axis that gravity runs along, the one about y swings the
// scene round under the same gravity, and the last mixes all three axes, so that no row of a joint
// lines up with a world axis by luck.
Heading const headings[] = {
    {"unturned", {}},
    {"a quarter turn about x", {pi / 2, 0, 0}},
    {"a quarter turn about y", {0, pi / 2, 0}},
    {"2.5 rad about (1, 2, 3)", Vector(1, 2, 3).normalize() * 2.5f},
};

// Takes bodies in the scene's axes and places them turned. Whatever is read back from a body is in
// world axes, and joints go through World::add, which knows nothing of the heading, so their
// points and axes must pass through `turn` first.
struct TurnedWorld : World {
    explicit TurnedWorld(Heading const& heading, bool weightless = false) : heading(heading)
    {
        preventSleep();
        setGravity(weightless ? Vector() : heading.turn(Vector(0, -gravity, 0)));
    }

    RigidBody* addBody(Point const& origin, float mass, InertiaTensor const& inertia)
    {
        return World::addBody(heading.turn(Frame(origin)), mass, inertia);
    }
    Point turn(Point const& p) const { return heading.turn(p); }
    Direction turn(Direction const& d) const { return Direction(heading.turn(Vector(d))); }
    // The transpose of a rotation is its inverse, so this takes the point back into the scene's
    // axes, where y is up. A body built at (0, 2, 0) has a height of 2 in whichever heading.
    float height(Point const& p) const { return heading.getMatrix().transformTransposed(p - Point()).getY(); }

    // Kinetic energy, of travel and of spin, plus the potential above the scene's origin, which is
    // negative below it. The potential is counted even in a weightless world, so scenes without
    // gravity measure with measureMotion instead.
    float getEnergy(std::vector<RigidBody*> const& bodies) const
    {
        float energy = 0;
        for (RigidBody const* body : bodies) {
            // The inertia tensor is held in the body's own axes, so the spin must be brought there
            // before the two are multiplied.
            Vector const spin = body->getFrame().transformToLocal(body->getAngularVelocity());
            energy += 0.5f * body->getMass() * body->getVelocity().getLengthSquared() +
                      0.5f * spin.dot(body->getInertiaTensor().getMatrix().transform(spin)) +
                      body->getMass() * gravity * height(body->getOrigin());
        }
        return energy;
    }

    Heading heading;
};

InertiaTensor sphereInertia(float mass, float radius)
{
    return InertiaTensor(0.4f * mass * radius * radius);
}

/// The period of a rigid pendulum released at rest at `amplitude`: 4 sqrt(I / (m g L)) K(sin(amplitude / 2)), with
/// the complete elliptic integral K(k) = pi / (2 AGM(1, sqrt(1 − k²))).
double exactPeriod(double armLength, double radiusOfGyrationSquared, double amplitude)
{
    double a = 1;
    // With k = sin(amplitude / 2), sqrt(1 − k²) is cos(amplitude / 2). For 0.349 rad the two means
    // meet near 0.9924, which makes the period about 0.8% longer than that of a tiny swing, well
    // outside the 0.2% that the test allows.
    double b = std::cos(amplitude / 2);
    for (int step = 0; step < 20; ++step) {
        // Held apart until b is done, as the geometric mean needs the old a as well.
        double const mean = (a + b) / 2;
        b = std::sqrt(a * b);
        a = mean;
    }
    double const k = 3.14159265358979 / (2 * a);
    // By the parallel axis theorem I / m is the arm squared plus the radius of gyration squared,
    // so the mass drops out.
    return 4 * std::sqrt((armLength * armLength + radiusOfGyrationSquared) / (gravity * armLength)) * k;
}

} // namespace

// Each bob is let go at rest to one side and timed over whole swings, in each heading and on each
// kind of pivot. The period, the widest angle and the energy are all compared with theory, so a
// joint that damps, drives or lets the bob wander is caught.
TEST(Pendulums, SwingWithTheExactPeriodAndKeepTheirAmplitudeInEveryPlane)
{
    struct Bob {
        float radius;
        float arm;
        float amplitude;
    };
    // A slider leaves the bob free along the axis, which no force pushes it along.
    enum Pivot { BALL, HINGE, SLIDER };
    char const* const pivotNames[] = {"ball, ", "hinge, ", "slider, "};
    for (Pivot pivot : {BALL, HINGE, SLIDER}) {
        // The larger bob turns with its arm, and its own inertia, 0.1 against an arm squared of
        // 25, lengthens the period by 0.2%.
        for (Bob const bob : {Bob{0.05f, 2, 0.349f}, Bob{0.05f, 2, 0.0873f}, Bob{0.5f, 5, 0.349f}}) {
            for (Heading const& heading : headings) {
                SCOPED_TRACE(std::string(pivotNames[pivot]) + heading.name + ", radius " + std::to_string(bob.radius) +
                             ", amplitude " + std::to_string(bob.amplitude));
                TurnedWorld world(heading);
                RigidBody* body =
                    world.addBody(Point(bob.arm * std::sin(bob.amplitude), -bob.arm * std::cos(bob.amplitude), 0), 1,
                                  sphereInertia(1, bob.radius));
                RigidBody* anchor = world.module->getWorldAnchor();
                Direction const axis = world.turn(Direction(0, 0, 1));
                if (pivot == BALL)
                    world.add<RBBallJoint>(anchor, body, world.turn(Point()), false);
                else if (pivot == HINGE)
                    world.add<RBHingeJoint>(anchor, body, world.turn(Point()), axis, false);
                else
                    world.add<RBSlidingJoint>(anchor, body, world.turn(Point()), axis, false);
                double const period =
                    exactPeriod(bob.arm, 0.4 * bob.radius * bob.radius, static_cast<double>(bob.amplitude));

                float const startEnergy = world.getEnergy({body});
                // The energy that the swing trades back and forth, for a bob of 1 kg. The total is
                // no measure for the error, as it depends on where height is counted from.
                float const swingEnergy = gravity * bob.arm * (1 - std::cos(bob.amplitude));
                float largestEnergy = startEnergy;
                float largestAngle = 0;
                std::vector<float> crossings;
                // Only the sign matters here: the bob starts on the positive side, so its first
                // pass through the bottom runs downwards in x and is not counted.
                float lastX = bob.amplitude;
                // Upward passes come after about 0.75, 1.75 and 2.75 periods, so 3.2 periods hold
                // the three crossings that are required below.
                int const steps = static_cast<int>(3.2 * period / timeStep);
                for (int step = 1; step <= steps; ++step) {
                    world.step();
                    Vector const arm =
                        world.heading.getMatrix().transformTransposed(body->getOrigin() - world.turn(Point()));
                    float const x = arm.getX();
                    // The crossing is placed between two steps by a straight line. With x going
                    // from -0.01 to 0.03 in step 50, it lies 0.03 / 0.04 of a step back, at 49.25
                    // steps; whole steps alone would be too coarse for the tolerance.
                    if (lastX < 0 && x >= 0)
                        crossings.push_back((static_cast<float>(step) - x / (x - lastX)) * timeStep);
                    lastX = x;
                    // The sideways z counts too, so a bob that leaves its plane shows up as a
                    // wider angle.
                    largestAngle = std::max(largestAngle, std::atan2(std::hypot(arm.getX(), arm.getZ()), -arm.getY()));
                    largestEnergy = std::max(largestEnergy, world.getEnergy({body}));
                }
                ASSERT_GE(crossings.size(), 3u);
                // Three crossings span two periods, hence the count less one.
                float const measured = (crossings.back() - crossings.front()) / (crossings.size() - 1);
                EXPECT_NEAR(measured, period, 0.002 * period);
                EXPECT_LT(largestAngle, bob.amplitude * 1.01f);
                EXPECT_GT(largestAngle, bob.amplitude * 0.97f);
                EXPECT_LT(largestEnergy - startEnergy, 0.01f * swingEnergy);
            }
        }
    }
}

namespace {

/// Links of `mass` hung one below the other, `spacing` apart, from a point of the world, each on a joint at the top.
struct Chain {
    // `angle` is measured from straight down: 0 hangs the chain along −y and pi / 2 lays it level
    // along +x. The links are placed along that line but not themselves rotated, so an inertia
    // that differs between axes fits only a hanging chain.
    Chain(TurnedWorld& world, int count, float spacing, float mass, InertiaTensor const& inertia, float angle,
          bool hinges = false)
        : world(world)
    {
        Vector const down(std::sin(angle), -std::cos(angle), 0);
        RigidBody* above = world.module->getWorldAnchor();
        for (int link = 0; link < count; ++link) {
            // At a spacing of 0.2, the link with index 3 has its joint at 0.6 along the line and
            // its centre at 0.7.
            Point const top = Point() + down * (spacing * static_cast<float>(link));
            RigidBody* body = world.addBody(top + down * (0.5f * spacing), mass, inertia);
            // The first joint holds to the world's anchor, the later ones to the link before. One
            // branch is cast to the base class because the two joint types have no common type for
            // the conditional otherwise.
            RBJoint* joint = hinges ? static_cast<RBJoint*>(world.add<RBHingeJoint>(
                                          above, body, world.turn(top), world.turn(Direction(0, 0, 1)), false))
                                    : world.add<RBBallJoint>(above, body, world.turn(top), false);
            bodies.push_back(body);
            joints.push_back(joint);
            above = body;
        }
    }

    // Takes in a body hung on from outside, so that the gap and the energy cover it and its joint
    // as well.
    void add(RigidBody* body, RBJoint* joint)
    {
        bodies.push_back(body);
        joints.push_back(joint);
    }

    /// The widest that any joint has opened.
    float getLargestGap() const
    {
        // Each joint keeps its anchor once in each body's own frame. Taken to the world, the two
        // points coincide while the joint is closed, and their distance is the gap. It is the gap
        // of this moment only, so the tests ask after each step and keep the largest.
        float largest = 0;
        for (RBJoint* joint : joints) {
            Point point1;
            Point point2;
            if (auto* ball = dynamic_cast<RBBallJoint*>(joint)) {
                point1 = ball->getRigidBody1()->getFrame().transformToParent(ball->getLocalPoint1());
                point2 = ball->getRigidBody2()->getFrame().transformToParent(ball->getLocalPoint2());
            } else if (auto* hinge = dynamic_cast<RBHingeJoint*>(joint)) {
                point1 = hinge->getRigidBody1()->getFrame().transformToParent(hinge->getLocalPoint1());
                point2 = hinge->getRigidBody2()->getFrame().transformToParent(hinge->getLocalPoint2());
            }
            largest = std::max(largest, (point2 - point1).getLength());
        }
        return largest;
    }

    // A reference to the caller's world, which must outlive the chain. The chain only points to
    // its bodies and joints and deletes none of them.
    TurnedWorld& world;
    std::vector<RigidBody*> bodies;
    std::vector<RBJoint*> joints;
};

} // namespace

TEST(Chains, HangAtRestWithoutComingApartInAnyHeading)
{
    // The solver leaves a long chain under its own weight stretched by about a link, whichever way it faces.
    for (bool hinges : {false, true}) {
        for (Heading const& heading : headings) {
            SCOPED_TRACE(std::string(hinges ? "hinges, " : "balls, ") + heading.name);
            TurnedWorld world(heading);
            Chain const chain(world, 50, 0.2f, 1, World::getBoxInertia({0.05f, 0.2f, 0.05f}, 1), 0, hinges);
            float largestGap = 0;
            for (int step = 0; step < 60; ++step) {
                world.step();
                largestGap = std::max(largestGap, chain.getLargestGap());
            }
            EXPECT_LT(largestGap, 0.08f);
            // The centre of the last of 50 links lies 49.5 * 0.2 = 9.9 m down. This bounds the
            // stretch of the whole chain, where many small gaps, each within the limit above,
            // could add up to far more.
            EXPECT_NEAR(-world.height(chain.bodies.back()->getOrigin()), 9.9f, 0.8f);
        }
    }
}

TEST(Chains, SwungFromLevelTheyKeepTheirLengthAndGainNoEnergy)
{
    struct Case {
        char const* name;
        int links;
        float linkMass;
        // The mass hung on the free end; 0 leaves the chain bare.
        float weight;
        /// A hundredfold mass at the end of a chain of ten needs more iterations than the default.
        unsigned int iterations;
    };
    for (Case const& scene :
         {Case{"25 links", 25, 1, 0, 20}, Case{"a light link holding 100 kg", 1, 1, 100, 20},
          Case{"10 links holding 50 kg", 10, 2, 50, 20}, Case{"10 links holding 200 kg", 10, 2, 200, 80}}) {
        for (Heading const& heading : headings) {
            SCOPED_TRACE(std::string(scene.name) + ", " + heading.name);
            TurnedWorld world(heading);
            world.solver->setMaximumIterations(scene.iterations);
            float const spacing = scene.links == 1 ? 0.5f : 0.2f;
            // Level, so that all the bodies start at height 0 and at rest, and the energy at the
            // start is close to 0.
            Chain chain(world, scene.links, spacing, scene.linkMass, sphereInertia(scene.linkMass, 0.05f), pi / 2);
            if (scene.weight > 0) {
                // Where the last link ends, 2 m out for ten links. The weight's centre sits
                // another 0.5 m beyond, on an arm of its own.
                Point const top(spacing * static_cast<float>(scene.links), 0, 0);
                RigidBody* weight =
                    world.addBody(top + Vector(0.5f, 0, 0), scene.weight, sphereInertia(scene.weight, 0.2f));
                // The joint is made before `add` appends the weight, so bodies.back() is still the
                // last link here.
                chain.add(weight, world.add<RBBallJoint>(chain.bodies.back(), weight, world.turn(top), false));
            }
            float const startEnergy = world.getEnergy(chain.bodies);
            float largestGap = 0;
            float largestRise = 0;
            for (int step = 0; step < 120; ++step) {
                world.step();
                largestGap = std::max(largestGap, chain.getLargestGap());
                largestRise = std::max(largestRise, world.getEnergy(chain.bodies) - startEnergy);
            }
            float const totalMass = static_cast<float>(scene.links) * scene.linkMass + scene.weight;
            // Swung from level the links pull hard; no joint may open to as much as a link.
            EXPECT_LT(largestGap, 0.75f * spacing);
            // With a starting energy near 0 a share of it would allow nothing, so the limit goes
            // by mass: 0.01 J for each kilogram, or 2.2 J for ten links of 2 kg with 200 kg on the
            // end.
            EXPECT_LT(largestRise, 0.01f * totalMass);
        }
    }
}

namespace {

struct Motion {
    float energy = 0;
    Vector angularMomentum;
};

/// The kinetic energy of the bodies, and their angular momentum about the world's origin.
Motion measureMotion(std::vector<RigidBody*> const& bodies)
{
    Motion motion;
    for (RigidBody const* body : bodies) {
        Vector const spin = body->getFrame().transformToLocal(body->getAngularVelocity());
        Vector const localMomentum = body->getInertiaTensor().getMatrix().transform(spin);
        motion.energy +=
            0.5f * body->getMass() * body->getVelocity().getLengthSquared() + 0.5f * spin.dot(localMomentum);
        // The spin's part is worked out in the body's axes and must be turned back before it is
        // added to the part of the centre's travel, r × v times the mass, which is in world axes
        // already.
        motion.angularMomentum += body->getFrame().transformToParent(localMomentum) +
                                  (body->getOrigin() - Point()).cross(body->getVelocity()) * body->getMass();
    }
    return motion;
}

} // namespace

// Both bodies start out turning as one rigid piece and are then left alone. The rail frees them
// along its axis, so they may slide apart, and the spin slows as they do, while energy and angular
// momentum should hold.
TEST(Rails, BodiesTurningOnARailKeepTheirEnergyAndTheirAngularMomentum)
{
    struct Case {
        char const* name;
        Direction railAxis;
        float mass1;
        float mass2;
        bool onTurntable;
        float seconds;
    };
    for (Case const& scene : {Case{"two bodies, rail along their line", Direction(1, 0, 0), 1, 1, false, 3},
                              Case{"two bodies, rail across their line", Direction(0, 1, 0), 1, 1, false, 3},
                              Case{"a heavy and a light body", Direction(1, 1, 0), 20, 1, false, 3},
                              Case{"a block on a radial rail of a turntable", Direction(1, 0, 0), 20, 1, true, 3},
                              // The block slides out to 60 m, where it holds the turntable's every turn.
                              Case{"a heavy block sliding far out on a radial rail of a turntable", Direction(1, 0, 0),
                                   20, 10, true, 30}}) {
        for (Heading const& heading : headings) {
            SCOPED_TRACE(std::string(scene.name) + ", " + heading.name);
            TurnedWorld world(heading, /*weightless*/ true);
            // Inertias even about every axis, with which a free body keeps its angular momentum as it keeps its spin.
            RigidBody* body1 = world.addBody(Point(scene.onTurntable ? 0 : -0.5f, 0, 0), scene.mass1,
                                             sphereInertia(scene.mass1, 0.5f));
            RigidBody* body2 = world.addBody(Point(0.5f, 0, 0), scene.mass2, sphereInertia(scene.mass2, 0.15f));
            world.add<RBPrismaticJoint>(body1, body2, world.turn(Point(0.5f, 0, 0)), world.turn(scene.railAxis), false);
            if (scene.onTurntable)
                world.add<RBHingeJoint>(world.module->getWorldAnchor(), body1, world.turn(Point()),
                                        world.turn(Direction(0, 1, 0)), false);
            Vector const spin = world.heading.turn(Vector(0, 3, 0));
            for (RigidBody* body : {body1, body2}) {
                body->setAngularVelocity(spin, true);
                // The origin is read back in world axes, so it is crossed with the turned spin. At
                // 0.5 m from the axis and 3 rad/s that is 1.5 m/s, which asks nothing of the
                // joint's rows at the start.
                body->setVelocity(spin.cross(body->getOrigin() - Point()), true);
            }
            std::vector<RigidBody*> const bodies{body1, body2};
            Motion const start = measureMotion(bodies);
            float largestEnergy = 0;
            float largestMomentumChange = 0;
            // Rounded to the nearest count, since a quotient that falls just short of a whole
            // number would lose a step if it were cut off.
            for (long step = 0; step < std::lround(scene.seconds / timeStep); ++step) {
                world.step();
                Motion const now = measureMotion(bodies);
                largestEnergy = std::max(largestEnergy, now.energy);
                // The length of the difference, not the difference of the lengths, so that a
                // momentum that keeps its size but tips over counts as changed.
                largestMomentumChange =
                    std::max(largestMomentumChange, (now.angularMomentum - start.angularMomentum).getLength());
            }
            EXPECT_LT(largestEnergy, 1.01f * start.energy);
            // A turntable on its hinge keeps only the momentum about its axis.
            if (!scene.onTurntable) {
                EXPECT_LT(largestMomentumChange, 0.01f * start.angularMomentum.getLength());
            }
        }
    }
}

// Rows that act at a body's centre, or whose arms run along the axis that they lie across, answer alike in every
// direction; their axes must not follow the anchors' drift.
TEST(Joints, HeldAtABodysCentreTheyGainNoEnergyInAnyHeading)
{
    enum Kind { SLIDING, HINGE, BALL };
    // On a sliding joint the masses are those of the two cubes, `spin` is in rad/s and `slide` is
    // the speed outwards for each metre from the origin. In the other scenes mass1 is the beam and
    // mass2 the bob, and the last two go unused.
    struct Case {
        char const* name;
        Kind kind;
        float mass1;
        float mass2;
        float spin;
        float slide;
    };
    for (Case const& scene :
         {// Two cubes turning about an axis across a sliding joint and sliding apart on it, its rows at their centres.
          Case{"a light and a heavy cube on a sliding joint, sliding apart slowly", SLIDING, 1.43f, 129, 1.43f, 0.1f},
          Case{"a light and a heavy cube on a sliding joint", SLIDING, 1.43f, 129, 1.43f, 0.3f},
          Case{"two cubes of 1:10 on a sliding joint", SLIDING, 3, 30, 2, 0.3f},
          // A beam held to the world at its centre, a bob swinging from one end across the beam.
          Case{"a beam on a hinge at its centre", HINGE, 5, 1, 0, 0},
          Case{"a beam on a ball joint at its centre", BALL, 5, 1, 0, 0}}) {
        for (Heading const& heading : headings) {
            SCOPED_TRACE(std::string(scene.name) + ", " + heading.name);
            bool const weightless = scene.kind == SLIDING;
            TurnedWorld world(heading, weightless);
            std::vector<RigidBody*> bodies;
            float seconds = 20;
            float allowance = 0;
            if (scene.kind == SLIDING) {
                RigidBody* body1 =
                    world.addBody(Point(-1, 0, 0), scene.mass1, World::getBoxInertia({1, 1, 1}, scene.mass1));
                RigidBody* body2 =
                    world.addBody(Point(1, 0, 0), scene.mass2, World::getBoxInertia({1, 1, 1}, scene.mass2));
                world.add<RBSlidingJoint>(body1, body2, world.turn(Point(0.1f, 0, 0)), world.turn(Direction(1, 0, 0)),
                                          true);
                // The spin lies across the rail, which runs along x, so the rail itself has to
                // turn with the cubes.
                Vector const spin = Vector(0, 1, 1).normalize() * scene.spin;
                for (RigidBody* body : {body1, body2}) {
                    // Taken back to the scene's axes, where spin and slide are given; the sum is
                    // turned to the world at the end. For the cube at (1, 0, 0) with a spin of 2
                    // and a slide of 0.3 the velocity is about (0.3, 1.41, −1.41), and the other
                    // cube gets the opposite.
                    Vector const arm = world.heading.getMatrix().transformTransposed(body->getOrigin() - Point());
                    body->setAngularVelocity(world.heading.turn(spin), true);
                    body->setVelocity(world.heading.turn(spin.cross(arm) + arm * scene.slide), true);
                }
                bodies = {body1, body2};
                seconds = 30;
                // Nothing but the error reduction can give a frictionless joint energy.
                allowance = 0.001f * measureMotion(bodies).energy;
            } else {
                float const release = pi / 3;
                RigidBody* beam =
                    world.addBody(Point(), scene.mass1, World::getBoxInertia({3, 0.2f, 0.2f}, scene.mass1));
                // The bob hangs on an arm of 2 m from the beam's end at x = 1.5 and starts 60
                // degrees from straight down, 1 m below the beam and 1.73 m to the side along z.
                // It swings across the beam, whose own length runs along x.
                RigidBody* bob = world.addBody(Point(1.5f, -2 * std::cos(release), 2 * std::sin(release)), scene.mass2,
                                               sphereInertia(scene.mass2, 0.2f));
                if (scene.kind == HINGE)
                    world.add<RBHingeJoint>(world.module->getWorldAnchor(), beam, world.turn(Point()),
                                            world.turn(Direction(0, 0, 1)), true);
                else
                    world.add<RBBallJoint>(world.module->getWorldAnchor(), beam, world.turn(Point()), true);
                world.add<RBBallJoint>(beam, bob, world.turn(Point(1.5f, 0, 0)), true);
                bodies = {beam, bob};
                // One hundredth of the energy that the bob gains in falling to its lowest point, a
                // drop of 2 * (1 − 0.5) = 1 m.
                allowance = 0.01f * scene.mass2 * gravity * 2 * (1 - std::cos(release));
            }
            // Captures by reference, so it may be called only once `bodies` has been filled by one
            // of the branches above.
            auto const getEnergy = [&] { return weightless ? measureMotion(bodies).energy : world.getEnergy(bodies); };
            float const start = getEnergy();
            float largest = start;
            for (long step = 0; step < std::lround(seconds / timeStep); ++step) {
                world.step();
                largest = std::max(largest, getEnergy());
            }
            EXPECT_LT(largest - start, allowance);
        }
    }
}
