#pragma once

#include "math/tvk_aabb.h"
#include "rigidbody/tvk_rbgeometry.h"
#include "shapes/tvk_rbtriangle.h"

namespace tvk {

class RBTriangleCache;

/// The base of every shape that hands out its surface as triangles on demand. A host derives from it to collide with
/// geometry it keeps itself: it implements `collectTriangles`, and calls `setExtent` whenever its triangles change.
class TVK_API RBCustomTriangleMeshGeometry : public RBGeometry {
    TVK_ITEM_WITHOUT_FACTORY(RBCustomTriangleMeshGeometry, RBGeometry, 2062)

public:
    RBCustomTriangleMeshGeometry();
    /// The copy's cache starts empty: nothing holds its triangles yet.
    RBCustomTriangleMeshGeometry(RBCustomTriangleMeshGeometry const& other);
    /// Keeps this shape's cache, in which detectors may hold slots, and always moves the version on.
    RBCustomTriangleMeshGeometry& operator=(RBCustomTriangleMeshGeometry const& other);
    ~RBCustomTriangleMeshGeometry() override;

    /// Appends the crossings, from either side, in the order in which the triangles are collected. True when `ts`
    /// then holds any entry.
    bool getLineIntersections(Point const& from, Point const& to, Array<float>* ts, Array<Direction>* normals,
                              int* reserved, Array<int>* geometryData, Array<int>* extraGeometryData) const override;
    /// Visits every triangle. No point is inside; a shape without triangles answers with its origin.
    Point getClosestPoint(Point const& point, bool* inside, Direction* normal, int* reserved, int* geometryData,
                          int* extraGeometryData, ElementInteraction* interaction) const override;

    /// Appends at least every triangle that touches `box`, all in the shape's frame. A triangle's index is unique, and
    /// the same in every call until the version changes. `reserved` and `interaction`, which may be null, are passed
    /// on for the host's own shapes.
    virtual void collectTriangles(AABB const& box, Array<RBTriangle>* triangles, int* reserved,
                                  ElementInteraction* interaction) const = 0;
    virtual bool hasTriangleMaterials() const { return false; }
    /// Null when the element's material applies.
    virtual RBMaterial* getTriangleMaterial(unsigned int /*triangleIndex*/) const { return nullptr; }

    /// The box in the shape's frame that encloses every triangle.
    AABB const& getAABB() const { return extent; }
    /// Both forms advance the version, which makes detectors and casts fetch their triangles again.
    void setExtent(AABB const& box);
    void setExtent(float minX, float maxX, float minY, float maxY, float minZ, float maxZ);

    RBTriangleCache* getTriangleCache() { return cache; }
    RBTriangleCache const* getTriangleCache() const { return cache; }

protected:
    /// The box around the segment from `origin` to `origin + delta`.
    static AABB getSegmentBox(Point const& origin, Vector const& delta)
    {
        return {origin + delta * 0.5f, delta.abs() * 0.5f};
    }

private:
    AABB extent;
    RBTriangleCache* cache = nullptr;
};

} // namespace tvk
