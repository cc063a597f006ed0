#pragma once

#include "math/tvk_aabb.h"
#include "shapes/tvk_aabbtreemeshprovider.h"
#include "shapes/tvk_ownedblock.h"

namespace tvk {

/// A box around a run of primitives. An inner node has two children, which divide its run between them.
class TVK_API AABBTreeNode {
    TVK_ALLOCATED(AABBTreeNode)

public:
    struct BuildSettings {
        AABBTreeMeshProvider* provider = nullptr;
        AABBTreeNode* nodes = nullptr;
        /// The root counts as slot 0, although it lives outside the array.
        unsigned int usedNodes = 1;
    };

    AABB const* getAABB() const { return &box; }
    AABBTreeNode const* getLeft() const { return left; }
    AABBTreeNode const* getRight() const { return right; }
    bool isLeafNode() const { return !left; }
    unsigned int const* getPrimitives() const { return primitives; }
    unsigned int getPrimitivesSize() const { return primitiveCount; }
    unsigned int getNodeSize() const { return 4; }

protected:
    /// Moves the primitives beyond the provider's split value to the front of the run, and returns their number.
    unsigned int Split(unsigned int axis, BuildSettings const& settings);
    /// Gives the node two children unless it is to be a leaf. False when there is no provider.
    bool Subdivide(BuildSettings& settings);
    void buildHierarchy(BuildSettings& settings);

    /// Makes the node a leaf over these primitives.
    void setRun(unsigned int* first, unsigned int count);

private:
    AABB box;
    AABBTreeNode* left = nullptr;
    AABBTreeNode* right = nullptr;
    unsigned int* primitives = nullptr;
    unsigned int primitiveCount = 0;
};

/// A hierarchy of boxes, built from the top down; the tree is its own root. It answers no queries: it is the
/// scaffold from which an `AABBOptimizedTree` is made, and keeps its buffers from one build to the next.
class TVK_API AABBTree : public AABBTreeNode {
public:
    /// Returns false to skip the node's children. The root has depth 1.
    using WalkCallback = bool (*)(AABBTreeNode const* node, unsigned int depth, void* user);

    AABBTree() = default;
    AABBTree(AABBTree const&) = delete;
    AABBTree& operator=(AABBTree const&) = delete;
    ~AABBTree() { delete[] nodes; }

    /// Builds over the provider's valid primitives. False, with the tree unchanged, when the provider has no
    /// primitives at all; false, with the tree empty, when there is no memory for it.
    bool Build(AABBTreeMeshProvider* provider);
    /// Visits each node before its left and then its right subtree, and returns the greatest depth reached.
    unsigned int Walk(WalkCallback callback, void* user) const;
    /// Empties the tree and frees its buffers.
    void flush(int argument = 0);

    /// The valid primitives, in the order of the leaves.
    unsigned int const* getIndices() const { return indices.begin(); }
    /// With the root.
    unsigned int getNodesCount() const { return nodeCount; }

private:
    bool reserveIndices(unsigned int count);
    bool reserveNodes(unsigned int primitiveCount);

    OwnedBlock<unsigned int> indices;
    unsigned int nodeCount = 0;
    /// The number of primitives that the node array is enough for.
    unsigned int nodeCapacity = 0;
    AABBTreeNode* nodes = nullptr;
};

} // namespace tvk
