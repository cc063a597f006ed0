#include "shapes/tvk_aabboptimizedtree.h"

#include "math/tvk_obb.h"
#include "shapes/tvk_aabbtree.h"

#include <cfloat>
#include <cmath>

namespace tvk {

namespace {

constexpr float largestWord = 32767.0f;
/// Added to an extent word: one for its truncation, one for the rounding of the scales.
constexpr int extentPadding = 2;

/// The largest absolute centre coordinates and half extents among a tree's boxes.
struct Reach {
    float centre[3] = {FLT_MIN, FLT_MIN, FLT_MIN};
    float extent[3] = {FLT_MIN, FLT_MIN, FLT_MIN};
};

bool widenReach(AABBTreeNode const* node, unsigned int /*depth*/, void* user)
{
    Reach& reach = *static_cast<Reach*>(user);
    for (int axis = 0; axis < 3; ++axis) {
        reach.centre[axis] = std::fmax(reach.centre[axis], std::fabs(node->getAABB()->getOrigin().get(axis)));
        reach.extent[axis] = std::fmax(reach.extent[axis], std::fabs(node->getAABB()->getExtent().get(axis)));
    }
    return true;
}

/// The factor that brings `largest` to the largest word; 0 when there is nothing to resolve.
float scaleFor(float largest)
{
    return largest > FLT_EPSILON ? largestWord / std::fmin(largest, FLT_MAX) : 0.0f;
}

float stepFor(float scale)
{
    return scale > 0.0f ? 1.0f / scale : 0.0f;
}

/// Truncates toward zero. The limits hold for any float, so the conversion is always defined.
int toWord(float value)
{
    return static_cast<int>(std::fmax(std::fmin(value, largestWord), -largestWord));
}

/// A bound on the rounding that a centre coordinate has suffered as a float.
float roundingOf(float coordinate)
{
    return std::fabs(coordinate) * FLT_EPSILON;
}

/// How many times roundingOf(c) the error that quantizeAABB finds for a centre c can hold, beyond its one step.
/// It reads c back as w step, with w = c scale truncated and step = 1 / scale. The truncation loses less than one
/// step. Each of the three roundings, of c scale, of 1 / scale and of w step, moves the result by at most half a unit
/// in the last place of c, roundingOf(c) / 2, and the error adds roundingOf(c) for the rounding that c itself has
/// suffered: 5/2 in all. The whole number above it leaves room for the rounding of the error's own sums.
constexpr float centreRoundings = 3.0f;

std::uint32_t leafWord(AABBTreeNode const& leaf)
{
    return 2 * leaf.getPrimitives()[0] + 1;
}

template <class Box>
unsigned int collide(AABBOptimizedTree const& tree, Box const& box, Array<unsigned int>& out)
{
    tree.descend(
        0, [&](AABBOptimizedNode const& node) { return box.intersects(tree.dequantizeAABB(&node)); },
        [&](unsigned int primitive) { out.insert(primitive); });
    return out.getCardinality();
}

} // namespace

bool AABBOptimizedTree::Build(AABBTree* tree)
{
    if (!tree || tree->getNodesCount() + 1 != 2 * tree->getPrimitivesSize())
        return false;
    auto* const newNodes = new AABBOptimizedNode[tree->isLeafNode() ? 1 : tree->getPrimitivesSize() - 1];
    if (!newNodes)
        return false;

    clear();
    nodes = newNodes;
    chooseScales(*tree);
    if (tree->isLeafNode()) {
        quantizeAABB(*tree->getAABB(), nodes[0]);
        nodes[0].children[0] = nodes[0].children[1] = leafWord(*tree);
        nodeCount = 1;
    } else {
        writeSubtree(*tree);
    }
    return true;
}

void AABBOptimizedTree::clear()
{
    delete[] nodes;
    nodes = nullptr;
    nodeCount = 0;
}

unsigned int AABBOptimizedTree::Collide(AABB const& box, Array<unsigned int>& out, int* /*reserved*/) const
{
    return collide(*this, box, out);
}

unsigned int AABBOptimizedTree::Collide(OBB const& box, Array<unsigned int>& out, int* /*reserved*/) const
{
    return collide(*this, box, out);
}

bool AABBOptimizedTree::Walk(WalkCallback callback, void* user) const
{
    if (!callback)
        return false;
    descend(
        0, [&](AABBOptimizedNode const& node) { return callback(&node, user); }, [](unsigned int) {});
    return true;
}

void AABBOptimizedTree::chooseScales(AABBTree const& tree)
{
    Reach reach;
    tree.Walk(widenReach, &reach);
    for (int axis = 0; axis < 3; ++axis) {
        centreScale.set(axis, scaleFor(reach.centre[axis]));
        centreStep.set(axis, stepFor(centreScale.get(axis)));
        // An extent has to make up for its centre's error as well, and far from the origin that is the larger part.
        // On an axis that has a scale, no node's centre error exceeds this one for the largest centre.
        float const centreError = centreStep.get(axis) + centreRoundings * roundingOf(reach.centre[axis]);
        extentScale.set(axis, scaleFor(reach.extent[axis] + centreError));
        extentStep.set(axis, stepFor(extentScale.get(axis)));
    }
}

void AABBOptimizedTree::quantizeAABB(AABB const& box, AABBOptimizedNode& node) const
{
    for (int axis = 0; axis < 3; ++axis) {
        float const centre = box.getOrigin().get(axis);
        node.centre[axis] = static_cast<std::int16_t>(toWord(centre * centreScale.get(axis)));
        float const centreError = std::fabs(centre - node.centre[axis] * centreStep.get(axis)) + roundingOf(centre);
        float const extent = std::fabs(box.getExtent().get(axis)) + centreError;
        node.extent[axis] = static_cast<std::uint16_t>(toWord(extent * extentScale.get(axis)) + extentPadding);
    }
}

/// Writes the inner nodes at and below `source` in pre-order, and returns the word by which its parent names it.
std::uint32_t AABBOptimizedTree::writeSubtree(AABBTreeNode const& source)
{
    if (source.isLeafNode())
        return leafWord(source);
    unsigned int const number = nodeCount++;
    quantizeAABB(*source.getAABB(), nodes[number]);
    nodes[number].children[0] = writeSubtree(*source.getLeft());
    nodes[number].children[1] = writeSubtree(*source.getRight());
    return 2 * number;
}

} // namespace tvk
