#pragma once

#include "support/world.h"

#include <algorithm>
#include <cfloat>
#include <vector>

namespace test {

/// The default collision margin. Shapes come to rest half of it apart.
constexpr float margin = 0.02f;

using Contacts = std::vector<tvk::RBContactConstraint*>;

/// The contact rows of the last step. Their points, normals and errors are those from before the bodies moved.
inline Contacts getContacts(World const& world)
{
    Contacts contacts;
    for (tvk::RBConstraint* row : world.module->getSolvedConstraints()) {
        if (row->isContactConstraint())
            contacts.push_back(static_cast<tvk::RBContactConstraint*>(row));
    }
    return contacts;
}

inline Contacts stepAndGetContacts(World& world)
{
    world.step();
    return getContacts(world);
}

/// FLT_MAX when there is no contact.
inline float getLeastError(Contacts const& contacts)
{
    float least = FLT_MAX;
    for (tvk::RBContactConstraint const* row : contacts)
        least = std::min(least, row->getConstraintError());
    return least;
}

/// The row's normal, turned if need be to point away from `body`.
inline tvk::Vector getNormalFrom(tvk::RigidBody const* body, tvk::RBContactConstraint const* row)
{
    return row->getBody1() == body ? row->getAxis1() : -row->getAxis1();
}

/// A world without gravity or sleep.
class Space : public World {
public:
    Space()
    {
        setGravity({});
        preventSleep();
    }
};

} // namespace test
