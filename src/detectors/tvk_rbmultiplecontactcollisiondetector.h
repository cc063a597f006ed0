#pragma once

#include "detectors/tvk_rbcollisiondetector.h"
#include "foundation/tvk_list.h"

namespace tvk {

/// The base for pair tests that find all their contacts anew in every step. A contact that comes with the same hash
/// code as in the step before keeps its row, and so the impulse that the solver starts from.
class TVK_API RBMultipleContactCollisionDetector : public RBCollisionDetector {
    TVK_ITEM(RBMultipleContactCollisionDetector, RBCollisionDetector, 2055)

public:
    /// True when the last step found a new contact, or an old one that has carried an impulse.
    bool hasContact() const override { return contactReported; }
    void collectConstraints(Array<RBConstraint*>* rows) override;

protected:
    RBMultipleContactCollisionDetector() = default;
    /// A row can be in one list only, and its pair gives it back: a copy starts without rows.
    RBMultipleContactCollisionDetector(RBMultipleContactCollisionDetector const& other)
        : RBCollisionDetector(other), stepCounter(other.stepCounter)
    {}
    /// Keeps this detector's own rows.
    RBMultipleContactCollisionDetector& operator=(RBMultipleContactCollisionDetector const& other)
    {
        RBCollisionDetector::operator=(other);
        return *this;
    }

    /// Gives back the rows that the last step did not use. A subclass calls this before its own test.
    void onInteract(float dt) override;
    void onInsert() override;
    void onRemove() override { clear(); }
    void onDeactivate() override;

    /// Hands the module a row for the contact, and returns it. Point and normal are in world coordinates. A contact
    /// that all but coincides with another of this step gets that one's row, unchanged. With hash code 0 a contact is
    /// never matched and always gets a new row.
    RBContactConstraint* insertContactConstraint(Point const& point, Direction const& normal, float error, int hashCode,
                                                 std::intptr_t geometryData1, std::intptr_t geometryData2);

    /// Gives all rows back to the module.
    void clear();

private:
    bool isCurrent(RBContactConstraint const* row) const { return row->getDetectorCounter() == stepCounter; }
    RBContactConstraint* findRow(Point const& point, Direction const& normal, int hashCode) const;
    RBContactConstraint* createRow(int hashCode);

    List<RBContactConstraint> contacts;
    int stepCounter = 0;
    bool contactReported = false;
};

} // namespace tvk
