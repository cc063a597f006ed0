#pragma once

#include "core/tvk_module.h"
#include "foundation/tvk_pool.h"
#include "foundation/tvk_set.h"
#include "rigidbody/tvk_rbcontactconstraint.h"
#include "rigidbody/tvk_rbmotionevent.h"
#include "rigidbody/tvk_rbraytargets.h"
#include "rigidbody/tvk_rbsolvedrows.h"

namespace tvk {

class EventHandler;
class RBElement;
class RBMaterial;
class RBSolver;
class RigidBody;
class RBJoint;
class RBWorldAnchor;

/// Makes rigid bodies collide and obey their joints. In each step it gathers the rows that detectors, joints,
/// characters and vehicles append, has its solver solve them, and reports the contacts. Insert it before the first
/// body.
class TVK_API RigidBodyModule : public Module {
    TVK_ITEM(RigidBodyModule, Module, 2019)

public:
    /// Without a solver nothing moves.
    RigidBodyModule() = default;
    /// The module owns `solver`.
    explicit RigidBodyModule(RBSolver* solver);
    RigidBodyModule(RigidBodyModule const&) = delete;
    RigidBodyModule& operator=(RigidBodyModule const&) = delete;
    ~RigidBodyModule() override;

    RBSolver* getSolver() const { return solver; }

    /// The settings of a new module, which a body also keeps to while no module serves it.
    static constexpr float defaultCollisionEpsilon = 0.02f;
    static constexpr float defaultDeactivationTimer = 0.5f;
    static constexpr float defaultDeactivationThreshold = 0.05f;

    /// The collision margin: the distance within which shapes count as touching.
    float getCollisionEpsilon() const { return collisionEpsilon; }
    void setCollisionEpsilon(float distance);
    /// The seconds that a body must rest before it may sleep.
    float getDeactivationTimer() const { return deactivationTimer; }
    void setDeactivationTimer(float seconds) { deactivationTimer = seconds; }
    /// The kinetic energy per unit mass below which a body rests, unless it has a threshold of its own.
    float getDeactivationThreshold() const { return deactivationThreshold; }
    void setDeactivationThreshold(float threshold) { deactivationThreshold = threshold; }
    /// The speed up to which a contact does not bounce and has static friction.
    float getRestVelocity() const { return restVelocity; }
    void setRestVelocity(float speed) { restVelocity = speed; }
    /// Whether the detector of a pair that falls asleep gives up its rows and cached triangles.
    bool getDeactivationFlushing() const { return deactivationFlushing; }
    void setDeactivationFlushing(bool flush) { deactivationFlushing = flush; }

    /// Receives an `RBSolveConstraintsEvent` before each solve, ahead of the bodies' handlers.
    EventHandler* getConstraintEventHandler() const { return constraintEventHandler; }
    void setConstraintEventHandler(EventHandler* handler) { constraintEventHandler = handler; }
    /// Receives an `RBContactEvent` for every contact, after the bodies' handlers.
    EventHandler* getContactEventHandler() const { return contactEventHandler; }
    void setContactEventHandler(EventHandler* handler) { contactEventHandler = handler; }
    /// Receives an `RBMotionEvent` for every body that a step moves.
    EventHandler* getMotionEventHandler() const { return motionEventHandler; }
    void setMotionEventHandler(EventHandler* handler) { motionEventHandler = handler; }

    /// A static body at the world's origin, the partner for joints to the world. It belongs to the module, which puts
    /// it into the engine if it is not there. The module must be inserted. A joint holds the anchor from when it is
    /// made with it, copied from one that holds it, or given it as a body. When the module leaves while joints hold
    /// the anchor, the anchor leaves with it and lives on for those joints, in the engine or out of it. The next module
    /// that comes moves the joints in its engine over to its own anchor, with every joint outside that holds the same
    /// anchor; any other joint to such an anchor moves over when it is inserted under a module. The old anchor goes
    /// with the last joint that leaves it.
    RigidBody* getWorldAnchor();

    Set<RigidBody*>& getActiveRigidBodies() { return activeRigidBodies; }
    Set<RigidBody*> const& getActiveRigidBodies() const { return activeRigidBodies; }
    /// The inserted bodies about to be solved, while the constraint handlers run; null otherwise.
    Set<RigidBody*>* getSolverRigidBodies() const { return solverRigidBodies; }

    /// The rows of the coming solve, which empties the list.
    Array<RBConstraint*>& getConstraints() { return constraints; }
    /// Adds a row, with both its bodies set, to the coming solve. The caller keeps the row.
    void insertConstraint(RBConstraint* row)
    {
        if (constraints.getCardinality() == constraints.getCapacity())
            reserveRows(constraints.getCardinality() + 1);
        constraints.insert(row);
    }
    /// Makes the module forget the row. Its owner calls this before the row is freed, if it was ever inserted; a joint
    /// or a detector does so when it is removed. Outside a step, and in its commit, this takes constant time.
    void removeConstraint(RBConstraint* row);
    /// The rows of the last solve. Ask again after anything has been removed from the engine.
    Array<RBConstraint*> const& getSolvedConstraints() const { return solvedConstraints.get(); }

    /// Lends a contact row, with whatever it last held.
    RBContactConstraint* createContactConstraint() { return contactConstraintPool.acquire(); }
    /// Lends a contact row that is reset and has the two elements, their bodies and their combined materials.
    RBContactConstraint* createContactConstraint(RBElement* element1, RBElement* element2);
    /// Does the same to a row of the caller's.
    void prepareContactConstraint(RBContactConstraint* row, RBElement* element1, RBElement* element2) const;
    /// Takes a lent row back.
    void destroyContactConstraint(RBContactConstraint* row);
    /// The coefficients of a contact between two materials. Dynamic friction comes first. Every module combines
    /// them alike, so a body whose module has left may ask too.
    static void getMaterialProperties(RBMaterial* material1, RBMaterial* material2, float* dynamicFriction,
                                      float* staticFriction, float* restitution);
    /// Gives a row those coefficients.
    void applyMaterials(RBContactConstraint* row, RBMaterial* material1, RBMaterial* material2) const;

    /// An event for `body` to queue; it returns to the module at the end of the step.
    RBMotionEvent* getMotionEvent(RigidBody* body);

    /// Finds the nearest shape of any body, awake or not, along a ray without end. False, with the outputs untouched,
    /// when there is none. Any output or filter may be null; an include list that is given but empty admits no body.
    /// The two data words are the shape's own, as in `RBGeometry::getLineIntersection`.
    bool raycast(Point const& origin, Direction const& direction, RigidBody** hitBody = nullptr,
                 Point* hitPoint = nullptr, Direction* hitNormal = nullptr, Array<int>* includeTypes = nullptr,
                 Array<int>* excludeTypes = nullptr, Array<RigidBody*>* includeBodies = nullptr,
                 Array<RigidBody*>* excludeBodies = nullptr, RBElement** hitElement = nullptr, int* hitData1 = nullptr,
                 int* hitData2 = nullptr) const;

    /// Makes bodies, materials, shapes, elements, rows and joints.
    Item* createInstanceOf(unsigned int classId) override;

protected:
    void onInsert() override;
    void onRemove() override;
    void afterInteract(float dt) override;
    void endSimulationStep(float dt) override;
    void onItemInserted(Item* item) override;
    void onItemRemoved(Item* item) override;
    void onEntityActivated(Entity* entity) override;
    void onEntityDeactivated(Entity* entity) override;
    virtual void createDBGInformation() {}

private:
    friend class RigidBody;

    /// Drops all that the module keeps of the body, which is leaving its engine or being deleted on the way out.
    void forgetBody(RigidBody* body);
    void registerDetectors();
    void unregisterDetectors();
    void releaseWorldAnchor();
    void moveJointsToWorldAnchor();
    void moveToWorldAnchor(RBJoint* joint);
    void recycleMotionEvents();

    void reserveRows(unsigned int count);
    void solve(float dt);
    /// Whether partners from outside the engine join the solve in this walk over the rows, or wait for a later one.
    enum class Outsiders { WAIT, JOIN };
    bool gatherPartners(Set<RigidBody*>& bodies, Outsiders outsiders);
    bool announceSolve(Set<RigidBody*>& bodies);
    void reportSolvedRows();
    void reportContact(RBContactConstraint const& row, EventHandler* handler1, EventHandler* handler2);
    void trimContactPool();

    Array<RBConstraint*> constraints;
    mutable RBSolvedRows solvedConstraints;
    RBSolver* solver = nullptr;
    float collisionEpsilon = defaultCollisionEpsilon;
    float deactivationTimer = defaultDeactivationTimer;
    float deactivationThreshold = defaultDeactivationThreshold;
    float restVelocity = 0.3f;
    EventHandler* constraintEventHandler = nullptr;
    EventHandler* contactEventHandler = nullptr;
    EventHandler* motionEventHandler = nullptr;
    Pool<RBMotionEvent> motionEventPool;
    Array<RBMotionEvent*> usedMotionEvents;
    Pool<RBContactConstraint> contactConstraintPool;
    RBWorldAnchor* worldAnchor = nullptr;
    Set<RigidBody*> activeRigidBodies;
    mutable RBRayTargets rayTargets;
    Set<RigidBody*>* solverRigidBodies = nullptr;
    bool deactivationFlushing = false;
    /// True from the first constraint handler of a step to its last contact handler.
    bool solving = false;
    /// The row whose contact handlers are being called; null as soon as one of them does away with it.
    RBConstraint* reportedRow = nullptr;
};

} // namespace tvk
