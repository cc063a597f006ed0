/*
 * Keeps a body's placement, motion and mass, and decides when it may sleep. Forces and torques
 * become accelerations, and impulses become changes of velocity, by way of the mass and the
 * inertia tensor. The host's changes of placement end in notePlacement, which marks the bounds
 * stale and counts a new version, while setFrameInternal counts none. On each update a dynamic
 * body queues its motion events, tidies its frame and runs its sleep timer. That timer links the
 * sleep rule to the activation hooks: canDeactivate waits for it to reach 0, and onActivate fills
 * it again.
 */
#include "rigidbody/tvk_rigidbody.h"

#include "core/tvk_engine.h"
#include "rigidbody/tvk_rigidbodymodule.h"

#include "foundation/tvk_assert.h"
#include "math/tvk_requirefinite.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace tvk {
namespace {

/// Below this energy per unit mass a body is still. It then counts with `stillEnergy`, which is under any threshold.
constexpr float energyFloor = 0.01f;
// It is negative so that a still body can rest even under a threshold of 0: the rule counts energy
// >= threshold as moving, and an energy of 0 would meet that.
constexpr float stillEnergy = -0.0001f;
/// A body whose energy is rising counts as moving from this share of its threshold on: it may be starting to topple.
constexpr float risingShare = 0.05f;

/// Forces, impulses and the sleep rule divide by a dynamic body's mass. The step flushes a mass below the smallest
/// normal float to zero.
bool canMove(float mass)
{
    // The comparison already turns away NaN, zero and negative values; infinity passes it and
    // needs the second test.
    return mass >= FLT_MIN && std::isfinite(mass);
}

// Each stops the program with `message` when the host's value is of no use; `message` names the call and argument.
void requireMass(float mass, char const* message)
{
    if (!canMove(mass))
        fatalError(message);
}

void requireFinite(InertiaTensor const& tensor, char const* message)
{
    Matrix const matrix = tensor.getMatrix();
    for (int column = 0; column < 3; ++column)
        requireFinite(matrix.getColumnVector(column), message);
}

} // namespace

RigidBody::RigidBody() : RigidBody(Frame()) {}

RigidBody::RigidBody(Frame const& frame) : frame(frame)
{
    requireFinite(frame, "RigidBody::RigidBody: the frame is not finite");
    // This agrees with canActivate, which refuses a body that is not dynamic. The constructors
    // that take a mass leave the active state as the base class sets it.
    setActive(false);
}

RigidBody::RigidBody(Frame const& frame, float mass) : RigidBody(frame, mass, InertiaTensor()) {}

RigidBody::RigidBody(Frame const& frame, float mass, InertiaTensor const& inertiaTensor)
    : frame(frame), mass(mass), dynamic(true), inertiaTensor(inertiaTensor)
{
    requireFinite(frame, "RigidBody::RigidBody: the frame is not finite");
    requireMass(mass, "RigidBody::RigidBody: the mass of a dynamic body must be finite and at least the smallest "
                      "normal float (make a static body with the constructor that takes no mass)");
    requireFinite(inertiaTensor, "RigidBody::RigidBody: the inertia tensor is not finite");
}

RigidBody::RigidBody(RigidBody const& other) : BoundedEntity(other)
{
    copyStateFrom(other);
}

RigidBody::~RigidBody()
{
    // A hook may delete the body on its way out of the engine, before the module hears of its leaving; the module
    // then forgets it now.
    if (isKnownToModule && rigidBodyModule)
        rigidBodyModule->forgetBody(this);
}

RigidBody& RigidBody::operator=(RigidBody const& other)
{
    BoundedEntity::operator=(other);
    copyStateFrom(other);
    // Assignment can move a body that already has bounds and a version, so it counts as a
    // placement by the host.
    notePlacement();
    return *this;
}

/// Everything but the module and the solver's word, which go with a body's place in an engine.
void RigidBody::copyStateFrom(RigidBody const& other)
{
    // The worldAnchor flag is not copied either: RBWorldAnchor::of casts on the strength of it, so
    // a plain body copied from an anchor must not carry it.
    frame = other.frame;
    mass = other.mass;
    inertiaTensor = other.inertiaTensor;
    dynamic = other.dynamic;
    velocity = other.velocity;
    angularVelocity = other.angularVelocity;
    acceleration = other.acceleration;
    angularAcceleration = other.angularAcceleration;
    contactEventHandler = other.contactEventHandler;
    motionEventHandler = other.motionEventHandler;
    constraintEventHandler = other.constraintEventHandler;
    sleepTimer = other.sleepTimer;
    deactivationThreshold = other.deactivationThreshold;
    lastNormalizedKineticEnergy = other.lastNormalizedKineticEnergy;
}

void RigidBody::setDynamic(bool isDynamic)
{
    // A static body may hold any mass, 0 included, so the mass is checked here when the body turns
    // dynamic. While it stays dynamic, setMass guards the same rule.
    if (isDynamic)
        requireMass(mass, "RigidBody::setDynamic: a dynamic body needs a finite mass of at least the smallest normal "
                          "float (call setMass first)");
    dynamic = isDynamic;
}

void RigidBody::setMass(float newMass)
{
    if (dynamic)
        requireMass(newMass, "RigidBody::setMass: the mass of a dynamic body must be finite and at least the smallest "
                             "normal float");
    mass = newMass;
}

void RigidBody::setInertiaTensor(InertiaTensor const& tensor)
{
    requireFinite(tensor, "RigidBody::setInertiaTensor: the inertia tensor is not finite");
    inertiaTensor = tensor;
}

void RigidBody::setFrame(Frame const& newFrame)
{
    requireFinite(newFrame, "RigidBody::setFrame: the frame is not finite");
    frame = newFrame;
    notePlacement();
}

void RigidBody::setOrigin(Point const& origin)
{
    requireFinite(origin, "RigidBody::setOrigin: the origin is not finite");
    frame.setOrigin(origin);
    notePlacement();
}

void RigidBody::setBase(Matrix const& base)
{
    // Wrapping the base in a frame lets the check for frames cover the matrix.
    requireFinite(Frame(base), "RigidBody::setBase: the base is not finite");
    frame.setBase(base);
    notePlacement();
}

void RigidBody::translate(Vector const& offset)
{
    requireFinite(offset, "RigidBody::translate: the offset is not finite");
    frame.translate(offset);
    notePlacement();
}

void RigidBody::rotate(Vector const& rotation)
{
    requireFinite(rotation, "RigidBody::rotate: the rotation is not finite");
    frame.rotate(rotation);
    notePlacement();
}

void RigidBody::rotate(Vector const& rotation, Point const& pivot)
{
    requireFinite(rotation, "RigidBody::rotate: the rotation is not finite");
    requireFinite(pivot, "RigidBody::rotate: the pivot is not finite");
    frame.rotate(rotation, pivot);
    notePlacement();
}

// Call it after the frame has changed.
void RigidBody::notePlacement()
{
    invalidateBounds();
    changeVersion();
}

void RigidBody::setFrameInternal(Frame const& newFrame)
{
    frame = newFrame;
    invalidateBounds();
}

void RigidBody::setTargetFrame(Frame const& target, float dt, bool activate)
{
    requireFinite(target, "RigidBody::setTargetFrame: the target is not finite");
    // Outside an engine there is no time step to take, so a negative dt stays negative and the
    // test below sets nothing, as for 0.
    if (dt < 0 && isInsertedIntoEngine())
        dt = getEngine()->getTimeStep();
    if (dt > 0) {
        // Going from x = 1 to x = 3 in 0.5 seconds takes a velocity of 4 along x. The rotation is
        // treated alike: the vector that turns the present base to the target, divided by the
        // time.
        setVelocity((target.getOrigin() - getOrigin()) / dt, activate);
        setAngularVelocity(getBase().getRotationVectorTo(target.getBase()) / dt, activate);
    }
}

void RigidBody::setFrameWithDynamics(Frame const& target, float dt, bool activate)
{
    requireFinite(target, "RigidBody::setFrameWithDynamics: the target is not finite");
    // The velocities come from the gap between the present frame and the target, so they must be
    // set before the body is moved; afterwards the gap would be 0.
    setTargetFrame(target, dt, activate);
    setFrame(target);
}

void RigidBody::setVelocity(Vector const& value, bool activate)
{
    requireFinite(value, "RigidBody::setVelocity: the velocity is not finite");
    storeVelocity(value, activate);
}

void RigidBody::storeVelocity(Vector const& value, bool activate)
{
    velocity = value;
    if (dynamic)
        invalidateBounds();
    wakeIf(activate);
}

void RigidBody::setAngularVelocity(Vector const& value, bool activate)
{
    requireFinite(value, "RigidBody::setAngularVelocity: the angular velocity is not finite");
    storeAngularVelocity(value, activate);
}

void RigidBody::storeAngularVelocity(Vector const& value, bool activate)
{
    angularVelocity = value;
    if (dynamic)
        invalidateBounds();
    wakeIf(activate);
}

void RigidBody::addAngularVelocity(Vector const& change, bool activate)
{
    storeAngularVelocity(angularVelocity + change, activate);
}

void RigidBody::setAcceleration(Vector const& value, bool activate)
{
    // This replaces what has gathered for the coming step, including the effect of earlier
    // applyForce calls.
    acceleration = value;
    wakeIf(activate);
}

void RigidBody::setAngularAcceleration(float x, float y, float z, bool activate)
{
    setAngularAcceleration(Vector(x, y, z), activate);
}

void RigidBody::setAngularAcceleration(Vector const& value, bool activate)
{
    angularAcceleration = value;
    wakeIf(activate);
}

void RigidBody::addAngularAcceleration(float x, float y, float z, bool activate)
{
    addAngularAcceleration(Vector(x, y, z), activate);
}

void RigidBody::addAngularAcceleration(Vector const& change, bool activate)
{
    setAngularAcceleration(angularAcceleration + change, activate);
}

void RigidBody::wakeIf(bool activate)
{
    // A body that is already active needs no request. Without activate the new value is still
    // stored, and a sleeping body just sleeps on.
    if (activate && !isActive())
        requestActivation();
}

void RigidBody::applyForce(Vector const& force, bool activate)
{
    // The test also protects the division, since only a dynamic body is sure to have a usable
    // mass. A force of 10 on a mass of 2 adds an acceleration of 5.
    if (dynamic)
        addAcceleration(force / mass, activate);
}

void RigidBody::applyForce(Point const& point, Vector const& force, bool activate)
{
    // A force off the centre of mass acts as the same force at the centre plus a torque, the arm
    // crossed with the force. A force of (0, 10, 0) applied at (2, 0, 0) from the origin gives a
    // torque of (0, 0, 20).
    applyForce(force, activate);
    applyTorque((point - getOrigin()).cross(force), activate);
}

void RigidBody::applyTorque(Vector const& torque, bool activate)
{
    // The torque is in world axes and the tensor in the body's, so the frame goes along to relate
    // the two.
    if (dynamic)
        addAngularAcceleration(inertiaTensor.transformInverted(torque, frame), activate);
}

void RigidBody::applyImpulse(Point const& point, Vector const& impulse, bool activate)
{
    // The same split as for a force at a point, but it changes the velocities at once instead of
    // the accelerations.
    addLinearMomentum(impulse, activate);
    addAngularMomentum((point - getOrigin()).cross(impulse), activate);
}

void RigidBody::addLinearMomentum(Vector const& momentum, bool activate)
{
    if (dynamic)
        addVelocity(momentum / mass, activate);
}

void RigidBody::addAngularMomentum(Vector const& momentum, bool activate)
{
    if (dynamic)
        addAngularVelocity(inertiaTensor.transformInverted(momentum, frame), activate);
}

Vector RigidBody::getLocalPointVelocity(Point const& localPoint) const
{
    // As a Vector the point is turned into world axes without the origin being added, which gives
    // the arm that the cross product needs.
    return velocity + angularVelocity.cross(frame.transformToParent(Vector(localPoint)));
}

float RigidBody::getKineticEnergy() const
{
    return 0.5f *
           (mass * velocity.dot(velocity) + angularVelocity.dot(inertiaTensor.transform(angularVelocity, frame)));
}

float RigidBody::getNormalizedKineticEnergy() const
{
    // This divides by the mass, so it needs a dynamic body; the sleep rule gets here only past the
    // test in onUpdate. With mass 2, speed 3 and no spin the result is 4.5, where getKineticEnergy
    // gives 9.
    return 0.5f *
           (velocity.dot(velocity) + angularVelocity.dot(inertiaTensor.transform(angularVelocity, frame)) / mass);
}

void RigidBody::onInsert()
{
    findModule();
}

void RigidBody::findModule()
{
    // The lookup goes through the engine, so the body must already be in one.
    rigidBodyModule = static_cast<RigidBodyModule*>(getEngine()->findModule(RigidBodyModule::classID()));
    TVK_ASSERT(rigidBodyModule);
}

void RigidBody::onUpdate(float /*dt*/)
{
    if (!dynamic)
        return;
    invalidateBounds();
    // Motion events come from the module's pool, so a body that no module serves sends none.
    if (rigidBodyModule) {
        // The body's own handler and the module's are served separately, each with an event of its
        // own, and a null handler is skipped.
        queueMotionEvent(motionEventHandler);
        queueMotionEvent(rigidBodyModule->getMotionEventHandler());
    }
    // Rounding in repeated rotations slowly pulls the axes away from unit length and right angles;
    // this restores them.
    frame.orthonormalize();
    updateSleepTimer();
}

void RigidBody::queueMotionEvent(EventHandler* handler)
{
    if (handler)
        getEngine()->queueEvent(rigidBodyModule->getMotionEvent(this), handler);
}

void RigidBody::updateSleepTimer()
{
    float energy = getNormalizedKineticEnergy();
    if (energy < energyFloor)
        energy = stillEnergy;

    float const moduleThreshold =
        rigidBodyModule ? rigidBodyModule->getDeactivationThreshold() : RigidBodyModule::defaultDeactivationThreshold;
    // A threshold of 0 or more set on the body wins over the module's.
    float const threshold = deactivationThreshold >= 0 ? deactivationThreshold : moduleThreshold;
    // With a threshold of 1, an energy of 0.2 that was 0.1 in the last update counts as moving,
    // because it is above 0.05 and growing. The same 0.2 on its way down counts as rest.
    bool const rising = energy > risingShare * threshold && energy > lastNormalizedKineticEnergy;
    float const dt = getEngine()->getTimeStep();
    // The timer runs both ways, so one moving step gives back one step of rest and not the whole
    // wait. With a full timer of 0.5 and steps of 0.1, about five quiet steps in a row bring it to
    // 0.
    if (energy >= threshold || rising)
        sleepTimer = std::min(sleepTimer + dt, getFullSleepTimer());
    else
        sleepTimer = std::max(sleepTimer - dt, 0.0f);
    // Stored last, because the rising test above needs the value from the update before.
    lastNormalizedKineticEnergy = energy;
}

void RigidBody::onActivate()
{
    // A body that fell asleep by the rule has its timer at 0; unless refilled, it would meet the
    // timer's condition for sleep again at once.
    sleepTimer = getFullSleepTimer();
}

float RigidBody::getFullSleepTimer() const
{
    return rigidBodyModule ? rigidBodyModule->getDeactivationTimer() : RigidBodyModule::defaultDeactivationTimer;
}

void RigidBody::onDeactivate()
{
    // A body that the host stops in mid-motion goes on with that motion when it wakes.
    if (sleepTimer <= 0)
        velocity = angularVelocity = acceleration = angularAcceleration = Vector();
    invalidateBounds();
}

bool RigidBody::canActivate() const
{
    return dynamic && Entity::canActivate();
}

bool RigidBody::canDeactivate() const
{
    // A static body never passes, and a dynamic one must have used up its timer before the base
    // class is asked.
    return dynamic && sleepTimer <= 0 && Entity::canDeactivate();
}

} // namespace tvk
