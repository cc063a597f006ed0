#pragma once

#include "character/tvk_characterrbcollisiondetector.h"
#include "detectors/tvk_rbtrianglecontactmanager.h"

namespace tvk {

/// A triangle mesh, a custom mesh or a height field against a character. Each capsule has a manager of its own, with
/// the triangles near it and at most two lasting contacts for any one normal.
///
/// The rows stay in the managers, not in `getContactConstraints`. They name the triangle in their first geometry data
/// and no capsule in their second, and hold the capsule on the surface itself, without the collision margin.
class TVK_API CharacterRBCustomTriangleMeshDetector : public CharacterRBCollisionDetector {
    TVK_ITEM(CharacterRBCustomTriangleMeshDetector, CharacterRBCollisionDetector, 8022)

public:
    CharacterRBCustomTriangleMeshDetector() = default;
    /// A copy has no managers until its own first step.
    CharacterRBCustomTriangleMeshDetector(CharacterRBCustomTriangleMeshDetector const& other)
        : CharacterRBCollisionDetector(other)
    {}
    CharacterRBCustomTriangleMeshDetector& operator=(CharacterRBCustomTriangleMeshDetector const& other);
    ~CharacterRBCustomTriangleMeshDetector() override { clear(); }

    /// One for each capsule that the element had in the detector's last step, in the same order.
    Array<RBTriangleContactManager*> const& GetTriangleContactManagers() const { return triangleContactManagers; }

protected:
    void onInteract(float dt) override;
    void onRemove() override;
    void onDeactivate() override;
    bool hasContact() const override;

    /// Deletes the managers, with their triangles and rows.
    void clear() { setManagerCount(0); }

private:
    /// A manager knows only that its contacts move with a body, and its capsule no faster than it was told. This is
    /// what it takes to notice when either has stopped being true.
    struct Placement {
        /// The body that the contacts are pinned to, and the capsule as it sat on that body then. The body may be gone.
        RigidBody const* body = nullptr;
        LineSegment axisOnBody;
        float radius = 0;
        /// The axis in the mesh's frame in the last pass, and how far that pass allowed it to move.
        LineSegment axisInMesh;
        float movementBound = 0;
    };

    struct Pass;

    void setManagerCount(unsigned int count);
    bool dropContactsIfReseated(Placement& placement, Pass const& pass) const;
    static void voidDistancesIfDisplaced(Placement& placement, Pass const& pass, bool isReseated);
    bool testCapsule(unsigned int index, Frame const& meshFrame, float dt);
    void releaseContinuations(Array<unsigned int> const& piercing);
    void submitContacts();

    Array<RBTriangleContactManager*> triangleContactManagers;
    Array<Placement> placements;
};

} // namespace tvk
