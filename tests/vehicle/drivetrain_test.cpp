// The parts of a drive train, in a vehicle without wheels.
#include "support/car.h"
#include "support/world.h"
#include "vehicle/tvk_vbrushwheelmaterial.h"
#include "vehicle/tvk_vconnection.h"
#include "vehicle/tvk_vehicleevents.h"

#include <string>

using namespace tvk;
using namespace test;

namespace {

// Test world holding one vehicle, with helpers that build parts, insert them into that vehicle and
// wire them together. Nothing but the parts themselves is meant to change an axle's speed, so
// tests can predict speeds from inertia and impulse alone.
struct Bench : World {
    Bench()
    {
        preventSleep();
        setGravity({});
        add<VehicleModule>();
    }

    template <class Part, class... Arguments>
    Part* part(Arguments&&... arguments)
    {
        return addPart<Part>(vehicle, std::forward<Arguments>(arguments)...);
    }

    VAxle* axle(float speed, float inertia = 1)
    {
        VAxle* const made = part<VAxle>(inertia);
        made->setAngularVelocity(speed);
        return made;
    }

    // Builds a gearbox with a single gear, fully engaged. The ratio table handed over is the
    // address of a parameter, so it is valid only during this call. The huge default clutch torque
    // in effect rules out slipping; pass a small one to see the clutch slip.
    VGearbox* gearbox(VAxle* input, VAxle* output, float ratio, float clutchTorque = 1e9f)
    {
        VGearbox* const made = part<VGearbox>(1u, &ratio);
        made->setAxle1(input);
        made->setAxle2(output);
        made->setClutch(1);
        made->setMaximumClutchTorque(clutchTorque);
        return made;
    }

    // The defaults give an open differential that splits the input's impulse evenly.
    VDifferential* differential(VAxle* in, VAxle* out1, VAxle* out2, float ratio = 0.5f, float lock = 0)
    {
        VDifferential* const made = part<VDifferential>(ratio, lock);
        made->setInAxle(in);
        made->setOutAxle1(out1);
        made->setOutAxle2(out2);
        return made;
    }

    // Removes the part before deleting it, so the remaining parts get their removal hook first.
    // Deleting a part that is still inserted is a separate case, covered by
    // OwnsItsPartsAndNoOthers.
    void destroyPart(VComponent* doomed)
    {
        vehicle->removeComponent(doomed);
        delete doomed;
    }

    // This initializer runs after World is constructed but before the body of Bench's constructor,
    // so the vehicle is inserted before gravity is cleared and the module added.
    Vehicle* vehicle = insertBody(new Vehicle(Frame(), 1, Matrix()));
};

/// Logs its hooks, and takes a given number of passes to be solved.
class Probe : public VComponent {
public:
    Probe(std::string& log, char name, int passes) : log(log), name(name), passes(passes) {}

    unsigned int getClassId() const override { return 1; }

protected:
    // Refills the counter at the start of each step, so every step needs the full number of passes
    // again.
    void beforeSolve(float) override { note("before"), remaining = passes; }
    void onSolve(float) override { note("solve"), --remaining; }
    void afterSolve(float) override { note("after"); }
    // Tests for exactly zero: one solve too many would make the counter negative and the probe
    // would count as unsolved again.
    bool isSolved() const override { return remaining == 0; }
    void onInsert() override { note("in"); }
    void onRemove() override { note("out"); }
    void onComponentInserted(VComponent*) override { note("saw"); }
    void onComponentRemoved(VComponent*) override { note("lost"); }

private:
    void note(char const* hook) { log += hook + std::string(1, name) + " "; }

    std::string& log;
    char name;
    int passes;
    int remaining = 0;
};

} // namespace

TEST(Vehicle, CallsItsPartsInOrderUntilEachIsSolved)
{
    // The probes keep a reference to this string, so it is declared before the bench and destroyed
    // after it.
    std::string log;
    Bench bench;
    // Returns the log and empties it, so each check sees only the hooks called since the last one.
    auto const take = [&] { return std::exchange(log, {}); };

    Probe* const a = bench.part<Probe>(log, 'A', 1);
    bench.part<Probe>(log, 'B', 3);
    // The new part hears of its own insertion before the parts already there do, and it gets no
    // notice about those.
    EXPECT_EQ(take(), "inA inB sawA ");

    // A needs one pass and B three. With a limit of 20, A is solved in pass one and left out while
    // B goes on through passes two and three. With a limit of 2, B is cut off with one pass to go.
    // With 0 nothing is solved, yet the before and after hooks still run.
    for (auto [iterations, passes] :
         {std::pair{20u, "solveA solveB solveB solveB "}, {2u, "solveA solveB solveB "}, {0u, ""}}) {
        bench.vehicle->setMaximumIterations(iterations);
        bench.step();
        EXPECT_EQ(take(), std::string("beforeA beforeB ") + passes + "afterA afterB ");
    }

    // An inactive vehicle calls no solving hooks during a step, but removing a part still notifies
    // both sides.
    bench.vehicle->setActive(false);
    bench.step();
    bench.destroyPart(a);
    EXPECT_EQ(take(), "outA lostB ");
}

TEST(Vehicle, UpdatesItsConnectionsOnceAfterEachChange)
{
    struct Wired : Vehicle {
        Wired() : Vehicle(Frame(), 1, Matrix()) {}
        void updateConnections() override { ++updates; }
        int updates = 0;
    };
    Bench bench;
    Wired* const wired = bench.insertBody(new Wired);
    VAxle axle;

    // Each change is followed by two steps, so an update repeated in the second step would raise
    // the count. The four expected are the first step, the insertion, the removal and the explicit
    // invalidation.
    bench.step(2);
    wired->insertComponent(&axle);
    bench.step(2);
    wired->removeComponent(&axle);
    bench.step(2);
    wired->invalidateConnections();
    bench.step(2);

    EXPECT_EQ(wired->updates, 4);
}

TEST(Vehicle, OwnsItsPartsAndNoOthers)
{
    Bench bench;
    VWheel* const wheel = bench.part<VWheel>();
    bench.vehicle->insertComponent(wheel);
    bench.vehicle->setMaximumIterations(7);

    // A copied vehicle takes over settings such as the iteration limit, but starts without parts.
    Vehicle copy(*bench.vehicle);
    EXPECT_EQ(copy.getMaximumIterations(), 7u);
    EXPECT_TRUE(copy.getComponents()->isEmpty());
    // Removing a part from a vehicle that does not hold it must leave its real membership alone.
    copy.removeComponent(wheel);
    EXPECT_EQ(wheel->getVehicle(), bench.vehicle);
    ASSERT_NE(wheel->getWheelElement(), nullptr);

    VWheel spare(*wheel);
    EXPECT_FALSE(spare.isInsertedIntoVehicle());
    EXPECT_EQ(spare.getWheelElement(), nullptr);
    // Assignment carries over plain settings such as the radius, while the wheel stays in its
    // vehicle.
    spare.setRadius(0.4f);
    *wheel = spare;
    *bench.vehicle = copy;
    EXPECT_EQ(wheel->getRadius(), 0.4f);
    EXPECT_EQ(wheel->getVehicle(), bench.vehicle);
    EXPECT_EQ(bench.vehicle->getComponents()->getCardinality(), 2u);

    // Even a part that is deleted without being removed leaves nothing behind.
    VGearbox* const gearbox = bench.gearbox(wheel, nullptr, 1);
    delete wheel;
    EXPECT_EQ(bench.vehicle->getComponents()->getCardinality(), 1u);
    EXPECT_EQ(bench.vehicle->getElements()->getHead(), nullptr);
    EXPECT_EQ(gearbox->getAxle1(), nullptr);
    bench.step();
}

TEST(Axle, TurnsAtItsOldSpeedAndWrapsItsAngleWithItsSign)
{
    for (float sign : {1.0f, -1.0f}) {
        Bench bench;
        VAxle* const axle = bench.axle(4 * sign, 2);
        axle->setAngle(2 * sign);
        axle->addAngle(3 * sign);
        axle->applyTorque(12);

        // The angle advances with the speed from before the torque: 2 + 3 + 4 * 0.5 = 7, which
        // wraps to about 0.72. With the new speed it would have been 8.5. The speed gains 12 / 2 *
        // 0.5 = 3. The torque keeps its sign in both rounds, so the second ends at -4 + 3 = -1.
        bench.step(1, 0.5f);

        EXPECT_NEAR(axle->getAngle(), (7 - twoPi) * sign, 1e-5f);
        EXPECT_FLOAT_EQ(axle->getAngularVelocity(), 4 * sign + 3);
        // Zero after the step shows that applied torque is used up and does not carry over to the
        // next one.
        EXPECT_EQ(axle->getAngularAcceleration(), 0);
    }
}

TEST(Connection, SharesAngularMomentumUntilAnAxleLeaves)
{
    Bench bench;
    VAxle* const light = bench.axle(8, 1);
    VAxle* const heavy = bench.axle(0, 3);
    VConnection* const connection = bench.part<VConnection>();
    connection->setAxle1(light);
    connection->setAxle2(heavy);

    bench.step();
    // The momentum of 8 * 1 is shared by a total inertia of 4, giving a speed of 2. The magnitude
    // is the impulse on the first axle, 1 * (2 - 8) = -6.
    EXPECT_NEAR(heavy->getAngularVelocity(), 2, 1e-3f);
    EXPECT_NEAR(connection->getMagnitude(), -6, 1e-3f);

    bench.destroyPart(heavy);
    // With one axle gone, the connection must not apply its old impulse to the other, so the light
    // axle keeps its speed.
    bench.step(3);
    EXPECT_NEAR(light->getAngularVelocity(), 2, 1e-3f);
}

TEST(Gearbox, ClutchSlipsAtItsTorqueUntilTheSpeedsMatch)
{
    for (auto [ratio, clutch] : {std::pair{0.5f, 1.0f}, {-0.5f, 1.0f}, {0.5f, 0.4f}}) {
        SCOPED_TRACE(testing::Message() << "ratio " << ratio << ", clutch " << clutch);
        Bench bench;
        VAxle* const input = bench.axle(100);
        VAxle* const output = bench.axle(0);
        bench.gearbox(input, output, ratio, 50)->setClutch(clutch);

        bench.run(0.2f);
        // While slipping, the input loses clutch * 50 per second whatever the ratio: after 0.2
        // seconds it is at 90 with a full clutch and at 96 with 0.4.
        EXPECT_NEAR(input->getAngularVelocity(), 100 - clutch * 50 * 0.2f, 0.01f);
        bench.run(2);
        // Both axles have inertia 1, and the output receives the input's impulse divided by the
        // ratio. Giving up 20 therefore adds 40 at ratio 0.5, and 80 * 0.5 = 40 matches. A weaker
        // clutch takes longer but ends at the same speeds; a negative ratio only reverses the
        // output.
        EXPECT_NEAR(input->getAngularVelocity(), 80, 0.01f);
        EXPECT_NEAR(output->getAngularVelocity(), 80 * ratio, 0.01f);
    }
}

TEST(Gearbox, TransmitsNothingOnceDisengaged)
{
    void (*const disengagements[])(VGearbox*) = {
        [](VGearbox* gearbox) { gearbox->setClutch(-1); },
        [](VGearbox* gearbox) { gearbox->setRatio(0, 0); },
        [](VGearbox* gearbox) { gearbox->setAxle1(nullptr), gearbox->setAxle2(nullptr); },
    };
    for (auto disengage : disengagements) {
        Bench bench;
        VAxle* const input = bench.axle(100);
        VGearbox* const gearbox = bench.gearbox(input, bench.axle(0), 0.5f, 60);
        bench.step();
        // Confirms that the gearbox is still slipping and holds an impulse, so that the checks
        // below can tell whether it is dropped.
        ASSERT_NEAR(gearbox->getMagnitude(), -1, 1e-4f);

        disengage(gearbox);
        bench.step(3);

        EXPECT_NEAR(input->getAngularVelocity(), 99, 1e-3f);
        EXPECT_EQ(gearbox->getMagnitude(), 0);
    }
}

TEST(Gearbox, StaysWithinItsOwnTable)
{
    MemoryCheck memory;
    Array<float> ratios;
    ratios.insert(-1);
    ratios.insert(2);
    VGearbox gearbox(ratios);

    // A new gearbox starts in gear 0 of two, so it can shift up once. Shifting past either end
    // fails and keeps the gear; an index outside the table is refused on writing and reads as 0.
    EXPECT_FALSE(gearbox.shiftDown());
    EXPECT_TRUE(gearbox.shiftUp());
    EXPECT_FALSE(gearbox.shiftUp());
    EXPECT_FALSE(gearbox.setRatio(2, 1));
    EXPECT_EQ(gearbox.getRatio(2), 0);

    VGearbox copy(gearbox);
    VGearbox assigned(5);
    EXPECT_EQ(assigned.getRatio(4), 0);
    assigned = gearbox;
    // Changing the source afterwards shows that the copies have tables of their own. Both also
    // took over the selected gear, 1, and the assigned one shrank from five gears to two.
    gearbox.setRatio(1, 3);
    EXPECT_EQ(copy.getRatio(), 2);
    EXPECT_EQ(assigned.getRatio(), 2);
    EXPECT_EQ(assigned.getNumberOfGears(), 2u);
}

TEST(Differential, SplitsTheInputsMomentumAndTurnsItAtTheSumOfTheOutputs)
{
    struct Case {
        float ratio, lock, before[3], after[3];
    };
    // All inertias are 1. From 40, 0, 0 the input gives up 20, split 10 and 10 at ratio 0.5 or 15
    // and 5 at 0.75, and its remaining 20 equals the sum of the outputs. A lock then evens out the
    // outputs without changing their sum. The first row already fits and must stay as it is.
    Case const cases[] = {
        {0.5f, 0, {40, 10, 30}, {40, 10, 30}},   {0.5f, 0, {40, 0, 0}, {20, 10, 10}},
        {0.75f, 0, {40, 0, 0}, {20, 15, 5}},     {0.5f, 1, {40, 10, 30}, {40, 20, 20}},
        {0.75f, 0.5f, {40, 0, 0}, {20, 10, 10}},
    };
    // The row must be a reference into the array, since its address gives the index shown in the
    // trace.
    for (Case const& row : cases) {
        SCOPED_TRACE(&row - cases);
        Bench bench;
        VAxle* const axles[] = {bench.axle(row.before[0]), bench.axle(row.before[1]), bench.axle(row.before[2])};
        bench.differential(axles[0], axles[1], axles[2], row.ratio, row.lock);

        bench.step(10);

        for (int index = 0; index < 3; ++index)
            EXPECT_NEAR(axles[index]->getAngularVelocity(), row.after[index], 0.01f);
    }
}

TEST(Differential, ForgetsTheImpulseOfALockThatIsOff)
{
    for (bool removesOutput : {false, true}) {
        SCOPED_TRACE(removesOutput);
        Bench bench;
        VAxle* const left = bench.axle(10);
        VAxle* const right = bench.axle(30);
        VDifferential* const differential = bench.differential(bench.axle(40), left, right, 0.5f, 1);
        bench.step();
        // The lock has moved 10 from the faster output to the slower, so both turn at 20 and a
        // nonzero impulse is stored.
        ASSERT_NEAR(differential->getLockMagnitude(), 10, 0.01f);

        if (removesOutput)
            bench.destroyPart(right);
        else
            differential->setLock(0);
        // With the lock off, 20 + 20 already equals the input's 40, so any leftover lock impulse
        // would show up as a change in the left speed.
        bench.step(10);

        // A lone output at 20 and the input at 40 meet with the input giving up twice what the output gains.
        EXPECT_NEAR(left->getAngularVelocity(), removesOutput ? 20 + 20 / 3.0f : 20, 0.01f);
        EXPECT_EQ(differential->getLockMagnitude(), 0);
    }
}

TEST(Motor, FollowsItsTwoCurves)
{
    struct Case {
        float speed, throttle, drive[3], brake[3], torque;
    };
    // The drive curve is c0 + c1 * speed + c2 * speed squared, times the throttle: (100 + 20 + 10)
    // * 0.5 = 65. Throttle above 1 counts as 1, a backward speed reads the curve at 0, and a
    // negative result becomes 0. The brake curve uses the absolute speed, 5 + 20 + 10 = 35,
    // opposes the rotation, ignores the throttle and gives nothing at rest.
    Case const cases[] = {
        {10, 0.5f, {100, 2, 0.1f}, {0, 0, 0}, 65},  {-10, 2, {100, 2, 0.1f}, {0, 0, 0}, 100},
        {10, 1, {100, -20, 0}, {0, 0, 0}, 0},       {10, 0, {100, 0, 0}, {5, 2, 0.1f}, -35},
        {-10, 0, {100, 0, 0}, {5, 2, 0.1f}, 35},    {0, 0, {100, 0, 0}, {5, 0, 0}, 0},
        {10, 1, {100, 0, 0}, {30, 0, 0}, 100 - 30},
    };
    for (Case const& row : cases) {
        SCOPED_TRACE(&row - cases);
        constexpr float inertia = 20;
        Bench bench;
        VMotor* const motor = bench.part<VMotor>(inertia);
        motor->setAngularVelocity(row.speed);
        motor->setInput(row.throttle);
        motor->setDriveConstant0(row.drive[0]);
        motor->setDriveConstant1(row.drive[1]);
        motor->setDriveConstant2(row.drive[2]);
        motor->setBrakeConstant0(row.brake[0]);
        motor->setBrakeConstant1(row.brake[1]);
        motor->setBrakeConstant2(row.brake[2]);

        bench.step();

        // Recovers the torque from the change in speed over one step.
        EXPECT_NEAR((motor->getAngularVelocity() - row.speed) * inertia / timeStep, row.torque, 0.2f);
    }
    EXPECT_FLOAT_EQ(VMotor::RPMToSI(60), twoPi);
    EXPECT_FLOAT_EQ(VMotor::SIToRPM(twoPi), 60);
}

TEST(Motor, ReportsEachChangeBetweenDrivingAndBeingDriven)
{
    Bench bench;
    VMotor* const motor = bench.part<VMotor>();
    VAxle* const load = bench.axle(0, 10);
    bench.gearbox(motor, load, 1, 500);
    std::vector<unsigned int> events;
    Handler<Event> handler([&](Event& event) { events.push_back(event.getClassID()); });
    motor->setMotorEventHandler(&handler);

    // The throttle pulls the resting load, then the load set to 100 drags the motor along, then
    // the stopped load is driven again. Each phase lasts several steps but yields one event, so
    // events mark changes and not states.
    motor->setInput(0.1f);
    bench.step(10);
    load->setAngularVelocity(100);
    bench.step(5);
    load->setAngularVelocity(0);
    bench.step(20);

    unsigned int const driving = VMotorDrivingEvent::classID();
    EXPECT_EQ(events, (std::vector{driving, VMotorDrivenEvent::classID(), driving}));
}
