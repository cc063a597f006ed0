#pragma once

#include "detectors/tvk_rbtrianglecache.h"
#include "foundation/tvk_set.h"
#include "shapes/tvk_rbcustomtrianglemeshgeometry.h"

namespace tvk {

class ElementInteraction;

/// What lets a detector skip a triangle: it cannot be touched before `travelled` exceeds `distance`.
struct TriangleDistance {
    TVK_ALLOCATED(TriangleDistance)

    /// From the other shape to the triangle at its last test; 0 when it has had none.
    float distance = 0.0f;
    /// A bound on the relative movement since that test.
    float travelled = 0.0f;
};

/// Holds the triangles of one shape that lie near a moving box, each with a `T` that lasts for as long as the triangle
/// stays near. `T` is `TriangleDistance` or `float`.
///
/// The triangles are references into the shape's cache. Only `clear` releases them, so call it while the shape exists.
template <class T>
class RBTriangleManager {
    TVK_ALLOCATED(RBTriangleManager)

public:
    struct RBTriangleInstance {
        bool operator<(RBTriangleInstance const& other) const
        {
            return static_cast<unsigned int>(index) < static_cast<unsigned int>(other.index);
        }

        int index = 0;
        /// In the shape's cache.
        int slot = 0;
        T data{};
    };

    RBTriangleManager() = default;
    /// A copy serves the same shape, and fetches triangles of its own.
    RBTriangleManager(RBTriangleManager const& other) : geometry(other.geometry), interaction(other.interaction) {}
    RBTriangleManager& operator=(RBTriangleManager const& other)
    {
        setGeometry(other.geometry);
        interaction = other.interaction;
        return *this;
    }

    RBCustomTriangleMeshGeometry* getGeometry() const { return geometry; }
    /// Clears first. A manager that holds nothing does not touch its last shape, which may be gone.
    void setGeometry(RBCustomTriangleMeshGeometry* newGeometry)
    {
        clear();
        geometry = newGeometry;
    }

    /// Only remembered: the shape's queries are given no interaction.
    void setElementInteraction(ElementInteraction* owner) { interaction = owner; }

    /// Brings the held triangles up to date for `box`, in the shape's frame. The shape is asked only when it has
    /// changed or `box` has left the box last asked for, and then for `box` with its extent times `scale`.
    /// `reserved` is passed on to it.
    void collectTriangles(AABB const& box, float scale, int* reserved);
    /// Whether the shape has changed since the last `collectTriangles`.
    bool isOutdated() const { return geometryVersion != geometry->getVersion(); }

    /// The triangles are in the order of their indices.
    unsigned int getTriangleCount() const { return instances.getCardinality(); }
    /// The pointer is good until any manager of the same shape collects again.
    RBCachedTriangle const* getCachedTriangle(unsigned int position) const
    {
        return geometry->getTriangleCache()->getCachedTriangle(instances[position].slot);
    }
    T* getData(unsigned int position) { return &instances[position].data; }

    /// Releases every triangle, so that the next query goes to the shape.
    void clear()
    {
        for (RBTriangleInstance const& instance : instances)
            geometry->getTriangleCache()->removeTriangle(instance.slot);
        instances.clear();
        fetchedBox.setExtent(Vector());
    }

    /// Gives spare storage back.
    void flush() { instances.flush(); }

private:
    void updateCache(Array<RBTriangle> const& triangles);

    RBCustomTriangleMeshGeometry* geometry = nullptr;
    Set<RBTriangleInstance> instances;
    AABB fetchedBox;
    unsigned int geometryVersion = 0;
    ElementInteraction* interaction = nullptr;
};

extern template TVK_API void RBTriangleManager<TriangleDistance>::collectTriangles(AABB const&, float, int*);
extern template TVK_API void RBTriangleManager<float>::collectTriangles(AABB const&, float, int*);

} // namespace tvk
