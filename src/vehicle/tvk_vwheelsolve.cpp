// A wheel's share of the drive-train solve.
#include "vehicle/tvk_vwheel.h"

#include "core/tvk_entityinteraction.h"
#include "detectors/tvk_rbcollisiondetector.h"
#include "vehicle/tvk_vehicle.h"
#include "vehicle/tvk_vehicleevents.h"
#include "vehicle/tvk_vwheelrbinteraction.h"

#include <algorithm>
#include <utility>

namespace tvk {
namespace {

/// The spring aims to undo this share of its compression in each step; its stiffness bounds how hard it may try.
constexpr float springRecovery = 0.5f;

/// How many bodies the search for what holds a ground may gather. Beyond them, the ground is taken as held.
constexpr int holdingSearchLimit = 16;

/// Whether something that does not give way holds the ground: a static body, the world anchor or any entity other than
/// a dynamic rigid body, touching one of its shapes, joined to it or, for a vehicle, under one of its wheels; or a
/// dynamic body that touches it in one of these ways and is held in turn. The chassis whose wheels stand on the ground
/// never holds it, nor do the bodies that reach the ground only through the chassis.
bool isHeld(RigidBody const* ground, RigidBody const* chassis)
{
    RigidBody const* gathered[holdingSearchLimit] = {ground};
    int count = 1;
    // Gathers a dynamic body that is new to the search. True when `other` holds outright, or would not fit.
    auto const holds = [&](Entity const* other) {
        if (other == chassis)
            return false;
        if (!other || !other->hasCapability(RigidBody::classID()))
            return true;
        auto const* const body = static_cast<RigidBody const*>(other);
        if (!body->isDynamic())
            return true;
        if (std::find(gathered, gathered + count, body) != gathered + count)
            return false;
        if (count == holdingSearchLimit)
            return true;
        gathered[count++] = body;
        return false;
    };

    for (int next = 0; next < count; ++next) {
        RigidBody const* const body = gathered[next];
        for (EntityInteraction const* joint : *body->getPersistentInteractions()) {
            if (holds(joint->getOtherEntity(body)))
                return true;
        }
        for (Element const* element = body->getElements()->getHead(); element; element = element->getNext()) {
            if (element->hasCapability(VWheelElement::classID())) {
                VWheel const* const wheel = static_cast<VWheelElement const*>(element)->getWheel();
                if (wheel->hasContact() && holds(wheel->getGroundInteraction()->getRigidBody()))
                    return true;
                continue;
            }
            for (ElementInteraction const* interaction : *element->getVolatileInteractions()) {
                if (!interaction->hasCapability(RBCollisionDetector::classID()) ||
                    !static_cast<RBCollisionDetector const*>(interaction)->hasContact())
                    continue;
                Entity const* const first = interaction->getEntity1();
                if (holds(first == body ? interaction->getEntity2() : first))
                    return true;
            }
        }
    }
    return false;
}

} // namespace

void VWheel::beforeSolve(float dt)
{
    for (Axis* axis : {&normalAxis, &sideAxis, &forwardAxis})
        axis->pushed = 0;
    groundVelocityFixed = false;
    if (dt == 0)
        return;

    chooseGround();
    if (!hasContact())
        springLength = nominalSpringLength;
    else if (measureContact())
        openContactRows(dt);
    else
        links.ground = nullptr;

    float const brakeImpulse = std::fabs(brakeTorque * dt);
    brakeRow.open(1 / getMomentOfInertia(), -brakeImpulse, brakeImpulse);
    applyImpulse(brakeRow.getMagnitude());
    placeCenter(springLength);
}

void VWheel::chooseGround()
{
    VWheelRBInteraction* nearest = nullptr;
    for (ElementInteraction* interaction : *links.element->getVolatileInteractions()) {
        if (!interaction->hasCapability(VWheelRBInteraction::classID()))
            continue;
        auto* const pair = static_cast<VWheelRBInteraction*>(interaction);
        pair->performRaycast();
        if (pair->hasContact() && (!nearest || pair->getDistance() < nearest->getDistance()))
            nearest = pair;
    }

    if (nearest != links.ground && groundContactEventHandler)
        queueEvent(new VWheelGroundContactEvent(this), groundContactEventHandler);
    links.ground = nearest;
}

/// False when the wheel heads along the normal, which leaves it no direction to roll in.
bool VWheel::measureContact()
{
    Frame const attachment = getGlobalAttachmentFrame();
    Direction const up = attachment.getYAxis();
    Direction const normal = links.ground->getNormal();
    springLength = links.ground->getDistance() - radius;
    attachmentPoint = attachment.getOrigin();
    contactPoint = attachmentPoint - up.scale(radius + springLength);
    uprightness = normal.dot(up);

    Vector const heading = getVehicle()->getBase().transform(getLocalAxleBase().getColumnVector(2));
    normalAxis.direction = normal;
    sideAxis.direction = Direction(normal.cross(heading));
    if (sideAxis.direction.isZero())
        return false;
    forwardAxis.direction = Direction(sideAxis.direction.cross(normal), true);
    return true;
}

void VWheel::openContactRows(float dt)
{
    RigidBody* const ground = links.ground->getRigidBody();
    InertiaTensor groundInverseInertia;
    floatingGround = false;
    if (!ground->isDynamic()) {
        fixedGroundVelocity = ground->getGlobalPointVelocity(contactPoint);
        groundVelocityFixed = true;
    } else {
        groundInverseInertia = ground->getInertiaTensor().getWorldTensorInverted(ground->getFrame());
        floatingGround = !isHeld(ground, getVehicle());
        if (!ground->isActive())
            ground->requestActivation();
    }
    // What holds a dynamic ground up holds it along its surface only by friction, which a tyre's grip may outdo. Taken
    // as held there, a light ground would be thrown back and forth under the tyres, each step further. The tyre takes
    // it as free along its surface, the lightest it can be, so that no push overshoots; its supports then hold it back
    // in the rigid-body solve.
    normalAxis.groundGivesWay = floatingGround;
    for (Axis* axis : {&sideAxis, &forwardAxis})
        axis->groundGivesWay = ground->isDynamic();

    // The bounds of the three friction rows follow the load, and are set in each pass.
    float const inverseInertia = 1 / getMomentOfInertia();
    longitudinalRow.open(square(radius) * inverseInertia +
                         prepareAxis(forwardAxis, contactPoint, groundInverseInertia));
    applyTraction(longitudinalRow.getMagnitude());
    lateralRow.open(prepareAxis(sideAxis, contactPoint, groundInverseInertia));
    pushChassis(sideAxis, lateralRow.getMagnitude());

    float const compression = (nominalSpringLength - springLength) * uprightness;
    // The damper resists the speed at which chassis and ground close or part, not the chassis's own.
    float const normalSpeed =
        normalAxis.direction.dot(getVehicle()->getGlobalPointVelocity(attachmentPoint) - getGroundVelocity(dt));
    float const damperImpulse = std::fabs(normalSpeed * springDamping * dt);
    float const denominator = prepareAxis(normalAxis, attachmentPoint, groundInverseInertia);
    springTarget = springRecovery * compression / dt;
    springRow.open(denominator, 0, std::fabs(springStiffness * compression * dt));
    damperRow.open(denominator, -damperImpulse, damperImpulse);
    pushChassis(normalAxis, damperRow.getMagnitude() + springRow.getMagnitude());

    rollingFrictionRow.open(inverseInertia);
    applyImpulse(rollingFrictionRow.getMagnitude());
}

/// Returns the denominator of a push along the axis at `point`. A ground that gives way along the axis counts with its
/// whole mass; of one that other things hold there, only its turning counts.
float VWheel::prepareAxis(Axis& axis, Point const& point, InertiaTensor const& groundInverseInertia)
{
    Vehicle const* const chassis = getVehicle();
    RigidBody const* const ground = links.ground->getRigidBody();
    axis.point = point;
    Vector const chassisLever = (point - chassis->getOrigin()).cross(axis.direction);
    axis.angularResponse = chassis->inverseWorldInertia.transform(chassisLever);
    float denominator = 1 / chassis->getMass() + chassisLever.dot(axis.angularResponse);
    // A static ground adds nothing: it neither gives way nor turns.
    if (ground->isDynamic()) {
        Vector const groundLever = (point - ground->getOrigin()).cross(axis.direction);
        denominator += axis.groundGivesWay ? 1 / ground->getMass() : 0.0f;
        denominator += groundLever.dot(groundInverseInertia.transform(groundLever));
    }
    return denominator;
}

/// The ground's velocity at the contact. A static ground's is taken once as the contact rows open, since nothing pushes
/// it. A floating ground's is, as the chassis's, the one it has once this step's accelerations are integrated; a held
/// ground's supports hold it against them.
Vector VWheel::getGroundVelocity(float dt) const
{
    if (groundVelocityFixed)
        return fixedGroundVelocity;
    RigidBody const* const ground = links.ground->getRigidBody();
    Vector velocity = ground->getGlobalPointVelocity(contactPoint);
    if (floatingGround)
        velocity += ground->getAcceleration() * dt +
                    (ground->getAngularAcceleration() * dt).cross(contactPoint - ground->getOrigin());
    return velocity;
}

void VWheel::onSolve(float dt)
{
    if (hasContact()) {
        correctSuspension(dt);
        correctTyre(dt);
    } else {
        for (VRow* row : {&springRow, &damperRow, &longitudinalRow, &lateralRow, &rollingFrictionRow})
            row->skip();
    }
    applyImpulse(brakeRow.correct(-getAngularVelocity(), getVehicle()->getAngularTolerance()));
}

void VWheel::correctSuspension(float dt)
{
    Vehicle const* const chassis = getVehicle();
    auto const getClosingSpeed = [&] {
        return normalAxis.direction.dot(getGroundVelocity(dt) - chassis->getGlobalPointVelocity(attachmentPoint));
    };
    pushChassis(normalAxis, springRow.correct(springTarget + getClosingSpeed(), chassis->getLinearTolerance()));
    pushChassis(normalAxis, damperRow.correct(getClosingSpeed(), chassis->getLinearTolerance()));
}

void VWheel::correctTyre(float dt)
{
    Vector const relativeVelocity = getGroundVelocity(dt) - getVehicle()->getGlobalPointVelocity(contactPoint);
    float const forwardVelocity = forwardAxis.direction.dot(relativeVelocity);
    float const treadSpeed = getAngularVelocity() * radius;
    forwardSlip = forwardVelocity + treadSpeed;
    sideSlip = sideAxis.direction.dot(relativeVelocity);

    float lateralFriction = 0;
    float longitudinalFriction = 0;
    material->computeFrictionCoeficients(links.ground, sideSlip, forwardVelocity, treadSpeed, lateralFriction,
                                         longitudinalFriction);
    float const load = springRow.getMagnitude() + max(0.0f, damperRow.getMagnitude());
    longitudinalRow.setLimit(longitudinalFriction * load);
    lateralRow.setLimit(lateralFriction * load);
    rollingFrictionRow.setLimit(std::fabs(material->getRollingFriction() * load));

    float const tolerance = getVehicle()->getAngularTolerance();
    applyTraction(longitudinalRow.correct(forwardSlip, tolerance));
    pushChassis(sideAxis, lateralRow.correct(sideSlip, tolerance));
    applyImpulse(rollingFrictionRow.correct(-getAngularVelocity(), tolerance));
}

bool VWheel::isSolved() const
{
    return longitudinalRow.isSolved() && lateralRow.isSolved() && springRow.isSolved() && damperRow.isSolved() &&
           brakeRow.isSolved() && rollingFrictionRow.isSolved();
}

/// The ground pushes the chassis, and the chassis the ground as hard, whether or not the chassis can move. A ground
/// that gives way along the axis takes its push at once; one that other things hold there takes it in the interaction
/// stage.
void VWheel::pushChassis(Axis& axis, float impulse)
{
    if (impulse == 0)
        return;
    if (axis.groundGivesWay)
        links.ground->getRigidBody()->applyImpulse(axis.point, axis.direction.scale(-impulse), true);
    else
        axis.pushed += impulse;
    Vehicle* const chassis = getVehicle();
    if (!chassis->isDynamic())
        return;
    chassis->addVelocity(axis.direction.scale(impulse / chassis->getMass()), true);
    chassis->addAngularVelocity(axis.angularResponse * impulse, true);
}

/// The push back lies on the line of the push, so that chassis and ground gain no angular momentum either.
void VWheel::pushBack(RigidBody* ground)
{
    // A static ground takes no push; what the chassis took from it is forgotten when the next solve begins.
    if (!ground->isDynamic())
        return;
    for (Axis* axis : {&normalAxis, &sideAxis, &forwardAxis})
        ground->applyImpulse(axis->point, axis->direction.scale(-std::exchange(axis->pushed, 0.0f)), true);
}

/// The ground pushes the tread forward, which drives the chassis and slows the spin.
void VWheel::applyTraction(float impulse)
{
    applyImpulse(-impulse * radius);
    pushChassis(forwardAxis, impulse);
}

} // namespace tvk
