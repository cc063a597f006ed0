// Wheels, tyres and whole cars on the ground.
#include "rigidbody/joints/tvk_rbballjoint.h"
#include "rigidbody/joints/tvk_rbprismaticjoint.h"
#include "shapes/tvk_rbshapeelements.h"
#include "support/car.h"
#include "support/matchers.h"
#include "support/random.h"
#include "support/terrain.h"
#include "support/world.h"
#include "vehicle/tvk_vbrushwheelmaterial.h"
#include "vehicle/tvk_vehicleevents.h"
#include "vehicle/tvk_vwheelrbinteraction.h"

using namespace tvk;
using namespace test;

namespace {

constexpr float lockingTorque = 1e5f;
constexpr float wheelRadius = 0.2f;
constexpr float wheelInertia = 0.2f;

enum Ground { BOX, MESH, HOST_MESH, HEIGHT_FIELD };

/// Grounds have a friction of 1 here, so a tyre's own values are the combined ones.
struct Road : World {
    Road()
    {
        preventSleep();
        add<VehicleModule>();
        *material = RBMaterial(1, 1, 0);
    }

    /// Level, with its top at y = 0.
    RigidBody* addGround(Ground kind = BOX)
    {
        if (kind == BOX)
            return addFloor(1);
        Terrain const terrain(8, 8, flatAt(0), 10);
        RigidBody* const body = addStaticBody();
        if (kind == MESH)
            attach<RBTriangleMeshElement>(body, make<Mesh>(terrain.toMesh()));
        else if (kind == HOST_MESH)
            attach<RBCustomTriangleMeshElement>(body, make<HostMesh>(terrain.toMesh()));
        else
            attach<RBHeightFieldElement>(body, make<HeightField>(terrain));
        return body;
    }

    Car insert(Car const& car)
    {
        insertBody(car.vehicle);
        return car;
    }

    Car addCart(VWheelMaterial* tyre = nullptr) { return insert(makeCart(at(0, Car::rideHeight, 0), tyre)); }
    Car addCar(VWheelMaterial* tyre = nullptr) { return insert(makeCar(at(0, Car::rideHeight, 0), tyre)); }

    /// Lets a car sink onto its springs from their nominal length.
    void setDown(Car const& car)
    {
        car.vehicle->setOrigin(0, car.wheels[0]->getReach(), 0);
        run(2);
    }

    /// A cart on the box, tilted about x so that it faces downhill.
    Car addCartOnSlope(float angle)
    {
        addGround()->rotate(Vector(angle, 0, 0), Point());
        Car const cart = addCart();
        cart.vehicle->rotate(Vector(angle, 0, 0), Point());
        return cart;
    }
};

void launch(Car const& car, float speed)
{
    car.vehicle->setVelocity(0, 0, speed, true);
    for (VWheel* wheel : car.wheels)
        wheel->setAngularVelocity(speed / wheelRadius);
}

} // namespace

TEST(Wheel, SteersAndSpinsInsideItsAttachment)
{
    MemoryCheck memory;
    Vector const x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    // The wheel hangs along +x from (1, 2, 3).
    Frame const attachment(y, -x, z, Point(1, 2, 3));
    Vehicle vehicle(Frame(-z, y, x, Point(10, 0, 0)), 1, Matrix());
    auto* const wheel = new VWheel;
    EXPECT_FLOAT_EQ(wheel->getMomentOfInertia(), wheelInertia);
    wheel->setMass(20);
    EXPECT_FLOAT_EQ(wheel->getMomentOfInertia(), 0.5f * 20 * square(wheelRadius));
    wheel->setRadius(0.4f);
    EXPECT_FLOAT_EQ(wheel->getMomentOfInertia(), 0.5f * 20 * square(0.4f));
    wheel->setRadius(wheelRadius);
    wheel->setLocalAttachmentFrame(attachment);
    wheel->setNominalSpringLength(0.5f);
    EXPECT_TRUE(isNear(wheel->getGlobalWheelCenter(), Point(1.5f, 2, 3), 1e-5f));
    EXPECT_EQ(wheel->getGlobalAxleFrame().getBase(), attachment.getBase());

    wheel->setSteeringAngle(pi / 2);
    wheel->setAngle(pi / 2);
    EXPECT_TRUE(isNear(wheel->getLocalAxleBase(), Matrix(-z, -x, y), 1e-5f));
    EXPECT_TRUE(isNear(wheel->getLocalWheelBase(), Matrix(-z, y, x), 1e-5f));

    vehicle.insertComponent(wheel);
    vehicle.setAngularVelocity(y, false);
    EXPECT_TRUE(isNear(wheel->getGlobalWheelFrame().getOrigin(), Point(13, 2, -1.5f), 1e-5f));
    EXPECT_TRUE(isNear(wheel->getGlobalWheelCenterVelocity(), Vector(-1.5f, 0, -3), 1e-5f));
    EXPECT_TRUE(isNear(wheel->getGlobalAttachmentVelocity(), Vector(-1, 0, -3), 1e-5f));
}

TEST(Wheel, OnlyTheBrakeActsInTheAir)
{
    Road road;
    Car const cart = road.addCart();
    launch(cart, 10);
    cart.brake(2);

    road.run(1);

    EXPECT_NEAR(cart.wheels[0]->getAngularVelocity(), 10 / wheelRadius - 2 / wheelInertia, 0.01f);
    EXPECT_EQ(cart.wheels[0]->getSpringLength(), cart.wheels[0]->getNominalSpringLength());
    EXPECT_TRUE(isNear(cart.vehicle->getVelocity(), Vector(0, -gravity, 10), 0.01f));
}

TEST(Wheel, StandsOnTheNearestShapeAndReportsEachChange)
{
    Road road;
    road.setGravity({});
    RigidBody* const floor = road.addGround();
    RigidBody* const stone = road.addSphere(at(Car::halfTrack, -0.95f, 5 + Car::halfWheelbase), 1, 0);
    Car const cart = road.addCart();
    VWheel* const wheel = cart.wheels[Car::FRONT_LEFT];
    std::vector<RBElement*> grounds;
    Handler<VWheelGroundContactEvent> handler(
        [&](VWheelGroundContactEvent& event) { grounds.push_back(event.getSource()->getGroundElement()); });
    wheel->setGroundContactEventHandler(&handler);
    auto const holdAt = [&](float y, float z) {
        for (int repeat = 0; repeat < 2; ++repeat) {
            cart.vehicle->setFrame(at(0, y, z));
            road.step();
        }
    };

    holdAt(0.31f, 0);
    holdAt(0.28f, 0);
    EXPECT_NEAR(wheel->getSpringLength(), 0.08f, 1e-4f);
    holdAt(0.28f, 5);
    EXPECT_NEAR(wheel->getSpringLength(), 0.03f, 1e-4f);
    EXPECT_TRUE(isNear(wheel->getContactPoint(), Point(Car::halfTrack, 0.05f, 5 + Car::halfWheelbase), 1e-4f));
    holdAt(0.36f, 5);
    holdAt(0.28f, 0);
    RBElement* const floorElement = getElement(floor);
    std::vector<RBElement*> const expected{floorElement, getElement(stone), nullptr, floorElement};
    EXPECT_EQ(grounds, expected);

    road.destroyBody(floor);
    EXPECT_FALSE(wheel->hasGroundContact());
    road.step();
    EXPECT_EQ(grounds, expected);
}

TEST(Wheel, DropsAGroundThatItHeadsStraightInto)
{
    Road road;
    road.addGround();
    Car const cart = road.addCart();
    // A sheared attachment: the ray points down, and so does the heading.
    cart.wheels[0]->setLocalAttachmentFrame(Frame({1, 0, 0}, {0, 1, 0}, {0, -1, 0}, Point()));

    road.step();

    EXPECT_FALSE(cart.wheels[0]->hasContact());
    EXPECT_TRUE(cart.wheels[1]->hasContact());
    EXPECT_TRUE(cart.vehicle->getVelocity().isFinite());
}

TEST(Wheel, TakesEachTrianglesMaterialAndFindsAMeshFromBehind)
{
    Road road;
    MeshData data;
    data.addTriangle({0, 0, -9}, {0, 0, 9}, {9, 0, 0});
    data.addTriangle({0, 0, -9}, {0, 0, 9}, {-9, 0, 0});
    Mesh* const mesh = road.make<Mesh>(data);
    mesh->getMaterialTable().insert(road.make<RBMaterial>(0.1f, 0.05f, 0.5f));
    unsigned char const iceThenNone[] = {0, 1};
    mesh->setTriangleMaterialList(iceThenNone);
    road.attach<RBTriangleMeshElement>(road.addStaticBody(), mesh);
    Car const cart = road.addCart();

    road.step();
    for (int corner : {Car::FRONT_LEFT, Car::FRONT_RIGHT}) {
        VWheel const* const wheel = cart.wheels[corner];
        ASSERT_TRUE(wheel->hasContact());
        EXPECT_EQ(wheel->getContactGeometryData(), corner);
        EXPECT_NEAR(wheel->getContactNormal().getY(), 1, 1e-5f);
        EXPECT_NEAR(wheel->getGroundInteraction()->getStaticFriction(), corner == 0 ? 0.14f : 1.4f, 1e-5f);
        EXPECT_NEAR(wheel->getGroundInteraction()->getDynamicFriction(), corner == 0 ? 0.06f : 1.2f, 1e-5f);
    }

    cart.vehicle->translate(2, 0, 0);
    road.step();
    EXPECT_NEAR(cart.wheels[Car::FRONT_RIGHT]->getGroundInteraction()->getStaticFriction(), 0.14f, 1e-5f);
}

TEST(BrushTyre, GripGrowsWithSlipAndEndsAtTheDynamicFriction)
{
    struct Case {
        float staticFriction, side, ground, tread, lateral, longitudinal;
    };
    Case const cases[] = {
        {1, 3, 0, 0, 1, 1},                                // not rolling at all
        {1, 0, -10, 10, 0, 0},                             // perfect rolling
        {1, 1e-4f, -10, 10, 0.5f * 100 * 1e-5f, 0},        // bristles only
        {1, 0, -7, 10, 0, 0.5f * 3 * 0.25f + 0.5f * 0.8f}, // half the patch slides
        {1, 4, -7, 10, 0.8f * 4 / 5, 0.8f * 3 / 5},        // all of it does
        {1, 1, -1e-37f, 0, 0.8f, 0},                       // a slip ratio beyond a float's range
        {0, 0, -10, 10, 0, 0},                             // no static friction
        {0, 0, -9, 10, 0, 0.8f},
    };
    Road road;
    road.addGround();
    auto* const tyre = road.make<VBrushWheelMaterial>(1.0f, 0.8f, 0.0f, 0.0f, 100.0f, 10.0f);
    Car const cart = road.addCart(tyre);
    for (Case const& row : cases) {
        SCOPED_TRACE(&row - cases);
        tyre->setNominalStaticFriction(row.staticFriction);
        road.step();

        float lateral = -1, longitudinal = -1;
        tyre->computeFrictionCoeficients(cart.wheels[0]->getGroundInteraction(), row.side, row.ground, row.tread,
                                         lateral, longitudinal);

        EXPECT_NEAR(lateral, row.lateral, 1e-5f);
        EXPECT_NEAR(longitudinal, row.longitudinal, 1e-5f);
    }
}

TEST(Car, SuspensionCarriesTheWeight)
{
    Road road;
    road.addGround();
    Car const car = road.addCar();
    // Not even a first step of no length may leave a NaN behind.
    road.step(1, 0);

    road.setDown(car);

    float support = 0;
    for (VWheel const* wheel : car.wheels)
        support += wheel->getSpringMagnitude() + wheel->getDamperMagnitude();
    float const sag = car.wheels[0]->getReach() - car.vehicle->getOrigin().getY();
    EXPECT_NEAR(sag / (Car::mass * gravity / (4 * car.wheels[0]->getSpringStiffness())), 1, 0.15f);
    EXPECT_NEAR(support / (Car::mass * gravity * timeStep), 1, 0.01f);
}

// Gravity is off, and the cart sits a little below the springs' nominal length, so each spring may push with Hooke's
// law and each damper with its damping times the closing speed, whether the cart sinks or the ground rises to meet it.
// Both laws ask far less than it takes to stop the cart.
TEST(Car, SpringAndDamperEachPushWithTheirOwnLaw)
{
    constexpr float compression = 0.01f, closing = 1;
    struct Case {
        float stiffness, damping;
    };
    for (bool groundRises : {false, true}) {
        for (Case const row : {Case{90000, 0}, Case{0, 3000}, Case{20000, 500}}) {
            SCOPED_TRACE(testing::Message() << "stiffness " << row.stiffness << ", damping " << row.damping
                                            << (groundRises ? ", the ground rising" : ", the cart sinking"));
            Road road;
            road.setGravity({});
            RigidBody* const ground = road.addGround();
            Car const cart =
                road.insert(makeCart(at(0, wheelRadius + VWheel().getNominalSpringLength() - compression, 0)));
            for (VWheel* wheel : cart.wheels) {
                wheel->setSpringStiffness(row.stiffness);
                wheel->setSpringDamping(row.damping);
            }
            // The static ground is carried, as a host carries a lift; in one step it has no time to move.
            RigidBody* const mover = groundRises ? ground : cart.vehicle;
            mover->setVelocity(0, groundRises ? closing : -closing, 0, true);
            float const start = cart.vehicle->getVelocity().getY();

            road.step();

            float const perWheel = (row.stiffness * compression + row.damping * closing) * timeStep;
            EXPECT_NEAR(cart.vehicle->getVelocity().getY(), start + 4 * perWheel / Car::mass, 1e-4f);
        }
    }
}

// A spring too stiff for its bound to matter lifts the car by its recovery rate: half the compression in a step.
TEST(Car, AStiffSpringTakesBackHalfItsCompressionInAStep)
{
    constexpr float compression = 0.01f, recovery = 0.5f;
    Road road;
    road.setGravity({});
    road.addGround();
    Car const cart = road.insert(makeCart(at(0, wheelRadius + VWheel().getNominalSpringLength() - compression, 0)));
    for (VWheel* wheel : cart.wheels) {
        wheel->setSpringStiffness(1e9f);
        wheel->setSpringDamping(0);
    }

    road.step();

    EXPECT_NEAR(cart.vehicle->getVelocity().getY(), recovery * compression / timeStep, 0.01f);
}

// A tolerance so wide that every error is within it leaves its rows as they start a step: the springs and dampers
// with the linear one, the tyres and the brake with the angular one.
TEST(Car, EachToleranceGovernsItsOwnRows)
{
    constexpr float wide = 1e9f, spin = 50;
    for (bool linear : {true, false}) {
        SCOPED_TRACE(linear ? "linear" : "angular");
        Road road;
        road.addGround();
        Car const cart = road.addCart();
        (cart.vehicle->*(linear ? &Vehicle::setLinearTolerance : &Vehicle::setAngularTolerance))(wide);
        VWheel* const wheel = cart.wheels[Car::REAR_LEFT];
        wheel->setAngularVelocity(spin);
        wheel->setBrakeTorque(2);

        road.run(1);

        // Without its springs the cart comes down onto its bump stops, at the wheels' radius, and its tyres carry no
        // load and so give no grip: the brake alone slows the wheel.
        EXPECT_NEAR(cart.vehicle->getOrigin().getY(), linear ? wheelRadius : Car::rideHeight, 0.01f);
        EXPECT_NEAR(wheel->getAngularVelocity(), linear ? spin - 2 / wheelInertia : spin, 0.01f);
    }
}

TEST(Car, BumpStopsCarryWhatTheSpringsCannot)
{
    Road road;
    road.addGround();
    Car const cart = road.addCart();
    for (VWheel* wheel : cart.wheels) {
        wheel->setSpringStiffness(1000);
        wheel->setMinimumSpringLength(0.04f);
    }

    road.run(3);

    EXPECT_NEAR(cart.vehicle->getOrigin().getY(), wheelRadius + 0.04f, 0.005f);
}

TEST(Car, LockedWheelsStopItAtTheCoulombDistance)
{
    Road road;
    road.addGround();
    Car const cart = road.addCart(road.make<VWheelMaterial>(0.5f, 0.3f, 0.0f, 0.0f));
    road.setDown(cart);
    launch(cart, 20);
    cart.brake(lockingTorque);

    road.run(5);

    EXPECT_NEAR(cart.vehicle->getOrigin().getZ() / (20 * 20 / (2 * 0.5f * gravity)), 1, 0.04f);
}

TEST(Car, RollingFrictionIsATorquePerUnitOfLoad)
{
    constexpr float rollingFriction = 0.01f;
    // Only its size counts.
    for (float sign : {1.0f, -1.0f}) {
        SCOPED_TRACE(sign);
        Road road;
        road.addGround();
        Car const cart = road.addCart(road.make<VWheelMaterial>(1.0f, 1.0f, 0.0f, sign * rollingFriction));
        road.setDown(cart);
        launch(cart, 5);

        road.run(2);

        EXPECT_NEAR((5 - cart.getSpeed()) / (2 * gravity * rollingFriction / wheelRadius), 1, 0.05f);
    }
}

TEST(Car, BrakesHoldItOnASlope)
{
    Road road;
    Car const cart = road.addCartOnSlope(0.2f);
    cart.brake(lockingTorque);
    road.run(2);
    Point const parked = cart.vehicle->getOrigin();

    road.run(10);

    EXPECT_LT(cart.vehicle->getOrigin().getDistanceTo(parked), 0.005f);
}

TEST(Car, RollsDownhillSlowedByTheInertiaOfItsWheels)
{
    Road road;
    Car const cart = road.addCartOnSlope(0.1f);

    road.run(5);

    float const effectiveMass = Car::mass + 4 * wheelInertia / square(wheelRadius);
    EXPECT_NEAR(cart.getSpeed() / (gravity * std::sin(0.1f) * 5 * Car::mass / effectiveMass), 1, 0.02f);
}

TEST(Car, AckermannSteeringDrivesItsCircle)
{
    constexpr float radius = 20;
    Road road;
    road.addGround();
    Car const cart = road.addCart();
    cart.wheels[Car::FRONT_LEFT]->setSteeringAngle(std::atan(2 * Car::halfWheelbase / (radius - Car::halfTrack)));
    cart.wheels[Car::FRONT_RIGHT]->setSteeringAngle(std::atan(2 * Car::halfWheelbase / (radius + Car::halfTrack)));
    launch(cart, 2);

    road.run(5);

    EXPECT_NEAR(cart.getSpeed() / cart.vehicle->getAngularVelocity().getY(), radius, 0.02f * radius);
}

TEST(Car, DrivesBothWaysOnEveryGroundWithEitherTyre)
{
    for (Ground ground : {BOX, MESH, HOST_MESH, HEIGHT_FIELD}) {
        for (bool brush : {false, true}) {
            for (Car::Gear gear : {Car::FIRST, Car::REVERSE}) {
                SCOPED_TRACE(testing::Message() << "ground " << ground << ", brush " << brush << ", gear " << gear);
                Road road;
                road.addGround(ground);
                Car const car = road.addCar(brush ? road.make<VBrushWheelMaterial>() : nullptr);
                car.motor->setBrakeConstant1(0);
                car.drive(gear, 1);

                road.run(2);

                // Each part's inertia counts with the square of its turn per metre.
                float const shaftTurn = 2 / wheelRadius;
                float const motorTurn = shaftTurn / car.gearbox->getRatio();
                float const effectiveMass = Car::mass + 4 * wheelInertia / square(wheelRadius) +
                                            car.shaft->getMomentOfInertia() * square(shaftTurn) / 2 +
                                            car.motor->getMomentOfInertia() * square(motorTurn) / 2;
                // The differential doubles the speed without halving the torque, hence the halves.
                float const force = car.motor->getDriveConstant0() * motorTurn / 2;
                EXPECT_NEAR(car.getSpeed() / (2 * force / effectiveMass), 1, 0.05f);
                EXPECT_NEAR(car.vehicle->getOrigin().getX(), 0, 0.1f);
            }
        }
    }
}

TEST(Car, SleepsWhenParkedAndTheThrottleDoesNotWakeIt)
{
    Road road;
    road.preventSleep(false);
    road.addGround();
    Car const car = road.addCar();
    road.run(2);

    car.drive(Car::FIRST, 1);
    car.steer(0.1f);
    road.step(5);
    EXPECT_FALSE(car.vehicle->isActive());

    car.vehicle->requestActivation();
    road.run(1);
    EXPECT_GT(car.getSpeed(), 1);
}

TEST(Car, WakesADynamicGroundAndPushesItBack)
{
    Road road;
    road.addFloor(0);
    RigidBody* const raft = road.addBox(at(0, 0.26f, 0), {6, 0.5f, 20}, 2000);
    raft->setActive(false);
    Car const car = road.insert(makeCar(at(0, 0.51f + Car::rideHeight, 0)));
    road.run(1);
    EXPECT_TRUE(raft->isActive());

    car.drive(Car::FIRST, 1);
    road.run(1);

    EXPECT_GT(car.getSpeed(), 0.5f);
    EXPECT_LT(raft->getVelocity().getZ(), -0.01f);
    EXPECT_NEAR(car.vehicle->getOrigin().getY(), 0.51f + Car::rideHeight, 0.03f);
}

TEST(Car, ADynamicGroundTakesTheSpringsAndTheSlidingTyresInTheirStep)
{
    constexpr float raftMass = 2000, compression = 0.047f;
    Road road;
    road.setGravity({});
    RigidBody* const raft = road.addBox(at(0, -0.25f, 0), {6, 0.5f, 20}, raftMass);
    Car const cart = road.insert(makeCart(at(0, wheelRadius + VWheel().getNominalSpringLength() - compression, 0)));
    // Fast enough that every tyre slides throughout the step.
    cart.vehicle->setVelocity(4, 0, 0, true);

    road.step();

    // Each spring pushes with Hooke's law for the step, and each tyre drags with its static friction on that load.
    VWheel const& wheel = *cart.wheels[0];
    float const load = 4 * wheel.getSpringStiffness() * compression * timeStep;
    float const drag = wheel.getMaterial()->getNominalStaticFriction() * load;
    EXPECT_TRUE(isNear(raft->getVelocity() * raftMass, Vector(drag, -load, 0), 1e-3f * load));
    EXPECT_TRUE(
        isNear((cart.vehicle->getVelocity() - Vector(4, 0, 0)) * Car::mass, Vector(-drag, load, 0), 1e-3f * load));
}

// Gravity is off, so car and raft push only each other: through the wheels, and through the bump stops when a wheel
// runs out of travel. Both turn alike about every axis, so that a body that turns freely keeps its angular momentum
// through the integration, and whatever either gains about the origin comes from a push that has no equal opposite.
TEST(Car, KeepsTheMomentumOfCarAndDynamicGround)
{
    constexpr float raftMass = 2000, raftInertia = 60000, chassisInertia = 1500, compression = 0.047f;
    // About as far as the pushes act from the origin.
    constexpr float lever = 1;
    struct Case {
        char const* name;
        float sideways, forwards, throttle, brake, slope;
    };
    Case const cases[] = {
        {"sliding sideways", 4, 0, 0, 0, 0},
        {"pulling away", 0, 0, 1, 0, 0},
        {"braking", 0, 8, 0, lockingTorque, 0},
        {"across a slope, on a bump stop", 1, 3, 1, 0, 0.05f},
    };
    for (Case const& row : cases) {
        SCOPED_TRACE(row.name);
        Road road;
        road.setGravity({});
        RigidBody* const raft = road.addBox(at(0, -0.25f, 0), {6, 0.5f, 20}, raftMass);
        raft->setInertiaTensor(InertiaTensor(raftInertia));
        raft->rotate(Vector(0, 0, row.slope), Point());
        Car const car = road.insert(makeCar(at(0, wheelRadius + VWheel().getNominalSpringLength() - compression, 0)));
        car.vehicle->setInertiaTensor(InertiaTensor(chassisInertia));
        car.vehicle->setVelocity(row.sideways, 0, row.forwards, true);
        for (VWheel* wheel : car.wheels)
            wheel->setAngularVelocity(row.forwards / wheelRadius);
        car.drive(Car::FIRST, row.throttle);
        car.brake(row.brake);
        RigidBody const* const bodies[] = {car.vehicle, raft};
        auto const getMomentum = [&] {
            Vector sum;
            for (RigidBody const* body : bodies)
                sum += body->getVelocity() * body->getMass();
            return sum;
        };
        auto const getAngularMomentum = [&] {
            Vector sum;
            for (RigidBody const* body : bodies) {
                sum += body->getInertiaTensor().transform(body->getAngularVelocity()) +
                       (body->getOrigin() - Point()).cross(body->getVelocity() * body->getMass());
            }
            return sum;
        };
        Vector const momentum = getMomentum();
        Vector const angularMomentum = getAngularMomentum();
        // Each of the few hundred impulses of a step may lose a float's last bit of the chassis's velocity.
        float const rounding = 1e-5f * (momentum.getLength() + Car::mass);

        for (int step = 0; step < 30; ++step) {
            road.step();
            ASSERT_TRUE(isNear(getMomentum(), momentum, rounding)) << "step " << step;
            ASSERT_TRUE(isNear(getAngularMomentum(), angularMomentum, rounding * lever)) << "step " << step;
        }
        EXPECT_GT(raft->getVelocity().getLength(), 0.01f) << "the raft took no push";
    }
}

namespace {

/// The kinetic energy of the bodies' motion along `axis` about their common centre of mass, the share of it that a push
/// between them can only take away.
float getRelativeEnergy(std::initializer_list<RigidBody const*> bodies, Vector const& axis)
{
    float mass = 0, momentum = 0, energy = 0;
    for (RigidBody const* body : bodies) {
        float const speed = body->getVelocity().dot(axis);
        mass += body->getMass();
        momentum += body->getMass() * speed;
        energy += 0.5f * body->getMass() * square(speed);
    }
    return energy - 0.5f * square(momentum) / mass;
}

} // namespace

// Gravity is off and nothing holds the raft, so the cart and the raft push only each other. Landing, the springs and
// dampers may take energy out of their closing but never put more back; sliding, the tyres may drag the raft along but
// never throw it ahead.
TEST(Car, GainsNoEnergyFromAFloatingGround)
{
    Vector const down(0, -1, 0), sideways(1, 0, 0);
    for (float raftMass : {2000.0f, 100.0f, 10.0f}) {
        for (Vector const& heading : {down, sideways}) {
            SCOPED_TRACE(testing::Message()
                         << "raft of " << raftMass << " kg, " << (heading == down ? "landing" : "sliding"));
            Road road;
            road.setGravity({});
            RigidBody* const raft = road.addBox(at(0, -0.25f, 0), {6, 0.5f, 20}, raftMass);
            // Sliding, the springs start a little compressed, so that the tyres have a load to grip with.
            float const height = heading == down ? 0.35f : wheelRadius + VWheel().getNominalSpringLength() - 0.047f;
            Car const cart = road.insert(makeCart(at(0, height, 0)));
            cart.vehicle->setVelocity(heading, true);
            float const energy = getRelativeEnergy({cart.vehicle, raft}, heading);
            Vector const momentum = cart.vehicle->getVelocity() * Car::mass;

            for (int step = 0; step < 60; ++step) {
                road.step();
                ASSERT_LE(getRelativeEnergy({cart.vehicle, raft}, heading), 1.001f * energy) << "step " << step;
            }
            Vector const total = cart.vehicle->getVelocity() * Car::mass + raft->getVelocity() * raftMass;
            EXPECT_TRUE(isNear(total, momentum, 1e-3f * Car::mass));
            EXPECT_LT(getRelativeEnergy({cart.vehicle, raft}, heading), energy) << "the cart and raft never met";
        }
    }
}

namespace {

/// The kinetic energy of the bodies' motion about their common centre of mass, turning included: what pushes between
/// them can only take away.
double getEnergyAboutTheCentre(std::initializer_list<RigidBody const*> bodies)
{
    double mass = 0, energy = 0;
    Vector momentum;
    for (RigidBody const* body : bodies) {
        Vector const velocity = body->getVelocity();
        Vector const spin = body->getAngularVelocity();
        mass += body->getMass();
        momentum += velocity * body->getMass();
        energy += 0.5 * body->getMass() * velocity.dot(velocity) +
                  0.5 * spin.dot(body->getInertiaTensor().transform(spin, body->getFrame()));
    }
    return energy - 0.5 * momentum.dot(momentum) / mass;
}

} // namespace

// Gravity is off, and what touches the raft floats as freely as it does, so nothing holds the raft still against the
// springs: a crate lying on it, a body joined to it, the cart's own chassis. The cart lands on it, and the bodies may
// lose the energy of their closing but gain none, but for what the error reduction may lift a contact by within the
// margin.
TEST(Car, GainsNoEnergyFromARaftThatOnlyLooseBodiesTouch)
{
    enum Company { CRATE, PARTNER, CHASSIS };
    char const* const names[] = {"a crate", "a joined body", "the chassis"};
    for (float raftMass : {100.0f, 10.0f}) {
        for (Company company : {CRATE, PARTNER, CHASSIS}) {
            SCOPED_TRACE(testing::Message() << "raft of " << raftMass << " kg, touched by " << names[company]);
            Road road;
            road.setGravity({});
            RigidBody* const raft = road.addBox(at(0, -0.25f, 0), {6, 0.5f, 20}, raftMass);
            float const reach = VWheel().getReach();
            // The chassis's shape reaches down to the raft, and the wheels already touch it.
            float const height = company == CHASSIS ? reach - 0.01f : 0.35f;
            Car const cart = makeCart(at(0, height, 0));
            RigidBody* other = raft;
            if (company == CRATE) {
                other = road.addBox(at(0, 0.5f, 8), {1, 1, 1}, 1);
            } else if (company == PARTNER) {
                other = road.addBody(Point(0, -0.25f, 12), raftMass);
                road.add<RBBallJoint>(raft, other, Point(0, -0.25f, 10), true);
            } else {
                road.attach<RBBoxElement>(cart.vehicle, road.make<RBBoxGeometry>(0.4f, 0.1f, 0.4f),
                                          Frame(Point(0, 0.05f - height, 0)));
            }
            road.insert(cart);
            cart.vehicle->setVelocity(0, -1, 0, true);
            auto const getEnergy = [&] { return getEnergyAboutTheCentre({cart.vehicle, raft, other}); };
            float const lift = 1.5f * road.module->getCollisionEpsilon();
            double const allowance =
                (Car::mass + raftMass + other->getMass()) * 0.5f * square(road.solver->getErrorReduction() * lift);
            double const energy = getEnergy();

            double highest = energy;
            for (int step = 0; step < 60; ++step) {
                road.step();
                highest = std::max(highest, getEnergy());
            }
            EXPECT_LE(highest, energy + allowance) << highest / energy << " times the energy";
            EXPECT_LT(getEnergy(), energy) << "the cart and raft never met";
        }
    }
}

// A raft carries a cart as a lift does, as a floor in free fall does: the cart rides along on its springs at their
// unloaded length, as it would on a raft that stood still. So it does whether nothing holds the raft, a rail holds it
// to its motion, or the host carries a static raft.
TEST(Car, RidesARaftThatMovesAlongItsSprings)
{
    enum Holding { FLOATING, ON_A_RAIL, CARRIED };
    struct Case {
        char const* name;
        float speed;
        bool falling;
        Holding holding;
    };
    Case const cases[] = {
        {"going down", -2, false, FLOATING},         {"going up", 2, false, FLOATING},
        {"falling freely", 0, true, FLOATING},       {"going down on a rail", -2, false, ON_A_RAIL},
        {"going up on a rail", 2, false, ON_A_RAIL}, {"carried down", -2, false, CARRIED},
    };
    for (Case const& row : cases) {
        SCOPED_TRACE(row.name);
        Road road;
        if (!row.falling)
            road.setGravity({});
        // A carried raft is static, of no mass, and the host moves it.
        RigidBody* const raft = road.addBox(at(0, -0.25f, 0), {6, 0.5f, 20}, row.holding == CARRIED ? 0 : 2000);
        if (row.holding == ON_A_RAIL)
            road.add<RBPrismaticJoint>(road.module->getWorldAnchor(), raft, raft->getOrigin(), Direction(0, 1, 0),
                                       false);
        // The wheels just touch the raft. Their springs start 0.1 mm short, and may part the two by a little more.
        float const height = VWheel().getReach() - 1e-4f;
        Car const cart = road.insert(makeCart(at(0, height, 0)));
        for (RigidBody* body : {raft, static_cast<RigidBody*>(cart.vehicle)})
            body->setVelocity(0, row.speed, 0, true);

        for (int step = 0; step < 60; ++step) {
            if (row.holding == CARRIED)
                raft->setOrigin(raft->getOrigin() + raft->getVelocity() * timeStep);
            road.step();
            float const rise = cart.vehicle->getOrigin().getY() - raft->getOrigin().getY() - 0.25f - height;
            ASSERT_NEAR(rise, 0, 2e-3f) << "step " << step;
        }
    }
}

namespace {

/// The kinetic and potential energy of the bodies, and that of the car's springs and spinning wheels.
double getSceneEnergy(std::initializer_list<RigidBody const*> bodies, Car const& car)
{
    double energy = 0;
    for (RigidBody const* body : bodies) {
        Vector const velocity = body->getVelocity();
        Vector const spin = body->getAngularVelocity();
        energy += 0.5 * body->getMass() * velocity.dot(velocity) +
                  0.5 * spin.dot(body->getInertiaTensor().transform(spin, body->getFrame())) +
                  body->getMass() * gravity * body->getOrigin().getY();
    }
    for (VWheel const* wheel : car.wheels) {
        float const compression = std::max(0.0f, wheel->getNominalSpringLength() - wheel->getSpringLength());
        energy += 0.5 * wheel->getMomentOfInertia() * square(wheel->getAngularVelocity()) +
                  0.5 * wheel->getSpringStiffness() * square(compression);
    }
    return energy;
}

} // namespace

// A raft that lies on the floor, far lighter than the cart that rolls or stands on it. The floor holds the raft up, but
// along its surface only by friction, which a tyre's grip can outdo. Nothing drives the cart, so the scene may only
// lose energy, but for what the floor's error reduction may lift the bodies by: up to 1.5 margins, leaving at up to
// 1.5 margins times the error reduction.
TEST(Car, GainsNoEnergyFromALightRaftOnTheFloor)
{
    constexpr float raftHeight = 0.5f, chassisLift = 0.25f, chassisHalfHeight = 0.2f;
    struct Case {
        float raftMass, crateMass, rolling;
    };
    Case const cases[] = {{46, 0, 4.5f}, {10, 0, 2}, {100, 0, 4.5f}, {15, 200, 4.75f}, {13.5f, 370, 0}};
    for (Case const& row : cases) {
        SCOPED_TRACE(testing::Message() << "raft of " << row.raftMass << " kg, crate of " << row.crateMass
                                        << " kg, rolling at " << row.rolling << " m/s");
        Road road;
        road.addFloor(0.5f);
        RigidBody* const raft = road.addBox(at(0, raftHeight / 2, 0), {6, raftHeight, 20}, row.raftMass);
        float const reach = VWheel().getReach();
        Car const cart = makeCart(at(0, raftHeight + reach, 0));
        road.attach<RBBoxElement>(cart.vehicle, road.make<RBBoxGeometry>(1.6f, 2 * chassisHalfHeight, 3.6f),
                                  Frame(Point(0, chassisLift, 0)));
        road.insert(cart);
        launch(cart, row.rolling);
        RigidBody* crate = raft;
        if (row.crateMass > 0) {
            float const roof = raftHeight + reach + chassisLift + chassisHalfHeight;
            crate = road.addBox(at(0, roof + 0.3f, 0), {1, 0.6f, 1}, row.crateMass);
            crate->setVelocity(0, 0, row.rolling, true);
        }
        auto const getEnergy = [&] { return getSceneEnergy({raft, cart.vehicle, crate}, cart); };
        float const lift = 1.5f * road.module->getCollisionEpsilon();
        float const totalMass = row.raftMass + Car::mass + row.crateMass;
        double const allowance = totalMass * (gravity * lift + 0.5f * square(road.solver->getErrorReduction() * lift));
        double const energy = getEnergy();

        // Until the cart reaches the raft's end.
        for (int step = 0; step < 90; ++step) {
            road.step();
            ASSERT_LE(getEnergy(), energy + allowance) << "step " << step;
            ASSERT_GT(raft->getOrigin().getY(), raftHeight / 2 - road.module->getCollisionEpsilon()) << "step " << step;
        }
    }
}

namespace {

/// How the rigid-body module leaves: removed, and kept in `removed` until it is put back, or destroyed.
enum ModuleLeaving { REMOVE, DESTROY };

} // namespace

TEST(Car, StandsStillWhileTheRigidBodyModuleIsAwayAndDrivesOnWhenOneComes)
{
    enum Kind { FLOOR, RAFT, MESH };
    for (Kind kind : {FLOOR, RAFT, MESH}) {
        for (ModuleLeaving way : {REMOVE, DESTROY}) {
            SCOPED_TRACE(testing::Message() << "ground " << kind << ", leaving " << way);
            Road road;
            float top = 0;
            if (kind == RAFT) {
                road.addFloor(1);
                road.addBox(at(0, 0.25f, 0), {6, 0.5f, 20}, 2000);
                top = 0.5f;
            } else {
                road.addGround(kind == MESH ? HOST_MESH : BOX);
            }
            auto* const tyre = road.make<VWheelMaterial>();
            Car const car = road.insert(makeCar(at(0, top + Car::rideHeight, 0), tyre));
            road.run(1);

            std::unique_ptr<Item> removed;
            if (way == REMOVE) {
                road.engine.remove(road.module);
                removed.reset(road.module);
            } else {
                road.engine.destroy(road.module);
            }
            // Onto another triangle of the mesh, whose material the wheels then look up.
            car.vehicle->translate(kind == MESH ? 12.0f : 1.0f, 0, 0);
            tyre->setNominalStaticFriction(0.9f);
            Point const parked = car.vehicle->getOrigin();
            road.step(3);
            EXPECT_EQ(car.vehicle->getOrigin(), parked);

            // Without a module the wheels combine materials as a module does by default, and give it no rows.
            for (VWheel const* wheel : car.wheels) {
                ASSERT_TRUE(wheel->hasContact());
                EXPECT_FLOAT_EQ(wheel->getGroundInteraction()->getStaticFriction(), 0.9f);
            }
            EXPECT_TRUE(car.vehicle->getVelocity().isFinite());

            road.module = way == REMOVE ? static_cast<RigidBodyModule*>(removed.release())
                                        : new RigidBodyModule(new SorvanicSolver);
            road.engine.insert(road.module);
            car.vehicle->setVelocity(0, 0, 0, true);
            car.drive(Car::FIRST, 1);
            road.run(1);
            EXPECT_GT(car.getSpeed(), 0.5f);
            EXPECT_NEAR(car.vehicle->getOrigin().getY(), top + Car::rideHeight, 0.03f);
        }
    }
}

TEST(VehicleEvents, GoWithTheirPartOrVehicle)
{
    enum Removal { NOTHING, WHEELS, MOTOR, VEHICLE };
    for (auto [removal, delivered] : {std::pair{NOTHING, 5}, {WHEELS, 2}, {MOTOR, 4}, {VEHICLE, 1}}) {
        SCOPED_TRACE(removal);
        Road road;
        road.addGround();
        Car const car = road.addCar();
        int count = 0;
        // The first step queues an event for each wheel and then the motor's. A wheel's arrives first.
        Handler<Event> handler([&, removal = removal](Event&) {
            if (++count > 1)
                return;
            std::vector<VComponent*> doomed;
            if (removal == WHEELS)
                doomed.assign(car.wheels.begin(), car.wheels.end());
            else if (removal == MOTOR)
                doomed = {car.motor};
            else if (removal == VEHICLE)
                road.destroyBody(car.vehicle);
            for (VComponent* part : doomed) {
                car.vehicle->removeComponent(part);
                delete part;
            }
        });
        car.motor->setMotorEventHandler(&handler);
        for (VWheel* wheel : car.wheels)
            wheel->setGroundContactEventHandler(&handler);
        car.drive(Car::NEUTRAL, 1);

        road.step();

        EXPECT_EQ(count, delivered);
    }
}

// The handlers run before the solve, with the wheels' rows in the list; after it; and at the end of the step.
TEST(VehicleEvents, HandlersMayDestroyPartsVehiclesAndGrounds)
{
    for (unsigned int seed = 0; seed < 30; ++seed) {
        Road road;
        Random random(seed);
        road.addGround();
        RigidBody* raft = road.addBox(at(0, 0.26f, 0), {6, 0.5f, 20}, 2000);
        Car const car = road.insert(makeCar(at(0, 0.51f + Car::rideHeight, 0)));
        Vehicle* vehicle = car.vehicle;
        car.drive(Car::FIRST, 1);
        road.step(2);

        Handler<Event> handler([&](Event&) {
            unsigned int const choice = random.below(30);
            if (choice == 0 && vehicle) {
                road.destroyBody(std::exchange(vehicle, nullptr));
            } else if (choice == 1 && raft) {
                road.destroyBody(std::exchange(raft, nullptr));
            } else if (vehicle && choice < vehicle->getComponents()->getCardinality()) {
                VComponent* const part = vehicle->getComponents()->getElement(choice);
                vehicle->removeComponent(part);
                delete part;
            }
        });
        road.module->setConstraintEventHandler(&handler);
        road.module->setContactEventHandler(&handler);
        road.module->setMotionEventHandler(&handler);
        for (int step = 0; step < 15; ++step) {
            road.step();
            for (RBConstraint const* row : road.module->getSolvedConstraints())
                EXPECT_TRUE(row->getBody1()->isInsertedIntoEngine() && std::isfinite(row->getMagnitude()));
        }
    }
}
