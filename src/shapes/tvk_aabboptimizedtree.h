#pragma once

#include "foundation/tvk_array.h"
#include "math/tvk_aabb.h"

#include <cstdint>

namespace tvk {

class AABBTree;
class AABBTreeNode;
class OBB;

/// An inner node in 20 bytes: a box in 16-bit words, and two children that are each a primitive or another node.
class TVK_API AABBOptimizedNode {
    TVK_ALLOCATED(AABBOptimizedNode)

public:
    bool isLeftLeaf() const { return isLeaf(0); }
    bool isRightLeaf() const { return isLeaf(1); }
    /// The first child's primitive, or its node's number when it is no leaf.
    unsigned int getPrimitive1() const { return getChild(0); }
    unsigned int getPrimitive2() const { return getChild(1); }

    /// The same by side: 0 is the first child and 1 the second.
    bool isLeaf(unsigned int side) const { return (children[side] & 1) != 0; }
    unsigned int getChild(unsigned int side) const { return children[side] >> 1; }
    /// Two, except in the tree of a single primitive, whose only node names it on both sides.
    unsigned int getChildCount() const { return children[0] == children[1] ? 1 : 2; }

private:
    friend class AABBOptimizedTree;

    std::int16_t centre[3] = {};
    std::uint16_t extent[3] = {};
    std::uint32_t children[2] = {};
};

/// The compact form of an `AABBTree` with one primitive in each leaf, made for queries. Leaves have no box: a
/// primitive is handed out whenever its parent's box is reached. Nodes are numbered in pre-order from the root, 0.
class TVK_API AABBOptimizedTree {
    TVK_ALLOCATED(AABBOptimizedTree)

public:
    /// Returns false to skip the node's children.
    using WalkCallback = bool (*)(AABBOptimizedNode const* node, void* user);

    AABBOptimizedTree() = default;
    AABBOptimizedTree(AABBOptimizedTree const&) = delete;
    AABBOptimizedTree& operator=(AABBOptimizedTree const&) = delete;
    ~AABBOptimizedTree() { clear(); }

    /// False, with nothing changed, for a null tree, one without exactly one primitive in each leaf, or lack of memory.
    bool Build(AABBTree* tree);
    void clear();

    bool isEmpty() const { return !nodes; }
    AABBOptimizedNode const& getNode(unsigned int number) const { return nodes[number]; }

    /// The node's box, which encloses the box it was made from.
    AABB dequantizeAABB(AABBOptimizedNode const* node) const
    {
        Point const centre(node->centre[0], node->centre[1], node->centre[2]);
        Vector const extent(node->extent[0], node->extent[1], node->extent[2]);
        return AABB(centre.multiplyComponentWise(centreStep), extent.multiplyComponentWise(extentStep));
    }

    /// Appends the primitives near `box`, each once, and returns the count of `out`. The last argument is not used.
    unsigned int Collide(AABB const& box, Array<unsigned int>& out, int* reserved) const;
    unsigned int Collide(OBB const& box, Array<unsigned int>& out, int* reserved) const;

    /// Visits the nodes in pre-order. False when there is no callback.
    bool Walk(WalkCallback callback, void* user) const;

    /// Descends from a node, first child first, through the nodes that `enters(node)` accepts, and calls
    /// `visit(primitive)` for their leaves.
    template <class Enters, class Visit>
    void descend(unsigned int number, Enters const& enters, Visit const& visit) const
    {
        if (number >= nodeCount || !enters(nodes[number]))
            return;
        AABBOptimizedNode const& node = nodes[number];
        for (unsigned int side = 0; side < node.getChildCount(); ++side) {
            if (node.isLeaf(side))
                visit(node.getChild(side));
            else
                descend(node.getChild(side), enters, visit);
        }
    }

private:
    void chooseScales(AABBTree const& tree);
    void quantizeAABB(AABB const& box, AABBOptimizedNode& node) const;
    std::uint32_t writeSubtree(AABBTreeNode const& source);

    AABBOptimizedNode* nodes = nullptr;
    /// The length of one word's unit on each axis, and its reciprocal.
    Vector centreStep;
    Vector extentStep;
    Vector centreScale;
    Vector extentScale;
    unsigned int nodeCount = 0;
};

} // namespace tvk
