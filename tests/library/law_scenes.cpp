#include "library/law_scenes.h"

#include "rigidbody/joints/tvk_rbballjoint.h"
#include "rigidbody/joints/tvk_rbhingejoint.h"
#include "rigidbody/joints/tvk_rbprismaticjoint.h"
#include "rigidbody/joints/tvk_rbslidingjoint.h"
#include "shapes/tvk_rbshapeelements.h"
#include "support/car.h"
#include "support/polyhedra.h"
#include "support/random_geometry.h"
#include "support/rising_allocator.h"
#include "support/terrain.h"
#include "support/world.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <memory>

namespace test {

using namespace tvk;

namespace {

// What the laws allow. Every scene keeps the module's and the solver's settings at their defaults but for a bridge
// that carries a load, which has the iterations the guide asks for it, and the laws read them from there.

/// The module's collision margin, by default, which places the bodies of the levels.
constexpr float defaultCollisionEpsilon = 0.02f;

/// What each kilogram may gain beyond what gravity gave. A contact drives its error, the separation less half the
/// margin, to zero at the error reduction's rate. A body that has sunk by up to the whole margin thus rises by at most
/// 1.5 margins, and leaves along the contact's normal at at most 1.5 margins times the error reduction, 0.6 m/s by
/// default. In a corner three such contacts push it along three axes at once, so each kilogram may gain
/// g x 0.03 m + 3 x (0.6 m/s)^2 / 2 = 0.83 J. Joints, whose rows are corrected the same way, get the same allowance.
float getEnergyAllowance(World const& world)
{
    constexpr float pushingContacts = 3;
    float const liftHeight = 1.5f * world.module->getCollisionEpsilon();
    float const liftSpeed = world.solver->getErrorReduction() * liftHeight;
    return gravity * liftHeight + pushingContacts * 0.5f * liftSpeed * liftSpeed;
}

/// What a momentum may change by rounding, as a fraction of the bodies' momenta. The step rounds toward zero, so each
/// change of a velocity may shorten it by one unit in the last place, 2^-23 of it, and the roundings add up rather
/// than cancel: a body between two joints meets ten rows in each of the solver's passes, in every step.
float getMomentumTolerance(World const& world, int steps)
{
    constexpr float rowsPerBody = 10;
    return std::ldexp(1.0f, -23) * static_cast<float>(world.solver->getMaximumIterations()) * rowsPerBody *
           static_cast<float>(steps);
}

/// Below this a body counts as still. A wheel's damper takes out 4000 N s/m, so a car's bounce decays at 4 s^-1 or
/// faster, by e^-30 within the 8 s of a case; what still moves faster than five times the solver's tolerance is kept
/// moving by the solver.
float getSettledSpeed(World const& world)
{
    return 5 * world.solver->getTolerance();
}

/// A joint has come apart when its two anchors lie half a link apart, far beyond any stretch that the solver's error
/// reduction leaves under load.
constexpr float apartFraction = 0.5f;
/// How far a body at rest may end up from where the unturned scene leaves it: it may start half a margin into its
/// support, it settles anywhere between touching it and the collision margin away, and the solver may settle it
/// differently by a margin more.
constexpr float restTolerance = 2.5f * defaultCollisionEpsilon;
/// How much of a swing's energy another heading may end with differently: the solver takes about a tenth of it a
/// period at its defaults, the same in every heading; a difference of a tenth is a period's worth.
constexpr float swingTolerance = 0.1f;

constexpr unsigned int groundLayer = 1;
constexpr unsigned int bodyLayer = 2;

std::string format(char const* pattern, ...)
{
    char buffer[512];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(buffer, sizeof buffer, pattern, arguments);
    va_end(arguments);
    return buffer;
}

float logUniform(Random& random, float low, float high)
{
    return low * std::exp(random.uniform(0, std::log(high / low)));
}

/// A box of the level, in the scene's coordinates.
struct Block {
    Frame frame;
    Vector half;

    bool contains(Point const& point) const
    {
        Point const local = frame.transformToLocal(point);
        return std::fabs(local.getX()) < half.getX() && std::fabs(local.getY()) < half.getY() &&
               std::fabs(local.getZ()) < half.getZ();
    }

    /// The highest point of the block on the vertical line through (x, z), or -FLT_MAX when the line misses it.
    float getTop(float x, float z) const
    {
        Point const origin = frame.transformToLocal(Point(x, 0, z));
        Vector const up = frame.transformToLocal(Vector(0, 1, 0));
        float low = -FLT_MAX;
        float high = FLT_MAX;
        for (int axis = 0; axis < 3; ++axis) {
            if (std::fabs(up[axis]) < 1e-6f) {
                if (std::fabs(origin[axis]) > half[axis])
                    return -FLT_MAX;
                continue;
            }
            float const a = (-half[axis] - origin[axis]) / up[axis];
            float const b = (half[axis] - origin[axis]) / up[axis];
            low = std::max(low, std::min(a, b));
            high = std::min(high, std::max(a, b));
        }
        return low <= high ? high : -FLT_MAX;
    }
};

Block makeBlock(Point const& low, Point const& high)
{
    return {Frame(Point((Vector(low) + Vector(high)) * 0.5f)), (high - low) * 0.5f};
}

/// A slab of half sides `half` turned about z by `angle`, whose top face runs from `foot` along its x axis, or
/// against it when `direction` is -1.
Block makeSlab(Point const& foot, float angle, Vector const& half, float direction = 1)
{
    Matrix const base = Matrix().rotate(Vector(0, 0, angle));
    Vector const along = base.getColumnVector(0) * direction;
    Vector const up = base.getColumnVector(1);
    return {Frame(base, foot + along * half.getX() - up * half.getY()), half};
}

/// The level: its floor spans 24 m by 24 m with its top at y = 0.
struct Level {
    static constexpr float halfSize = 12;
    static constexpr float wallX = 8;
    static constexpr float wallZ = 8;
    static constexpr float grooveX = -7;
    static constexpr float rampFootX = -2;
    static constexpr float rampLength = 6;
    static constexpr float cliffX = -4;
    static constexpr float cliffHeight = 2.5f;
    static constexpr float stepRise = 0.3f;
    static constexpr float stepRun = 1.5f;
    static constexpr int stepCount = 4;
    /// The steps run along z from -11 to here.
    static constexpr float stepsEndZ = -3;
    static constexpr float spikeX = 5;
    static constexpr float spikeZ = 3;
    static constexpr float spikeHeight = 3;
    /// A field's cells, small enough to keep the spike and the steps.
    static constexpr float cellSize = 0.5f;

    explicit Level(float rampAngle) : rampAngle(rampAngle)
    {
        blocks.push_back(makeBlock({-halfSize, -1, -halfSize}, {halfSize, 0, halfSize}));
        blocks.push_back(makeBlock({wallX, 0, -halfSize}, {wallX + 1, 3, wallZ + 1}));
        blocks.push_back(makeBlock({-halfSize, 0, wallZ}, {wallX, 3, wallZ + 1}));
        // A right-angled V along z, its bottom line on the floor.
        for (float side : {-1.0f, 1.0f})
            blocks.push_back(makeSlab({grooveX, 0, -7}, side * pi / 4, {1.5f, 1, 4}, side));
        for (int step = 0; step < stepCount; ++step)
            blocks.push_back(makeBlock({stepRun * static_cast<float>(step), 0, -11},
                                       {stepRun * stepCount, stepRise * static_cast<float>(step + 1), stepsEndZ}));
        blocks.push_back(makeBlock({-11, 0, 0.5f}, {cliffX, cliffHeight, 6.5f}));
        blocks.push_back(makeSlab({rampFootX, 0, 3.5f}, rampAngle, {rampLength / 2, 1.5f, 3}));
        blocks.push_back(makeBlock({spikeX - 0.1f, 0, spikeZ - 0.1f}, {spikeX + 0.1f, spikeHeight, spikeZ + 0.1f}));
    }

    float getTop(float x, float z) const
    {
        float top = -FLT_MAX;
        for (Block const& block : blocks)
            top = std::max(top, block.getTop(x, z));
        return top;
    }

    /// The highest top within `radius` of (x, z), found on a grid finer than any feature.
    float getHighestTop(float x, float z, float radius) const
    {
        constexpr float spacing = 0.05f;
        int const reach = static_cast<int>(std::ceil(radius / spacing));
        float top = -FLT_MAX;
        for (int i = -reach; i <= reach; ++i) {
            for (int k = -reach; k <= reach; ++k)
                top = std::max(top, getTop(x + spacing * static_cast<float>(i), z + spacing * static_cast<float>(k)));
        }
        return top;
    }

    bool isOnLevel(Point const& point) const
    {
        return std::fabs(point.getX()) < halfSize && std::fabs(point.getZ()) < halfSize;
    }

    MeshData toMesh() const
    {
        MeshData mesh;
        for (Block const& block : blocks) {
            auto const corner = [&](int k) {
                Vector const half = block.half;
                return block.frame.transformToParent(
                    Point(k & 4 ? half[0] : -half[0], k & 2 ? half[1] : -half[1], k & 1 ? half[2] : -half[2]));
            };
            // The faces of a box, each a quad of corners whose bits give the side in x, y and z.
            constexpr int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                         {1, 5, 7, 3}, {7, 6, 2, 3}, {0, 2, 6, 4}};
            for (auto const& face : faces) {
                mesh.addTriangle(corner(face[0]), corner(face[1]), corner(face[2]));
                mesh.addTriangle(corner(face[0]), corner(face[2]), corner(face[3]));
            }
        }
        return mesh;
    }

    Terrain toTerrain() const
    {
        int const cells = static_cast<int>(2 * halfSize / cellSize);
        return Terrain(
            cells, cells, [this](float x, float z) { return getTop(x, z); }, cellSize);
    }

    float rampAngle = 0;
    std::vector<Block> blocks;
};

enum Shape { SPHERE, CAPSULE, BOX, POLYHEDRON, SHAPE_COUNT };
char const* const shapeNames[] = {"sphere", "capsule", "box", "polyhedron"};

/// A body whose laws are checked, with what the scene says about it.
struct Tracked {
    RigidBody* body = nullptr;
    std::string label;
    /// Where it starts, in the scene's frame.
    Point start;
    /// It rests where it starts, and must stay within this of it; 0 for a body that moves.
    float holdRadius = 0;
    /// When set, only its drift along this direction of the scene counts against `holdRadius`.
    Vector holdAxis;
    /// Whether its end position counts as an outcome that every heading must share.
    bool isSteady = false;
    /// Its energy at the start, and the most by which it rose, when it meets the world alone.
    double startEnergy = 0;
    double energyRise = 0;
    float lastSpeed = 0;
    /// A ball that falls onto the floor at y = 0 and bounces: its radius, 0 for other bodies, the speed at which its
    /// restitution sends it back, how close its surface came to the floor before it first turned back, whether it
    /// has, and how fast it then rose.
    float bounceRadius = 0;
    float reboundSpeed = 0;
    float lowestGap = FLT_MAX;
    bool hasTurnedBack = false;
    float rise = 0;
};

/// Two points of two bodies that a joint holds together.
struct Link {
    RigidBody* body1 = nullptr;
    Point local1;
    RigidBody* body2 = nullptr;
    Point local2;
    float apartLimit = 0;
    std::string label;
    float widest = 0;
};

/// One case: a world in a heading, what it holds and which laws apply.
class Scene {
public:
    Scene(unsigned int seed, Family family, Heading const& heading, Memory memory)
        : owned(memory == Memory::RISING ? std::make_unique<World>(getArena()) : std::make_unique<World>()),
          world(*owned), seed(seed), family(family), heading(heading),
          placement(Matrix().rotate(heading.rotation), heading.offset)
    {
        world.preventSleep();
    }

    /// One arena serves every case in turn, each from its first address.
    static RisingAllocator& getArena()
    {
        constexpr std::size_t arenaSize = 64 << 20;
        static RisingAllocator arena(arenaSize);
        arena.restart();
        return arena;
    }

    std::unique_ptr<World> const owned;
    World& world;
    unsigned int seed = 0;
    Family family = Family::MESH_LEVEL;
    Heading heading;
    Frame placement;
    float seconds = 4;
    /// What the case holds, for its breaches.
    std::string title;

    /// Each tracked body meets only the ground, so each keeps its own energy.
    bool isEachAlone = false;
    bool keepsMomentum = false;
    bool keepsAngularMomentum = false;
    bool settles = false;
    /// Whether the scene's energy at the end is an outcome that every heading must share, and its energy hanging
    /// at rest, below which it swings.
    bool isSwinging = false;
    double restEnergy = 0;

    std::vector<Tracked> tracked;
    std::vector<Link> links;
    std::vector<Car> cars;
    /// Static bodies that the heading's carry moves, with their frames at the start.
    std::vector<std::pair<RigidBody*, Frame>> grounds;
    std::vector<Block> solids;
    std::unique_ptr<Terrain> field;
    std::unique_ptr<Level> level;

    // From the scene's frame to the world's.
    Frame place(Frame const& local) const { return placement.transformToParent(local); }
    Point place(Point const& local) const { return placement.transformToParent(local); }
    Vector turn(Vector const& local) const { return placement.getBase().transform(local); }
    Vector moving(Vector const& local) const { return turn(local) + heading.carry; }

    /// Where the carry has taken the scene's frame after `time`.
    Frame getCarriedPlacement(float time) const
    {
        return Frame(placement.getBase(), placement.getOrigin() + heading.carry * time);
    }

    Point toScene(Point const& point) const { return getCarriedPlacement(elapsed).transformToLocal(point); }

    RigidBody* addGround(Frame const& local = {})
    {
        RigidBody* const ground = world.addStaticBody(place(local));
        grounds.emplace_back(ground, ground->getFrame());
        return ground;
    }

    void setUpLayers(RigidBody* ground)
    {
        for (Element* element = ground->getElements()->getHead(); element; element = element->getNext())
            element->setInteractionLayer(groundLayer);
        world.engine.enableInteractionLayer(groundLayer, bodyLayer);
        world.engine.disableInteractionLayer(bodyLayer, bodyLayer);
    }

    Tracked& track(RigidBody* body, std::string label)
    {
        Tracked entry;
        entry.body = body;
        entry.label = std::move(label);
        entry.start = placement.transformToLocal(body->getOrigin());
        tracked.push_back(entry);
        return tracked.back();
    }

    /// Sets the body's velocities, given in the scene's frame, and adds the carry.
    void launch(RigidBody* body, Vector const& velocity, Vector const& spin = {}) const
    {
        body->setVelocity(moving(velocity), true);
        body->setAngularVelocity(turn(spin), true);
    }

    void addLink(RigidBody* body1, RigidBody* body2, Point const& anchor, float limit, std::string label)
    {
        Link link;
        link.body1 = body1;
        link.body2 = body2;
        link.local1 = body1->getFrame().transformToLocal(anchor);
        link.local2 = body2->getFrame().transformToLocal(anchor);
        link.apartLimit = limit;
        link.label = std::move(label);
        links.push_back(link);
    }

    double getBodyEnergy(RigidBody const* body) const
    {
        if (!body->isDynamic())
            return 0;
        Vector const velocity = body->getVelocity() - heading.carry;
        Vector const spin = body->getAngularVelocity();
        double const kinetic = 0.5 * body->getMass() * velocity.dot(velocity) +
                               0.5 * spin.dot(body->getInertiaTensor().transform(spin, body->getFrame()));
        // The height, measured against gravity, in the carried frame.
        Vector const travel = body->getOrigin() - place(Point()) - heading.carry * elapsed;
        return kinetic - body->getMass() * world.getGravity().dot(travel);
    }

    /// The wheels' spin, and their springs as springs of their stiffness.
    double getCarEnergy(Car const& car) const
    {
        double energy = 0;
        for (VWheel const* wheel : car.wheels) {
            energy += 0.5 * wheel->getMomentOfInertia() * square(wheel->getAngularVelocity());
            float const compression = std::max(0.0f, wheel->getNominalSpringLength() - wheel->getSpringLength());
            energy += 0.5 * wheel->getSpringStiffness() * square(compression);
        }
        return energy;
    }

    double getEnergy() const
    {
        double energy = 0;
        for (Tracked const& entry : tracked)
            energy += getBodyEnergy(entry.body);
        for (Car const& car : cars)
            energy += getCarEnergy(car);
        return energy;
    }

    double getTrackedMass() const
    {
        double mass = 0;
        for (Tracked const& entry : tracked)
            mass += entry.body->getMass();
        return mass;
    }

    Vector getMomentum() const
    {
        Vector momentum;
        for (Tracked const& entry : tracked)
            momentum += (entry.body->getVelocity() - heading.carry) * entry.body->getMass();
        return momentum;
    }

    /// About the centre of mass, in the carried frame.
    Vector getAngularMomentum() const
    {
        Vector centre;
        for (Tracked const& entry : tracked)
            centre += Vector(entry.body->getOrigin()) * entry.body->getMass();
        centre = centre * static_cast<float>(1 / getTrackedMass());
        Vector momentum;
        for (Tracked const& entry : tracked) {
            RigidBody const* const body = entry.body;
            Vector const arm = Vector(body->getOrigin()) - centre;
            momentum += arm.cross(body->getVelocity() - heading.carry) * body->getMass();
            momentum += body->getInertiaTensor().transform(body->getAngularVelocity(), body->getFrame());
        }
        return momentum;
    }

    /// The sum of the bodies' momenta, in the world's frame, which rounding shortens.
    float getMomentumScale() const
    {
        float scale = 0;
        for (Tracked const& entry : tracked)
            scale += entry.body->getVelocity().getLength() * entry.body->getMass();
        return scale;
    }

    float getAngularMomentumScale() const
    {
        float scale = 0;
        for (Tracked const& entry : tracked) {
            RigidBody const* const body = entry.body;
            Vector const arm = body->getOrigin() - tracked.front().body->getOrigin();
            scale += body->getMass() * arm.getLength() * body->getVelocity().getLength() +
                     body->getInertiaTensor().transform(body->getAngularVelocity(), body->getFrame()).getLength();
        }
        return scale;
    }

    void step()
    {
        ++stepCount;
        float const time = static_cast<float>(stepCount - 1) * timeStep;
        // Static ground moves only by being placed; its velocity is what the bodies on it feel.
        for (auto const& [ground, start] : grounds) {
            ground->setFrame(Frame(start.getBase(), start.getOrigin() + heading.carry * time));
            ground->setVelocity(heading.carry, false);
        }
        world.step();
        // The bodies have moved through the step; the ground follows at the start of the next.
        elapsed = static_cast<float>(stepCount) * timeStep;
    }

    float elapsed = 0;
    int stepCount = 0;
};

/// Gravity along the scene's -y.
void setGravity(Scene& scene)
{
    scene.world.setGravity(scene.turn(Vector(0, -gravity, 0)));
}

/// With gravity off nothing outside acts on the scene, which must then keep its momentum.
void turnGravityOff(Scene& scene)
{
    scene.world.setGravity(Vector());
    scene.keepsMomentum = true;
}

// Naming a case.

std::string caseName(Scene const& scene)
{
    return format("seed %u, %s, %s: %s", scene.seed, getFamilyName(scene.family), scene.heading.name.c_str(),
                  scene.title.c_str());
}

std::string describe(Vector const& vector)
{
    return format("(%.3g, %.3g, %.3g)", vector.getX(), vector.getY(), vector.getZ());
}

// The level families.

enum Spot {
    ON_FLOOR,
    SLIDING,
    IN_CORNER,
    INTO_WALL,
    IN_GROOVE,
    ON_STEP_EDGE,
    ON_RAMP,
    ALONG_RAMP,
    OFF_CLIFF,
    ON_SPIKE,
    THROWN,
    DROPPED,
    SPOT_COUNT
};

/// A polyhedron is a cube where it must lie flat in a corner or a groove, and a hexagonal prism elsewhere.
RigidBody* addShape(Scene& scene, Shape shape, float size, Frame const& local, bool isCube = false)
{
    World& world = scene.world;
    Frame const frame = scene.place(local);
    switch (shape) {
    case SPHERE:
        return world.addSphere(frame, size / 2);
    case CAPSULE:
        return world.addCapsule(frame, size / 4, size / 4);
    case BOX:
        return world.addBox(frame, Vector(size, size, size));
    default:
        return world.addPolyhedron(frame, isCube ? cubeData(size / 2) : prismData(6, size / 2, size / 2));
    }
}

void addLevelBody(Scene& scene, Random& random, int index)
{
    Level const& level = *scene.level;
    auto const shape = static_cast<Shape>(random.below(SHAPE_COUNT));
    auto const spot = static_cast<Spot>(random.below(SPOT_COUNT));
    float const size = logUniform(random, 0.05f, 2);
    // A capsule that is placed lies on its side, which is where it rests. Every shape then reaches `below` under its
    // centre and at most `aside` to its sides.
    bool const isLying = shape == CAPSULE;
    float const below = isLying ? size / 4 : size / 2;
    float const aside = size / 2;
    Matrix const lying = Matrix().rotate(Vector(0, 0, isLying ? pi / 2 : 0));
    // A body is placed touching what carries it, or up to half the collision margin into it or away.
    float const gap = random.uniform(-0.5f, 0.5f) * defaultCollisionEpsilon;
    // A field's walls rise over a cell from their foot.
    float const wallX = Level::wallX - (scene.field ? Level::cellSize : 0);
    float const wallZ = Level::wallZ - (scene.field ? Level::cellSize : 0);
    float const speed = random.uniform(1, 20);
    Matrix turn = lying;
    Point position;
    Vector velocity;
    bool rests = false;
    char const* spotName = "";
    switch (spot) {
    case ON_FLOOR:
        spotName = "resting on the floor";
        position = Point(random.uniform(-3, 6), below + gap, -1.25f);
        rests = true;
        break;
    case SLIDING: {
        spotName = "sliding on the floor";
        position = Point(random.uniform(-3, 6), below + gap, -1.25f);
        float const bearing = random.uniform(0, twoPi);
        velocity = Vector(std::cos(bearing), 0, std::sin(bearing)) * speed;
        break;
    }
    case IN_CORNER:
        spotName = "resting in the corner";
        position = Point(wallX - aside - gap, below + gap, wallZ - aside - gap);
        rests = true;
        break;
    case INTO_WALL: {
        spotName = "sliding into the wall";
        // Clear of the ramp and the cliff, which begin at z = 0.5, and of the steps, which end at z = -3: in a field
        // each rises over the cell beside it.
        float const cell = scene.field ? Level::cellSize : 0;
        float const highestZ = 0.5f - cell - aside;
        float const lowestZ = Level::stepsEndZ + cell + aside;
        position = Point(wallX - aside - random.uniform(0.2f, 3), below + gap,
                         std::max(std::min(random.uniform(-2.5f, 0), highestZ), lowestZ));
        velocity = Vector(speed, 0, 0);
        break;
    }
    case IN_GROOVE: {
        // On two faces of the V: a box or a cube turned by 45 degrees, a capsule along the groove.
        spotName = "lying in the V-groove";
        bool const isRound = shape == SPHERE || shape == CAPSULE;
        turn = Matrix().rotate(isRound ? Vector(shape == CAPSULE ? pi / 2 : 0, 0, 0) : Vector(0, 0, pi / 4));
        float const reach = isRound ? size / 4 * (shape == SPHERE ? 2 : 1) : size / 2;
        position = Point(Level::grooveX, (reach + gap) * std::sqrt(2.0f), random.uniform(-10, -4));
        rests = true;
        break;
    }
    case ON_STEP_EDGE: {
        spotName = "resting on a step's edge";
        int const step = 1 + static_cast<int>(random.below(Level::stepCount - 1));
        float const edgeX = Level::stepRun * static_cast<float>(step);
        // Clear of the next step's riser, which in a field rises over the cell before it.
        float const clearX = step + 1 < Level::stepCount
                                 ? edgeX + Level::stepRun - (scene.field ? Level::cellSize : 0) - aside
                                 : FLT_MAX;
        position = Point(std::min(edgeX + random.uniform(-0.3f, 0.3f) * size, clearX),
                         Level::stepRise * static_cast<float>(step + 1) + below + gap, random.uniform(-10, -4));
        break;
    }
    case ON_RAMP:
    case ALONG_RAMP: {
        Matrix const ramp = Matrix().rotate(Vector(0, 0, level.rampAngle));
        turn = lying * ramp;
        Vector const along = ramp.getColumnVector(0);
        Vector const up = ramp.getColumnVector(1);
        position =
            Point(Level::rampFootX, 0, random.uniform(1.5f, 5.5f)) + along * random.uniform(1, 5) + up * (below + gap);
        spotName = spot == ON_RAMP ? "resting on the ramp" : "sliding up or down the ramp";
        if (spot == ALONG_RAMP)
            velocity = along * random.uniform(-10, 10);
        break;
    }
    case OFF_CLIFF:
        spotName = "sliding off the cliff";
        position = Point(Level::cliffX - aside - random.uniform(0.2f, 2), Level::cliffHeight + below + gap,
                         random.uniform(1, 6));
        velocity = Vector(random.uniform(0.5f, 8), 0, 0);
        break;
    case ON_SPIKE:
        spotName = "dropped onto the spike";
        position = Point(Level::spikeX + random.uniform(-0.1f, 0.1f), Level::spikeHeight + size + random.uniform(0, 10),
                         Level::spikeZ + random.uniform(-0.1f, 0.1f));
        turn = randomRotation(random);
        break;
    case THROWN: {
        spotName = "thrown";
        float const x = random.uniform(-10, 7);
        float const z = random.uniform(-10, 7);
        // Clear of the level in any turn.
        position = Point(x, level.getHighestTop(x, z, size) + size + random.uniform(0.5f, 5), z);
        velocity = randomDirection(random) * speed;
        turn = randomRotation(random);
        break;
    }
    default: {
        spotName = "dropped";
        float const x = random.uniform(-10, 7);
        float const z = random.uniform(-10, 7);
        // From up to 20 m, which it meets at up to 20 m/s.
        position = Point(x, level.getHighestTop(x, z, size) + size + random.uniform(0.5f, 20), z);
        turn = randomRotation(random);
        break;
    }
    }
    Vector const spin = spot == THROWN ? randomVector(random, 5) : Vector();

    RigidBody* const body = addShape(scene, shape, size, Frame(turn, position), spot == IN_GROOVE || spot == IN_CORNER);
    getElement(body)->setInteractionLayer(bodyLayer);
    scene.launch(body, velocity, spin);
    Tracked& entry = scene.track(body, format("body %d (%s of %.3g m, %s at %.3g m/s)", index, shapeNames[shape], size,
                                              spotName, velocity.getLength()));
    // A round body at rest is in neutral balance: the least difference in the push that seats it sets it rolling,
    // and nothing stops a roll, so where it ends is not reproducible.
    entry.isSteady = rests && shape != SPHERE && shape != CAPSULE;
}

void buildLevel(Scene& scene, Random& random)
{
    scene.level = std::make_unique<Level>(random.uniform(0, 80) * pi / 180);
    Level const& level = *scene.level;
    RigidBody* const ground = scene.addGround();
    World& world = scene.world;
    // What lies under the floor counts as inside it, however deep.
    if (scene.family != Family::FIELD_LEVEL) {
        scene.solids = level.blocks;
        scene.solids.front() =
            makeBlock({-Level::halfSize, -1e4f, -Level::halfSize}, {Level::halfSize, 0, Level::halfSize});
    }
    switch (scene.family) {
    case Family::MESH_LEVEL:
        world.attach<RBTriangleMeshElement>(ground, world.make<Mesh>(level.toMesh()));
        break;
    case Family::FIELD_LEVEL:
        scene.field = std::make_unique<Terrain>(level.toTerrain());
        world.attach<RBHeightFieldElement>(ground, world.make<HeightField>(*scene.field));
        break;
    default:
        for (Block const& block : level.blocks)
            world.attach<RBBoxElement>(
                ground, world.make<RBBoxGeometry>(2 * block.half[0], 2 * block.half[1], 2 * block.half[2]),
                block.frame);
        break;
    }
    scene.setUpLayers(ground);
    scene.isEachAlone = true;
    scene.seconds = 3;
    scene.title = format("ramp at %.3g degrees", level.rampAngle * 180 / pi);
    constexpr int bodyCount = 12;
    for (int index = 0; index < bodyCount; ++index)
        addLevelBody(scene, random, index);
}

// Cars.

/// The world's floor, in the scene's frame, and solid below it as far as anything falls.
void addFloor(Scene& scene)
{
    RigidBody* const floor = scene.world.addFloor();
    floor->setFrame(scene.place(floor->getFrame()));
    scene.grounds.emplace_back(floor, floor->getFrame());
    scene.solids.push_back(makeBlock({-500, -1e4f, -500}, {500, 0, 500}));
}

constexpr float chassisLift = 0.25f;
constexpr float chassisHalfHeight = 0.2f;
constexpr float roofLift = chassisLift + chassisHalfHeight;
/// What is set on something else starts this far above it.
constexpr float settingGap = 0.005f;
/// A parked car, or what carries it or what it carries, that has moved this far has slid off or been pushed away.
constexpr float parkedHold = 0.5f;

/// A cart with a chassis box, its wheels just touching a ground whose top is at `groundTop`, so its springs start
/// at their nominal length and hold no energy.
Car addCart(Scene& scene, float groundTop)
{
    Car const car = makeCart(Frame(scene.place(Point(0, groundTop, 0))));
    float const reach = car.wheels[0]->getReach();
    car.vehicle->setFrame(scene.place(Frame(Point(0, groundTop + reach, 0))));
    scene.world.attach<RBBoxElement>(car.vehicle, scene.world.make<RBBoxGeometry>(1.6f, 2 * chassisHalfHeight, 3.6f),
                                     Frame(Point(0, chassisLift, 0)));
    scene.world.insertBody(car.vehicle);
    scene.cars.push_back(car);
    return car;
}

/// Sets the car going along its heading, its wheels rolling with it, and closing on its ground at `closing`.
void launchCar(Scene const& scene, Car const& car, float rolling, float closing = 0, float sideways = 0)
{
    scene.launch(car.vehicle, Vector(0, -closing, sideways + rolling));
    for (VWheel* wheel : car.wheels)
        wheel->setAngularVelocity(rolling / wheel->getRadius());
}

void buildCars(Scene& scene, Random& random)
{
    World& world = scene.world;
    scene.world.add<VehicleModule>();
    enum Ground { FLOOR, LIGHT_RAFT, HEAVY_RAFT, FREE_RAFT };
    auto const ground = static_cast<Ground>(random.below(4));
    bool const isFree = ground == FREE_RAFT;
    // With the raft free, the cart starts a little above it and closes on it.
    float const closing = isFree ? random.uniform(0, 2) : 0;
    float const sideways = isFree && random.chance(0.5f) ? random.uniform(-2, 2) : 0;
    float const rolling = !isFree && random.chance(0.3f) ? random.uniform(1, 5) : 0;
    bool const rests = closing == 0 && sideways == 0 && rolling == 0;
    float const hold = rests && !isFree ? parkedHold : 0;

    constexpr float raftHeight = 0.5f;
    Vector const raftSize(6, raftHeight, 20);
    float groundTop = 0;
    std::string groundName = "the floor";
    if (isFree) {
        turnGravityOff(scene);
        float const mass = logUniform(random, 10, 2000);
        RigidBody* const raft = world.addBox(scene.place(Frame()), raftSize, mass);
        scene.launch(raft, Vector());
        scene.track(raft, "the raft");
        groundTop = raftHeight / 2 + (closing > 0 ? 10 * settingGap : 0);
        groundName = format("a free raft of %.3g kg", mass);
    } else {
        setGravity(scene);
        addFloor(scene);
        if (ground != FLOOR) {
            float const mass = ground == LIGHT_RAFT ? logUniform(random, 10, 100) : logUniform(random, 2000, 10000);
            RigidBody* const raft =
                world.addBox(scene.place(Frame(Point(0, raftHeight / 2 + settingGap, 0))), raftSize, mass);
            scene.launch(raft, Vector());
            Tracked& entry = scene.track(raft, "the raft");
            entry.holdRadius = hold;
            entry.isSteady = rests;
            groundTop = raftHeight + settingGap;
            groundName = format("a raft of %.3g kg", mass);
        }
    }

    Car const car = addCart(scene, groundTop);
    launchCar(scene, car, rolling, closing, sideways);
    Tracked& chassis = scene.track(car.vehicle, "the car");
    chassis.holdRadius = hold;
    chassis.isSteady = rests;

    enum Load { NONE, CRATE, SECOND_CAR };
    auto const load = isFree ? NONE : static_cast<Load>(random.below(3));
    std::string loadName = "unloaded";
    float const roofHeight = groundTop + car.wheels[0]->getReach() + roofLift + settingGap;
    if (load == CRATE) {
        float const mass = random.uniform(200, 1000);
        Vector const size(1, 0.6f, 1);
        RigidBody* const crate = world.addBox(scene.place(Frame(Point(0, roofHeight + size[1] / 2, 0))), size, mass);
        scene.launch(crate, Vector(0, 0, rolling));
        Tracked& entry = scene.track(crate, "the crate");
        entry.holdRadius = hold;
        entry.isSteady = rests;
        loadName = format("with a crate of %.3g kg on its roof", mass);
    } else if (load == SECOND_CAR) {
        Car const parked = addCart(scene, roofHeight);
        launchCar(scene, parked, rolling);
        Tracked& entry = scene.track(parked.vehicle, "the car on the roof");
        entry.holdRadius = hold;
        entry.isSteady = rests;
        loadName = "with a car parked on its roof";
    }
    scene.title = format("a car on %s, %s, rolling at %.3g m/s, closing at %.3g m/s and %.3g m/s sideways",
                         groundName.c_str(), loadName.c_str(), rolling, closing, sideways);
    scene.settles = ground == FLOOR && rests;
    // Long enough for a car's bounce to die away.
    scene.seconds = scene.settles ? 8 : 4;
}

// Joints.

RigidBody* addLink(Scene& scene, Point const& centre, float mass, float size)
{
    RigidBody* const body =
        scene.world.addBody(scene.place(Frame(centre)), mass, InertiaTensor(mass * size * size / 6));
    scene.launch(body, Vector());
    return body;
}

/// A hinge about `axis` or a ball joint, holding `body2` on `body1` at `anchor`, both given in the scene's frame, and
/// the law that the two stay within `apartLimit` of each other there.
void addJoint(Scene& scene, bool isHinge, RigidBody* body1, RigidBody* body2, Point const& anchor, Vector const& axis,
              float apartLimit, std::string label)
{
    if (isHinge)
        scene.world.add<RBHingeJoint>(body1, body2, scene.place(anchor), Direction(scene.turn(axis)), true);
    else
        scene.world.add<RBBallJoint>(body1, body2, scene.place(anchor), true);
    scene.addLink(body1, body2, scene.place(anchor), apartLimit, std::move(label));
}

void buildPendulum(Scene& scene, Random& random)
{
    setGravity(scene);
    float const radius = logUniform(random, 0.05f, 0.5f);
    float const arm = random.uniform(0.5f, 5);
    float const release = random.uniform(5, 40) * pi / 180;
    float const bearing = random.uniform(0, twoPi);
    bool const isHinge = random.chance(0.5f);
    // Half of them carry a second bob, up to a hundred times as heavy, on a second joint of the same kind.
    bool const isDouble = random.chance(0.5f);
    float const lowerMass = logUniform(random, 1, 100);
    float const lowerArm = random.uniform(0.3f, 2);
    Point const pivot(0, arm + lowerArm + 1, 0);
    Vector const out(std::cos(bearing), 0, std::sin(bearing));
    Vector const hanging = out * std::sin(release) - Vector(0, std::cos(release), 0);
    Vector const axis = Vector(0, 1, 0).cross(out);
    RigidBody* const anchor = scene.addGround();
    auto const addBob = [&](RigidBody* holder, Point const& joint, Point const& centre, float mass, float length,
                            char const* label) {
        RigidBody* const bob =
            scene.world.addBody(scene.place(Frame(centre)), mass, InertiaTensor(0.4f * mass * radius * radius));
        scene.launch(bob, Vector());
        addJoint(scene, isHinge, holder, bob, joint, axis, apartFraction * length, label);
        return bob;
    };
    Point const centre = pivot + hanging * arm;
    RigidBody* const bob = addBob(anchor, pivot, centre, 1, arm, "the pivot");
    scene.track(bob, "the bob");
    scene.restEnergy = gravity * (pivot.getY() - arm);
    if (isDouble) {
        scene.restEnergy += lowerMass * gravity * (pivot.getY() - arm - lowerArm);
        RigidBody* const lower =
            addBob(bob, centre, centre + hanging * lowerArm, lowerMass, lowerArm, "the lower joint");
        scene.track(lower, "the lower bob");
        scene.title = format("bobs of radius %.3g m, 1 kg on a %s %.3g m long and %.3g kg %.3g m under it, released "
                             "at %.3g degrees",
                             radius, isHinge ? "hinge" : "ball joint", arm, lowerMass, lowerArm, release * 180 / pi);
    } else {
        scene.title = format("a bob of radius %.3g m on a %s %.3g m long, released at %.3g degrees", radius,
                             isHinge ? "hinge" : "ball joint", arm, release * 180 / pi);
    }
    scene.isSwinging = true;
    scene.seconds = 6;
}

void buildChain(Scene& scene, Random& random)
{
    setGravity(scene);
    int const count = 10 + static_cast<int>(random.below(41));
    float const spacing = random.uniform(0.1f, 0.4f);
    constexpr float ratios[] = {1, 1, 10, 30, 100};
    float const endMass = ratios[random.below(5)];
    bool const isLevel = random.chance(0.5f);
    bool const isHinge = random.chance(0.5f);
    float const bearing = random.uniform(0, twoPi);
    Vector const across(-std::sin(bearing), 0, std::cos(bearing));
    Vector const along = isLevel ? Vector(std::cos(bearing), 0, std::sin(bearing)) : Vector(0, -1, 0);
    Point const pivot(0, spacing * static_cast<float>(count) + 1, 0);
    RigidBody* previous = scene.addGround();
    for (int index = 0; index < count; ++index) {
        float const mass = index + 1 == count ? endMass : 1;
        Point const anchor = pivot + along * (spacing * static_cast<float>(index));
        RigidBody* const link = addLink(scene, anchor + along * (spacing / 2), mass, spacing);
        addJoint(scene, isHinge, previous, link, anchor, across, apartFraction * spacing, format("joint %d", index));
        scene.restEnergy += mass * gravity * (pivot.getY() - spacing * (static_cast<float>(index) + 0.5f));
        Tracked& entry = scene.track(link, format("link %d", index));
        entry.isSteady = !isLevel;
        previous = link;
    }
    scene.title = format("a %s chain of %d links of 1 kg %.3g m apart, %s, with %.3g kg at its end",
                         isHinge ? "hinge" : "ball", count, spacing, isLevel ? "released level" : "hanging", endMass);
    scene.isSwinging = isLevel;
    scene.seconds = 4;
}

/// What the guide asks of a bridge that carries loads.
constexpr unsigned int loadedBridgeIterations = 40;

void buildBridge(Scene& scene, Random& random)
{
    setGravity(scene);
    World& world = scene.world;
    int const halfCount = 5 + static_cast<int>(random.below(6));
    constexpr float plankLength = 0.5f;
    // A deck from 1 to 2 m wide, on which the crate stands clear of both edges.
    float const plankWidth = random.uniform(1, 2);
    float const plankMass = 2;
    float const sag = random.uniform(5, 20) * pi / 180;
    // Up to a hundred times a plank's mass.
    float const crateMass = logUniform(random, 10, 200);
    Vector const down(std::cos(sag), -std::sin(sag), 0);
    Point const start(0, 10, 0);
    Vector const axis(0, 0, 1);
    RigidBody* const left = scene.addGround();
    RigidBody* previous = left;
    Point anchor = start;
    for (int index = 0; index < 2 * halfCount; ++index) {
        Vector const direction = index < halfCount ? down : Vector(down.getX(), -down.getY(), 0);
        Matrix const base = Matrix().rotate(Vector(0, 0, index < halfCount ? -sag : sag));
        Point const centre = anchor + direction * (plankLength / 2);
        RigidBody* const plank =
            world.addBox(scene.place(Frame(base, centre)), Vector(plankLength, 0.1f, plankWidth), plankMass);
        scene.launch(plank, Vector());
        addJoint(scene, true, previous, plank, anchor, axis, apartFraction * plankLength, format("hinge %d", index));
        scene.track(plank, format("plank %d", index));
        anchor = anchor + direction * plankLength;
        previous = plank;
    }
    addJoint(scene, true, previous, left, anchor, axis, apartFraction * plankLength, "the far hinge");
    // The crate sits in the V at the middle.
    float const middleDrop = static_cast<float>(halfCount) * plankLength * std::sin(sag);
    constexpr float crateSize = 0.6f;
    float const crateLift = crateSize / 2 + 0.05f / std::cos(sag) + (crateSize / 2) * std::tan(sag) + 0.01f;
    RigidBody* const crate =
        world.addBox(scene.place(Frame(Point(start.getX() + static_cast<float>(halfCount) * plankLength * std::cos(sag),
                                             start.getY() - middleDrop + crateLift, 0))),
                     Vector(crateSize, crateSize, crateSize), crateMass);
    scene.launch(crate, Vector());
    Tracked& entry = scene.track(crate, "the crate");
    scene.title = format("a crate of %.3g kg on a bridge of %d planks of 2 kg and %.3g m wide sagging %.3g degrees",
                         crateMass, 2 * halfCount, plankWidth, sag * 180 / pi);
    // The deck sags as its hinges stretch under the crate, which may take the crate down by a metre on a shallow V;
    // a deck that rolls carries it across, off the planks' width.
    entry.holdRadius = plankWidth / 2;
    entry.holdAxis = axis;
    // A roll grows slowly from a millimetre. At the default 20 iterations a deck under a load rolls it off; the guide
    // asks 40 of a bridge that carries loads, and the bridge is held to that.
    world.solver->setMaximumIterations(loadedBridgeIterations);
    scene.seconds = 10;
}

void buildRail(Scene& scene, Random& random)
{
    turnGravityOff(scene);
    // Cubes have even inertia, so a free one keeps its angular momentum as it keeps its spin.
    scene.keepsAngularMomentum = true;
    float const mass1 = random.uniform(1, 10);
    float const mass2 = mass1 * logUniform(random, 1, 100);
    Direction const axis = randomDirection(random);
    float const gap = random.uniform(1.2f, 3);
    Point const centre1 = Point() - Vector(axis) * (gap / 2);
    Point const centre2 = Point() + Vector(axis) * (gap / 2);
    RigidBody* const body1 = scene.world.addBox(scene.place(Frame(centre1)), {1, 1, 1}, mass1);
    RigidBody* const body2 = scene.world.addBox(scene.place(Frame(centre2)), {1, 1, 1}, mass2);
    bool const isPrismatic = random.chance(0.5f);
    Point const anchor = Point() + Vector(axis) * random.uniform(-0.3f, 0.3f);
    if (isPrismatic)
        scene.world.add<RBPrismaticJoint>(body1, body2, scene.place(anchor), Direction(scene.turn(axis)), true);
    else
        scene.world.add<RBSlidingJoint>(body1, body2, scene.place(anchor), Direction(scene.turn(axis)), true);
    // They turn together about an axis across the rail, and slide along it.
    Vector const spin = Vector(Direction(axis.cross(randomDirection(random)))) * random.uniform(0.5f, 3);
    float const slide = random.uniform(-1, 1);
    scene.launch(body1, spin.cross(centre1 - Point()) - Vector(axis) * slide, spin);
    scene.launch(body2, spin.cross(centre2 - Point()) + Vector(axis) * slide, spin);
    scene.track(body1, "the first cube");
    scene.track(body2, "the second cube");
    scene.title = format("two cubes of %.3g and %.3g kg on a %s joint, turning at %.3g rad/s", mass1, mass2,
                         isPrismatic ? "prismatic" : "sliding", spin.getLength());
    // Long enough for the cubes to slide tens of metres apart, where each holds the other's every turn on a long arm.
    scene.seconds = 30;
}

void buildFreeLinks(Scene& scene, Random& random)
{
    turnGravityOff(scene);
    // Cubes have even inertia, so a free one keeps its angular momentum as it keeps its spin.
    scene.keepsAngularMomentum = true;
    int const count = 3 + static_cast<int>(random.below(6));
    constexpr float spacing = 1;
    Direction const along = randomDirection(random);
    // The links fly and turn together, as a thrown limb does, and flail a little against each other.
    Vector const velocity = randomVector(random, 2);
    Vector const spin = randomVector(random, 2);
    Point const middle = Point() + Vector(along) * (spacing * 0.5f * static_cast<float>(count - 1));
    RigidBody* previous = nullptr;
    for (int index = 0; index < count; ++index) {
        float const mass = logUniform(random, 1, 100);
        Point const centre = Point() + Vector(along) * (spacing * static_cast<float>(index));
        RigidBody* const body = scene.world.addBox(scene.place(Frame(centre)), {0.5f, 0.5f, 0.5f}, mass);
        scene.launch(body, velocity + spin.cross(centre - middle) + randomVector(random, 0.5f),
                     spin + randomVector(random, 0.5f));
        bool const isHinge = random.chance(0.5f);
        if (previous) {
            Point const anchor = centre - Vector(along) * (spacing / 2);
            Vector const axis = isHinge ? Vector(randomDirection(random)) : Vector();
            addJoint(scene, isHinge, previous, body, anchor, axis, apartFraction * spacing, format("joint %d", index));
        }
        scene.track(body, format("cube %d of %.3g kg", index, mass));
        previous = body;
    }
    scene.title = format("%d cubes tumbling free", count);
    scene.seconds = 4;
}

void buildStack(Scene& scene, Random& random)
{
    setGravity(scene);
    World& world = scene.world;
    addFloor(scene);
    int const count = 2 + static_cast<int>(random.below(4));
    float height = 0;
    float smallest = FLT_MAX;
    // Any two boxes differ in mass by at most 1:100.
    std::vector<std::pair<float, float>> boxes;
    for (int index = 0; index < count; ++index) {
        float const size = random.uniform(0.5f, 1.5f);
        smallest = std::min(smallest, size);
        boxes.emplace_back(size, logUniform(random, 1, 100));
    }
    for (int index = 0; index < count; ++index) {
        auto const [size, boxMass] = boxes[index];
        Point const centre(0, height + size / 2 + settingGap, 0);
        RigidBody* const box = world.addBox(scene.place(Frame(centre)), {size, size, size}, boxMass);
        scene.launch(box, Vector());
        Tracked& entry = scene.track(box, format("box %d of %.3g m and %.3g kg", index, size, boxMass));
        entry.holdRadius = smallest / 2;
        entry.isSteady = true;
        height += size + settingGap;
    }
    scene.title = format("a stack of %d boxes", count);
    scene.seconds = 4;
}

void buildBounce(Scene& scene, Random& random)
{
    setGravity(scene);
    World& world = scene.world;
    enum Form { BOXES, MESH, FIELD };
    auto const form = static_cast<Form>(random.below(3));
    // A floor of 24 m by 24 m with its top at y = 0, and inner edges every 3 m in a mesh or a field.
    Terrain const terrain(8, 8, flatAt(0), 3);
    RigidBody* const ground = scene.addGround();
    RBElement* element = nullptr;
    if (form == BOXES)
        element = world.attach<RBBoxElement>(ground, world.make<RBBoxGeometry>(24, 1, 24), Frame(Point(0, -0.5f, 0)));
    else if (form == MESH)
        element = world.attach<RBTriangleMeshElement>(ground, world.make<Mesh>(terrain.toMesh()));
    else
        element = world.attach<RBHeightFieldElement>(ground, world.make<HeightField>(terrain));
    // The floor gives back all; a ball's own restitution is then the contact's.
    element->setMaterial(world.make<RBMaterial>(std::sqrt(0.5f), std::sqrt(0.5f), 1.0f));
    scene.solids.push_back(makeBlock({-12, -1e4f, -12}, {12, 0, 12}));
    scene.setUpLayers(ground);
    scene.isEachAlone = true;
    constexpr int ballCount = 6;
    for (int index = 0; index < ballCount; ++index) {
        float const radius = logUniform(random, 0.05f, 1);
        float const drop = random.uniform(0.5f, 20);
        float const restitution = random.uniform(0.2f, 1);
        Point const centre(random.uniform(-10, 10), radius + drop, random.uniform(-10, 10));
        RigidBody* const ball = world.addSphere(scene.place(Frame(centre)), radius);
        getElement(ball)->setMaterial(world.make<RBMaterial>(std::sqrt(0.5f), std::sqrt(0.5f), restitution));
        getElement(ball)->setInteractionLayer(bodyLayer);
        scene.launch(ball, Vector());
        Tracked& entry = scene.track(ball, format("ball %d (radius %.3g m, restitution %.3g, dropped from %.3g m)",
                                                  index, radius, restitution, drop));
        entry.bounceRadius = radius;
        // A fall in steps, each of which adds g dt to the speed before it moves the ball, reaches the floor g dt / 2
        // short of the speed of a continuous fall from the same height.
        entry.reboundSpeed = restitution * (std::sqrt(2 * gravity * drop) - gravity * timeStep / 2);
    }
    char const* const formNames[] = {"a box", "a mesh", "a height field"};
    scene.title = format("balls dropped onto %s", formNames[form]);
    scene.seconds = 3;
}

void build(Scene& scene, Random& random)
{
    switch (scene.family) {
    case Family::MESH_LEVEL:
    case Family::FIELD_LEVEL:
    case Family::BOX_LEVEL:
        setGravity(scene);
        buildLevel(scene, random);
        break;
    case Family::CAR:
        buildCars(scene, random);
        break;
    case Family::PENDULUM:
        buildPendulum(scene, random);
        break;
    case Family::CHAIN:
        buildChain(scene, random);
        break;
    case Family::BRIDGE:
        buildBridge(scene, random);
        break;
    case Family::RAIL:
        buildRail(scene, random);
        break;
    case Family::FREE_LINKS:
        buildFreeLinks(scene, random);
        break;
    case Family::STACK:
        buildStack(scene, random);
        break;
    case Family::BOUNCE:
        buildBounce(scene, random);
        break;
    }
}

// The laws.

/// What the run of a case shows, gathered step by step.
struct Watch {
    explicit Watch(Scene& scene)
        : startEnergy(scene.getEnergy()), startMomentum(scene.getMomentum()),
          startAngularMomentum(scene.getAngularMomentum()), momentumScale(scene.getMomentumScale()),
          angularMomentumScale(scene.getAngularMomentumScale())
    {
        for (Tracked& entry : scene.tracked)
            entry.startEnergy = scene.getBodyEnergy(entry.body);
    }

    void observe(Scene& scene, float time)
    {
        if (scene.isEachAlone) {
            for (Tracked& entry : scene.tracked)
                entry.energyRise = std::max(entry.energyRise, scene.getBodyEnergy(entry.body) - entry.startEnergy);
        } else if (scene.getEnergy() - startEnergy > energyRise) {
            energyRise = scene.getEnergy() - startEnergy;
            riseTime = time;
        }
        momentumChange = std::max(momentumChange, (scene.getMomentum() - startMomentum).getLength());
        angularMomentumChange =
            std::max(angularMomentumChange, (scene.getAngularMomentum() - startAngularMomentum).getLength());
        for (Tracked& entry : scene.tracked)
            watchBounce(scene, entry);
        for (Link& link : scene.links) {
            Point const point1 = link.body1->getFrame().transformToParent(link.local1);
            Point const point2 = link.body2->getFrame().transformToParent(link.local2);
            link.widest = std::max(link.widest, (point2 - point1).getLength());
        }
    }

    /// Until a ball first rises, how close its surface comes to the floor.
    static void watchBounce(Scene const& scene, Tracked& entry)
    {
        if (entry.bounceRadius == 0 || entry.hasTurnedBack)
            return;
        Vector const up = scene.placement.getBase().getColumnVector(1);
        float const rise = up.dot(entry.body->getVelocity() - scene.heading.carry);
        if (rise > getSettledSpeed(scene.world) && entry.lowestGap < FLT_MAX) {
            entry.hasTurnedBack = true;
            entry.rise = rise;
        } else
            entry.lowestGap =
                std::min(entry.lowestGap, scene.toScene(entry.body->getOrigin()).getY() - entry.bounceRadius);
    }

    double startEnergy = 0;
    double energyRise = 0;
    float riseTime = 0;
    Vector startMomentum;
    Vector startAngularMomentum;
    float momentumScale = 0;
    float angularMomentumScale = 0;
    float momentumChange = 0;
    float angularMomentumChange = 0;
};

/// Whether a point of the scene lies inside the ground, and how deep.
bool isInside(Scene const& scene, Point const& point, RigidBody const* self, float* depth)
{
    if (scene.field) {
        Terrain const& field = *scene.field;
        *depth = field.getHeight(point.getX(), point.getZ()) - point.getY();
        return *depth > 0;
    }
    std::vector<Block> solids = scene.solids;
    // The boxes of a stack are solid to each other.
    if (scene.family == Family::STACK) {
        for (Tracked const& other : scene.tracked) {
            if (other.body == self)
                continue;
            auto const* const geometry = static_cast<RBBoxGeometry const*>(getElement(other.body)->getGeometry());
            solids.push_back({scene.getCarriedPlacement(scene.elapsed).transformToLocal(other.body->getFrame()),
                              Vector(geometry->getCorner())});
        }
    }
    for (Block const& block : solids) {
        if (block.contains(point)) {
            Point const local = block.frame.transformToLocal(point);
            *depth = FLT_MAX;
            for (int axis = 0; axis < 3; ++axis)
                *depth = std::min(*depth, block.half[axis] - std::fabs(local[axis]));
            return true;
        }
    }
    return false;
}

void judgeEnergy(Scene const& scene, Watch const& watch, std::string const& name, std::vector<Breach>& breaches)
{
    float const allowance = getEnergyAllowance(scene.world);
    if (scene.isEachAlone) {
        for (Tracked const& entry : scene.tracked) {
            float const mass = entry.body->getMass();
            if (entry.energyRise > allowance * mass)
                breaches.push_back(
                    {"energy", format("%s: %s gains %.3g J/kg beyond what gravity gave, allowed %.3g", name.c_str(),
                                      entry.label.c_str(), entry.energyRise / mass, allowance)});
        }
        return;
    }
    double const mass = scene.getTrackedMass();
    if (watch.energyRise > allowance * mass)
        breaches.push_back(
            {"energy", format("%s: the scene gains %.3g J (%.3g J/kg) by %.2f s beyond what gravity "
                              "gave, allowed %.3g J/kg",
                              name.c_str(), watch.energyRise, watch.energyRise / mass, watch.riseTime, allowance)});
}

void judgeMomentum(Scene const& scene, Watch const& watch, int steps, std::string const& name,
                   std::vector<Breach>& breaches)
{
    // A momentum that starts at zero may still change by rounding.
    constexpr float smallest = 1e-4f;
    float const tolerance = getMomentumTolerance(scene.world, steps);
    if (scene.keepsMomentum && watch.momentumChange > tolerance * watch.momentumScale + smallest)
        breaches.push_back({"momentum", format("%s: the momentum changes by %.3g kg m/s of %.3g, beyond %.3g",
                                               name.c_str(), watch.momentumChange, watch.momentumScale,
                                               tolerance * watch.momentumScale + smallest)});
    if (scene.keepsAngularMomentum && watch.angularMomentumChange > tolerance * watch.angularMomentumScale + smallest)
        breaches.push_back({"momentum", format("%s: the angular momentum changes by %.3g kg m^2/s of %.3g, beyond %.3g",
                                               name.c_str(), watch.angularMomentumChange, watch.angularMomentumScale,
                                               tolerance * watch.angularMomentumScale + smallest)});
}

void judgeLinks(Scene const& scene, std::string const& name, std::vector<Breach>& breaches)
{
    for (Link const& link : scene.links) {
        if (link.widest > link.apartLimit)
            breaches.push_back({"apart", format("%s: %s opens %.3g m, beyond %.3g", name.c_str(), link.label.c_str(),
                                                link.widest, link.apartLimit)});
    }
}

/// A bounce begins where the ball touches the floor, and sends it back at its restitution times the speed at which it
/// fell. The solver may take from that the error reduction times the margin, at which it lets the last gap close, and
/// the step's gravity.
void judgeBounce(Scene const& scene, Tracked const& entry, std::string const& name, std::vector<Breach>& breaches)
{
    if (entry.bounceRadius == 0)
        return;
    float const margin = scene.world.module->getCollisionEpsilon();
    float const loss = scene.world.solver->getErrorReduction() * margin + gravity * timeStep;
    if (entry.hasTurnedBack && entry.lowestGap > margin)
        breaches.push_back({"bounce", format("%s: %s turns back with its surface %.3g m above the floor, beyond the "
                                             "collision margin %.3g",
                                             name.c_str(), entry.label.c_str(), entry.lowestGap, margin)});
    if (entry.rise < entry.reboundSpeed - loss)
        breaches.push_back({"bounce", format("%s: %s leaves the floor at %.3g m/s, below the %.3g of its restitution "
                                             "less %.3g",
                                             name.c_str(), entry.label.c_str(), entry.rise, entry.reboundSpeed, loss)});
}

/// Where each body ends: out of the ground, where it rested, still, and a ball that bounced did so on the floor.
void judgeEnds(Scene const& scene, std::string const& name, std::vector<Breach>& breaches)
{
    float const settledSpeed = getSettledSpeed(scene.world);
    for (Tracked const& entry : scene.tracked) {
        Point const end = scene.toScene(entry.body->getOrigin());
        bool const isOff = scene.level && !scene.level->isOnLevel(end);
        float depth = 0;
        if (!isOff && isInside(scene, end, entry.body, &depth))
            breaches.push_back({"inside", format("%s: %s ends %.3g m deep inside the ground, at %s", name.c_str(),
                                                 entry.label.c_str(), depth, describe(end).c_str())});
        Vector const move = end - entry.start;
        float const drift = entry.holdAxis.getLength() > 0 ? std::fabs(move.dot(entry.holdAxis)) : move.getLength();
        if (entry.holdRadius > 0 && drift > entry.holdRadius)
            breaches.push_back(
                {"holds", format("%s: %s, at rest, moves %.3g m%s from where it rested, beyond %.3g", name.c_str(),
                                 entry.label.c_str(), drift,
                                 entry.holdAxis.getLength() > 0 ? (" along " + describe(entry.holdAxis)).c_str() : "",
                                 entry.holdRadius)});
        if (scene.settles && entry.lastSpeed > settledSpeed)
            breaches.push_back(
                {"settles", format("%s: %s still moves at %.3g m/s after %.3g s, beyond %.3g", name.c_str(),
                                   entry.label.c_str(), entry.lastSpeed, scene.seconds, settledSpeed)});
        judgeBounce(scene, entry, name, breaches);
    }
}

void append(std::vector<Breach>& breaches, std::vector<Breach> const& more)
{
    breaches.insert(breaches.end(), more.begin(), more.end());
}

/// The figures that every heading must reproduce: where the bodies at rest end, and a swing's energy.
void recordOutcome(Scene const& scene, Watch const& watch, int steps, Play& play)
{
    // A coordinate below 1024 m has units in the last place of at most 2^-14 m. The step rounds toward zero, so
    // each move may lose a whole unit, always the same way, and the losses add up.
    constexpr float kilometreUlp = 1024.0f / (1 << 24);
    float const floatDrift = scene.heading.offset.getLength() > 0 ? kilometreUlp * static_cast<float>(steps) : 0;
    for (Tracked const& entry : scene.tracked) {
        if (!entry.isSteady)
            continue;
        Point const end = scene.toScene(entry.body->getOrigin());
        for (int axis = 0; axis < 3; ++axis)
            play.outcome.push_back({entry.label + " ends at " + "xyz"[axis], end[axis], restTolerance + floatDrift});
    }
    if (scene.isSwinging) {
        auto const swing = static_cast<float>(watch.startEnergy - scene.restEnergy);
        auto const mass = static_cast<float>(scene.getTrackedMass());
        play.outcome.push_back({"the scene ends with an energy, in J,", static_cast<float>(scene.getEnergy()),
                                swingTolerance * swing + getEnergyAllowance(scene.world) * mass});
    }
}

} // namespace

std::vector<Family> const& getFamilies()
{
    static std::vector<Family> const families = {
        Family::MESH_LEVEL, Family::FIELD_LEVEL, Family::BOX_LEVEL,  Family::CAR,   Family::PENDULUM, Family::CHAIN,
        Family::BRIDGE,     Family::RAIL,        Family::FREE_LINKS, Family::STACK, Family::BOUNCE};
    return families;
}

char const* getFamilyName(Family family)
{
    switch (family) {
    case Family::MESH_LEVEL:
        return "level as a mesh";
    case Family::FIELD_LEVEL:
        return "level as a height field";
    case Family::BOX_LEVEL:
        return "level as boxes";
    case Family::CAR:
        return "car";
    case Family::PENDULUM:
        return "pendulum";
    case Family::CHAIN:
        return "chain";
    case Family::BRIDGE:
        return "bridge";
    case Family::RAIL:
        return "rail";
    case Family::FREE_LINKS:
        return "free links";
    case Family::STACK:
        return "stack";
    case Family::BOUNCE:
        return "bounce";
    }
    return "";
}

std::vector<Heading> const& getHeadings()
{
    static std::vector<Heading> const headings = {
        {"unturned", {}, {}, {}},
        {"turned 2.5 rad about (1, 2, 3)", Vector(1, 2, 3).normalize() * 2.5f, {}, {}},
        {"turned 1.2 rad about x", Vector(1.2f, 0, 0), {}, {}},
        {"turned 0.7 rad about z", Vector(0, 0, 0.7f), {}, {}},
        {"moved 1 km", {}, Vector(600, 0, -800), {}},
        {"carried at 2 m/s", {}, {}, Vector(1.2f, -1.6f, 0)},
    };
    return headings;
}

std::vector<std::string> const& getLawNames()
{
    static std::vector<std::string> const names = {"energy", "momentum", "inside", "apart",
                                                   "holds",  "settles",  "bounce", "heading"};
    return names;
}

Play playScene(unsigned int seed, Family family, Heading const& heading, Memory memory)
{
    Scene scene(seed, family, heading, memory);
    Random random(seed * 16 + static_cast<unsigned int>(family));
    build(scene, random);

    Watch watch(scene);
    int const steps = static_cast<int>(std::lround(scene.seconds / timeStep));
    for (int step = 1; step <= steps; ++step) {
        scene.step();
        watch.observe(scene, static_cast<float>(step) * timeStep);
    }
    for (Tracked& entry : scene.tracked)
        entry.lastSpeed = (entry.body->getVelocity() - heading.carry).getLength();

    Play play;
    play.name = caseName(scene);
    judgeEnergy(scene, watch, play.name, play.breaches);
    judgeMomentum(scene, watch, steps, play.name, play.breaches);
    judgeLinks(scene, play.name, play.breaches);
    judgeEnds(scene, play.name, play.breaches);
    recordOutcome(scene, watch, steps, play);
    return play;
}

std::vector<Breach> compareHeadings(Play const& unturned, Play const& play)
{
    std::vector<Breach> breaches;
    if (unturned.outcome.size() != play.outcome.size())
        return breaches;
    for (std::size_t index = 0; index < play.outcome.size(); ++index) {
        Play::Figure const& figure = play.outcome[index];
        float const reference = unturned.outcome[index].value;
        float const tolerance = std::max(figure.tolerance, unturned.outcome[index].tolerance);
        if (!(std::fabs(figure.value - reference) <= tolerance))
            breaches.push_back({"heading", format("%s: %s %.4g, unturned %.4g, beyond %.3g", play.name.c_str(),
                                                  figure.name.c_str(), figure.value, reference, tolerance)});
    }
    return breaches;
}

std::vector<Breach> soakCase(unsigned int seed, Family family, Memory memory)
{
    std::vector<Breach> breaches;
    Play unturned;
    std::vector<Heading> const& headings = getHeadings();
    for (std::size_t index = 0; index < headings.size(); ++index) {
        Play play = playScene(seed, family, headings[index], memory);
        if (index == 0)
            unturned = play;
        else
            append(play.breaches, compareHeadings(unturned, play));
        for (Breach& breach : play.breaches) {
            breach.heading = index;
            breach.line = "[" + breach.law + "] " + breach.line;
        }
        append(breaches, play.breaches);
    }
    return breaches;
}

} // namespace test
