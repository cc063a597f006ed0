#pragma once

#include "character/tvk_characterjoint.h"

namespace tvk {

/// An elbow or a knee: the bone bends about one axis, within a range.
class TVK_API CharacterJointHinge : public CharacterJoint {
    TVK_ITEM(CharacterJointHinge, CharacterJoint, 8015)

public:
    /// `hingeAxis` is in the parent bone's frame. The pose in which the joint is first inserted has no bend.
    CharacterJointHinge(Direction const& hingeAxis, float leastBend, float mostBend, float jointDamping)
        : CharacterJoint(jointDamping), axis(hingeAxis), minBend(leastBend), maxBend(mostBend)
    {}
    /// A hinge without limits.
    CharacterJointHinge(Direction const& hingeAxis, float jointDamping) : CharacterJoint(jointDamping), axis(hingeAxis)
    {}

    Direction const& getAxis() const { return axis; }

    /// A new range counts only from the next time that the joint is given a bone, or its bone a parent.
    float getMinBend() const { return minBend; }
    void setMinBend(float angle) { minBend = angle; }
    float getMaxBend() const { return maxBend; }
    void setMaxBend(float angle) { maxBend = angle; }

    void collectConstraints(Array<RBConstraint*>* rows) override;
    CharacterJointType getType() const override { return HINGE; }
    void reposition() override;

protected:
    CharacterJointHinge() = default;

    void setChildBone(Bone* bone) override;
    void onInteract(float dt) override;
    void collectOwnedRows(Array<RBConstraint*>* rows) override;

private:
    template <class Class, class... Others>
    friend Item* createOneOf(unsigned int classId);

    Direction axis;
    /// The axis in the two bodies' frames.
    Direction axis1;
    Direction axis2;
    float minBend = -pi;
    float maxBend = pi;
    RBAngularConstraint alignmentConstraints[2];
};

} // namespace tvk
