// How a bone follows its body or its animation, and the body the bone.
#include "character/tvk_bone.h"

#include "character/tvk_character.h"
#include "character/tvk_characterjoint.h"
#include "character/tvk_characterrigidbody.h"

namespace tvk {

// Only this bone's cached world frame is dropped; descendants keep theirs until they are
// invalidated or updated.
void Bone::setFrame(Frame const& newFrame)
{
    frame = newFrame;
    absoluteFrameValid = false;
}

/// Takes a frame given relative to the parent into world coordinates.
Frame Bone::toWorld(Frame const& relativeFrame) const
{
    return parent ? parent->getAbsoluteFrame().transformToParent(relativeFrame) : relativeFrame;
}

/// Where the body is when the bone is at `boneFrame`.
Frame Bone::toBodyFrame(Frame boneFrame) const
{
    // The body keeps the bone's axes and differs only in origin, by the centre of mass turned into
    // the outer axes.
    boneFrame.translate(boneFrame.transformToParent(centerOfMass));
    return boneFrame;
}

void Bone::refreshAbsoluteFrame() const
{
    absoluteFrame = toWorld(frame);
    absoluteFrameValid = true;
}

void Bone::invalidateAbsoluteFrames()
{
    forEachInSubtree([](Bone& bone) { bone.absoluteFrameValid = false; });
}

void Bone::updateFrameWithChildren(float dt)
{
    forEachInSubtree([dt](Bone& bone) { bone.updateFrame(dt); });
}

// The parent has to be up to date already, because following a body or a target reads its world
// frame.
void Bone::updateFrame(float dt)
{
    if (!centerOfMassValid) {
        // The ancestors have moved on, and the bodies that are placed now must go with them.
        invalidateAbsoluteFrames();
        updateCenterOfMass();
    }
    absoluteFrameValid = false;
    if (character)
        character->invalidateBounds();
    // Cleared only after the mass update, since fitting a body there passes the last animation's
    // velocity on to it.
    virtualAngularVelocity = virtualVelocity = Vector();

    if (type == SIMULATED)
        followBody();
    else if (animationStrength > 0)
        followTarget(dt);
}

// Undoes `toBodyFrame` to get the bone's pose from the body, then expresses it relative to the
// parent.
void Bone::followBody()
{
    Frame worldFrame = rigidBody->getFrame();
    worldFrame.translate(-worldFrame.transformToParent(centerOfMass));
    if (!parent) {
        frame = worldFrame;
        return;
    }

    Frame const& parentFrame = parent->getAbsoluteFrame();
    Frame const relativeFrame = parentFrame.transformToLocal(worldFrame);
    if (character && character->hasJointErrorCompensation()) {
        // The bone keeps its offset from the parent and the body gives way: with a stored origin
        // of (1, 0, 0) and a measured one of (1.02, 0, 0), the body moves by -0.02 along the
        // parent's x axis.
        rigidBody->translate(parentFrame.transformToParent(frame.getOrigin() - relativeFrame.getOrigin()));
        frame.setBase(relativeFrame.getBase());
    } else {
        frame = relativeFrame;
    }
    frame.orthonormalize();
    if (isJointInserted())
        joint->reposition();
}

void Bone::followTarget(float dt)
{
    // The velocities need the old frame, so they precede the assignment; with a zero `dt` the bone
    // jumps to its target and they stay zero.
    if (dt > 0) {
        Matrix const parentAxes = parent ? parent->getAbsoluteFrame().getBase() : Matrix();
        Vector const turn = frame.getBase().getRotationVectorTo(animationTarget.getBase());
        virtualAngularVelocity = parentAxes.transform(turn / dt);
        virtualVelocity = parentAxes.transform((animationTarget.getOrigin() - frame.getOrigin()) / dt);
    }
    frame = animationTarget;
}

void Bone::reshapeWithChildren(bool keepCachedFrames)
{
    absoluteFrameValid = absoluteFrameValid && keepCachedFrames;
    // Read before `getAbsoluteFrame` can make the cache valid again, so that a moved bone also
    // discards the caches of its whole subtree.
    bool const isUnmoved = absoluteFrameValid;
    if (rigidBody) {
        rigidBody->setFrame(toBodyFrame(getAbsoluteFrame()));
        if (isJointInserted())
            joint->reposition();
    }
    for (Bone* child : children)
        child->reshapeWithChildren(isUnmoved);
}

Vector Bone::getOwnVirtualVelocity(Point const& point) const
{
    return virtualVelocity + virtualAngularVelocity.cross(point - getAbsoluteFrame().getOrigin());
}

// Sums the motion up the chain of animated bones and stops at the first simulated one, so a
// simulated bone yields zero.
Vector Bone::getVirtualVelocity(Point const& point) const
{
    Vector velocity;
    for (Bone const* bone = this; bone && bone->type == ANIMATED; bone = bone->parent)
        velocity += bone->getOwnVirtualVelocity(point);
    return velocity;
}

void Bone::setDynamicsFromNextFrame(Frame const& next, float dt)
{
    if (rigidBody)
        rigidBody->setTargetFrame(toBodyFrame(toWorld(next)), dt, /*activate*/ true);
}

// Extrapolates the last motion: a body that went from x = 1 to x = 1.2 gets x = 1.4 as its target.
void Bone::setDynamicsFromPreviousFrame(Frame const& previous, float dt)
{
    if (!rigidBody)
        return;
    Frame const before = toBodyFrame(toWorld(previous));
    Frame after = rigidBody->getFrame();
    after.translate(rigidBody->getOrigin() - before.getOrigin());
    after.rotate(before.getBase().getRotationVectorTo(rigidBody->getBase()));
    rigidBody->setTargetFrame(after, dt, /*activate*/ true);
}

} // namespace tvk
