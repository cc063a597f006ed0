// A lift, a turntable, a weight on a spring and a swing door. Shows limits, motors and spring-dampers.

#include <tovak.h>

#include <cmath>
#include <cstdio>

using namespace tvk;

class Gravity : public Action {
public:
    explicit Gravity(RigidBody* subject) : Action(subject), body(subject) {}

private:
    void onUpdate(float /*dt*/) override { body->addAcceleration(0, -9.81f, 0, false); }

    RigidBody* body;
};

static RigidBody* addBody(Engine& engine, RBElement* shape, Point const& position, float mass)
{
    auto* body = new RigidBody(Frame(position), mass);
    body->insertElement(shape);
    RBUtil::computeInertiaTensor(body);
    engine.insert(body);
    engine.insert(new Gravity(body));
    return body;
}

static bool isNear(float value, float expected, float tolerance)
{
    return std::fabs(value - expected) <= tolerance;
}

// True when every machine has ended where it should.
static bool play()
{
    RBMaterial steel(0.5f, 0.4f, 0);
    RBBoxGeometry deck(2, 0.2f, 2);
    RBBoxGeometry disc(3, 0.2f, 3);
    RBBoxGeometry leaf(1, 2, 0.1f);
    RBSphereGeometry bob(0.3f);

    Engine engine(new DefaultProximityDetector);
    auto* rigidBodies = new RigidBodyModule(new SorvanicSolver);
    engine.insert(rigidBodies);
    RigidBody* world = rigidBodies->getWorldAnchor();

    // The lift rides up a prismatic joint, driven at 0.5 m/s, until a rope 3 m long holds it.
    RigidBody* lift = addBody(engine, new RBBoxElement(&deck, &steel), Point(0, 0.5f, 0), /*mass*/ 50);
    engine.insert(new RBPrismaticJoint(world, lift, Point(0, 0.5f, 0), Direction(0, 1, 0), true));
    auto* hoist = new RBLinearMotor(world, lift, Direction(0, 1, 0), /*metres per second*/ 0.5f);
    hoist->setMaximumForce(/*newtons*/ 2000);
    engine.insert(hoist);
    engine.insert(new RBLinearJointLimit(world, Point(0, 0.5f, 0), lift, Point(0, 0.5f, 0), /*metres*/ 3));

    // The turntable turns on a hinge; an angular motor spins its body 1 relative to its body 2.
    RigidBody* table = addBody(engine, new RBBoxElement(&disc, &steel), Point(6, 0.5f, 0), /*mass*/ 40);
    engine.insert(new RBHingeJoint(world, table, Point(6, 0.5f, 0), Direction(0, 1, 0), true));
    auto* drive = new RBAngularMotor(table, world, Direction(0, 1, 0), /*radians per second*/ 1);
    drive->setMaximumTorque(/*newton metres*/ 100);
    engine.insert(drive);

    // The weight hangs from a spring of rest length 2 m, 200 N/m, damped with 20 N s/m.
    RigidBody* weight = addBody(engine, new RBSphereElement(&bob, &steel), Point(-6, 5, 0), /*mass*/ 2);
    engine.insert(new RBSpringDamper(world, Point(-6, 8, 0), weight, Point(-6, 5, 0), 200, 20, /*rest length*/ 2));

    // A door kicked open swings about its hinge; a stop keeps it from opening past 1.5 rad, and a closer draws it shut.
    RigidBody* door = addBody(engine, new RBBoxElement(&leaf, &steel), Point(-12.5f, 1, 0), /*mass*/ 10);
    engine.insert(new RBHingeJoint(world, door, Point(-13, 1, 0), Direction(0, 1, 0), true));
    engine.insert(new RBAngularJointLimit(world, Direction(1, 0, 0), door, Direction(1, 0, 0), /*radians*/ 1.5f));
    engine.insert(new RBAngularSpringDamper(world, Vector(1, 0, 0), door, Vector(1, 0, 0), /*N m per radian*/ 30, 5));
    door->setAngularVelocity(0, 8, 0, /*activate*/ true);
    door->setVelocity(0, 0, -4, /*activate*/ true);

    float widestOpening = 0;
    for (int frame = 1; frame <= 600; ++frame) {
        engine.simulate(1.0f / 60);
        float const opening = door->getBase().getColumnVector(0).getAngleTo(Vector(1, 0, 0));
        widestOpening = std::fmax(widestOpening, opening);
        if (frame % 120 == 0)
            std::printf("%2d s: lift %.2f m, table %.2f rad/s, weight %.2f m, door open %.2f rad\n", frame / 60,
                        lift->getOrigin().getY(), table->getAngularVelocity().getY(), weight->getOrigin().getY(),
                        opening);
    }
    std::printf("the door opened %.2f rad at most\n", widestOpening);

    float const stretch = 2 * 9.81f / 200;
    bool const ok = isNear(lift->getOrigin().getY(), 3.5f, 0.1f) &&
                    isNear(table->getAngularVelocity().getY(), 1, 0.05f) &&
                    isNear(weight->getOrigin().getY(), 8 - 2 - stretch, 0.05f) && widestOpening < 1.55f &&
                    door->getBase().getColumnVector(0).getAngleTo(Vector(1, 0, 0)) < 0.2f;
    engine.destroyAll();
    return ok;
}

int main()
{
    DebugAllocator allocator;
    MemoryManager::setAllocator(&allocator);

    bool const ok = play();

    MemoryManager::flush();
    return ok && allocator.isEmpty() ? 0 : 1;
}
