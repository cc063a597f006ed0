#pragma once

#include "detectors/tvk_rbcollisiondetector.h"

namespace tvk {

/// The base for shapes that touch in one point. It holds its one row itself, with the friction and restitution that
/// the materials had when the pair was made.
class TVK_API RBSingleContactCollisionDetector : public RBCollisionDetector {
    TVK_ITEM(RBSingleContactCollisionDetector, RBCollisionDetector, 2054)

public:
    bool hasContact() const override { return contactReported; }
    void collectConstraints(Array<RBConstraint*>* rows) override;

protected:
    /// A subclass calls this before its own test.
    void onInteract(float /*dt*/) override { contactReported = false; }
    /// A subclass orders the elements before it calls this.
    void onInsert() override;
    void onRemove() override;

    /// Fills the row and hands it to the module, at most once in a step. Point and normal are in world coordinates.
    void insertContactConstraint(Point const& point, Direction const& normal, float error, std::intptr_t geometryData1,
                                 std::intptr_t geometryData2);

private:
    RBContactConstraint contact;
    bool contactReported = false;
};

} // namespace tvk
