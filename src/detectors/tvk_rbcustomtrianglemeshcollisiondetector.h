#pragma once

#include "detectors/tvk_rbcollisiondetector.h"
#include "detectors/tvk_rbtrianglecontactmanager.h"

namespace tvk {

/// The base for a convex shape, the object, against anything that hands out triangles: a triangle mesh, a height field
/// or a host's own mesh. The mesh becomes element 1.
///
/// A subclass's step calls `onInteract` of this class, reports the closest points for each triangle from
/// `getNextTriangle`, and calls `finish`.
class TVK_API RBCustomTriangleMeshCollisionDetector : public RBCollisionDetector {
    TVK_ITEM(RBCustomTriangleMeshCollisionDetector, RBCollisionDetector, 2068)

public:
    bool hasContact() const override { return triangleContactManager.getContactCount() > 0; }
    void collectConstraints(Array<RBConstraint*>* rows) override { getContactManager()->collectConstraints(rows); }
    void setVelocityTest(bool enable) override { getContactManager()->setVelocityScaling(enable ? 1.0f : 0.0f); }

    RBCustomTriangleMeshGeometry* getCustomTriangleMeshGeometry() const
    {
        return getGeometry1<RBCustomTriangleMeshGeometry>();
    }

protected:
    void onInteract(float dt) override;
    void onInsert() override;
    void onRemove() override { triangleContactManager.clear(); }
    void onDeactivate() override;

    RBCachedTriangle const* getNextTriangle();
    /// The unit normal of the triangle from `getNextTriangle`, in the mesh's frame.
    Direction const& getFaceNormal() const { return s_faceNormal; }
    /// The same normal turned into the world's frame, as `Frame::transformToParent` turns a direction.
    Direction const& getWorldFaceDirection() const;
    /// Notes the gap to the current triangle, and offers a contact if it may close in this step. All is in world
    /// coordinates, with the normal towards the object. `s` and `t` are the edge parameters of the point on the
    /// triangle, negative when they are not known.
    void reportClosestPoint(Point const& pointOnMesh, Point const& pointOnObject, Direction const& normal,
                            float s = -1.0f, float t = -1.0f);
    /// The same for the closest points of shapes that are apart, each in its own shape's frame. It takes half the
    /// collision margin off their gap.
    void reportSeparation(Point const& pointInMesh, Point const& pointInObject, Direction const& normal);
    /// Whether a point of the object, given in the object's frame, lies below a height field's surface.
    bool isInsideField(Point const& pointInObject) const;
    /// On a height field, lifts a point of the object, given in the object's frame, that lies below the triangle and
    /// under its footprint out along the triangle's normal by its depth under the triangle's plane, as a slab's top
    /// face would. Returns false, reporting nothing, for any other point, and on any other mesh.
    bool liftOutOfField(Triangle const& triangle, Point const& pointInObject);
    /// Whether a normal, in world coordinates and towards the object, would push it down into a height field.
    bool pushesIntoField(Direction const& normal) const;
    /// The side of the triangle's plane to which an object sunk into it leaves the surface as from a slab: +1 along
    /// the triangle's normal and -1 against it. 0 where the object may leave across the triangle's edges instead:
    /// where the mesh does not go on past each edge that the object may reach in this step. `centre` is the object's
    /// centre in the mesh's frame, the same throughout the pass.
    int findSlabSide(RBCachedTriangle const& triangle, Point const& centre);
    /// Whether an object that reaches `depth` behind a triangle's plane, on the side that it would leave to, lies
    /// under the surface rather than on it: deeper than the collision margin.
    bool isSunkBelow(float depth) const { return depth > getCollisionEpsilon(); }
    /// The side of the current triangle on which a lasting contact with it or a neighbour holds the object, or on which
    /// the last such contact held it: +1 along the triangle's normal, -1 against it, and 0 when none did.
    int findHeldSide();
    /// Whether another triangle of the pass shares the triangle's edge `edge`, numbered as the cache numbers them.
    bool isEdgeShared(RBCachedTriangle const& triangle, int edge);
    /// Ends the pass and hands the rows to the module.
    void finish();

    RBTriangleContactManager* getTriangleContactManager() { return &triangleContactManager; }
    RBContactManager* getContactManager() { return triangleContactManager.getContactManager(); }

    /// The world frames of the two shapes, and the object's as the mesh sees it. They hold during `onInteract`.
    Frame const& getTriangleFrame() const { return s_triangleFrame; }
    Frame const& getObjectFrame() const { return s_objectFrame; }
    Frame const& getObjectInTriangleFrame() const { return s_objectInTriangleFrame; }

private:
    /// As `reportClosestPoint`, for shapes that may overlap or that are known to be apart.
    void reportCandidate(Point const& pointOnMesh, Point const& pointOnObject, Direction const& normal, float s,
                         float t, bool mayOverlap);
    /// Whether a neighbour among the triangles of the pass shares each edge of the triangle that the object may reach.
    bool isSurroundedInReach(RBCachedTriangle const& triangle);
    /// The normal of the triangle of the pass nearest to `centre`, turned to the side that `centre` is on.
    Vector findWayOutOfSurface(Point const& centre);
    AABB computeSweptBox(float dt) const;
    float computeMovementBound(AABB const& sweptBox, float dt) const;

    RBTriangleContactManager triangleContactManager;
    /// The sum of the versions of both bodies and both elements at the last step.
    unsigned int versionStamp = 0;
    /// The normal, in the mesh's frame, of a contact that held the object at the last step that had any; zero before.
    Vector heldNormal;
    /// Whether the mesh is a height field, solid below its surface.
    bool isField = false;

    // The step of the running detector.
    static Frame s_triangleFrame;
    static Frame s_objectFrame;
    static Frame s_objectInTriangleFrame;
    static float s_maximumMovement;
    /// The object's swept box in the mesh's frame.
    static AABB s_sweptBox;
    /// The way out of the surface from the object's centre, zero until it is needed in the pass.
    static Vector s_wayOutOfSurface;
    // The current triangle's normal, in the mesh's frame and in the world's, which nearly every test of the triangle
    // reads, some more than once.
    static Direction s_faceNormal;
    static Vector s_worldFaceNormal;
    /// The world's normal as a unit direction, found when it is first asked for.
    static Direction s_worldFaceDirection;
    static bool s_isWorldFaceDirectionKnown;
};

} // namespace tvk
