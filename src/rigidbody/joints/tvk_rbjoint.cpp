/*
 * Looks after what a joint holds: the engine, the module, the block that keeps its bodies from
 * colliding, and the solver's hold on its rows. onInsert finds the engine and the module, binds
 * the rows to the bodies and makes the block; onRemove withdraws the rows before it releases the
 * block. World anchors have a life of their own: they are held from construction or a change of
 * body until replaced or until the joint is destroyed, inserted or not.
 */
#include "rigidbody/joints/tvk_rbjoint.h"

#include "core/tvk_engine.h"
#include "core/tvk_interactionblock.h"
#include "core/tvk_removalwatch.h"
#include "foundation/tvk_assert.h"
#include "foundation/tvk_scratch.h"
#include "rigidbody/tvk_rbworldanchor.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <utility>

namespace tvk {
namespace {

/// A zero axis reads as the x axis and turns with nothing: a joint about it holds nothing across it.
bool isUsableAxis(Direction const& axis)
{
    Vector const components = axis;
    // Squares are compared, so an axis shorter than about 1.2e-7 is refused: (1e-8, 0, 0) gives
    // 1e-16, below 1.4e-14.
    return !axis.isZero() && components.isFinite() && components.getLengthSquared() >= square(FLT_EPSILON);
}

} // namespace

RigidBody* RBJoint::requireBody(RigidBody* body, char const* message)
{
    if (!body)
        fatalError(message);
    return body;
}

Direction const& RBJoint::requireAxis(Direction const& axis, char const* message)
{
    if (!isUsableAxis(axis))
        fatalError(message);
    return axis;
}

void RBJoint::requireSetAxis(Direction const& axis, char const* setter) const
{
    if (isUsableAxis(axis))
        return;
    char message[160];
    std::snprintf(message, sizeof(message), "%s::%s: the axis is zero or not finite", getClassName(), setter);
    fatalError(message);
}

float RBJoint::requireSetNumber(float value, char const* setter, bool infinityMeans) const
{
    // NaN fails both tests. An infinity of either sign passes only where the caller says that it
    // has a meaning.
    if (std::isfinite(value) || (infinityMeans && std::isinf(value)))
        return value;
    char message[160];
    std::snprintf(message, sizeof(message), "%s::%s: the number is %s", getClassName(), setter,
                  std::isnan(value) ? "NaN" : "infinite");
    fatalError(message);
}

RBJoint::RBJoint(RigidBody* body1, RigidBody* body2, bool blockInteractions)
    : EntityInteraction(body1, body2), blockInteractions(blockInteractions)
{
    holdWorldAnchor(BODY_1, RBWorldAnchor::of(body1));
    holdWorldAnchor(BODY_2, RBWorldAnchor::of(body2));
}

RBJoint::RBJoint(RBJoint const& other) : EntityInteraction(other), blockInteractions(other.blockInteractions)
{
    holdWorldAnchor(BODY_1, other.getHeldWorldAnchor(BODY_1));
    holdWorldAnchor(BODY_2, other.getHeldWorldAnchor(BODY_2));
}

RBJoint& RBJoint::operator=(RBJoint const& other)
{
    // The links are not assigned, so an inserted joint keeps its own engine, module and block.
    // Only the anchors are taken over, one side at a time.
    EntityInteraction::operator=(other);
    blockInteractions = other.blockInteractions;
    holdWorldAnchor(BODY_1, other.getHeldWorldAnchor(BODY_1));
    holdWorldAnchor(BODY_2, other.getHeldWorldAnchor(BODY_2));
    return *this;
}

RBJoint::~RBJoint()
{
    holdWorldAnchor(BODY_1, nullptr);
    holdWorldAnchor(BODY_2, nullptr);
}

void RBJoint::setEntity1(Entity* entity)
{
    EntityInteraction::setEntity1(entity);
    // Comes after the base call, because getRigidBody1 reads back the entity just stored.
    holdWorldAnchor(BODY_1, RBWorldAnchor::of(getRigidBody1()));
}

void RBJoint::setEntity2(Entity* entity)
{
    EntityInteraction::setEntity2(entity);
    holdWorldAnchor(BODY_2, RBWorldAnchor::of(getRigidBody2()));
}

void RBJoint::holdWorldAnchor(Side side, RBWorldAnchor* anchor)
{
    // The new anchor is stored first, so that the test below already sees the final state of both
    // sides.
    RBWorldAnchor* const former = std::exchange(links.heldWorldAnchors[side], anchor);
    if (former == anchor)
        return;
    if (anchor)
        anchor->hold(this);
    // Going from (A, A) to (B, A) keeps A, which the other side still holds; going on to (B, B)
    // lets it go.
    if (former && !holdsWorldAnchor(former))
        former->letGo(this);
}

bool RBJoint::holdsWorldAnchor(RBWorldAnchor const* anchor) const
{
    return links.heldWorldAnchors[BODY_1] == anchor || links.heldWorldAnchors[BODY_2] == anchor;
}

bool RBJoint::holdsOrphanedWorldAnchor() const
{
    for (RBWorldAnchor const* anchor : links.heldWorldAnchors) {
        if (anchor && anchor->isOrphaned())
            return true;
    }
    return false;
}

float RBJoint::getConstraintMagnitude()
{
    static Scratch<Array<RBConstraint*>> rows;
    ScopedClear const clearRows(rows);

    collectConstraints(&rows);
    float sum = 0;
    // Absolute values keep opposite impulses from cancelling: 3 and -4 give a load of 7.
    for (RBConstraint const* row : rows)
        sum += std::fabs(row->getMagnitude());
    return sum;
}

void RBJoint::onInsert()
{
    links.engine = getEngine();
    TVK_ASSERT(links.engine);
    // The module may be absent. The pointer is then null, and appendRow and withdrawRows do
    // nothing.
    links.rigidBodyModule = static_cast<RigidBodyModule*>(links.engine->findModule(RigidBodyModule::classID()));
    bindRows();
    // Must follow the engine's assignment, without which createBlock returns at once.
    createBlock();
}

void RBJoint::onRemove()
{
    // The rows leave first: the modules hear of the block's removal, and may delete the joint with its rows.
    withdrawRows();
    RemovalWatch const deletion = RemovalWatch::forDeletion(this);
    releaseBlock();
    // If the joint was deleted meanwhile, its links went with it and must not be written.
    if (deletion.isRemoved())
        return;
    links.rigidBodyModule = nullptr;
    links.engine = nullptr;
}

void RBJoint::releaseBlock()
{
    // Only a body that is still there is looked at.
    Entity* const entities[] = {getEntity1(), getEntity2()};
    // The entities and their watches are taken before the block goes, as a hook may delete a body
    // or the joint itself. The loop below therefore uses locals alone.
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
    // A block that exists is kept, since a second one would overwrite the only pointer through
    // which the first is deleted.
    if (!blockInteractions || !links.engine || links.interactionBlock)
        return;
    links.interactionBlock = new InteractionBlock(getRigidBody1(), getRigidBody2());
    links.interactionBlock->setManaged(true);
    links.engine->insert(links.interactionBlock);
}

bool RBJoint::destroyBlock()
{
    // The pointer is cleared before the removal, so a call that comes back through a hook finds no
    // block and cannot delete it twice.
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
        // Rows take the bodies that the joint has at insertion, which may have changed since it
        // was made.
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
    // Owned rows are collected even when unused now, because a row from an earlier step may still
    // be in the module's lists and would dangle once the joint is deleted.
    collectOwnedRows(&rows);
    // A host's own kind of joint may report its rows by this way alone.
    collectConstraints(&rows);
    for (RBConstraint* row : rows)
        links.rigidBodyModule->removeConstraint(row);
}

} // namespace tvk
