#pragma once

#include <tovak.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace bench {

/// A hash of every bit of a series of vectors.
class Fingerprint {
public:
    void add(tvk::Vector const& vector);
    std::uint64_t getValue() const { return hash; }

private:
    std::uint64_t hash = 0xCBF29CE484222325;
};

/// A world with gravity, a combined friction of 0.5 and no bounce, and a piece of work to time in it.
class Scene {
public:
    Scene();
    Scene(Scene const&) = delete;
    virtual ~Scene();

    virtual void warmUp() { step(60); }
    /// The work that is timed.
    virtual void run() { step(); }
    /// How far the outcome is off, so that a fast wrong answer shows. By default the greatest drift of a body.
    virtual double getError() const;

    std::size_t getBodyCount() const { return bodies.size(); }
    /// Covers the outcome. By default that is the bodies' frames and velocities.
    virtual Fingerprint getFingerprint() const;

protected:
    void step(int count = 1);

    /// Makes a geometry that lives as long as the scene.
    template <class Geometry, class... Arguments>
    Geometry* make(Arguments&&... arguments)
    {
        auto* const geometry = new Geometry(std::forward<Arguments>(arguments)...);
        geometries.emplace_back(geometry);
        return geometry;
    }

    void addGround(tvk::RBElement* shape, tvk::Point const& origin = {});
    void addFloor();
    /// Lets gravity pull an inserted body, and counts it in the outcome.
    void adopt(tvk::RigidBody* body);
    /// A body of mass 1.
    tvk::RigidBody* addBody(tvk::RBElement* shape, tvk::Point const& origin);
    tvk::RigidBody* addBox(tvk::Point const& origin)
    {
        return addBody(new tvk::RBBoxElement(&cube, &material), origin);
    }
    tvk::RigidBody* addSphere(tvk::Point const& origin);
    /// A box, a sphere, a capsule and a six-sided prism in turn.
    tvk::RigidBody* addNextShape(tvk::Point const& origin);
    /// Boxes on the floor, 2 apart.
    void addBoxGrid(int side);

    tvk::RBMaterial material;
    tvk::RBBoxGeometry cube{1, 1, 1};
    tvk::RBSphereGeometry sphere{0.5f};
    std::vector<std::unique_ptr<tvk::RBGeometry>> geometries;
    tvk::RBCapsuleGeometry capsule;
    tvk::RBConvexPolyhedronGeometry* prism = nullptr;
    tvk::Engine engine{new tvk::DefaultProximityDetector};
    tvk::RigidBodyModule* module = nullptr;
    std::vector<tvk::RigidBody*> bodies;
    std::vector<tvk::Point> startingPoints;
    bool allowsSleep = false;
};

struct SceneEntry {
    char const* name;
    std::unique_ptr<Scene> (*create)();
    /// How many runs are timed.
    int runs;
    /// The most that one run should take, in units; 0 where there is no such figure.
    double budget;
    /// What `getError` measures.
    char const* errorName;
};

std::vector<SceneEntry> const& getScenes();

} // namespace bench
