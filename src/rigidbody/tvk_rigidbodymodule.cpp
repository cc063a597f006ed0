#include "rigidbody/tvk_rigidbodymodule.h"

#include "core/tvk_engine.h"
#include "foundation/tvk_assert.h"
#include "foundation/tvk_scratch.h"
#include "rigidbody/joints/tvk_rbjoint.h"
#include "rigidbody/tvk_rbcontactevent.h"
#include "rigidbody/tvk_rbelement.h"
#include "rigidbody/tvk_rbmaterial.h"
#include "rigidbody/tvk_rbsolveconstraintsevent.h"
#include "rigidbody/tvk_rbsolver.h"
#include "rigidbody/tvk_rbworldanchor.h"
#include "rigidbody/tvk_rigidbody.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tvk {
namespace {

// The pool of contact rows shrinks slowly, so that a steady scene neither allocates nor frees.
constexpr unsigned int spareRowsKept = 4;
constexpr unsigned int spareRowsDeletedPerStep = 2;

RigidBody* asRigidBody(Item* item)
{
    return item->hasCapability(RigidBody::classID()) ? static_cast<RigidBody*>(item) : nullptr;
}

RBJoint* asJoint(Item* item)
{
    return item->hasCapability(RBJoint::classID()) ? static_cast<RBJoint*>(item) : nullptr;
}

bool actsOn(RBConstraint const* row, RigidBody const* body)
{
    return row->getBody1() == body || row->getBody2() == body;
}

template <class Predicate>
void dropRows(Array<RBConstraint*>& rows, Predicate shouldDrop)
{
    for (unsigned int index = 0; index < rows.getCardinality();) {
        if (shouldDrop(rows[index]))
            rows.removeElement(index);
        else
            ++index;
    }
}

/// A joint outlives the removal of its body, and must not go on moving it. A static body is a partner wherever it is.
/// The engine link comes first: it lies beside the activity that the walk reads next, and it settles most rows alone.
bool isOutOfPlay(RigidBody const* body)
{
    return !body->isInsertedIntoEngine() && body->isDynamic();
}

} // namespace

RigidBodyModule::RigidBodyModule(RBSolver* solver) : solver(solver)
{
    if (solver)
        solver->setRigidBodyModule(this);
}

void RigidBodyModule::setCollisionEpsilon(float distance)
{
    if (!(distance >= 0.0f && std::isfinite(distance)))
        fatalError("RigidBodyModule::setCollisionEpsilon: the distance must be zero or positive, and finite");
    collisionEpsilon = distance;
}

RigidBodyModule::~RigidBodyModule()
{
    delete solver;
    // A module that was removed let go of an anchor that joints held; one that no joint holds is out of the engine.
    // The engine may be gone, so nothing here reaches it.
    if (RBWorldAnchor* const anchor = std::exchange(worldAnchor, nullptr))
        anchor->orphan();
}

/// The module's last word to the engine about its anchor. One that joints hold goes to them.
void RigidBodyModule::releaseWorldAnchor()
{
    if (!worldAnchor)
        return;
    getEngine()->remove(worldAnchor);
    if (!worldAnchor->isHeld())
        return;
    RBWorldAnchor* const anchor = std::exchange(worldAnchor, nullptr);
    anchor->rigidBodyModule = nullptr;
    anchor->orphan();
}

RigidBody* RigidBodyModule::getWorldAnchor()
{
    TVK_ASSERT(getEngine());
    if (!worldAnchor)
        worldAnchor = new RBWorldAnchor;
    if (!worldAnchor->isInsertedIntoEngine())
        getEngine()->insert(worldAnchor);
    return worldAnchor;
}

/// Every step fills the list anew, so its capacity follows the most rows that a step has had, rather than doubling.
void RigidBodyModule::reserveRows(unsigned int count)
{
    constraints.reserve(getCapacityFollowing(constraints.getCapacity(), count));
}

void RigidBodyModule::removeConstraint(RBConstraint* row)
{
    constraints.remove(row);
    solvedConstraints.forget(row);
    if (row == reportedRow)
        reportedRow = nullptr;
}

RBContactConstraint* RigidBodyModule::createContactConstraint(RBElement* element1, RBElement* element2)
{
    RBContactConstraint* const row = createContactConstraint();
    prepareContactConstraint(row, element1, element2);
    return row;
}

void RigidBodyModule::prepareContactConstraint(RBContactConstraint* row, RBElement* element1, RBElement* element2) const
{
    row->setBody1(element1->getRigidBody());
    row->setBody2(element2->getRigidBody());
    row->setElement1(element1);
    row->setElement2(element2);
    applyMaterials(row, element1->getMaterial(), element2->getMaterial());
    row->reset();
}

void RigidBodyModule::destroyContactConstraint(RBContactConstraint* row)
{
    // A handler has ended a pair whose rows are already in the list. Otherwise the row may still stand among those of
    // the last solve, which must not name it once it serves another pair.
    if (solving)
        removeConstraint(row);
    else
        solvedConstraints.forget(row);
    contactConstraintPool.release(row);
}

void RigidBodyModule::getMaterialProperties(RBMaterial* material1, RBMaterial* material2, float* dynamicFriction,
                                            float* staticFriction, float* restitution)
{
    *dynamicFriction = material1->getNominalDynamicFriction() * material2->getNominalDynamicFriction();
    *staticFriction = material1->getNominalStaticFriction() * material2->getNominalStaticFriction();
    *restitution = material1->getNominalRestitution() * material2->getNominalRestitution();
}

void RigidBodyModule::applyMaterials(RBContactConstraint* row, RBMaterial* material1, RBMaterial* material2) const
{
    float dynamicFriction, staticFriction, restitution;
    getMaterialProperties(material1, material2, &dynamicFriction, &staticFriction, &restitution);
    row->setStaticFriction(staticFriction);
    row->setDynamicFriction(dynamicFriction);
    row->setRestitution(restitution);
}

RBMotionEvent* RigidBodyModule::getMotionEvent(RigidBody* body)
{
    RBMotionEvent* const event = motionEventPool.acquire();
    event->setSource(body);
    usedMotionEvents.insert(event);
    return event;
}

void RigidBodyModule::onInsert()
{
    registerDetectors();
    rayTargets.forget();

    // Bodies and joints that are here already have outlived another module.
    for (Item* item : *getEngine()->getItems()) {
        if (RigidBody* body = asRigidBody(item)) {
            body->findModule();
            body->isKnownToModule = true;
        } else if (RBJoint* joint = asJoint(item); joint && !joint->links.rigidBodyModule)
            joint->links.rigidBodyModule = this;
    }
    moveJointsToWorldAnchor();
    for (Entity* entity : *getEngine()->getActiveEntities())
        onEntityActivated(entity);
}

/// Joints to the anchor of a module that has gone hold this module's anchor instead, those out of the engine too. The
/// anchor that they leave goes with the last of them. The hooks that a move reaches may delete any of these joints, or
/// the anchors, so the next joint is looked up afresh after each move.
void RigidBodyModule::moveJointsToWorldAnchor()
{
    static Scratch<Array<RBJoint*>> moved;
    ScopedClear const clearMoved(moved);

    auto const findNext = [this]() -> RBJoint* {
        for (Item* item : *getEngine()->getItems()) {
            RBJoint* const joint = asJoint(item);
            if (!joint)
                continue;
            for (RBWorldAnchor const* former : joint->links.heldWorldAnchors) {
                if (!former || !former->isOrphaned())
                    continue;
                for (RBJoint* holder : former->getHolders()) {
                    Engine* const engine = holder->getOwnEngine();
                    if ((!engine || engine == getEngine()) && moved.find(holder) == notFound)
                        return holder;
                }
            }
        }
        return nullptr;
    };
    while (RBJoint* const joint = findNext()) {
        moved.insert(joint);
        moveToWorldAnchor(joint);
    }
}

/// A joint changes bodies only while it is out of the engine; its insertion binds it to the new anchor.
void RigidBodyModule::moveToWorldAnchor(RBJoint* joint)
{
    Engine* const engine = joint->getOwnEngine();
    RigidBody* const anchor = getWorldAnchor();
    // A hook may be removing the joint already, and its bodies must then stay; or a hook of this removal deletes it.
    RemovalWatch const deletion = RemovalWatch::forDeletion(joint);
    if (engine && (!engine->remove(joint) || deletion.isRemoved()))
        return;
    // The anchor that the first side leaves may go at once, unless the second side still holds it.
    if (RBWorldAnchor const* const former = joint->getHeldWorldAnchor(RBJoint::BODY_1); former && former->isOrphaned())
        joint->setEntity1(anchor);
    if (RBWorldAnchor const* const former = joint->getHeldWorldAnchor(RBJoint::BODY_2); former && former->isOrphaned())
        joint->setEntity2(anchor);
    if (engine)
        engine->insert(joint);
}

void RigidBodyModule::onRemove()
{
    // From here on the module hears of no removal, so it must keep nothing that could be freed.
    for (Item* item : *getEngine()->getItems()) {
        if (RigidBody* body = asRigidBody(item))
            body->isKnownToModule = false;
        if (RigidBody* body = asRigidBody(item); body && solver)
            solver->bodyRemoved(body);
        else if (RBJoint* joint = asJoint(item); joint && joint->links.rigidBodyModule == this)
            joint->links.rigidBodyModule = nullptr;
    }
    constraints.clear();
    solvedConstraints.clear();
    reportedRow = nullptr;
    if (solverRigidBodies)
        solverRigidBodies->clear();
    getEngine()->withdrawEvents(this);
    recycleMotionEvents();

    releaseWorldAnchor();
    unregisterDetectors();
    for (Item* item : *getEngine()->getItems()) {
        if (RigidBody* body = asRigidBody(item))
            body->rigidBodyModule = static_cast<RigidBodyModule*>(getEngine()->findModule(classID()));
    }
    activeRigidBodies.clear();
}

void RigidBodyModule::onItemInserted(Item* item)
{
    // A joint to the anchor of a module that has gone, which no joint in this engine held when this module came.
    if (RBJoint* joint = asJoint(item); joint && joint->holdsOrphanedWorldAnchor()) {
        moveToWorldAnchor(joint);
        return;
    }
    RigidBody* const body = asRigidBody(item);
    if (!body)
        return;
    body->isKnownToModule = true;
    if (solver)
        solver->bodyInserted(body);
    if (body->isActive())
        activeRigidBodies.insert(body);
}

void RigidBodyModule::onItemRemoved(Item* item)
{
    if (RigidBody* const body = asRigidBody(item))
        forgetBody(body);
}

void RigidBodyModule::forgetBody(RigidBody* body)
{
    body->isKnownToModule = false;
    if (solverRigidBodies)
        solverRigidBodies->remove(body);
    if (solver)
        solver->bodyRemoved(body);
    activeRigidBodies.remove(body);

    dropRows(constraints, [body](RBConstraint const* row) { return actsOn(row, body); });
    solvedConstraints.forgetRowsOf(body);
    if (reportedRow && actsOn(reportedRow, body))
        reportedRow = nullptr;
}

void RigidBodyModule::onEntityActivated(Entity* entity)
{
    if (RigidBody* body = asRigidBody(entity))
        activeRigidBodies.insert(body);
}

void RigidBodyModule::onEntityDeactivated(Entity* entity)
{
    if (RigidBody* body = asRigidBody(entity))
        activeRigidBodies.remove(body);
}

void RigidBodyModule::afterInteract(float dt)
{
    solving = true;
    solve(dt);
    reportSolvedRows();
    solving = false;
    trimContactPool();
}

/// The module's steps: the bodies to solve, the constraint handlers, the solve.
void RigidBodyModule::solve(float dt)
{
    static Scratch<Set<RigidBody*>> bodies;
    ScopedClear const clearBodies(bodies);

    // The solve takes the active bodies and the partners that the rows bring to them.
    bodies.unite(&activeRigidBodies);
    bool hasOutsiders = gatherPartners(bodies, Outsiders::WAIT);
    // A handler may add rows, and may delete a partner from outside the engine unannounced. So the partners of the
    // handlers' rows, and those from outside, join after the handlers.
    bool const announced = announceSolve(bodies);
    if (announced || hasOutsiders)
        hasOutsiders = gatherPartners(bodies, Outsiders::JOIN);
    if (!solver)
        return;

    solver->solve(&bodies, &constraints, dt);
    // No engine will tell the solver when a partner from outside is deleted. Every other body of the set is in the
    // engine: the active ones are, and a handler's removal takes a body out of the set.
    if (!hasOutsiders)
        return;
    for (RigidBody* body : bodies) {
        if (!body->isInsertedIntoEngine())
            solver->bodyRemoved(body);
    }
}

/// Drops the rows that cannot be solved, and adds to `bodies` the partners of the rest: those that are not active,
/// and those from outside the engine unless they are to wait. True when a row has a body from outside the engine.
bool RigidBodyModule::gatherPartners(Set<RigidBody*>& bodies, Outsiders outsiders)
{
    static Scratch<Array<RigidBody*>> partners;
    static Scratch<Set<RigidBody*>> sortedPartners;
    ScopedClear const clearPartners(partners);
    ScopedClear const clearSortedPartners(sortedPartners);

    bool hasOutsiders = false;
    for (unsigned int index = 0; index < constraints.getCardinality();) {
        RBConstraint const* const row = constraints[index];
        if (isOutOfPlay(row->getBody1()) || isOutOfPlay(row->getBody2())) {
            constraints.removeElement(index);
            continue;
        }
        for (RigidBody* body : {row->getBody1(), row->getBody2()}) {
            bool const isOutsider = !body->isInsertedIntoEngine();
            if (isOutsider) {
                hasOutsiders = true;
                if (outsiders == Outsiders::WAIT)
                    continue;
            }
            // An active body from the engine is in the set already.
            bool const joins = !body->isActive() || isOutsider;
            // Most rows rest on the same ground as the row before them.
            if (joins && (partners.isEmpty() || partners.getLastElement() != body))
                partners.insert(body);
        }
        ++index;
    }

    // In ascending order each insertion is an append, and one merge does the rest.
    std::sort(partners.begin(), partners.end(), Set<RigidBody*>::precedes);
    for (RigidBody* body : partners)
        sortedPartners.insert(body);
    bodies.unite(&sortedPartners);
    return hasOutsiders;
}

/// Calls the constraint handlers; true when there was one.
bool RigidBodyModule::announceSolve(Set<RigidBody*>& bodies)
{
    bool announced = false;
    auto const announce = [&](EventHandler* handler, Item* source) {
        if (!handler)
            return;
        RBSolveConstraintsEvent event(&constraints, source);
        handler->handleEvent(&event);
        announced = true;
    };

    solverRigidBodies = &bodies;
    announce(constraintEventHandler, this);
    for (unsigned int index = bodies.getCardinality(); index > 0;) {
        RigidBody* const body = bodies[--index];
        announce(body->getConstraintEventHandler(), body);
        // The handler may have removed any bodies: go on with the last one that lies before this one's address.
        index = std::min(index, bodies.getCardinality());
        while (index > 0 && !Set<RigidBody*>::precedes(bodies[index - 1], body))
            --index;
    }
    solverRigidBodies = nullptr;
    return announced;
}

/// Reports the contacts, and keeps every row as solved. Each row is taken from the front, and the last fills its place,
/// so that they go in the order first, last, second to last, and so on.
void RigidBodyModule::reportSolvedRows()
{
    solvedConstraints.clear();
    solvedConstraints.reserve(constraints.getCardinality());
    while (!constraints.isEmpty()) {
        reportedRow = constraints.removeElement(0);
        EventHandler* const handler1 = reportedRow->getBody1()->getContactEventHandler();
        EventHandler* const handler2 = reportedRow->getBody2()->getContactEventHandler();
        // The kind of a row matters only when someone is to hear of it, and most rows have no handler to tell.
        bool const isHeard = handler1 || handler2 || contactEventHandler;
        if (isHeard && reportedRow->hasCapability(RBContactConstraint::classID()))
            reportContact(*static_cast<RBContactConstraint*>(reportedRow), handler1, handler2);
        if (reportedRow)
            solvedConstraints.append(reportedRow);
    }
    reportedRow = nullptr;
}

/// Hands the row's event to the handlers of its bodies, `handler1` and `handler2`, and then to the module's.
void RigidBodyModule::reportContact(RBContactConstraint const& row, EventHandler* handler1, EventHandler* handler2)
{
    RBContactEvent event(row.getBody1(), row.getBody2(), row.getPoint(), row.getAxis1(), row.getMagnitude(),
                         row.getFrictionDirection(), row.getFrictionMagnitude(), row.getElement1(), row.getElement2(),
                         row.getGeometryData1(), row.getGeometryData2(), row.getExtraGeometryData1(),
                         row.getExtraGeometryData2());
    // Once a handler has done away with the row or one of its bodies, the event may name freed objects.
    auto const deliver = [&](EventHandler* handler) {
        if (handler && reportedRow)
            handler->handleEvent(&event);
    };
    deliver(handler1);
    deliver(handler2);
    deliver(contactEventHandler);
}

void RigidBodyModule::trimContactPool()
{
    for (unsigned int deleted = 0; deleted < spareRowsDeletedPerStep; ++deleted) {
        if (contactConstraintPool.getCardinality() <= spareRowsKept)
            return;
        RBContactConstraint* const row = contactConstraintPool.acquire();
        solvedConstraints.forget(row);
        delete row;
    }
}

void RigidBodyModule::endSimulationStep(float /*dt*/)
{
    recycleMotionEvents();
}

void RigidBodyModule::recycleMotionEvents()
{
    for (RBMotionEvent* event : usedMotionEvents)
        motionEventPool.release(event);
    usedMotionEvents.clear();
}

} // namespace tvk
