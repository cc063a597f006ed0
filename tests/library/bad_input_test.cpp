// The values that no game may pass: each stops the program, in every build, with a message that names the call and
// the argument. The values that have a meaning stay accepted.

#include "support/world.h"
#include "tovak.h"

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

using namespace tvk;
using namespace test;

namespace {

// NaN compares false with every number, itself included, so a check written as "below zero" lets
// it through. That is why many settings below have a NaN row beside the negative or infinite one.
float const notANumber = std::numeric_limits<float>::quiet_NaN();
// Infinity passes a plain test for a positive number, so a row that uses it asks for a check of
// finiteness. Some settings accept it as "no limit", and the last test of this file passes it to
// those. Like notANumber it lives at namespace scope, so the lambdas below use it without a
// capture.
float const infinity = std::numeric_limits<float>::infinity();

// One row of the table: the text expected on the way out and the call that must bring it about.
// The call is a std::function so that lambdas with and without captures fit the same array.
struct BadInput {
    // The matcher searches the error output for this text, so the start of a message is enough,
    // and several rows stop before the reason. It is read as a regular expression: a message with
    // brackets, a plus or a star would need them escaped.
    char const* message;
    // Runs in the child process of the death test, on a World built for this row alone. What it
    // allocates or leaves half done never reaches the next row.
    std::function<void(World&)> call;
};

// The body holds exactly one element, so the head of its list is the sphere. Each call makes a new
// body with a new element, and the rows about an element of another entity rely on that.
RigidBody* bodyWithSphere(World& world)
{
    RigidBody* const body = world.addBody();
    world.attach<RBSphereElement>(body, world.make<RBSphereGeometry>(0.5f));
    return body;
}

/// An action that does nothing, made for an entity or, through the protected constructor, for none.
class IdleAction : public Action {
public:
    // Leaves the action without an entity, which is legal until Engine::insert sees it.
    IdleAction() = default;
    // Hands the pointer on unchanged, so a null one reaches the check in Action's own constructor.
    explicit IdleAction(Entity* entity) : Action(entity) {}
};

/// A car of one wheel, out of any engine.
struct Car {
    // Declared before the wheel and so built first; the constructor body then finds both members
    // ready.
    Vehicle vehicle{Frame(), 1000, Matrix()};
    VWheel* wheel = new VWheel;

    // The wheel is in the vehicle's list once from the start. The row that gives one car's wheel
    // to another car needs this, and so does the count of 2 at the end of the file.
    Car() { vehicle.insertComponent(wheel); }
};

// A default Direction has length zero. The joint rows pass it where an axis is due.
Direction const zeroAxis;

/// A host's element of a type beyond the engine's table of pair prototypes.
class OffTableElement : public Element {
public:
    // The largest valid id is ELEMENT_TYPE_COUNT - 1, so this is the smallest one that must be
    // refused. A check that used "greater than" in place of "at least" would miss it.
    unsigned int getElementId() const override { return ELEMENT_TYPE_COUNT; }

protected:
    // An empty result will do, since the row that uses this element is about its id and not its
    // place.
    void computeBounds(AABB& bounds) override { bounds = AABB(); }
};

} // namespace

// Walks a table of bad calls, running each in a child process that must die with the row's
// message. The suite name ends in DeathTest because GoogleTest runs suites named so before the
// others, while the process is less likely to have started threads. To cover a new check, add a
// row; the loop at the end needs no change.
TEST(BadInputDeathTest, StopsTheProgramNamingTheCallAndTheArgument)
{
    // Only one coordinate is bad, so a check must look at each of them. These two frames are
    // locals, so rows that use them capture by copy with [=]. A row that builds an object from one
    // named value writes braces, as in RigidBody{offFrame}: with round brackets the statement
    // would declare a variable called offFrame instead.
    Frame const offFrame(Point(notANumber, 0, 0));
    // The origin is fine and one diagonal entry of the base is infinite, so a check of the origin
    // alone would let this frame pass.
    Frame const infiniteBase(Matrix(Vector(infinity, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Point());
    // The order of the rows is free, as no row sees another's World. The expected name is that of
    // the function which reports, not always the one called: the SorvanicSolver constructor rows,
    // for example, expect setTolerance and setMaximumIterations in the text.
    BadInput const rows[] = {
        // Elements, and what they hold
        {"RBSphereElement::RBSphereElement: the geometry is null",
         [](World& world) { delete new RBSphereElement(nullptr, world.material); }},
        {"RBBoxElement::RBBoxElement: the geometry is null",
         [](World& world) { delete new RBBoxElement(nullptr, world.material, Frame()); }},
        {"RBTriangleMeshElement::RBTriangleMeshElement: the geometry is null",
         [](World& world) { delete new RBTriangleMeshElement(nullptr, world.material); }},
        {"an RBElement without a material enters an engine",
         [](World& world) {
             // addBody returns a body that is in the engine already, so inserting the element
             // takes it into the engine at once and the missing material is caught here.
             world.addBody()->insertElement(new RBSphereElement(world.make<RBSphereGeometry>(1.0f), nullptr));
         }},
        {"an RBElement without a geometry enters an engine",
         [](World& world) {
             // Made by hand and not by addBody, so that it is outside any engine while it gets its
             // element. This tries the other way in, where the element arrives together with its
             // body.
             auto* const body = new RigidBody(Frame(), 1);
             body->insertElement(new RBBoxElement());
             // The body carries the element without a geometry into the engine, and this is the
             // entry that the message speaks of.
             world.engine.insert(body);
         }},
        {"RBElement::setMaterial: the material is null",
         [](World& world) {
             // The element sits in a body of the engine, and that makes null an error. The same
             // call on a loose element is accepted in ValuesWithAMeaningAreKept. The cast is
             // needed because the list hands out its elements as a more general type.
             static_cast<RBElement*>(bodyWithSphere(world)->getElements()->getHead())->setMaterial(nullptr);
         }},
        {"RBElement::setGeometry: the geometry is null",
         [](World& world) {
             // Null is refused in the name of RBElement, while the rows that pass a geometry of
             // the wrong kind expect the name of the concrete element class.
             static_cast<RBElement*>(bodyWithSphere(world)->getElements()->getHead())->setGeometry(nullptr);
         }},
        {"BoundedEntity::insertElement: the element is null",
         [](World& world) { world.addBody()->insertElement(nullptr); }},
        {"BoundedEntity::insertElement: the element belongs to an entity already",
         [](World& world) { world.addBody()->insertElement(getElement(bodyWithSphere(world))); }},
        {"BoundedEntity::insertElement: the element belongs to an entity already",
         [](World& world) {
             // Kept in a variable because both uses below must mean the same body; calling the
             // helper twice would give two.
             RigidBody* const body = bodyWithSphere(world);
             // Being in this very body counts as belonging to an entity already.
             // Vehicle::insertComponent differs: it takes a part that it holds a second time.
             body->insertElement(getElement(body));
         }},
        {"BoundedEntity::removeElement: the element is not one of this entity's",
         [](World& world) { world.addBody()->removeElement(getElement(bodyWithSphere(world))); }},
        {"BoundedEntity::removeElement: the element is not one of this entity's",
         [](World& world) { world.addBody()->removeElement(nullptr); }},
        {"RBBoxElement::setGeometry: the geometry is an RBSphereGeometry, a shape of another kind",
         [](World& world) { RBBoxElement().setGeometry(world.make<RBSphereGeometry>(1.0f)); }},
        {"RBSphereElement::setGeometry: the geometry is an RBBoxGeometry",
         [](World& world) { getElement(bodyWithSphere(world))->setGeometry(world.make<RBBoxGeometry>(1, 1, 1)); }},
        {"RBTriangleMeshElement::setGeometry: the geometry is an RBHeightFieldGeometry",
         [](World& world) { RBTriangleMeshElement().setGeometry(world.make<RBHeightFieldGeometry>()); }},
        {"an RBElement enters an entity that is not a RigidBody",
         [](World& world) {
             // Stays outside the engine until it has its element, so the mismatch is complete
             // before the cast enters. The row therefore holds whether the refusal comes with the
             // element or with the cast.
             auto* const cast = new ShapeCast(Frame(), Direction(1, 0, 0), 10, ShapeCast::NEAREST_CONTACT);
             cast->insertElement(new RBSphereElement(world.make<RBSphereGeometry>(0.5f), world.material));
             world.engine.insert(cast);
         }},
        {"a ShapeCastElement enters an entity that is not a ShapeCast",
         [](World& world) { world.addBody()->insertElement(new SphereShapeCastElement(0.5f)); }},
        {"a BoxSensorElement enters an entity that is not a BoxSensor",
         [](World& world) { world.addBody()->insertElement(new BoxSensorElement); }},
        {"a CharacterElement enters an entity that is not a Character",
         [](World& world) { world.addBody()->insertElement(new CharacterElement(world.material)); }},

        // Insertion into an engine
        {"Engine::insert: the item is null", [](World& world) { world.engine.insert(nullptr); }},
        {"Engine::insert: an element's getElementId",
         [](World& world) { world.addBody()->insertElement(new OffTableElement); }},
        {"Engine::registerVolatileInteraction: typeA and typeB must lie below ELEMENT_TYPE_COUNT",
         [](World& world) {
             // The bad id is the first argument here and the second in the unregister row below,
             // so between them both positions are tried, one at the exact limit and one far beyond
             // it.
             world.engine.registerVolatileInteraction(ELEMENT_TYPE_COUNT, BOX_ELEMENT, new RBBoxDetector);
         }},
        {"Engine::registerVolatileInteraction: the prototype is null",
         [](World& world) { world.engine.registerVolatileInteraction(BOX_ELEMENT, BOX_ELEMENT, nullptr); }},
        {"Engine::unregisterVolatileInteraction: typeA and typeB must lie below ELEMENT_TYPE_COUNT",
         [](World& world) { world.engine.unregisterVolatileInteraction(BOX_ELEMENT, 1000); }},
        {"Engine::setBoundsEnlargementFactor: the factor",
         [](World& world) { world.engine.setBoundsEnlargementFactor(notANumber); }},
        {"Engine::setBoundsEnlargementFactor: the factor",
         [](World& world) { world.engine.setBoundsEnlargementFactor(-1); }},
        {"Engine::insert: the entity is in another engine",
         [](World& world) {
             // This engine never steps and has only to refuse the body, so it is given null where
             // the second test passes a proximity detector.
             Engine other(nullptr);
             // The body entered world.engine inside addBody, so this is its second engine. Taking
             // it out of the first one beforehand would make the call legal, as the second test
             // shows.
             other.insert(world.addBody());
         }},
        {"Engine::insert: the module is in another engine",
         [](World& world) {
             Engine other(nullptr);
             // The World's module is in its own engine from the start, so it needs no preparation
             // to count as taken.
             other.insert(world.module);
         }},
        {"Engine::insert: the persistent interaction lacks an entity",
         [](World& world) { world.engine.insert(world.make<RBBallJoint>()); }},
        {"Engine::insert: the action has no entity",
         [](World& world) { world.engine.insert(world.make<IdleAction>()); }},
        {"Action::Action: the entity is null", [](World&) { IdleAction{nullptr}; }},
        {"InteractionBlock::InteractionBlock: an element or entity is null",
         [](World& world) { InteractionBlock(static_cast<BoundedEntity*>(nullptr), world.addBody()); }},
        {"InteractionBlock::InteractionBlock: an element or entity is null",
         [](World&) { InteractionBlock(static_cast<Element*>(nullptr), 7u); }},

        // Mass
        {"RigidBody::RigidBody: the mass of a dynamic body", [](World&) { RigidBody(Frame(), 0); }},
        {"RigidBody::RigidBody: the mass of a dynamic body", [](World&) { RigidBody(Frame(), -1); }},
        {"RigidBody::RigidBody: the mass of a dynamic body", [](World&) { RigidBody(Frame(), notANumber); }},
        {"RigidBody::RigidBody: the mass of a dynamic body",
         [](World&) { RigidBody(Frame(), infinity, InertiaTensor(1)); }},
        {"RigidBody::setMass: the mass of a dynamic body", [](World& world) { world.addBody()->setMass(0); }},
        {"RigidBody::setMass: the mass of a dynamic body", [](World& world) { world.addBody()->setMass(notANumber); }},
        {"RigidBody::setDynamic: a dynamic body needs a finite mass of at least the smallest normal float",
         [](World& world) { world.addStaticBody()->setDynamic(true); }},
        // The step flushes a mass below the smallest normal float to zero.
        {"RigidBody::setMass: the mass of a dynamic body", [](World& world) { world.addBody()->setMass(1e-40f); }},
        {"RigidBody::RigidBody: the mass of a dynamic body", [](World&) { RigidBody(Frame(), 1e-40f); }},
        {"RigidBody::setInertiaTensor: the inertia tensor is not finite",
         [](World& world) { world.addBody()->setInertiaTensor(InertiaTensor(1, notANumber, 1)); }},
        {"RigidBody::RigidBody: the inertia tensor is not finite",
         [](World&) { RigidBody(Frame(), 1, InertiaTensor(infinity)); }},
        {"RBUtil::computeInertiaTensor: the body is null", [](World&) { RBUtil::computeInertiaTensor(nullptr); }},
        {"RBUtil::scale: the body is null",
         [](World&) { RBUtil::scale(static_cast<RigidBody*>(nullptr), 2, nullptr); }},
        {"RBUtil::scale: the factor is not finite",
         [](World& world) { RBUtil::scale(bodyWithSphere(world), notANumber, nullptr); }},

        // Surfaces, the solver and the module
        {"RBMaterial::setNominalRestitution: the restitution must be zero or positive, and finite",
         [](World& world) { world.material->setNominalRestitution(notANumber); }},
        {"RBMaterial::setNominalStaticFriction: the friction",
         [](World& world) { world.material->setNominalStaticFriction(-1); }},
        {"RBMaterial::setNominalDynamicFriction: the friction",
         [](World& world) { world.material->setNominalDynamicFriction(infinity); }},
        {"RBMaterial::RBMaterial: the restitution", [](World&) { RBMaterial(0.5f, 0.5f, notANumber); }},
        {"SorvanicSolver::setTolerance: the tolerance is NaN",
         [](World& world) { world.solver->setTolerance(notANumber); }},
        {"SorvanicSolver::setTolerance: the tolerance is NaN",
         [](World&) { SorvanicSolver(SorvanicSolver::PRESTEP_FRICTION, 20, notANumber); }},
        {"SorvanicSolver::setErrorReduction: the rate",
         [](World& world) { world.solver->setErrorReduction(notANumber); }},
        {"SorvanicSolver::setErrorReduction: the rate", [](World& world) { world.solver->setErrorReduction(-20); }},
        {"SorvanicSolver::setRotationEpsilon: the angle",
         [](World& world) { world.solver->setRotationEpsilon(notANumber); }},
        {"SorvanicSolver::setMaximumIterations: the solver needs at least 1 iteration",
         [](World& world) { world.solver->setMaximumIterations(0); }},
        {"SorvanicSolver::setMaximumIterations: the solver needs at least 1 iteration",
         [](World&) { SorvanicSolver(SorvanicSolver::PRESTEP_FRICTION, 0, 0.01f); }},
        {"RBSolver::setLinearDamping: the share must lie between 0 and 1",
         [](World& world) { world.solver->setLinearDamping(notANumber); }},
        {"RBSolver::setAngularDamping: the share must lie between 0 and 1",
         [](World& world) { world.solver->setAngularDamping(1.5f); }},
        {"RigidBodyModule::setCollisionEpsilon: the distance",
         [](World& world) { world.module->setCollisionEpsilon(notANumber); }},
        {"RigidBodyModule::setCollisionEpsilon: the distance",
         [](World& world) { world.module->setCollisionEpsilon(-0.02f); }},

        // Joints
        {"RBBallJoint::RBBallJoint: body1 is null",
         [](World& world) { RBBallJoint(nullptr, world.addBody(), Point(), false); }},
        {"RBBallJoint::RBBallJoint: body2 is null",
         [](World& world) { RBBallJoint(world.addBody(), nullptr, Point(), Point(), false); }},
        {"RBFixedJoint::RBFixedJoint: body2 is null",
         [](World& world) { RBFixedJoint(world.addBody(), nullptr, Point(), false); }},
        {"RBFixedOrientationJoint::RBFixedOrientationJoint: body1 is null",
         [](World& world) { RBFixedOrientationJoint(nullptr, world.addBody(), false); }},
        {"RBHingeJoint::RBHingeJoint: body1 is null",
         [](World& world) { RBHingeJoint(nullptr, world.addBody(), Point(), Direction(0, 0, 1), false); }},
        {"RBSlidingJoint::RBSlidingJoint: body2 is null",
         [](World& world) { RBSlidingJoint(world.addBody(), nullptr, Point(), Direction(0, 0, 1), false); }},
        {"RBPrismaticJoint::RBPrismaticJoint: body1 is null",
         [](World& world) { RBPrismaticJoint(nullptr, world.addBody(), Point(), Direction(0, 0, 1), false); }},
        {"RBSpringDamper::RBSpringDamper: body1 is null",
         [](World& world) { RBSpringDamper(nullptr, Point(), world.addBody(), Point(), 10, 1, 1); }},
        {"RBAngularSpringDamper::RBAngularSpringDamper: body2 is null",
         [](World& world) {
             // The springs and joint limits take each body followed by its own point or axis, so
             // body2 is the third argument here. The motors and the other joints take both bodies
             // first.
             RBAngularSpringDamper(world.addBody(), Vector(1, 0, 0), nullptr, Vector(1, 0, 0), 10, 1);
         }},
        {"RBAngularMotor::RBAngularMotor: body2 is null",
         [](World& world) { RBAngularMotor(world.addBody(), nullptr, Direction(0, 0, 1), 1); }},
        {"RBLinearMotor::RBLinearMotor: body1 is null",
         [](World& world) { RBLinearMotor(nullptr, world.addBody(), Direction(0, 0, 1), 1); }},
        {"RBAngularJointLimit::RBAngularJointLimit: body1 is null",
         [](World& world) {
             RBAngularJointLimit(nullptr, Direction(0, 0, 1), world.addBody(), Direction(0, 0, 1), 1);
         }},
        {"RBLinearJointLimit::RBLinearJointLimit: body2 is null",
         [](World& world) { RBLinearJointLimit(world.addBody(), Point(), nullptr, Point(), 1); }},
        // An axis of length zero reads as the x axis and turns with nothing.
        {"RBHingeJoint::RBHingeJoint: axis is zero or not finite",
         [](World& world) { RBHingeJoint(world.addBody(), world.addBody(), Point(), zeroAxis, false); }},
        {"RBHingeJoint::RBHingeJoint: localAxis2 is zero or not finite",
         [](World& world) {
             // This overload takes a point and an axis for each body. The first axis is good, so
             // the message has to name the second one and not just any axis.
             RBHingeJoint(world.addBody(), world.addBody(), Point(), Point(), Direction(1, 0, 0), zeroAxis, false);
         }},
        {"RBSlidingJoint::setLocalAxis1: the axis is zero or not finite",
         [](World& world) {
             // The joint is built with a good axis, so the constructor passes and the stop must
             // come from the setter. The temporary joint lives to the end of the whole statement,
             // which covers the chained call.
             RBSlidingJoint(world.addBody(), world.addBody(), Point(), Direction(1, 0, 0), false)
                 .setLocalAxis1(zeroAxis);
         }},
        {"RBPrismaticJoint::RBPrismaticJoint: axis is zero or not finite",
         [](World& world) {
             // The axis is not zero but NaN, the other half of the message. A test for length zero
             // alone would miss it, as NaN equals nothing.
             RBPrismaticJoint(world.addBody(), world.addBody(), Point(), Direction(notANumber, 0, 0), false);
         }},
        {"RBAngularMotor::RBAngularMotor: axis is zero or not finite",
         [](World& world) { RBAngularMotor(world.addBody(), world.addBody(), zeroAxis, 1); }},
        {"RBLinearMotor::setLocalAxis1: the axis is zero or not finite",
         [](World& world) {
             RBLinearMotor(world.addBody(), world.addBody(), Direction(1, 0, 0), 1).setLocalAxis1(zeroAxis);
         }},
        {"RBAngularJointLimit::RBAngularJointLimit: axis2 is zero or not finite",
         [](World& world) { RBAngularJointLimit(world.addBody(), Direction(0, 0, 1), world.addBody(), zeroAxis, 1); }},

        // Numbers that turn a joint's rows NaN; a NaN bound holds nothing.
        {"RBAngularMotor::setAngularVelocity: the number is NaN",
         [](World& world) {
             // Starts from a valid speed of 1 so that only the setter can fail.
             RBAngularMotor(world.addBody(), world.addBody(), Direction(1, 0, 0), 1).setAngularVelocity(notANumber);
         }},
        {"RBLinearMotor::RBLinearMotor: linearVelocity is not finite",
         [](World& world) { RBLinearMotor(world.addBody(), world.addBody(), Direction(1, 0, 0), infinity); }},
        {"RBSpringDamper::setK: the number is infinite",
         [](World& world) {
             // Infinity is refused, but a stiffness below zero is not: the last test sets -1 and
             // reads it back.
             RBSpringDamper(world.addBody(), Point(), world.addBody(), Point(), 10, 1, 1).setK(infinity);
         }},
        {"RBSpringDamper::RBSpringDamper: length is not finite",
         [](World& world) { RBSpringDamper(world.addBody(), Point(), world.addBody(), Point(), 10, 1, notANumber); }},
        {"RBAngularSpringDamper::RBAngularSpringDamper: d is not finite",
         [](World& world) {
             // The bad value is the last argument, d; the stiffness of 10 before it is fine, so
             // the message must tell the two apart.
             RBAngularSpringDamper(world.addBody(), Vector(1, 0, 0), world.addBody(), Vector(0, 1, 0), 10, notANumber);
         }},
        {"RBBallJoint::setBreakThreshold: the number is NaN",
         [](World& world) {
             // NaN is refused though infinity is accepted: an infinite threshold has a meaning,
             // that the joint never breaks.
             RBBallJoint(world.addBody(), world.addBody(), Point(), false).setBreakThreshold(notANumber);
         }},
        {"RBHingeJoint::setAngularBreakThreshold: the number is NaN",
         [](World& world) {
             RBHingeJoint(world.addBody(), world.addBody(), Point(), Direction(0, 0, 1), false)
                 .setAngularBreakThreshold(notANumber);
         }},

        // Vehicles
        {"Vehicle::insertComponent: the part is null", [](World&) { Car().vehicle.insertComponent(nullptr); }},
        {"Vehicle::removeComponent: the part is null", [](World&) { Car().vehicle.removeComponent(nullptr); }},
        {"Vehicle::insertComponent: the part belongs to another vehicle",
         [](World&) {
             Car first;
             Car second;
             // The wheel joined first.vehicle in the constructor of Car. Both cars are alive at
             // this point, so the wheel still has an owner when the second vehicle is offered it.
             second.vehicle.insertComponent(first.wheel);
         }},
        {"VWheelMaterial::setRollingFriction: the friction is not finite",
         [](World&) { VWheelMaterial().setRollingFriction(notANumber); }},
        {"VWheel::setSteeringAngle: the angle is not finite",
         [](World&) { Car().wheel->setSteeringAngle(notANumber); }},
        {"VWheel::setRadius: the radius must be positive and finite", [](World&) { Car().wheel->setRadius(0); }},
        {"VWheel::setMass: the mass must be positive and finite", [](World&) { Car().wheel->setMass(-10); }},
        {"VWheel::setLocalAttachmentFrame: the frame is not finite",
         [=](World&) { Car().wheel->setLocalAttachmentFrame(offFrame); }},
        {"VWheel::setNominalSpringLength: the length is not finite",
         [](World&) { Car().wheel->setNominalSpringLength(infinity); }},

        // The time step
        {"Engine::simulate: the time step dt", [](World& world) { world.engine.simulate(-0.01f); }},
        {"Engine::simulate: the time step dt", [](World& world) { world.engine.simulate(notANumber); }},
        {"Engine::simulate: the time step dt", [](World& world) { world.engine.simulate(infinity); }},

        // Placement and motion
        {"RigidBody::RigidBody: the frame is not finite", [=](World&) { RigidBody{offFrame}; }},
        {"RigidBody::RigidBody: the frame is not finite", [=](World&) { RigidBody(infiniteBase, 1); }},
        {"RigidBody::setFrame: the frame is not finite", [=](World& world) { world.addBody()->setFrame(offFrame); }},
        {"RigidBody::setOrigin: the origin is not finite",
         [](World& world) { world.addBody()->setOrigin(0, notANumber, 0); }},
        {"RigidBody::setBase: the base is not finite",
         [=](World& world) { world.addBody()->setBase(infiniteBase.getBase()); }},
        {"RigidBody::translate: the offset is not finite",
         [](World& world) { world.addBody()->translate(0, 0, infinity); }},
        {"RigidBody::rotate: the rotation is not finite",
         [](World& world) { world.addBody()->rotate(notANumber, 0, 0); }},
        {"RigidBody::rotate: the pivot is not finite",
         [](World& world) { world.addBody()->rotate(Vector(0, 1, 0), Point(infinity, 0, 0)); }},
        {"RigidBody::setTargetFrame: the target is not finite",
         [=](World& world) { world.addBody()->setTargetFrame(offFrame, 0.01f, true); }},
        {"RigidBody::setFrameWithDynamics: the target is not finite",
         [=](World& world) { world.addBody()->setFrameWithDynamics(offFrame, 0.01f, true); }},
        {"RigidBody::setVelocity: the velocity is not finite",
         [](World& world) { world.addBody()->setVelocity(notANumber, 0, 0, true); }},
        {"RigidBody::setAngularVelocity: the angular velocity is not finite",
         [](World& world) { world.addBody()->setAngularVelocity(Vector(0, infinity, 0), true); }},

        // Sizes of shapes
        {"RBSphereGeometry::RBSphereGeometry: the radius", [](World&) { RBSphereGeometry(-1); }},
        {"RBSphereGeometry::setRadius: the radius", [](World&) { RBSphereGeometry(1).setRadius(notANumber); }},
        {"RBCapsuleGeometry::RBCapsuleGeometry: the radius", [](World&) { RBCapsuleGeometry(Vector(1, 0, 0), -0.5f); }},
        {"RBCapsuleGeometry::RBCapsuleGeometry: the extent",
         [](World&) { RBCapsuleGeometry(Vector(notANumber, 0, 0), 0.5f); }},
        {"RBCapsuleGeometry::setRadius: the radius",
         [](World&) { RBCapsuleGeometry(Vector(1, 0, 0), 0.5f).setRadius(-1); }},
        {"RBCapsuleGeometry::setExtent: the extent",
         [](World&) { RBCapsuleGeometry(Vector(1, 0, 0), 0.5f).setExtent(Vector(0, infinity, 0)); }},
        {"RBBoxGeometry::RBBoxGeometry: the sizes x, y and z", [](World&) { RBBoxGeometry(1, -2, 1); }},
        {"RBBoxGeometry::RBBoxGeometry: the sizes x, y and z", [](World&) { RBBoxGeometry(1, 1, notANumber); }},
        {"RBBoxGeometry::RBBoxGeometry: the half extents", [](World&) { RBBoxGeometry(Point(-1, 1, 1)); }},
        {"RBBoxGeometry::setYSize: the size", [](World&) { RBBoxGeometry(1, 1, 1).setYSize(-2); }},
        {"RBBoxGeometry::setCorner: the half extents",
         [](World&) { RBBoxGeometry(1, 1, 1).setCorner(Point(1, infinity, 1)); }},

        // Sensors
        {"SphereSensor::SphereSensor: the frame is not finite", [=](World&) { SphereSensor(1, offFrame); }},
        {"BoxSensor::BoxSensor: the frame is not finite", [=](World&) { BoxSensor(Point(1, 1, 1), infiniteBase); }},
        {"Sensor::setFrame: the frame is not finite", [=](World&) { LineSensor(1).setFrame(offFrame); }},
        {"SphereSensor::SphereSensor: the radius", [](World&) { SphereSensor{-1}; }},
        {"SphereSensor::setRadius: the radius", [](World&) { SphereSensor(1).setRadius(notANumber); }},
        {"LineSensor::LineSensor: the length is not finite", [](World&) { LineSensor{notANumber}; }},
        {"LineSensor::setLength: the length is not finite", [](World&) { LineSensor(1).setLength(infinity); }},
        {"BoxSensor::BoxSensor: the half sizes", [](World&) { BoxSensor{Point(1, -1, 1)}; }},
        {"BoxSensor::setCorner: the half sizes",
         [](World&) { BoxSensor(Point(1, 1, 1)).setCorner(Point(notANumber, 1, 1)); }},

        // Shape casts
        {"SphereShapeCastElement::SphereShapeCastElement: the radius", [](World&) { SphereShapeCastElement{-1}; }},
        {"CapsuleShapeCastElement::CapsuleShapeCastElement: the length",
         [](World&) { CapsuleShapeCastElement(0.5f, notANumber); }},
        {"BoxShapeCastElement::BoxShapeCastElement: the half sizes", [](World&) { BoxShapeCastElement(1, -1, 1); }},
        {"BoxShapeCastElement::BoxShapeCastElement: the frame is not finite",
         [=](World&) { BoxShapeCastElement(offFrame, Point(1, 1, 1)); }},
        {"ShapeCastElement::setLocalFrame: the frame is not finite",
         [=](World&) { PointShapeCastElement().setLocalFrame(infiniteBase); }},
        {"ShapeCast::ShapeCast: the maximum length",
         [](World&) { ShapeCast(Frame(), Direction(1, 0, 0), notANumber, ShapeCast::NEAREST_CONTACT); }},
        {"ShapeCast::ShapeCast: the maximum length",
         [](World&) { ShapeCast(Frame(), Direction(1, 0, 0), -1, ShapeCast::ALL_CONTACTS); }},
        {"ShapeCast::ShapeCast: the frame is not finite",
         [=](World&) { ShapeCast(offFrame, Direction(1, 0, 0), 1, ShapeCast::NEAREST_CONTACT); }},
        {"ShapeCast::setMaximumLength: the length", [](World&) { ShapeCast().setMaximumLength(-1); }},
        {"ShapeCast::setMaximumLength: the length", [](World&) { ShapeCast().setMaximumLength(notANumber); }},
        {"ShapeCast::setFrame: the frame is not finite", [=](World&) { ShapeCast().setFrame(infiniteBase); }},
        {"ShapeCast::setDirection: the direction is not finite",
         [](World&) { ShapeCast().setDirection(Direction(notANumber, 0, 0)); }},
        {"ShapeCast::forceUpdate: the cast is in no engine",
         [](World&) { ShapeCast().forceUpdate(ShapeCast::SYNCHRONIZE_AND_CAST); }},
        {"ShapeCast::forceUpdate: the engine is null", [](World&) { ShapeCast().forceUpdate(nullptr); }},
        {"ShapeCast::forceUpdate: the cast is in an engine already",
         [](World& world) { world.add<ShapeCast>()->forceUpdate(&world.engine); }},
    };

    // The table is checked to its end even when a row fails, because the check below is an EXPECT
    // and not an ASSERT.
    for (BadInput const& row : rows) {
        // All rows share one source line for their failures, so without this trace a report would
        // not lead to the row at fault.
        SCOPED_TRACE(row.message);
        // The block runs in a child process and passes if that process dies with the row's
        // message; a call that returns fails the row. Where death tests are not supported the
        // block is compiled but not run. The block is a macro argument, and braces do not shield
        // commas as round brackets do, so a bare comma between its names would split it in two.
        EXPECT_DEATH_IF_SUPPORTED(
            {
                World world;
                row.call(world);
            },
            row.message);
    }
}

// The counterpart of the table above: each value here lies next to a refused one. Many lines have
// no check of their own, as they pass by returning. A stop would end the test program itself,
// since nothing here runs in a child process.
TEST(BadInput, ValuesWithAMeaningAreKept)
{
    World world;
    // A body made without a mass is static, whatever mass it is given; it moves once it has one and is made dynamic.
    RigidBody* const body = world.addStaticBody();
    // Zero is refused for a dynamic body and accepted here because this one is static.
    body->setMass(0);
    body->setMass(2);
    // Legal only because the mass is now 2. With the mass still 0 this call would stop the
    // program, as setDynamic needs a finite mass of at least the smallest normal float.
    body->setDynamic(true);
    // Must come before the next line: on a body that is still dynamic, a mass of -1 is refused.
    body->setDynamic(false);
    body->setMass(-1);
    EXPECT_FALSE(body->isDynamic());

    // A step of no time moves nothing.
    RigidBody* const ball = world.addSphere(Frame(Point(0, 5, 0)));
    // Gives the ball a speed of 1 along x, so a step of any length would show. After 0.01 s it
    // would be near x = 0.01, while after no time it must be exactly where it was.
    ball->setVelocity(1, 0, 0, true);
    // Zero is the lower end of what simulate takes; -0.01, NaN and infinity each have a row in the
    // table.
    world.engine.simulate(0);
    EXPECT_EQ(ball->getOrigin(), Point(0, 5, 0));

    // Shapes of no size: a point, and a flat or empty box.
    EXPECT_EQ(RBSphereGeometry(0).getRadius(), 0.0f);
    // The default Vector is an extent of zero, so both ends of the capsule fall together, and with
    // radius 0 it is a single point.
    EXPECT_EQ(RBCapsuleGeometry(Vector(), 0).getLength(), 0.0f);
    // Two sizes are 0 and one is 1. Reading back the 1 shows that the zeros beside it are accepted
    // and leave it alone.
    EXPECT_EQ(RBBoxGeometry(0, 1, 0).getYSize(), 1.0f);

    // An element may be made without a material, to measure its shape, so long as it stays out of the engine.
    RBSphereGeometry sphere(1);
    // The element points to a geometry on the stack. The sphere is declared first and so destroyed
    // last, which keeps the pointer good for the element's whole life.
    RBSphereElement loose(&sphere, nullptr);
    // The setter takes null as the constructor did, because the element is in no engine.
    loose.setMaterial(nullptr);
    EXPECT_EQ(loose.getMaterial(), nullptr);

    // A custom mesh element holds any custom mesh, the meshes and height fields included.
    RBHeightFieldGeometry field;
    RBCustomTriangleMeshElement customMesh;
    // The same kind of geometry is refused by RBTriangleMeshElement in the table, so the two
    // element classes must not share one check.
    customMesh.setGeometry(&field);
    EXPECT_EQ(customMesh.getGeometry(), &field);

    // An element that leaves one body may join another, and a body that leaves one engine may join another.
    RigidBody* const giver = bodyWithSphere(world);
    // Fetched before the removal, as the body's list is empty afterwards.
    RBElement* const element = getElement(giver);
    // Ends the ownership by giver. Without it the next insertion would stop with "the element
    // belongs to an entity already".
    giver->removeElement(element);
    world.addBody()->insertElement(element);
    EXPECT_EQ(giver->getElements()->getCardinality(), 0u);
    Engine other(new DefaultProximityDetector);
    // The second engine gets a module and solver of its own, since the World's module may not be
    // in two engines.
    other.insert(new RigidBodyModule(new SorvanicSolver));
    // Has to come before the insertion into the other engine, which refuses an entity that is
    // still in this one.
    world.engine.remove(giver);
    other.insert(giver);
    EXPECT_EQ(giver->getEngine(), &other);
    // The body goes back to the engine it came from before destroyAll, so that call finds only
    // what was made for the second engine.
    other.remove(giver);
    world.engine.insert(giver);
    other.destroyAll();
}

// Does for settings and sizes what the test above does for bodies and elements: it takes the end
// values of each range, which the table's rows lie just beyond.
TEST(BadInput, SettingsWithAMeaningAreKept)
{
    World world;
    // The largest float means no limit, as infinity does for the length of a cast and the solver's spin bound.
    ShapeCast cast(Frame(), Direction(0, -1, 0), FLT_MAX, ShapeCast::NEAREST_CONTACT);
    // Both FLT_MAX and infinity must pass, so the length cannot be held to a plain finiteness
    // check. NaN and -1 are still refused in the table.
    cast.setMaximumLength(std::numeric_limits<float>::infinity());
    // A cast of no length is the lower end of the range.
    cast.setMaximumLength(0);
    world.solver->setRotationEpsilon(infinity);
    // A tolerance below zero leaves no row alone; no damping, or all of it; no margin; a surface that gains energy.
    world.solver->setTolerance(-1);
    // The two dampings try the two ends of the range from 0 to 1, both of which belong to it; 1.5
    // and NaN are refused above.
    world.solver->setLinearDamping(0);
    world.solver->setAngularDamping(1);
    world.module->setCollisionEpsilon(0);
    // Zero is accepted and -1 is not, so the check must be "below zero" and not "zero or below".
    world.engine.setBoundsEnlargementFactor(0);
    // A restitution has no upper end at 1. By its definition, 1.5 turns an approach at speed 2
    // into a parting at speed 3.
    world.material->setNominalRestitution(1.5f);
    // An infinite threshold never breaks, as the largest float does not; a spring of no stiffness and no damping rests.
    RBBallJoint ball(world.addBody(), world.addBody(), Point(), false);
    // The joint is on the stack and enters no engine; the test asks whether the setter takes the
    // value, not how a joint under load behaves.
    ball.setBreakThreshold(infinity);
    RBSpringDamper spring(world.addBody(), Point(), world.addBody(), Point(), 0, 0, 1);
    // The value read back on the next line is -1, so a negative stiffness is stored as given and
    // not raised to zero.
    spring.setK(-1);
    EXPECT_EQ(spring.getK(), -1.0f);
    // The smallest normal float is a mass that the step keeps.
    world.addBody()->setMass(FLT_MIN);

    // A sphere or capsule cast of radius 0 sweeps a point or a segment.
    EXPECT_EQ(SphereShapeCastElement(0).getRadius(), 0.0f);
    // The radius comes first and the length second, so this is a segment of length 1. Swapped
    // arguments would read back 0.
    EXPECT_EQ(CapsuleShapeCastElement(0, 1).getLength(), 1.0f);

    // A sensor of size 0 tests one point.
    EXPECT_EQ(SphereSensor(0).getRadius(), 0.0f);
    EXPECT_EQ(LineSensor(0).getLength(), 0.0f);
    // The box takes half sizes, each allowed to be 0. One negative or NaN among them is refused in
    // the table.
    EXPECT_EQ(BoxSensor(Point(0, 0, 0)).getCorner(), Point(0, 0, 0));

    // A part inserted twice into one car is listed twice.
    Car car;
    // The constructor of Car made the first insertion and this is the second. It is accepted
    // because the wheel's owner is this same vehicle.
    car.vehicle.insertComponent(car.wheel);
    // The list does not drop duplicates: one entry from the constructor and one from the line
    // above make 2.
    EXPECT_EQ(car.vehicle.getComponents()->getCardinality(), 2u);
}
