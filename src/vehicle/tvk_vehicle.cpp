/*
 * Keeps the list of parts and solves them together by repeated passes. A solve rewires the parts
 * if the wiring is stale, then runs their beforeSolve, onSolve and afterSolve hooks in list order.
 * Inserting or removing a part updates its vehicle pointer and the list, tells the other parts,
 * and marks the wiring stale.
 */
#include "vehicle/tvk_vehicle.h"

#include "core/tvk_engine.h"

namespace tvk {

Vehicle::Vehicle(Frame const& frame, float mass, Matrix inertia) : RigidBody(frame, mass, InertiaTensor(inertia)) {}

Vehicle::Vehicle(Vehicle const& other)
    : RigidBody(other), maximumIterations(other.maximumIterations), linearTolerance(other.linearTolerance),
      angularTolerance(other.angularTolerance)
{}

Vehicle& Vehicle::operator=(Vehicle const& other)
{
    RigidBody::operator=(other);
    maximumIterations = other.maximumIterations;
    linearTolerance = other.linearTolerance;
    angularTolerance = other.angularTolerance;
    return *this;
}

Vehicle::~Vehicle()
{
    // Removal clears the part's vehicle pointer, so the part's destructor does not call
    // removeComponent again.
    while (!components.isEmpty()) {
        VComponent* const part = components[0];
        removeComponent(part);
        delete part;
    }
}

/// By index, since a hook may insert or remove parts.
template <class Argument>
void Vehicle::forEachPart(void (VComponent::*hook)(Argument), Argument argument)
{
    for (unsigned int index = 0; index < components.getCardinality(); ++index)
        (components[index]->*hook)(argument);
}

void Vehicle::insertComponent(VComponent* part)
{
    if (!part)
        fatalError("Vehicle::insertComponent: the part is null");
    if (part->isInsertedIntoVehicle() && part->getVehicle() != this)
        fatalError("Vehicle::insertComponent: the part belongs to another vehicle (remove it there first)");
    part->setVehicle(this);
    part->onInsert();
    // The part joins the list only after this, so it is not told of its own insertion.
    forEachPart(&VComponent::onComponentInserted, part);
    components.insert(part);
    invalidateConnections();
}

void Vehicle::removeComponent(VComponent* part)
{
    if (!part)
        fatalError("Vehicle::removeComponent: the part is null");
    if (part->isInsertedIntoVehicle() && part->getVehicle() != this)
        return;

    // This comes before the pointer is cleared, since the hook may use the vehicle.
    part->onRemove();
    if (Engine* const world = getEngine())
        world->withdrawEvents(&part->eventSource);
    part->setVehicle(nullptr);
    components.remove(part);
    forEachPart(&VComponent::onComponentRemoved, part);
    invalidateConnections();
}

void Vehicle::solve(float dt)
{
    if (!connectionsValid)
        updateConnections();
    // Set after updateConnections, because inserting or removing parts in there clears the flag
    // and would force a rewiring in the next solve too.
    connectionsValid = true;

    inverseWorldInertia = getInertiaTensor().getWorldTensorInverted(getFrame());
    forEachPart(&VComponent::beforeSolve, dt);
    // With a maximum of 0 no part is corrected, but beforeSolve and afterSolve still run.
    for (unsigned int pass = 0; pass < maximumIterations; ++pass) {
        if (!correctUnsolvedParts(dt))
            break;
    }
    forEachPart(&VComponent::afterSolve, dt);
}

/// False when there was none.
bool Vehicle::correctUnsolvedParts(float dt)
{
    bool foundUnsolved = false;
    for (unsigned int index = 0; index < components.getCardinality(); ++index) {
        if (!components[index]->isSolved()) {
            components[index]->onSolve(dt);
            // Set even if this correction solved the part, so it takes a further pass to find that
            // nothing is left.
            foundUnsolved = true;
        }
    }
    return foundUnsolved;
}

} // namespace tvk
