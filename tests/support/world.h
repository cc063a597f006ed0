#pragma once

#include "core/tvk_engine.h"
#include "rigidbody/tvk_rbmaterial.h"
#include "rigidbody/tvk_rigidbody.h"
#include "rigidbody/tvk_rigidbodymodule.h"
#include "rigidbody/tvk_sorvanicsolver.h"
#include "shapes/tvk_rbshapeelements.h"
#include "support/memory_check.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace test {

struct PolyhedronData;
class RisingAllocator;

constexpr float gravity = 9.81f;
constexpr float timeStep = 1.0f / 60;

/// The unturned frame at a point.
inline tvk::Frame at(float x, float y, float z)
{
    return tvk::Frame(tvk::Point(x, y, z));
}

/// The frame at a point, turned by a rotation vector.
inline tvk::Frame turned(tvk::Vector const& rotation, tvk::Point const& origin)
{
    return {tvk::Matrix().rotate(rotation), origin};
}

/// The body's first element.
inline tvk::RBElement* getElement(tvk::RigidBody const* body)
{
    return static_cast<tvk::RBElement*>(body->getElements()->getHead());
}

/// An event handler made from a function that takes the one class of event it is meant for.
template <class EventClass>
class Handler : public tvk::EventHandler {
public:
    explicit Handler(std::function<void(EventClass&)> function) : function(std::move(function)) {}

    void handleEvent(tvk::Event* event) override
    {
        ASSERT_TRUE(event->hasCapability(EventClass::classID())) << event->getClassName();
        function(*static_cast<EventClass*>(event));
    }

private:
    std::function<void(EventClass&)> function;
};

/// An engine with a rigid-body module and gravity along -y. When it goes it destroys whatever is still inserted, and
/// checks for leaks and overruns; so declare it before anything else that holds library memory.
class World {
public:
    explicit World(tvk::SorvanicSolver::FrictionModel model = tvk::SorvanicSolver::PRESTEP_FRICTION);
    /// Takes the library's memory from `arena`, so that a simulation repeats bit for bit whatever the heap's
    /// addresses. The arena must outlive the world.
    explicit World(RisingAllocator& arena,
                   tvk::SorvanicSolver::FrictionModel model = tvk::SorvanicSolver::PRESTEP_FRICTION);
    World(World const&) = delete;
    World& operator=(World const&) = delete;
    ~World();

    /// These two apply to every body added through this class, earlier or later.
    void setGravity(tvk::Vector const& acceleration) { gravityVector = acceleration; }
    void preventSleep(bool prevent = true) { sleepPrevented = prevent; }

    tvk::Vector const& getGravity() const { return gravityVector; }

    void step(int count = 1, float dt = timeStep);
    void run(float seconds);

    /// Makes a joint, a module or any other item and inserts it.
    template <class T, class... Arguments>
    T* add(Arguments&&... arguments)
    {
        T* const item = new T(std::forward<Arguments>(arguments)...);
        engine.insert(item);
        return item;
    }

    /// Makes a geometry, a material or any other item that stays out of the engine and lives as long as the world.
    template <class T, class... Arguments>
    T* make(Arguments&&... arguments)
    {
        T* const item = new T(std::forward<Arguments>(arguments)...);
        possessions.emplace_back(item);
        return item;
    }

    /// Inserts a body made by the caller, and lets gravity pull it.
    template <class Body>
    Body* insertBody(Body* body)
    {
        engine.insert(body);
        addGravity(body);
        return body;
    }

    /// Removes and deletes a body that was added through this class, with its gravity.
    void destroyBody(tvk::RigidBody* body);

    // Bodies without a shape.
    tvk::RigidBody* addBody(tvk::Frame const& frame, float mass = 1,
                            tvk::InertiaTensor const& inertia = tvk::InertiaTensor(1));
    tvk::RigidBody* addBody(tvk::Point const& origin = {}, float mass = 1,
                            tvk::InertiaTensor const& inertia = tvk::InertiaTensor(1));
    tvk::RigidBody* addStaticBody(tvk::Frame const& frame = {});

    /// Gives the body a shape, with the world's `material`.
    template <class ElementClass, class Geometry>
    ElementClass* attach(tvk::RigidBody* body, Geometry* geometry, tvk::Frame const& localFrame = {})
    {
        auto* const element = new ElementClass(geometry, material, localFrame);
        body->insertElement(element);
        return element;
    }

    // Bodies with one solid shape, and its inertia. A mass of 0 makes them static.
    tvk::RigidBody* addSphere(tvk::Frame const& frame, float radius = 0.5f, float mass = 1);
    /// `size` holds the whole sides.
    tvk::RigidBody* addBox(tvk::Frame const& frame, tvk::Vector const& size = {1, 1, 1}, float mass = 1);
    /// Along the body's y axis, with the inertia of the box around it.
    tvk::RigidBody* addCapsule(tvk::Frame const& frame, float halfLength = 0.5f, float radius = 0.25f, float mass = 1);
    /// With the inertia of the box around it.
    tvk::RigidBody* addPolyhedron(tvk::Frame const& frame, PolyhedronData const& data, float mass = 1);
    /// A static box 1000 x 2 x 1000 with its top at y = 0. `friction` is that of its contacts with `material`.
    tvk::RigidBody* addFloor(float friction = 0.5f);
    /// A cube of side 1 and mass 1 that stands on the floor.
    tvk::RigidBody* addBoxOnFloor(float x = 0, float z = 0) { return addBox(at(x, 0.5f, z)); }

    static tvk::InertiaTensor getBoxInertia(tvk::Vector const& size, float mass);

    MemoryCheck memory;
    tvk::Engine engine;
    tvk::SorvanicSolver* solver = nullptr;
    tvk::RigidBodyModule* module = nullptr;
    /// What shapes are given unless a test says otherwise. Between two of them friction is 0.5, with no bounce.
    tvk::RBMaterial* material = nullptr;

private:
    class Gravity;

    void setUp(tvk::SorvanicSolver::FrictionModel model);

    void addGravity(tvk::RigidBody* body);
    tvk::RigidBody* addSolid(tvk::Frame const& frame, float mass, tvk::InertiaTensor const& inertia);

    std::vector<std::unique_ptr<tvk::Item>> possessions;
    std::map<tvk::RigidBody*, tvk::Item*> gravityActions;
    tvk::Vector gravityVector{0, -gravity, 0};
    bool sleepPrevented = false;
};

/// How fast, and how far sideways, a body goes in its first second.
struct Escape {
    float peakSpeed = 0;
    float sidewaysTravel = 0;
};

/// Sideways is along the x and z axes of `ground`.
Escape watchEscape(World& world, tvk::RigidBody* body, tvk::Frame const& ground = {});

} // namespace test
