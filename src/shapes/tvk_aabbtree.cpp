/*
 * Builds a binary tree of boxes over a provider's valid polygons, with the tree object itself as
 * the root. All nodes share one index array: each holds a run of it, and a split reorders that run
 * in place and gives its two parts to the children. Child nodes come from one block that is
 * allocated before the recursion starts and reused by later builds when it is large enough.
 */
#include "shapes/tvk_aabbtree.h"

#include <algorithm>

namespace tvk {

namespace {

/// Ties go to x before z, and to z before y.
unsigned int longestAxis(Vector const& extent)
{
    if (extent.getY() > extent.getX() && extent.getY() > extent.getZ())
        return 1;
    return extent.getX() < extent.getZ() ? 2 : 0;
}

// Returns the greatest depth reached, counting from the depth passed in. A null callback just
// measures the tree; a node whose callback returns false counts, but its children do not.
unsigned int walk(AABBTreeNode const* node, unsigned int depth, AABBTree::WalkCallback callback, void* user)
{
    if ((callback && !callback(node, depth, user)) || node->isLeafNode())
        return depth;
    unsigned int const leftDepth = walk(node->getLeft(), depth + 1, callback, user);
    return std::max(leftDepth, walk(node->getRight(), depth + 1, callback, user));
}

} // namespace

void AABBTreeNode::setRun(unsigned int* first, unsigned int count)
{
    left = right = nullptr;
    primitives = first;
    primitiveCount = count;
}

// Moves primitives above the split value to the front and returns their number, so the left child
// gets the higher side. Values 5, 1, 7 split at 4 become 5, 7, 1 and return 2.
unsigned int AABBTreeNode::Split(unsigned int axis, BuildSettings const& settings)
{
    float const splitValue = settings.provider->getSplitValue(primitives, primitiveCount, box, axis);
    unsigned int beyond = 0;
    for (unsigned int index = 0; index < primitiveCount; ++index) {
        if (settings.provider->getSplitValue(primitives[index], axis) > splitValue)
            std::swap(primitives[index], primitives[beyond++]);
    }
    return beyond;
}

bool AABBTreeNode::Subdivide(BuildSettings& settings)
{
    if (!settings.provider)
        return false;
    if (primitiveCount <= 1 || !settings.provider->shouldSubdivide(primitives, primitiveCount, box))
        return true;

    unsigned int leftCount = Split(longestAxis(box.getExtent()), settings);
    // A one-sided split would recurse on the same run without end. Halving leaves both children
    // non-empty, as there are at least two primitives here: three become one and two.
    if (leftCount == 0 || leftCount == primitiveCount)
        leftCount = primitiveCount / 2;

    // Each leaf keeps at least one primitive, so n primitives cause at most n - 1 splits and take
    // at most 2n - 2 nodes from the block.
    left = &settings.nodes[settings.usedNodes++];
    right = &settings.nodes[settings.usedNodes++];
    left->setRun(primitives, leftCount);
    right->setRun(primitives + leftCount, primitiveCount - leftCount);
    return true;
}

void AABBTreeNode::buildHierarchy(BuildSettings& settings)
{
    // The box has to come first, since Subdivide picks the axis and the split value from it.
    settings.provider->getAABB(primitives, primitiveCount, box);
    Subdivide(settings);
    if (left) {
        left->buildHierarchy(settings);
        right->buildHierarchy(settings);
    }
}

bool AABBTree::Build(AABBTreeMeshProvider* provider)
{
    unsigned int const polygonCount = provider->getPolygonCount();
    if (polygonCount == 0)
        return false;
    if (!reserveIndices(polygonCount)) {
        flush();
        return false;
    }

    unsigned int validCount = 0;
    for (unsigned int primitive = 0; primitive < polygonCount; ++primitive) {
        // Packs the valid primitives together under their original numbers: if 1 of 0 to 3 is
        // invalid, the run is 0, 2, 3.
        if (provider->isTriangleValid(primitive))
            indices[validCount++] = primitive;
    }
    if (!reserveNodes(validCount)) {
        flush();
        return false;
    }

    setRun(indices.begin(), validCount);
    BuildSettings settings{provider, nodes};
    buildHierarchy(settings);
    nodeCount = settings.usedNodes;
    return true;
}

unsigned int AABBTree::Walk(WalkCallback callback, void* user) const
{
    return walk(this, 1, callback, user);
}

void AABBTree::flush(int /*argument*/)
{
    // Turns the root back into a leaf, so that it keeps no pointers into the two blocks freed
    // below.
    setRun(nullptr, 0);
    indices.release();
    delete[] nodes;
    nodes = nullptr;
    nodeCount = nodeCapacity = 0;
}

bool AABBTree::reserveIndices(unsigned int count)
{
    if (indices.getCardinality() < count) {
        indices.release();
        indices = OwnedBlock<unsigned int>(count, L"AABBTreeBuildIndices");
    }
    return indices.getCardinality() >= count;
}

bool AABBTree::reserveNodes(unsigned int primitiveCount)
{
    if (nodes && nodeCapacity >= primitiveCount)
        return true;
    // Keeps the byte size of twice this many nodes below INT_MAX, so the count in the allocation
    // cannot wrap.
    if (primitiveCount >= INT_MAX / (2 * sizeof(AABBTreeNode)))
        return false;
    delete[] nodes;
    nodes = new AABBTreeNode[2 * primitiveCount + 1];
    // Counted in primitives, not nodes: a capacity of 10 stands for 21 nodes.
    nodeCapacity = primitiveCount;
    return nodes != nullptr;
}

} // namespace tvk
