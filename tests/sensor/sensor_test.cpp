/*
 * Tests sphere, line and box sensors, both when asked what they overlap and when they report
 * enters and leaves. SensorWorld is the event handler of the sensors that addSensor makes: it
 * checks that enters and leaves alternate, logs the event, then hands it to an optional reaction
 * through which a test can change the world in mid-event. Overlap answers are compared with gaps
 * that findGap works out from geometry alone, or with shapes placed by hand. Queries and events
 * share what a sensor remembers of a pair, so a change that a query finds first is no longer sent
 * as an event.
 */
#include "sensor/tvk_sensorevents.h"
#include "sensor/tvk_sensormodule.h"
#include "sensor/tvk_sensorshapes.h"
#include "support/convex_targets.h"
#include "support/matchers.h"
#include "support/rounding_mode.h"
#include "support/shape_oracles.h"

#include <set>
#include <string>

using namespace tvk;
using namespace test;

namespace {

// The random traffic test draws an index below 3 from this list, and addSensor makes a box of
// whatever is neither sphere nor line, so a new type needs a change in both places.
constexpr ElementType sensorTypes[] = {SPHERE_SENSOR_ELEMENT, LINE_SENSOR_ELEMENT, BOX_SENSOR_ELEMENT};

/// A weightless world whose sensors all write to one log: E for enter, L for leave.
struct SensorWorld : World, EventHandler {
    SensorWorld()
    {
        setGravity({});
        add<SensorModule>();
    }

    ~SensorWorld()
    {
        // Destroying the engine's items can still send leaves, and the reaction may hold
        // references to locals of the test that are gone by now. The leaves must come here, while
        // the log and the set of pairs still exist, since the base class is destroyed after them.
        reaction = nullptr;
        engine.destroyAll();
        // Where checksAlternation was off from the start, the set was never filled and this holds
        // trivially.
        EXPECT_TRUE(inside.empty()) << "an enter had no leave";
    }

    Sensor* addSensor(ElementType type, Frame const& frame = {})
    {
        Sensor* sensor = nullptr;
        if (type == SPHERE_SENSOR_ELEMENT)
            sensor = add<SphereSensor>(radius, frame);
        else if (type == LINE_SENSOR_ELEMENT)
            sensor = add<LineSensor>(length, frame);
        else
            sensor = add<BoxSensor>(corner, frame);
        sensor->setSensorEventHandler(this);
        return sensor;
    }

    void handleEvent(Event* event) override
    {
        auto const& sensorEvent = *static_cast<SensorEvent*>(event);
        bool const enters = event->hasCapability(SensorEnterEvent::classID());
        // The key holds the element, not its body, so a body with two elements inside one sensor
        // counts as two enters and two leaves.
        std::pair const pair(sensorEvent.getSensor(), sensorEvent.getElement());
        if (checksAlternation) {
            // An enter must be new to the set and a leave must find its pair there, so a second
            // enter in a row fails, as does a leave without an enter. The log in the message ends
            // just before the offending event.
            EXPECT_TRUE(enters ? inside.insert(pair).second : inside.erase(pair) == 1) << "after " << log;
        }
        log += enters ? 'E' : 'L';
        // The reaction runs last because it may destroy the body or the sensor, which sends
        // further events from inside this call. Those must find the set and the log already up to
        // date.
        if (reaction)
            reaction(enters, pair.first, static_cast<RBElement*>(pair.second)->getRigidBody());
    }

    // findGap reads these same sizes, so it describes a sensor correctly only if addSensor made it
    // and its size was not changed since.
    static constexpr float radius = 0.7f;
    static constexpr float length = 2;
    static constexpr Point corner{0.8f, 0.3f, 0.55f};

    std::string log;
    std::set<std::pair<Sensor*, Element*>> inside;
    /// Off in tests whose queries swallow events.
    bool checksAlternation = true;
    // Empty by default. Gets the rigid body that owns the element, so it suits only sensors that
    // meet rigid bodies.
    std::function<void(bool enters, Sensor*, RigidBody*)> reaction;
};

/// Negative when the two overlap; nothing for a line whose answer is not promised.
std::optional<float> findGap(Sensor const* sensor, RBElement const* element)
{
    RBGeometry const& shape = *element->getGeometry();
    // The sensor's frame as seen from the shape, which leaves the shape at the origin for the
    // distance functions below.
    Frame const frame = element->getGlobalGeometryFrame().transformToLocal(sensor->getFrame());
    if (sensor->hasCapability(SphereSensor::classID()))
        return signedDistance(shape, frame.getOrigin()) - SensorWorld::radius;
    if (sensor->hasCapability(BoxSensor::classID()))
        return gapBetween(RBBoxGeometry(SensorWorld::corner), frame, shape, Frame());

    // The line starts at the sensor's origin and runs along its x axis.
    Point const end = frame.transformToParent(Point(SensorWorld::length, 0, 0));
    bool const startsInside = signedDistance(shape, frame.getOrigin()) < 1e-3f;
    // No answer is promised for a line that starts inside a capsule, or that has both ends inside
    // any shape. A line that starts inside another shape and leaves it is still compared. The
    // margin of 1e-3 also drops ends that lie almost on the surface.
    if (startsInside && (element->getElementId() == CAPSULE_ELEMENT || signedDistance(shape, end) < 1e-3f))
        return std::nullopt;
    return findPassage(shape, frame.getOrigin(), end).clearance;
}

void compareWithBruteForce(ElementType sensorType, ElementType shapeType, Frame (*drawFrame)(Random&, float))
{
    SCOPED_TRACE(testing::Message() << "sensor " << sensorType << ", shape " << shapeType);
    // The seed depends on the pair of types alone, so a failing pose comes back on the next run
    // with the same number.
    Random random(sensorType * 100 + shapeType);
    SensorWorld world;
    Sensor* const sensor = world.addSensor(sensorType);
    RigidBody* const body = addConvexTarget(world, shapeType, Frame(), drawFrame(random, 0.3f));
    // Gaps smaller than this are not compared, since rounding could tip the answer either way.
    // Polyhedra get a wider band.
    float const band = shapeType == CONVEX_POLYHEDRON_ELEMENT ? 0.02f : 1e-3f;

    int counts[2] = {};
    world.checksAlternation = false;
    for (int pose = 0; pose < 150; ++pose) {
        body->setFrame(drawFrame(random, 0.6f));
        sensor->setFrame(drawFrame(random, 1));
        world.engine.commit(body);
        world.engine.commit(sensor);
        // Setting the frame, even to the same value, makes the next query test the pair again
        // instead of repeating its last answer.
        sensor->setFrame(sensor->getFrame());

        std::optional<float> const gap = findGap(sensor, getElement(body));
        if (gap && std::fabs(*gap) > band) {
            // A failure ends this call alone; the caller goes on with the next pair of types.
            ASSERT_EQ(sensor->isOverlapping(body), *gap < 0) << "pose " << pose << ", gap " << *gap;
            ++counts[*gap < 0];
        }
    }
    // counts[1] holds the overlapping poses and counts[0] the separate ones. Needing five of each
    // keeps a sensor that gives one constant answer from passing.
    EXPECT_GE(std::min(counts[0], counts[1]), 5);
}

} // namespace

TEST(SensorOverlapSlow, EveryPairAgreesWithBruteForce)
{
    inBothRoundingModes([] {
        for (ElementType sensorType : sensorTypes) {
            for (ElementType shapeType : convexTypes) {
                compareWithBruteForce(sensorType, shapeType, randomFrame);
                compareWithBruteForce(sensorType, shapeType, randomAlignedFrame);
            }
        }
    });
}

TEST(SensorOverlap, TouchingDoesNotCountButBeingInsideDoes)
{
    SensorWorld world;
    RigidBody* const box = world.addBox(Frame(), {2, 2, 2}, 0);
    RigidBody* const dot = world.addSphere(at(10, 0, 0), 0, 0);
    // The box spans -1 to 1 on each axis. A sphere of radius 1 at x = 2 just touches it, while one
    // of radius 0 at 0.5 lies inside and counts. A line from the centre to 0.5 stays within the
    // box and does not count, but one to 1.5 crosses the face at 1 and does. The last row has a
    // dot of radius 0 exactly on a box sensor's face, which counts as inside.
    struct {
        Sensor* sensor;
        RigidBody* body;
        bool overlaps;
    } const cases[] = {
        {world.add<SphereSensor>(1.0f, at(2, 0, 0)), box, false},
        {world.add<SphereSensor>(0.0f, at(0.5f, 0, 0)), box, true},
        {world.add<LineSensor>(0.5f), box, false},
        {world.add<LineSensor>(1.5f), box, true},
        {world.add<BoxSensor>(Point(1, 1, 1), at(11, 0, 0)), dot, true},
    };
    world.step();
    for (auto const& row : cases)
        EXPECT_EQ(row.sensor->isOverlapping(row.body), row.overlaps) << "row " << &row - cases;
}

TEST(SensorOverlap, ALineOfNegativeLengthRunsBackAlongItsAxis)
{
    SensorWorld world;
    RigidBody* const box = world.addBox(Frame(), {2, 2, 2}, 0);
    // The box's face is at x = 1. From 2.5, length -2 ends at 0.5, inside the box, while -1 ends
    // at 1.5, short of it, and 2 runs away to 4.5.
    Sensor* const reachingBack = world.add<LineSensor>(-2.0f, at(2.5f, 0, 0));
    Sensor* const stoppingShort = world.add<LineSensor>(-1.0f, at(2.5f, 0, 0));
    Sensor* const pointingAway = world.add<LineSensor>(2.0f, at(2.5f, 0, 0));
    world.step();
    EXPECT_TRUE(reachingBack->isOverlapping(box));
    EXPECT_FALSE(stoppingShort->isOverlapping(box));
    EXPECT_FALSE(pointingAway->isOverlapping(box));
}

TEST(SensorOverlap, ABoxSensorHoldsItsFacesButNotWhatOnlyTouchesThem)
{
    // Each shape touches the face x = 1 of a box sensor of half size 1 from outside when `shift` is 0. Sizes and places
    // are powers of two, so that touching shapes really touch.
    using AddShape = RigidBody* (*)(World&, float x);
    AddShape const dot = [](World& world, float x) { return world.addSphere(at(x + 1, 0, 0), 0, 0); };
    AddShape const ball = [](World& world, float x) { return world.addSphere(at(x + 1.5f, 0, 0), 0.5f, 0); };
    AddShape const capsuleSide = [](World& world, float x) {
        return world.addCapsule(at(x + 1.25f, 0, 0), 0.5f, 0.25f, 0);
    };
    // The line of its axis runs into the box beyond the end at (1.25, 0, 0), so that end's distance decides.
    AddShape const capsuleEnd = [](World& world, float x) {
        // The axis ends lie half the vector's length scale to each side of the centre: for x = 0
        // they are (1.25, 0, 0) and (2.25, 1, 0). With radius 0.25 the nearer end just reaches the
        // face x = 1.
        RigidBody* const body = world.addStaticBody(at(x + 1.75f, 0.5f, 0));
        world.attach<RBCapsuleElement>(body, world.make<RBCapsuleGeometry>(Vector(0.5f, 0.5f, 0), 0.25f));
        return body;
    };
    constexpr float hair = 1.0f / 1024;
    struct {
        char const* name;
        AddShape add;
        float shift;
        bool overlaps;
    } const cases[] = {
        {"centre just inside", dot, -hair, true},
        {"centre on the face", dot, 0, true},
        {"centre just outside", dot, hair, false},
        {"sphere just in", ball, -hair, true},
        {"sphere touching", ball, 0, false},
        {"sphere just off", ball, hair, false},
        {"capsule side just in", capsuleSide, -hair, true},
        {"capsule side touching", capsuleSide, 0, false},
        {"capsule side just off", capsuleSide, hair, false},
        {"capsule end just in", capsuleEnd, -hair, true},
        {"capsule end touching", capsuleEnd, 0, false},
        {"capsule end just off", capsuleEnd, hair, false},
    };
    SensorWorld world;
    std::vector<std::pair<Sensor*, RigidBody*>> pairs;
    for (auto const& row : cases) {
        // Rows stand 8 apart and no shape reaches further than about 2.5 from its sensor's centre,
        // so a sensor meets only the shape of its own row.
        float const x = 8 * static_cast<float>(&row - cases);
        pairs.emplace_back(world.add<BoxSensor>(Point(1, 1, 1), at(x, 0, 0)), row.add(world, x + row.shift));
    }
    world.step();
    for (auto const& row : cases) {
        auto const [sensor, body] = pairs[&row - cases];
        EXPECT_EQ(sensor->isOverlapping(body), row.overlaps) << row.name;
    }
}

TEST(SensorOverlap, FollowsAPolyhedronThatIsReloadedOrEmpty)
{
    for (ElementType type : sensorTypes) {
        SCOPED_TRACE(type);
        SensorWorld world;
        Sensor* const sensor = world.addSensor(type);
        auto* const shape = world.make<RBConvexPolyhedronGeometry>();
        world.attach<RBConvexPolyhedronElement>(world.addStaticBody(at(0.1f, 0, 0)), shape);
        world.step();
        // The polyhedron has no data yet, but it is already paired with the sensor. The pair must
        // exist without sending an enter.
        ASSERT_EQ(sensor->getSensorElement()->getVolatileInteractions()->getCardinality(), 1u);
        EXPECT_EQ(world.log, "");

        // The cube lies over the sensor and enters, the prism is 3 up the y axis and leaves, and
        // the tetrahedron enters again, which gives ELE. Each is loaded into the same geometry
        // object, and the forced update notices it without a step.
        for (PolyhedronData const& data : {cubeData(), prismData(12).placedAt(at(0, 3, 0)), tetrahedronData()}) {
            data.loadInto(*shape);
            sensor->forceUpdate();
        }
        EXPECT_EQ(world.log, "ELE");
    }
}

TEST(SensorEvents, APassingSphereEntersAndLeavesOnTimeAndUndisturbed)
{
    constexpr float ballRadius = 0.25f, speed = 3, start = -3;
    struct {
        ElementType type;
        float from, to;
    } const cases[] = {{SPHERE_SENSOR_ELEMENT, -SensorWorld::radius, SensorWorld::radius},
                       {LINE_SENSOR_ELEMENT, 0, SensorWorld::length},
                       {BOX_SENSOR_ELEMENT, -SensorWorld::corner.getX(), SensorWorld::corner.getX()}};
    for (auto const& row : cases) {
        SCOPED_TRACE(row.type);
        SensorWorld world;
        Sensor* const sensor = world.addSensor(row.type);
        RigidBody* const ball = world.addSphere(at(start, 0, 0), ballRadius);
        // The twin passes 9 to the side, out of the sensor's reach. Equal velocities at the end
        // show that the sensor did not disturb the ball.
        RigidBody* const twin = world.addSphere(at(start, 9, 0), ballRadius);
        for (RigidBody* body : {ball, twin})
            body->setVelocity(speed, 0, 0, true);
        world.reaction = [&](bool enters, Sensor* source, RigidBody* body) {
            EXPECT_EQ(source, sensor);
            // The ball enters when its front reaches the near side and leaves when its back clears
            // the far side. For the sphere sensor that puts its centre at -0.7 - 0.25 = -0.95 and
            // at 0.95.
            float const lateBy = body->getOrigin().getX() - (enters ? row.from - ballRadius : row.to + ballRadius);
            // A crossing is noticed at a step, so it may be late by anything from nothing to the
            // distance covered in one step. That range is written as its middle plus or minus half
            // of it.
            EXPECT_NEAR(lateBy, speed * timeStep / 2, speed * timeStep / 2 + 1e-3f);
        };

        // In 2.5 seconds the ball goes from -3 to 4.5, past the furthest exit, 2.25 for the line.
        world.run(2.5f);

        EXPECT_EQ(world.log, "EL");
        EXPECT_EQ(ball->getVelocity(), twin->getVelocity());
        EXPECT_FALSE(sensor->isActive());
    }
}

TEST(SensorEvents, AHandlerMayDestroyTheBodyOrTheSensor)
{
    enum Occasion { PAIR_CREATED, STEP, FORCED_UPDATE };
    for (Occasion occasion : {PAIR_CREATED, STEP, FORCED_UPDATE}) {
        for (int deed = 0; deed < 4; ++deed) {
            // Bit 0 of the deed picks the event that triggers the destruction, bit 1 what is
            // destroyed.
            bool const onEnter = deed & 1, destroysSensor = deed & 2;
            SCOPED_TRACE(testing::Message() << "occasion " << occasion << ", deed " << deed);
            SensorWorld world;
            // Three balls in a row along z; off the sensor's side they are inside its bounds, but not inside it.
            Frame const over = Frame(), beside = at(0.65f, 0.65f, 0), distant = at(9, 0, 0);
            // Beside, the balls' centres are at least 0.92 from the sensor's, more than 0.7 + 0.1,
            // yet within its bounds, so the pairs exist before the move. From the distant place
            // they come into being or end with the move itself.
            Frame const outside = occasion == PAIR_CREATED ? distant : beside;
            Sensor* const sensor = world.addSensor(SPHERE_SENSOR_ELEMENT, onEnter ? outside : over);
            for (float z : {-0.3f, 0.0f, 0.3f})
                world.add<RigidBody>(at(0, 0, z), 1.0f)
                    ->insertElement(new RBSphereElement(world.make<RBSphereGeometry>(0.1f), world.material));
            // Settles the starting state before the reaction is set, so that first enters do not
            // trigger it.
            world.step();

            int destroyed = 0;
            world.reaction = [&](bool enters, Sensor* source, RigidBody* body) {
                if (enters == onEnter)
                    destroyed += world.engine.destroy(destroysSensor ? static_cast<Item*>(source) : body);
            };
            sensor->setFrame(onEnter ? over : outside);
            if (occasion == FORCED_UPDATE)
                sensor->forceUpdate();
            else
                world.step();

            // Each of the three balls is destroyed once. The sensor can be destroyed once only,
            // and a repeated attempt from a nested leave adds 0.
            EXPECT_EQ(destroyed, destroysSensor ? 1 : 3);
            EXPECT_TRUE(world.inside.empty());
            world.step();
        }
    }
}

TEST(SensorEvents, AlternateAndBalanceUnderRandomTraffic)
{
    Random random(7);
    SensorWorld world;
    std::vector<Sensor*> sensors;
    std::vector<RigidBody*> bodies;
    auto const destroyOneOf = [&](auto& items) {
        if (items.empty())
            return;
        auto const chosen = items.begin() + random.below(static_cast<unsigned int>(items.size()));
        Item* const item = *chosen;
        // Taken off the list before it is destroyed, because the leaves this sends can run the
        // reaction, which may pick from the same list and would find a dead item or spoil the
        // iterator.
        items.erase(chosen);
        EXPECT_TRUE(world.engine.destroy(item));
    };
    auto const meddle = [&](float likelihood) {
        if (random.chance(likelihood))
            destroyOneOf(bodies);
        if (random.chance(likelihood / 2))
            destroyOneOf(sensors);
        if (random.chance(likelihood * 2) && !sensors.empty()) {
            Sensor* const sensor = sensors[random.below(static_cast<unsigned int>(sensors.size()))];
            sensor->setFrame(randomFrame(random, 2));
            // The update may send events whose reaction destroys this very sensor, so it must not
            // be used afterwards.
            sensor->forceUpdate();
        }
    };
    // Meddling from inside an event sends more events and so calls itself again. The low
    // likelihood keeps these chains short.
    world.reaction = [&](bool, Sensor*, RigidBody*) { meddle(0.05f); };

    for (int step = 0; step < 1000; ++step) {
        while (sensors.size() < 6)
            sensors.push_back(world.addSensor(sensorTypes[random.below(3)], randomFrame(random, 2)));
        while (bodies.size() < 8) {
            RigidBody* const body = addConvexTarget(world, convexTypes[random.below(4)], randomFrame(random, 2));
            body->setMass(1);
            body->setDynamic(true);
            body->setVelocity(randomVector(random, 3), true);
            bodies.push_back(body);
        }
        world.step();
        meddle(0.2f);
    }
    world.reaction = nullptr;
    // Guards against a run in which hardly anything met. The alternation itself is checked at each
    // event, and the balance when the world is destroyed.
    EXPECT_GT(world.log.size(), 300u);
}

TEST(SensorQueries, ListEachOverlappingElementAndSwallowWhatTheyFind)
{
    SensorWorld world;
    world.checksAlternation = false;
    auto* const sensor = static_cast<SphereSensor*>(world.addSensor(SPHERE_SENSOR_ELEMENT));
    RigidBody* const body = world.addStaticBody();
    auto* const ball = world.make<RBSphereGeometry>(0.1f);
    Element* const inner = world.attach<RBSphereElement>(body, ball);
    // About 0.92 from the sensor's centre: outside while the radius is 0.7, since 0.7 + 0.1 falls
    // short, but inside once it is 1.
    Element* const outer = world.attach<RBSphereElement>(body, ball, at(0.65f, 0.65f, 0));
    world.step();
    EXPECT_EQ(world.log, "E");
    EXPECT_TRUE(sensor->isOverlapping(inner));
    EXPECT_FALSE(sensor->isOverlapping(world.addStaticBody()));

    sensor->setRadius(1);
    EXPECT_FALSE(sensor->isOverlapping(outer)) << "a new size alone does not make a query test again";
    sensor->setFrame(Frame());
    Array<BoundedEntity*> entities;
    // The sensor put in first shows that the report adds to the array without clearing it. The
    // body then appears twice, once for each overlapping element.
    entities.insert(sensor);
    sensor->reportOverlaps(entities);
    EXPECT_EQ(std::vector(entities.begin(), entities.end()), (std::vector<BoundedEntity*>{sensor, body, body}));
    Array<Element*> elements;
    sensor->reportOverlaps(elements);
    EXPECT_EQ(std::set(elements.begin(), elements.end()), (std::set{inner, outer}));

    // The queries have already noted the outer ball as inside, so the update sees no change and
    // sends no enter. Its leave still comes when the body is destroyed, which is why the log ends
    // with two leaves after one enter.
    sensor->forceUpdate();
    EXPECT_EQ(world.log, "E");
    world.engine.destroy(body);
    EXPECT_EQ(world.log, "ELL");
}

TEST(SensorModule, MakesSensorsThatWorkOnceTheyHaveAnElementAndASize)
{
    SensorWorld world;
    RigidBody* const body = world.addBox(at(2, 0, 0), {1, 1, 1}, 0);
    struct {
        unsigned int sensorId, elementId;
        void (*enlarge)(Sensor*);
    } const cases[] = {
        {9001, 9002, [](Sensor* sensor) { static_cast<SphereSensor*>(sensor)->setRadius(2); }},
        {9003, 9004, [](Sensor* sensor) { static_cast<LineSensor*>(sensor)->setLength(2); }},
        {9005, 9006,
         [](Sensor* sensor) {
             static_cast<BoxSensor*>(sensor)->setCorner({2, 2, 2});
         }},
    };
    for (auto const& row : cases) {
        SCOPED_TRACE(row.sensorId);
        auto* const sensor = static_cast<Sensor*>(world.engine.createInstanceOf(row.sensorId));
        world.engine.insert(sensor);
        sensor->setFrame(at(0.1f, 0, 0));
        sensor->forceUpdate();
        // A sensor without an element must survive an update and overlap nothing.
        EXPECT_FALSE(sensor->isOverlapping(body));

        sensor->insertElement(static_cast<Element*>(world.engine.createInstanceOf(row.elementId)));
        world.step();
        // The new element has no size until it is enlarged. The box's near face is at x = 1.5, and
        // a size of 2 takes the sensor from 0.1 to 2.1.
        EXPECT_FALSE(sensor->isOverlapping(body));
        row.enlarge(sensor);
        world.step();
        EXPECT_TRUE(sensor->isOverlapping(body));
    }
    EXPECT_EQ(world.engine.createInstanceOf(Sensor::classID()), nullptr);

    // Without the module a sensor can still be added, but it detects nothing, even when it sits
    // right on the body.
    world.engine.destroy(world.engine.findModule(SensorModule::classID()));
    Sensor* const blind = world.addSensor(BOX_SENSOR_ELEMENT, body->getFrame());
    world.step();
    EXPECT_FALSE(blind->isOverlapping(body));
}
