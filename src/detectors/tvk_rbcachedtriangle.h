#pragma once

#include "shapes/tvk_rbtriangle.h"

namespace tvk {

/// A triangle in an `RBTriangleCache`, with keys by which its neighbours recognise the features they share with it.
/// The keys are hashes of the coordinates' bits: the same feature has the same key, and different ones rarely do.
class TVK_API RBCachedTriangle {
    TVK_ALLOCATED(RBCachedTriangle)

public:
    RBCachedTriangle() = default;
    /// The keys are 0 until a cache takes the triangle in.
    explicit RBCachedTriangle(RBTriangle const& cached) : triangle(cached) {}

    RBTriangle const& getRBTriangle() const { return triangle; }
    /// The key of vertex 0, 1 or 2.
    unsigned int getVertex(int number) const { return vertexKeys[number]; }
    /// The key of edge 0 (vertices 0 and 1), 1 (vertices 0 and 2) or 2 (vertices 1 and 2).
    unsigned int getEdge(int number) const { return edgeKeys[number]; }

    bool operator<(RBCachedTriangle const& other) const { return triangle.getIndex() < other.triangle.getIndex(); }
    bool operator>(RBCachedTriangle const& other) const { return other < *this; }
    bool operator==(RBCachedTriangle const& other) const { return triangle.getIndex() == other.triangle.getIndex(); }

protected:
    void addRef() { ++refCount; }
    void release() { --refCount; }
    unsigned int getRefCount() const { return refCount; }

private:
    friend class RBTriangleCache;

    unsigned int refCount = 0;
    RBTriangle triangle;
    unsigned int vertexKeys[3] = {};
    unsigned int edgeKeys[3] = {};
};

} // namespace tvk
