#pragma once

#include "core/tvk_item.h"

namespace tvk {

class Event;
class EventHandler;
class Vehicle;

/// A part of a vehicle's drive train. It is no `Item`: it is inserted into a vehicle, which then owns it, and never
/// into an engine.
///
/// The hooks must not remove the vehicle from its engine, nor delete it.
class TVK_API VComponent {
    TVK_ALLOCATED(VComponent)

public:
    /// A part that is still in a vehicle leaves it.
    virtual ~VComponent();

    /// True for the component ID of the part's class and for those of its bases.
    virtual bool hasCapability(unsigned int /*id*/) const { return false; }
    virtual unsigned int getClassId() const = 0;

    Vehicle* getVehicle() { return vehicle; }
    Vehicle const* getVehicle() const { return vehicle; }
    bool isInsertedIntoVehicle() const { return vehicle != nullptr; }

    /// Whether the part's queued events go when `item` does: the answer for their `Event::dependsOn`.
    bool eventsDependOn(Item const* item) const;

protected:
    VComponent() = default;
    /// The copy is in no vehicle.
    VComponent(VComponent const&) {}
    /// The target stays in its own vehicle.
    VComponent& operator=(VComponent const&) { return *this; }

    /// Sets up the part's rows, and applies the impulses they ended the last step with.
    virtual void beforeSolve(float /*dt*/) {}
    virtual void afterSolve(float /*dt*/) {}
    /// Corrects each row once. It is called in every pass until the part reports solved, and then no more in that step.
    virtual void onSolve(float /*dt*/) {}
    virtual bool isSolved() const { return true; }
    /// The vehicle is set during both.
    virtual void onInsert() {}
    virtual void onRemove() {}
    virtual void onComponentInserted(VComponent* /*other*/) {}
    virtual void onComponentRemoved(VComponent* /*other*/) {}

    void setVehicle(Vehicle* owner) { vehicle = owner; }

    /// Takes over the event, and has it delivered at the end of the step.
    void queueEvent(Event* event, EventHandler* handler);

private:
    friend class Vehicle;

    Vehicle* vehicle = nullptr;
    /// Stands for the part when its events are withdrawn, which an engine does by item.
    Item eventSource;
};

} // namespace tvk

// clang-format off

/// Gives a class derived from `VComponent` its allocation operators and its component ID. It opens a public section.
#define TVK_COMPONENT(Class, Base, id) \
    TVK_ALLOCATED(Class) \
    static constexpr unsigned int classId() { return id; } \
    bool hasCapability(unsigned int capability) const override \
    { \
        return capability == classId() || Base::hasCapability(capability); \
    } \
    unsigned int getClassId() const override { return classId(); }

// clang-format on
