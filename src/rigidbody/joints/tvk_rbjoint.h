#pragma once

#include "core/tvk_entityinteraction.h"
#include "math/tvk_requirefinite.h"
#include "rigidbody/tvk_rigidbody.h"
#include "rigidbody/tvk_rigidbodymodule.h"

#include <cstddef>

namespace tvk {

class InteractionBlock;
class RBWorldAnchor;

/// A persistent interaction between two rigid bodies. In every step in which one of them is awake it refreshes the
/// rows that it embeds and hands them to the solver.
///
/// Insert a joint after its bodies and the `RigidBodyModule`, and remove it before deleting it or either body. A joint
/// to the world has `RigidBodyModule::getWorldAnchor` as one body. A copy of a joint is in no engine.
class TVK_API RBJoint : public EntityInteraction {
    TVK_ITEM(RBJoint, EntityInteraction, 2007)

public:
    /// How a spring-damper acts on its bodies.
    enum SimulationMode : int {
        /// By rows with bounded impulses, which are stable at any stiffness.
        SIMULATION_CONSTRAINTS,
        /// By forces worked out from the state at the start of the step.
        SIMULATION_FORCES
    };

    RigidBody* getRigidBody1() const { return static_cast<RigidBody*>(getEntity1()); }
    RigidBody* getRigidBody2() const { return static_cast<RigidBody*>(getEntity2()); }

    /// Whether the joint keeps its two bodies from colliding with each other.
    bool getBlockInteractions() const { return blockInteractions; }

    /// The load: the sum of the absolute impulses that the last solve gave the rows of `collectConstraints`.
    float getConstraintMagnitude();
    /// Appends the rows that the joint gives the solver.
    virtual void collectConstraints(Array<RBConstraint*>* /*rows*/) {}

    /// A joint given a world anchor holds it, and lets go of one that it no longer joins.
    void setEntity1(Entity* entity) override;
    void setEntity2(Entity* entity) override;

protected:
    RBJoint() = default;
    /// A joint made with a world anchor holds it, so that it may wait outside the engine while the module goes.
    RBJoint(RigidBody* body1, RigidBody* body2, bool blockInteractions);
    /// A copy holds the world anchors that the original holds.
    RBJoint(RBJoint const& other);
    RBJoint& operator=(RBJoint const& other);
    /// A joint lets go of the world anchors that it holds.
    ~RBJoint() override;

    /// Gives the owned rows the two bodies, makes the block and finds the module.
    void onInsert() override;
    /// Releases the block, waking the bodies if there was one, and makes the module forget every row.
    void onRemove() override;
    bool hasContact() const override { return true; }

    /// Appends every row that the joint embeds, in use or not. A row that has dropped out of `collectConstraints` may
    /// still be in the module's lists, and must leave them with the joint.
    virtual void collectOwnedRows(Array<RBConstraint*>* /*rows*/) {}

    // Each stops the program with `message`, which names the call and the argument, when a constructor or setter is
    // given a value that no joint can use; each returns the value. A number that must be finite has `requireFinite`.
    static RigidBody* requireBody(RigidBody* body, char const* message);
    static Direction const& requireAxis(Direction const& axis, char const* message);
    /// The same for a setter, named `setter` after the class name. A number may be infinite where `infinityMeans`.
    void requireSetAxis(Direction const& axis, char const* setter) const;
    float requireSetNumber(float value, char const* setter, bool infinityMeans = false) const;

    Frame const& getFrame1() const { return getRigidBody1()->getFrame(); }
    Frame const& getFrame2() const { return getRigidBody2()->getFrame(); }

    /// Whether the joint itself is in an engine; `isInsertedIntoEngine` answers for its bodies.
    bool isInserted() const { return links.engine != nullptr; }
    /// The engine that the joint itself is in, or null.
    Engine* getOwnEngine() const { return links.engine; }
    /// Null while the joint or the module is out of the engine.
    RigidBodyModule* getRigidBodyModule() const { return links.rigidBodyModule; }

    /// Hands a row to the coming solve.
    void appendRow(RBConstraint& row)
    {
        if (links.rigidBodyModule)
            links.rigidBodyModule->insertConstraint(&row);
    }
    template <class Row, std::size_t count>
    void appendRows(Row (&rows)[count])
    {
        for (Row& row : rows)
            appendRow(row);
    }

    /// Does nothing unless the joint blocks interactions, is inserted and has no block yet.
    void createBlock();
    /// False when there was no block.
    bool destroyBlock();
    /// Destroys the block, if there is one, and wakes the bodies that a hook has not deleted meanwhile. Bodies that are
    /// to be deleted before the joint's removal is over must see their block go first.
    void releaseBlock();

private:
    friend class RigidBodyModule;
    friend class RBWorldAnchor;

    /// What an inserted joint holds. It stays with the object, so that no two joints own one block.
    struct Links {
        Links() = default;
        Links(Links const&) {}
        Links& operator=(Links const&) { return *this; }

        /// Kept because the bodies may leave the engine before the joint does.
        Engine* engine = nullptr;
        InteractionBlock* interactionBlock = nullptr;
        RigidBodyModule* rigidBodyModule = nullptr;
        /// The world anchor that each body is, in the engine or out of it, which lives while the joint holds it.
        RBWorldAnchor* heldWorldAnchors[2] = {};
    };

    enum Side : unsigned int { BODY_1, BODY_2 };

    /// The anchor that `side` holds, or null.
    RBWorldAnchor* getHeldWorldAnchor(Side side) const { return links.heldWorldAnchors[side]; }
    /// Lets go of the anchor that `side` held before, which may then go unless the other side holds it too. Only the
    /// anchors already held are looked at, never a body that the host may have deleted.
    void holdWorldAnchor(Side side, RBWorldAnchor* anchor);
    bool holdsWorldAnchor(RBWorldAnchor const* anchor) const;
    /// Whether the joint holds the anchor of a module that has gone.
    bool holdsOrphanedWorldAnchor() const;

    void bindRows();
    void withdrawRows();

    Links links;
    bool blockInteractions = false;
};

} // namespace tvk
