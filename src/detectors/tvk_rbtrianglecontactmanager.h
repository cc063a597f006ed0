#pragma once

#include "detectors/tvk_rbcontactmanager.h"
#include "detectors/tvk_rbtrianglemanager.h"

namespace tvk {

class RBElement;

/// Turns a detector's findings on single triangles into the persistent contacts of a shape with a mesh, which is
/// side 1 of every row. A contact on an edge or a vertex is dropped when a neighbouring triangle has a nearer feature,
/// so that a sliding shape does not catch on the seams of a flat surface. Of more contacts along one normal than the
/// contact manager keeps, those that spread widest are offered, so that a face over many small triangles stands on
/// its whole breadth, and the deepest with them where it alone holds the shape; where one is kept, the deepest.
///
/// A pass is `begin`; then, for each triangle from `getNextTriangle`, any number of `reportClosestFeature`, each
/// followed by at most one `reportContact`; then `finish`. One pass runs at a time in the whole process.
class TVK_API RBTriangleContactManager {
    TVK_ALLOCATED(RBTriangleContactManager)

public:
    enum Feature : int { FACE, EDGE, VERTEX };

    /// A candidate of the pass in progress, in world coordinates.
    struct Contact {
        Feature feature = FACE;
        /// The cache's key of the edge or the vertex.
        unsigned int featureKey = 0;
        int triangleIndex = 0;
        int extraData = 0;
        Point pointOnMesh;
        Point pointOnOther;
        Direction normal;
        RigidBody* otherBody = nullptr;
        RBMaterial* otherMaterial = nullptr;
    };

    explicit RBTriangleContactManager(ElementInteraction* interaction = nullptr)
    {
        triangleManager.setElementInteraction(interaction);
    }

    /// Any element whose shape is an `RBCustomTriangleMeshGeometry`, a height field's included.
    void setElement(RBElement* meshElement);
    /// Releases the triangles and the rows. Call it before the mesh or either body goes.
    void clear();
    /// Gives spare storage back.
    void flush();

    /// `box` is what the other shape sweeps in this step, in the mesh's frame, and `maximumMovement` bounds how much
    /// nearer it can come to any triangle. The contacts of a mesh that has changed are dropped here.
    void begin(AABB const& box, float maximumMovement);
    /// The next triangle that may have come within reach since it was last measured; null after the last.
    RBCachedTriangle const* getNextTriangle();
    RBCachedTriangle const* getCurrentTriangle() const;

    /// Names the feature of the current triangle that is nearest to the other shape; `number` counts edges and
    /// vertices as `RBCachedTriangle` does. `distance` is negative in an overlap.
    void reportClosestFeature(Feature feature, int number, float distance);
    /// The same, from the closest point's edge parameters.
    void reportClosestFeature(float s, float t, float distance);
    /// The same, from the closest point in the mesh's frame.
    void reportClosestFeature(Point const& point, float distance);

    /// Offers a contact on the feature reported last. All is in world coordinates; the normal points away from the
    /// mesh.
    void reportContact(Point const& pointOnMesh, Point const& pointOnOther, Direction const& normal,
                       RigidBody* otherBody, RBMaterial* otherMaterial);

    /// Refreshes the persistent contacts and adds this pass's. The caller hands the rows to the module.
    void finish(float dt);

    /// Has the next pass test every triangle.
    void voidTriangleDistances();

    RBTriangleManager<TriangleDistance>* getTriangleManager() { return &triangleManager; }
    RBContactManager* getContactManager() { return &contactManager; }
    unsigned int getContactCount() const { return contactManager.getContactCount(); }
    RBContactConstraint* getContact(unsigned int index) const { return contactManager.getContact(index); }

private:
    RBCustomTriangleMeshGeometry* getTriangleGeometry() const;
    RigidBody* getTriangleBody() const;
    void insertCandidates();
    /// Marks, of the candidates that the contact manager would count together, the deepest to insert.
    void chooseDeepestOfEachGroup();
    /// Groups the candidates from `first` on that share its normal, and marks those of them to insert.
    void chooseWidestOfGroup(unsigned int first);
    void insertContact(Contact const& contact);

    /// The keys that this pass has voided, in no order and with repeats until `finish` needs to search them.
    static Array<unsigned int>& getVoidedEdges();
    static Array<unsigned int>& getVoidedVertices();
    static Array<Contact>& getContacts();

    RBTriangleManager<TriangleDistance> triangleManager;
    RBContactManager contactManager;
    RBElement* element = nullptr;

    // The pass in progress.
    static int s_currentTriangle;
    static float s_maximumMovement;
    static Feature s_currentClosestFeature;
    static unsigned int s_currentClosestFeatureNumber;
    static AABB s_currentAABB;
};

} // namespace tvk
