#pragma once

#include "core/tvk_boundedentity.h"
#include "math/tvk_frame.h"
#include "math/tvk_inertiatensor.h"

#include <cstdint>

namespace tvk {

class EventHandler;
class RigidBodyModule;

/// A solid that the solver moves, or a static one that it leaves where the host puts it. Its `RBElement`s give it
/// shape.
///
/// All vectors and points are in world coordinates unless a member says otherwise. Where a member takes `activate`,
/// true wakes a sleeping body at the start of the next step. There is no built-in gravity: add it with an `Action`.
/// The engine must hold a `RigidBodyModule` before a body is inserted.
///
/// A dynamic body needs a finite mass of at least the smallest normal float, and the frames and velocities it is given
/// must be finite. Those checks are made in every build, by the call that receives the value, and a failed one stops
/// the program with a message that names the call.
class TVK_API RigidBody : public BoundedEntity {
    TVK_ITEM(RigidBody, BoundedEntity, 2002)

public:
    /// A static, inactive body.
    RigidBody();
    explicit RigidBody(Frame const& frame);
    /// A dynamic, active body of positive, finite mass. Nothing turns it until it is given an inertia tensor.
    RigidBody(Frame const& frame, float mass);
    RigidBody(Frame const& frame, float mass, InertiaTensor const& inertiaTensor);
    /// A copy has no elements and is in no engine.
    RigidBody(RigidBody const& other);
    RigidBody& operator=(RigidBody const& other);
    ~RigidBody() override;

    /// Nothing but the host moves a static body; given a velocity, it drags along what rests on it.
    bool isDynamic() const { return dynamic; }
    /// A body made dynamic must already have a positive mass.
    void setDynamic(bool isDynamic);
    float getMass() const { return mass; }
    /// Any value for a static body, which no force moves; a positive, finite one for a dynamic body.
    void setMass(float newMass);
    /// About the body's origin, which is its centre of mass, and in the body's axes.
    InertiaTensor const& getInertiaTensor() const { return inertiaTensor; }
    void setInertiaTensor(InertiaTensor const& tensor);

    Frame const& getFrame() const { return frame; }
    Point const& getOrigin() const { return frame.getOrigin(); }
    Matrix const& getBase() const { return frame.getBase(); }

    // These place the body at once. They neither change its velocities nor wake it.
    void setFrame(Frame const& newFrame);
    void setOrigin(float x, float y, float z) { setOrigin(Point(x, y, z)); }
    void setOrigin(Point const& origin);
    void setBase(Matrix const& base);
    void translate(float x, float y, float z) { translate(Vector(x, y, z)); }
    void translate(Vector const& offset);
    void rotate(float x, float y, float z) { rotate(Vector(x, y, z)); }
    void rotate(Vector const& rotation);
    void rotate(Vector const& rotation, Point const& pivot);

    /// Sets the velocities that carry the body to `target` in `dt` seconds. A negative `dt` means the engine's time
    /// step; with 0 nothing happens.
    void setTargetFrame(Frame const& target, float dt, bool activate);
    /// Sets the same velocities, and puts the body at `target` at once.
    void setFrameWithDynamics(Frame const& target, float dt, bool activate);

    Vector const& getVelocity() const { return velocity; }
    void setVelocity(float x, float y, float z, bool activate) { setVelocity(Vector(x, y, z), activate); }
    void setVelocity(Vector const& value, bool activate);
    void addVelocity(float x, float y, float z, bool activate) { addVelocity(Vector(x, y, z), activate); }
    void addVelocity(Vector const& change, bool activate) { storeVelocity(velocity + change, activate); }

    /// In radians per second.
    Vector const& getAngularVelocity() const { return angularVelocity; }
    void setAngularVelocity(float x, float y, float z, bool activate) { setAngularVelocity(Vector(x, y, z), activate); }
    void setAngularVelocity(Vector const& value, bool activate);
    void addAngularVelocity(float x, float y, float z, bool activate) { addAngularVelocity(Vector(x, y, z), activate); }
    void addAngularVelocity(Vector const& change, bool activate);

    /// Accumulated for the coming step, which clears it.
    Vector const& getAcceleration() const { return acceleration; }
    void setAcceleration(float x, float y, float z, bool activate) { setAcceleration(Vector(x, y, z), activate); }
    void setAcceleration(Vector const& value, bool activate);
    void addAcceleration(float x, float y, float z, bool activate) { addAcceleration(Vector(x, y, z), activate); }
    void addAcceleration(Vector const& change, bool activate) { setAcceleration(acceleration + change, activate); }

    /// Accumulated for the coming step, which clears it.
    Vector const& getAngularAcceleration() const { return angularAcceleration; }
    void setAngularAcceleration(float x, float y, float z, bool activate);
    void setAngularAcceleration(Vector const& value, bool activate);
    void addAngularAcceleration(float x, float y, float z, bool activate);
    void addAngularAcceleration(Vector const& change, bool activate);

    // Forces and torques act through the coming step, impulses and momenta at once. A static body ignores them all.
    void applyForce(Vector const& force, bool activate);
    void applyForce(Point const& point, Vector const& force, bool activate);
    void applyTorque(Vector const& torque, bool activate);
    void applyImpulse(Point const& point, Vector const& impulse, bool activate);
    void addLinearMomentum(Vector const& momentum, bool activate);
    void addAngularMomentum(Vector const& momentum, bool activate);

    Vector getGlobalPointVelocity(Point const& point) const
    {
        return velocity + angularVelocity.cross(point - frame.getOrigin());
    }
    /// The world velocity of a point given in the body's coordinates.
    Vector getLocalPointVelocity(Point const& localPoint) const;

    float getKineticEnergy() const;
    /// The energy that the sleep rule saw in the last step; slightly negative for a body that counted as still.
    float getLastKineticEnergy() const { return lastNormalizedKineticEnergy * mass; }
    /// The kinetic energy per unit mass below which this body rests; negative to use the module's.
    float getDeactivationThreshold() const { return deactivationThreshold; }
    void setDeactivationThreshold(float threshold) { deactivationThreshold = threshold; }

    /// Receives an `RBContactEvent` for each of the body's contacts, straight after the solve.
    EventHandler* getContactEventHandler() const { return contactEventHandler; }
    void setContactEventHandler(EventHandler* handler) { contactEventHandler = handler; }
    /// Receives an `RBSolveConstraintsEvent` before each solve that includes the body.
    EventHandler* getConstraintEventHandler() const { return constraintEventHandler; }
    void setConstraintEventHandler(EventHandler* handler) { constraintEventHandler = handler; }
    /// Receives an `RBMotionEvent` at the end of each step that moved the body.
    virtual void setMotionEventHandler(EventHandler* handler) { motionEventHandler = handler; }

    /// The module that serves the body: null until the body is inserted, and while the engine has no module.
    RigidBodyModule* getRigidBodyModule() const { return rigidBodyModule; }

    /// The solver's own word.
    void* getSolverData() const { return reinterpret_cast<void*>(std::uintptr_t{solverData}); }
    void setSolverData(void* data) { solverData = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data)); }

protected:
    void onUpdate(float dt) override;
    void onActivate() override;
    void onDeactivate() override;
    void onInsert() override;
    bool canActivate() const override;
    bool canDeactivate() const override;

    /// Moves the body as the step does: unlike `setFrame`, it does not count as a new version.
    void setFrameInternal(Frame const& newFrame);
    /// Set the velocities as `setVelocity` and `setAngularVelocity` do, without checking them: the step's own values
    /// need no check, and a fault of its own must not be blamed on the host's call.
    void storeVelocity(Vector const& value, bool activate);
    void storeAngularVelocity(Vector const& value, bool activate);
    /// The kinetic energy per unit mass.
    float getNormalizedKineticEnergy() const;

private:
    friend class RBUtil;
    friend class RBRayTargets;
    friend class RBWorldAnchor;
    friend class RigidBodyModule;
    friend class SorvanicSolver;

    void findModule();
    void copyStateFrom(RigidBody const& other);
    void notePlacement();
    void wakeIf(bool activate);
    void queueMotionEvent(EventHandler* handler);
    void updateSleepTimer();
    float getFullSleepTimer() const;

    // Packed: the words of four bytes come first and the pointers last, so that no gap opens between them, and the
    // solver's word is the 32 bits it needs. The placement, the mass properties and the velocities, which every step
    // reads, stay together.
    Frame frame;
    float mass = 0;
    bool dynamic = false;
    /// Set for an `RBWorldAnchor` alone, so that a joint knows one even after its module has gone.
    bool worldAnchor = false;
    InertiaTensor inertiaTensor;
    Vector velocity;
    Vector angularVelocity;
    Vector acceleration;
    Vector angularAcceleration;
    /// The seconds of rest still needed before the body may sleep.
    float sleepTimer = 0;
    float deactivationThreshold = -1;
    float lastNormalizedKineticEnergy = 0;
    std::uint32_t solverData = 0;
    EventHandler* contactEventHandler = nullptr;
    EventHandler* motionEventHandler = nullptr;
    EventHandler* constraintEventHandler = nullptr;
    RigidBodyModule* rigidBodyModule = nullptr;
    /// From the body's insertion, or the module's, until the module hears of the body's removal or leaves itself.
    bool isKnownToModule = false;
};

} // namespace tvk
