/*
 * Builds the worlds that the benchmarks measure and the table through which the program finds
 * them. A scene's constructor fills the engine by way of the base class helpers; the caller then
 * warms the scene up, runs it as often as its table entry says, and reads an error figure and a
 * fingerprint. Bodies handed to `adopt` land in two parallel lists, one of the bodies and one of
 * their starting points, and these lists feed the default measures, the choice of the next shape
 * and the shots' targets. Order of insertion therefore matters: it shapes both the world and its
 * hash.
 */
#include "scenes.h"

#include "support/car.h"
#include "support/humanoid.h"
#include "support/polyhedra.h"
#include "support/random.h"
#include "support/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace tvk;

namespace bench {

namespace {

constexpr float timeStep = 1.0f / 60;

// Pulls one body down in every update. It copies the sleep permission when it is made, so a later
// change of the scene's flag does not reach bodies already adopted.
class Gravity : public Action {
public:
    Gravity(RigidBody* body, bool allowsSleep) : Action(body), body(body), allowsSleep(allowsSleep) {}

private:
    // The last argument keeps the pull from activating the body. Otherwise gravity itself would
    // wake whatever had fallen asleep.
    void onUpdate(float) override { body->addAcceleration(0, -9.81f, 0, false); }
    bool canDeactivate() const override { return allowsSleep; }

    RigidBody* body;
    bool allowsSleep;
};

/// Calls `visit(x, z)` for the points of a grid that is centred on the origin.
template <class Visit>
void forEachGridPoint(int columns, int rows, float spacing, Visit visit)
{
    // With 10 columns and a spacing of 3, x runs from -13.5 to 13.5. Rows vary fastest, and
    // callers that add bodies in `visit` depend on this order for their indices.
    for (int column = 0; column < columns; ++column) {
        for (int row = 0; row < rows; ++row)
            visit((column - (columns - 1) / 2.0f) * spacing, (row - (rows - 1) / 2.0f) * spacing);
    }
}

} // namespace

void Fingerprint::add(Vector const& vector)
{
    for (float component : {vector.getX(), vector.getY(), vector.getZ()}) {
        std::uint32_t bits = 0;
        // Copies the representation instead of converting the value, so even a change in the last
        // bit, or 0 turning into -0, alters the hash.
        std::memcpy(&bits, &component, sizeof bits);
        // Multiplying after each word makes the result depend on the order of the words. Overflow
        // is harmless here, as unsigned arithmetic wraps.
        hash = (hash ^ bits) * 0x100000001B3;
    }
}

// A contact multiplies the frictions of its two materials, so the square root of 0.5 on both sides
// gives 0.5.
Scene::Scene() : material(std::sqrt(0.5f), std::sqrt(0.5f), 0), module(new RigidBodyModule(new SorvanicSolver))
{
    capsule.setExtent(Vector(0, 0.25f, 0));
    capsule.setRadius(0.25f);
    prism = make<test::Polyhedron>(test::prismData(6));
    engine.insert(module);
}

Scene::~Scene()
{
    // Empties the engine while the shapes and the material still exist. They are members declared
    // before the engine, so they are destroyed after it.
    engine.destroyAll();
}

double Scene::getError() const
{
    float drift = 0;
    // Relies on both lists having the same length and order, which `adopt` maintains. A scene
    // without bodies reports 0.
    for (std::size_t index = 0; index < bodies.size(); ++index)
        drift = std::max(drift, (bodies[index]->getOrigin() - startingPoints[index]).getLength());
    return drift;
}

Fingerprint Scene::getFingerprint() const
{
    Fingerprint fingerprint;
    for (RigidBody const* body : bodies) {
        Matrix const& base = body->getBase();
        // Two columns of the base are enough, since the third column of a rotation follows from
        // them.
        for (Vector const& vector : {Vector(body->getOrigin()), base.getColumnVector(0), base.getColumnVector(1),
                                     body->getVelocity(), body->getAngularVelocity()})
            fingerprint.add(vector);
    }
    return fingerprint;
}

void Scene::step(int count)
{
    for (; count > 0; --count)
        engine.simulate(timeStep);
}

// Unlike `addBody`, this gives the body no mass and does not adopt it, so the ground feels no
// gravity and stays out of the body count, the drift and the fingerprint.
void Scene::addGround(RBElement* shape, Point const& origin)
{
    auto* const ground = new RigidBody(Frame(origin));
    ground->insertElement(shape);
    engine.insert(ground);
}

void Scene::addFloor()
{
    // The box is 2 high and centred at -1, which puts its top at y = 0. A unit box whose origin is
    // at 0.5 thus stands exactly on it.
    addGround(new RBBoxElement(make<RBBoxGeometry>(1000.0f, 2.0f, 1000.0f), &material), Point(0, -1, 0));
}

void Scene::adopt(RigidBody* body)
{
    engine.insert(new Gravity(body, allowsSleep));
    bodies.push_back(body);
    // The drift is measured from here, so the body must already be at its starting position when
    // it is adopted.
    startingPoints.push_back(body->getOrigin());
}

RigidBody* Scene::addBody(RBElement* shape, Point const& origin)
{
    auto* const body = new RigidBody(Frame(origin), 1);
    body->insertElement(shape);
    // Has to follow the insertion of the shape, from which the inertia is computed.
    RBUtil::computeInertiaTensor(body);
    engine.insert(body);
    adopt(body);
    return body;
}

RigidBody* Scene::addSphere(Point const& origin)
{
    RigidBody* const body = addBody(new RBSphereElement(&sphere, &material), origin);
    // `computeInertiaTensor` treats the ball as the box around it. This puts the value of a solid
    // sphere of mass 1 in its place: 0.4 * 0.5 * 0.5 = 0.1.
    body->setInertiaTensor(InertiaTensor(0.4f * square(sphere.getRadius())));
    return body;
}

RigidBody* Scene::addNextShape(Point const& origin)
{
    // Each call adds one body to the list, which moves the choice on by one. Grounds are not in
    // the list, so the first shape is a box even after a floor has been added.
    switch (bodies.size() % 4) {
    case 0:
        return addBox(origin);
    case 1:
        return addSphere(origin);
    case 2:
        return addBody(new RBCapsuleElement(&capsule, &material), origin);
    default:
        return addBody(new RBConvexPolyhedronElement(prism, &material), origin);
    }
}

void Scene::addBoxGrid(int side)
{
    forEachGridPoint(side, side, 2, [&](float x, float z) { addBox(Point(x, 0.5f, z)); });
}

namespace {

// Towers of five boxes, 3 apart. 20 columns and 10 rows make 200 towers, or 1,000 bodies.
class Stacks : public Scene {
public:
    Stacks(int columns, int rows)
    {
        addFloor();
        forEachGridPoint(columns, rows, 3, [&](float x, float z) {
            for (int level = 0; level < 5; ++level)
                addBox(Point(x, 0.5f + level, z));
        });
    }
};

class Pyramid : public Scene {
public:
    Pyramid()
    {
        constexpr int layers = 10;
        addFloor();
        // Each level has one row and one column fewer, and being centred it shifts by half a
        // spacing, 0.625, so a box straddles the gaps between four boxes below. The levels hold
        // 100, 81 and so on down to 1, 385 boxes in all.
        for (int level = 0; level < layers; ++level)
            forEachGridPoint(layers - level, layers - level, 1.25f,
                             [&](float x, float z) { addBox(Point(x, 0.5f + level, z)); });
    }
};

/// A mesh of rolling hills in a shallow bowl.
class Hills : public Scene {
public:
    Hills()
    {
        addGround(new RBTriangleMeshElement(make<test::Mesh>(test::Terrain(32, 32, getHeight, 2).toMesh()), &material));
    }

    double getError() const override
    {
        return static_cast<double>(std::count_if(bodies.begin(), bodies.end(), [](RigidBody const* body) {
            // The mesh's chords lie up to this far below the curved surface.
            constexpr float sag = 0.2f;
            Point const& origin = body->getOrigin();
            // Negating the comparison, instead of writing `<=`, also counts a body whose position
            // has become NaN.
            return !(origin.getY() > getHeight(origin.getX(), origin.getZ()) - sag);
        }));
    }

protected:
    static float getHeight(float x, float z)
    {
        // Waves of height 1 on a paraboloid that rises by 0.4 at 10 units from the centre and by
        // 1.6 at 20.
        return std::sin(0.3f * x) * std::cos(0.3f * z) + 0.004f * (x * x + z * z);
    }
};

class Terrain : public Hills {
public:
    Terrain()
    {
        // Drops 484 bodies from 2 above the surface under each grid point. A column of 22 shifts
        // the cycle of four shapes by two, so neighbouring columns do not line up.
        forEachGridPoint(22, 22, 2, [&](float x, float z) { addNextShape(Point(x, getHeight(x, z) + 2, z)); });
    }
};

/// Humanoids of 11 bodies each, which collide with themselves too.
class Ragdolls : public Hills {
public:
    Ragdolls()
    {
        engine.insert(new CharacterModule);
        forEachGridPoint(10, 5, 3, [&](float x, float z) {
            Character* const figure = test::makeHumanoid(Point(x, getHeight(x, z) + 2, z));
            figure->setInternalCollisions(true);
            engine.insert(figure);
            // Comes before the loop below because `adopt` records where the bones' bodies are at
            // that moment.
            figure->synchronize(0);
            for (Bone const* bone : *figure->getBones()) {
                // Bones without a rigid body are passed over; the others get gravity and count in
                // the outcome.
                if (RigidBody* const body = bone->getRigidBody())
                    adopt(body);
            }
        });
    }
};

/// Cars that pull away side by side and bend to the left, on a flat mesh.
class Cars : public Scene {
public:
    Cars()
    {
        engine.insert(new VehicleModule);
        auto const level = [](float, float) { return 0.0f; };
        addGround(new RBTriangleMeshElement(make<test::Mesh>(test::Terrain(64, 64, level, 4).toMesh()), &material));
        // One geometry serves all 50 cars.
        auto* const chassis = make<RBBoxGeometry>(1.4f, 0.6f, 3.6f);
        forEachGridPoint(10, 5, 8, [&](float x, float z) {
            test::Car const car = test::makeCar(Frame(Point(x, test::Car::rideHeight, z)));
            car.vehicle->insertElement(new RBBoxElement(chassis, &material, Frame(Point(0, 0.3f, 0))));
            engine.insert(car.vehicle);
            adopt(car.vehicle);
            car.drive(test::Car::FIRST, 1);
            car.steer(0.05f);
        });
    }

    /// All get the same input, so all should make the same journey.
    double getError() const override
    {
        auto const getJourney = [&](std::size_t car) { return bodies[car]->getOrigin() - startingPoints[car]; };
        float spread = 0;
        for (std::size_t car = 1; car < bodies.size(); ++car)
            spread = std::max(spread, (getJourney(car) - getJourney(0)).getLength());
        // The widest departure from the first car's journey, as a fraction of that journey's
        // length. If the first car went 10 units and another ended 0.1 away from the matching
        // place, the result is 0.01.
        return spread / getJourney(0).getLength();
    }
};

/// Boxes, spheres, capsules and prisms dropped together in a loose block, which falls into a heap that keeps tumbling.
class Pile : public Scene {
public:
    Pile()
    {
        constexpr int layers = 8;
        constexpr float spacing = 1.25f;
        addFloor();
        // The constant seed gives the same sequence of draws whenever the scene is built.
        test::Random random(11);
        for (int layer = 0; layer < layers; ++layer) {
            forEachGridPoint(10, 10, spacing, [&](float x, float z) {
                // Each body starts a little off the grid and turned, so that nothing lands flat on the one below.
                Point const origin(x + random.uniform(-0.2f, 0.2f), 1 + spacing * layer,
                                   z + random.uniform(-0.2f, 0.2f));
                RigidBody* const body = addNextShape(origin);
                Vector const tilt(random.uniform(-0.5f, 0.5f), random.uniform(-3, 3), random.uniform(-0.5f, 0.5f));
                // Turns the body but keeps the origin that `addNextShape` has already recorded, so
                // the starting point stays valid.
                body->setFrame(Frame(Matrix().rotate(tilt), origin));
            });
        }
    }

    double getError() const override
    {
        return static_cast<double>(std::count_if(
            bodies.begin(), bodies.end(), [](RigidBody const* body) { return !(body->getOrigin().getY() > 0); }));
    }
};

class Chains : public Scene {
public:
    Chains()
    {
        addFloor();
        for (int chain = 0; chain < 100; ++chain) {
            // Ten chains lie along x and ten along z, at differing heights: chain 37 starts at
            // (210, 29.25, 6). A chain is 12 long and hangs from at least 20, so its lower end
            // clears the floor.
            Point joint(30.0f * (chain % 10), 20 + 0.25f * chain, 2.0f * static_cast<float>(chain / 10));
            RigidBody* previous = module->getWorldAnchor();
            for (std::size_t link = 0; link < linkCount; ++link) {
                RigidBody* const next = addSphere(joint + halfLink);
                // Joins the two bodies at the point they share. The first link of a chain hangs
                // from the world anchor.
                engine.insert(new RBBallJoint(previous, next, joint, /*blockInteractions*/ true));
                previous = next;
                joint = joint + 2 * halfLink;
            }
        }
    }

    double getError() const override
    {
        float stretch = 0;
        for (std::size_t index = 0; index < bodies.size(); ++index) {
            // The first link's near end is compared with the fixed point it hangs from, and
            // another link's near end with the far end of the link before it. Link 10 begins the
            // second chain, so it must not be measured against link 9. This needs the links to be
            // the only adopted bodies, in the order they were made.
            Point const held = index % linkCount == 0 ? Point(startingPoints[index] - halfLink) : getEnd(index - 1, 1);
            stretch = std::max(stretch, (getEnd(index, -1) - held).getLength());
        }
        return stretch;
    }

private:
    static constexpr std::size_t linkCount = 10;
    static constexpr Vector halfLink{0.6f, 0, 0};

    // The world position of one end of a link: a `side` of -1 is the end nearer the anchor, 1 the
    // far one.
    Point getEnd(std::size_t link, float side) const
    {
        return bodies[link]->getFrame().transformToParent(Point(side * halfLink));
    }
};

class Asleep : public Scene {
public:
    Asleep()
    {
        // Must be set before the boxes are added, as their gravity actions copy it.
        allowsSleep = true;
        addFloor();
        addBoxGrid(100);
    }

    double getError() const override { return engine.getActiveEntities()->getCardinality(); }
};

/// 1,000 slanting shots from above at sleeping bodies, each aimed at the top of one.
class Shots : public Scene {
public:
    Shots()
    {
        allowsSleep = true;
        addFloor();
    }

    void run() override
    {
        // Seeding anew and clearing both results makes each run fire the same shots, so the
        // figures describe the last run alone, however many were made. Nothing is stepped here, so
        // the bodies stay put between shots.
        test::Random random(8);
        misses = 0;
        hitPoints = {};
        for (int shot = 0; shot < 1000; ++shot) {
            RigidBody const* const target = bodies[random.below(static_cast<unsigned int>(bodies.size()))];
            Vector const back{random.uniform(-20, 20), 10, random.uniform(-20, 20)};
            Point hitPoint;
            // The aim is half a unit above the target's origin, the top of an upright unit box.
            // Striking a neighbour on the way counts as a miss, just like striking nothing.
            misses += shoot(target->getOrigin() + Vector(0, 0.5f, 0), back, hitPoint) != target;
            hitPoints.add(Vector(hitPoint));
        }
    }

    double getError() const override { return misses; }
    Fingerprint getFingerprint() const override { return hitPoints; }

private:
    /// Shoots from `aim + back` and returns what it hit.
    virtual Entity* shoot(Point const& aim, Vector const& back, Point& hitPoint) = 0;

    int misses = 0;
    Fingerprint hitPoints;
};

class Rays : public Shots {
public:
    // The base constructor has already run, so the floor exists and sleeping is allowed when the
    // boxes arrive.
    Rays() { addBoxGrid(32); }

private:
    Entity* shoot(Point const& aim, Vector const& back, Point& hitPoint) override
    {
        RigidBody* hit = nullptr;
        module->raycast(aim + back, Direction(-back), &hit, &hitPoint);
        return hit;
    }
};

/// One sphere cast, which the host aims anew for each shot and which sweeps about 7 units.
class Casts : public Shots {
public:
    Casts()
    {
        engine.insert(new ShapeCastModule);
        forEachGridPoint(40, 25, 2, [&](float x, float z) { addNextShape(Point(x, 0.5f, z)); });
        cast->insertElement(new SphereShapeCastElement(0.3f));
        cast->setMaximumLength(1);
        engine.insert(cast);
    }

private:
    Entity* shoot(Point const& aim, Vector const& back, Point& hitPoint) override
    {
        // A quarter of `back` is 2.5 high, and with 2 more the sphere starts 4.5 above its aim and
        // at most 5 to the side along x and z. The sweep is one unit longer than this path, so
        // that it does not end right at the target's surface.
        Vector const approach = back.scale(0.25f) + Vector(0, 2, 0);
        cast->setFrame(Frame(aim + approach));
        cast->setDirection(Direction(-approach));
        cast->setMaximumLength(approach.getLength() + 1);
        // Performs the cast at once, without a step of the engine, so the results can be read
        // below. It has to come after the new frame, direction and length.
        cast->forceUpdate(ShapeCast::COMMIT_AND_CAST);
        hitPoint = cast->getPoint();
        return cast->hasContact() ? cast->getRemoteElement()->getBoundedEntity() : nullptr;
    }

    ShapeCast* cast = new ShapeCast;
};

/// A level from its first body to its end.
class Load : public Scene {
public:
    explicit Load(int side) : side(side) { module->setManaged(true); }
    // Runs before the base destructor, so the flag is off again when the engine is emptied for the
    // last time.
    ~Load() override { module->setManaged(false); }

    // The constructor adds no bodies, so stepping would exercise an empty world; one whole load is
    // the warm-up instead.
    void warmUp() override { run(); }

    void run() override
    {
        addFloor();
        addBoxGrid(side);
        step();
        // The measures have to be taken before `destroyAll`, which ends the bodies that the list
        // points to. Clearing the lists afterwards leaves a body count of 0 between runs, so the
        // program reports no memory per body for this scene.
        drift = Scene::getError();
        fingerprint = Scene::getFingerprint();
        engine.destroyAll();
        bodies.clear();
        startingPoints.clear();
    }

    double getError() const override { return drift; }
    Fingerprint getFingerprint() const override { return fingerprint; }

private:
    int side = 0;
    double drift = 0;
    Fingerprint fingerprint;
};

// Turns a class and its integer arguments into a plain function without parameters, the form a
// table entry stores: `create<Stacks, 20, 10>` makes a `Stacks(20, 10)`.
template <class SceneClass, int... arguments>
std::unique_ptr<Scene> create()
{
    return std::make_unique<SceneClass>(arguments...);
}

} // namespace

std::vector<SceneEntry> const& getScenes()
{
    // Built on the first call and shared afterwards. It holds only functions that create scenes,
    // so listing the entries builds no world.
    static std::vector<SceneEntry> const scenes = {
        {"stacks", create<Stacks, 20, 10>, 240, 1.3, "drift"},
        {"stacks_x4", create<Stacks, 40, 20>, 240, 0, "drift"},
        {"pyramid", create<Pyramid>, 240, 1.2, "drift"},
        {"terrain", create<Terrain>, 240, 1.5, "below_ground"},
        {"chains", create<Chains>, 240, 0.9, "stretch"},
        {"pile", create<Pile>, 240, 0, "below_ground"},
        {"asleep", create<Asleep>, 240, 0.005, "awake"},
        {"rays", create<Rays>, 20, 6, "misses"},
        {"load", create<Load, 100>, 4, 100, "drift"},
        {"load_x4", create<Load, 200>, 4, 0, "drift"},
        {"ragdolls", create<Ragdolls>, 240, 0, "below_ground"},
        {"cars", create<Cars>, 240, 0, "spread"},
        {"casts", create<Casts>, 20, 0, "misses"},
    };
    return scenes;
}

} // namespace bench
