#include "rigidbody/joints/tvk_rbjoint.h"

#include "core/tvk_engine.h"
#include "core/tvk_interactionblock.h"
#include "core/tvk_removalwatch.h"
#include "rigidbody/tvk_rbworldanchor.h"
#include "tvk_scratch.h"

#include <cmath>
#include <utility>

namespace tvk {

RBJoint::RBJoint(RigidBody* body1, RigidBody* body2, bool blockInteractions)
    : EntityInteraction(body1, body2), blockInteractions(blockInteractions)
{
    for (RigidBody const* body : {body1, body2}) {
        RigidBodyModule const* const module = body ? body->getRigidBodyModule() : nullptr;
        if (RBWorldAnchor* const anchor = module ? module->asWorldAnchor(body) : nullptr)
            holdWorldAnchor(anchor);
    }
}

RBJoint::RBJoint(RBJoint const& other) : EntityInteraction(other), blockInteractions(other.blockInteractions)
{
    holdWorldAnchor(other.links.heldWorldAnchor);
}

RBJoint& RBJoint::operator=(RBJoint const& other)
{
    EntityInteraction::operator=(other);
    blockInteractions = other.blockInteractions;
    holdWorldAnchor(other.links.heldWorldAnchor);
    return *this;
}

RBJoint::~RBJoint()
{
    holdWorldAnchor(nullptr);
}

void RBJoint::holdWorldAnchor(RBWorldAnchor* anchor)
{
    RBWorldAnchor* const former = std::exchange(links.heldWorldAnchor, anchor);
    if (former == anchor)
        return;
    if (anchor)
        anchor->hold(this);
    if (former)
        former->letGo(this);
}

float RBJoint::getConstraintMagnitude()
{
    static Scratch<Array<RBConstraint*>> rows;
    ScopedClear const clearRows(rows);

    collectConstraints(&rows);
    float sum = 0;
    for (RBConstraint const* row : rows)
        sum += std::fabs(row->getMagnitude());
    return sum;
}

void RBJoint::onInsert()
{
    links.engine = getEngine();
    TVK_ASSERT(links.engine);
    links.rigidBodyModule = static_cast<RigidBodyModule*>(links.engine->findModule(RigidBodyModule::classID()));
    bindRows();
    createBlock();
}

void RBJoint::onRemove()
{
    // The rows leave first: the modules hear of the block's removal, and may delete the joint with its rows.
    withdrawRows();
    RemovalWatch const deletion = RemovalWatch::forDeletion(this);
    releaseBlock();
    if (deletion.isRemoved())
        return;
    links.rigidBodyModule = nullptr;
    links.engine = nullptr;
}

void RBJoint::releaseBlock()
{
    // Only a body that is still there is looked at.
    Entity* const entities[] = {getEntity1(), getEntity2()};
    RemovalWatch const watches[] = {RemovalWatch::forDeletion(entities[0]), RemovalWatch::forDeletion(entities[1])};
    if (!destroyBlock())
        return;
    // The bodies may overlap, and must be awake to be pushed apart.
    for (int side = 0; side < 2; ++side) {
        auto* const body = watches[side].isRemoved() ? nullptr : static_cast<RigidBody*>(entities[side]);
        if (body && body->isDynamic())
            body->requestActivation();
    }
}

void RBJoint::createBlock()
{
    if (!blockInteractions || !links.engine || links.interactionBlock)
        return;
    links.interactionBlock = new InteractionBlock(getRigidBody1(), getRigidBody2());
    links.interactionBlock->setManaged(true);
    links.engine->insert(links.interactionBlock);
}

bool RBJoint::destroyBlock()
{
    InteractionBlock* const block = std::exchange(links.interactionBlock, nullptr);
    if (!block)
        return false;
    // `removeAll` may have taken the block out already; it is the joint's to delete either way.
    links.engine->remove(block);
    delete block;
    return true;
}

void RBJoint::bindRows()
{
    static Scratch<Array<RBConstraint*>> rows;
    ScopedClear const clearRows(rows);

    collectOwnedRows(&rows);
    for (RBConstraint* row : rows) {
        row->setBody1(getRigidBody1());
        row->setBody2(getRigidBody2());
        // The word may come from the joint that this one is a copy of, or from another solver.
        row->setSolverData(nullptr);
    }
}

void RBJoint::withdrawRows()
{
    static Scratch<Array<RBConstraint*>> rows;
    ScopedClear const clearRows(rows);

    if (!links.rigidBodyModule)
        return;
    collectOwnedRows(&rows);
    // A host's own kind of joint may report its rows by this way alone.
    collectConstraints(&rows);
    for (RBConstraint* row : rows)
        links.rigidBodyModule->removeConstraint(row);
}

} // namespace tvk
