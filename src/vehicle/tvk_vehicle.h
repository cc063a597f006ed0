#pragma once

#include "rigidbody/tvk_rigidbody.h"
#include "vehicle/tvk_vcomponent.h"

namespace tvk {

/// A chassis that owns a drive train. While it is active, a `VehicleModule` has it solve its parts once in every step,
/// ahead of the rigid-body solver. Throttle, brakes and steering do not wake it: call `requestActivation`.
///
/// Each wheel adds an element that is no `RBElement` to the chassis's list.
class TVK_API Vehicle : public RigidBody {
    TVK_ITEM(Vehicle, RigidBody, 5001)

public:
    Vehicle() = default;
    Vehicle(Frame const& frame, float mass, Matrix inertia);
    /// The copy has no parts.
    Vehicle(Vehicle const& other);
    /// The target keeps its own parts.
    Vehicle& operator=(Vehicle const& other);
    ~Vehicle() override;

    /// Takes over a part that is in no other vehicle. Parts are solved in the order of `getComponents`.
    void insertComponent(VComponent* part);
    /// Hands the part back to the caller. The couplings that stay forget it, and its queued events are withdrawn.
    /// A part of another vehicle is left alone.
    void removeComponent(VComponent* part);
    /// In the order of insertion; a removal moves the last part into the gap.
    Array<VComponent*> const* getComponents() const { return &components; }

    /// The most passes over the parts in one step.
    unsigned int getMaximumIterations() const { return maximumIterations; }
    void setMaximumIterations(unsigned int count) { maximumIterations = count; }
    /// The velocity error that the springs and dampers leave uncorrected.
    float getLinearTolerance() const { return linearTolerance; }
    void setLinearTolerance(float tolerance) { linearTolerance = tolerance; }
    /// The same for all other rows, those of the tyres included.
    float getAngularTolerance() const { return angularTolerance; }
    void setAngularTolerance(float tolerance) { angularTolerance = tolerance; }

    /// Has `updateConnections` called before the next solve, as inserting or removing a part does.
    void invalidateConnections() { connectionsValid = false; }
    /// The place for a subclass to wire its parts together.
    virtual void updateConnections() {}

protected:
    virtual void solve(float dt);
    virtual void createDBGInformation() {}

    bool shouldDeactivate() const { return false; }

private:
    friend class VehicleModule;
    friend class VWheel;

    template <class Argument>
    void forEachPart(void (VComponent::*hook)(Argument), Argument argument);
    bool correctUnsolvedParts(float dt);

    Array<VComponent*> components;
    bool connectionsValid = false;
    unsigned int maximumIterations = 20;
    float linearTolerance = 0.001f;
    float angularTolerance = 0.001f;
    /// Along the world's axes, as of the start of the solve; shared by the wheels.
    InertiaTensor inverseWorldInertia;
};

} // namespace tvk
