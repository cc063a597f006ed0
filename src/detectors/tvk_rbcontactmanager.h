#pragma once

#include "foundation/tvk_array.h"
#include "math/tvk_direction.h"
#include "math/tvk_point.h"

#include <cstdint>

namespace tvk {

class LineSegment;
class RigidBodyModule;

class RBConstraint;
class RBContactConstraint;
class RBMaterial;
class RigidBody;

/// Keeps the contacts of two bodies from step to step, so that a test which finds one point at a time builds up a
/// stable manifold. Each contact is pinned to both bodies, and lasts until the pins slide apart or the gap opens.
///
/// In each step the owner calls `begin`, offers its contacts, calls `finish`, and hands the rows to the module. The
/// rows are borrowed from the module of body 1, which must outlive them.
class TVK_API RBContactManager {
    TVK_ALLOCATED(RBContactManager)

public:
    RBContactManager() = default;
    /// A copy takes the settings and none of the contacts.
    RBContactManager(RBContactManager const& other) { *this = other; }
    RBContactManager& operator=(RBContactManager const& other);
    ~RBContactManager() { clear(); }

    /// The most contacts that are kept for any one normal; at least 1.
    unsigned int getMaximumContactCount() const { return maximumContactCount; }
    void setMaximumContactCount(unsigned int count) { maximumContactCount = count; }
    /// The tolerance for gap, slide and sameness. Every new contact sets it to the module's collision margin.
    void setEpsilon(float distance) { epsilon = distance; }
    float getEpsilon() const { return epsilon; }
    /// The share of the step's approach that is added to the gap allowed; 0 for none.
    float getVelocityScaling() const { return velocityScaling; }
    void setVelocityScaling(float share) { velocityScaling = share; }

    unsigned int getContactCount() const { return records.getCardinality(); }
    RBContactConstraint* getContact(unsigned int index) const { return records[index].constraint; }
    /// Appends the row of every contact.
    void collectConstraints(Array<RBConstraint*>* rows) const;

    /// Moves the contacts with their bodies, and drops those that no longer hold.
    void begin(float dt);
    /// Offers a contact between a world point of each body; the normal points from body 1 towards body 2. It takes
    /// over a contact at the same place, or the nearest one when its normal has enough. A new row has no elements, and
    /// none is made for bodies that no module serves.
    void insertContact(Point const& point1, Point const& point2, Direction const& normal, std::intptr_t geometryData1,
                       std::intptr_t geometryData2, RigidBody* body1, RigidBody* body2, RBMaterial* material1,
                       RBMaterial* material2, int extraGeometryData1, int extraGeometryData2);
    void finish() {}
    /// Slides the rows nearer than `margin` across their normals until they lie under a round shape's core, given in
    /// world coordinates. Pinned to a shape that rolls, they would trail behind its core, and the push there would
    /// spin it ever faster.
    void lineUp(LineSegment const& core, float margin) const;

    /// Gives all rows back to the module.
    void clear();
    /// Frees the storage that the contacts do not need.
    void flush() { records.flush(); }

private:
    struct RBManagedContact {
        /// In the coordinates of body 1 and of body 2.
        Point localPoint1;
        Point localPoint2;
        /// The squared distance between the two points, across the normal.
        float drift = 0;
        RBContactConstraint* constraint = nullptr;
    };

    bool hasContact(RigidBody* body1, RigidBody* body2, Point const& point, Direction const& normal,
                    float separation) const;
    /// Returns the contact's normal.
    Direction updateContact(RBManagedContact* record);
    RBManagedContact* claimRecord(Point const& point, Direction const& normal);
    RBManagedContact* appendRecord(RigidBodyModule* lender, RigidBody* body1, RigidBody* body2);

    Array<RBManagedContact> records;
    unsigned int maximumContactCount = 3;
    float timeStep = 0.02f;
    float epsilon = 0.02f;
    float velocityScaling = 1;
};

} // namespace tvk
