#include "scenes.h"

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

class Gravity : public Action {
public:
    Gravity(RigidBody* body, bool allowsSleep) : Action(body), body(body), allowsSleep(allowsSleep) {}

private:
    void onUpdate(float) override { body->addAcceleration(0, -9.81f, 0, false); }
    bool canDeactivate() const override { return allowsSleep; }

    RigidBody* body;
    bool allowsSleep;
};

/// Calls `visit(x, z)` for the points of a grid that is centred on the origin.
template <class Visit>
void forEachGridPoint(int columns, int rows, float spacing, Visit visit)
{
    for (int column = 0; column < columns; ++column) {
        for (int row = 0; row < rows; ++row)
            visit((column - (columns - 1) / 2.0f) * spacing, (row - (rows - 1) / 2.0f) * spacing);
    }
}

} // namespace

Scene::Scene() : material(std::sqrt(0.5f), std::sqrt(0.5f), 0), module(new RigidBodyModule(new SorvanicSolver))
{
    engine.insert(module);
}

Scene::~Scene()
{
    engine.destroyAll();
}

double Scene::getError() const
{
    float drift = 0;
    for (std::size_t index = 0; index < bodies.size(); ++index)
        drift = std::max(drift, (bodies[index]->getOrigin() - startingPoints[index]).getLength());
    return drift;
}

std::uint64_t Scene::getFingerprint() const
{
    std::uint64_t hash = 0xCBF29CE484222325;
    for (RigidBody const* body : bodies) {
        Matrix const& base = body->getBase();
        for (Vector const& vector : {Vector(body->getOrigin()), base.getColumnVector(0), base.getColumnVector(1),
                                     body->getVelocity(), body->getAngularVelocity()}) {
            for (float component : {vector.getX(), vector.getY(), vector.getZ()}) {
                std::uint32_t bits = 0;
                std::memcpy(&bits, &component, sizeof bits);
                hash = (hash ^ bits) * 0x100000001B3;
            }
        }
    }
    return hash;
}

void Scene::step(int count)
{
    for (; count > 0; --count)
        engine.simulate(timeStep);
}

void Scene::addGround(RBElement* shape, Point const& origin)
{
    auto* const ground = new RigidBody(Frame(origin));
    ground->insertElement(shape);
    engine.insert(ground);
}

void Scene::addFloor()
{
    addGround(new RBBoxElement(make<RBBoxGeometry>(1000.0f, 2.0f, 1000.0f), &material), Point(0, -1, 0));
}

void Scene::insertBody(RigidBody* body)
{
    engine.insert(body);
    engine.insert(new Gravity(body, allowsSleep));
    bodies.push_back(body);
    startingPoints.push_back(body->getOrigin());
}

RigidBody* Scene::addBody(RBElement* shape, Point const& origin)
{
    auto* const body = new RigidBody(Frame(origin), 1);
    body->insertElement(shape);
    RBUtil::computeInertiaTensor(body);
    insertBody(body);
    return body;
}

RigidBody* Scene::addSphere(Point const& origin)
{
    RigidBody* const body = addBody(new RBSphereElement(&sphere, &material), origin);
    body->setInertiaTensor(InertiaTensor(0.4f * square(sphere.getRadius())));
    return body;
}

void Scene::addBoxGrid(int side)
{
    forEachGridPoint(side, side, 2, [&](float x, float z) { addBox(Point(x, 0.5f, z)); });
}

namespace {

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
            return !(origin.getY() > getHeight(origin.getX(), origin.getZ()) - sag);
        }));
    }

protected:
    static float getHeight(float x, float z)
    {
        return std::sin(0.3f * x) * std::cos(0.3f * z) + 0.004f * (x * x + z * z);
    }
};

class Terrain : public Hills {
public:
    Terrain()
    {
        capsule->setExtent(Vector(0, 0.25f, 0));
        capsule->setRadius(0.25f);
        forEachGridPoint(22, 22, 2, [&](float x, float z) { addShape(Point(x, getHeight(x, z) + 2, z)); });
    }

private:
    RigidBody* addShape(Point const& origin)
    {
        switch (bodies.size() % 4) {
        case 0:
            return addBox(origin);
        case 1:
            return addSphere(origin);
        case 2:
            return addBody(new RBCapsuleElement(capsule, &material), origin);
        default:
            return addBody(new RBConvexPolyhedronElement(prism, &material), origin);
        }
    }

    RBCapsuleGeometry* capsule = make<RBCapsuleGeometry>();
    RBConvexPolyhedronGeometry* prism = make<test::Polyhedron>(test::prismData(6));
};

class Chains : public Scene {
public:
    Chains()
    {
        addFloor();
        for (int chain = 0; chain < 100; ++chain) {
            Point joint(30.0f * (chain % 10), 20 + 0.25f * chain, 2.0f * static_cast<float>(chain / 10));
            RigidBody* previous = module->getWorldAnchor();
            for (std::size_t link = 0; link < linkCount; ++link) {
                RigidBody* const next = addSphere(joint + halfLink);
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
            Point const held = index % linkCount == 0 ? Point(startingPoints[index] - halfLink) : getEnd(index - 1, 1);
            stretch = std::max(stretch, (getEnd(index, -1) - held).getLength());
        }
        return stretch;
    }

private:
    static constexpr std::size_t linkCount = 10;
    static constexpr Vector halfLink{0.6f, 0, 0};

    Point getEnd(std::size_t link, float side) const
    {
        return bodies[link]->getFrame().transformToParent(Point(side * halfLink));
    }
};

class Asleep : public Scene {
public:
    explicit Asleep(int side)
    {
        allowsSleep = true;
        addFloor();
        addBoxGrid(side);
    }

    double getError() const override { return engine.getActiveEntities()->getCardinality(); }
};

/// Slanting rays from above, each aimed at a point on top of a box.
class Rays : public Asleep {
public:
    Rays() : Asleep(32) {}

    void run() override
    {
        test::Random random(8);
        misses = 0;
        for (int ray = 0; ray < 1000; ++ray) {
            RigidBody const* const target = bodies[random.below(static_cast<unsigned int>(bodies.size()))];
            Vector const back{random.uniform(-20, 20), 10, random.uniform(-20, 20)};
            RigidBody* hit = nullptr;
            module->raycast(target->getOrigin() + Vector(0, 0.5f, 0) + back, Direction(-back), &hit);
            misses += hit != target;
        }
    }

    double getError() const override { return misses; }

private:
    int misses = 0;
};

/// A level from its first body to its end.
class Load : public Scene {
public:
    explicit Load(int side) : side(side) { module->setManaged(true); }
    ~Load() override { module->setManaged(false); }

    void warmUp() override { run(); }

    void run() override
    {
        addFloor();
        addBoxGrid(side);
        step();
        drift = Scene::getError();
        engine.destroyAll();
        bodies.clear();
        startingPoints.clear();
    }

    double getError() const override { return drift; }

private:
    int side = 0;
    double drift = 0;
};

template <class SceneClass, int... arguments>
std::unique_ptr<Scene> create()
{
    return std::make_unique<SceneClass>(arguments...);
}

} // namespace

std::vector<SceneEntry> const& getScenes()
{
    static std::vector<SceneEntry> const scenes = {
        {"stacks", create<Stacks, 20, 10>, 240, 1.3, "drift"},
        {"stacks_x4", create<Stacks, 40, 20>, 240, 0, "drift"},
        {"pyramid", create<Pyramid>, 240, 1.2, "drift"},
        {"terrain", create<Terrain>, 240, 1.5, "below_ground"},
        {"chains", create<Chains>, 240, 0.9, "stretch"},
        {"asleep", create<Asleep, 100>, 240, 0.005, "awake"},
        {"rays", create<Rays>, 20, 6, "misses"},
        {"load", create<Load, 100>, 4, 100, "drift"},
        {"load_x4", create<Load, 200>, 4, 0, "drift"},
    };
    return scenes;
}

} // namespace bench
