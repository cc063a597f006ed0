#pragma once

#include "platform/tvk_export.h"

namespace tvk {

class AABB;

/// All that an `AABBTree` knows of the primitives it is built over. Axes are numbered 0 (x) to 2 (z).
class TVK_API AABBTreeMeshProvider {
public:
    virtual unsigned int getPolygonCount() const = 0;
    /// The bounds of the listed primitives; `box` is left as it is when there are none.
    virtual void getAABB(unsigned int* primitives, unsigned int count, AABB& box) const = 0;
    /// The coordinate that stands for one primitive.
    virtual float getSplitValue(unsigned int primitive, unsigned int axis) const = 0;
    /// The coordinate at which a node of these primitives is split.
    virtual float getSplitValue(unsigned int* primitives, unsigned int count, AABB const& box,
                                unsigned int axis) const = 0;
    /// False makes the node a leaf.
    virtual bool shouldSubdivide(unsigned int* primitives, unsigned int count, AABB const& box) const = 0;
    /// False leaves the primitive out of the tree.
    virtual bool isTriangleValid(unsigned int primitive) const = 0;

protected:
    ~AABBTreeMeshProvider() = default;
};

} // namespace tvk
